// The coefficient display and edits of the technological strips, the generator
// adjustment on CLBR and the EEPROM write, on the simulated bench.
#include "tests/app/techmode_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "app/config.h"

namespace {

class EditTest : public TechModeFixture {
protected:
    // Panel handle of the strip that belongs to the j-th selected channel; every edit in these
    // tests goes through it.
    int Strip(int j) { return SelChannel(j)->strip; }
    // Builds a record whose two members differ, so a test can tell which member a field shows: N+
    // is 2000+k, N0 is 1900+k, K+ is base+k, K- is base/2+k, kN- is 1+0.01k and Kd is 1. For
    // example, Known(30) gives K+ 30/31 and K- 15/16.
    static RangeKoeff Known(float base)
    {
        // Value-initialised, so every field the loop does not set is zero; the later memcmp
        // comparisons of whole records rely on a known starting content.
        RangeKoeff r{};
        for (int k = 0; k < 2; ++k) {
            r.Nplus[k] = static_cast<int16_t>(2000 + k);
            r.No[k] = static_cast<int16_t>(1900 + k);
            r.kNminus[k] = 1.0f + 0.01f * static_cast<float>(k);
            r.Kplus[k] = base + static_cast<float>(k);
            r.Kminus[k] = base / 2 + static_cast<float>(k);
            r.Kd[k] = 1.0f;
        }
        return r;
    }
};

// The strip fields follow the global member selector, and a switch toggle redraws only the active
// strip.
TEST_F(EditTest, TheStripShowsTheMemberTheSwitchSelects)
{
    // Two channels, inputs 0 and 1, both on sub 0; both start on range 7, whose records are set
    // below.
    EnterTechMode({{0, 0}, {1, 0}});
    SetRecord(0, 0, 7, Known(30));
    // The second channel's range is set explicitly so that setKoeff(1) draws from the range-7
    // record set on the next line.
    SelChannel(1)->range = 7;
    SetRecord(1, 0, 7, Known(50));
    // setKoeff draws each strip from its own channel's record at the member that KoeffSelector
    // names, here member 0.
    setKoeff(0);
    setKoeff(1);
    EXPECT_EQ(UilTestValue(Strip(0), KOB_N0), 1900);
    EXPECT_EQ(UilTestValue(Strip(0), KOB_N), 2000);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kpl)), 30.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kmn)), 15.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_kK)), 1.0f);
    // Flipping the second strip's switch redraws the active (first) strip only.
    UilTestToggle(Strip(1), KOB_BINARYSWITCH);
    // The toggle changes the one global selector, not a per-strip setting, so member 1 of the
    // first strip's record now appears there (1901, 31).
    EXPECT_EQ(KoeffSelector, 1);
    EXPECT_EQ(UilTestValue(Strip(0), KOB_N0), 1901);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kpl)), 31.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(1), KOB_Kpl)), 50.0f) << "until its next redraw";
}

// Choosing a range on the strip stores it in the channel and redraws the fields from that range's
// record.
TEST_F(EditTest, ARangeChangeShowsTheRecordOfTheNewRange)
{
    EnterTechMode({{0, 0}});
    SetRecord(0, 0, 3, Known(70));
    // Drain the event queue so that the range callback runs before the checks.
    UilTestSetValue(Strip(0), KOB_DIAPAZON, 3);
    UilTestDrain();
    EXPECT_EQ(SelChannel(0)->range, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kpl)), 70.0f);
}

// Worked index arithmetic: sub 1 starts 11 records after sub 0 and input 1 starts 22 records after
// input 0, so (1,1,10) is 22+11+10 = 43, the last of 44 records.
TEST_F(EditTest, RecordsOfDifferentChannelsNeverOverlap)
{
    EXPECT_EQ(RangeKoeffIndex(1, 1, 10), 43);
    // The 44 records laid after the start of rangeKoeff end at byte 1832 of the block.
    EXPECT_EQ(offsetof(KoeffBlock, rangeKoeff) + 44 * sizeof(RangeKoeff), 1832u);
    EXPECT_EQ(RangeKoeffIndex(0, 1, 0), 11);
    EXPECT_EQ(RangeKoeffIndex(1, 0, 0), 22);
}

// One Kd edit case: the channel's input, sub and range, and whether the edit also recomputes the
// record's K+ and K-.
struct KdCase {
    const char *name;
    int input, sub, range;
    bool recomputed;
};

class KdEditTest : public EditTest, public ::testing::WithParamInterface<KdCase> {};

// Typing Kd writes both members, and on the high ranges K+ and K- are rebuilt from a lower range's
// record divided by the new Kd.
TEST_P(KdEditTest, SetsBothMembersAndRecomputesTheHighRanges)
{
    const KdCase p = GetParam();
    EnterTechMode({{p.input, p.sub}});
    SelChannel(0)->range = p.range;
    // Source range of the recomputation. Sub 0 scales from three ranges lower (8 from 5, 10 from
    // 7); sub 1 always scales from range 7.
    const int src = p.sub == 0 ? p.range - 3 : 7;
    // The edited record starts as Known(5), so any recomputed value differs from it.
    SetRecord(p.input, p.sub, p.range, Known(5));
    if (p.recomputed) {
        // Source records with different bases. On sub 0, member 1 comes from the other input's
        // source record, hence the second record with base 60.
        SetRecord(p.input, p.sub, src, Known(40));
        if (p.sub == 0) SetRecord(1 - p.input, 0, src, Known(60));
    }
    // Snapshot that the checks below compare against once the edit has been made.
    const RangeKoeff before = Record(p.input, p.sub, p.range);
    // Empty the driver journal so that only the calls the edit makes are counted.
    zorvex_sim_journal_clear();
    UilTestSetValue(Strip(0), KOB_kK, 1.1);
    RangeKoeff r = Record(p.input, p.sub, p.range);
    EXPECT_FLOAT_EQ(r.Kd[0], 1.1f);
    EXPECT_FLOAT_EQ(r.Kd[1], 1.1f);
    if (p.recomputed) {
        // Divisor of the source coefficient: 10 on sub 0 and the range's CalDivider on sub 1.
        const double w = p.sub == 0 ? 10 : CalDivider[p.range];
        // Ratio of the full-scale code spans above the zero code, target range over source range.
        // It scales the source coefficient to the target range.
        const double ratio = double(CalFullScaleCode[p.sub][p.range] - CalZeroCode[p.sub]) /
                             double(CalFullScaleCode[p.sub][src] - CalZeroCode[p.sub]);
        // Expected member 0 is the ratio times the source K+ (40), divided by w and by the typed
        // Kd.
        EXPECT_FLOAT_EQ(r.Kplus[0], static_cast<float>(ratio * 40 / w / 1.1f));
        // 20 is Known(40)'s K- member 0, used directly.
        EXPECT_FLOAT_EQ(r.Kminus[0], static_cast<float>(ratio * 20 / w / 1.1f)) << "K- is not divided by kN- again";
        if (p.sub == 0) {
            // 61 and 31 are member 1 of the other input's Known(60) record, always divided by 10
            // on sub 0.
            EXPECT_FLOAT_EQ(r.Kplus[1], static_cast<float>(ratio * 61 / 10 / 1.1f));
            EXPECT_FLOAT_EQ(r.Kminus[1], static_cast<float>(ratio * 31 / 10 / 1.1f));
        } else {
            // On sub 1 only member 0 is rebuilt; member 1 keeps its stored K+ and K-.
            EXPECT_FLOAT_EQ(r.Kplus[1], before.Kplus[1]);
            EXPECT_FLOAT_EQ(r.Kminus[1], before.Kminus[1]);
        }
    } else {
        // Put the old Kd back, so the memcmp shows that nothing else in the record moved.
        r.Kd[0] = before.Kd[0];
        r.Kd[1] = before.Kd[1];
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "only Kd changes";
    }
    // After the edit the strip is redrawn from the stored record, not left showing the typed
    // value.
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kpl)), Record(p.input, p.sub, p.range).Kplus[0]);
    // Exactly one waveform read: the channel is measured once after the edit.
    EXPECT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), 1u) << "the channel is measured again";
}

