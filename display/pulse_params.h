// The pulse-parameters dialog PII and its result windows IMPULS: the OK
// button analyses the visible part of every active, shown channel, lists the
// pulses found and marks them on the waveform graph.
#pragma once

#include <string>

#include "app/dosc.h"
#include "display/pelq_analys.h"
#include "platform/uil/uil.h"

int PIICallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Driver analysis of channel i (index into selChannels); returns 0.
int ParamImpuls1(int i);
// The program's own analysis of channel i; returns 0.
int ParamImpuls2(int i);
// Lists count records in a new result window IMPULS of channel ch, titled
// title, one line per pulse with its values right-aligned at fixed pixel stops.
void ListPulses(ChannelRec *ch, const std::string &title, const PulseRec *records, int count);
int ClosePanelImp(int panel, int event, void *callbackData, int eventData1, int eventData2);
int ClosePanelImpuls(int panel, int event, void *callbackData, int eventData1, int eventData2);

extern const UilCallbackEntry kPulseParamsCallbacks[];
extern const int kPulseParamsCallbackCount;
