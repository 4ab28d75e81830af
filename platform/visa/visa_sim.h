// Test interface of the VISA resource manager over the bench: faults on
// opening a resource and on fetching the next descriptor, and a count of the
// objects left open.
#pragma once

#include "platform/visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// Every viOpen of the descriptor (case ignored) returns `status`: a negative
// one opens nothing, a positive one opens the session with that warning.
void VisaSimInjectOpen(const char *descriptor, ViStatus status);
// Call number `callNumber` (1 = the first after viFindRsrc) of viFindNext on
// every find list returns `status` (negative) instead of a descriptor.
void VisaSimInjectFindNext(int callNumber, ViStatus status);
// viOpenDefaultRM fails with VI_ERROR_SYSTEM while `on` is 0.
void VisaSimSetAvailable(int on);
// Also resets the count of VisaSimSessionsClosedByManager.
void VisaSimClearFaults(void);
// Resource managers, find lists and resource sessions open now.
int VisaSimOpenObjects(void);
// Resource sessions open now.
int VisaSimOpenSessions(void);
// Resource sessions that were still open when viClose of their resource
// manager closed them (counted since the last VisaSimClearFaults).
int VisaSimSessionsClosedByManager(void);
// Does the descriptor match the search expression? 1 yes, 0 no, -1 malformed.
int VisaSimMatch(const char *expression, const char *descriptor);

#ifdef __cplusplus
}
#endif
