// The acquisition settings strips CNFG, STRB and GNRT: their defaults after the
// strips are built, the time-base rounding and limits, the trigger-source
// classes, the slope pair, the reference-frequency source and the generator form.
#include <cmath>
#include <string>
#include <vector>

#include "app/selection.h"
#include "app/settings_strips.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Every helper reads controls on Panels[DOSC.mode], so after EnterMode changes the mode the same
// control constants resolve on that mode's panel.
class StripsTest : public TelvikFixture {
protected:
    int Cnfg() const { return Panels[DOSC.mode]; }
    // The mode and channel mode are stored before setOSC rebuilds the strips. Draining the queued
    // UI events afterwards lets the rebuilt controls be read before any assertion runs.
    void EnterMode(int mode, int chanMode) {
        DOSC.mode = mode;
        DOSC.chanMode = chanMode;
        setOSC();
        UilTestDrain();
    }
    // Item values are returned in list order, so any comparison against them also checks the order
    // of the entries.
    std::vector<double> ItemValues(int control) const {
        std::vector<double> out;
        for (const UilListItemInfo &item : UilTestListItems(Cnfg(), control))
            out.push_back(item.numericValue);
        return out;
    }
    UilCtrlInfo Ctrl(int control) const { return UilTestCtrl(Cnfg(), control); }
    // The absolute tolerance 1e-15 suits times of tens of nanoseconds to milliseconds. The
    // control's constant name is streamed so a failure names the control.
    void ExpectLimits(int control, double max, double min, double inc, double value) const {
        UilCtrlInfo c = Ctrl(control);
        EXPECT_NEAR(c.maxValue, max, 1e-15) << c.constName;
        EXPECT_NEAR(c.minValue, min, 1e-15) << c.constName;
        EXPECT_NEAR(c.increment, inc, 1e-15) << c.constName;
        EXPECT_NEAR(c.numericValue, value, 1e-15) << c.constName;
    }
};

