// Instrument discovery over VISA and the opening of one module through the driver.
#pragma once

#include "app/dosc.h"

// Records up to ten TELVIK modules in DOSC (nFound, instruments, foundList) and
// appends their display names to SI_LISTI. 0 when the search ran to its end,
// otherwise the negative VISA status that ended it.
int FindInstruments(void);
// Opens one found module: session, coefficient block (technological edition),
// memory depth. 0 when open (isOpen 1); otherwise the status of zorvex_init that
// stopped the opening (a warning the operator refused, or an error).
int InitInstrument(InstrumentRec *rec);
// Interface number of a VISA descriptor: the run of digits that ends just before
// the first colon ("VXI12::24::INSTR" gives 12, "GPIB-VXI0::24::INSTR" 0); 0 without one.
int InterfaceOfDescriptor(const char *descriptor);
