// Entry point of T_Telvik and Telvik: the Qt view, the simulated bench, then the
// program's own start-up and main loop.
#include "app/telvik.h"
#include "platform/uil/qt/uil_qt.h"
#include "platform/zorvex/zorvex_glue.h"

int main(int argc, char **argv)
{
    // The run-time engine: without a user interface the program cannot run.
    if (UilQtInit(&argc, argv) < 0)
        return -1;
    BenchAttach();
    int result = WinMain(nullptr, nullptr, nullptr, 0);
    UilQtShutdown();
    return result;
}
