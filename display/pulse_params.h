// The pulse-parameters dialog PII and its result windows IMPULS: the OK
// button analyses the visible part of every active, shown channel, lists the
// pulses found and marks them on the waveform graph.
#pragma once

#include "platform/uil/uil.h"

int PIICallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Driver analysis of channel i (index into selChannels); returns 0.
int ParamImpuls1(int i);
// The program's own analysis of channel i; returns 0.
int ParamImpuls2(int i);
int ClosePanelImp(int panel, int event, void *callbackData, int eventData1, int eventData2);
int ClosePanelImpuls(int panel, int event, void *callbackData, int eventData1, int eventData2);

extern const UilCallbackEntry kPulseParamsCallbacks[];
extern const int kPulseParamsCallbackCount;
