// The waveform graph widget: paints a GraphDesc and turns mouse and keys on it
// into graph input (clicks, cursor drags with value changes and a commit).
// A left press grabs the nearest movable cursor within a few pixels, else the
// pointer cursor jumps to the mouse; the grabbed cursor follows the drag.
#pragma once

#include "platform/uil/qt/graph_desc.h"
#include "platform/uil/qt/graph_render.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace uilqt {

enum class GraphInput {
    LeftClick,
    LeftDoubleClick,
    RightClick,
    RightDoubleClick,
    Drag,     // left button held and moved: the value changes
    Release,  // left button released: the change is committed
    KeyPress,
};

class GraphWidget : public QWidget {
public:
    struct Handlers {
        // A cursor moved by the operator, before the input that moved it is reported.
        std::function<void(int cursor, double x, double y)> cursorMoved;
        // pos is relative to the widget; key is the Qt key for KeyPress.
        std::function<void(GraphInput input, QPoint pos, Qt::MouseButtons buttons, int key)> input;
        // The plot area changed (after a resize or a change of the axes shown).
        std::function<void(const QRect &plotArea)> plotAreaChanged;
    };

    explicit GraphWidget(QWidget *parent = nullptr);

    void setHandlers(Handlers h) { handlers_ = std::move(h); }
    void setDesc(GraphDesc desc);
    const GraphDesc &desc() const { return desc_; }
    void setDrawing(WaveformDrawing d) { drawing_ = d; }
    // Samples read to build block summaries since the widget was made.
    std::size_t summarisedSamples() const { return summarisedSamples_; }

    QRect plotArea() const;
    GraphLayout currentLayout() const;
    // Renders the graph as it is shown into an image of the widget's size.
    QImage snapshot();
    // Reports the plot area for the current size if it changed (also for a
    // hidden widget, which gets its resize event only when shown).
    void reportPlotArea();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void moveCursorTo(int cursor, QPointF pos);
    int cursorToGrab(QPointF pos) const;
    void emitInput(GraphInput in, QPoint pos, Qt::MouseButtons b, int key = 0);

    void attachSummaries();
    void followSourceStamps();

    GraphDesc desc_;
    std::map<std::uint64_t, std::unique_ptr<WaveformSummary>> summaries_;  // by PlotDesc::dataKey
    Handlers handlers_;
    WaveformDrawing drawing_ = WaveformDrawing::Decimated;
    std::size_t summarisedSamples_ = 0;
    QRect lastPlotArea_;
    bool dragging_ = false;
    int grabbed_ = -1;  // the cursor the held left button moves
};

}  // namespace uilqt
