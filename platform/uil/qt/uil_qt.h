// Qt 6 Widgets view of the user-interface library.
//
// UilQtInit creates the application object (when none exists yet) and
// installs the view on the core. From then on every displayed panel is a real
// window (or a framed area inside its parent), every control a widget, and the
// operator's input reaches the system's callbacks as the core's events, run by
// ProcessSystemEvents. The program's main loop waits with UilWaitForEvents,
// which blocks in Qt's event dispatcher instead of spinning.
#pragma once

class QWidget;
class QAction;
class QAbstractButton;

namespace uilqt {
class GraphWidget;
}

// Creates the QApplication (if needed) and installs the view. Returns 0, or a
// negative code when called twice. argc/argv are handed to QApplication and
// must outlive it.
int UilQtInit(int *argc, char **argv);
// Removes the view and destroys its widgets, and the application object when
// UilQtInit created it.
void UilQtShutdown(void);

// Access to the widgets, for tests and pictures. Null when not built.
QWidget *UilQtPanelWidget(int panel);
QWidget *UilQtCtrlWidget(int panel, int control);
uilqt::GraphWidget *UilQtGraphWidget(int panel, int control);
QAbstractButton *UilQtToolbarButton(int toolbar, int position);
QAction *UilQtMenuAction(int menuBar, int menuItem);
QWidget *UilQtStdoutWindow(void);
// Writes a picture of a top-level panel's window (with its children) as PNG.
bool UilQtSavePanelImage(int panel, const char *path);
