// Channel strip controls (impedance, coupling, trace, offset, range, colour,
// active channel, cursor owners) and the knob panel RCH that a right click opens
// for a numeric control of a strip or of the acquisition strip.
#pragma once

#include "platform/uil/uil.h"

// Control callbacks of the OB and KOB strips and of the knob panel.
int InputCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int RangeCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ColorCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int NameCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SetCurCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ArmCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ArmPCallback(int panel, int event, void *callbackData, int eventData1, int eventData2);

// Dims (on 0) or undims the red (cursor 0) or blue (cursor 1) marker on every OB strip.
void xyCursor(int cursor, int on);

// Opens the knob for a numeric control when the right mouse button is down;
// cell is the setting the control shows (or KnobValue for controls that show a
// derived value). Turning the knob commits the control through its own callback.
void ShowKnobPanel(int panel, int control, double *cell);

// The knob's own cell, for controls whose value is not stored as such in DOSC.
extern double KnobValue;

extern const UilCallbackEntry kStripControlsCallbacks[];
extern const int kStripControlsCallbackCount;
