// Driver faults at every call site the operator can reach, injected through the
// bench's status injection: which box the operator gets (or that none comes),
// that a broken run ends with "Запуск" up and the wait cursor off, and that no
// trace is drawn from a record that was never read.
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/selection.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Box titles the tests expect for messages about the first and the second module.
constexpr char kModuleTitle[] = "ТЕЛВИК (0,0,2)";
constexpr char kSecondModuleTitle[] = "ТЕЛВИК (0,0,3)";
// Status injected into zorvex_init for the RefuseInitWarning row, where the program asks the
// operator about a warning from the opening.
constexpr ViStatus kInitWarning = static_cast<ViStatus>(0x3FFC0801);

// Sets mode 1 and channel mode 2, applies them with setOSC and processes the events that follow;
// used by the stroboscopic rows.
void StrobMode() {
    DOSC.mode = 1;
    DOSC.chanMode = 2;
    setOSC();
    UilTestDrain();
}

// Counts boxes whose message contains the text anywhere, so a box that names several functions
// counts for each of them.
int BoxesNaming(const std::string &function) {
    int n = 0;
    for (const UilTestPopupRecord &p : UilTestPopupLog())
        if (p.request.message.find(function) != std::string::npos)
            ++n;
    return n;
}

// One fault scenario: which driver function fails and how often, what the operator does, and what
// must be seen afterwards.
struct FaultRow {
    const char *operatorSees;  // what the row proves, in the operator's words
    const char *function;      // driver function that fails
    int times;                 // failing calls (-1: every call)
    int irqMode;               // 0 polling, 1 interrupt
    enum Action {
        Start, StrobStart, Versions, ModeItem, ResetItem, NewPanel, CloseModules, Quit,
        StrobNameButton,   // stroboscopic mode: the second strip's name button makes it active
        OpenSecondModule,  // ">>" on the second module, which zorvex_init refuses
        RefuseInitWarning, // ">>" on the second module, whose warning the operator refuses
        LoadClosingFile,   // "Открыть панель" with a file that marks the open module closed
    } action;
    const char *box;             // text the one box names; nullptr: no box at all
    int traces;                  // traces on the graph afterwards; -1: not examined
    const char *title = kModuleTitle;  // the box's title
    const char *alsoFails = nullptr;   // a driver function whose next call fails too
};