// Range 7 is the one case without recomputation; ranges 8 and 10 cover sub 0 on both inputs and
// range 9 covers sub 1. Each case's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Ranges, KdEditTest,
                         ::testing::Values(KdCase{"LowRange", 0, 0, 7, false}, KdCase{"ObTenVolts", 0, 0, 8, true},
                                           KdCase{"ObFiftyVolts", 1, 0, 10, true},
                                           KdCase{"CbTwentyFiveVolts", 0, 1, 9, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A value typed into N0 and whether the edit should store it.
struct ZeroCase {
    int typed;
    bool stored;
};

class ZeroEditTest : public EditTest, public ::testing::WithParamInterface<ZeroCase> {};

// N0 takes a 12-bit DAC code. By the cases below, 0 through 4095 is stored in both members and
// 4096 or more is refused.
TEST_P(ZeroEditTest, StoresADacCodeAndRefusesAnythingElse)
{
    const ZeroCase p = GetParam();
    EnterTechMode({{0, 0}});
    SetRecord(0, 0, 7, Known(5));
    setKoeff(0);
    zorvex_sim_journal_clear();
    UilTestSetValue(Strip(0), KOB_N0, p.typed);
    const RangeKoeff r = Record(0, 0, 7);
    if (p.stored) {
        // A stored code goes to both members, not only to the one the switch shows.
        EXPECT_EQ(r.No[0], p.typed);
        EXPECT_EQ(r.No[1], p.typed);
        EXPECT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), 1u);
    } else {
        EXPECT_EQ(r.No[0], 1900);
        // A refused code leaves the record at Known's 1900 and redraws the field with it, without
        // a single driver call.
        EXPECT_EQ(UilTestValue(Strip(0), KOB_N0), 1900) << "the stored code is shown again";
        EXPECT_TRUE(TelvikJournal().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ZeroEditTest,
                         ::testing::Values(ZeroCase{0, true}, ZeroCase{2100, true}, ZeroCase{4095, true},
                                           ZeroCase{4096, false}, ZeroCase{70000, false}));

// K+ and K- edits always write member 0, even while the switch shows member 1.
TEST_F(EditTest, KPlusGoesToMemberZeroWhateverTheSwitchShows)
{
    EnterTechMode({{0, 0}});
    SetRecord(0, 0, 7, Known(5));
    UilTestToggle(Strip(0), KOB_BINARYSWITCH);   // member 1 shown
    UilTestSetValue(Strip(0), KOB_Kpl, 12.5);
    UilTestSetValue(Strip(0), KOB_Kmn, 7.25);
    const RangeKoeff r = Record(0, 0, 7);
    EXPECT_FLOAT_EQ(r.Kplus[0], 12.5f);
    EXPECT_FLOAT_EQ(r.Kminus[0], 7.25f);
    // Member 1 keeps Known(5)'s value 6.
    EXPECT_FLOAT_EQ(r.Kplus[1], 6.0f);
    // The field keeps the typed value until a redraw; setKoeff then shows member 1 again because
    // the selector still points at it.
    EXPECT_DOUBLE_EQ(UilTestValue(Strip(0), KOB_Kpl), 12.5) << "the typed value until the next redraw";
    setKoeff(0);
    EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_Kpl)), 6.0f);
}

// K+ and K- are codes per volt: zero or a negative value is refused with a box
// and the field shows the stored coefficient again, and so is a value the field
// shows as zero at its four decimals; a value beyond the field's range is
// clamped and stored as the field shows it.
struct CoefficientCase {
    const char *name;
    // The field edited, KOB_Kpl or KOB_Kmn.
    int control;
    double typed;
    // Whether the typed value reaches member 0. When false, a box is expected and the record must
    // not change.
    bool stored;
    float expected;   // member 0 afterwards
};

class CoefficientEditTest : public EditTest, public ::testing::WithParamInterface<CoefficientCase> {};

