// Start-up, main loop and the registration of every module's callback table.
#pragma once

#include "platform/uil/uil.h"

// Start-up steps up to the selection dialog: ignores SIGXFSZ (a save past the
// file-size limit then fails instead of ending the program), loads the panels
// and the menu bar, builds the graph panel and the toolbars, fills DOSC, finds
// the modules, lays out and shows the main window. 0 when the program can run,
// -1 when it must end.
int StartUp(void);
// The main loop: processes events until ExitFlag is set.
void MainLoop(void);
// Registers the callback tables of every module with the user-interface library.
// 0, or the negative result of the registration that failed.
int RegisterAllCallbacks(void);
// Returns the application core's own state to the program-load state: DOSC from its
// default image, no panel handles, flags 0, main toolbar values 0, no sample buffers.
void ResetFrameState(void);

extern const UilCallbackEntry kStartupCallbacks[];
extern const int kStartupCallbackCount;
