// Module configuration: brings the open modules into the state DOSC describes
// before an acquisition (real-time, signal generation, frequency meter) or a
// stroboscopic measurement.
#pragma once

// Channel mode, trigger routing, every selected channel's input and, once per
// input, its trigger and (modes 0 and 3) its time base; in the signal-generation
// mode the built-in generator first. 0 when everything was configured
// (ChangeFlag cleared); -1 after a failure, which has been reported; a non-zero
// generator result is passed on. With no channel selected: 0 at once.
int ConfigOSC(void);

// The same for one stroboscopic measurement: both inputs of every module, the
// active channel only. 0 on success (ChangeFlag cleared), -1 on failure.
int ConfigStrob(void);

// The six ranges of the built-in generator in volts.
extern const double GenRanges[6];
