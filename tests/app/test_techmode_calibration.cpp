// The calibration on the simulated bench: "Калибровка 1" recovers the bench's
// hidden path codes and coefficients so that an acquisition reads true,
// "Калибровка 2" finds the zero code, "Калибровка 3" corrects Kd against a
// connected calibrator, and every failure or stop leaves the block as it was.
#include "tests/app/techmode_support.h"

#include <cmath>
#include <cstring>

namespace {

// These helpers work on selected channel 0, whose input and sub-channel each test chooses through
// EnterTechMode.
class CalibrationTest : public TechModeFixture {
protected:
    // A record that says nothing true: the calibration has to find everything.
    static RangeKoeff Scrambled(RangeKoeff r)
    {
        // Both members (k = 0, 1) get codes of 1000 and coefficients of 3.0, while Kd and the
        // remaining fields are left alone. Any correct value found afterwards must therefore come
        // from the calibration.
        for (int k = 0; k < 2; ++k) {
            r.No[k] = r.Nplus[k] = 1000;
            r.kNminus[k] = r.Kplus[k] = r.Kminus[k] = 3.0f;
        }
        return r;
    }
    // Reads the simulator's hidden zero and gain codes for a path. A failing ASSERT here returns
    // only from this helper, so its caller keeps running.
    static void Truth(int input, int sub, int range, double *zero, double *gain)
    {
        ASSERT_EQ(zorvex_sim_path_truth(0, input, sub, range, zero, gain), 0);
    }
    // zorvex_Calibration of selected channel 0 as the loop calls it: with "Запуск" down.
    int Calibrate(char *text)
    {
        // RunFlag is cleared again after the call, so it does not stay set for the rest of the
        // test.
        RunFlag = 1;
        int result = zorvex_Calibration(Session(), 0, text);
        RunFlag = 0;
        return result;
    }
    // One calibration of selected channel 0 at `range` with "Цикл" released.
    void CalibrateAt(int range)
    {
        SetRange(0, range);
        Run(false);
    }
    void ExpectReadsTrue(int input, int sub, int range)
    {
        // Three levels (80%, -80% and 30% of the range voltage) must each read back within 0.5% of
        // that voltage. With u = 5 V, for example, a 4 V input must read between 3.975 and 4.025
        // V.
        const double u = diapU[range];
        for (double fraction : {0.8, -0.8, 0.3}) {
            double read = ReadDc(input, sub, range, fraction * u);
            EXPECT_NEAR(read, fraction * u, 0.005 * u) << "range " << range << " at " << fraction << " of it";
        }
    }
};

struct FullCase {
    int input, sub, range;
};

class FullCalibrationTest : public CalibrationTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullCalibrationTest, RecoversThePathAndReadsTrueAfterwards)
{
    const FullCase p = GetParam();
    EnterTechMode({{p.input, p.sub}});
    SetKind(0);
    // Ranges 8 and up derive from a base range: an OB channel uses range − 3 (8 → 5, 10 → 7), and
    // a CB channel always uses 7. For an OB channel the other input's base record is scrambled
    // too, because member 1 of a record serves the other input.
    const int base = p.range >= 8 ? (p.sub == 0 ? p.range - 3 : 7) : p.range;
    SetRecord(p.input, p.sub, base, Scrambled(Record(p.input, p.sub, base)));
    if (p.sub == 0) SetRecord(1 - p.input, 0, base, Scrambled(Record(1 - p.input, 0, base)));
    if (base != p.range) {
        CalibrateAt(base);   // the high ranges derive from their base range
        if (p.sub == 0) {
            // The other input's own record of the base range, which member 1 of a high range reads.
            const RangeKoeff own = Record(p.input, 0, base);
            RangeKoeff other = Record(1 - p.input, 0, base);
            other.Kplus[1] = own.Kplus[1];
            other.Kminus[1] = own.Kminus[1];
            other.kNminus[1] = own.kNminus[1];
            other.Nplus[1] = own.Nplus[1];
            SetRecord(1 - p.input, 0, base, other);
        }
        const RangeKoeff kd = Record(p.input, p.sub, p.range);
        RangeKoeff high = Scrambled(kd);
        high.Kd[0] = kd.Kd[0];
        high.Kd[1] = kd.Kd[1];
        SetRecord(p.input, p.sub, p.range, high);
    }
    // After the run, no queued popup may be left, RunFlag must be cleared, the zero code must be
    // within 2 of the truth, and the gain code within 5%.
    CalibrateAt(p.range);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(RunFlag, 0);

