// The one QApplication of a Qt view test program, on the offscreen platform.
#pragma once

#include <QApplication>
#include <QLocale>

#include <cstdlib>

// Made at the first call and kept for the whole program.
inline QApplication *OffscreenApplication() {
    static int argc = 1;
    static char name[] = "qtview_tests";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
        // Expected texts are written with a decimal point, whatever the desktop's
        // locale; the tests of typing in the operator's locale set theirs.
        QLocale::setDefault(QLocale::c());
    }
    return qApp;
}
