// The calibration loop: "Запуск" in the technological mode calibrates the active
// channel at its range or, with "Цикл", through the ranges of its kind; a
// failure asks whether to finish; releasing "Запуск", the shutdown or a closed
// module stop it at once.
#include "tests/app/techmode_support.h"

#include "app/startup.h"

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

}  // namespace