    const RangeKoeff r = Record(p.input, p.sub, p.range);
    double zero, gain;
    Truth(p.input, p.sub, p.range, &zero, &gain);
    EXPECT_NEAR(r.No[0], zero, 2.0);
    EXPECT_NEAR(r.Nplus[0], gain, 0.05 * gain);  // the gain code also absorbs the generator's error
    if (p.sub == 0) {
        Truth(1 - p.input, 0, p.range, &zero, &gain);
        EXPECT_NEAR(r.No[1], zero, 2.0) << "member 1 serves the other input";
        EXPECT_NEAR(r.Nplus[1], gain, 0.05 * gain);
    }
    EXPECT_NEAR(r.kNminus[0], 1.0, 0.02);
    // The strip shows the record it found.
    EXPECT_EQ(UilTestValue(SelChannel(0)->strip, KOB_N0), r.No[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(SelChannel(0)->strip, KOB_Kpl)), r.Kplus[0]);
    ExpectReadsTrue(p.input, p.sub, p.range);
}

// The cases cover both inputs, both channel kinds, low ranges, and the high ranges 8 and 10.
INSTANTIATE_TEST_SUITE_P(Channels, FullCalibrationTest,
                         ::testing::Values(FullCase{0, 0, 0}, FullCase{0, 0, 2}, FullCase{1, 0, 5}, FullCase{0, 1, 7},
                                           FullCase{1, 1, 7}, FullCase{0, 0, 8}, FullCase{1, 1, 8},
                                           FullCase{0, 0, 10}));

// At range 3, step 1 is expected to return 0 with the text of step 7 left behind. It must also
// replace the 4096-point timing with 1024 points at 2e-5 s with a pretrigger of 16, and keep Kd at
// 1.0.
TEST_F(CalibrationTest, CalibrationOneLeavesTheLastStepTextAndTheTechnologicalTiming)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    SetRange(0, 3);
    DOSC.npoints[TimeSlot()] = 4096;
    char text[256] = "";
    EXPECT_EQ(Calibrate(text), 0);
    EXPECT_STREQ(text, "Ошибка калибровки 7");
    EXPECT_EQ(DOSC.npoints[TimeSlot()], 1024);
    EXPECT_DOUBLE_EQ(DOSC.dt[TimeSlot()], 2e-5);
    EXPECT_EQ(DOSC.pretrig[TimeSlot()], 16);
    EXPECT_FLOAT_EQ(Record(0, 0, 3).Kd[0], 1.0f);
    EXPECT_FLOAT_EQ(Record(0, 0, 3).Kd[1], 1.0f);
}

TEST_F(CalibrationTest, HighRangeMeasuresOnlyTheZeroCodeAndDerivesTheRest)
{
    EnterTechMode({{1, 1}});   // CB of input 2
    SetKind(0);
    // The base record of range 7 gets values that can be told apart. Range 9 must copy Nplus and
    // kNminus from it and derive K+ and K− by dividing by 5 (40 → 8, 20 → 4).
    RangeKoeff src = Record(1, 1, 7);
    src.Kplus[0] = 40.0f;
    src.Kminus[0] = 20.0f;
    src.kNminus[0] = 1.01f;
    src.Nplus[0] = 2222;
    SetRecord(1, 1, 7, src);
    RangeKoeff before = Record(1, 1, 9);
    before.Kd[0] = 0.995f;
    before.Kplus[1] = 7.0f;
    SetRecord(1, 1, 9, before);
    SetRange(0, 9);
    zorvex_sim_journal_clear();
    char text[256] = "";
    ASSERT_EQ(Calibrate(text), 0);
    EXPECT_STREQ(text, "Ошибка калибровки 1");
    // Every CapUG call must end in ", 0)": only the zero volts are applied on a high range.
    for (const std::string &line : TelvikJournal("zorvex_CapUG("))
        EXPECT_NE(line.find(", 0)"), std::string::npos) << "only the zero volts of step 1: " << line;
    const RangeKoeff r = Record(1, 1, 9);
    EXPECT_EQ(r.Nplus[0], 2222);
    EXPECT_FLOAT_EQ(r.kNminus[0], 1.01f);
    EXPECT_FLOAT_EQ(r.Kplus[0], static_cast<float>(40.0 / 5));
    EXPECT_FLOAT_EQ(r.Kminus[0], static_cast<float>(20.0 / 5));
    EXPECT_FLOAT_EQ(r.Kd[0], 0.995f) << "Kd keeps its value";
    EXPECT_FLOAT_EQ(r.Kplus[1], 1.0f) << "the preparation's K+ of member 1";
}