// The default mode 0 with channel mode 2 gives timing slot 0.
TEST_F(StripsTest, BuiltStripsShowTheDefaults) {
    OpenAndSelectAll();
    const int k = TimeSlot();
    ASSERT_EQ(k, 0);
    EXPECT_EQ(ListTexts(Cnfg(), CNFG_SYNHRO),
              (std::vector<std::string>{"Программа", "ТЕЛВИК (0,0,2)\"Запуск\"", "ТЕЛВИК (0,0,3)\"Запуск\"", "TTL0",
                                        "TTL1", "TTL2", "TTL3", "TTL4", "TTL5", "TTL6", "TTL7", "OB1 (0,0,2)",
                                        "CB1 (0,0,2)", "OB2 (0,0,2)", "CB2 (0,0,2)", "OB1 (0,0,3)", "CB1 (0,0,3)",
                                        "OB2 (0,0,3)", "CB2 (0,0,3)"}));
    // Value 700 is the program start, 600 and 604 are the two modules' start lines, and 500 to 507
    // are TTL0 to TTL7. Values 0 to 7 are the selected channels in order.
    EXPECT_EQ(ItemValues(CNFG_SYNHRO), (std::vector<double>{700, 600, 604, 500, 501, 502, 503, 504, 505, 506, 507, 0,
                                                            1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(UilTestValue(Cnfg(), CNFG_SYNHRO), 700);
    EXPECT_EQ(ListTexts(Cnfg(), CNFG_SYNHROLINE),
              (std::vector<std::string>{"Внешний", "TTL0", "TTL1", "TTL2", "TTL3", "TTL4", "TTL5", "TTL6", "TTL7"}));
    // For the program start the sync-line values are 60 followed by 50 to 57, so the default 50
    // selects the "TTL0" entry.
    EXPECT_EQ(UilTestValue(Cnfg(), CNFG_SYNHROLINE), 50);
    EXPECT_EQ(ListTexts(Cnfg(), CNFG_GENER),
              (std::vector<std::string>{"Внутрен.", "Внешн.", "ТЕЛВИК (0,0,2)", "ТЕЛВИК (0,0,3)"}));
    // The generator source is stored by list index, not value. Index 0 is the internal reference
    // with value 0.
    EXPECT_EQ(ItemValues(CNFG_GENER), (std::vector<double>{0, 2, 20, 21}));
    EXPECT_EQ(Ctrl(CNFG_GENER).index, 0);
    EXPECT_EQ(DOSC.genSourceIdx, 0);
    // The program start: no level, no slope, no pre-trigger.
    EXPECT_EQ(Ctrl(CNFG_LEVEL).visible, 0);
    EXPECT_EQ(Ctrl(CNFG_RISE).visible, 0);
    EXPECT_EQ(Ctrl(CNFG_FALL).visible, 0);
    EXPECT_EQ(Ctrl(CNFG_PRESAMPLE).visible, 0);
    // Two inputs: 10 ns steps, records of 1024 to 1024 K samples, pre-trigger 16 samples.
    ExpectLimits(CNFG_dT, 0.00065535, 1e-8, 1e-8, 1e-8);
    // The record runs from 1024 samples (10.24 µs) to 1024 × 1024 samples at 10 ns.
    ExpectLimits(CNFG_SAMPLE, 1024 * 1024 * 1e-8, 1024e-8, 1024e-8, 1024e-8);
    // The pre-trigger moves in blocks of 16 samples. At most it can reach the 1024-sample record
    // minus one block, that is 1008 samples.
    ExpectLimits(CNFG_PRESAMPLE, 1008e-8, 16e-8, 16e-8, 16e-8);
    // VAL_HOT leaves the interval editable in this mode, unlike the indicator state the
    // stroboscopic mode uses.
    EXPECT_EQ(Ctrl(CNFG_dT).mode, VAL_HOT);
    EXPECT_EQ(Ctrl(CNFG_FALL).zPlane, 0) << "the button in front shows the rising slope";
    EXPECT_EQ(ChangeFlag, 1);
    // Every rebuild sends the reference-frequency source again.
    EXPECT_EQ(Count(TelvikJournal("zorvex_ConfigGenerator("), ", 0) = 0"), 2);
}

struct IntervalCase {
    double typed, stored;
};

TEST_F(StripsTest, TheIntervalIsRoundedToTenNanosecondsAndTheTimesFollow) {
    // The interval is rounded to the nearest multiple of 10 ns: 12 ns gives 1 step, 16 ns gives 2,
    // 25 ns gives 3. Anything below one step, such as 3 ns, is raised to 10 ns. 1.00003e-4 s is
    // 10000.3 steps and gives exactly 1e-4 s.
    const IntervalCase cases[] = {{12e-9, 1e-8},   {16e-9, 2e-8},   {14.9e-9, 1e-8},
                                  {25e-9, 3e-8},   {3e-9, 1e-8},    {1.00003e-4, 1e-4}};
    OpenAndSelectAll();
    UilTestSetValue(Cnfg(), CNFG_SYNHRO, 0);   // a channel source shows the pre-trigger
    // At the default 10 ns interval, 160e-8 s is 160 samples, which is ten 16-sample blocks, so no
    // rounding applies here.
    UilTestSetValue(Cnfg(), CNFG_PRESAMPLE, 160e-8);
    const int k = TimeSlot();
    ASSERT_EQ(DOSC.pretrig[k], 160);
    for (const IntervalCase &c : cases) {
        SCOPED_TRACE(c.typed);
        // Clearing the flag before each case proves that this case's change sets it again.
        ChangeFlag = 0;
        UilTestSetValue(Cnfg(), CNFG_dT, c.typed);
        EXPECT_NEAR(DOSC.dt[k], c.stored, 1e-18);
        EXPECT_EQ(ChangeFlag, 1);
        EXPECT_NEAR(Ctrl(CNFG_dT).numericValue, c.stored, 1e-18);
        // The record and the pre-trigger keep their sample counts.
        EXPECT_EQ(DOSC.npoints[k], 1024);
        EXPECT_EQ(DOSC.pretrig[k], 160);
        // Because the sample counts stay fixed, every limit scales with the new interval. At 20
        // ns, for example, the record minimum becomes 2048e-8 s.
        ExpectLimits(CNFG_SAMPLE, 1024 * 1024 * DOSC.dt[k], 1024 * DOSC.dt[k], 1024 * DOSC.dt[k],
                     1024 * DOSC.dt[k]);
        ExpectLimits(CNFG_PRESAMPLE, 1008 * DOSC.dt[k], 16 * DOSC.dt[k], 16 * DOSC.dt[k], 160 * DOSC.dt[k]);
    }
}

struct LengthCase {
    double intervals;   // typed record time in sample intervals
    int samples;
};

TEST_F(StripsTest, TheRecordAndThePretriggerAreRoundedToTheirBlocks) {
    // Records round to whole 1024-sample blocks. 2.6 blocks gives 3072 samples and 2.4 blocks
    // gives 2048. 4096 × 1024 samples is clamped to the 1024 × 1024 maximum.
    const LengthCase records[] = {{2.6 * 1024, 3072}, {2.4 * 1024, 2048}, {1024, 1024}, {4096.0 * 1024, 1048576}};
    OpenAndSelectAll();
    const int k = TimeSlot();
    const double dt = DOSC.dt[k];
    for (const LengthCase &c : records) {
        SCOPED_TRACE(c.intervals);
        UilTestSetValue(Cnfg(), CNFG_SAMPLE, c.intervals * dt);
        EXPECT_EQ(DOSC.npoints[k], c.samples);
        EXPECT_NEAR(Ctrl(CNFG_SAMPLE).numericValue, c.samples * dt, 1e-15);
        // The pre-trigger maximum is always the record minus one 16-sample block.
        EXPECT_NEAR(Ctrl(CNFG_PRESAMPLE).maxValue, (c.samples - 16) * dt, 1e-15);
    }
    // The record is set back to 2048 samples so the pre-trigger check below has room.
    UilTestSetValue(Cnfg(), CNFG_SAMPLE, 2048 * dt);
    UilTestSetValue(Cnfg(), CNFG_SYNHRO, 0);   // a channel source shows the pre-trigger
    // 100 samples is 6.25 blocks of 16. It rounds down to 6 blocks, which is 96 samples.
    UilTestSetValue(Cnfg(), CNFG_PRESAMPLE, 100 * dt);
    EXPECT_EQ(DOSC.pretrig[k], 96);
    EXPECT_NEAR(Ctrl(CNFG_PRESAMPLE).numericValue, 96 * dt, 1e-15);
}

TEST_F(StripsTest, AShorterRecordDoesNotKeepAPretriggerThatNoLongerFits) {
    OpenAndSelectAll();
    const int k = TimeSlot();
    const double dt = DOSC.dt[k];
    UilTestSetValue(Cnfg(), CNFG_SYNHRO, 0);
    UilTestSetValue(Cnfg(), CNFG_SAMPLE, 4096 * dt);
    // 4000 is exactly 250 blocks of 16, so it is stored unrounded and the clamp below is the only
    // change.
    UilTestSetValue(Cnfg(), CNFG_PRESAMPLE, 4000 * dt);
    ASSERT_EQ(DOSC.pretrig[k], 4000);
    // With a 1024-sample record, the 4000-sample pre-trigger is cut to 1024 − 16 = 1008 samples.
    UilTestSetValue(Cnfg(), CNFG_SAMPLE, 1024 * dt);
    EXPECT_EQ(DOSC.pretrig[k], 1008);
    EXPECT_NEAR(Ctrl(CNFG_PRESAMPLE).numericValue, 1008 * dt, 1e-15);
}

TEST_F(StripsTest, ASingleInputModeHoldsFiveNanosecondsAndDoublesTheRecord) {
    OpenAllModules();
    // Mode 0 with channel mode 0 selects timing slot 1.
    EnterMode(0, 0);
    SelectAllChannels();
    const int k = TimeSlot();
    ASSERT_EQ(k, 1);
    const double dt = 5e-9;
    // Minimum equals maximum, so the interval is fixed at 5 ns.
    ExpectLimits(CNFG_dT, dt, dt, dt, dt);
    // At 5 ns the record maximum doubles to 2 × 1024 × 1024 samples.
    ExpectLimits(CNFG_SAMPLE, 2 * 1024 * 1024 * dt, 1024 * dt, 1024 * dt, 1024 * dt);
    // The pre-trigger uses 32-sample blocks, so its maximum is 1024 − 32 samples.
    ExpectLimits(CNFG_PRESAMPLE, (1024 - 32) * dt, 32 * dt, 32 * dt, 32 * dt);
    // A typed 1 µs is clamped back to the only allowed 5 ns.
    UilTestSetValue(Cnfg(), CNFG_dT, 1e-6);
    EXPECT_DOUBLE_EQ(DOSC.dt[k], dt);
}

TEST_F(StripsTest, WithNoModuleOpenTheRecordTimeHasNoRoom) {
    OpenAllModules();
    CloseAllModules();
    // With no module open the memory size is 0, and the record maximum (1024 × 1024 × dt at the
    // default 1024) falls to 0.
    ASSERT_EQ(DOSC.maxRamK, 0);
    EXPECT_EQ(Ctrl(CNFG_SAMPLE).maxValue, 0.0);
}

TEST_F(StripsTest, TheStroboscopicModeShowsTheTimeBaseOnly) {
    OpenAndSelectAll();
    // Mode 1 with channel mode 2 selects timing slot 2. All three time controls become read-only
    // indicators with a zero minimum.
    EnterMode(1, 2);
    const int k = TimeSlot();
    ASSERT_EQ(k, 2);
    EXPECT_EQ(Ctrl(CNFG_dT).mode, VAL_INDICATOR);
    EXPECT_EQ(Ctrl(CNFG_SAMPLE).mode, VAL_INDICATOR);
    EXPECT_EQ(Ctrl(CNFG_PRESAMPLE).mode, VAL_INDICATOR);
    EXPECT_EQ(DOSC.pretrig[k], 16);
    EXPECT_EQ(Ctrl(CNFG_dT).minValue, 0.0);
    EXPECT_EQ(Ctrl(CNFG_SAMPLE).minValue, 0.0);
}

// Each case gives a trigger source value, whether the level and slope controls show, whether the
// pre-trigger shows, and the sync-line values offered in order.
struct SourceCase {
    int source;
    bool level, pretrigger;
    std::vector<double> syncLines;
};

TEST_F(StripsTest, TheSourceClassDecidesTheControlsAndTheSyncLines) {
    const std::vector<double> ttl = {50, 51, 52, 53, 54, 55, 56, 57};
    std::vector<double> all = {60};
    all.insert(all.end(), ttl.begin(), ttl.end());
    // The program start (700) shows no level and no pre-trigger but offers every line. TTL3 (503)
    // offers only 60. A module start (600) offers only the TTL lines. Channel 2 shows level and
    // pre-trigger and offers every line.
    const SourceCase cases[] = {
        {700, false, false, all}, {503, false, true, {60}}, {600, false, true, ttl}, {2, true, true, all},
    };
    OpenAndSelectAll();
    DOSC.syncLine = 52;
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.source);
        ChangeFlag = 0;
        UilTestSetValue(Cnfg(), CNFG_SYNHRO, c.source);
        EXPECT_EQ(DOSC.trigSource, c.source);
        EXPECT_EQ(ChangeFlag, 1);
        EXPECT_EQ(Ctrl(CNFG_LEVEL).visible, c.level ? 1 : 0);
        EXPECT_EQ(Ctrl(CNFG_RISE).visible, c.level ? 1 : 0);
        EXPECT_EQ(Ctrl(CNFG_FALL).visible, c.level ? 1 : 0);
        EXPECT_EQ(Ctrl(CNFG_PRESAMPLE).visible, c.pretrigger ? 1 : 0);
        EXPECT_EQ(ItemValues(CNFG_SYNHROLINE), c.syncLines);
        EXPECT_EQ(DOSC.syncLine, 52) << "the stored sync line is not changed";
    }
}

TEST_F(StripsTest, TheLevelFollowsTheRangeOfTheSourceChannel) {
    OpenAndSelectAll();
    // Source 1 is the second selected channel, so its range sets the level limits.
    SelChannel(1)->range = 4;   // 0.5 V
    DOSC.trigLevel = 2.0;
    // Choosing a channel source resets the level to 0. The limits become ±0.5 V with a step of
    // 0.5/122 V.
    UilTestSetValue(Cnfg(), CNFG_SYNHRO, 1);
    EXPECT_EQ(DOSC.trigLevel, 0.0);
    ExpectLimits(CNFG_LEVEL, 0.5, -0.5, 0.5 / 122, 0.0);
    UilTestSetValue(Cnfg(), CNFG_LEVEL, 0.3);
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 0.3);
    UilTestSetValue(Cnfg(), CNFG_LEVEL, 7.0);
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 0.5) << "a typed level is brought into the range";
}

