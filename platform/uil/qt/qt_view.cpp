// The Qt view: widgets mirroring the core's model, input fed back as events.
#include "platform/uil/qt/uil_qt.h"

#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/qt_popups.h"
#include "platform/uil/qt/qt_widgets.h"
#include "platform/uil/uil_view.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace uilqt {

namespace {

// One row of the toolbar column. The main toolbar's host sits 156 px above the
// window's bottom inside the side panel, below that panel's title: its last
// row must end inside the window.
constexpr int kToolbarButton = 22;

// The widget and its caption are children of the panel's content widget, so Qt deletes them with
// the panel; dropCtrl deletes them earlier with deleteLater. The kind is copied from the control
// info when the control is built and decides which casts and refreshes apply later.
struct CtrlEntry {
    QWidget *widget = nullptr;
    QLabel *label = nullptr;  // caption shown above the control, when it has one
    int kind = 0;
    // Converted sample data of graph plots in other types than double, by plot handle.
    std::map<int, std::vector<double>> converted;
    // The graph description points straight into these plots' arrays and coordinates, so the
    // shared pointers must live as long as the description the widget draws from.
    std::vector<std::shared_ptr<const UilPlotInfo>> plots;  // keeps the shown data alive
};

struct MenuBarEntry {
    int panel = 0;
    QMenuBar *bar = nullptr;
    // Item id to action, for top-level menus, submenus and leaf items alike; separators get no
    // entry.
    std::map<int, QAction *> actions;
    // For example, item 1 with children 2 and 3, then separator 4, gives "1(2()3())4s()". The same
    // string on the next refresh means only labels, dimming and checks need updating.
    std::string shape;  // ids in order: rebuilt only when it changes
};

// Kinds whose label is shown as a caption above the control.
bool HasCaption(int kind) {
    // Other kinds, graphs among them, get no caption widget; a graph shows its label as the plot
    // title instead.
    switch (kind) {
    case VAL_KIND_NUMERIC:
    case VAL_KIND_STRING:
    case VAL_KIND_TEXT_BOX:
    case VAL_KIND_RING:
    case VAL_KIND_LIST_BOX:
    case VAL_KIND_COLOR_NUMERIC:
    case VAL_KIND_KNOB:
    case VAL_KIND_CHECK_BOX:
    case VAL_KIND_BINARY_SWITCH:
        return true;
    default:
        return false;
    }
}

PointSymbol Symbol(int pointStyle) {
    // Styles not listed here, and a solid or plain square, are drawn as a filled square.
    switch (pointStyle) {
    case VAL_PT_SQUARE:
    case VAL_PT_SOLID_SQUARE: return PointSymbol::Square;
    case VAL_PT_EMPTY_SQUARE: return PointSymbol::EmptySquare;
    case VAL_PT_EMPTY_CIRCLE: return PointSymbol::EmptyCircle;
    case VAL_PT_SOLID_CIRCLE: return PointSymbol::Circle;
    case VAL_PT_SMALL_DOT: return PointSymbol::Dot;
    case VAL_PT_CROSS: return PointSymbol::Cross;
    case VAL_PT_X: return PointSymbol::XCross;
    case VAL_PT_NONE: return PointSymbol::None;
    default: return PointSymbol::Square;
    }
}

CrossHair Cross(int style) {
    // Any style not listed gives no cross hair.
    switch (style) {
    case VAL_CROSS_FULL: return CrossHair::Full;
    case VAL_CROSS_VERTICAL: return CrossHair::Vertical;
    case VAL_CROSS_HORIZONTAL: return CrossHair::Horizontal;
    default: return CrossHair::None;
    }
}

// Any mode other than VAL_AUTOSCALE keeps the given range, and any map mode other than VAL_LOG is
// drawn linear.
AxisDesc Axis(const UilAxisInfo &a, bool visible) {
    AxisDesc d;
    d.min = a.min;
    d.max = a.max;
    d.autoscale = a.mode == VAL_AUTOSCALE;
    d.mapping = a.mapMode == VAL_LOG ? AxisMapping::Log : AxisMapping::Linear;
    d.name = a.name;
    d.visible = visible;
    return d;
}

// The cursor the operator's mouse moves: the active one unless the program
// made it immovable; then the highest-numbered cursor that can be moved.
int PointerCursor(const UilGraphInfo &g) {
    // The model numbers cursors from 1; the result is a 0-based index. Example: three cursors,
    // active cursor 2 disabled, cursors 1 and 3 enabled: the loop gives 2, the index of cursor 3.
    // With none enabled the result is -1.
    int n = int(g.cursors.size());
    if (g.activeCursor >= 1 && g.activeCursor <= n && g.cursors[g.activeCursor - 1].enabled)
        return g.activeCursor - 1;
    for (int i = n - 1; i >= 0; --i)
        if (g.cursors[i].enabled) return i;
    return -1;
}

// Sample data as doubles: a double plot's own array, other types converted
// once per plot (kept in `keep`, reused from `cache` on later refreshes).
const double *WaveformData(const UilPlotInfo &p, std::map<int, std::vector<double>> &cache,
                           std::map<int, std::vector<double>> &keep) {
    // A double plot needs no copy: its own array is used as it stands.
    if (p.dataType == VAL_DOUBLE) return p.doubles();
    auto it = cache.find(p.handle);
    std::vector<double> v;
    // A cached copy is reused only while the sample count is unchanged; a resized plot is
    // converted again.
    if (it != cache.end() && int(it->second.size()) == p.count) {
        v = std::move(it->second);
    } else {
        // Data shorter than the count is padded with zeros: count 5 with three short samples gives
        // the three values, then 0 and 0. Types other than float and short integer are read from
        // the int array.
        v.resize(std::size_t(std::max(0, p.count)));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = p.dataType == VAL_FLOAT         ? (i < p.yFloat.size() ? double(p.yFloat[i]) : 0.0)
                   : p.dataType == VAL_SHORT_INTEGER ? (i < p.yShort.size() ? double(p.yShort[i]) : 0.0)
                                                     : (i < p.yInt.size() ? double(p.yInt[i]) : 0.0);
    }
    // The vector lands in `keep`, which replaces the cache when the refresh ends, so the returned
    // pointer stays valid with it.
    return (keep[p.handle] = std::move(v)).data();
}

// Whether the graph has a right Y axis: marked in the model when it carries
// that mark, else when the axis has a name.
template <class G> bool RightAxisShown(const G &g) {
    // The requires clause is checked at compile time, so this also builds for graph types that
    // have no such member; those fall back to the axis name alone.
    if constexpr (requires { g.rightYAxis; }) {
        if (g.rightYAxis) return true;
    }
    return !g.yRight.name.empty();
}

// Builds a fresh description each time from the model's graph and control; the entry `e` receives
// the converted samples and the plot pointers that the description points into.
GraphDesc DescFromGraph(const UilGraphInfo &g, const UilCtrlInfo &c, CtrlEntry &e) {
    GraphDesc d;
    d.x = Axis(g.xAxis, true);
    d.yLeft = Axis(g.yLeft, true);
    bool right = RightAxisShown(g);
    d.yRight = Axis(g.yRight, right);
    // A hidden label gives an empty title, not the label text.
    d.title = c.labelVisible ? c.label : std::string();
    // A transparent back colour leaves the plot background at the description's default.
    if (c.backColor != VAL_TRANSPARENT) d.plotBackground = Rgb(c.backColor);
    std::map<int, std::vector<double>> keep;
    for (const auto &pp : g.plots) {
        const UilPlotInfo &p = *pp;
        // Plots marked for deletion are left out at once, before the model removes them.
        if (p.pendingDelete) continue;
        PlotDesc pd;
        // Only the low 24 bits go into the colour, so any flag bits above them do not reach the
        // drawing.
        pd.color = Rgb(p.color & 0xFFFFFF);
        pd.lineWidth = p.plotStyle == VAL_FAT_LINE ? 2 : 1;
        switch (p.kind) {
        case UilPlotInfo::Waveform:
            pd.kind = PlotKind::Waveform;
            pd.y = WaveformData(p, e.converted, keep);
            pd.count = std::size_t(std::max(0, p.count));
            pd.gain = p.gain;
            pd.offset = p.offset;
            pd.x0 = p.x0;
            pd.dx = p.dx;
            pd.dataKey = std::uint64_t(p.handle);
            // Samples shared with other plots: the widget gets the shared array and a pointer to
            // its stamp, so it can tell when the samples change. A nonzero stamp keys the data by
            // stamp instead of plot handle, so plots sharing samples share one key.
            if (p.shared) {
                pd.source = p.shared->values.data();
                pd.sourceCount = p.shared->values.size();
                pd.sourceStamp = &p.shared->stamp;
                if (p.shared->stamp) pd.dataKey = SharedSamplesKey(p.shared->stamp);
            }
            break;
        case UilPlotInfo::XY:
            pd.kind = PlotKind::Scatter;
            pd.x = p.x.data();
            pd.y = p.y.data();
            // Unequal arrays are cut to the shorter one: 10 x values and 8 y values draw 8 points.
            pd.count = std::min(p.x.size(), p.y.size());
            // Only the scatter and connected-points styles draw symbols; every style other than
            // scatter joins the points with lines.
            pd.symbol = p.plotStyle == VAL_SCATTER || p.plotStyle == VAL_CONNECTED_POINTS ? Symbol(p.pointStyle)
                                                                                           : PointSymbol::None;
            pd.connectPoints = p.plotStyle != VAL_SCATTER;
            break;
        case UilPlotInfo::Point:  // one symbol at (x1, y1)
            pd.kind = PlotKind::Scatter;
            pd.x = &p.x1;
            pd.y = &p.y1;
            pd.count = 1;
            pd.symbol = Symbol(p.pointStyle);
            pd.connectPoints = false;
            break;
        case UilPlotInfo::Line:
            // A line is a rectangle without fill, drawn from (x1, y1) to (x2, y2).
            pd.kind = PlotKind::Rectangle;
            pd.lineOnly = true;
            pd.x1 = p.x1, pd.y1 = p.y1, pd.x2 = p.x2, pd.y2 = p.y2;
            break;
        case UilPlotInfo::Rectangle:
            pd.kind = PlotKind::Rectangle;
            pd.x1 = p.x1, pd.y1 = p.y1, pd.x2 = p.x2, pd.y2 = p.y2;
            // The fill colour is still set when transparent; the flag decides whether it is used.
            pd.fillTransparent = p.fillColor == VAL_TRANSPARENT;
            pd.fillColor = Rgb(p.fillColor & 0xFFFFFF);
            if (p.color == VAL_TRANSPARENT) pd.frameTransparent = true;
            break;
        case UilPlotInfo::Text:
            pd.kind = PlotKind::Text;
            pd.x1 = p.x1, pd.y1 = p.y1;
            pd.text = p.text;
            pd.textBackgroundTransparent = p.backgroundColor == VAL_TRANSPARENT;
            pd.textBackground = Rgb(p.backgroundColor & 0xFFFFFF);
            break;
        }
        d.plots.push_back(pd);
    }
    // Only the plots met above keep converted data; conversions of plots now gone are freed here.
    e.converted = std::move(keep);
    for (const UilCursorInfo &ci : g.cursors) {
        CursorDesc cd;
        cd.x = ci.x;
        cd.y = ci.y;
        cd.crossHair = Cross(ci.crossHairStyle);
        cd.point = Symbol(ci.pointStyle);
        cd.color = Rgb(ci.color & 0xFFFFFF);
        // A cursor the program disabled is shown but cannot be dragged.
        cd.draggable = ci.enabled != 0;
        d.cursors.push_back(cd);
    }
    // The model's 1-based active cursor becomes 0-based; 0, meaning none, becomes -1.
    d.activeCursor = g.activeCursor - 1;
    d.pointerCursor = PointerCursor(g);
    // Kept only after the description is built, so the plot data outlives this call and stays
    // while the widget shows it.
    e.plots = g.plots;
    return d;
}

QString Text(const std::string &s) { return QString::fromStdString(s); }

enum class CaptionPos { Top, Left, Right };

[[maybe_unused]] CaptionPos CaptionPosFrom(const std::string &s) {
    // Any string other than "left" or "right", the empty one included, puts the caption on top.
    return s == "left" ? CaptionPos::Left : s == "right" ? CaptionPos::Right : CaptionPos::Top;
}
// Any value other than 1 or 2 puts the caption on top.
[[maybe_unused]] CaptionPos CaptionPosFrom(int v) { return v == 1 ? CaptionPos::Left : v == 2 ? CaptionPos::Right : CaptionPos::Top; }

template <class C> CaptionPos CaptionPosOf(const C &c) {
    // Control info without a labelPos member always gives a top caption; the choice is made at
    // compile time.
    if constexpr (requires { c.labelPos; })
        return CaptionPosFrom(c.labelPos);
    else
        return CaptionPos::Top;
}

// Captions sit above the control, or beside it: right-aligned just left of
// it, or just right of it, vertically centred.
void PlaceCaption(QLabel *l, const UilCtrlInfo &c) {
    // The width is the text's advance plus 4 px of margin. Example: 40 px of text gives w = 44.
    QFontMetrics fm(l->font());
    int h = fm.height(), w = fm.horizontalAdvance(l->text()) + 4;
    switch (CaptionPosOf(c)) {
    case CaptionPos::Top:
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // The caption ends one pixel above the control: with a font 16 px high and the control at
        // top 100, it spans y 83 to 98. It is at least as wide as the control.
        l->setGeometry(c.left, c.top - h - 1, std::max(c.width, w), h);
        break;
    case CaptionPos::Left:
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Example: a control at left 200 with w = 44 puts the caption at x 154, leaving a 2 px
        // gap. With the control 30 high and the font 16 high, it starts 7 px below the control's
        // top.
        l->setGeometry(c.left - w - 2, c.top + (c.height - h) / 2, w, h);
        break;
    case CaptionPos::Right:
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Starts 2 px right of the control's right edge, vertically centred as on the left side.
        l->setGeometry(c.left + c.width + 2, c.top + (c.height - h) / 2, w, h);
        break;
    }
}

// The standard-output window: the text the program wrote, read-only. Closing
// it only hides it; the next write opens it again with all the text.
class StdoutWindow : public QPlainTextEdit {
public:
    // A window of its own that the window system keeps above `owner` (the
    // program's window): a modeless dialog of it.
    explicit StdoutWindow(QWidget *owner) : QPlainTextEdit(owner) {
        // The dialog flag makes it a top-level window of its own, even though it has a parent.
        setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        setReadOnly(true);
        setWindowTitle(QStringLiteral("Стандартный ввод/вывод"));
        // A fixed-width system font keeps columns of printed text aligned.
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        resize(kWidth, kHeight);
    }

