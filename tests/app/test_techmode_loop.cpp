// The calibration loop: "Запуск" in the technological mode calibrates the active
// channel at its range or, with "Цикл", through the ranges of its kind; a
// failure asks whether to finish; releasing "Запуск", the shutdown or a closed
// module stop it at once.
#include "tests/app/techmode_support.h"

#include "app/startup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class LoopTest : public TechModeFixture {
protected:
    // Each calibration configures the module's mode once in its set-up.
    static int Calibrations() { return static_cast<int>(TelvikJournal("zorvex_ConfigMode(").size()); }
    static void ExpectReleased()
    {
        EXPECT_EQ(RunFlag, 0);
        int shown = -1;
        Toolbar_GetItemVal(pTools[kToolRun].toolbar, 1, &shown);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(UilTestWaitCursor(), 0);
    }
};

struct RunCase {
    const char *name;
    int input, sub, kind;
    bool cycle;
    int startRange;
    int calibrations;  // calibrations that reach the driver
    int prompts;       // "Калибровка 3" asks for the voltage once per range
    int endRange;
    int ring;
};

class LoopRunTest : public LoopTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(LoopRunTest, CalibratesTheRangesOfItsKind)
{
    const RunCase p = GetParam();
    EnterTechMode({{p.input, p.sub}});
    SetKind(p.kind);
    CalibrCallback(Panels[20], PP_RING, EVENT_COMMIT, nullptr, 0, 0);
    SelChannel(0)->range = p.startRange;
    zorvex_sim_set_calibrator(9.0);
    for (int k = 0; k < p.prompts; ++k) UilTestExpectPrompt("9");
    zorvex_sim_journal_clear();
    Run(p.cycle);
    EXPECT_EQ(Calibrations(), p.calibrations);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(SelChannel(0)->range, p.endRange);
    EXPECT_EQ(UilTestValue(SelChannel(0)->strip, p.ring), p.endRange);
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoopRunTest,
    ::testing::Values(RunCase{"OneRangeWithoutCycle", 0, 0, 0, false, 4, 1, 0, 4, KOB_DIAPAZON},
                      RunCase{"ObThroughAllElevenRanges", 0, 0, 0, true, 6, 11, 0, 10, KOB_DIAPAZON},
                      RunCase{"CbFromFiveVolts", 1, 1, 0, true, 9, 4, 0, 10, KOB_DIAPAZON_2},
                      RunCase{"ZeroOnlyThroughTheRanges", 1, 0, 1, true, 3, 11, 0, 10, KOB_DIAPAZON},
                      RunCase{"VoltageFromTenVolts", 0, 1, 2, true, 8, 3, 3, 10, KOB_DIAPAZON_3}),
    [](const auto &info) { return std::string(info.param.name); });

// Whatever range the program gives a channel, its strip shows that range in the
// one visible ring and that range's record in the fields: checked at every event
// processing of a run and after it.
class StripFollowsTest : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        watched_ = this;
    }
    void TearDown() override
    {
        StopWatching();
        watched_ = nullptr;
        LoopTest::TearDown();
    }
    // Every record of the channel's input and sub-channel gets K+ and No of its own.
    void MarkRecords(int input, int sub)
    {
        for (int range = 0; range < kRanges; ++range) {
            RangeKoeff r = Record(input, sub, range);
            r.Kplus[0] = r.Kplus[1] = 100.0f + static_cast<float>(range);
            SetRecord(input, sub, range, r);
        }
        for (int j = 0; j < DOSC.nSel; ++j) setKoeff(j);
    }
    // "" when selected channel j's strip shows its range and that range's record.
    static std::string Mismatch(int j)
    {
        const ChannelRec *ch = SelChannel(j);
        int visible = 0, ring = 0;
        for (int r : {KOB_DIAPAZON, KOB_DIAPAZON_2, KOB_DIAPAZON_3})
            if (UilTestAttr(ch->strip, r, ATTR_VISIBLE) == 1) {
                ++visible;
                ring = r;
            }
        if (visible != 1) return std::to_string(visible) + " rings visible";
        if (UilTestValue(ch->strip, ring) != ch->range)
            return "ring shows " + UilTestText(ch->strip, ring) + " at range " + std::to_string(ch->range);
        const RangeKoeff r = Record(ch->input, ch->sub, ch->range);
        if (static_cast<float>(UilTestValue(ch->strip, KOB_Kpl)) != r.Kplus[KoeffSelector] ||
            UilTestValue(ch->strip, KOB_N0) != r.No[KoeffSelector])
            return "fields of another record at range " + std::to_string(ch->range);
        return "";
    }
    void Watch(int j)
    {
        channel_ = j;
        passes_ = 0;
        mismatches_.clear();
        source_ = UilAddEventSource(&StripFollowsTest::Check, [] { return 1e300; });
    }
    void StopWatching()
    {
        if (source_ > 0) UilRemoveEventSource(source_);
        source_ = 0;
    }
    void ExpectFollowed()
    {
        StopWatching();
        EXPECT_GT(passes_, 0);
        EXPECT_TRUE(mismatches_.empty()) << mismatches_.size() << " of " << passes_ << " passes, first: " << mismatches_[0];
        EXPECT_EQ(Mismatch(channel_), "") << "after the run";
    }