TEST_F(CalibrationTest, CalibrationTwoFindsTheZeroCodeAndNothingElse)
{
    // Kind 1 on CB range 8 starts with the zero code 4 away from the truth and must bring it
    // within 3.
    EnterTechMode({{0, 1}});
    SetKind(1);
    SetRange(0, 8);
    double zero, gain;
    Truth(0, 1, 8, &zero, &gain);
    RangeKoeff r = Record(0, 1, 8);
    r.No[0] = static_cast<int16_t>(std::lround(zero) + 4);
    SetRecord(0, 1, 8, r);
    char text[256] = "";
    ASSERT_EQ(Calibrate(text), 0);
    EXPECT_STREQ(text, "Ошибка калибровки нуля");
    RangeKoeff after = Record(0, 1, 8);
    EXPECT_NEAR(after.No[0], zero, 3.0);
    // Copying the old No[0] back and comparing bytes proves that no other field of the record
    // moved.
    after.No[0] = r.No[0];
    EXPECT_EQ(std::memcmp(&after, &r, sizeof r), 0) << "only No[0] of a CB record changes";
}

TEST_F(CalibrationTest, CalibrationThreeCorrectsKdAgainstTheConnectedCalibrator)
{
    // Kind 2 with the calibrator at 9 V and the answer "9" must recover the true Kd within 0.001
    // after Kd is set to 1. Kd[1] must match Kd[0].
    EnterTechMode({{0, 0}});
    SetKind(2);
    zorvex_sim_set_calibrator(9.0);
    SetRange(0, 8);
    RangeKoeff r = Record(0, 0, 8);
    const float trueKd = r.Kd[0];
    r.Kd[0] = r.Kd[1] = 1.0f;
    SetRecord(0, 0, 8, r);
    UilTestExpectPrompt("9");
    char text[256] = "";
    ASSERT_EQ(Calibrate(text), 0);
    EXPECT_STREQ(text, "Ошибка калибровки 0");
    const RangeKoeff after = Record(0, 0, 8);
    EXPECT_NEAR(after.Kd[0], trueKd, 0.001);
    EXPECT_FLOAT_EQ(after.Kd[1], after.Kd[0]);
    // K+ and K− of range 8 are expected to derive from range 5 as base K / 10 × q / Kd, taking
    // member 0 from this input's record (S) and member 1 from the other input's record (O).
    const RangeKoeff S = Record(0, 0, 5), O = Record(1, 0, 5);
    const double q = 488.0 / 473.0;
    EXPECT_FLOAT_EQ(after.Kplus[0], static_cast<float>(S.Kplus[0] / 10 * q / after.Kd[0]));
    EXPECT_FLOAT_EQ(after.Kminus[0], static_cast<float>(S.Kminus[0] / 10 * q / after.Kd[0]));
    EXPECT_FLOAT_EQ(after.Kplus[1], static_cast<float>(O.Kplus[1] / 10 * q / after.Kd[1]));
    // With the calibrator removed, a 9 V input must then read within 0.05 V.
    zorvex_sim_clear_calibrator();
    EXPECT_NEAR(ReadDc(0, 0, 8, 9.0), 9.0, 0.05);
}

