// The one QApplication of a Qt view test program, on the offscreen platform.
#pragma once

#include <QApplication>
#include <QLocale>

#include <cstdlib>

// Made at the first call and kept for the whole program. platform may give
// the offscreen platform its options, such as a file describing its screen.
inline QApplication *OffscreenApplication(const char *platform = "offscreen") {
    static int argc = 1;
    static char name[] = "qtview_tests";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", platform, 1);
        new QApplication(argc, argv);
        // Expected texts are written with a decimal point, whatever the desktop's
        // locale; the tests of typing in the operator's locale set theirs.
        QLocale::setDefault(QLocale::c());
    }
    return qApp;
}
