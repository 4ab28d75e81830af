// The bench attached to the user-interface library: it keeps time on the UI
// clock and delivers completions from inside ProcessSystemEvents.
#include "platform/uil/uil.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex.h"
#include "platform/zorvex/zorvex_glue.h"
#include "platform/zorvex/zorvex_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

// Counts Handler calls; SetUp resets it, and the first test loops until it turns nonzero.
int g_calls = 0;
// Process raises this around each ProcessSystemEvents call, so Handler sees 1 only when the
// completion arrives from inside event processing.
int g_depth = 0;  // inside ProcessSystemEvents
ViInt16 g_word = 0;

// Keeps the last status word and fails the test if the completion comes outside Process.
void Handler(ViSession, ViInt16 word)
{
    ++g_calls;
    g_word = word;
    EXPECT_EQ(g_depth, 1) << "delivered outside event processing";
}

int Process()
{
    ++g_depth;
    int r = ProcessSystemEvents();
    --g_depth;
    return r;
}

class Glue : public ::testing::Test {
protected:
    void SetUp() override
    {
        UilTestReset();
        UilClockSetVirtual(1);
        BenchAttach();
        zorvex_sim_reset_all();
        g_calls = 0;
        ASSERT_EQ(zorvex_init("VXI0::2::INSTR", 1, 1, &vi_), VI_SUCCESS);
    }
    void TearDown() override
    {
        zorvex_close(vi_);
        // Sets the simulator's clock and wait hooks to nullptr after the session is closed.
        zorvex_sim_set_clock(nullptr);
        zorvex_sim_set_wait(nullptr);
    }
    ViSession vi_ = 0;
};

}  // namespace

TEST_F(Glue, EventProcessingWaitsOnTheVirtualClockAndDeliversTheCompletion)
{
    ASSERT_EQ(zorvex_ConfigInput(vi_, 0, 0, 1, 0, 7, 0.0, 1), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTime(vi_, 0, 1e-5, 64, 16), VI_SUCCESS);  // 0.65 s of record
    const double start = UilClockNow();
    ASSERT_EQ(zorvex_Trigger(vi_, 0, Handler), VI_SUCCESS);
    const double due = zorvex_sim_next_due();
    // The completion is due at the last sample: (64 * 1024 - 1) * 1e-5 = 0.65535 s after the
    // trigger.
    EXPECT_NEAR(due - start, (64 * 1024 - 1) * 1e-5, 1e-9);
    auto real0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 20 && g_calls == 0; ++k) Process();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_word & 1, 1);
    EXPECT_GE(UilClockNow(), due);
    // 0.655 s of UI time must pass in under 0.5 s of real time.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count(), 0.5);
    // Three more rounds must not deliver the same completion again.
    for (int k = 0; k < 3; ++k) Process();
    EXPECT_EQ(g_calls, 1);
}

TEST_F(Glue, PollingStyleDelayThenReadyWord)
{
    ASSERT_EQ(zorvex_ConfigInput(vi_, 1, 0, 1, 0, 7, 0.0, 1), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTime(vi_, 1, 1e-6, 4, 16), VI_SUCCESS);
    // With no handler, readiness is polled through bit 1 of the Ready_Q word.
    ASSERT_EQ(zorvex_Trigger(vi_, 1, nullptr), VI_SUCCESS);
    ViInt16 word = 0;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 2, 0);
    // Waits the 4 K samples at 1 µs (4.096 ms) plus 1 ms of margin.
    Delay(4096 * 1e-6 + 0.001);
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 2, 2);
}

TEST_F(Glue, SelfTestWaitsOnTheUiClock)
{
    const double start = UilClockNow();
    ViInt16 result = -1;
    char report[256];
    ASSERT_EQ(zorvex_self_test(vi_, &result, report), VI_SUCCESS);
    // A self test moves the UI clock forward by exactly 1.5 s.
    EXPECT_NEAR(UilClockNow() - start, 1.5, 1e-9);
}