TEST_F(StripsTest, AStaleChannelSourceTakesItsLimitsFromChannelZero) {
    OpenModule(0);
    SelectChannel(0);
    SelectChannel(1);
    ASSERT_EQ(DOSC.nSel, 2);
    // Source 7 names a selected-channel entry beyond the two selected. Filling the list keeps the
    // source and takes the ±5 V limits from channel zero. A level of 4.0 lies inside those limits,
    // so it is not changed.
    DOSC.trigSource = 7;
    DOSC.trigLevel = 4.0;
    FillSyncList();
    EXPECT_EQ(DOSC.trigSource, 7);
    ExpectLimits(CNFG_LEVEL, 5.0, -5.0, 5.0 / 122, 4.0);
}

TEST_F(StripsTest, TheSlopeButtonSeenAlwaysShowsTheSlope) {
    OpenAndSelectAll();
    UilTestSetValue(Cnfg(), CNFG_SYNHRO, 0);
    ASSERT_EQ(DOSC.slope, 0);
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        // The press goes to whichever button is in front, as a user would see it. The slope goes 0
        // → 1 → 0 across the two presses.
        const int front = Ctrl(CNFG_RISE).zPlane == 0 ? CNFG_RISE : CNFG_FALL;
        ChangeFlag = 0;
        UilTestCommit(Cnfg(), front);
        EXPECT_EQ(DOSC.slope, press == 1 ? 1 : 0);
        EXPECT_EQ(ChangeFlag, 1);
        // CNFG_RISE pictures a falling edge and CNFG_FALL a rising one.
        EXPECT_EQ(Ctrl(DOSC.slope == 1 ? CNFG_RISE : CNFG_FALL).zPlane, 0);
        EXPECT_EQ(Ctrl(DOSC.slope == 1 ? CNFG_FALL : CNFG_RISE).zPlane, 1);
    }
}

