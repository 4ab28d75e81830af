// Self-test of the open modules and the frequency meter.
#include "tests/app/fixture.h"

#include <cmath>
#include <ostream>
#include <string>

#include "app/selftest.h"
#include "platform/uil/uil_view.h"
#include "ui/telvik_uir.h"

namespace {

const char kFirst[] = "ТЕЛВИК (0,0,2)";
const char kSecond[] = "ТЕЛВИК (0,0,3)";

// SetUp opens and selects every module, then empties the simulator's call journal and the captured
// standard output. Each test's checks therefore see only what its own self-test called or wrote.
class SelfTestTest : public TelvikFixture {
protected:
    void SetUp() override
    {
        TelvikFixture::SetUp();
        OpenAndSelectAll();
        zorvex_sim_journal_clear();
        UilStdoutClear();
    }
    // RunSelfTest goes through the instrument menu's self-test command. Every popup that command
    // raises must be queued beforehand with UilTestExpectConfirm or UilTestExpectMessage, since an
    // unqueued popup fails the test.
    void RunSelfTest()
    {
        Menu(MOSCR_INSTR_SELFTEST);
    }
};

// Faults the bench's first module finds, and a status injected into its self-test.
struct SelfTestCase {
    // The case label, which also becomes the test name through the instantiation's name generator.
    const char *what;
    int faults;
    ViStatus injected;      // 0: none
    // Whether the module's report heading, preceded by two newlines, reaches standard output.
    bool reportShown;
    // Whether standard output equals the abort line exactly, with nothing before or after it.
    bool aborted;
    // Whether an error message titled with the module and naming zorvex_self_test is expected
    // after the confirmation.
    bool errorBox;
};

// gtest calls this to print a parameter in failure messages; printing only the label keeps them
// short.
void PrintTo(const SelfTestCase &c, std::ostream *os) { *os << c.what; }

// BuildBench is overridden so the bench holds a single module whose simulated self-test reports
// the case's fault count. Only kFirst is offered, so each case needs just one confirmation.
class SelfTestTable : public SelfTestTest, public ::testing::WithParamInterface<SelfTestCase> {
protected:
    void BuildBench() override
    {
        ZorvexSimModuleSpec spec = ZorvexSimTelvik(0, 2);
        // The case's int count is narrowed to ViInt16 to fit the spec field.
        spec.selfTestFaults = static_cast<ViInt16>(GetParam().faults);
        zorvex_sim_bench_add(&spec);
    }
};

TEST_P(SelfTestTable, ReportAndErrorBoxFollowTheDriversAnswer)
{
    const SelfTestCase &c = GetParam();
    // A zero injected value means the driver answers with its simulated result alone.
    if (c.injected != 0) zorvex_sim_inject_status("zorvex_self_test", c.injected, 1);
    UilTestExpectConfirm(1, kFirst, "Произвести самоконтроль?");
    if (c.errorBox) UilTestExpectMessage(kFirst, "zorvex_self_test");
    RunSelfTest();

    std::string out = UilTestStdout();
    // The verdict line is expected only when a report is shown and faults were counted. For
    // example, "fault" (2 faults, no status) expects both the heading and the verdict, while "pass
    // with a warning" expects the heading alone.
    EXPECT_EQ(out.find("\n\nМодуль ТЕЛВИК (0,0,2)") != std::string::npos, c.reportShown) << out;
    EXPECT_EQ(out.find("Итог: неисправен") != std::string::npos, c.reportShown && c.faults > 0) << out;
    EXPECT_EQ(out == "\n\nСамоконтроль прерван.", c.aborted) << out;
    // Every case, including the driver error, is expected to open the output window, to call the
    // driver once, and to leave the wait panel hidden with its text still naming the module.
    EXPECT_EQ(UilViewStdoutShown(), 1) << "what the self-test writes opens the standard-output window";
    EXPECT_EQ(TelvikJournal("zorvex_self_test(").size(), 1u);
    EXPECT_EQ(UilTestText(Panels[21], MSG_MSG), "Идет самоконтроль ТЕЛВИК (0,0,2). Ждите...");
    EXPECT_EQ(UilTestPanel(Panels[21]).visible, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SelfTestTable,
    ::testing::Values(SelfTestCase{"pass", 0, 0, true, false, false},
                      SelfTestCase{"pass with a warning", 0, ZORVEX_WARN_NO_SIGNAL, true, false, false},
                      // The bench answers a fault with the self-test's own status, which
                      // completes the test: the report says what failed, no error box follows.
                      SelfTestCase{"fault", 2, 0, true, false, false},
                      // The fault count is not read: a status that passes is a completed test.
                      SelfTestCase{"fault under a warning", 3, ZORVEX_WARN_NO_SIGNAL, true, false, false},
                      SelfTestCase{"driver error", 0, ZORVEX_ERROR_INVALID_SESSION, false, true, true}),
    [](const ::testing::TestParamInfo<SelfTestCase> &info) {
        // gtest test names allow only letters, digits and underscores, so each space is replaced;
        // "pass with a warning" becomes pass_with_a_warning.
        std::string name = info.param.what;
        for (char &ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Declining the first module (0) and accepting the second (1) must give exactly one driver call,
// whose first argument is the second module's session.
TEST_F(SelfTestTest, EveryOpenModuleIsOfferedInTurn)
{
    UilTestExpectConfirm(0, kFirst, "Произвести самоконтроль?");
    UilTestExpectConfirm(1, kSecond, "Произвести самоконтроль?");
    RunSelfTest();
    auto calls = TelvikJournal("zorvex_self_test(");
    ASSERT_EQ(calls.size(), 1u);
    // rfind with position 0 returns 0 only when the line starts with the prefix, so this is a
    // starts-with test that also pins the session.
    EXPECT_EQ(calls[0].rfind("zorvex_self_test(" + std::to_string(OpenInstrument(1)->session) + ",", 0), 0u);
    EXPECT_NE(UilTestStdout().find("Модуль ТЕЛВИК (0,0,3)"), std::string::npos);
}

// With both modules declined, nothing is called or written, the output window stays closed, and
// the wait panel never gets its waiting text.
TEST_F(SelfTestTest, DecliningEveryModuleShowsNothing)
{
    UilTestExpectConfirm(0, kFirst);
    UilTestExpectConfirm(0, kSecond);
    RunSelfTest();
    EXPECT_TRUE(TelvikJournal("zorvex_self_test(").empty());
    EXPECT_EQ(UilTestStdout(), "");
    EXPECT_EQ(UilViewStdoutShown(), 0);
    EXPECT_EQ(UilTestText(Panels[21], MSG_MSG).find("Идет"), std::string::npos);
}

// Setting session 1 marks the first module as listed but unusable. Only the second module's
// question is queued, so a question for the first would arrive as an unexpected popup. The real
// session is put back before the test returns.
TEST_F(SelfTestTest, ModulesWithoutAUsableSessionAreSkipped)
{
    uint32_t session = OpenInstrument(0)->session;
    OpenInstrument(0)->session = 1;   // listed without a usable session
    UilTestExpectConfirm(0, kSecond);
    RunSelfTest();
    EXPECT_TRUE(TelvikJournal("zorvex_self_test(").empty());
    OpenInstrument(0)->session = session;
}

TEST_F(SelfTestTest, NotWhileARecordIsBeingTaken)
{
    // RunFlag marks a record in progress; it is cleared before the check so it does not stay set
    // for the rest of the test.
    RunFlag = 1;
    RunSelfTest();   // no question: an unexpected popup fails the test
    RunFlag = 0;
    EXPECT_TRUE(TelvikJournal("zorvex_self_test(").empty());
}

// --- frequency meter ----------------------------------------------------------------------------

class FrequencyTest : public SelfTestTest {
protected:
    // Commits the meter's measure button, then drains queued events so the callback has run before
    // any check.
    void Measure()
    {
        UilTestCommit(MfPanel, MF_MEASF);
        UilTestDrain();
    }
};

TEST_F(FrequencyTest, RangeRingMatchesTheResolutionTable)
{
    struct Item {
        const char *label;
        double value;
    };
    const Item expected[] = {{"> 10 MHz", 1e8}, {"1-10  MHz", 5e6}, {"0.1-1  MHz", 5e5}, {"10-100 kHz", 5e4},
                             {"< 10 kHz", 0.0}};
    auto items = UilTestListItems(MfPanel, MF_FMAX);
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].plainText, expected[i].label);
        EXPECT_EQ(items[i].numericValue, expected[i].value);
    }
}

// The menu item shows the meter panel, and committing its OK button hides it again.
TEST_F(FrequencyTest, MenuShowsTheMeterAndOkHidesIt)
{
    UilTestMenu(MainMenuBar, MOSCR_INSTR_MFREQ);
    EXPECT_EQ(UilTestPanel(MfPanel).visible, 1);
    UilTestCommit(MfPanel, MF_COMMANDBUTTON);
    EXPECT_EQ(UilTestPanel(MfPanel).visible, 0);
}

// The argument substring pins the chosen range value (500000) and the fast flag (1). The shown
// frequency must match the simulator's pulse period to within 100 Hz, and the wait cursor must be
// off afterwards.
TEST_F(FrequencyTest, MeasuresTheActiveChannelWithTheChosenRangeAndSpeed)
{
    UilTestSetIndex(MfPanel, MF_FMAX, 2);   // 0.1-1 MHz
    UilTestSetValue(MfPanel, MF_FAST, 1);
    Measure();
    auto calls = TelvikJournal("zorvex_MeasureF(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(", 0, 0, 500000, 1,"), std::string::npos) << calls[0];
    EXPECT_NEAR(UilTestValue(MfPanel, MF_F), 1.0 / ZORVEX_SIM_PULSE_PERIOD, 100.0);
    EXPECT_FALSE(TelvikJournal("zorvex_ConfigInput(").empty()) << "the modules are configured first";
    EXPECT_EQ(UilTestWaitCursor(), 0);

    // The range and speed are read again at the next press.
    UilTestSetIndex(MfPanel, MF_FMAX, 4);   // below 10 kHz passes 0
    UilTestSetValue(MfPanel, MF_FAST, 0);
    zorvex_sim_journal_clear();
    Measure();
    calls = TelvikJournal("zorvex_MeasureF(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(", 0, 0, 0, 0,"), std::string::npos) << calls[0];
}

// With no channel active, the preset 123.0 must survive untouched and no measurement may be
// requested.
TEST_F(FrequencyTest, NoActiveChannelMeasuresNothing)
{
    for (int i = 0; i < DOSC.nSel; ++i) SelChannel(i)->active = 0;
    SetCtrlVal(MfPanel, MF_F, 123.0);
    Measure();
    EXPECT_TRUE(TelvikJournal("zorvex_MeasureF(").empty());
    EXPECT_EQ(UilTestValue(MfPanel, MF_F), 123.0);
}

// An error message titled with the module is queued. The value 77.0 set beforehand must remain on
// the panel, and the wait cursor must be turned off even on the error path.
TEST_F(FrequencyTest, DriverErrorIsReportedAndKeepsTheLastFrequency)
{
    SetCtrlVal(MfPanel, MF_F, 77.0);
    zorvex_sim_inject_status("zorvex_MeasureF", ZORVEX_ERROR_PARAMETER(3), 1);
    UilTestExpectMessage(kFirst, "zorvex_MeasureF");
    Measure();
    EXPECT_EQ(UilTestValue(MfPanel, MF_F), 77.0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
}

// The configuration error message carries an empty title, and no measurement follows it.
TEST_F(FrequencyTest, ConfigurationFailureEndsTheCommand)
{
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("", "zorvex_ConfigInput");
    Measure();
    EXPECT_TRUE(TelvikJournal("zorvex_MeasureF(").empty());
    EXPECT_EQ(UilTestWaitCursor(), 0);
}

// While a record is being taken, neither configuration nor measurement may reach the driver.
TEST_F(FrequencyTest, NotWhileARecordIsBeingTaken)
{
    RunFlag = 1;
    Measure();
    RunFlag = 0;
    EXPECT_TRUE(TelvikJournal("zorvex_MeasureF(").empty());
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigInput(").empty());
}

}  // namespace
