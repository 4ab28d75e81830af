// Widgets of the Qt view: panel windows and framed child areas, and the
// per-kind control widgets with their input wiring.
#pragma once

#include "platform/uil/uil_view.h"

#include <QFrame>
#include <QMargins>
#include <QPoint>

class QMenuBar;
class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace uilqt {

class TitleBar;

// A panel: a window for a top-level panel, a framed area inside its parent's
// client area for a child panel. Controls and child panels go on content().
class PanelWidget : public QFrame {
public:
    PanelWidget(int handle, QWidget *parentContent, int toolbar);

    int handle() const { return handle_; }
    QWidget *content() const { return content_; }
    void apply(const UilPanelInfo &info);
    void setMenuBar(QMenuBar *bar);  // takes ownership; null removes
    void fitContent();
    int menuBarHeight() const;
    const UilPanelInfo &model() const { return last_; }

    // Geometry set by the program, not moved by the operator.
    struct Guard {
        explicit Guard(PanelWidget *p) : p_(p) { ++p_->applying_; }
        ~Guard() { --p_->applying_; }
        PanelWidget *p_;
    };

    void titleDragged(QPoint delta, bool finished);

protected:
    void closeEvent(QCloseEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *, QEvent *) override;

private:
    void openOnScreen();
    void fitIntoScreen();
    void reportGeometry();
    void feedGeometry();
    void layoutChild();

    int handle_;
    bool topLevel_;
    int applying_ = 0;
    bool placed_ = false;  // a window: placed on the screen at its first showing
    UilPanelInfo last_;
    QVBoxLayout *layout_ = nullptr;
    QMenuBar *menuBar_ = nullptr;
    TitleBar *title_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
};

// Control widgets by kind (VAL_KIND_*); null for kinds without a widget.
QWidget *CreateCtrlWidget(const UilCtrlInfo &c, QWidget *parent);
// Wires the operator's input on the widget to the core's feed functions.
void ConnectCtrlInput(QWidget *w, const UilCtrlInfo &c);
// Shows the model's state; never reports it back as input.
void ApplyCtrlState(QWidget *w, const UilCtrlInfo &c);

// Position of a point of widget w (inside panel's content) in the panel's
// client coordinates, and the pointer state fed for it.
QPoint PanelPos(QWidget *w, int panel, QPoint local);
void FeedPointerFor(QWidget *w, int panel, QPoint local, Qt::MouseButtons buttons);

// The widths of a window's frame on each side; none before the window
// system has framed it.
QMargins FrameMargins(const QWidget *window);

// A label that shows its text as it is: texts come from panel files and
// data, never markup.
QLabel *NewPlainLabel(QWidget *parent);

// Picture files are looked for beside the program, then in the working directory.
QString ResolveImageFile(const std::string &file);
// Drops the icons decoded from image files (when the view goes).
void ForgetIcons();

}  // namespace uilqt
