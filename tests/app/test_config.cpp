// Module configuration on the simulated bench: the trigger routing, the
// once-per-input trigger and time base, the generator set-up, and failures.
#include <string>
#include <vector>

#include "app/config.h"
#include "app/selection.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Both tests' mode helpers here also clear the bench journal, so the assertions only see the calls
// made by ConfigOSC or ConfigStrob.
class ConfigTest : public TelvikFixture {
protected:
    // Both modules open, all eight channels selected: 0..3 module 0 (OB1, CB1,
    // OB2, CB2), 4..7 module 1.
    void AllEight() {
        OpenAndSelectAll();
        ASSERT_EQ(DOSC.nSel, 8);
        zorvex_sim_journal_clear();
    }
    // The journal is cleared after setOSC, so whatever the mode switch sends to the modules is not
    // counted.
    void EnterMode(int mode) {
        DOSC.mode = mode;
        if (mode == 1)
            DOSC.chanMode = 2;
        setOSC();
        UilTestDrain();
        zorvex_sim_journal_clear();
    }
};

// The master's expected InputState fields; `master` is module * 2 + input, so 3 is module 1's
// second input.
struct Routing {
    int master;         // expected master input as module * 2 + input
    int srcCode, lineKind, line, slope;
};
// The DOSC trigger settings fed in, with the master's expected routing and the source code and
// line every other input must get.
struct RoutingCase {
    const char *what;
    int trigSource, syncLine, slope;
    Routing master;
    int slaveSrc, slaveLine;
};

// With the channel order 0..3 OB1, CB1, OB2, CB2, source 3 (CB2 of module 0) gives master 1, and
// source 6 (OB2 of module 1) gives master 3. The out-of-range index 12 falls back to master 0.
TEST_F(ConfigTest, TriggerRoutingGivesTheMasterTheSourceAndEveryOtherInputTheSyncLine) {
    const RoutingCase cases[] = {
        {"program start, sync TTL0", 700, 50, 1, {0, 7, 1, 0, 1}, 5, 0},
        {"start line of module 1, sync TTL3", 604, 53, 0, {2, 6, 1, 3, 0}, 5, 3},
        {"TTL3 source, external sync: channel 3 listens to TTL3", 503, 60, 1, {1, 5, 2, 3, 1}, 6, 0},
        {"TTL6 source, external sync: channel 6 listens to TTL6", 506, 60, 0, {3, 5, 2, 6, 0}, 6, 0},
        {"TTL0 source, sync TTL2: channel 0 listens to TTL0", 500, 52, 1, {0, 5, 1, 0, 1}, 5, 2},
        {"channel 3 (CB2 of module 0), external sync", 3, 60, 1, {1, 2, 2, 0, 1}, 6, 0},
        {"channel 6 (OB2 of module 1), sync TTL7", 6, 57, 0, {3, 1, 1, 7, 0}, 5, 7},
        {"stale channel index 12: channel 0", 12, 50, 0, {0, 1, 1, 0, 0}, 5, 0},
    };
    AllEight();
    for (const RoutingCase &c : cases) {
        SCOPED_TRACE(c.what);
        DOSC.trigSource = c.trigSource;
        DOSC.syncLine = c.syncLine;
        DOSC.slope = c.slope;
        zorvex_sim_journal_clear();
        // ChangeFlag is set first, so its clearing shows that ConfigOSC finished.
        ChangeFlag = 1;
        ASSERT_EQ(ConfigOSC(), 0);
        EXPECT_EQ(ChangeFlag, 0);
        for (int m = 0; m < 2; ++m) {
            for (int n = 0; n < 2; ++n) {
                SCOPED_TRACE("module " + std::to_string(m) + " input " + std::to_string(n));
                const InputState &in = DOSC.inputs[m][n];
                // Configuring never starts an input; only the run does.
                EXPECT_EQ(in.started, 0);
                if (m * 2 + n == c.master.master) {
                    EXPECT_EQ(in.isTrigMaster, 1);
                    EXPECT_EQ(in.trigSrcCode, c.master.srcCode);
                    EXPECT_EQ(in.lineKind, c.master.lineKind);
                    EXPECT_EQ(in.line, c.master.line);
                    EXPECT_EQ(in.slope, c.master.slope);
                } else {
                    EXPECT_EQ(in.isTrigMaster, 0);
                    EXPECT_EQ(in.trigSrcCode, c.slaveSrc);
                    EXPECT_EQ(in.lineKind, 0);
                    EXPECT_EQ(in.line, c.slaveLine);
                    EXPECT_EQ(in.slope, 0);
                }
            }
        }
        // Every sub-channel configured; trigger and time base once per input.
        EXPECT_EQ(TelvikJournal("zorvex_ConfigMode(").size(), 2u);
        EXPECT_EQ(TelvikJournal("zorvex_ConfigInput(").size(), 8u);
        EXPECT_EQ(TelvikJournal("zorvex_ConfigTrigger(").size(), 4u);
        EXPECT_EQ(TelvikJournal("zorvex_ConfigTime(").size(), 4u);
        // Every journal line carries status 0, so no call failed along the way.
        EXPECT_EQ(Count(ZorvexSimJournal(), ") = 0"), static_cast<int>(ZorvexSimJournal().size()));
    }
}

