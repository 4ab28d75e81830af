// Module-level behaviour of the driver: sessions, refusals of values out of
// range and of combinations the hardware does not have, status texts, the
// journal and status injection, the analog path's response to its DAC codes.
#include "tests/zorvex/bench_fixture.h"

#include <cstring>
#include <functional>

using namespace benchtest;

// SetUp runs the bench set-up first, then opens the session that every test here uses.
class Driver : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        vi_ = Open();
    }
    ViSession vi_ = 0;
};

TEST_F(Driver, SessionsAreAboveOneAndDistinct)
{
    // Resource names that differ only in letter case each open, giving distinct sessions on module
    // index 1.
    ViSession a = Open("VXI0::3::INSTR"), b = Open("vxi0::3::instr");
    EXPECT_GT(a, 1u);
    EXPECT_NE(a, b);
    EXPECT_NE(a, vi_);
    EXPECT_EQ(zorvex_sim_module_of_session(a), 1);
    EXPECT_EQ(zorvex_close(a), VI_SUCCESS);
    // Closing the same session a second time is refused.
    EXPECT_EQ(zorvex_close(a), ZORVEX_ERROR_INVALID_SESSION);
    EXPECT_EQ(zorvex_close(b), VI_SUCCESS);
    // Sessions 0 and 1 are refused, in line with opened sessions being above 1.
    for (ViSession bad : {0u, 1u}) EXPECT_EQ(zorvex_reset(bad), ZORVEX_ERROR_INVALID_SESSION);
}

TEST_F(Driver, OpeningUnknownOrForeignResourcesFails)
{
    // The module at address 9 reports a changed manufacturer id, so init fails the identity query;
    // address 44 has no module. On both failures init writes 0 over the preset 77.
    ZorvexSimModuleSpec foreign = ZorvexSimTelvik(0, 9);
    foreign.manfId = 0x0FFF;
    zorvex_sim_bench_add(&foreign);
    ViSession vi = 77;
    EXPECT_EQ(zorvex_init("VXI0::9::INSTR", 1, 1, &vi), ZORVEX_ERROR_ID_QUERY);
    EXPECT_EQ(vi, 0u);
    EXPECT_EQ(zorvex_init("VXI0::44::INSTR", 1, 1, &vi), ZORVEX_ERROR_RSRC_NOT_FOUND);
    EXPECT_EQ(vi, 0u);
}

TEST_F(Driver, ModuleFiguresAndRevisions)
{
    ViInt16 depth = 0;
    ASSERT_EQ(zorvex_SizeRAM_Q(vi_, &depth), VI_SUCCESS);
    EXPECT_EQ(depth, 1024);
    EXPECT_EQ(zorvex_language_support(vi_, 1), VI_SUCCESS);
    char drv[256] = "", mod[256] = "";
    ASSERT_EQ(zorvex_revision_query(0, drv, mod), VI_SUCCESS);
    EXPECT_STRNE(drv, "");
    // Without a session the module text is a fixed Russian "no session", while the driver text is
    // still filled.
    EXPECT_STREQ(mod, "нет сеанса");
    ASSERT_EQ(zorvex_revision_query(vi_, drv, mod), VI_SUCCESS);
    EXPECT_NE(std::string(mod).find("1024K"), std::string::npos);
}