private:
    static void Check()
    {
        StripFollowsTest *t = watched_;
        if (!t || !RunFlag) return;
        ++t->passes_;
        std::string m = Mismatch(t->channel_);
        if (!m.empty()) t->mismatches_.push_back(m);
    }
    static inline StripFollowsTest *watched_ = nullptr;
    int source_ = 0, channel_ = 0, passes_ = 0;
    std::vector<std::string> mismatches_;
};

TEST_F(StripFollowsTest, CalibrationThreeRaisingTheRangeShowsTheTenVoltRecord)
{
    EnterTechMode({{0, 0}});
    MarkRecords(0, 0);
    UilTestSetValue(SelChannel(0)->strip, KOB_DIAPAZON, 7);
    UilTestSetValue(Panels[20], PP_RING, 2);
    EXPECT_EQ(SelChannel(0)->range, 8);
    EXPECT_EQ(Mismatch(0), "");
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(SelChannel(0)->strip, KOB_Kpl)), 108.0f);
}

TEST_F(StripFollowsTest, EveryRangeOfACycleShowsItsOwnRecord)
{
    EnterTechMode({{0, 0}});
    SetKind(1);
    MarkRecords(0, 0);
    Watch(0);
    Run(true);
    ExpectFollowed();
    EXPECT_EQ(SelChannel(0)->range, 10);
}

TEST_F(StripFollowsTest, ReleasingTheStartButtonMidRunShowsTheRangeItReached)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    MarkRecords(0, 0);
    // Range 0.025 V takes well over 200 event processings: the release falls in a later range.
    int ranges = 0;
    AtEventPass(400, [&] {
        ranges = SelChannel(0)->range;
        UilTestToolbar(pTools[kToolRun].toolbar, 0);
    });
    Watch(0);
    Run(true);
    ExpectFollowed();
    EXPECT_GE(ranges, 1) << "released after the first range";
    EXPECT_EQ(SelChannel(0)->range, ranges);
    ExpectReleased();
}

TEST_F(StripFollowsTest, ACbChannelMadeActiveAfterTheKindShowsEachHighRange)
{
    EnterTechMode({{0, 0}, {0, 1}});
    MarkRecords(0, 1);
    UilTestSetValue(Panels[20], PP_RING, 2);      // the OB channel, active then, goes to 10 V
    UilTestCommit(SelChannel(1)->strip, KOB_NAME);  // the CB channel is still on its 5 V ring
    ASSERT_EQ(SelChannel(1)->active, 1);
    ASSERT_EQ(SelChannel(1)->range, 7);
    zorvex_sim_set_calibrator(9.0);
    for (int k = 0; k < 3; ++k) UilTestExpectPrompt("9");
    UilTestClearPopupLog();
    Watch(1);
    Run(true);
    ExpectFollowed();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(SelChannel(1)->range, 10);
    EXPECT_EQ(UilTestAttr(SelChannel(1)->strip, KOB_DIAPAZON_3, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestText(SelChannel(1)->strip, KOB_DIAPAZON_3), "50");
    // Each question asks only for the voltage: the strip, followed on every pass, names the range.
    std::vector<std::string> asked;
    for (const auto &popup : UilTestPopupLog())
        if (popup.request.kind == UilPopupKind::Prompt) asked.push_back(popup.request.message);
    ASSERT_EQ(asked.size(), 3u);
    for (const std::string &message : asked) EXPECT_EQ(message, "Введите установленное значение напряжения...");
}

TEST_F(LoopTest, OnlyTheActiveChannelIsCalibrated)
{
    EnterTechMode({{0, 0}, {1, 0}});
    SetKind(1);
    UilTestCommit(SelChannel(1)->strip, KOB_NAME);
    ASSERT_EQ(SelChannel(1)->active, 1);
    zorvex_sim_journal_clear();
    Run(false);
    const auto inputs = TelvikJournal("zorvex_ConfigInput(");
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_NE(inputs[0].find(", 1, 0, 1, 0, 7,"), std::string::npos) << inputs[0];
}

TEST_F(LoopTest, NoActiveChannelOnlyReleasesTheButton)
{
    EnterTechMode({{0, 0}});
    SelChannel(0)->active = 0;
    zorvex_sim_journal_clear();
    Run(true);
    EXPECT_TRUE(TelvikJournal().empty());
    ExpectReleased();
}

struct AnswerCase {
    int yes;
    int calibrations;
};

class LoopAnswerTest : public LoopTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LoopAnswerTest, AFailureAsksWhetherToFinish)
{
    const AnswerCase p = GetParam();
    EnterTechMode({{0, 0}});
    SetKind(1);
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_PARAMETER(5), 1);  // the first range fails
    const std::vector<uint8_t> before = BlockBytes();
    UilTestExpectConfirm(p.yes, "Сообщение оператору", "Ошибка калибровки 0\nЗавершить калибровку?");
    zorvex_sim_journal_clear();
    Run(true);
    EXPECT_EQ(Calibrations(), p.calibrations);
    EXPECT_EQ(Status >= 0, p.yes == 0) << "the last calibration's result";
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    if (p.yes) {
        EXPECT_EQ(BlockBytes(), before) << "the failed range leaves the block as it was";
    }
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(Answers, LoopAnswerTest, ::testing::Values(AnswerCase{1, 1}, AnswerCase{0, 11}));