TEST_P(CoefficientEditTest, StoresOnlyAPositiveCoefficient)
{
    const CoefficientCase p = GetParam();
    EnterTechMode({{0, 0}});
    SetRecord(0, 0, 7, Known(5));
    UilTestToggle(Strip(0), KOB_BINARYSWITCH);   // member 1 shown
    const RangeKoeff before = Record(0, 0, 7);
    // The value the field shows before the edit: member 1, because the switch was toggled. A
    // refused edit must show it again.
    const float shown = p.control == KOB_Kpl ? before.Kplus[1] : before.Kminus[1];
    // The expected box is registered before the edit. Its text must contain the coefficient's
    // name.
    if (!p.stored)
        UilTestExpectMessage("Сообщение оператору", p.control == KOB_Kpl ? "K+" : "K-");
    zorvex_sim_journal_clear();
    UilTestSetValue(Strip(0), p.control, p.typed);
    // Every expected box has been shown.
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    const RangeKoeff r = Record(0, 0, 7);
    // For refused cases, expected is Known(5)'s member 0: 5 for K+ and 2.5 for K-.
    EXPECT_FLOAT_EQ((p.control == KOB_Kpl ? r.Kplus : r.Kminus)[0], p.expected);
    if (p.stored) {
        EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), p.control)), p.expected) << "the field shows it";
        EXPECT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), 1u);
    } else {
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), p.control)), shown) << "the stored value again";
        EXPECT_TRUE(TelvikJournal().empty()) << "nothing re-measured";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoefficientEditTest,
    ::testing::Values(CoefficientCase{"KplusZero", KOB_Kpl, 0.0, false, 5.0f},
                      CoefficientCase{"KplusNegative", KOB_Kpl, -100.0, false, 5.0f},
                      CoefficientCase{"KminusNegative", KOB_Kmn, -0.5, false, 2.5f},
                      CoefficientCase{"KminusInfinite", KOB_Kmn, -HUGE_VAL, false, 2.5f},
                      CoefficientCase{"KplusTooLargeIsClamped", KOB_Kpl, 1e9, true, 99999.0f},
                      CoefficientCase{"KplusLowRange", KOB_Kpl, 32765.693, true, 32765.693f},
                      CoefficientCase{"KminusSmall", KOB_Kmn, 0.0125, true, 0.0125f},
                      CoefficientCase{"KplusShownAsZero", KOB_Kpl, 0.00001, false, 5.0f},
                      CoefficientCase{"KplusTinyShownAsZero", KOB_Kpl, 1e-40, false, 5.0f},
                      CoefficientCase{"KminusJustBelowTheLastPlace", KOB_Kmn, 0.000049, false, 2.5f},
                      CoefficientCase{"KminusTheLastPlace", KOB_Kmn, 0.0001, true, 0.0001f},
                      CoefficientCase{"KplusRoundsUpToTheLastPlace", KOB_Kpl, 0.00006, true, 0.00006f}),
    [](const auto &info) { return std::string(info.param.name); });

// "Shown as zero" is the field's own precision: with six decimals 0.00001 shows, and is stored.
TEST_F(EditTest, AZeroIsWhatTheFieldShowsAtItsOwnPrecision)
{
    // Same rule as the cases above, but the precision is raised to six decimals first.
    EnterTechMode({{0, 0}});
    SetRecord(0, 0, 7, Known(5));
    SetCtrlAttribute(Strip(0), KOB_Kpl, ATTR_PRECISION, 6);
    // At six places 0.00001 shows as 0.000010, so it is positive on screen and stored.
    UilTestSetValue(Strip(0), KOB_Kpl, 0.00001);
    EXPECT_FLOAT_EQ(Record(0, 0, 7).Kplus[0], 0.00001f);
    UilTestExpectMessage("Сообщение оператору", "K+");
    // 1e-7 rounds to zero at six places, so the box registered above appears and the record keeps
    // 0.00001.
    UilTestSetValue(Strip(0), KOB_Kpl, 0.0000001);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_FLOAT_EQ(Record(0, 0, 7).Kplus[0], 0.00001f) << "refused below the sixth place";
}

// The Kd field's limits are kKdMin and kKdMax. A typed value beyond them is clamped, and the
// record and the field agree on the clamped value.
TEST_F(EditTest, KdIsClampedToWhatItsFieldShowsAtOnce)
{
    EnterTechMode({{0, 0}});
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Strip(0), KOB_kK, ATTR_MIN_VALUE), kKdMin);
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Strip(0), KOB_kK, ATTR_MAX_VALUE), kKdMax);
    for (double typed : {9.99, 0.5}) {
        UilTestSetValue(Strip(0), KOB_kK, typed);
        const float kd = Record(0, 0, 7).Kd[0];
        // 9.99 lies above the maximum and 0.5 below the minimum, so each lands on the nearer
        // limit.
        EXPECT_FLOAT_EQ(kd, static_cast<float>(typed > 1 ? kKdMax : kKdMin));
        EXPECT_FLOAT_EQ(static_cast<float>(UilTestValue(Strip(0), KOB_kK)), kd);
    }
}

// A driver fault anywhere in the re-measurement after an edit: the operator
// sees no box and keeps the edit; the re-measurement ends at the failing call,
// and nothing after it reaches the driver: the generator is left as far as the
// steps went, not sent back to its strip.
class ReMeasureFaultTest : public EditTest, public ::testing::WithParamInterface<const char *> {};