TEST_F(Driver, InitWarningsKeepTheSessionOpen)
{
    ZorvexSimModuleSpec w = ZorvexSimTelvik(0, 7);
    w.initWarning = ZORVEX_WARN_FIRMWARE;
    zorvex_sim_bench_add(&w);
    ViSession vi = 0;
    // The firmware warning set in the spec comes back as init's status, and the session is still
    // opened.
    EXPECT_EQ(zorvex_init("VXI0::7::INSTR", 1, 1, &vi), static_cast<ViStatus>(0x3FFC0802));
    EXPECT_GT(vi, 1u);
    EXPECT_EQ(zorvex_close(vi), VI_SUCCESS);
    // An injected warning or error with count 1 replaces the result of the next init; only the
    // error leaves vi at 0.
    zorvex_sim_inject_status("zorvex_init", static_cast<ViStatus>(0x3FFC0801), 1);
    EXPECT_EQ(zorvex_init("VXI0::3::INSTR", 1, 1, &vi), static_cast<ViStatus>(0x3FFC0801));
    EXPECT_GT(vi, 1u);
    EXPECT_EQ(zorvex_close(vi), VI_SUCCESS);
    zorvex_sim_inject_status("zorvex_init", ZORVEX_ERROR_ID_QUERY, 1);
    EXPECT_EQ(zorvex_init("VXI0::3::INSTR", 1, 1, &vi), ZORVEX_ERROR_ID_QUERY);
    EXPECT_EQ(vi, 0u);
}

// One refusal case: a label printed on failure, the call made on the test's session, and the
// status it must return.
struct Refusal {
    const char *what;
    std::function<ViStatus(ViSession)> call;
    ViStatus expected;
};

