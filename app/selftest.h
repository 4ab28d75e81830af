// Self-test of the open modules and the frequency meter dialog MF.
#pragma once

#include "platform/uil/uil.h"

// Deferred call posted by the menu command "Самоконтроль".
void SelfTest(void *callbackData);

// Menu callback of "Частотомер": shows MF.
void mnuMeasFreq(int menuBar, int menuItem, void *callbackData, int panel);
// "Measure" and "__OK" of MF.
int mfMeasF(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int mfClose(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

extern const UilCallbackEntry kSelfTestCallbacks[];
extern const int kSelfTestCallbackCount;