// Each case makes one driver call of the re-measurement fail once and checks that the edit
// survives it.
TEST_P(ReMeasureFaultTest, KeepsTheEditShowsNothingAndEndsAtTheFailingCall)
{
    const std::string function = GetParam();
    EnterTechMode({{0, 0}});
    // The count of 1 makes only the next call of that function return the error.
    zorvex_sim_inject_status(function.c_str(), ZORVEX_ERROR_PARAMETER(5), 1);
    zorvex_sim_journal_clear();
    UilTestSetValue(Strip(0), KOB_Kpl, 33.0);
    // The coefficient is stored before the re-measurement, so a later failure does not undo it.
    EXPECT_FLOAT_EQ(Record(0, 0, 7).Kplus[0], 33.0f);
    // The failure code is kept in TestStatus without any box (checked below).
    EXPECT_EQ(TestStatus, ZORVEX_ERROR_PARAMETER(5));
    const std::vector<std::string> calls = TelvikJournal();
    ASSERT_FALSE(calls.empty());
    // rfind at position 0 is a prefix test: the last journal line must be the failing call itself.
    EXPECT_EQ(calls.back().rfind(function + "(", 0), 0u) << "nothing after the failing call: " << calls.back();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

// substr(7) strips the seven-character "zorvex_" prefix to make the test name.
INSTANTIATE_TEST_SUITE_P(Calls, ReMeasureFaultTest,
                         ::testing::Values("zorvex_ConfigMode", "zorvex_ConfigTime", "zorvex_ConfigG",
                                           "zorvex_ConfigInput", "zorvex_CTTrigger", "zorvex_Trigger",
                                           "zorvex_ReadWaveform_Real"),
                         [](const auto &info) { return std::string(info.param).substr(7); });

// The re-measurement after an edit configures the generator for the channel's
// range (1 V for the 10 V range): when it ends, the generator is back on what
// the strip CLBR shows, as after a calibration run, whichever coefficient was
// edited and whatever the strip shows.
struct TypedEdit {
    // One accepted edit: its name for test names, the strip field and the value typed.
    const char *name;
    int control;
    double typed;
};

struct StripSetting {
    const char *name;
    // A CLBR state to restore: the generator range, the mode button pressed and, for the check
    // mode, the code sent.
    int range, button, code;
};

// PrintTo overloads let gtest print parameters by name instead of as raw bytes.
void PrintTo(const TypedEdit &e, std::ostream *os) { *os << e.name << " " << e.typed; }
void PrintTo(const StripSetting &s, std::ostream *os) { *os << s.name; }

// Four accepted edits, one for each editable strip field. The other tests reuse them.
const TypedEdit kTypedEdits[] = {{"Kplus", KOB_Kpl, 81.44}, {"Kminus", KOB_Kmn, 40.5}, {"Kd", KOB_kK, 1.05},
                                 {"N0", KOB_N0, 1990}};
const StripSetting kStripSettings[] = {{"CodeOn100mV", 0, CLBR_PROVERKA, 756},
                                       {"CodeOnTheMeasurementsRange", 3, CLBR_PROVERKA, 300},
                                       {"PlusCodeOn2500mV", 4, CLBR_Umax, 0},
                                       {"MinusCodeOn5V", 5, CLBR_Umin, 0},
                                       {"OffsetOn500mV", 2, CLBR_Uo, 0}};

class GeneratorAfterEditTest : public EditTest,
                               public ::testing::WithParamInterface<std::tuple<TypedEdit, StripSetting>> {};

TEST_P(GeneratorAfterEditTest, HoldsWhatItsStripShows)
{
    const auto [edit, setting] = GetParam();
    EnterTechMode({{0, 0}});
    // Range 8 is the 10 V range, whose re-measurement drives the generator on its 1 V range.
    SelChannel(0)->range = 8;
    setKoeff(0);
    // Sets the CLBR strip and returns the codes that the generator must hold after the edit.
    const GeneratorStrip strip = SetGeneratorStrip(setting.range, setting.button, setting.code);
    zorvex_sim_journal_clear();
    // The variable makes the simulated bench meter print the output to stderr on each DAC change;
    // without it the meter is silent.
    setenv("TELVIK_BENCH_METER", "1", 1);
    testing::internal::CaptureStderr();
    UilTestSetValue(Strip(0), edit.control, edit.typed);
    const std::string printed = testing::internal::GetCapturedStderr();
    unsetenv("TELVIK_BENCH_METER");
    ASSERT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), 1u) << "the edit is measured again";
    const std::vector<std::string> ranges = TelvikJournal("zorvex_ConfigG(");
    ASSERT_FALSE(ranges.empty());
    // The first generator-range call names the session and then 3, 2, 0. Range 3 is the one the
    // volt tests convert at 1.0 V.
    EXPECT_EQ(ranges.front().rfind("zorvex_ConfigG(" + std::to_string(Session()) + ", 3, 2, 0,", 0), 0u)
        << "measured with the generator on the 1 V range: " << ranges.front();

    // After the re-measurement the generator is back on the strip's codes.
    ExpectGeneratorOnItsStrip(strip);
    // The meter at the output last shows the generator on its strip's codes.
    char meter[64];
    // The expected last meter line, built from the strip's signal and offset codes.
    std::snprintf(meter, sizeof meter, "(код %d, смещение %d)\n", strip.signalCode, strip.offsetCode);
    ASSERT_GE(printed.size(), std::strlen(meter)) << printed;
    // Only the tail is compared, because the meter also prints while the re-measurement drives the
    // generator.
    EXPECT_EQ(printed.substr(printed.size() - std::strlen(meter)), meter) << printed;
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