    // Opens wholly on the owner's screen (frame included, as the owner's
    // frame shows it), centred on the owner where it fits.
    void placeOnScreen() {
        QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        // Without an owner, or when the owner has no screen, it uses the primary screen; with no
        // screen at all the window keeps Qt's own placement.
        QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect avail = screen->availableGeometry();
        // The frame margins are taken off the usable area, so the frame also stays on screen, not
        // just the client area.
        const QRect room = avail.marginsRemoved(owner ? FrameMargins(owner) : QMargins());
        // Shrinks to the usable area on small screens, never grows past 640 by 420.
        const QSize size = QSize(kWidth, kHeight).boundedTo(room.size());
        QRect r(QPoint(0, 0), size);
        r.moveCenter(owner ? owner->geometry().center() : room.center());
        // The clamps pull a centred window back onto the screen. Example: usable area from x 0 to
        // 1919, owner centred at x 1800: the left edge would be 1480, the bound is 1920 - 640 =
        // 1280, so it opens at 1280.
        r.moveLeft(std::clamp(r.left(), room.left(), room.right() + 1 - r.width()));
        r.moveTop(std::clamp(r.top(), room.top(), room.bottom() + 1 - r.height()));
        setGeometry(r);
    }

protected:
    // Accepting the close hides the widget (it is not deleted), and the core is told the window is
    // now hidden, so the next write can show it again.
    void closeEvent(QCloseEvent *e) override {
        e->accept();
        UilShowStdoutWindow(0);
    }

private:
    static constexpr int kWidth = 640, kHeight = 420;
};

// Top-level windows shown since the last look: the window system maps and
// exposes them some time after the show, and only then can they be painted.
class ShownWindows : public QObject {
public:
    // Filtering on the application object sees every object's events, so every window show passes
    // through here.
    ShownWindows() { qApp->installEventFilter(this); }
    // Hands over the windows gathered so far and leaves the list empty for the next round.
    std::vector<QPointer<QWidget>> take() { return std::exchange(shown_, {}); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // Only Show events of top-level widgets are recorded; child widgets shown inside a window
        // are not.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
            // Windows gone, hidden or exposed meanwhile need no wait: the list stays short.
            std::erase_if(shown_, [](const QPointer<QWidget> &w) {
                // A QPointer turns null when its window is deleted, so deleted windows are dropped
                // here too.
                return !w || !w->isVisible() || (w->windowHandle() && w->windowHandle()->isExposed());
            });
            shown_.emplace_back(static_cast<QWidget *>(o));
        }
        // Returning false lets every event go on to its target unchanged.
        return false;
    }

private:
    std::vector<QPointer<QWidget>> shown_;
};

