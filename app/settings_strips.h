// The acquisition settings strips CNFG, STRB, GNRT and PUST: trigger source,
// sync line, reference-frequency source, slope, filter, trigger level, time
// base, generator settings. Their callbacks are bound by name from telvik.uir.
#pragma once

#include "platform/uil/uil.h"

// Refill the trigger-source ring CNFG_SYNHRO and select DOSC.trigSource. Returns 0.
int FillSyncSourceList(void);
// Level, slope and pre-trigger controls for the source class; refill CNFG_SYNHROLINE.
void FillSyncList(void);
// Refill CNFG_GENER, select DOSC.genSourceIdx and send the choice to the modules.
void FillGenList(void);
// Per-mode set-up of the three time-base controls and the slot values.
void UpdateTimeBase(void);
// Limits and values of CNFG_dT, CNFG_SAMPLE and CNFG_PRESAMPLE from the current slot.
void SetPeriodLimits(void);
void SetTimeLimits(void);
void SetPretrigLimits(void);
// Shows on the generation strip the controls DOSC.genForm uses: the lower
// level and the period only for the two- and three-level forms.
void ShowGeneratorForm(int strip);
// Re-apply the stored slope on a CNFG strip: the button seen shows DOSC.slope.
void ShowSlope(int panel);

int SynhroCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SLCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SlopeCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int FiltrCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int LevelCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int TimeCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int GenerCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int GFORMACallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

extern const UilCallbackEntry kSettingsStripsCallbacks[];
extern const int kSettingsStripsCallbackCount;