struct PromptCase {
    const char *name;
    // The range set before the run; range 7 is below 10 V, so no prompt is expected for it.
    int range;
    const char *answer;   // nullptr: no prompt expected
    // The expected return value: 0 for no prompt and for empty or blank answers, and -1 for an
    // answer that is refused.
    int result;
};

class CalibrationThreeAnswerTest : public CalibrationTest, public ::testing::WithParamInterface<PromptCase> {};

// Whatever the answer, the block's bytes must be unchanged, the journal must be completely empty,
// and every queued prompt must have been used.
TEST_P(CalibrationThreeAnswerTest, LeavesTheRecordAsItWas)
{
    const PromptCase p = GetParam();
    EnterTechMode({{0, 0}});
    SetKind(2);
    SetRange(0, p.range);
    const std::vector<uint8_t> before = BlockBytes();
    if (p.answer) UilTestExpectPrompt(p.answer);
    zorvex_sim_journal_clear();
    char text[256] = "";
    EXPECT_EQ(Calibrate(text), p.result);
    EXPECT_EQ(BlockBytes(), before);
    EXPECT_TRUE(TelvikJournal().empty()) << "no driver call";
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, CalibrationThreeAnswerTest,
                         ::testing::Values(PromptCase{"BelowTenVolts", 7, nullptr, 0},
                                           PromptCase{"EmptyAnswer", 8, "", 0},
                                           PromptCase{"BlankAnswer", 8, "   ", 0},
                                           PromptCase{"ZeroVolts", 9, "0", -1},
                                           PromptCase{"NoNumber", 10, "десять", -1},
                                           PromptCase{"Letters", 8, "abc", -1},
                                           PromptCase{"NumberWithUnit", 8, "7,5 В", -1},
                                           PromptCase{"TwoPoints", 9, "7..5", -1},
                                           PromptCase{"TwoCommas", 9, "7,,5", -1},
                                           PromptCase{"NotFinite", 10, "inf", -1},
                                           PromptCase{"NotANumber", 10, "nan", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The voltage the technician types, with the calibrator at 7.5 V on the 10 V range:
// point or comma, spaces around it or none, the same Kd.
class CalibrationThreeVoltageTest : public CalibrationTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CalibrationThreeVoltageTest, ReadsTheDecimalCommaAsThePoint)
{
    EnterTechMode({{0, 0}});
    SetKind(2);
    SetRange(0, 8);
    zorvex_sim_set_calibrator(7.5);
    RangeKoeff r = Record(0, 0, 8);
    const float trueKd = r.Kd[0];
    r.Kd[0] = r.Kd[1] = 1.0f;
    SetRecord(0, 0, 8, r);
    UilTestExpectPrompt(GetParam());
    char text[256] = "";
    ASSERT_EQ(Calibrate(text), 0);
    EXPECT_NEAR(Record(0, 0, 8).Kd[0], trueKd, 0.001) << "read as 7.5, not as 7";
}

INSTANTIATE_TEST_SUITE_P(Answers, CalibrationThreeVoltageTest, ::testing::Values("7.5", "7,5", " 7,5 ", "\t7.5", "+7,5"));

// "Калибровка 3" through the loop: a voltage whose Kd the strip cannot show
// (a tenfold slip, or no calibrator at the input) is refused like a failed step,
// with the step's text and the question, and the block stays as it was.
struct KdCase {
    const char *name;
    bool calibrator;
    const char *answer;
    bool taken;
};

class CalibrationThreeKdTest : public CalibrationTest, public ::testing::WithParamInterface<KdCase> {};

// An answer 10 times too large ("75") or too small ("0,75"), or no calibrator at the input, must
// be refused through the operator confirmation answered 1. Status must then be negative and the
// block unchanged.
TEST_P(CalibrationThreeKdTest, TakesOnlyAKdTheStripCanShow)
{
    const KdCase p = GetParam();
    EnterTechMode({{0, 0}});
    SetKind(2);
    SetRange(0, 8);
    if (p.calibrator) zorvex_sim_set_calibrator(7.5);
    RangeKoeff r = Record(0, 0, 8);
    const float trueKd = r.Kd[0];
    r.Kd[0] = r.Kd[1] = 1.0f;
    SetRecord(0, 0, 8, r);
    const std::vector<uint8_t> before = BlockBytes();
    UilTestExpectPrompt(p.answer);
    if (!p.taken) UilTestExpectConfirm(1, "Сообщение оператору", "Ошибка калибровки 0\nЗавершить калибровку?");
    Run(false);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    if (p.taken) {
        EXPECT_NEAR(Record(0, 0, 8).Kd[0], trueKd, 0.001);
    } else {
        EXPECT_EQ(BlockBytes(), before);
        EXPECT_LT(Status, 0);
    }
    // In every case the stored Kd must lie within kKdMin to kKdMax, and the strip's KOB_kK must
    // show that stored value.
    const float kd = Record(0, 0, 8).Kd[0];
    EXPECT_GE(kd, static_cast<float>(kKdMin));
    EXPECT_LE(kd, static_cast<float>(kKdMax));
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(SelChannel(0)->strip, KOB_kK)), kd) << "the strip shows the block";
}

