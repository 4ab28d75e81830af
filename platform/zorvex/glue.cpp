// BenchAttach: the bench on the UI clock and in the UI's event processing.
#include "platform/zorvex/zorvex_glue.h"

#include "platform/uil/uil.h"
#include "platform/zorvex/zorvex_sim.h"

namespace {

int g_sourceId = 0;

// The self-test's wait: real time with the real clock, an advance of the
// virtual clock in tests.
void WaitOnUiClock(double seconds) { Delay(seconds); }

}  // namespace

void BenchAttach(void)
{
    zorvex_sim_set_clock(UilClockNow);
    zorvex_sim_set_wait(WaitOnUiClock);
    if (g_sourceId > 0) UilRemoveEventSource(g_sourceId);
    g_sourceId = UilAddEventSource(zorvex_sim_poll, zorvex_sim_next_due);
}
