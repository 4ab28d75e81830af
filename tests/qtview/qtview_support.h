// Shared fixture of the Qt view tests: one QApplication on the offscreen
// platform, a fresh core with the Qt view installed for every test, and a
// journal of the callbacks the core runs.
#pragma once

#include "platform/uil/qt/uil_qt.h"
#include "tests/qtview/offscreen_app.h"
#include "platform/uil/uil.h"
#include "platform/uil/uil_test.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace qtview_test {

struct Call {
    enum Kind { Ctrl, Panel, Menu } kind = Ctrl;
    int handle = 0;  // panel, menu bar or toolbar
    int id = 0;      // control or menu item (toolbar: item position)
    int event = 0;
    int data1 = 0, data2 = 0;
    double value = 0.0;      // numeric value read inside the callback
    int rightButton = -1;    // pointer state read inside the callback
};

inline std::vector<Call> &Journal() {
    static std::vector<Call> j;
    return j;
}

inline int RecordCtrl(int panel, int control, int event, void *, int d1, int d2) {
    Call c{Call::Ctrl, panel, control, event, d1, d2};
    double v = 0;
    int kind = 0;
    if (GetCtrlAttribute(panel, control, ATTR_CTRL_KIND, &kind) == 0 && kind == VAL_KIND_NUMERIC &&
        GetCtrlVal(panel, control, &v) == 0)
        c.value = v;
    int p, x, y, l, r, m;
    if (GetGlobalMouseState(&p, &x, &y, &l, &r, &m) == 0) c.rightButton = r;
    Journal().push_back(c);
    return 0;
}

inline int RecordPanel(int panel, int event, void *, int d1, int d2) {
    Journal().push_back({Call::Panel, panel, 0, event, d1, d2});
    return 0;
}

inline void RecordMenu(int menuBar, int item, void *, int panel) {
    Journal().push_back({Call::Menu, menuBar, item, 0, panel, 0});
}

inline QApplication *App() { return OffscreenApplication(); }

class QtViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        alarm(60);  // a dialog nobody answers must not hang the run
        App();
        UilQtShutdown();
        UilTestReset();
        UilClockSetVirtual(0);
        static int argc = 1;
        static char name[] = "qtview_tests";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(UilQtInit(&argc, argv), 0);
        Journal().clear();
    }
    void TearDown() override {
        UilQtShutdown();
        alarm(0);
    }

    // One pass of the program's main loop: Qt input becomes core events, the
    // core runs their callbacks.
    static void Pass() {
        for (int i = 0; i < 5; ++i) ProcessSystemEvents();
    }

    static std::vector<Call> CallsOf(Call::Kind kind, int handle, int id) {
        std::vector<Call> out;
        for (const Call &c : Journal())
            if (c.kind == kind && c.handle == handle && c.id == id) out.push_back(c);
        return out;
    }
    // Events of one control, focus changes left out.
    static std::vector<Call> InputOf(int panel, int control) {
        std::vector<Call> out;
        for (const Call &c : CallsOf(Call::Ctrl, panel, control))
            if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS) out.push_back(c);
        return out;
    }
    static std::vector<int> EventsOf(int panel, int control) {
        std::vector<int> out;
        for (const Call &c : InputOf(panel, control)) out.push_back(c.event);
        return out;
    }
};

// Synthesised mouse input delivered through the application, so event
// filters see it as they see the operator's.
inline void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace qtview_test
