// A bench on a virtual clock, driven without the user-interface library:
// tests move the clock and call the bench's poll themselves.
#pragma once

#include "platform/zorvex/zorvex.h"
#include "platform/zorvex/zorvex_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchtest {

inline double g_now = 100.0;
inline double VirtualNow() { return g_now; }
inline void VirtualWait(double s) { g_now += s; }

class BenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 100.0;
        eepromDir_ = std::filesystem::temp_directory_path() /
                     ("zorvex-test-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(eepromDir_);
        zorvex_sim_reset_all();
        // hooked after the reset, so bench time is g_now - 100 in every test
        zorvex_sim_set_clock(VirtualNow);
        zorvex_sim_set_wait(VirtualWait);
        zorvex_sim_set_eeprom_dir(eepromDir_.c_str());
        zorvex_sim_bench_default(2);
        zorvex_sim_set_noise(0);
    }

    void TearDown() override
    {
        zorvex_sim_reset_all();
        std::filesystem::remove_all(eepromDir_);
    }

    ViSession Open(const char *descriptor = "VXI0::2::INSTR")
    {
        ViSession vi = 0;
        EXPECT_EQ(zorvex_init(descriptor, 1, 1, &vi), VI_SUCCESS);
        EXPECT_GT(vi, 1u);
        return vi;
    }

    // Advances the virtual clock and delivers what is due.
    void Advance(double seconds)
    {
        g_now += seconds;
        zorvex_sim_poll();
    }

    // Configures one sub-channel and the input's time base and trigger.
    void Setup(ViSession vi, int input, int sub, int range, double dt, int lengthK, int pretrig, int source = 7,
               double level = 0, int slope = 0, int coupling = 0, double offset = 0)
    {
        ASSERT_EQ(zorvex_ConfigInput(vi, input, sub, 1, coupling, range, offset, 1), VI_SUCCESS);
        ASSERT_EQ(zorvex_ConfigTime(vi, input, dt, lengthK, pretrig), VI_SUCCESS);
        ASSERT_EQ(zorvex_ConfigTrigger(vi, input, source, level, slope, 0, 0, 0), VI_SUCCESS);
    }

    // Arms, lets the record complete and reads it in volts.
    std::vector<double> Acquire(ViSession vi, int input, int sub, int count)
    {
        EXPECT_EQ(zorvex_Trigger(vi, input, nullptr), VI_SUCCESS);
        double due = zorvex_sim_next_due();
        EXPECT_TRUE(std::isfinite(due));
        if (std::isfinite(due)) g_now = due;
        std::vector<double> v(static_cast<size_t>(count));
        EXPECT_EQ(zorvex_ReadWaveform_Real(vi, input, nullptr, nullptr, count, sub == 0 ? v.data() : nullptr,
                                           sub == 1 ? v.data() : nullptr),
                  VI_SUCCESS);
        return v;
    }

    std::filesystem::path eepromDir_;
};

}  // namespace benchtest