TEST_F(LoopTest, ReleasingTheStartButtonStopsWithoutAQuestion)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    const std::vector<uint8_t> before = BlockBytes();
    AtEventPass(20, [] { UilTestToolbar(pTools[kToolRun].toolbar, 0); });
    zorvex_sim_journal_clear();
    Run(true);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(BlockBytes(), before) << "a stopped calibration changes nothing";
    EXPECT_EQ(SelChannel(0)->range, 0);
    ExpectReleased();
}

TEST_F(LoopTest, ShutdownStopsTheRunWithNoFurtherDriverCall)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    size_t callsAtShutdown = 0;
    AtEventPass(20, [&] {
        QuitApp();
        callsAtShutdown = ZorvexSimJournal().size();
    });
    zorvex_sim_journal_clear();
    Run(true);
    EXPECT_EQ(ExitFlag, 1);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(ZorvexSimJournal().size(), callsAtShutdown);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

TEST_F(LoopTest, AModuleClosedDuringTheCalibrationIsNotCalledAgain)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    const ViSession vi = Session();
    AtEventPass(20, [&] {
        zorvex_close(vi);
        OpenInstrument(0)->session = 0;
        zorvex_sim_journal_clear();
    });
    Run(true);
    EXPECT_TRUE(ZorvexSimJournal().empty());
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    ExpectReleased();
}

TEST_F(LoopTest, TheMeasurementKeepsTheChannelsOwnRecord)
{
    EnterTechMode({{0, 0}});
    SetKind(1);
    SelChannel(0)->range = 2;
    Run(false);  // the module set up for calibration
    double zero[2];
    double gain;
    ASSERT_EQ(zorvex_sim_path_truth(0, 0, 0, 2, &zero[0], &gain), 0);
    ASSERT_EQ(zorvex_sim_path_truth(0, 1, 0, 2, &zero[1], &gain), 0);
    // Input 2 held 400 zero codes off: its mean lies 240 codes below input 1's.
    uint16_t zeroCodes[2] = {static_cast<uint16_t>(zero[0]), static_cast<uint16_t>(zero[1] + 400)};
    uint16_t gainCodes[2] = {2048, 2048};
    double mean[2] = {0, 0};
    ASSERT_EQ(zorvex_Zapusk(Session(), 0, 1, 0, zeroCodes, gainCodes, mean, 0.0), 0);
    EXPECT_NEAR(mean[0], 512, 2);
    EXPECT_NEAR(mean[1], 512 - 240, 3);
    const double *own = ChannelBuffer(SelChannel(0));
    ASSERT_NE(own, nullptr);
    double sum = 0;
    for (int i = 0; i < 1024; ++i) sum += own[i];
    EXPECT_NEAR(sum / 1024, mean[0], 0.01) << "the channel's record holds its own input's codes";
}

// A run drives the generator (its ranges, a code, the zero code): when it ends
// the generator is back on what the strip CLBR shows, in the mode that is on,
// as the bench's generator holds it and its meter sees it.
struct GeneratorCase {
    const char *name;
    int button;       // the adjustment mode on during the run
    int kind;         // the calibration
    int input, sub, range;
    int stripRange;   // the generator range CLBR shows
};

void PrintTo(const GeneratorCase &c, std::ostream *os) { *os << c.name; }