TEST_F(StripsTest, FilterAndSyncLineMarkTheSettingsChanged) {
    OpenAndSelectAll();
    ChangeFlag = 0;
    // Both the filter toggle and the sync-line choice go through handlers that store the value and
    // raise the change flag.
    UilTestToggle(Cnfg(), CNFG_FILTR);
    EXPECT_EQ(DOSC.trigFilter, 1);
    EXPECT_EQ(ChangeFlag, 1);
    ChangeFlag = 0;
    UilTestSetValue(Cnfg(), CNFG_SYNHROLINE, 60);
    EXPECT_EQ(DOSC.syncLine, 60);
    EXPECT_EQ(ChangeFlag, 1);
}

TEST_F(StripsTest, ARightClickOnTheIntervalAppliesItsRounding) {
    OpenAndSelectAll();
    const int k = TimeSlot();
    // SetCtrlVal writes the control without storing it. DOSC.dt only changes once the right-click
    // handler runs during the drain, turning 16 ns into 20 ns.
    SetCtrlVal(Cnfg(), CNFG_dT, 16e-9);
    ChangeFlag = 0;
    UilTestRightClick(Cnfg(), CNFG_dT, 5, 5);
    UilTestDrain();
    EXPECT_NEAR(DOSC.dt[k], 2e-8, 1e-18);
    EXPECT_EQ(ChangeFlag, 1);
}

