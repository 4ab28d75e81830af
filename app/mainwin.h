// The main window P: its panel callback (close and layout), the main toolbar
// built from pTools, and the callback of the button "Конфигурация".
#pragma once

#include "platform/uil/uil.h"

// Panel callback of P; also called as (MainPanel, EVENT_PANEL_SIZE, 0, 0, 0) to lay
// the window out again. Returns 0.
int PanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);
// Loads ARM1 into Panels[8] and builds the four main toolbars; 0, or -1 when ARM1
// cannot be loaded.
int BuildToolbars(void);
// Toolbar callback of "Конфигурация". Returns 0.
int ConfigCallback(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
// Forgets the toolbars of pTools and sets every button's value to 0 (program-load state).
void ResetMainToolbar(void);

extern const UilCallbackEntry kMainwinCallbacks[];
extern const int kMainwinCallbackCount;
