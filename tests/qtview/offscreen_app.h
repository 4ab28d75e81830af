// The one QApplication of a Qt view test program, on the offscreen platform.
#pragma once

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

// The same on one screen of width × height pixels, described in a file of
// this process's own that the application reads as it starts.
inline QApplication *OffscreenApplicationOnScreen(int width, int height) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qtview_screen_" + std::to_string(getpid()) + ".json")).string();
    std::ofstream(file) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << width
                        << ", \"height\": " << height
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    QApplication *app = OffscreenApplication(("offscreen:configfile=" + file).c_str());
    std::remove(file.c_str());
    return app;
}