// Longest wait for a window just shown to be exposed, so that what it says is
// on the screen before the program goes on (a self-test blocks after its
// wait message); a window system that never maps it costs no more than this.
constexpr int kExposeWaitMs = 500;

}  // namespace

// ---------------------------------------------------------------------------

class QtView : public UilView {
public:
    QtView() = default;
    // Deletes every window and widget of the view, and gives back the wait cursor if it is shown.
    ~QtView() override { clearAll(); }

    // ---- hooks
    void panelLoaded(int panel) override { ensurePanel(panel); }
    // Showing a window, shown already or not, brings it to the front with the
    // focus, so a panel hidden behind the main window comes back.
    void panelShown(int panel) override {
        // Builds the panel first if it does not exist yet, then applies its visibility and
        // geometry.
        refreshPanel(panel);
        bringToFront(panel);
    }
    void panelHidden(int panel) override { refreshPanel(panel); }
    void panelDiscarded(int panel) override { dropPanel(panel); }
    void panelChanged(int panel, int) override { refreshPanel(panel); }
    void ctrlChanged(int panel, int control, int attribute) override {
        refreshCtrl(panel, control);
        // Only a change of z-plane order needs the panel's controls stacked again.
        if (attribute == ATTR_ZPLANE_POSITION) restack(panel);
    }
    void ctrlItemsChanged(int panel, int control) override { refreshCtrl(panel, control); }
    void ctrlAdded(int panel, int control) override {
        if (PanelWidget *pw = findPanel(panel)) buildCtrl(pw, panel, control);
        // Restacking puts the new control at its place in the panel's order instead of on top of
        // all the others.
        restack(panel);
    }
    void ctrlRemoved(int panel, int control) override { dropCtrl(panel, control); }
    void graphChanged(int panel, int control, bool refresh) override {
        // Changes without a refresh request leave the drawn graph as it is until a later refresh.
        if (refresh) refreshGraph(panel, control);
    }
    void menuBarChanged(int menuBar) override { refreshMenuBar(menuBar); }
    void menuBarDiscarded(int menuBar) override { dropMenuBar(menuBar); }
    void toolbarChanged(int toolbar) override {
        UilToolbarInfo tb;
        // A toolbar is drawn as the panel holding its items, so refreshing that panel moves or
        // hides the toolbar.
        if (UilViewToolbar(toolbar, &tb)) refreshPanel(tb.itemPanel);
    }
    void toolbarDiscarded(int) override {}
    void waitCursorChanged(int on) override {
        // Qt keeps a stack of override cursors; the flag makes sure at most one is pushed, so a
        // single restore removes it.
        if (on && !waitShown_) QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!on && waitShown_) QApplication::restoreOverrideCursor();
        waitShown_ = on != 0;
    }
    void stdoutChanged() override {
        if (stdout_) {
            // The whole text is replaced each time, and the cursor moved to the end so the latest
            // lines are in view.
            stdout_->setPlainText(Text(UilViewStdout()));
            stdout_->moveCursor(QTextCursor::End);
        }
    }
    void stdoutWindowShown(int visible) override {
        if (!visible) {
            if (stdout_) stdout_->hide();
            return;
        }
        // Made on first show, owned by the program's window, so a short-lived panel such as a wait
        // message does not take it along when deleted.
        if (!stdout_) stdout_ = new StdoutWindow(programWindow());
        stdoutChanged();
        // Placed only when hidden, so a window the operator moved while it was open stays where it
        // is.
        if (stdout_->isHidden()) stdout_->placeOnScreen();
        stdout_->show();
        stdout_->raise();
        stdout_->activateWindow();
    }
    void activePanelChanged(int panel) override { bringToFront(panel); }

    UilPopupAnswer popup(const UilPopupRequest &r) override {
        // Paints held back are sent before the popup's own loop starts, so the windows behind it
        // are painted while it is open.
        releasePaints();  // the windows behind stay painted while it is open
        if (r.kind == UilPopupKind::Menu) return runPopupMenu(r);
        return RunPopup(r, dialogParent());
    }

    bool grabControl(int panel, int control, int includeLabel, int *width, int *height,
                     std::vector<unsigned int> *pixels) override {
        auto it = ctrls_.find({panel, control});
        if (it == ctrls_.end()) return false;
        QImage img;
        // Graphs are grabbed through their own snapshot; other controls through Qt's widget grab.
        if (it->second.kind == VAL_KIND_GRAPH)
            img = static_cast<GraphWidget *>(it->second.widget)->snapshot();
        else
            img = it->second.widget->grab().toImage();
        // With the caption, the image grows by the caption's height. Example: a 300 by 200 control
        // and an 80 by 16 caption give 300 by 216, with the caption at the top left and the rest
        // filled with the window colour.
        if (includeLabel && it->second.label && !it->second.label->text().isEmpty()) {
            QImage lab = it->second.label->grab().toImage();
            QImage both(std::max(img.width(), lab.width()), img.height() + lab.height(), QImage::Format_ARGB32);
            both.fill(it->second.widget->palette().window().color());
            QPainter p(&both);
            p.drawImage(0, 0, lab);
            p.drawImage(0, lab.height(), img);
            p.end();
            img = both;
        }
        // Converted so that each pixel is one 32-bit ARGB value, copied row by row into the
        // row-major buffer.
        img = img.convertToFormat(QImage::Format_ARGB32);
        *width = img.width();
        *height = img.height();
        pixels->resize(std::size_t(img.width()) * img.height());
        for (int y = 0; y < img.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            std::copy(row, row + img.width(), pixels->begin() + std::size_t(y) * img.width());
        }
        // Returns false only when no widget exists for that control.
        return true;
    }

    void clipboardBitmap(int width, int height, const std::vector<unsigned int> &pixels) override {
        // Non-positive sizes, or a buffer shorter than width times height, leave the clipboard
        // untouched.
        if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * height) return;
        QImage img(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            std::copy(pixels.begin() + std::size_t(y) * width, pixels.begin() + std::size_t(y + 1) * width,
                      reinterpret_cast<QRgb *>(img.scanLine(y)));
        QGuiApplication::clipboard()->setImage(img);
    }

    void pumpEvents() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Widgets dropped with deleteLater are deleted now, not when some event loop next returns
        // to its top level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Windows' paint requests already posted are taken back; every update
    // since stays marked, so releasing sends each shown window one request
    // that paints all of it at once.
    void holdPaints() override {
        // Posted update requests are removed, but the widgets' dirty regions stay, so nothing
        // painted in the meantime is lost.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) QCoreApplication::removePostedEvents(w, QEvent::UpdateRequest);
        paintsHeld_ = true;
    }
    void releasePaints() override {
        // Does nothing unless holdPaints ran since the last release.
        if (!std::exchange(paintsHeld_, false)) return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            QEvent request(QEvent::UpdateRequest);
            // sendEvent paints at once, within this call, unlike posting the request.
            QCoreApplication::sendEvent(w, &request);
        }
    }
    void drawEvents() override {
        releasePaints();
        // User input is excluded: only drawing and window-system events run here, so no operator
        // event is taken before the program asks for one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QElapsedTimer waited;
        // One timer for all windows: the 500 ms budget covers the whole list, not each window.
        waited.start();
        for (const QPointer<QWidget> &w : shownWindows_.take()) {
            if (!w || !w->isVisible() || !w->windowHandle()) continue;
            while (!w->windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
                // The short sleep keeps the wait from spinning the processor while the window
                // system maps the window.
                QThread::msleep(5);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // A window still not exposed after the budget is skipped; it paints later when it is
            // exposed.
            if (w->windowHandle()->isExposed()) w->repaint();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    bool waitForEvents(double timeoutSeconds) override {
        // A limit wakes the wait once; without one only input, a Qt timer or
        // a wake-up ends it.
        QTimer limit;
        // An infinite timeout starts no timer, so the wait blocks until input, another timer or
        // wake().
        if (std::isfinite(timeoutSeconds)) {
            limit.setSingleShot(true);
            limit.setTimerType(Qt::PreciseTimer);
            // The limit is clamped to 0 to 3600 s and rounded up to whole milliseconds. Example:
            // 0.0012 s gives ceil(1.2) = 2 ms.
            limit.start(int(std::ceil(std::clamp(timeoutSeconds, 0.0, 3600.0) * 1000.0)));
        }
        // Returns after one batch of events; the local timer is destroyed on return, so a limit
        // that has not fired is stopped.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Always true: a timeout and an event look the same to the caller.
        return true;
    }
    void wake() override {
        // Wakes a processEvents blocked in waitForEvents, for example from another thread.
        if (auto *d = QAbstractEventDispatcher::instance()) d->wakeUp();
    }

    // ---- access
    PanelWidget *findPanel(int panel) {
        auto it = panels_.find(panel);
        return it == panels_.end() ? nullptr : it->second;
    }
    QWidget *ctrlWidget(int panel, int control) {
        auto it = ctrls_.find({panel, control});
        return it == ctrls_.end() ? nullptr : it->second.widget;
    }
    int ctrlKind(int panel, int control) {
        auto it = ctrls_.find({panel, control});
        // An unknown control gives kind 0.
        return it == ctrls_.end() ? 0 : it->second.kind;
    }
    QAction *menuAction(int menuBar, int item) {
        auto it = menuBars_.find(menuBar);
        if (it == menuBars_.end()) return nullptr;
        auto a = it->second.actions.find(item);
        return a == it->second.actions.end() ? nullptr : a->second;
    }
    QWidget *stdoutWindow() { return stdout_; }

    void buildExisting() {
        // Builds what the core already holds, for a view attached after panels or menu bars were
        // loaded.
        for (int p : UilViewPanels()) ensurePanel(p);
        for (int m : UilViewMenuBars()) refreshMenuBar(m);
    }

private:
    // Dialogs belong to a panel window: the active one when the operator is in
    // one of ours, else the window of the program's active panel.
    QWidget *dialogParent() {
        // The operator's active window wins when it is one of our panels.
        if (auto *pw = dynamic_cast<PanelWidget *>(QApplication::activeWindow())) return pw;
        // Next, the window containing the program's active panel, if shown; a child panel gives
        // its top-level window.
        if (PanelWidget *pw = findPanel(GetActivePanel()); pw && pw->window()->isVisible()) return pw->window();
        for (auto &[h, pw] : panels_)
            if (pw->isWindow() && pw->isVisible()) return pw;
        return nullptr;
    }

    // The program's own window: the shown window with a menu bar (a passing
    // panel, as a wait message, must not own what outlasts it).
    QWidget *programWindow() {
        for (auto &[menuBar, e] : menuBars_)
            if (PanelWidget *pw = findPanel(e.panel); pw && e.bar && pw->isWindow() && pw->isVisible()) return pw;
        return dialogParent();
    }

    // ---- panels
    void bringToFront(int panel) {
        // Hidden panels and child panels are not raised; only shown top-level windows come to the
        // front.
        if (PanelWidget *pw = findPanel(panel); pw && pw->isWindow() && pw->isVisible()) {
            pw->raise();
            pw->activateWindow();
        }
    }

    PanelWidget *ensurePanel(int panel) {
        // Existing panels are returned as they are, without re-reading the model.
        if (PanelWidget *pw = findPanel(panel)) return pw;
        UilPanelInfo info;
        if (!UilViewPanel(panel, &info)) return nullptr;
        // Parents are built first, recursively, because a child panel's widget lives inside its
        // parent's content widget.
        PanelWidget *parent = info.parent ? ensurePanel(info.parent) : nullptr;
        // A parent that cannot be built leaves the child unbuilt too.
        if (info.parent && !parent) return nullptr;
        auto *pw = new PanelWidget(panel, parent ? parent->content() : nullptr, info.toolbar);
        // Registered before controls and children are built, so a child looking up this panel as
        // its parent finds it instead of building it again.
        panels_[panel] = pw;
        // Controls are built before the panel geometry is applied, so fitting the content sees
        // them all.
        for (int id : info.controls) buildCtrl(pw, panel, id);
        applyPanel(pw, info);
        restack(panel);
        for (int child : info.children) ensurePanel(child);
        if (info.menuBar) refreshMenuBar(info.menuBar);
        return pw;
    }

    void refreshPanel(int panel) {
        PanelWidget *pw = ensurePanel(panel);
        UilPanelInfo info;
        if (pw && UilViewPanel(panel, &info)) applyPanel(pw, info);
    }

    void applyPanel(PanelWidget *pw, const UilPanelInfo &info) {
        // Toolbar panels take their geometry from the toolbar, not from the panel's own values.
        if (info.toolbar > 0) {
            applyToolbarPanel(pw, info);
            return;
        }
        pw->apply(info);
        if (info.menuBar) {
            auto it = menuBars_.find(info.menuBar);
            // The menu bar is rebuilt only when it is not yet attached to this panel; changes
            // inside it come through menuBarChanged.
            if (it == menuBars_.end() || it->second.panel != info.handle) refreshMenuBar(info.menuBar);
        }
    }

    // A one-button toolbar is a row of buttons; toolbars stack at their row.
    void applyToolbarPanel(PanelWidget *pw, const UilPanelInfo &info) {
        UilToolbarInfo tb;
        if (!UilViewToolbar(info.toolbar, &tb)) return;
        // Width in buttons, at least one even for an empty toolbar.
        int n = std::max<int>(1, int(info.controls.size()));
        PanelWidget::Guard g(pw);
        // Positions are in button units. Example: left 2, top 1 with three controls gives x 44, y
        // 22, width 66, height 22.
        pw->setGeometry(tb.left * kToolbarButton, tb.top * kToolbarButton, n * kToolbarButton, kToolbarButton);
        pw->content()->resize(pw->size());
        pw->setVisible(tb.visible != 0);
    }

    void dropPanel(int panel) {
        auto it = panels_.find(panel);
        if (it == panels_.end()) return;
        PanelWidget *pw = it->second;
        UilPanelInfo info;
        if (UilViewPanel(panel, &info))
            for (int child : info.children) dropPanel(child);
        for (auto c = ctrls_.begin(); c != ctrls_.end();)
            c = c->first.first == panel || pw->isAncestorOf(c->second.widget) ? ctrls_.erase(c) : std::next(c);
        for (auto m = menuBars_.begin(); m != menuBars_.end();)
            m = m->second.panel == panel ? menuBars_.erase(m) : std::next(m);
        // Child panel widgets die with this one; forget them all.
        for (auto p = panels_.begin(); p != panels_.end();)
            p = (p->second == pw || pw->isAncestorOf(p->second)) ? panels_.erase(p) : std::next(p);
        // Hidden at once; deleted later, when control returns to the event loop, so the widget
        // stays valid during any handler still running.
        pw->hide();
        pw->deleteLater();
    }

    void restack(int panel) {
        UilPanelInfo info;
        if (!UilViewPanel(panel, &info)) return;
        // The model's control list is in back-to-front order; each caption is raised right after
        // its control.
        for (int id : info.controls) {  // back to front: each raise puts it above the earlier ones
            auto it = ctrls_.find({panel, id});
            if (it == ctrls_.end()) continue;
            it->second.widget->raise();
            if (it->second.label) it->second.label->raise();
        }
    }

    // ---- controls
    void buildCtrl(PanelWidget *pw, int panel, int control) {
        // A control built already is left alone, so repeated add events make no second widget.
        if (ctrls_.count({panel, control})) return;
        UilCtrlInfo c;
        if (!UilViewCtrl(panel, control, &c)) return;
        CtrlEntry e;
        e.kind = c.kind;
        e.widget = CreateCtrlWidget(c, pw->content());
        // Kinds with no widget get no entry at all.
        if (!e.widget) return;
        if (HasCaption(c.kind)) e.label = NewPlainLabel(pw->content());
        if (c.kind == VAL_KIND_GRAPH) {
            auto *g = static_cast<GraphWidget *>(e.widget);
            GraphWidget::Handlers h;
            h.cursorMoved = [panel, control](int cursor, double x, double y) {
                // Qt's 0-based cursor index becomes the model's 1-based one.
                UilFeedGraphCursor(panel, control, cursor + 1, x, y);
            };
            h.input = [panel, control, g](GraphInput in, QPoint pos, Qt::MouseButtons b, int key) {
                // The pointer is fed first, so the control event that follows sees the current
                // pointer state.
                FeedPointerFor(g, panel, pos, b);
                QPoint pp = PanelPos(g, panel, pos);
                int ev = 0;
                switch (in) {
                case GraphInput::LeftClick: ev = EVENT_LEFT_CLICK; break;
                case GraphInput::LeftDoubleClick: ev = EVENT_LEFT_DOUBLE_CLICK; break;
                case GraphInput::RightClick: ev = EVENT_RIGHT_CLICK; break;
                case GraphInput::RightDoubleClick: ev = EVENT_RIGHT_DOUBLE_CLICK; break;
                case GraphInput::Drag: ev = EVENT_VAL_CHANGED; break;
                case GraphInput::Release: ev = EVENT_COMMIT; break;
                // A key press carries the key code and no position, and returns without the shared
                // feed below.
                case GraphInput::KeyPress: UilFeedCtrlEvent(panel, control, EVENT_KEYPRESS, key, 0); return;
                }
                // Mouse events carry the position relative to the panel, y first, then x.
                UilFeedCtrlEvent(panel, control, ev, pp.y(), pp.x());
            };
            h.plotAreaChanged = [panel, control](const QRect &a) {
                UilFeedPlotArea(panel, control, a.left(), a.top(), a.width(), a.height());
            };
            g->setHandlers(std::move(h));
        }
        ConnectCtrlInput(e.widget, c);
        // Entered before applyCtrl, which looks the entry up by its key.
        ctrls_[{panel, control}] = std::move(e);
        applyCtrl(panel, control, c);
        if (c.kind == VAL_KIND_GRAPH) refreshGraph(panel, control);
    }

    void refreshCtrl(int panel, int control) {
        UilCtrlInfo c;
        // A control with no widget yet is built instead, which also applies its state.
        if (!ctrls_.count({panel, control})) {
            if (PanelWidget *pw = findPanel(panel)) buildCtrl(pw, panel, control);
            return;
        }
        if (UilViewCtrl(panel, control, &c)) applyCtrl(panel, control, c);
    }

    void applyCtrl(int panel, int control, const UilCtrlInfo &c) {
        // The caller makes sure the entry exists; operator[] would otherwise add an empty one.
        CtrlEntry &e = ctrls_[{panel, control}];
        if (c.kind == VAL_KIND_TOOLBAR_BUTTON) {
            // Toolbar buttons sit in one row by their 1-based position. Example: position 3 gives
            // x 44; position 0 or below takes the first slot.
            e.widget->setGeometry((std::max(1, c.toolbarPosition) - 1) * kToolbarButton, 0, kToolbarButton,
                                  kToolbarButton);
        } else {
            // Width and height are at least 1 px, so a zero-sized control still gets a widget
            // geometry.
            e.widget->setGeometry(c.left, c.top, std::max(1, c.width), std::max(1, c.height));
        }
        ApplyCtrlState(e.widget, c);
        e.widget->setVisible(c.visible != 0);
        if (e.label) {
            e.label->setText(Text(c.label));
            PlaceCaption(e.label, c);
            // The caption shows only when the control is visible, its label visible and non-empty.
            e.label->setVisible(c.visible && c.labelVisible && !c.label.empty());
            e.label->setEnabled(!c.dimmed);
        }
        if (c.kind == VAL_KIND_GRAPH) {
            auto *g = static_cast<GraphWidget *>(e.widget);
            g->reportPlotArea();  // at once: hidden widgets get their resize event only when shown
        }
        // The panel's content is fitted again, since the control may have moved past its edges.
        if (PanelWidget *pw = findPanel(panel)) pw->fitContent();
    }

    void refreshGraph(int panel, int control) {
        auto it = ctrls_.find({panel, control});
        // Silently ignores controls not built and controls that are not graphs.
        if (it == ctrls_.end() || it->second.kind != VAL_KIND_GRAPH) return;
        UilGraphInfo g;
        UilCtrlInfo c;
        // Both the graph and its control info are needed; the title and background come from the
        // control.
        if (!UilViewGraph(panel, control, &g) || !UilViewCtrl(panel, control, &c)) return;
        auto *w = static_cast<GraphWidget *>(it->second.widget);
        w->setDesc(DescFromGraph(g, c, it->second));
    }

    void dropCtrl(int panel, int control) {
        auto it = ctrls_.find({panel, control});
        if (it == ctrls_.end()) return;
        // The entry is erased now and the widgets deleted later, so a handler of this widget still
        // running stays valid.
        it->second.widget->hide();
        it->second.widget->deleteLater();
        if (it->second.label) it->second.label->deleteLater();
        ctrls_.erase(it);
    }

    // ---- menus
    static void ShapeOf(const std::vector<UilMenuItemInfo> &items, std::string &out) {
        for (const UilMenuItemInfo &m : items) {
            // Separators are marked with "s", so swapping an item for a separator changes the
            // shape and forces a rebuild.
            out += std::to_string(m.id) + (m.separator ? "s" : "") + "(";
            ShapeOf(m.items, out);
            out += ")";
        }
    }

    void fillMenu(QMenu *menu, const std::vector<UilMenuItemInfo> &items, int menuBar, MenuBarEntry &e) {
        for (const UilMenuItemInfo &m : items) {
            if (m.separator) {
                menu->addSeparator();
                continue;
            }
            QAction *a;
            if (!m.items.empty()) {
                // A submenu's action is recorded like a leaf's, so its label and dimming can be
                // updated in place.
                QMenu *sub = menu->addMenu(Text(m.label));
                fillMenu(sub, m.items, menuBar, e);
                a = sub->menuAction();
            } else {
                a = menu->addAction(Text(m.label));
                int id = m.id;
                // Only leaf items report a choice; the connection lives as long as the action.
                QObject::connect(a, &QAction::triggered, a, [this, menuBar, id]() { menuChosen(menuBar, id); });
            }
            e.actions[m.id] = a;
            applyMenuItem(a, m);
        }
    }

    static void applyMenuItem(QAction *a, const UilMenuItemInfo &m) {
        a->setText(Text(m.label));
        a->setEnabled(!m.dimmed);
        // Once checkable, an item stays checkable, so clearing its check shows it unchecked rather
        // than plain.
        a->setCheckable(m.checked != 0 || a->isCheckable());
        a->setChecked(m.checked != 0);
        if (!m.accelerator.empty()) a->setShortcut(QKeySequence(Text(m.accelerator)));
    }

    void updateMenuItems(const std::vector<UilMenuItemInfo> &items, MenuBarEntry &e) {
        for (const UilMenuItemInfo &m : items) {
            // Items without an action are skipped; the walk goes down through all submenus.
            auto it = e.actions.find(m.id);
            if (it != e.actions.end()) applyMenuItem(it->second, m);
            updateMenuItems(m.items, e);
        }
    }

    void menuChosen(int menuBar, int item) {
        // The model decides what the choice does; its check state is then read back.
        UilFeedMenuItem(menuBar, item);
        refreshMenuBar(menuBar);  // check marks show what the model holds, not Qt's own toggling
    }

    void refreshMenuBar(int menuBar) {
        UilMenuBarInfo info;
        // A menu bar the model no longer has is dropped here.
        if (!UilViewMenuBar(menuBar, &info)) {
            dropMenuBar(menuBar);
            return;
        }
        MenuBarEntry &e = menuBars_[menuBar];
        std::string shape;
        ShapeOf(info.menus, shape);
        PanelWidget *pw = info.panel ? ensurePanel(info.panel) : nullptr;
        bool moved = e.panel != info.panel;
        // Same panel and same shape: items are updated in place, without a new QMenuBar.
        if (!moved && shape == e.shape && e.bar) {
            updateMenuItems(info.menus, e);
            return;
        }
        if (e.bar && e.panel != info.panel)
            if (PanelWidget *old = findPanel(e.panel)) old->setMenuBar(nullptr);
        e.panel = info.panel;
        e.shape = shape;
        // Old actions belong to the bar being replaced, so the table is refilled from scratch.
        e.actions.clear();
        if (!pw) {  // a pop-up menu bar: only its item table is kept
            if (e.bar) e.bar->deleteLater();
            e.bar = nullptr;
            return;
        }
        auto *bar = new QMenuBar;
        for (const UilMenuItemInfo &menu : info.menus) {
            QMenu *m = bar->addMenu(Text(menu.label));
            // Top-level menus are entered under their own ids so they can be dimmed too.
            e.actions[menu.id] = m->menuAction();
            m->menuAction()->setEnabled(!menu.dimmed);
            fillMenu(m, menu.items, menuBar, e);
        }
        pw->setMenuBar(bar);  // replaces (and deletes) the previous one
        e.bar = bar;
    }

    void dropMenuBar(int menuBar) {
        auto it = menuBars_.find(menuBar);
        if (it == menuBars_.end()) return;
        // A menu bar whose panel is gone leaves nothing to detach; only the entry is erased.
        if (PanelWidget *pw = findPanel(it->second.panel)) pw->setMenuBar(nullptr);
        menuBars_.erase(it);
    }

    UilPopupAnswer runPopupMenu(const UilPopupRequest &r) {
        UilMenuBarInfo info;
        UilPopupAnswer ans;
        // An unknown menu bar or menu id gives the default answer, as does a closed popup.
        if (!UilViewMenuBar(r.menuBar, &info)) return ans;
        const UilMenuItemInfo *menu = nullptr;
        for (const UilMenuItemInfo &m : info.menus)
            if (m.id == r.menuId) menu = &m;
        if (!menu) return ans;
        // A popup of its own, separate from the menu bar's actions, built for this one request and
        // deleted on return.
        QMenu popup;
        std::map<QAction *, int> ids;
        std::function<void(QMenu *, const std::vector<UilMenuItemInfo> &)> fill =
            [&](QMenu *into, const std::vector<UilMenuItemInfo> &items) {
                for (const UilMenuItemInfo &m : items) {
                    if (m.separator) {
                        into->addSeparator();
                    } else if (!m.items.empty()) {
                        fill(into->addMenu(Text(m.label)), m.items);
                    } else {
                        QAction *a = into->addAction(Text(m.label));
                        a->setEnabled(!m.dimmed);
                        if (m.checked) a->setCheckable(true), a->setChecked(true);
                        ids[a] = m.id;
                    }
                }
            };
        fill(&popup, menu->items);
        int top = 0, left = 0;
        // The core's screen position is used only when the panel has no widget; otherwise Qt maps
        // the panel-relative point itself.
        UilViewPanelScreenPos(r.panel, &top, &left);
        QPoint at(left + r.left, top + r.top);
        if (PanelWidget *pw = findPanel(r.panel)) at = pw->content()->mapToGlobal(QPoint(r.left, r.top));
        // exec blocks in its own loop until an item is chosen or the menu is dismissed.
        QAction *chosen = popup.exec(at);
        // Submenu titles are not in `ids`, so only leaf items give a result.
        if (chosen && ids.count(chosen)) ans.result = ids[chosen];
        return ans;
    }

    void clearAll() {
        // Child panels die with their window: delete only the windows, and
        // read which those are before deleting any.
        std::vector<PanelWidget *> windows;
        // Read before anything is deleted: deleting a window deletes its child panels, and
        // touching them afterwards would use freed memory.
        for (auto &[h, pw] : panels_)
            if (pw->isWindow()) windows.push_back(pw);
        panels_.clear();
        ctrls_.clear();
        menuBars_.clear();
        // Child panel widgets, controls and menu bars go with their windows.
        for (PanelWidget *w : windows) delete w;
        delete stdout_;  // gone already when it went with its owner
        // Gives back the wait cursor this view pushed, so none is left over.
        if (waitShown_) QApplication::restoreOverrideCursor();
        waitShown_ = false;
    }

    // Installed when the view is made, so every window shown from then on is tracked for
    // drawEvents.
    ShownWindows shownWindows_;
    // Panel handle to its widget, top-level windows and child panels alike; the widgets are owned
    // by Qt's parent chain, not by this map.
    std::map<int, PanelWidget *> panels_;
    // Keyed by panel and control handle.
    std::map<std::pair<int, int>, CtrlEntry> ctrls_;
    std::map<int, MenuBarEntry> menuBars_;
    // Turns null if the window is deleted with its owner, so no freed pointer stays here.
    QPointer<StdoutWindow> stdout_;
    bool waitShown_ = false;
    bool paintsHeld_ = false;
};

}  // namespace uilqt

// ---------------------------------------------------------------------------

namespace {
// Set only when no QApplication existed yet; one made by the program is left to it.
std::unique_ptr<QApplication> g_ownApp;
std::unique_ptr<uilqt::QtView> g_view;
std::unique_ptr<QTranslator> g_qtRussian;

// The program speaks Russian: Qt's own dialogs (file selection, colour, the
// standard buttons) take Qt's Russian translation when it is installed.
void LoadQtRussian() {
    // Installed at most once, however often the view starts.
    if (g_qtRussian) return;
    auto t = std::make_unique<QTranslator>();
    // Without Qt's Russian translation Qt's dialogs stay in their default language; this is not an
    // error.
    if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
    QCoreApplication::installTranslator(t.get());
    g_qtRussian = std::move(t);
}
}  // namespace

int UilQtInit(int *argc, char **argv) {
    // A second start while a view exists is refused.
    if (g_view) return UIL_ERR_NOT_SUPPORTED;
    // QApplication keeps a reference to argc, so the pointer passed in must stay valid while it
    // exists.
    if (!QApplication::instance()) g_ownApp = std::make_unique<QApplication>(*argc, argv);
    LoadQtRussian();
    g_view = std::make_unique<uilqt::QtView>();
    UilSetView(g_view.get());
    // Panels and menu bars loaded before this view existed are built now.
    g_view->buildExisting();
    return 0;
}

void UilQtShutdown(void) {
    if (!g_view) return;
    // The core's view is cleared only if it is still this one.
    if (UilGetView() == g_view.get()) UilSetView(nullptr);
    // The view is deleted before the application, since its widgets need a living QApplication.
    g_view.reset();
    uilqt::ForgetIcons();
    if (g_qtRussian) QCoreApplication::removeTranslator(g_qtRussian.get());
    g_qtRussian.reset();
    // Deleted last, after the view's widgets, icons and translator are gone.
    g_ownApp.reset();  // an application object of our own goes with the view
}

QWidget *UilQtPanelWidget(int panel) { return g_view ? g_view->findPanel(panel) : nullptr; }

QWidget *UilQtCtrlWidget(int panel, int control) { return g_view ? g_view->ctrlWidget(panel, control) : nullptr; }

uilqt::GraphWidget *UilQtGraphWidget(int panel, int control) {
    // Checks the kind first, so the cast below only runs on graph widgets.
    if (!g_view || g_view->ctrlKind(panel, control) != VAL_KIND_GRAPH) return nullptr;
    return static_cast<uilqt::GraphWidget *>(g_view->ctrlWidget(panel, control));
}

QAbstractButton *UilQtToolbarButton(int toolbar, int position) {
    UilToolbarInfo tb;
    if (!g_view || !UilViewToolbar(toolbar, &tb)) return nullptr;
    UilPanelInfo info;
    if (!UilViewPanel(tb.itemPanel, &info)) return nullptr;
    for (int id : info.controls) {
        UilCtrlInfo c;
        // Matches by toolbar position; the first control at that position wins.
        if (UilViewCtrl(tb.itemPanel, id, &c) && c.toolbarPosition == position)
            return qobject_cast<QAbstractButton *>(g_view->ctrlWidget(tb.itemPanel, id));
    }
    return nullptr;
}

QAction *UilQtMenuAction(int menuBar, int menuItem) { return g_view ? g_view->menuAction(menuBar, menuItem) : nullptr; }

QWidget *UilQtStdoutWindow(void) { return g_view ? g_view->stdoutWindow() : nullptr; }

bool UilQtSavePanelImage(int panel, const char *path) {
    QWidget *w = UilQtPanelWidget(panel);
    if (!w) return false;
    // The path is read in the local 8-bit encoding and always saved as PNG; false on a missing
    // panel or a failed save.
    return w->grab().toImage().save(QString::fromLocal8Bit(path), "PNG");
}