class GeneratorAfterRunTest : public LoopTest, public ::testing::WithParamInterface<GeneratorCase> {
protected:
    void TearDown() override
    {
        if (source_ > 0) UilRemoveEventSource(source_);
        LoopTest::TearDown();
    }
    // The bench's generator as the run leaves it at its last event processing.
    void WatchTheRun()
    {
        source_ = UilAddEventSource(
            [] {
                if (RunFlag) zorvex_sim_generator_state(0, &during_);
            },
            [] { return 1e300; });
    }
    static inline ZorvexSimGenerator during_{};
    int source_ = 0;
};

TEST_P(GeneratorAfterRunTest, HoldsWhatItsStripShows)
{
    const GeneratorCase p = GetParam();
    EnterTechMode({{p.input, p.sub}});
    const GeneratorStrip strip = SetGeneratorStrip(p.stripRange, p.button, 25);

    SetKind(p.kind);
    SelChannel(0)->range = p.range;
    if (p.kind == 2) {
        zorvex_sim_set_calibrator(9.0);
        UilTestExpectPrompt("9");
    }
    during_ = ZorvexSimGenerator{};
    WatchTheRun();
    Run(false);
    ASSERT_EQ(during_.range, GenRangeOfRange[p.range]) << "the run moved the generator to its own range";
    ASSERT_NE(during_.range, p.stripRange);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);

    // The generator holds what the strip shows, and the strip is as it was.
    ExpectGeneratorOnItsStrip(strip);
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GeneratorAfterRunTest,
    ::testing::Values(GeneratorCase{"CalibrationOneWithACode", CLBR_PROVERKA, 0, 1, 1, 7, 3},
                      GeneratorCase{"CalibrationThreeWithACode", CLBR_PROVERKA, 2, 0, 0, 8, 0},
                      GeneratorCase{"CalibrationOneWithTheOffset", CLBR_Uo, 0, 1, 1, 7, 3},
                      GeneratorCase{"CalibrationOneWithThePlusCode", CLBR_Umax, 0, 1, 1, 7, 3},
                      GeneratorCase{"CalibrationTwoWithTheMinusCode", CLBR_Umin, 1, 0, 0, 2, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// A run on a channel of the second module drives that module's generator only:
// the first module's generator, which CLBR adjusts, gets no call at its end.
TEST_F(LoopTest, ARunOnTheSecondModuleLeavesTheFirstModulesGeneratorAlone)
{
    EnterTechMode({{0, 0}}, true, 1);
    ASSERT_EQ(ChannelInstrument(SelChannel(0)), OpenInstrument(1));
    const GeneratorStrip strip = SetGeneratorStrip(0, CLBR_PROVERKA, 756);
    SetKind(1);
    SelChannel(0)->range = 3;
    zorvex_sim_journal_clear();
    Run(false);
    EXPECT_EQ(Calibrations(), 1);
    EXPECT_FALSE(CallsOn(Session(1)).empty());
    EXPECT_EQ(CallsOn(Session(0)), std::vector<std::string>{}) << "nothing is sent to the first module";
    ExpectGeneratorOnItsStrip(strip);
    ExpectReleased();
}

// Another operating mode chosen during a run ends it as a release does; the
// generator stays as that mode's reset left it, so the new mode's inputs see
// their own signals and not the strip CLBR's generator.
TEST_F(LoopTest, AModeChosenDuringTheRunEndsItAndLeavesTheGeneratorOff)
{
    EnterTechMode({{0, 0}});
    SetGeneratorStrip(0, CLBR_PROVERKA, 756);
    SetKind(0);
    AtEventPass(20, [] { UilFeedMenuItem(MainMenuBar, MOSCR_REGIM_WORK); });
    zorvex_sim_journal_clear();
    Run(true);
    ASSERT_EQ(DOSC.mode, 0);
    EXPECT_LT(Calibrations(), 11) << "the run ended before its last range";
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    ExpectReleased();
    const std::vector<std::string> journal = TelvikJournal();
    const auto reset = std::find_if(journal.begin(), journal.end(),
                                    [](const std::string &call) { return call.rfind("zorvex_reset(", 0) == 0; });
    ASSERT_NE(reset, journal.end());
    for (auto call = reset; call != journal.end(); ++call)
        EXPECT_TRUE(call->rfind("zorvex_ConfigG(", 0) != 0 && call->rfind("zorvex_CapCodG(", 0) != 0) << *call;
    ZorvexSimGenerator gen{};
    ASSERT_EQ(zorvex_sim_generator_state(0, &gen), 0);
    EXPECT_EQ(gen.engaged, 0);
}

}  // namespace