TEST_F(Driver, ValuesAndCombinationsOutOfRangeAreRefused)
{
    // Both arrays are captured by reference by the two level cases; levels stay within the 0.25 V
    // of generator range 1, while wide goes past the 0.1 V of range 0.
    double levels[4] = {0.2, 0.25, 0, 0};
    double wide[4] = {-0.2, 0.3, 0, 0};
    // ZORVEX_ERROR_PARAMETER(n) counts the arguments after the session: the zero code 4096 is
    // CapCod's fifth, giving PARAMETER(5), and its gain code is the sixth.
    const Refusal cases[] = {
        {"zero code 4096", [](ViSession s) { return zorvex_CapCod(s, 1, 0, 0, 0, 4096, 2048); }, ZORVEX_ERROR_PARAMETER(5)},
        {"zero code -1", [](ViSession s) { return zorvex_CapCod(s, 1, 0, 0, 0, -1, 2048); }, ZORVEX_ERROR_PARAMETER(5)},
        {"gain code 4096", [](ViSession s) { return zorvex_CapCod(s, 1, 1, 1, 1, 2048, 4096); }, ZORVEX_ERROR_PARAMETER(6)},
        {"input 2 of CapCod", [](ViSession s) { return zorvex_CapCod(s, 1, 0, 2, 0, 2048, 2048); }, ZORVEX_ERROR_PARAMETER(3)},
        {"signal code 1024", [](ViSession s) { return zorvex_CapCodG(s, 1024); }, ZORVEX_ERROR_PARAMETER(1)},
        {"offset code 4096", [](ViSession s) { return zorvex_CapOffG(s, 4096); }, ZORVEX_ERROR_PARAMETER(1)},
        {"generator volts beyond the range", [](ViSession s) { return zorvex_CapUG(s, 0, 0, 0.11); }, ZORVEX_ERROR_GENERATOR_LEVELS},
        {"generator range 6", [](ViSession s) { return zorvex_CapUG(s, 0, 6, 0.0); }, ZORVEX_ERROR_PARAMETER(2)},
        {"range 11", [](ViSession s) { return zorvex_ConfigInput(s, 0, 0, 1, 0, 11, 0.0, 1); }, ZORVEX_ERROR_PARAMETER(5)},
        {"coupling 2", [](ViSession s) { return zorvex_ConfigInput(s, 0, 0, 1, 2, 7, 0.0, 1); }, ZORVEX_ERROR_PARAMETER(4)},
        {"50 Ohm on 10 V", [](ViSession s) { return zorvex_ConfigInput(s, 0, 0, 1, 0, 8, 0.0, 0); }, ZORVEX_ERROR_IMPEDANCE_RANGE},
        {"CB on 2.5 V", [](ViSession s) { return zorvex_ConfigInput(s, 1, 1, 1, 0, 6, 0.0, 1); }, ZORVEX_ERROR_SUBCHANNEL_RANGE},
        {"offset beyond the range", [](ViSession s) { return zorvex_ConfigInput(s, 0, 0, 1, 0, 2, 0.11, 1); }, ZORVEX_ERROR_OFFSET_RANGE},
        {"channel mode 3", [](ViSession s) { return zorvex_ConfigMode(s, 3); }, ZORVEX_ERROR_PARAMETER(1)},
        {"trigger source 3", [](ViSession s) { return zorvex_ConfigTrigger(s, 0, 3, 0, 0, 0, 0, 0); }, ZORVEX_ERROR_PARAMETER(2)},
        {"TTL line 8", [](ViSession s) { return zorvex_ConfigTrigger(s, 0, 5, 0, 0, 0, 1, 8); }, ZORVEX_ERROR_PARAMETER(7)},
        {"record beyond the memory", [](ViSession s) { return zorvex_ConfigTime(s, 0, 1e-8, 1025, 16); }, ZORVEX_ERROR_MEMORY_DEPTH},
        {"pre-trigger beyond the record", [](ViSession s) { return zorvex_ConfigTime(s, 0, 1e-8, 1, 1024); }, ZORVEX_ERROR_PRETRIGGER},
        {"5 ns with both inputs", [](ViSession s) { return zorvex_ConfigTime(s, 0, 5e-9, 1, 16); }, ZORVEX_ERROR_SAMPLE_INTERVAL},
        {"interval above 655.35 us", [](ViSession s) { return zorvex_ConfigTime(s, 0, 1e-3, 1, 16); }, ZORVEX_ERROR_SAMPLE_INTERVAL},
        {"generator range 6", [](ViSession s) { return zorvex_ConfigG(s, 6, 1, 0, 0.0, nullptr); }, ZORVEX_ERROR_PARAMETER(1)},
        {"generator output 3", [](ViSession s) { return zorvex_ConfigG(s, 0, 3, 0, 0.0, nullptr); }, ZORVEX_ERROR_PARAMETER(2)},
        {"generator form 3", [](ViSession s) { return zorvex_ConfigG(s, 0, 1, 3, 1e-3, nullptr); }, ZORVEX_ERROR_PARAMETER(3)},
        {"levels missing", [](ViSession s) { return zorvex_ConfigG(s, 0, 1, 2, 1e-3, nullptr); }, ZORVEX_ERROR_GENERATOR_LEVELS},
        {"levels within 0.25 V", [&](ViSession s) { return zorvex_ConfigG(s, 1, 1, 2, 1e-3, levels); }, VI_SUCCESS},
        {"levels beyond 0.1 V", [&](ViSession s) { return zorvex_ConfigG(s, 0, 1, 2, 1e-3, wide); }, ZORVEX_ERROR_GENERATOR_LEVELS},
        {"EEPROM parts 0", [](ViSession s) { return zorvex_WriteFlash(s, 0); }, ZORVEX_ERROR_PARAMETER(1)},
        {"EEPROM parts 4", [](ViSession s) { return zorvex_WriteFlash(s, 4); }, ZORVEX_ERROR_PARAMETER(1)},
        {"reference source 3", [](ViSession s) { return zorvex_ConfigGenerator(s, 3); }, ZORVEX_ERROR_PARAMETER(1)},
        {"read never armed", [](ViSession s) { double b[4]; return zorvex_ReadWaveform_Real(s, 0, nullptr, nullptr, 4, b, nullptr); }, ZORVEX_ERROR_NOT_ARMED},
        {"null ready word", [](ViSession s) { return zorvex_Ready_Q(s, nullptr); }, ZORVEX_ERROR_NULL_POINTER},
    };
    // The case label is printed with any mismatch.
    for (const Refusal &c : cases) EXPECT_EQ(c.call(vi_), c.expected) << c.what;
}