// Every edit is combined with every strip setting: 4 × 5 = 20 cases, named Edit_Setting.
INSTANTIATE_TEST_SUITE_P(Edits, GeneratorAfterEditTest,
                         ::testing::Combine(::testing::ValuesIn(kTypedEdits), ::testing::ValuesIn(kStripSettings)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A fault that stays on the mode and generator calls: each edit ends at the
// first of them, silently, however often the operator types.
TEST_F(EditTest, APersistentGeneratorFaultEndsEveryEditWithoutABox)
{
    EnterTechMode({{0, 0}});
    // A count of -1 keeps the error on every call of these four functions until the injections are
    // cleared.
    for (const char *function : {"zorvex_ConfigMode", "zorvex_ConfigG", "zorvex_CapCodG", "zorvex_CapOffG"})
        zorvex_sim_inject_status(function, ZORVEX_ERROR_PARAMETER(5), -1);
    for (const TypedEdit &edit : kTypedEdits) {
        SCOPED_TRACE(edit.name);
        zorvex_sim_journal_clear();
        UilTestSetValue(Strip(0), edit.control, edit.typed);
        EXPECT_EQ(TestStatus, ZORVEX_ERROR_PARAMETER(5));
        // The whole journal is the single mode call with its session, argument 2 and the returned
        // status: the edit goes no further.
        EXPECT_EQ(TelvikJournal(), (std::vector<std::string>{"zorvex_ConfigMode(" + std::to_string(Session()) +
                                                              ", 2) = " +
                                                              std::to_string(ZORVEX_ERROR_PARAMETER(5))}));
    }
    // Clear the injections so that the remaining checks and the teardown reach a working driver.
    zorvex_sim_clear_injections();
    // The K+ edit of kTypedEdits is stored even though every re-measurement failed.
    EXPECT_FLOAT_EQ(Record(0, 0, 7).Kplus[0], 81.44f);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

// CLBR adjusts the first open module's generator only: an edit of another
// module's channel measures that module and leaves the first one's generator
// as its strip set it, without a call to it.
class SecondModuleEditTest : public EditTest, public ::testing::WithParamInterface<TypedEdit> {};

// With the channel on the second module, the first module gets no call at all.
TEST_P(SecondModuleEditTest, LeavesTheFirstModulesGeneratorAlone)
{
    const TypedEdit edit = GetParam();
    // The third argument puts the selected channel on the second open instrument; the assertion
    // checks this.
    EnterTechMode({{0, 0}}, true, 1);
    ASSERT_EQ(ChannelInstrument(SelChannel(0)), OpenInstrument(1));
    SelChannel(0)->range = 8;
    setKoeff(0);
    const GeneratorStrip strip = SetGeneratorStrip(0, CLBR_PROVERKA, 756);
    zorvex_sim_journal_clear();
    UilTestSetValue(Strip(0), edit.control, edit.typed);
    // The session number in the filter makes sure the waveform read went to the second module.
    ASSERT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(" + std::to_string(Session(1)) + ",").size(), 1u)
        << "the edited channel's module is measured again";
    EXPECT_EQ(CallsOn(Session(0)), std::vector<std::string>{}) << "nothing is sent to the first module";
    ExpectGeneratorOnItsStrip(strip);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, SecondModuleEditTest, ::testing::ValuesIn(kTypedEdits),
                         [](const auto &info) { return std::string(info.param.name); });

// Ring value 2 on panel 20 moves a 7-range channel to 8 and swaps the range ring for its other
// variant; going back to 0 keeps range 8.
TEST_F(EditTest, CalibrationThreeRaisesTheActiveChannelToTenVolts)
{
    EnterTechMode({{0, 0}});
    SelChannel(0)->range = 7;
    UilTestSetValue(Panels[20], PP_RING, 2);
    EXPECT_EQ(SelChannel(0)->range, 8);
    EXPECT_EQ(UilTestAttr(Strip(0), KOB_DIAPAZON_3, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttr(Strip(0), KOB_DIAPAZON, ATTR_VISIBLE), 0);
    UilTestSetValue(Panels[20], PP_RING, 0);
    EXPECT_EQ(SelChannel(0)->range, 8);
    EXPECT_EQ(UilTestAttr(Strip(0), KOB_DIAPAZON, ATTR_VISIBLE), 1);
    // The restored ring shows the raised range, not the old 7.
    EXPECT_EQ(UilTestValue(Strip(0), KOB_DIAPAZON), 8);
}

// ---- generator -------------------------------------------------------------------------

class GeneratorTest : public EditTest {
protected:
    // The CLBR generator panel is Panels[2].
    int Clbr() const { return Panels[2]; }
    // Select a generator range and drain the events, so that its callback has run and sent its
    // calls.
    void ChooseRange(int g)
    {
        UilTestSetValue(Clbr(), CLBR_DIAPAZON, g);
        UilTestDrain();
    }
    // Journal lines of the signal-code calls, in order.
    static std::vector<std::string> Codes() { return TelvikJournal("zorvex_CapCodG("); }
};

TEST_F(GeneratorTest, ARangeShowsItsCodesAndSelectsTheOffsetAdjustment)
{
    EnterTechMode({{0, 0}});
    // Range 4 gets offset 2040, plus code 1001 and minus code 23.
    WriteGenCodes(Block(), 4, GenCodes{2040, 1001, 23});
    zorvex_sim_journal_clear();
    ChooseRange(4);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KODUo), 2040);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KODUmax), 1001);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KODUmin), 23);
    // The voltage field reaches what codes 1023 and 0 give with these scale codes, beyond +-2.5 V.
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Clbr(), CLBR_U, ATTR_MAX_VALUE), GenVoltsOfCode(1023, 1001, 23, 2.5, 4));
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Clbr(), CLBR_U, ATTR_MIN_VALUE), GenVoltsOfCode(0, 1001, 23, 2.5, 4));
    // Worked: code 1023 lies 511 above the midcode 512 against a plus span of 1001-512 = 489, and
    // code 0 lies 512 below it against a minus span of 512-23 = 489.
    EXPECT_NEAR(UilTestAttrDouble(Clbr(), CLBR_U, ATTR_MAX_VALUE), 511.0 / 489 * 2.5, 1e-4);
    EXPECT_NEAR(UilTestAttrDouble(Clbr(), CLBR_U, ATTR_MIN_VALUE), -512.0 / 489 * 2.5, 1e-4);
    // One step of the voltage field is the range's 2.5 V over 1024 codes.
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Clbr(), CLBR_U, ATTR_INCR_VALUE), 2.5 / 1024);
    // Choosing a range presses the offset button: the offset code is editable and the signal code
    // is dimmed.
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_Uo), 1);
    EXPECT_EQ(UilTestAttr(Clbr(), CLBR_KODUo, ATTR_DIMMED), 0);
    EXPECT_EQ(UilTestAttr(Clbr(), CLBR_KOD, ATTR_DIMMED), 1);
    const auto codes = Codes();
    ASSERT_FALSE(codes.empty());
    // The last signal-code call sends 512, the code of 0 V.
    EXPECT_NE(codes.back().find(", 512)"), std::string::npos);
    // The range's stored offset code goes to the generator.
    EXPECT_NE(TelvikJournal("zorvex_CapOffG(").back().find(", 2040)"), std::string::npos);
}

struct VoltCase {
    double volts;
    int code;
};

class GeneratorVoltsTest : public GeneratorTest, public ::testing::WithParamInterface<VoltCase> {};

// In the check mode, a typed voltage sends its code, the code typed back shows that voltage, and
// the block stays untouched.
TEST_P(GeneratorVoltsTest, AVoltageSendsItsCodeAndTheCodeShowsTheVoltage)
{
    const VoltCase p = GetParam();
    EnterTechMode({{0, 0}});
    WriteGenCodes(Block(), 3, GenCodes{2047, 1000, 24});
    // Range 3 with plus 1000 and minus 24 gives 488 codes per volt each side, for example 0.5 V →
    // 512 + 244 = 756.
    ChooseRange(3);
    // The check mode makes the voltage and code fields the ones that drive the generator.
    UilTestCommit(Clbr(), CLBR_PROVERKA);
    const std::vector<uint8_t> before = BlockBytes();
    zorvex_sim_journal_clear();
    UilTestSetValue(Clbr(), CLBR_U, p.volts);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KOD), p.code);
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_NE(Codes()[0].find(", " + std::to_string(p.code) + ")"), std::string::npos) << Codes()[0];
    UilTestSetValue(Clbr(), CLBR_KOD, p.code);
    // The tolerance is one code step, 1/488 V.
    EXPECT_NEAR(UilTestValue(Clbr(), CLBR_U), p.volts, 1.0 / 488);
    EXPECT_EQ(GenCodeOfVolts(UilTestValue(Clbr(), CLBR_U), 1000, 24, 1.0), p.code) << "the reverse conversion";
    EXPECT_EQ(BlockBytes(), before) << "voltage and code fields never change the block";
}

INSTANTIATE_TEST_SUITE_P(OneVolt, GeneratorVoltsTest,
                         ::testing::Values(VoltCase{0.5, 756}, VoltCase{-0.5, 268}, VoltCase{0.0, 512},
                                           VoltCase{1.0, 1000}, VoltCase{-1.0, 24}));