class StripsThreeModulesTest : public StripsTest {
protected:
    // The bench is built with three simulated modules instead of the default, so the generator
    // list gains a third module entry.
    void BuildBench() override { zorvex_sim_bench_default(3); }
};

TEST_F(StripsThreeModulesTest, AModuleAsReferenceDrivesItAndTheOthersTakeIt) {
    OpenAndSelectAll();
    ASSERT_EQ(DOSC.nOpen, 3);
    // The session handles are captured so the expected journal lines can be built from them.
    const unsigned s[3] = {DOSC.instruments[0].session, DOSC.instruments[1].session, DOSC.instruments[2].session};
    zorvex_sim_journal_clear();
    UilTestSetIndex(Cnfg(), CNFG_GENER, 4);   // the third module, value 22
    EXPECT_EQ(DOSC.genSourceIdx, 4);
    // The vector comparison fixes the order. Every open module is first set to 2, and only then is
    // the chosen third module set to 1.
    EXPECT_EQ(TelvikJournal("zorvex_ConfigGenerator("),
              (std::vector<std::string>{
                  "zorvex_ConfigGenerator(" + std::to_string(s[0]) + ", 2) = 0",
                  "zorvex_ConfigGenerator(" + std::to_string(s[1]) + ", 2) = 0",
                  "zorvex_ConfigGenerator(" + std::to_string(s[2]) + ", 2) = 0",
                  "zorvex_ConfigGenerator(" + std::to_string(s[2]) + ", 1) = 0",
              }));
    // The flag is not cleared before the change, so this shows only that it stays set.
    EXPECT_EQ(ChangeFlag, 1) << "left as it was";
}

