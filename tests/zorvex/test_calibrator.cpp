// The calibrator source of the bench: a DC voltage at every input that is on the
// calibration bus, from TELVIK_BENCH_CALIBRATOR or set in code; the generator,
// when it drives the inputs, wins, and a normal trigger set-up takes the input off the bus.
#include "tests/zorvex/bench_fixture.h"

#include <cstdlib>
#include <vector>

using namespace benchtest;

namespace {

class CalibratorTest : public BenchTest {
protected:
    // Mean reading of input 0's OB at 10 V after arming and completion.
    double Read(ViSession vi)
    {
        EXPECT_EQ(zorvex_Trigger(vi, 0, nullptr), VI_SUCCESS);
        Advance(0.05);
        std::vector<double> buf(1024);
        EXPECT_EQ(zorvex_ReadWaveform_Real(vi, 0, nullptr, nullptr, 1024, buf.data(), nullptr), VI_SUCCESS);
        double sum = 0;
        for (double v : buf) sum += v;
        return sum / 1024;
    }
    ViSession OnTheBus()
    {
        ViSession vi = Open();
        EXPECT_EQ(zorvex_ConfigInput(vi, 0, 0, 1, 0, 8, 0.0, 1), VI_SUCCESS);
        EXPECT_EQ(zorvex_ConfigTime(vi, 0, 2e-5, 1, 16), VI_SUCCESS);
        EXPECT_EQ(zorvex_ConfigG(vi, 3, 2, 0, 0.0, nullptr), VI_SUCCESS);
        EXPECT_EQ(zorvex_CTTrigger(vi, 0), VI_SUCCESS);
        return vi;
    }
};

TEST_F(CalibratorTest, TheEnvironmentConnectsItAtEveryInputOnTheCalibrationBus)
{
    setenv("TELVIK_BENCH_CALIBRATOR", "7.5", 1);
    zorvex_sim_reset_all();
    unsetenv("TELVIK_BENCH_CALIBRATOR");
    zorvex_sim_set_eeprom_dir(eepromDir_.c_str());
    zorvex_sim_bench_default(2);
    zorvex_sim_set_noise(0);
    ViSession vi = OnTheBus();
    EXPECT_NEAR(Read(vi), 7.5, 0.05);
    EXPECT_NEAR(zorvex_sim_input_volts(0, 1, 0), ZORVEX_SIM_SINE_OFFSET, 1e-9) << "an input off the bus sees its bench signal";

    // A trigger set-up of an acquisition takes the input off the bus.
    ASSERT_EQ(zorvex_ConfigTrigger(vi, 0, 7, 0.0, 0, 0, 0, 0), VI_SUCCESS);
    EXPECT_NEAR(zorvex_sim_input_volts(0, 0, 0), ZORVEX_SIM_PULSE_LOW, 1e-9);
    zorvex_close(vi);
}

TEST_F(CalibratorTest, TheGeneratorWinsWhenItDrivesTheInputs)
{
    zorvex_sim_set_calibrator(7.5);
    ViSession vi = OnTheBus();
    ASSERT_EQ(zorvex_CapUG(vi, 0, 3, 0.0), VI_SUCCESS);
    EXPECT_NEAR(Read(vi), 0.0, 0.05);
    ASSERT_EQ(zorvex_reset(vi), VI_SUCCESS);
    EXPECT_NEAR(zorvex_sim_input_volts(0, 0, 0), ZORVEX_SIM_PULSE_LOW, 1e-9) << "reset ends the routing";
    zorvex_close(vi);
}

TEST_F(CalibratorTest, AnUnreadableValueConnectsNothing)
{
    setenv("TELVIK_BENCH_CALIBRATOR", "ten", 1);
    zorvex_sim_reset_all();
    unsetenv("TELVIK_BENCH_CALIBRATOR");
    zorvex_sim_set_eeprom_dir(eepromDir_.c_str());
    zorvex_sim_bench_default(2);
    ViSession vi = OnTheBus();
    EXPECT_NEAR(zorvex_sim_input_volts(0, 0, 0), ZORVEX_SIM_PULSE_LOW, 1e-9);
    zorvex_close(vi);
}

}  // namespace