// Every code of every range, through the code field: the voltage shown (as the
// field's four decimals show it) converts forward to that very code, and
// voltages beyond +-range are shown as they are.
TEST_F(GeneratorTest, EveryCodeShowsAVoltageThatConvertsBackToIt)
{
    EnterTechMode({{0, 0}});
    const GenCodes odd[] = {{2047, 1000, 24}, {2047, 1023, 0}, {2047, 990, 0}, {2047, 1001, 23}, {2047, 700, 300}};
    // Six ranges, each tried with the block's own scale codes and then with one of the odd sets.
    for (int g = 0; g < 6; ++g)
        for (const GenCodes &set : {ReadGenCodes(Block(), g), odd[g % 5]}) {
            WriteGenCodes(Block(), g, set);
            ChooseRange(g);
            UilTestCommit(Clbr(), CLBR_PROVERKA);
            int beyond = 0;
            for (int code = 0; code <= 1023; ++code) {
                UilTestSetValue(Clbr(), CLBR_KOD, code);
                const double u = UilTestValue(Clbr(), CLBR_U);
                // Rounded to the four decimals the field shows, as an operator would type it back.
                const double asShown = std::round(u * 1e4) / 1e4;
                ASSERT_EQ(GenCodeOfVolts(asShown, set.plusCode, set.minusCode, GenRanges[g]), code)
                    << "range " << g << " codes " << set.plusCode << "/" << set.minusCode << " shows " << u;
                // Counts codes whose voltage lies outside ±range.
                beyond += std::fabs(u) > GenRanges[g];
            }
            // When a scale code stops short of 1023 or 0, the end codes map beyond the range, so
            // at least one code must be counted.
            if (set.plusCode < 1023 || set.minusCode > 0) {
                EXPECT_GT(beyond, 0) << "range " << g;
            }
        }
    // The conversion alone for further scale codes on every range, a minus code of 0 among them.
    for (int g = 0; g < 6; ++g)
        for (const GenCodes &set : odd)
            for (const GenCodes &more : {set, GenCodes{2047, 1001, 0}, GenCodes{2047, 1010, 26}})
                for (int code = 0; code <= 1023; ++code) {
                    // The last argument is the number of decimals the result is rounded to.
                    const double u = GenVoltsOfCode(code, more.plusCode, more.minusCode, GenRanges[g], 4);
                    ASSERT_EQ(GenCodeOfVolts(u, more.plusCode, more.minusCode, GenRanges[g]), code)
                        << "range " << g << " codes " << more.plusCode << "/" << more.minusCode;
                    ASSERT_DOUBLE_EQ(u, std::round(u * 1e4) / 1e4) << "four decimals, as the field shows it";
                }
}

TEST_F(GeneratorTest, TheShownVoltageMatchesTheMeterBeyondTheCalibrationPoints)
{
    EnterTechMode({{0, 0}});
    ChooseRange(0);
    UilTestCommit(Clbr(), CLBR_PROVERKA);
    const GenCodes codes = ReadGenCodes(Block(), 0);
    // The block's plus code must stop below 1023, so that code 1023 lies beyond the calibration
    // point.
    ASSERT_LT(codes.plusCode, 1023);
    setenv("TELVIK_BENCH_METER", "1", 1);
    testing::internal::CaptureStderr();
    UilTestSetValue(Clbr(), CLBR_KOD, 1023);
    const std::string printed = testing::internal::GetCapturedStderr();
    unsetenv("TELVIK_BENCH_METER");
    // The last meter line holds the output after the final DAC change; the number follows its
    // label.
    const size_t at = printed.rfind("Uвых ");
    ASSERT_NE(at, std::string::npos) << printed;
    const double meter = std::strtod(printed.c_str() + at + std::strlen("Uвых "), nullptr);
    const double shown = UilTestValue(Clbr(), CLBR_U);
    // A voltage clipped to the range limit would disagree with the meter; the 0.1 bound checks it
    // is not clipped.
    EXPECT_GT(shown, 0.1) << "not held at the range";
    EXPECT_NEAR(shown, meter, 0.002) << printed;
    // Typed back, the shown voltage sends code 1023 again.
    zorvex_sim_journal_clear();
    // The shown voltage typed back must convert to the same code, with no clipping in either
    // direction.
    UilTestSetValue(Clbr(), CLBR_U, shown);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KOD), 1023);
    EXPECT_NE(Codes().back().find(", 1023)"), std::string::npos);
}

TEST_F(GeneratorTest, TheDimmedVoltageFollowsTheCodesOfEveryMode)
{
    EnterTechMode({{0, 0}});
    WriteGenCodes(Block(), 3, GenCodes{2047, 1000, 24});
    WriteGenCodes(Block(), 5, GenCodes{2047, 980, 40});
    ChooseRange(3);
    UilTestCommit(Clbr(), CLBR_PROVERKA);
    // Code 900 is sent in the check mode; the voltage field then only follows it.
    UilTestSetValue(Clbr(), CLBR_KOD, 900);
    UilTestCommit(Clbr(), CLBR_Umax);
    // In the plus mode the voltage is dimmed and is recomputed from code 900 through the new plus
    // code 950.
    UilTestSetValue(Clbr(), CLBR_KODUmax, 950);
    EXPECT_EQ(UilTestAttr(Clbr(), CLBR_U, ATTR_DIMMED), 1);
    EXPECT_DOUBLE_EQ(UilTestValue(Clbr(), CLBR_U), GenVoltsOfCode(900, 950, 24, 1.0, 4)) << "the new plus code";
    UilTestCommit(Clbr(), CLBR_Umin);
    EXPECT_DOUBLE_EQ(UilTestValue(Clbr(), CLBR_U), GenVoltsOfCode(900, 950, 24, 1.0, 4));
    // Changing the range recomputes the voltage with that range's scale codes (980/40) and its 5 V
    // span.
    ChooseRange(5);
    EXPECT_DOUBLE_EQ(UilTestValue(Clbr(), CLBR_U), GenVoltsOfCode(900, 980, 40, 5.0, 4)) << "the new range";
    EXPECT_EQ(UilTestAttr(Clbr(), CLBR_U, ATTR_DIMMED), 1);
}

