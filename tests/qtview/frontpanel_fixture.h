// Fixture of the tests that drive the program's front panel through the real
// window: the Qt view on the offscreen platform under the application tests'
// start-up, and a guard that closes (and counts) any dialog nobody expected.
#pragma once

#include "tests/app/fixture.h"

#include "platform/uil/qt/uil_qt.h"
#include "tests/qtview/offscreen_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace frontpanel {

inline QApplication *App() { return OffscreenApplication(); }

// A modal dialog nobody expected would block the test: close it and fail.
// One the test expects is handed to the answer it set (which must close it).
inline int g_unexpectedDialogs = 0;
inline std::function<void(QWidget *)> g_answer;

class FrontPanel : public TelvikFixture {
protected:
    void BeforeStartUp() override {
        alarm(60);  // a dialog nobody answers must not hang the run
        App();
        UilQtShutdown();
        static int argc = 1;
        static char name[] = "qtview_frontpanel";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(UilQtInit(&argc, argv), 0);
        g_unexpectedDialogs = 0;
        g_answer = nullptr;
        guard_ = new QTimer;
        QObject::connect(guard_, &QTimer::timeout, []() {
            QWidget *m = QApplication::activeModalWidget();
            if (!m) return;
            if (g_answer) {
                auto answer = std::move(g_answer);
                g_answer = nullptr;
                answer(m);
                return;
            }
            ++g_unexpectedDialogs;
            m->close();
        });
        guard_->start(100);
    }
    void TearDown() override {
        EXPECT_EQ(g_unexpectedDialogs, 0) << "a dialog popped up";
        delete guard_;
        TelvikFixture::TearDown();
        UilQtShutdown();
        alarm(0);
    }
    static void Pass() {
        for (int i = 0; i < 10; ++i) ProcessSystemEvents();
        UilTestDrain();
    }
    static void ClickListItem(int panel, int control, int row) {
        auto *list = qobject_cast<QListWidget *>(UilQtCtrlWidget(panel, control));
        ASSERT_NE(list, nullptr);
        ASSERT_LT(row, list->count());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    static void Click(int panel, int control) {
        auto *b = qobject_cast<QAbstractButton *>(UilQtCtrlWidget(panel, control));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4));
    }
    QTimer *guard_ = nullptr;
};

// Pictures go to the directory the test started in.
inline std::filesystem::path &StartDirectory() {
    static std::filesystem::path dir;
    return dir;
}
inline std::string PicturePath(const std::string &name) { return (StartDirectory() / name).string(); }

// The front panel started in the programs' own directory, where the toolbar
// finds its icon files, as the programs do.
class FrontPanelWithIcons : public FrontPanel {
protected:
    void BeforeStartUp() override {
        StartDirectory() = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin");
        FrontPanel::BeforeStartUp();
        alarm(300);  // thousands of painted records take longer under the sanitizers
    }
    void TearDown() override {
        FrontPanel::TearDown();
        std::filesystem::current_path(StartDirectory());
    }
    static std::string PicturePath(const char *name) { return frontpanel::PicturePath(name); }
};

}  // namespace frontpanel
