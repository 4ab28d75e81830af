// The Analysis menu of the main window (mean, median, standard deviation,
// AC/DC estimate, frequency, the spectrum window, the pulse dialog) and the
// spectrum readout panel SP of the graph module.
#pragma once

#include "platform/uil/uil.h"

// Menu callback of the seven commands of "Анализ"; only the item is read.
void MGRCallback(int menuBar, int menuItem, void *callbackData, int panel);
// The result text of the last measurement command, Windows-1251 (at most
// 2999 characters).
const char *MgrResultText(void);

// SP_GRAPH: cursor 1's position into SP_XY as "F=..., U=..." in engineering notation.
int SpectrCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// "%1.5e" with the exponent moved to a multiple of 3; a static text.
const char *EngFstr(double value);

extern const UilCallbackEntry kGpAnalysisCallbacks[];
extern const int kGpAnalysisCallbackCount;