TEST_F(GeneratorTest, TheReverseConversionNeverDividesByZero)
{
    // A scale code of 512 converts every voltage of its side to 512: the other side's code is used.
    EXPECT_DOUBLE_EQ(GenVoltsOfCode(512, 512, 512, 1.0, 4), 0.0);
    EXPECT_DOUBLE_EQ(GenVoltsOfCode(700, 512, 512, 1.0, 4), 0.0);
    // A plus code of 512 leaves the plus side no span, so 700 converts to 0 rather than dividing
    // by zero.
    EXPECT_DOUBLE_EQ(GenVoltsOfCode(700, 512, 24, 1.0, 4), 0.0) << "no voltage gives 700 with these codes";
    EXPECT_DOUBLE_EQ(GenVoltsOfCode(300, 1000, 512, 1.0, 4), 0.0);
    // Worked: 300 is below 512 and uses the minus span 512-24 = 488, giving (300-512)/488 V.
    EXPECT_NEAR(GenVoltsOfCode(300, 512, 24, 1.0, 4), -212.0 / 488, 1e-4);
    EXPECT_NEAR(GenVoltsOfCode(700, 1000, 512, 1.0, 4), 188.0 / 488, 1e-4);
    // 0 V is the midcode 512 at every range span from 0.1 to 0.6.
    for (int g = 0; g < 6; ++g) EXPECT_EQ(GenCodeOfVolts(0.0, 1000, 24, 0.1 * (g + 1)), 512);
}

// Each code field writes only the current range's entry of the block and sends offset changes to
// the generator.
TEST_F(GeneratorTest, CodeFieldsStoreTheirRangeOnly)
{
    EnterTechMode({{0, 0}});
    ChooseRange(2);
    const GenCodes other = ReadGenCodes(Block(), 1);
    UilTestCommit(Clbr(), CLBR_Umax);
    // The mode buttons act as a radio group: pressing the active one again does not release it.
    UilTestCommit(Clbr(), CLBR_Umax);
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_Umax), 1) << "pressed twice stays on";
    EXPECT_EQ(UilTestAttr(Clbr(), CLBR_KODUo, ATTR_DIMMED), 1);
    UilTestSetValue(Clbr(), CLBR_KODUmax, 1003);
    UilTestCommit(Clbr(), CLBR_Umin);
    UilTestSetValue(Clbr(), CLBR_KODUmin, 21);
    UilTestCommit(Clbr(), CLBR_Uo);
    UilTestSetValue(Clbr(), CLBR_KODUo, 2001);
    const GenCodes g = ReadGenCodes(Block(), 2);
    EXPECT_EQ(g.plusCode, 1003);
    EXPECT_EQ(g.minusCode, 21);
    EXPECT_EQ(g.offsetCode, 2001);
    const GenCodes after = ReadGenCodes(Block(), 1);
    // Range 1's entry is unchanged byte for byte.
    EXPECT_EQ(std::memcmp(&after, &other, sizeof other), 0);
    ZorvexSimGenerator state{};
    // The simulated generator of module 0 holds the new offset, and its signal is at the midcode.
    ASSERT_EQ(zorvex_sim_generator_state(0, &state), 0);
    EXPECT_EQ(state.offsetCode, 2001);
    EXPECT_EQ(state.signalCode, 512);
}

// A driver fault in the generator adjustment: one box naming the failing call.
struct GeneratorFault {
    // Describes the case; only PrintTo uses it.
    const char *operatorSees;
    const char *function;
    // What the operator does after the failure is injected.
    enum Action { TypeVoltage, ChooseAnotherRange, OffsetButton } action;
};

void PrintTo(const GeneratorFault &f, std::ostream *os) { *os << f.function << ": " << f.operatorSees; }

class GeneratorFaultTest : public GeneratorTest, public ::testing::WithParamInterface<GeneratorFault> {};

TEST_P(GeneratorFaultTest, ShowsOneBoxPerFailingCall)
{
    const GeneratorFault f = GetParam();
    EnterTechMode({{0, 0}});
    ChooseRange(0);
    // The offset case starts in the plus mode, so that pressing the offset button is a mode
    // change.
    UilTestCommit(Clbr(), f.action == GeneratorFault::OffsetButton ? CLBR_Umax : CLBR_PROVERKA);
    UilTestDrain();
    zorvex_sim_inject_status(f.function, ZORVEX_ERROR_PARAMETER(1), 1);
    // The box's text must name the failing function.
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", f.function);
    switch (f.action) {
    case GeneratorFault::TypeVoltage: UilTestSetValue(Clbr(), CLBR_U, 0.05); break;
    case GeneratorFault::ChooseAnotherRange: ChooseRange(3); break;
    case GeneratorFault::OffsetButton: UilTestCommit(Clbr(), CLBR_Uo); break;
    }
    UilTestDrain();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    // The failure is kept in Status, not in TestStatus as the strip edits keep theirs.
    EXPECT_EQ(Status, ZORVEX_ERROR_PARAMETER(1)) << "the failure is the status of record";
    // A range change shows the new range's block codes even when the generator refused it.
    const int shownRange = f.action == GeneratorFault::ChooseAnotherRange ? 3 : 0;
    EXPECT_EQ(UilTestValue(Clbr(), CLBR_KODUo), ReadGenCodes(Block(), shownRange).offsetCode)
        << "the fields show the codes of the range chosen, as the block holds them";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, GeneratorFaultTest,
    ::testing::Values(
        GeneratorFault{"a voltage whose code the generator refuses: one box", "zorvex_CapCodG",
                       GeneratorFault::TypeVoltage},
        GeneratorFault{"a generator range the generator refuses: one box, the range's codes shown",
                       "zorvex_ConfigG", GeneratorFault::ChooseAnotherRange},
        GeneratorFault{"an offset code the generator refuses: one box, the code kept in the block",
                       "zorvex_CapOffG", GeneratorFault::OffsetButton}),
    [](const auto &info) { return std::string(info.param.function).substr(7); });

TEST_F(GeneratorTest, TheBenchMeterPrintsTheOutputOnEveryDacChange)
{
    EnterTechMode({{0, 0}});
    ChooseRange(3);
    UilTestCommit(Clbr(), CLBR_PROVERKA);
    setenv("TELVIK_BENCH_METER", "1", 1);
    testing::internal::CaptureStderr();
    UilTestSetValue(Clbr(), CLBR_U, 0.5);
    UilTestSetValue(Clbr(), CLBR_U, -0.25);
    const std::string printed = testing::internal::GetCapturedStderr();
    unsetenv("TELVIK_BENCH_METER");
    // The simulated output now holds the last value sent, near -0.25 V.
    const double first = zorvex_sim_generator_volts(0, 0);
    EXPECT_NEAR(first, -0.25, 0.01);
    size_t lines = 0;
    for (char c : printed) lines += c == '\n';
    // One meter line for each of the two DAC changes.
    EXPECT_EQ(lines, 2u) << printed;
    char expected[64];
    // The meter prints the output signed with six decimals.
    std::snprintf(expected, sizeof expected, "%+.6f", first);
    EXPECT_NE(printed.find(expected), std::string::npos) << printed;
    testing::internal::CaptureStderr();
    UilTestSetValue(Clbr(), CLBR_U, 0.5);
    // Once the variable is unset, nothing is printed on stderr.
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty()) << "silent without the variable";
}