TEST_F(ConfigTest, TheTriggerGoesToTheDriverWithLevelAndFilter) {
    AllEight();
    DOSC.trigSource = 2;   // OB2 of module 0
    DOSC.syncLine = 51;
    DOSC.trigLevel = 0.75;
    DOSC.trigFilter = 1;
    ASSERT_EQ(ConfigOSC(), 0);
    // The sessions are read back because each journal line begins with its module's session.
    const unsigned s0 = DOSC.instruments[0].session;
    const unsigned s1 = DOSC.instruments[1].session;
    std::vector<std::string> trig = TelvikJournal("zorvex_ConfigTrigger(");
    // Calls come in module order, input 0 before input 1. Level 0.75 and the filter are in every
    // call. Only module 0's input 1, the master for source 2, differs from the other three.
    EXPECT_EQ(trig, (std::vector<std::string>{
                        "zorvex_ConfigTrigger(" + std::to_string(s0) + ", 0, 5, 0.75, 0, 1, 0, 1) = 0",
                        "zorvex_ConfigTrigger(" + std::to_string(s0) + ", 1, 1, 0.75, 0, 1, 1, 1) = 0",
                        "zorvex_ConfigTrigger(" + std::to_string(s1) + ", 0, 5, 0.75, 0, 1, 0, 1) = 0",
                        "zorvex_ConfigTrigger(" + std::to_string(s1) + ", 1, 5, 0.75, 0, 1, 0, 1) = 0",
                    }));
    std::vector<std::string> time = TelvikJournal("zorvex_ConfigTime(");
    ASSERT_EQ(time.size(), 4u);
    EXPECT_EQ(time[0], "zorvex_ConfigTime(" + std::to_string(s0) + ", 0, 1e-08, 1, 16) = 0");
}

// With no selected channel, both configurations return 0 but leave ChangeFlag at 1, so the set-up
// is not reported as done.
TEST_F(ConfigTest, WithNoChannelNothingIsSent) {
    OpenAllModules();
    zorvex_sim_journal_clear();
    ChangeFlag = 1;
    EXPECT_EQ(ConfigOSC(), 0);
    EXPECT_EQ(ConfigStrob(), 0);
    EXPECT_EQ(ChangeFlag, 1);
    EXPECT_TRUE(ZorvexSimJournal().empty());
}

// The first ConfigInput fails with the injected status. ConfigOSC returns -1, keeps the driver's
// code in Status and sends nothing more: one ConfigInput call and no trigger.
TEST_F(ConfigTest, ADriverFailureIsReportedAndStopsTheConfiguration) {
    AllEight();
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_OFFSET_RANGE, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigInput");
    ChangeFlag = 1;
    EXPECT_EQ(ConfigOSC(), -1);
    EXPECT_EQ(Status, ZORVEX_ERROR_OFFSET_RANGE);
    EXPECT_EQ(ChangeFlag, 1);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigInput(").size(), 1u);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigTrigger(").empty());
}