// Rows use aggregate order; title and alsoFails default to the first module's title and to no
// second failure. In the zorvex_error_message rows the message text function fails on every call
// while another call fails once, so the box must still name the function that failed.
const FaultRow kFaults[] = {
    {"configuration refused: one box, run over, nothing armed or drawn",
     "zorvex_ConfigMode", 1, 1, FaultRow::Start, "zorvex_ConfigMode", 0},
    {"trigger set-up refused: one box, run over, nothing armed or drawn",
     "zorvex_ConfigTrigger", 1, 1, FaultRow::Start, "zorvex_ConfigTrigger", 0},
    {"the record cannot be read: one box after the retries, run over, no trace drawn",
     "zorvex_ReadWaveform_Real", -1, 1, FaultRow::Start, "zorvex_ReadWaveform_Real", 0},
    {"one failed read is retried: no box, every trace drawn",
     "zorvex_ReadWaveform_Real", 1, 1, FaultRow::Start, nullptr, 4},
    {"the ready word cannot be read: one box, run over instead of polling for ever, no trace",
     "zorvex_Ready_Q", -1, 0, FaultRow::Start, "zorvex_Ready_Q", 0},
    {"one failed ready query is asked again: no box, every trace drawn",
     "zorvex_Ready_Q", 1, 0, FaultRow::Start, nullptr, 4},
    {"the stroboscopic measurement fails: one box, button up, no trace",
     "zorvex_StrobMeasure", 1, 1, FaultRow::StrobStart, "zorvex_StrobMeasure", 0},
    {"the driver has no text for a failure: the box still names the function",
     "zorvex_error_message", -1, 1, FaultRow::Start, "zorvex_ConfigMode", 0, kModuleTitle, "zorvex_ConfigMode"},
    {"no text for a refused opening: the box under the module's name still names zorvex_init and the refusal",
     "zorvex_error_message", -1, 1, FaultRow::OpenSecondModule, "Ошибка инициализации инструмента.", -1,
     kSecondModuleTitle, "zorvex_init"},
    {"the stroboscopic set-up refused: one box, run over, nothing measured or drawn",
     "zorvex_ConfigMode", 1, 1, FaultRow::StrobStart, "zorvex_ConfigMode", 0},
    {"the channel mode refused when the lists are relinked after a mode change: one box, the mode is applied",
     "zorvex_ConfigMode", 1, 1, FaultRow::ModeItem, "zorvex_ConfigMode", -1},
    {"the module's reset refused when a stroboscopic channel becomes active: no box, the channel is active",
     "zorvex_reset", 1, 1, FaultRow::StrobNameButton, nullptr, -1},
    {"a refused warning whose close fails: only the warning's question and text, the module stays unopened",
     "zorvex_close", -1, 1, FaultRow::RefuseInitWarning, nullptr, -1},
    {"a panel file that closes a module whose close fails: no box, the module is closed for the program",
     "zorvex_close", -1, 1, FaultRow::LoadClosingFile, nullptr, -1},
    {"no revision: the versions dialog opens with an empty driver version, no box",
     "zorvex_revision_query", -1, 1, FaultRow::Versions, nullptr, -1},
    {"a mode change whose reset fails: no box, the mode is applied",
     "zorvex_reset", -1, 1, FaultRow::ModeItem, nullptr, -1},
    {"\"Сброс\" refused: one box per module",
     "zorvex_reset", 1, 1, FaultRow::ResetItem, "zorvex_reset", -1},
    {"a new panel whose close fails: no box, the modules are found again",
     "zorvex_close", -1, 1, FaultRow::NewPanel, nullptr, -1},
    {"closing the modules in the selection dialog fails: no box, the module is closed for the program",
     "zorvex_close", -1, 1, FaultRow::CloseModules, nullptr, -1},
    {"shutdown whose reset and close fail: no box, the program ends",
     "zorvex_close", -1, 1, FaultRow::Quit, nullptr, -1},
    {"shutdown whose reset fails: no box, the sessions are still closed",
     "zorvex_reset", -1, 1, FaultRow::Quit, nullptr, -1},
};

// Google Test calls PrintTo to name a parameter in its output; each row prints as its function and
// description.
void PrintTo(const FaultRow &row, std::ostream *os) { *os << row.function << ": " << row.operatorSees; }

class FaultFixture : public TelvikFixture {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        StartSchedule();
    }
    // Module 0 open with its four channels selected, polling (0) or interrupt (1) mode.
    void FourChannels(int irqMode) {
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        // Set after the channels are selected; 0 selects polling and 1 selects interrupts.
        DOSC.irqMode = irqMode;
    }
};

