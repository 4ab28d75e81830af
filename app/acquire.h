// Acquisition control: the toolbar buttons "Запуск" and "Цикл", the deferred
// acquisition loop (configure, arm, wait, read, redraw), the stroboscopic
// measurement, stopping, and the driver's completion handler.
#pragma once

#include "platform/uil/uil.h"
#include "platform/zorvex/zorvex.h"

// Toolbar callbacks of "Запуск" and "Цикл" (toolbar handle first; the rest is ignored).
int ZapuskOSCallback(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
int CicklOSCallback(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);

// The acquisition loop, posted as a deferred call by ZapuskOSCallback.
void Start_WaitOSC(void *callbackData);
// Arms every selected input, the trigger master last; 0, or -1 after a failure.
int StartOSC(void);
// Waits for the armed records (processing events) and reads them.
void WaitOSC(void);
// Releases "Запуск" and stops every armed input.
void StopOSC(void);

// Completion handler given to the driver in interrupt mode: stores the module's
// ready word into the input states of that module's armed inputs.
void TrigIntCallback(ViSession session, ViInt16 status);
// Stores the ready word into every selected channel's input; returns Status.
int IntCallback(int unused, ViInt16 status);