TEST_F(Driver, AcceptedLimitsOfTheInputs)
{
    // Compared with the refusals, 50 Ohm (last argument 0) is taken on range 7 but not on 8, and
    // sub-channel 1 on range 7 but not on 6.
    EXPECT_EQ(zorvex_ConfigInput(vi_, 0, 0, 1, 0, 7, 0.0, 0), VI_SUCCESS) << "50 Ohm on 5 V";
    EXPECT_EQ(zorvex_ConfigInput(vi_, 1, 1, 1, 1, 7, -5.0, 1), VI_SUCCESS) << "CB at 5 V, offset at the limit";
    EXPECT_EQ(zorvex_ConfigInput(vi_, 0, 0, 1, 0, 0, 0.025, 1), VI_SUCCESS);
    EXPECT_EQ(zorvex_CapCod(vi_, 1, 0, 0, 0, 0, 4095), VI_SUCCESS);
    EXPECT_EQ(zorvex_CapCodG(vi_, 1023), VI_SUCCESS);
    // Largest accepted interval, a full record of 1024 and a pre-trigger of 1023 * 1024 + 1023; a
    // record of 1025 and an interval of 1e-3 s are refused above.
    EXPECT_EQ(zorvex_ConfigTime(vi_, 2, 655.35e-6, 1024, 1023 * 1024 + 1023), VI_SUCCESS);
}

TEST_F(Driver, EveryStatusHasARussianText)
{
    const ViStatus statuses[] = {VI_SUCCESS, ZORVEX_WARN_EEPROM_DEFAULTS, ZORVEX_WARN_FIRMWARE, ZORVEX_WARN_NO_SIGNAL,
                                 ZORVEX_ERROR_RSRC_NOT_FOUND, ZORVEX_ERROR_ID_QUERY, ZORVEX_ERROR_INVALID_SESSION,
                                 ZORVEX_ERROR_NULL_POINTER, ZORVEX_ERROR_IMPEDANCE_RANGE, ZORVEX_ERROR_SUBCHANNEL_RANGE,
                                 ZORVEX_ERROR_OFFSET_RANGE, ZORVEX_ERROR_NOT_READY, ZORVEX_ERROR_NOT_ARMED,
                                 ZORVEX_ERROR_EEPROM_WRITE, ZORVEX_ERROR_INPUT_MODE, ZORVEX_ERROR_MEMORY_DEPTH,
                                 ZORVEX_ERROR_PRETRIGGER, ZORVEX_ERROR_SELF_TEST, ZORVEX_ERROR_GENERATOR_LEVELS,
                                 ZORVEX_ERROR_SAMPLE_INTERVAL, ZORVEX_ERROR_INPUT_DISABLED, ZORVEX_ERROR_PARAMETER(1),
                                 ZORVEX_ERROR_PARAMETER(7)};
    for (ViStatus s : statuses) {
        char text[256] = "";
        // Session 0 is enough for the text lookup.
        ASSERT_EQ(zorvex_error_message(0, s, text), VI_SUCCESS);
        std::string t = text;
        EXPECT_EQ(t.find("Неизвестный"), std::string::npos) << std::hex << s;
        // "\xD0" is the UTF-8 lead byte of the Cyrillic letters from А to п, so finding it shows
        // the text is Cyrillic.
        EXPECT_NE(t.find("\xD0"), std::string::npos) << "Cyrillic text for " << std::hex << s;
    }
    char text[256];
    // With a session, this status maps to the exact self-test fault text.
    ASSERT_EQ(zorvex_error_message(vi_, static_cast<ViStatus>(0xBFFC080E), text), VI_SUCCESS);
    EXPECT_STREQ(text, "Самоконтроль обнаружил неисправность модуля.");
}