class DriverFaults : public FaultFixture, public ::testing::WithParamInterface<FaultRow> {
protected:
    // The live record with the first module marked closed, loaded through the menu.
    static void LoadFileClosingTheFirstModule() {
        // The file is a raw byte copy of the live record with only the first module's open mark
        // cleared.
        DoscRecord file = DOSC;
        file.instruments[0].isOpen = 0;
        // The process id in the name keeps runs in parallel processes from sharing the file.
        const std::string path = "/tmp/telvik_faults_" + std::to_string(getpid()) + ".osc";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(&file), sizeof file);
        // The file dialog that "Открыть панель" opens is answered with this path before the menu
        // item is chosen.
        UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, path);
        Menu(MOSCR_FILE_OPEN);
        std::remove(path.c_str());
    }
    void Act(const FaultRow &row) {
        switch (row.action) {
        case FaultRow::StrobNameButton:
            // Committing the second strip's name button must make channel 1 active even when the
            // reset behind it fails.
            UilTestCommit(SelChannel(1)->strip, OB_NAME);
            EXPECT_EQ(DOSC.activeChannel, 1);
            EXPECT_EQ(SelChannel(1)->active, 1);
            break;
        case FaultRow::OpenSecondModule:
            OpenModule(1);
            EXPECT_EQ(DOSC.nOpen, 1) << "the refused module stays unopened";
            break;
        case FaultRow::RefuseInitWarning:
            // The confirmation is answered 0 (refused), and one message under the second module's
            // title is then expected.
            UilTestExpectConfirm(0, kSecondModuleTitle, "zorvex_init");
            UilTestExpectMessage(kSecondModuleTitle, "zorvex_init");
            OpenModule(1);
            EXPECT_EQ(DOSC.nOpen, 1) << "the refused module stays unopened";
            EXPECT_EQ(DOSC.instruments[1].session, 0u);
            break;
        case FaultRow::LoadClosingFile:
            LoadFileClosingTheFirstModule();
            EXPECT_EQ(DOSC.nOpen, 0);
            EXPECT_EQ(DOSC.instruments[0].isOpen, 0);
            EXPECT_EQ(DOSC.instruments[0].session, 0u) << "the program no longer uses the session";
            break;
        case FaultRow::Start:
        case FaultRow::StrobStart:
            Press(kToolRun);
            break;
        case FaultRow::Versions:
            Menu(MOSCR_ABOUT_VERS);
            EXPECT_TRUE(UilTestPanel(AboutPanel).visible);
            EXPECT_EQ(UilTestText(AboutPanel, ABOUT_DRVR_VERSION), "");
            break;
        case FaultRow::ModeItem:
            Menu(MOSCR_REGIM_STRB);
            EXPECT_EQ(DOSC.mode, 1);
            EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_REGIM_STRB), 1);
            break;
        case FaultRow::ResetItem:
            Menu(MOSCR_INSTR_RESET);
            EXPECT_EQ(ChangeFlag, 1);
            break;
        case FaultRow::NewPanel:
            Menu(MOSCR_FILE_NEW);
            EXPECT_EQ(DOSC.nOpen, 0);
            EXPECT_EQ(DOSC.nFound, 2);
            EXPECT_TRUE(UilTestPanel(Si()).visible);
            break;
        case FaultRow::CloseModules:
            CloseAllModules();
            EXPECT_EQ(DOSC.nOpen, 0);
            EXPECT_EQ(DOSC.nSel, 0);
            break;
        case FaultRow::Quit:
            QuitApp();
            EXPECT_EQ(ExitFlag, 1);
            EXPECT_EQ(UilQuitRequested(), 1);
            EXPECT_EQ(SampleBufferCount(), 0);
            break;
        }
    }
};

// The shared checks below apply to every row; row.box, row.times and row.traces select what else
// is checked.
TEST_P(DriverFaults, TheOperatorSeesWhatTheRowSays) {
    const FaultRow &row = GetParam();
    FourChannels(row.irqMode);
    if (row.action == FaultRow::StrobStart || row.action == FaultRow::StrobNameButton)
        StrobMode();
    // Events, boxes and journal entries from the set-up are cleared, so only the action's own are
    // counted.
    UilTestDrain();
    UilTestClearPopupLog();
    zorvex_sim_journal_clear();
    // times is the number of failing calls, -1 meaning every call.
    zorvex_sim_inject_status(row.function, ZORVEX_ERROR_INVALID_SESSION, row.times);
    if (row.alsoFails != nullptr)
        zorvex_sim_inject_status(row.alsoFails, ZORVEX_ERROR_INVALID_SESSION, 1);
    if (row.action == FaultRow::RefuseInitWarning)
        zorvex_sim_inject_status("zorvex_init", kInitWarning, 1);
    // The expected box is registered before the action so that it is answered when it comes.
    if (row.box != nullptr)
        UilTestExpectMessage(row.title, row.box);

    Act(row);

    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0) << "the box did not come";
    if (row.box != nullptr) {
        EXPECT_EQ(BoxesNaming(row.box), 1) << "one box, not one per attempt";
    }
    // The failing function may be named in exactly one box only when the row's box text is that
    // function. In the zorvex_error_message rows no box names the failing function.
    EXPECT_EQ(BoxesNaming(row.function), row.box != nullptr && std::string(row.box) == row.function ? 1 : 0)
        << "no box names the failing call unless the row says so";
    // Whatever failed, no run is left behind.
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    // The check is skipped when no run toolbar exists.
    if (pTools[kToolRun].toolbar > 0) {
        int shown = -1;
        Toolbar_GetItemVal(pTools[kToolRun].toolbar, 1, &shown);
        EXPECT_EQ(shown, 0) << "\"Запуск\" is up";
    }
    if (row.traces >= 0) {
        EXPECT_EQ(static_cast<int>(Traces().size()), row.traces);
    }
}

