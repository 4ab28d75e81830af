// The main menu MOSCR, the application of the operating and channel modes to
// the whole user interface and the modules, and the panel-settings load with
// its reconciliation of stored and present modules.
#pragma once

#include <string>

#include "app/dosc.h"
#include "platform/uil/uil.h"

// Menu callback of every item of MOSCR but "Частотомер" and the Analysis menu.
void MOSCallback(int menuBar, int menuItem, void *callbackData, int panel);

// Applies mode and chanMode to the user interface and the modules. file is a
// checked panel-settings image to load first (see files.h), or 0 for none.
void ApplyMode(const DoscRecord *file);

// Loads a checked panel-settings image into DOSC and reconciles its modules with
// the modules present; called by ApplyMode only.
void setSI_fromFile(const DoscRecord *file);

// The path shared by the four file dialogs (empty until a file is chosen).
extern std::string RememberedPath;

// Opens the operator's guide at path in the desktop's default viewer without
// waiting for the viewer or for the desktop's answer; replaceable so tests
// need no viewer. Returns 0 when under way (should no viewer open it after
// all, the help box is shown then), -1 when the desktop has no opener.
extern int (*OpenHelpFile)(const char *path);
// How long the desktop may take to name its HTML viewer before the opener is
// left to decide, in seconds.
extern double HelpQuerySeconds;
// How long after its start a running opener serves a new request, in seconds
// of real time.
extern double HelpOpenerServesSeconds;

extern const UilCallbackEntry kMenuCallbacks[];
extern const int kMenuCallbackCount;
