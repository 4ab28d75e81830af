// "Запуск" in the signal-generation and stroboscopic modes, on the headless core
// and the simulated bench. The operating mode is set the way the mode switch
// sets it: DOSC's mode (and channel mode), then the relink and strip building.
#include <cmath>
#include <string>
#include <vector>

#include "app/selection.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Adds mode entry to the shared fixture, so each test can put the program into a mode before
// pressing "Запуск" without going through the menu.
class AcqModesTest : public TelvikFixture {
protected:
    // DOSC's fields are set before setOSC so that setOSC works from the new mode. The drain lets
    // the events it queued be handled before the test acts on the panels.
    void EnterMode(int mode) {
        DOSC.mode = mode;
        if (mode == 1)
            DOSC.chanMode = 2;
        setOSC();
        UilTestDrain();
    }
    // The ASSERT inside this void helper only returns from the helper, so a test that calls it
    // goes on even after the assert fails.
    void OneModuleFourChannels() {
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
    }
};

TEST_F(AcqModesTest, SignalGenerationDrawsTheGeneratorsForm) {
    OneModuleFourChannels();
    // Mode 3 is entered after the channels are selected, so setOSC works with all four of them.
    EnterMode(3);
    const int gnrt = Panels[13];
    SetCtrlVal(gnrt, GNRT_GUM, -0.5);
    SetCtrlVal(gnrt, GNRT_GUP, 1.0);
    SetCtrlVal(gnrt, GNRT_GT, 1e-6);
    // Unlike the levels, the form is set through UilTestSetValue, and the next line checks that
    // DOSC.genForm followed it.
    UilTestSetValue(gnrt, GNRT_GFORMA, 2);   // "Двухуровневый сигнал"
    ASSERT_EQ(DOSC.genForm, 2);
    EXPECT_EQ(UilTestAttr(gnrt, GNRT_GUM, ATTR_VISIBLE), 1);

    Press(kToolRun);

    ZorvexSimGenerator gen{};
    ASSERT_EQ(zorvex_sim_generator_state(0, &gen), 0);
    EXPECT_EQ(gen.engaged, 1);
    EXPECT_EQ(gen.form, 2);
    EXPECT_EQ(gen.range, 3) << "levels up to 1 V: the 1 V generator range";
    EXPECT_EQ(gen.output, 1) << "output switch off";
    EXPECT_DOUBLE_EQ(gen.levels[0], -0.5);
    EXPECT_DOUBLE_EQ(gen.levels[1], 1.0);
    EXPECT_DOUBLE_EQ(gen.period, 1e-6);

    // One waveform trace for each selected channel.
    ASSERT_EQ(Traces().size(), 4u);
    // The generator drives both inputs of the module: a square wave between the
    // two levels, one period every 100 samples.
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        // The 0.25 threshold is midway between -0.5 and 1.0. Each period then gives one rise,
        // about ten in 1024 samples at 100 samples a period, and the test asks for at least nine.
        const double *y = Buffer(j);
        int onLevel = 0;
        for (int i = 0; i < 1024; ++i)
            onLevel += std::fabs(y[i] + 0.5) < 0.03 || std::fabs(y[i] - 1.0) < 0.03;
        EXPECT_GE(onLevel, 1000);
        std::vector<int> rises = RisingCrossings(y, 1024, 0.25);
        ASSERT_GE(rises.size(), 9u);
        for (size_t r = 1; r < rises.size(); ++r)
            EXPECT_NEAR(rises[r] - rises[r - 1], 100, 1);
    }
    // A single "Запуск" in this mode ends by itself; no release is fed.
    EXPECT_EQ(RunFlag, 0);
}

// The journal line carries the arguments of the one measurement, with "ptr" in place of each
// pointer. The trace must match the record in count, interval and values.
TEST_F(AcqModesTest, AStroboscopicStartDrawsOneMeasurement) {
    OneModuleFourChannels();
    EnterMode(1);
    SetCtrlVal(Panels[11], STRB_K, 2.0);

    Press(kToolRun);

    std::vector<std::string> strob = TelvikJournal("zorvex_StrobMeasure(");
    ASSERT_EQ(strob.size(), 1u);
    EXPECT_NE(strob[0].find(", 0, 0, 1e-09, ptr, ptr, ptr, ptr) = 0"), std::string::npos) << strob[0];
    EXPECT_GT(UilTestValue(Panels[11], STRB_F), 0.0) << "the sampling rate is shown";
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_EQ(DOSC.x0, 0.0);

    // TimeSlot selects the entry of npoints and dt that the measurement used.
    const int k = TimeSlot();
    std::vector<UilPlotInfo> traces = Traces();
    ASSERT_EQ(traces.size(), 1u) << "only the active channel is shown in this mode";
    EXPECT_EQ(traces[0].handle, SelChannel(0)->plot);
    ASSERT_EQ(traces[0].count, DOSC.npoints[k]);
    EXPECT_DOUBLE_EQ(traces[0].dx, DOSC.dt[k]);
    EXPECT_EQ(traces[0].x0, 0.0);
    const double *y = Buffer(0);
    // Spot-checks every 37th sample of the trace against the channel's buffer.
    for (int i = 0; i < traces[0].count; i += 37)
        EXPECT_DOUBLE_EQ(traces[0].waveformValue(i), y[i]);
    EXPECT_NEAR(*std::max_element(y, y + DOSC.npoints[k]), 2.0, 0.03) << "the pulse train, sampled in equivalent time";
    // The time base follows the interval and length the measurement used.
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[1], CNFG_dT), DOSC.dt[k]);
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[1], CNFG_SAMPLE), DOSC.npoints[k] * DOSC.dt[k]);
}

// A sentinel of 7.0 in OB1's buffer shows whether a measurement on CB1 wrote into its sibling
// sub-channel's record.
TEST_F(AcqModesTest, AStroboscopicMeasurementLeavesTheOtherSubChannelsRecord) {
    OneModuleFourChannels();
    EnterMode(1);
    // Committing the strip's name control is the operator's way to make CB1 the active channel.
    UilTestCommit(SelChannel(1)->strip, OB_NAME);   // CB1 becomes the active channel
    UilTestDrain();
    ASSERT_EQ(DOSC.activeChannel, 1);
    double *ob = ChannelBuffer(SelChannel(0));
    const size_t length = ChannelBufferLength(SelChannel(0));
    std::fill(ob, ob + length, 7.0);

    Press(kToolRun);

    std::vector<std::string> strob = TelvikJournal("zorvex_StrobMeasure(");
    ASSERT_EQ(strob.size(), 1u);
    EXPECT_NE(strob[0].find(", 0, 1, 1e-09,"), std::string::npos) << "measured on CB: " << strob[0];
    EXPECT_EQ(std::count(ob, ob + length, 7.0), static_cast<long>(length)) << "OB's record is not cleared";
    const double *cb = Buffer(1);
    EXPECT_NEAR(*std::max_element(cb, cb + DOSC.npoints[TimeSlot()]), 2.0, 0.03);
}

// The module is open but no channel is selected (nSel 0), so "Запуск" must return without
// measuring and without leaving the wait cursor on.
TEST_F(AcqModesTest, AStroboscopicStartWithoutChannelsMeasuresNothing) {
    OpenModule(0);
    EnterMode(1);
    ASSERT_EQ(DOSC.nSel, 0);
    Press(kToolRun);
    EXPECT_TRUE(TelvikJournal("zorvex_StrobMeasure(").empty());
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
}

}  // namespace