// A TTL source 500 + i makes selected channel i the master while i is below
// nSel, else channel 0; the master listens on the TTL line i either way.
TEST_F(ConfigTest, ATtlSourceNamesItsChannelOnlyWithinTheSelection) {
    OpenAllModules();
    SelectChannel(2);   // OB2 of module 0
    SelectChannel(4);   // OB1 of module 1
    ASSERT_EQ(DOSC.nSel, 2);
    InputState *first = ChannelInput(SelChannel(0));
    InputState *second = ChannelInput(SelChannel(1));
    ASSERT_NE(first, second);
    struct Case { int source; InputState *master; InputState *slave; };
    for (Case c : {Case{501, second, first}, Case{500, first, second}, Case{503, first, second},
                   Case{507, first, second}}) {
        SCOPED_TRACE(c.source);
        DOSC.trigSource = c.source;
        DOSC.syncLine = 60;
        ASSERT_EQ(ConfigOSC(), 0);
        EXPECT_EQ(c.master->isTrigMaster, 1);
        EXPECT_EQ(c.master->trigSrcCode, 5);
        EXPECT_EQ(c.master->line, c.source % 100);
        EXPECT_EQ(c.slave->isTrigMaster, 0);
        EXPECT_EQ(c.slave->trigSrcCode, 6);
    }
}

// Session 1 marks module 0 as listed but unusable. Mastership moves to module 1's first input, and
// every call goes to module 1's session.
TEST_F(ConfigTest, AMasterWithoutAUsableSessionGivesWayToTheFirstUsableChannel) {
    AllEight();
    const uint32_t session = DOSC.instruments[0].session;
    DOSC.instruments[0].session = 1;   // listed, no usable session
    DOSC.trigSource = 0;
    DOSC.trigLevel = 1.0;
    EXPECT_EQ(ConfigOSC(), 0);
    EXPECT_EQ(DOSC.inputs[0][0].isTrigMaster, 0);
    EXPECT_EQ(DOSC.inputs[1][0].isTrigMaster, 1);
    EXPECT_EQ(DOSC.inputs[1][0].trigSrcCode, 1);
    for (const std::string &line : ZorvexSimJournal())
        EXPECT_NE(line.find("(" + std::to_string(DOSC.instruments[1].session) + ","), std::string::npos) << line;

    // The run takes module 1's records and ends instead of waiting for module 0.
    zorvex_sim_journal_clear();
    Press(kToolRun);
    EXPECT_EQ(RunFlag, 0);
    std::vector<std::string> reads = TelvikJournal("zorvex_ReadWaveform_Real(");
    EXPECT_EQ(reads.size(), 2u);
    for (const std::string &r : reads)
        EXPECT_NE(r.find(") = 0"), std::string::npos) << r;
    // The real session is put back at the end; no ASSERT comes before this line that could skip
    // it.
    DOSC.instruments[0].session = session;
}

// In mode 1 only the active channel's input is configured, with no time base, while the mode still
// goes to both modules.
TEST_F(ConfigTest, TheStroboscopicConfigurationCoversTheActiveChannelOnly) {
    AllEight();
    EnterMode(1);
    ChangeFlag = 1;
    ASSERT_EQ(ConfigStrob(), 0);
    EXPECT_EQ(ChangeFlag, 0);
    EXPECT_EQ(DOSC.chanMode, 2);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigMode(").size(), 2u);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigInput(").size(), 1u);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigTrigger(").size(), 1u);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigTime(").empty());
}

// Without a usable session ConfigStrob returns -1, and a following "Запуск" measures nothing and
// ends the run.
TEST_F(ConfigTest, TheStroboscopicConfigurationFailsWithoutAUsableSession) {
    AllEight();
    EnterMode(1);
    const uint32_t session = DOSC.instruments[0].session;
    DOSC.instruments[0].session = 1;
    ChangeFlag = 1;
    EXPECT_EQ(ConfigStrob(), -1);
    EXPECT_EQ(ChangeFlag, 1) << "not reported as configured";
    Press(kToolRun);
    EXPECT_TRUE(TelvikJournal("zorvex_StrobMeasure(").empty());
    EXPECT_EQ(RunFlag, 0);
    DOSC.instruments[0].session = session;
}