TEST_F(Driver, JournalRecordsCallsWithTheirArguments)
{
    // With the journal on, each call, refused or not, becomes one line "name(arguments) = status",
    // and doubles print as 0.25.
    zorvex_sim_journal_enable(1);
    ASSERT_EQ(zorvex_ConfigInput(vi_, 1, 0, 1, 1, 5, 0.25, 1), VI_SUCCESS);
    EXPECT_EQ(zorvex_ConfigInput(vi_, 1, 0, 1, 1, 12, 0.25, 1), ZORVEX_ERROR_PARAMETER(5));
    auto j = ZorvexSimJournal();
    // Exactly two entries: calls made before enabling, such as opening the session, are absent.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0], "zorvex_ConfigInput(" + std::to_string(vi_) + ", 1, 0, 1, 1, 5, 0.25, 1) = 0");
    EXPECT_EQ(j[1], "zorvex_ConfigInput(" + std::to_string(vi_) + ", 1, 0, 1, 1, 12, 0.25, 1) = " +
                        std::to_string(ZORVEX_ERROR_PARAMETER(5)));
}

TEST_F(Driver, InjectedErrorsTakeThePlaceOfTheWork)
{
    // Count 2 fails the next two calls without doing their work: depth keeps its 5 until the third
    // call returns 1024.
    zorvex_sim_inject_status("zorvex_SizeRAM_Q", ZORVEX_ERROR_INVALID_SESSION, 2);
    ViInt16 depth = 5;
    EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), ZORVEX_ERROR_INVALID_SESSION);
    EXPECT_EQ(depth, 5);
    EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), ZORVEX_ERROR_INVALID_SESSION);
    EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), VI_SUCCESS) << "two times only";
    EXPECT_EQ(depth, 1024);
    // Count -1 keeps failing every call until the injections are cleared.
    zorvex_sim_inject_status("zorvex_Trigger", ZORVEX_ERROR_NOT_ARMED, -1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(zorvex_Trigger(vi_, 0, nullptr), ZORVEX_ERROR_NOT_ARMED);
    zorvex_sim_clear_injections();
    EXPECT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    // The calls let through first do their work; then the injected ones fail.
    zorvex_sim_inject_status_after("zorvex_SizeRAM_Q", 2, ZORVEX_ERROR_INVALID_SESSION, 1);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), VI_SUCCESS) << "passing call " << k;
    EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), ZORVEX_ERROR_INVALID_SESSION);
    EXPECT_EQ(zorvex_SizeRAM_Q(vi_, &depth), VI_SUCCESS);
}

// Mean ADC code of sub-channel `sub` of input 0 with the given DAC codes and
// the generator at `volts` on generator range `g`.
static double MeanCode(ViSession vi, int sub, int range, int zero, int gain, int g, double volts)
{
    EXPECT_EQ(zorvex_ConfigInput(vi, 0, ViInt16(sub), 1, 0, ViInt16(range), 0.0, 1), VI_SUCCESS);
    EXPECT_EQ(zorvex_CapCod(vi, 1, 0, 0, ViInt16(sub), zero, gain), VI_SUCCESS);
    EXPECT_EQ(zorvex_CapUG(vi, 0, ViInt16(g), volts), VI_SUCCESS);
    EXPECT_EQ(zorvex_CTTrigger(vi, 0), VI_SUCCESS);
    EXPECT_EQ(zorvex_Trigger(vi, 0, nullptr), VI_SUCCESS);
    g_now += 0.03;
    double mean[2] = {0, 0};
    std::vector<double> codes(1024);
    // Sub-channel 0 fills the first sample and mean slots, sub-channel 1 the second; only the mean
    // is returned.
    EXPECT_EQ(zorvex_ReadWaveform_Int(vi, 0, nullptr, nullptr, 1024, sub == 0 ? codes.data() : nullptr,
                                      sub == 1 ? codes.data() : nullptr, sub == 0 ? &mean[0] : nullptr,
                                      sub == 1 ? &mean[1] : nullptr),
              VI_SUCCESS);
    return mean[sub];
}