// Each row of kFaults becomes one test case.
INSTANTIATE_TEST_SUITE_P(Table, DriverFaults, ::testing::ValuesIn(kFaults));

using DriverFaultRuns = FaultFixture;

// A read or a ready query that keeps failing is given up after three calls
// (a polling run no longer spins until the operator gives up), and the armed
// inputs are stopped, so nothing stays armed.
TEST_F(DriverFaultRuns, ACallThatKeepsFailingIsGivenUpAfterThreeCallsAndTheInputsAreStopped) {
    // reads is the expected number of read calls: three failing reads, or none when the ready word
    // is never obtained.
    struct Case { const char *function; int irqMode; size_t reads; };
    for (Case c : {Case{"zorvex_ReadWaveform_Real", 1, 3}, Case{"zorvex_Ready_Q", 0, 0}}) {
        SCOPED_TRACE(c.function);
        // The first case opens and selects; the second reuses that selection and only changes the
        // mode.
        if (DOSC.nSel == 0)
            FourChannels(c.irqMode);
        DOSC.irqMode = c.irqMode;
        zorvex_sim_journal_clear();
        // The previous case's every-call injection would still be in effect without this.
        zorvex_sim_clear_injections();
        zorvex_sim_inject_status(c.function, ZORVEX_ERROR_INVALID_SESSION, -1);
        UilTestExpectMessage(kModuleTitle, c.function);
        Press(kToolRun);
        // Three calls of the failing function, then the run gives up.
        EXPECT_EQ(TelvikJournal(std::string(c.function) + "(").size(), 3u);
        EXPECT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), c.reads);
        EXPECT_EQ(TelvikJournal("zorvex_Stop(").size(), 2u) << "both armed inputs are stopped";
        EXPECT_EQ(DOSC.inputs[0][0].started, 0);
        EXPECT_EQ(DOSC.inputs[0][1].started, 0);
    }
}

// In a cyclic run the graph keeps the last record that was read; the failed
// one is not drawn over it.
TEST_F(DriverFaultRuns, ACyclicRunKeepsTheLastRecordReadWhenAReadFails) {
    FourChannels(1);
    Press(kToolCycle);
    int redraws = 0, lastPlot = 0, plotsAtFault = 0;
    TheSchedule().everyPoll = [&] {
        const ChannelRec *ch = SelChannel(0);
        if (ch->plot == lastPlot || ch->plot <= 0)
            return;
        lastPlot = ch->plot;
        // From the third record on every read fails, so the run ends on the fourth record's read.
        if (++redraws == 3) {
            plotsAtFault = ch->plot;
            zorvex_sim_inject_status("zorvex_ReadWaveform_Real", ZORVEX_ERROR_INVALID_SESSION, -1);
        }
    };
    UilTestExpectMessage(kModuleTitle, "zorvex_ReadWaveform_Real");
    Press(kToolRun);
    EXPECT_EQ(redraws, 3);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    // The plot handle of the third record remains: the failed record was not drawn, and the four
    // traces from before stay on the graph.
    EXPECT_EQ(SelChannel(0)->plot, plotsAtFault) << "no redraw after the failed read";
    EXPECT_EQ(Traces().size(), 4u);
    EXPECT_EQ(BoxesNaming("zorvex_ReadWaveform_Real"), 1);
}

}  // namespace