TEST_F(StripsThreeModulesTest, AModuleWithoutAUsableSessionIsNotDriven) {
    OpenAndSelectAll();
    const uint32_t kept = DOSC.instruments[1].session;
    // Session value 1 makes the generator update skip module 1. Only two calls remain, and none of
    // them names session 1.
    DOSC.instruments[1].session = 1;
    zorvex_sim_journal_clear();
    UilTestSetIndex(Cnfg(), CNFG_GENER, 1);   // "Внешн."
    EXPECT_EQ(TelvikJournal("zorvex_ConfigGenerator(").size(), 2u);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigGenerator(1,").empty());
    // The real session is put back so later teardown works on the handle the module was opened
    // with.
    DOSC.instruments[1].session = kept;
}

TEST_F(StripsTest, AFailingReferenceChangeIsReportedAndTheOthersAreStillTold) {
    OpenAndSelectAll();
    zorvex_sim_journal_clear();
    // The first ConfigGenerator call is made to fail. The message must name the first module and
    // the failing call, and the second module is still called.
    zorvex_sim_inject_status("zorvex_ConfigGenerator", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigGenerator");
    UilTestSetIndex(Cnfg(), CNFG_GENER, 1);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigGenerator(").size(), 2u);
    EXPECT_EQ(DOSC.genSourceIdx, 1);
}

TEST_F(StripsTest, TheGeneratorFormShowsTheLowerLevelAndPeriodForTwoLevels) {
    OpenAndSelectAll();
    EnterMode(3, 2);
    // Panels[13] is read directly because the generator form lives on its own panel, not on the
    // configuration strip.
    const int gnrt = Panels[13];
    // The sequence ends back at form 1, so hiding the lower level and period is checked as well as
    // showing them.
    const int forms[] = {1, 2, 4, 1};
    for (int form : forms) {
        SCOPED_TRACE(form);
        UilTestSetValue(gnrt, GNRT_GFORMA, form);
        EXPECT_EQ(DOSC.genForm, form);
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GUM, ATTR_VISIBLE), form > 1 ? 1 : 0);
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GT, ATTR_VISIBLE), form > 1 ? 1 : 0);
        EXPECT_EQ(UilTestAttr(gnrt, GNRT_GUP, ATTR_VISIBLE), 1);
    }
}

}  // namespace