TEST_F(Driver, MeanCodeFallsAsTheDacCodesRiseAndReachesTheCalibrationTargets)
{
    ASSERT_EQ(zorvex_ConfigMode(vi_, 2), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTime(vi_, 0, 2e-5, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigG(vi_, 0, 2, 0, 0.0, nullptr), VI_SUCCESS);
    struct Case {
        int sub, range, g, zero, full;
        double volts;
    };
    // Sub-channel 0 aims at 512 and sub-channel 1 at 128, with full-scale targets of 1000, 985,
    // 990 and 245 at each range's full volts.
    for (Case c : {Case{0, 0, 0, 512, 1000, 0.025}, Case{0, 5, 3, 512, 985, 1.0}, Case{0, 7, 5, 512, 990, 5.0},
                   Case{1, 7, 5, 128, 245, 5.0}}) {
        double z0, g0;
        ASSERT_EQ(zorvex_sim_path_truth(0, 0, c.sub, c.range, &z0, &g0), 0);
        // The simulator's true codes, rounded, should put the 0 V mean within 1 code of the zero
        // target.
        int zt = int(std::lround(z0)), gt = int(std::lround(g0));
        double atZero = MeanCode(vi_, c.sub, c.range, zt, gt, c.g, 0.0);
        EXPECT_NEAR(atZero, c.zero, 1.0) << "sub " << c.sub << " range " << c.range;
        // Moving the zero code 100 lower raises the mean by more than 5 codes, and 100 higher
        // lowers it; the calibration searches step in this direction.
        EXPECT_GT(MeanCode(vi_, c.sub, c.range, zt - 100, gt, c.g, 0.0), atZero + 5);
        EXPECT_LT(MeanCode(vi_, c.sub, c.range, zt + 100, gt, c.g, 0.0), atZero - 5);
        double atFull = MeanCode(vi_, c.sub, c.range, zt, gt, c.g, c.volts);
        EXPECT_NEAR(atFull, c.full, 5.0);
        // At full volts, 400 more gain code lowers the mean by more than 1 code, and 400 less
        // raises it.
        EXPECT_LT(MeanCode(vi_, c.sub, c.range, zt, gt + 400, c.g, c.volts), atFull - 1);
        EXPECT_GT(MeanCode(vi_, c.sub, c.range, zt, gt - 400, c.g, c.volts), atFull + 1);
    }
}

TEST_F(Driver, ConfiguringAnInputLoadsTheBlocksCodes)
{
    ViAddr addr = nullptr;
    ASSERT_EQ(zorvex_getKoeff(vi_, &addr), VI_SUCCESS);
    auto *block = static_cast<uint8_t *>(addr);
    // record of input 1, CB, 25 V
    const size_t at = ZORVEX_KOEFF_RANGE_OFFSET + ((1 * 2 + 1) * 11 + 9) * ZORVEX_KOEFF_RANGE_RECORD_SIZE;
    int16_t nplus = 3001, no = 1234;
    // Bytes 0-1 of the record come back as the gain code and bytes 4-5 as the zero code.
    std::memcpy(block + at, &nplus, 2);
    std::memcpy(block + at + 4, &no, 2);
    // Configuring that input, sub-channel and range loads the record's codes into the path.
    ASSERT_EQ(zorvex_ConfigInput(vi_, 1, 1, 1, 0, 9, 0.0, 1), VI_SUCCESS);
    int zero = 0, gain = 0;
    ASSERT_EQ(zorvex_sim_path_codes(0, 1, 1, &zero, &gain), 0);
    EXPECT_EQ(zero, 1234);
    EXPECT_EQ(gain, 3001);
    // After reset the block keeps its address and the bytes written into it.
    ASSERT_EQ(zorvex_reset(vi_), VI_SUCCESS);
    void *again = nullptr;
    ASSERT_EQ(zorvex_getKoeff(vi_, &again), VI_SUCCESS);
    EXPECT_EQ(again, addr);
    int16_t kept = 0;
    std::memcpy(&kept, block + at + 4, 2);
    EXPECT_EQ(kept, 1234) << "reset keeps the coefficient block";
}