// ---- EEPROM ------------------------------------------------------------------------------

class EepromTest : public EditTest {
protected:
    // Presses the EEPROM toolbar item and drains the events, so that the whole store runs.
    static void Press() { UilTestToolbar(pTools[kToolEeprom].toolbar, 1); UilTestDrain(); }
    // Bytes of the simulated EEPROM image file of a module; empty when no file exists.
    std::vector<uint8_t> ImageFile(int module)
    {
        char path[1024];
        zorvex_sim_eeprom_path(module, path);
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // -1 stays when the toolbar query leaves the value unset.
    static int ButtonShown()
    {
        int v = -1;
        Toolbar_GetItemVal(pTools[kToolEeprom].toolbar, 1, &v);
        return v;
    }
};

TEST_F(EepromTest, StoresTheFirstModulesBlockAndARestartReadsItBack)
{
    // Two modules are open; only the first one's block is stored.
    EnterTechMode({{0, 0}}, true);
    SetRecord(0, 0, 4, Known(17));
    WriteGenCodes(Block(), 2, GenCodes{2011, 1002, 22});
    const std::vector<uint8_t> second = BlockBytes(1);
    zorvex_sim_journal_clear();
    Press();
    // A second press rewrites the same bytes, so the stamp does not move.
    Press();   // twice: the same block, the same stamp
    uint16_t stamp;
    // The two bytes at offset 2 hold the stamp.
    std::memcpy(&stamp, Block() + 2, 2);
    EXPECT_EQ(stamp, 1024);
    // Nine bytes: the text and its terminator, from offset 4 on.
    EXPECT_EQ(std::memcmp(Block() + 4, "23/07/02", 9), 0);
    EXPECT_EQ(BlockBytes(1), second) << "the second module's block is not stamped";
    // One write for each press.
    EXPECT_EQ(TelvikJournal("zorvex_WriteFlash(").size(), 2u);
    for (const std::string &line : TelvikJournal("zorvex_reset("))
        EXPECT_EQ(line.find(std::to_string(Session(1))), std::string::npos) << "only the first module is reset";
    // The button comes back up and the wait cursor is gone after the store.
    EXPECT_EQ(ButtonShown(), 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_TRUE(ImageFile(1).empty()) << "the second module stores nothing";

    // A new bench on the same image files: the first session reads the block back.
    const std::vector<uint8_t> stored = BlockBytes();
    // Close everything and start a default two-module bench that reads the same image files.
    CloseAllModules();
    zorvex_sim_bench_default(2);
    ViSession vi = 0;
    char descriptor[256];
    ASSERT_EQ(zorvex_sim_module_info(0, nullptr, descriptor), 0);
    // Opens the first module directly through the driver, outside the application.
    ASSERT_EQ(zorvex_init(descriptor, 1, 1, &vi), 0);
    ViAddr address = nullptr;
    // The driver returns the address of its coefficient block, which must now equal the stored
    // bytes.
    ASSERT_EQ(zorvex_getKoeff(vi, &address), 0);
    const uint8_t *reread = static_cast<const uint8_t *>(address);
    EXPECT_EQ(std::vector<uint8_t>(reread, reread + stored.size()), stored);
    zorvex_close(vi);
}

TEST_F(EepromTest, AFailingStoreShowsItsBoxResetsTheModuleAndReleasesTheButton)
{
    EnterTechMode({{0, 0}});
    zorvex_sim_inject_status("zorvex_WriteFlash", ZORVEX_ERROR_EEPROM_WRITE, 1);
    // Registered before the press: the write failure must produce this one box.
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "Ошибка записи в EEPROM1");
    zorvex_sim_journal_clear();
    Press();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(TestStatus, ZORVEX_ERROR_EEPROM_WRITE);
    // The module is still reset once after the failed write.
    EXPECT_EQ(TelvikJournal("zorvex_reset(").size(), 1u);
    EXPECT_EQ(ButtonShown(), 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_TRUE(ImageFile(0).empty());
    uint16_t stamp;
    std::memcpy(&stamp, Block() + 2, 2);
    // The stamp is unchanged by the failed store.
    EXPECT_EQ(stamp, 1024) << "the stamp stays for the next press";
}

// The reset that follows the store is not checked: it fails with no box, the
// block is stored all the same and the button comes up.
TEST_F(EepromTest, AFailingResetAfterTheStoreShowsNothingAndKeepsTheStore)
{
    EnterTechMode({{0, 0}});
    zorvex_sim_inject_status("zorvex_reset", ZORVEX_ERROR_INVALID_SESSION, 1);
    zorvex_sim_journal_clear();
    Press();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_EQ(TelvikJournal("zorvex_reset(").size(), 1u);
    // TestStatus keeps the write's own success; the failed reset is not reported.
    EXPECT_EQ(TestStatus, 0) << "the store's own status";
    EXPECT_EQ(ButtonShown(), 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_FALSE(ImageFile(0).empty()) << "the block is stored";
}

TEST_F(EepromTest, WithNoOpenModuleTheButtonOnlyComesUp)
{
    EnterTechMode({{0, 0}});
    CloseAllModules();
    // Precondition: no module remains open.
    ASSERT_EQ(DOSC.nOpen, 0);
    zorvex_sim_journal_clear();
    Press();
    // With no module open the press makes no driver call at all.
    EXPECT_TRUE(ZorvexSimJournal().empty());
    EXPECT_EQ(ButtonShown(), 0);
}

TEST_F(EditTest, SetListNewCopiesTheRingLabels)
{
    EnterTechMode({{0, 0}});
    // Copies the first six labels of the CLBR range ring into the list on panel 5.
    SetListNew(Panels[2], CLBR_DIAPAZON, Panels[5], SI_LISTSV, 6);
    const auto items = UilTestListItems(Panels[5], SI_LISTSV);
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0].label, "100 мВ");
    EXPECT_EQ(items[5].label, "5 В");
}

}  // namespace