INSTANTIATE_TEST_SUITE_P(Answers, CalibrationThreeKdTest,
                         ::testing::Values(KdCase{"RightVoltage", true, "7.5", true},
                                           KdCase{"TenfoldVoltage", true, "75", false},
                                           KdCase{"TenthOfTheVoltage", true, "0,75", false},
                                           KdCase{"NoCalibrator", false, "7.5", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CalibrationTest, TheVoltagePromptAsksOnlyForTheVoltage)
{
    // The popup log is cleared first, so the prompt must be the only popup this run raises; its
    // title and message are then checked.
    EnterTechMode({{1, 1}});
    SetKind(2);
    SetRange(0, 9);
    zorvex_sim_set_calibrator(9.0);
    UilTestClearPopupLog();
    UilTestExpectPrompt("9");
    char text[256] = "";
    ASSERT_EQ(Calibrate(text), 0);
    ASSERT_EQ(UilTestPopupLog().size(), 1u);
    const UilPopupRequest &prompt = UilTestPopupLog()[0].request;
    EXPECT_EQ(prompt.title, "Напряжение, В:");
    EXPECT_EQ(prompt.message, "Введите установленное значение напряжения...");
}

TEST_F(CalibrationThreeAnswerTest, AMeanOfZeroVoltsIsRefused)
{
    // With the calibrator at 0 V and noise off, the measured mean is zero. The typed 10 V must
    // then be refused with -1 and the block left unchanged.
    EnterTechMode({{0, 0}});
    SetKind(2);
    SetRange(0, 8);
    zorvex_sim_set_calibrator(0.0);
    zorvex_sim_set_noise(0);
    const std::vector<uint8_t> before = BlockBytes();
    UilTestExpectPrompt("10");
    char text[256] = "";
    EXPECT_EQ(Calibrate(text), -1);
    EXPECT_EQ(BlockBytes(), before);
}

// A driver fault in each part of "Калибровка 1" (and of "Калибровка 3" with
// the calibrator's voltage typed in): the step's text, which the operator is
// shown, a negative result and the block as it was.
struct FaultCase {
    const char *function;
    // The kind of the selected channel: 0 for OB, 1 for CB.
    int sub;
    // The step text the run is expected to leave in its text buffer.
    const char *text;
    int passing = 0;   // calls of the function that go through before the failing one
    int kind = 0;      // 0 "Калибровка 1", 2 "Калибровка 3"
};

class CalibrationFaultTest : public CalibrationTest, public ::testing::WithParamInterface<FaultCase> {};

// The injected status must come back both as the result and in TestStatus, together with the
// step's text, an unchanged block and no queued popup left over. Kind 2 uses range 8 and answers
// the prompt with "9".
TEST_P(CalibrationFaultTest, EndsWithTheStepTextAndChangesNothing)
{
    const FaultCase p = GetParam();
    EnterTechMode({{0, p.sub}});
    SetKind(p.kind);
    SetRange(0, p.kind == 2 ? 8 : 7);
    if (p.kind == 2) UilTestExpectPrompt("9");
    const std::vector<uint8_t> before = BlockBytes();
    // The fault is armed on the call that follows `passing` successful calls of the function.
    zorvex_sim_inject_status_after(p.function, p.passing, ZORVEX_ERROR_PARAMETER(1), 1);
    char text[256] = "";
    EXPECT_EQ(Calibrate(text), ZORVEX_ERROR_PARAMETER(1));
    EXPECT_EQ(TestStatus, ZORVEX_ERROR_PARAMETER(1));
    EXPECT_STREQ(text, p.text);
    EXPECT_EQ(BlockBytes(), before);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, CalibrationFaultTest,
                         ::testing::Values(FaultCase{"zorvex_ConfigMode", 0, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_ConfigTime", 1, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_ConfigG", 0, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_ConfigInput", 1, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_CapCod", 0, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_CTTrigger", 0, "Ошибка калибровки 0"},
                                           FaultCase{"zorvex_CapUG", 0, "Ошибка калибровки 1"},
                                           FaultCase{"zorvex_CapCod", 1, "Ошибка калибровки 1"},
                                           FaultCase{"zorvex_Trigger", 1, "Ошибка калибровки 1"},
                                           FaultCase{"zorvex_ReadWaveform_Int", 0, "Ошибка калибровки 1"},
                                           FaultCase{"zorvex_CapCodG", 0, "Ошибка калибровки 6"},
                                           // the other input's codes and record of a channel of both inputs
                                           FaultCase{"zorvex_CapCod", 0, "Ошибка калибровки 1", 2},
                                           FaultCase{"zorvex_ReadWaveform_Int", 0, "Ошибка калибровки 1", 1},
                                           // "Калибровка 3": the start and the read of its one record
                                           FaultCase{"zorvex_Trigger", 0, "Ошибка калибровки 0", 0, 2},
                                           FaultCase{"zorvex_ReadWaveform_Real", 1, "Ошибка калибровки 0", 0, 2}),
                         [](const auto &info) {
                             // substr(7) drops the 7-character "zorvex_" prefix, so
                             // {"zorvex_CapCod", 0, …, 2} becomes CapCodOBOther. The suffixes keep
                             // repeated functions apart, since gtest needs distinct names.
                             const FaultCase &c = info.param;
                             return std::string(c.function).substr(7) + (c.sub ? "CB" : "OB") +
                                    (c.passing ? "Other" : "") + (c.kind == 2 ? "Three" : "");
                         });

TEST_F(CalibrationTest, AGeneratorThatDoesNotReachTheInputFailsStepFive)
{
    EnterTechMode({{0, 1}});
    SetKind(0);
    SetRange(0, 7);
    // Negative generator codes that give the positive voltage: -U reads like +U.
    GenCodes g = ReadGenCodes(Block(), 5);
    g.minusCode = g.plusCode;
    WriteGenCodes(Block(), 5, g);
    const std::vector<uint8_t> before = BlockBytes();
    char text[256] = "";
    EXPECT_LT(Calibrate(text), 0);
    EXPECT_STREQ(text, "Ошибка калибровки 5");
    EXPECT_EQ(BlockBytes(), before);
}

TEST_F(CalibrationTest, ACoarseCodeOutsideTheDacEndsTheStep)
{
    EnterTechMode({{0, 0}});
    SetKind(0);
    // Step 2 must end with -1 at range 2, leaving the block unchanged.
    SetRange(0, 2);
    // A plus code at the signal DAC's zero: +U gives 0 V, and the gain loop
    // would take the gain code below 0.
    GenCodes g = ReadGenCodes(Block(), 0);
    g.plusCode = 512;
    WriteGenCodes(Block(), 0, g);
    const std::vector<uint8_t> before = BlockBytes();
    zorvex_sim_journal_clear();
    char text[256] = "";
    EXPECT_EQ(Calibrate(text), -1);
    EXPECT_STREQ(text, "Ошибка калибровки 2");
    EXPECT_EQ(BlockBytes(), before);
    // Each CapCod line is searched for "= -", the form a negative code would take in the journal.
    for (const std::string &line : TelvikJournal("zorvex_CapCod("))
        EXPECT_EQ(line.find("= -"), std::string::npos) << "no wrapped code reaches the module: " << line;
}

}  // namespace