struct GeneratorCase {
    int form;
    double low, high;
    int range;
    double levels[4];
};

// Form 0 is turned into 1. Only the first genForm levels are compared; for form 1 that is the high
// level alone. The case -3.0..0.5 still gets range 5, so the low level counts for the range even
// when it is not sent. GNRT_EXT 1 turns the output switch on.
TEST_F(ConfigTest, TheGeneratorTakesTheSmallestRangeThatHoldsBothLevels) {
    const GeneratorCase cases[] = {
        {2, -1.0, 0.3, 3, {-1.0, 0.3, 0, 0}},   {2, 0.0, 5.0, 5, {0.0, 5.0, 0, 0}},
        {1, 0.0, 0.1, 0, {0.1, 0.0, 0, 0}},     {4, -0.2, 0.25, 1, {-0.2, 0.0, 0.25, 0.0}},
        {1, -3.0, 0.5, 5, {0.5, 0.0, 0, 0}},    {0, 0.0, 2.4, 4, {2.4, 0.0, 0, 0}},
    };
    AllEight();
    EnterMode(3);
    const int gnrt = Panels[13];
    for (const GeneratorCase &c : cases) {
        SCOPED_TRACE("form " + std::to_string(c.form) + " levels " + std::to_string(c.low) + " " +
                     std::to_string(c.high));
        DOSC.genForm = c.form;
        SetCtrlVal(gnrt, GNRT_GUM, c.low);
        SetCtrlVal(gnrt, GNRT_GUP, c.high);
        SetCtrlVal(gnrt, GNRT_GT, 2e-6);
        SetCtrlVal(gnrt, GNRT_EXT, 1);
        ASSERT_EQ(ConfigOSC(), 0);
        EXPECT_EQ(DOSC.genForm, c.form == 0 ? 1 : c.form);
        EXPECT_DOUBLE_EQ(DOSC.genLow, c.low);
        EXPECT_DOUBLE_EQ(DOSC.genHigh, c.high);
        EXPECT_DOUBLE_EQ(DOSC.genPeriod, 2e-6);
        ZorvexSimGenerator gen{};
        ASSERT_EQ(zorvex_sim_generator_state(0, &gen), 0);
        EXPECT_EQ(gen.range, c.range);
        EXPECT_EQ(gen.output, 2) << "output switch on";
        const int used = DOSC.genForm == 4 ? 4 : DOSC.genForm;
        for (int i = 0; i < used; ++i)
            EXPECT_DOUBLE_EQ(gen.levels[i], c.levels[i]) << i;
    }
}

// Ul above Uh is refused with a message before any call to a module, and ChangeFlag stays at 1.
TEST_F(ConfigTest, GeneratorLevelsInTheWrongOrderAreRefusedWithTheRule) {
    AllEight();
    EnterMode(3);
    DOSC.genForm = 2;
    SetCtrlVal(Panels[13], GNRT_GUM, 1.0);
    SetCtrlVal(Panels[13], GNRT_GUP, 0.5);
    UilTestExpectMessage("Ошибка задания параметров Ul, Uh", "Uh должен быть больше Ul");
    ChangeFlag = 1;
    EXPECT_EQ(ConfigOSC(), -1);
    EXPECT_EQ(ChangeFlag, 1);
    EXPECT_TRUE(ZorvexSimJournal().empty()) << "nothing is sent to any module";
}

// A generator failure returns the driver's code itself rather than -1. Since no ConfigMode is
// journaled, the generator is set up before the modules' mode.
TEST_F(ConfigTest, AFailingGeneratorSetUpIsReported) {
    AllEight();
    EnterMode(3);
    DOSC.genForm = 1;
    SetCtrlVal(Panels[13], GNRT_GUP, 1.0);
    zorvex_sim_inject_status("zorvex_ConfigG", ZORVEX_ERROR_GENERATOR_LEVELS, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigG");
    EXPECT_EQ(ConfigOSC(), ZORVEX_ERROR_GENERATOR_LEVELS);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigMode(").empty());
}

}  // namespace
