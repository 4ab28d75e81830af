// The main menu: operating and channel modes, the window title, reset, the
// interrupt mode, versions, help and the file dialogs.
#include "tests/app/fixture.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/files.h"
#include "app/menu.h"
#include "display/fft.h"
#include "platform/sys/files.h"
#include "platform/uil/uil_view.h"
#include "tests/app/test_acq_support.h"
#include "tests/sys/fake_desktop.h"
#include "ui/fft_uir.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

namespace {

class MenuTest : public TelvikFixture {
protected:
    void SetUp() override
    {
        TelvikFixture::SetUp();
        RememberedPath.clear();
        OpenAndSelectAll();
        zorvex_sim_journal_clear();
    }
    static void ChooseChannelMode(int chanMode)
    {
        UilTestSetValue(Panels[5], SI_REGIM, chanMode);
        UilTestDrain();
    }
    static bool ToolShown(int item)
    {
        UilToolbarInfo info;
        return UilViewToolbar(pTools[item].toolbar, &info) && info.visible;
    }
    static bool Visible(int panel) { return UilTestPanel(panel).visible == 1; }
};

struct ModeCase {
    int item;
    int chanMode;          // chosen in SI before the mode item
    int expectedChanMode;
    const char *title;
};

TEST_F(MenuTest, EveryModeAndChannelModeSetsStripsToolbarAndTitle)
{
    const ModeCase cases[] = {
        {MOSCR_REGIM_WORK, 2, 2, " ТЕЛВИК -1024K Режим реального времени  (Двухканальный)"},
        {MOSCR_REGIM_WORK, 0, 0, " ТЕЛВИК -1024K Режим реального времени  (Одноканальный 1) "},
        {MOSCR_REGIM_WORK, 1, 1, " ТЕЛВИК -1024K Режим реального времени  (Одноканальный 2)"},
        {MOSCR_REGIM_STRB, 0, 2, " ТЕЛВИК -1024K Стрбоскопический режим  "},
        {MOSCR_REGIM_CLBR, 2, 2, " ТЕЛВИК -1024K Технологический режим  "},
        {MOSCR_REGIM_CLBR, 1, 1, " ТЕЛВИК -1024K Технологический режим  "},
        {MOSCR_REGIM_GNRT, 2, 2, " ТЕЛВИК -1024K Генерация сигнала  "},
        {MOSCR_REGIM_GNRT, 0, 0, " ТЕЛВИК -1024K Генерация сигнала  "},
    };
    for (const ModeCase &c : cases) {
        int mode = c.item - MOSCR_REGIM_WORK;
        SCOPED_TRACE(testing::Message() << "mode " << mode << " chanMode " << c.chanMode);
        Menu(MOSCR_REGIM_WORK);
        ChooseChannelMode(c.chanMode);
        zorvex_sim_journal_clear();
        ChangeFlag = 0;
        Menu(c.item);

        EXPECT_EQ(DOSC.mode, mode);
        EXPECT_EQ(DOSC.chanMode, c.expectedChanMode);
        EXPECT_EQ(UilTestPanelTitle(MainPanel), c.title);
        for (int item = MOSCR_REGIM_WORK; item <= MOSCR_REGIM_GNRT; ++item)
            EXPECT_EQ(UilTestMenuChecked(MainMenuBar, item), item == c.item ? 1 : 0) << item;
        EXPECT_EQ(UilTestCtrl(Panels[5], SI_REGIM).visible, mode == 1 ? 0 : 1);
        if (mode != 1) {
            EXPECT_EQ(UilTestValue(Panels[5], SI_REGIM), c.chanMode);
        }
        EXPECT_EQ(UilTestCtrl(Panels[20], PP_RING).visible, mode == 2 ? 1 : 0);
        EXPECT_EQ(UilTestCtrl(Panels[20], PP_TEXTCLBR).visible, mode == 2 ? 1 : 0);

        // Strips of this mode shown, the others hidden.
        for (int slot : {0, 1, 2, 3}) {
            if (Panels[slot] == Panels[mode]) continue;
            EXPECT_FALSE(Visible(Panels[slot])) << "strip " << slot;
        }
        EXPECT_TRUE(Visible(Panels[mode]));
        EXPECT_TRUE(Visible(Panels[10 + mode]));
        for (int slot : {10, 11, 12, 13}) {
            if (Panels[slot] == Panels[10 + mode]) continue;
            EXPECT_FALSE(Visible(Panels[slot])) << "second strip " << slot;
        }

        int strips = c.expectedChanMode == 2 ? 8 : 4;
        EXPECT_EQ(DOSC.nSel, strips);
        ASSERT_GT(DOSC.nSel, 0);
        EXPECT_EQ(UilTestPanel(SelChannel(0)->strip).resourceId, mode == 2 ? KOB : OB);

        EXPECT_EQ(ToolShown(kToolEeprom), mode == 2);
        EXPECT_EQ(ToolShown(kToolCycle), mode != 1);
        EXPECT_TRUE(ToolShown(kToolRun));
        EXPECT_TRUE(ToolShown(kToolConfig));

        EXPECT_EQ(TelvikJournal("zorvex_reset(").size(), 2u) << "every open module is reset";
        EXPECT_EQ(ChangeFlag, 1);
    }
}

TEST_F(MenuTest, ChoosingTheSameModeAgainRebuildsAndResets)
{
    int toolbarBefore = pTools[kToolRun].toolbar;
    Menu(MOSCR_REGIM_WORK);
    EXPECT_NE(pTools[kToolRun].toolbar, toolbarBefore) << "the toolbars are built again";
    EXPECT_EQ(TelvikJournal("zorvex_reset(").size(), 2u);
}

TEST_F(MenuTest, ToolbarButtonsKeepTheirStateAcrossAModeChange)
{
    UilTestToolbar(pTools[kToolCycle].toolbar, 1);
    UilTestDrain();
    ASSERT_EQ(CycleFlag, 1);
    Menu(MOSCR_REGIM_GNRT);
    int value = 0;
    Toolbar_GetItemVal(pTools[kToolCycle].toolbar, 1, &value);
    EXPECT_EQ(value, 1);
    UilTestToolbar(pTools[kToolCycle].toolbar, 0);
    UilTestDrain();
}

TEST_F(MenuTest, ResetSkipsModulesWithoutAUsableSessionAndReportsFailures)
{
    uint32_t session = OpenInstrument(0)->session;
    OpenInstrument(0)->session = 1;
    ChangeFlag = 0;
    Menu(MOSCR_INSTR_RESET);
    auto resets = TelvikJournal("zorvex_reset(");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].rfind("zorvex_reset(" + std::to_string(OpenInstrument(1)->session) + ")", 0), 0u);
    EXPECT_EQ(ChangeFlag, 1);

    // ApplyMode skips it too.
    zorvex_sim_journal_clear();
    Menu(MOSCR_REGIM_WORK);
    for (const std::string &line : TelvikJournal()) EXPECT_EQ(line.find("(1,"), std::string::npos) << line;
    for (const std::string &line : TelvikJournal()) EXPECT_EQ(line.find("(1)"), std::string::npos) << line;
    OpenInstrument(0)->session = session;

    zorvex_sim_journal_clear();
    zorvex_sim_inject_status("zorvex_reset", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_reset");
    Menu(MOSCR_INSTR_RESET);
    EXPECT_EQ(TelvikJournal("zorvex_reset(").size(), 2u) << "the second module is reset after the failure";
}

TEST_F(MenuTest, InterruptModeItemToggles)
{
    ASSERT_EQ(DOSC.irqMode, 1);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_INSTR_IRQ), 1);
    Menu(MOSCR_INSTR_IRQ);
    EXPECT_EQ(DOSC.irqMode, 0);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_INSTR_IRQ), 0);
    Menu(MOSCR_REGIM_WORK);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_INSTR_IRQ), 0) << "a mode change shows the stored mode";
    Menu(MOSCR_INSTR_IRQ);
    EXPECT_EQ(DOSC.irqMode, 1);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_INSTR_IRQ), 1);
}

TEST_F(MenuTest, SelectShowsTheSelectionDialog)
{
    HidePanel(Panels[5]);
    Menu(MOSCR_INSTR_SELECT);
    EXPECT_TRUE(Visible(Panels[5]));
}

TEST_F(MenuTest, VersionsShowTheProgramAndDriverVersions)
{
    Menu(MOSCR_ABOUT_VERS);
    EXPECT_TRUE(Visible(AboutPanel));
    EXPECT_EQ(UilTestText(AboutPanel, ABOUT_SOFT_VERSION), "3.0.0");
    EXPECT_NE(UilTestText(AboutPanel, ABOUT_DRVR_VERSION).find("драйвер"), std::string::npos)
        << "the driver's own revision text";
    auto calls = TelvikJournal("zorvex_revision_query(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("zorvex_revision_query(0,", 0), 0u);
}

std::string openedHelp;
int RecordHelp(const char *path)
{
    openedHelp = path;
    return 0;
}

TEST_F(MenuTest, HelpOpensTheGuideBesideTheProgram)
{
    auto saved = OpenHelpFile;
    OpenHelpFile = RecordHelp;
    openedHelp.clear();
    Menu(MOSCR_ABOUT_PANEL);
    OpenHelpFile = saved;
    EXPECT_EQ(openedHelp, ProgramDirectory() + "/help/telvik.html");
}

// The shared fake desktop as the help item's tests use it: a fake opener
// "xdg-open" (which leaves its process id and argument in files), a fake
// "xdg-mime" and whatever handler a case gives. A query that answers is given
// all the time a loaded machine may need; the limits of the desktop's query
// and of an opener's serving are put back at the end, and a helper left
// running is ended.
class HelpDesktop : public FakeDesktop {
public:
    HelpDesktop() { HelpQuerySeconds = kPatience; }
    ~HelpDesktop()
    {
        const std::vector<std::string> helper = Lines("helper");
        if (!helper.empty()) kill(static_cast<pid_t>(std::stol(helper[0])), SIGKILL);
        HelpQuerySeconds = savedQueryLimit_;
        HelpOpenerServesSeconds = savedServing_;
    }

private:
    double savedQueryLimit_ = HelpQuerySeconds;
    double savedServing_ = HelpOpenerServesSeconds;
};

constexpr double kPatience = FakeDesktop::kPatience;

// Runs event passes of the user interface, as the main loop does, for up to
// `seconds` of real time or until done() holds; true when it held.
template <class Done>
bool PumpEventsUntil(double seconds, Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        ProcessSystemEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The process id of opener `index`, which may be started from the events:
// they run while it is awaited.
pid_t OpenerPid(const FakeDesktop &desktop, size_t index = 0)
{
    return desktop.AwaitPid("openers", index, [] { ProcessSystemEvents(); });
}

// Time for something that should not happen (a second opener, a second box) to show.
void PumpEventsAWhile(double seconds)
{
    PumpEventsUntil(seconds, [] { return false; });
}

bool PopupsCame()
{
    return PumpEventsUntil(kPatience, [] { return UilTestExpectedPopupsLeft() == 0; });
}

// True once the process `pid` has ended and has been reaped by the events.
bool ReapedByTheEvents(pid_t pid)
{
    return PumpEventsUntil(kPatience, [&] { return ProcessGone(pid); });
}

int deferredRuns;
void CountDeferredRun(void *)
{
    ++deferredRuns;
}

// The texts of the help box: no viewer at all, a viewer that could not open
// the guide, or no viewer that could be started.
std::string HelpBoxText(const std::string &reason)
{
    return "Не удалось открыть справку: " + reason + "\nФайл справки: " +
           PathForBox(ProgramDirectory() + "/help/telvik.html");
}
std::string NoViewerText() { return HelpBoxText("нет программы просмотра HTML."); }
std::string ViewerFailedText() { return HelpBoxText("программа просмотра HTML не смогла открыть руководство."); }
std::string ViewerNotStartedText() { return HelpBoxText("не удалось запустить программу просмотра HTML."); }

// DesktopFileInSubFolder: the default's id "sub-viewer.desktop" names applications/sub/viewer.desktop.
enum class Handler { None, BrowserVariable, BrowserOnPath, DesktopFile, DesktopFileInSubFolder, MissingDesktopFile };

// Whether the desktop itself is asked for its viewer: only when no browser command is found.
bool AsksTheDesktop(Handler handler)
{
    return handler != Handler::BrowserVariable && handler != Handler::BrowserOnPath;
}

// What the fake "xdg-mime" does. Each query leaves its process id in "queries"
// and, but for the one that never answers, waits for the test's "go" before it
// answers, so the test sees what the menu call did before the answer.
enum class Query {
    Answers,       // answers at "go"
    LeavesHelper,  // answers at "go" and leaves a helper holding its output
    NeverAnswers,  // sleeps far past the limit
};

// A script's wait for the test's file `name`; it gives up once the test's
// directory, and the script with it, is gone (a test that failed half-way).
std::string AwaitTestFile(const char *name)
{
    return std::string("while [ ! -e ") + name + " ] && [ -e \"$0\" ]; do sleep 0.01; done; ";
}

void SetUpDesktop(const FakeDesktop &desktop, bool opener, Handler handler, Query query, const std::string &openerEnd)
{
    if (opener) desktop.Script("xdg-open", "echo $$ >> openers; echo \"$1\" > opened; " + openerEnd);
    std::string answer = "true";
    if (handler == Handler::DesktopFile || handler == Handler::MissingDesktopFile) answer = "echo viewer.desktop";
    if (handler == Handler::DesktopFileInSubFolder) answer = "echo sub-viewer.desktop";
    const std::string gate = AwaitTestFile("go");
    if (query == Query::Answers) desktop.Script("xdg-mime", "echo $$ >> queries; " + gate + answer);
    if (query == Query::LeavesHelper)
        desktop.Script("xdg-mime", "echo $$ >> queries; " + gate + answer + "; sleep 30 & echo $! > helper");
    if (query == Query::NeverAnswers) desktop.Script("xdg-mime", "echo $$ >> queries; exec sleep 30");
    if (handler == Handler::DesktopFile) desktop.File("home/applications/viewer.desktop");
    if (handler == Handler::DesktopFileInSubFolder) desktop.File("home/applications/sub/viewer.desktop");
    if (handler == Handler::BrowserOnPath) desktop.Script("x-www-browser", "exit 0");
    if (handler == Handler::BrowserVariable) {
        desktop.Script("my-browser", "exit 0");
        setenv("BROWSER", "my-browser %s", 1);
    }
}

// The help item through the real opener on a fake desktop. The menu call
// never waits, neither for the desktop's answer nor for the opener: the box
// is shown at once only when there is no opener at all, else from the events
// once the desktop answered that it has no HTML viewer (the opener is then
// not started) or once the started opener ended with a failure, however long
// it looked; never while it runs or after it succeeded. A query that does not
// answer in time is killed and the opener decides. Every child is reaped.
TEST_F(MenuTest, HelpTellsWhenNoViewerCanOpenTheGuide)
{
    enum class Box { AtOnce, NoViewer, ViewerFailed, Never };
    struct Case {
        const char *what;
        bool opener;            // a fake "xdg-open" on the search path
        Handler handler;
        Query query;
        const char *openerEnd;  // what the opener does after it started
        Box box;
    };
    // Fails once the test has seen that no box came while it looked.
    const std::string failsLater = AwaitTestFile("end") + "exit 3";
    const char *const looksThenFails = failsLater.c_str();
    const Case cases[] = {
        {"no opener on the machine", false, Handler::BrowserOnPath, Query::Answers, "", Box::AtOnce},
        {"no handler for HTML", true, Handler::None, Query::Answers, "exit 0", Box::NoViewer},
        {"default names a missing desktop file", true, Handler::MissingDesktopFile, Query::Answers, "exit 0",
         Box::NoViewer},
        {"no handler, a helper of the query holds its output", true, Handler::None, Query::LeavesHelper, "exit 0",
         Box::NoViewer},
        {"default found, opener fails after a while", true, Handler::DesktopFile, Query::Answers, looksThenFails,
         Box::ViewerFailed},
        {"browser variable, opener fails at once", true, Handler::BrowserVariable, Query::Answers, "exit 3",
         Box::ViewerFailed},
        {"default found, viewer started and opener done", true, Handler::DesktopFile, Query::Answers, "exit 0",
         Box::Never},
        {"default in a sub-folder, opener fails after a while", true, Handler::DesktopFileInSubFolder,
         Query::Answers, looksThenFails, Box::ViewerFailed},
        {"default in a sub-folder, viewer started and opener done", true, Handler::DesktopFileInSubFolder,
         Query::Answers, "exit 0", Box::Never},
        {"browser variable, viewer started and opener done", true, Handler::BrowserVariable, Query::Answers,
         "exit 0", Box::Never},
        {"browser on the path, viewer still open", true, Handler::BrowserOnPath, Query::Answers, "exec sleep 30",
         Box::Never},
        {"no answer in time, opener finds no viewer", true, Handler::None, Query::NeverAnswers, "exit 3",
         Box::NoViewer},
        {"no answer in time, viewer started", true, Handler::None, Query::NeverAnswers, "exit 0", Box::Never},
    };
    const std::string path = ProgramDirectory() + "/help/telvik.html";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelpDesktop desktop;
        SetUpDesktop(desktop, c.opener, c.handler, c.query, c.openerEnd);
        if (c.query == Query::NeverAnswers) HelpQuerySeconds = 0.3;
        const bool asks = c.opener && AsksTheDesktop(c.handler);
        const bool openerRuns = c.box == Box::ViewerFailed || c.box == Box::Never ||
                                (c.box == Box::NoViewer && c.query == Query::NeverAnswers);
        const bool looks = c.openerEnd == looksThenFails;

        if (c.box == Box::AtOnce || c.box == Box::NoViewer) UilTestExpectMessage("Справка", NoViewerText());
        if (c.box == Box::ViewerFailed) UilTestExpectMessage("Справка", ViewerFailedText());
        Menu(MOSCR_ABOUT_PANEL);   // an unexpected message box fails the test
        if (c.box == Box::AtOnce) {
            EXPECT_EQ(UilTestExpectedPopupsLeft(), 0) << "the box is shown at once";
            PumpEventsAWhile(0.1);
            EXPECT_FALSE(desktop.Has("openers")) << "no opener is started";
            continue;
        }
        if (c.box != Box::Never) {
            EXPECT_EQ(UilTestExpectedPopupsLeft(), 1) << "the box comes from the events, not from the menu call";
        }
        pid_t query = -1;
        if (asks) {
            query = desktop.AwaitPid("queries");
            ASSERT_GT(query, 0) << "the desktop is asked";
            EXPECT_FALSE(ProcessGone(query)) << "the menu call returned while the desktop was still asked";
            EXPECT_FALSE(desktop.Has("openers")) << "no opener before the desktop answered";
            desktop.Touch("go");
        }
        if (openerRuns) {
            ASSERT_TRUE(PumpEventsUntil(kPatience, [&] { return !desktop.Lines("opened").empty(); }))
                << "the opener is started";
            EXPECT_EQ(desktop.Lines("opened")[0], path);
        }
        if (looks) {
            PumpEventsAWhile(0.3);
            EXPECT_EQ(UilTestExpectedPopupsLeft(), 1) << "no box while the opener is looking";
            desktop.Touch("end");
        }
        // The interface goes on serving its events while the desktop and the opener run.
        deferredRuns = 0;
        PostDeferredCall(CountDeferredRun, nullptr);
        if (c.box != Box::Never) {
            EXPECT_TRUE(PopupsCame()) << "the box follows the answer or the opener's failure";
        }
        if (!openerRuns) {
            PumpEventsAWhile(0.1);
            EXPECT_FALSE(desktop.Has("openers")) << "no opener is started";
        } else if (std::string_view(c.openerEnd) == "exec sleep 30") {
            const pid_t opener = OpenerPid(desktop);
            PumpEventsAWhile(0.3);   // long enough for the poll to look at the opener
            EXPECT_FALSE(ProcessGone(opener)) << "the viewer is still open";
            kill(opener, SIGTERM);   // the viewer closed: still no box
            EXPECT_TRUE(ReapedByTheEvents(opener)) << "the opener is reaped";
        } else {
            // The box, if any, is shown in the pass that reaps the opener.
            EXPECT_TRUE(ReapedByTheEvents(OpenerPid(desktop))) << "the opener is reaped";
        }
        EXPECT_EQ(deferredRuns, 1);
        EXPECT_LE(desktop.Lines("openers").size(), 1u) << "one opener for one request";
        if (query > 0) {
            EXPECT_TRUE(ProcessGone(query)) << "the query is reaped, and killed when it did not answer";
        }
    }
}

// The help item chosen again while the desktop is still asked: the answer
// serves both requests, so the desktop is asked once, and there is one box
// for its "no viewer" or one opener for the viewer it names.
TEST_F(MenuTest, HelpChosenAgainWhileTheDesktopIsAskedIsServedByOneAnswer)
{
    struct Case {
        const char *what;
        Handler handler;
        bool box;
    };
    const Case cases[] = {
        {"no handler for HTML", Handler::None, true},
        {"default found", Handler::DesktopFile, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelpDesktop desktop;
        SetUpDesktop(desktop, true, c.handler, Query::Answers, "exit 0");
        if (c.box) UilTestExpectMessage("Справка", NoViewerText());   // a second box fails the test
        Menu(MOSCR_ABOUT_PANEL);
        const pid_t query = desktop.AwaitPid("queries");
        ASSERT_GT(query, 0) << "the desktop is asked";
        Menu(MOSCR_ABOUT_PANEL);
        desktop.Touch("go");
        if (c.box) {
            EXPECT_TRUE(PopupsCame());
        } else {
            const pid_t opener = OpenerPid(desktop);
            ASSERT_GT(opener, 0) << "the opener is started";
            EXPECT_TRUE(ReapedByTheEvents(opener)) << "the opener is reaped";
        }
        PumpEventsAWhile(0.2);
        EXPECT_EQ(desktop.Lines("queries").size(), 1u) << "the desktop is asked once";
        EXPECT_EQ(desktop.Lines("openers").size(), c.box ? 0u : 1u);
        EXPECT_TRUE(ProcessGone(query)) << "the query is reaped";
    }
}

// The help item chosen again, with a browser known at once: an opener serves
// the requests made within seconds of its start, real seconds however far the
// interface clock ran, so one that fails gives one box. A later request
// starts an opener of its own, whether the first still looks or stays while
// its viewer is open; each opener is reaped and each that fails has its box.
// Once they ended, a request starts a new opener again.
TEST_F(MenuTest, HelpChosenAgainIsServedByAnOpenerStartedSecondsAgoAndLaterByANewOne)
{
    struct Case {
        const char *what;
        const char *openerEnd;   // after the test's "go"
        bool box;
    };
    const Case cases[] = {
        {"the opener fails", "exit 3", true},
        {"the viewer is open until it closes", "exit 0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelpDesktop desktop;
        SetUpDesktop(desktop, true, Handler::BrowserOnPath, Query::Answers, AwaitTestFile("go") + c.openerEnd);
        HelpOpenerServesSeconds = 20;
        if (c.box) UilTestExpectMessage("Справка", ViewerFailedText());   // a box too many fails the test
        Menu(MOSCR_ABOUT_PANEL);
        const pid_t first = OpenerPid(desktop);
        ASSERT_GT(first, 0) << "the opener is started";
        for (int request = 0; request < 3; ++request) {
            // The opener is looked at between the requests, while the
            // interface clock runs past the window and real time does not.
            UilClockAdvance(10);
            PumpEventsAWhile(0.1);
            Menu(MOSCR_ABOUT_PANEL);
        }
        PumpEventsAWhile(0.3);
        EXPECT_EQ(desktop.Lines("openers").size(), 1u) << "one opener for the requests within seconds of its start";
        EXPECT_FALSE(ProcessGone(first)) << "the opener still runs";

        HelpOpenerServesSeconds = 0.2;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.box) UilTestExpectMessage("Справка", ViewerFailedText());
        Menu(MOSCR_ABOUT_PANEL);
        const pid_t second = OpenerPid(desktop, 1);
        ASSERT_GT(second, 0) << "a request after the window starts a new opener";
        EXPECT_FALSE(ProcessGone(first)) << "beside the first, which still runs";
        desktop.Touch("go");
        EXPECT_TRUE(ReapedByTheEvents(first)) << "the first opener is reaped";
        EXPECT_TRUE(ReapedByTheEvents(second)) << "the second opener is reaped";
        EXPECT_TRUE(PopupsCame()) << "one box for each opener that failed";

        if (c.box) UilTestExpectMessage("Справка", ViewerFailedText());
        Menu(MOSCR_ABOUT_PANEL);
        const pid_t third = OpenerPid(desktop, 2);
        ASSERT_GT(third, 0) << "a request after the openers ended starts a new one";
        EXPECT_TRUE(ReapedByTheEvents(third)) << "the new opener is reaped";
        EXPECT_TRUE(PopupsCame());
        PumpEventsAWhile(0.3);
        EXPECT_EQ(desktop.Lines("openers").size(), 3u);
    }
}

// An opener that cannot be started at all, whether a browser is known at
// once, the desktop named its default or the opener was to decide, has the
// box say so: it tells nothing of the viewer. When the desktop is asked, the
// box follows its answer.
TEST_F(MenuTest, HelpTellsWhenTheViewerCannotBeStarted)
{
    struct Case {
        const char *what;
        Handler handler;
        Query query;
    };
    const Case cases[] = {
        {"browser on the path", Handler::BrowserOnPath, Query::Answers},
        {"default found", Handler::DesktopFile, Query::Answers},
        {"no answer in time", Handler::None, Query::NeverAnswers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HelpDesktop desktop;
        SetUpDesktop(desktop, false, c.handler, c.query, "");
        desktop.Unstartable("xdg-open");
        if (c.query == Query::NeverAnswers) HelpQuerySeconds = 0.3;
        UilTestExpectMessage("Справка", ViewerNotStartedText());   // any other box fails the test
        Menu(MOSCR_ABOUT_PANEL);
        pid_t query = -1;
        if (AsksTheDesktop(c.handler)) {
            EXPECT_EQ(UilTestExpectedPopupsLeft(), 1) << "no box before the answer";
            query = desktop.AwaitPid("queries");
            ASSERT_GT(query, 0) << "the desktop is asked";
            desktop.Touch("go");
        }
        EXPECT_TRUE(PopupsCame());
        PumpEventsAWhile(0.2);   // time for a second box to show
        if (query > 0) {
            EXPECT_TRUE(ProcessGone(query)) << "the query is reaped";
        }
    }
}

// The program ignores the file-size signal; the desktop's query and its
// opener, which start the desktop's programs, have it back at its default.
TEST_F(MenuTest, HelpStartsTheDesktopsProgramsWithTheFileSizeSignalAtItsDefault)
{
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &action), 0);
    ASSERT_EQ(action.sa_handler, SIG_IGN) << "the start-up ignores it";
    HelpDesktop desktop;
    // Bit 24 of the mask of ignored signals is SIGXFSZ (25); each script notes it.
    const std::string noteIgnored = "mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); "
                                    "echo $(( 0x$mask >> 24 & 1 )) > ";
    desktop.Script("xdg-open", noteIgnored + "opener-ignores; echo $$ >> openers");
    desktop.Script("xdg-mime", noteIgnored + "query-ignores; echo viewer.desktop");
    desktop.File("home/applications/viewer.desktop");
    Menu(MOSCR_ABOUT_PANEL);
    const pid_t opener = OpenerPid(desktop);
    ASSERT_GT(opener, 0) << "the opener is started";
    EXPECT_TRUE(ReapedByTheEvents(opener)) << "the opener is reaped";
    EXPECT_EQ(desktop.Lines("query-ignores"), std::vector<std::string>{"0"});
    EXPECT_EQ(desktop.Lines("opener-ignores"), std::vector<std::string>{"0"});
}

TEST_F(MenuTest, StartItemPressesTheStartButton)
{
    Menu(MOSCR_INSTR_TRIGG);
    EXPECT_FALSE(TelvikJournal("zorvex_Trigger(").empty());
    UilTestToolbar(pTools[kToolRun].toolbar, 0);
    UilTestDrain();
    EXPECT_EQ(RunFlag, 0);
}

TEST_F(MenuTest, StartItemDoesNotStartASecondRun)
{
    SetToolButton(kToolRun, 1);   // a run is under way
    Menu(MOSCR_INSTR_TRIGG);
    EXPECT_TRUE(TelvikJournal("zorvex_Trigger(").empty());
    SetToolButton(kToolRun, 0);
}

TEST_F(MenuTest, FileDialogsStartInTheDirectoryOfTheLastChosenFile)
{
    UilTestExpectFileSelect(VAL_NO_FILE_SELECTED, "");
    Menu(MOSCR_FILE_SAVE);
    UilTestExpectFileSelect(VAL_NO_FILE_SELECTED, "");
    Menu(MOSCR_FILE_OPEN);
    auto dir = std::filesystem::temp_directory_path() / "telvik_menu_dialogs";
    std::filesystem::create_directories(dir);
    std::string chosen = (dir / "a.osc").string();
    UilTestExpectFileSelect(VAL_NEW_FILE_SELECTED, chosen);
    Menu(MOSCR_FILE_SAVE);
    UilTestExpectFileSelect(VAL_NO_FILE_SELECTED, "");
    Menu(MOSCR_FILE_SAVEW);

    std::vector<UilPopupRequest> dialogs;
    for (const UilTestPopupRecord &r : UilTestPopupLog())
        if (r.request.kind == UilPopupKind::FileSelect) dialogs.push_back(r.request);
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].defaultDirectory, ProgramDirectory());
    EXPECT_EQ(dialogs[0].title, "Сохранить панель");
    EXPECT_EQ(dialogs[0].defaultFileSpec, "*.osc");
    EXPECT_EQ(dialogs[0].fileTypeList, "*.osc");
    EXPECT_EQ(dialogs[0].buttonLabel, VAL_SAVE_BUTTON);
    EXPECT_EQ(dialogs[1].title, "Открыть панель");
    EXPECT_EQ(dialogs[1].buttonLabel, VAL_LOAD_BUTTON);
    EXPECT_EQ(dialogs[1].defaultDirectory, ProgramDirectory()) << "a cancelled dialog remembers nothing";
    EXPECT_EQ(dialogs[3].defaultDirectory, dir.string());
    EXPECT_EQ(dialogs[3].title, "Сохранить сигнал активного входа");
    EXPECT_EQ(dialogs[3].defaultFileSpec, "*.wfm");
    EXPECT_EQ(RememberedPath, chosen);
    std::filesystem::remove_all(dir);
}

TEST_F(MenuTest, NewPanelClosesTheModulesAndStartsFromTheDefaults)
{
    UilTestSetValue(Panels[0], CNFG_LEVEL, 0.3);
    HidePanel(Panels[5]);
    Menu(MOSCR_FILE_NEW);
    EXPECT_EQ(TelvikJournal("zorvex_close(").size(), 2u);
    EXPECT_EQ(DOSC.nFound, 2);
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_EQ(DOSC.trigLevel, 0.0);
    EXPECT_EQ(DOSC.instruments[0].session, 0u);
    EXPECT_EQ(UilTestListItems(Panels[5], SI_LISTI).size(), 2u) << "the found list is filled once";
    EXPECT_EQ(UilTestPanelTitle(MainPanel), " ТЕЛВИК -0K Режим реального времени  (Двухканальный)");
    EXPECT_TRUE(Visible(Panels[5]));
    EXPECT_EQ(SampleBufferCount(), 0);
}

// With the map and the spectrum window open, "Новая панель" discards the
// record: neither window keeps a trace, a spectrum or a readout of it, also
// when the spectrum is chosen again, and both stay open.
TEST_F(MenuTest, NewPanelLeavesNothingOfTheDiscardedRecordInTheMapOrTheSpectrum)
{
    const int readouts[] = {FFTCTRL2_X1, FFTCTRL2_Y1, FFTCTRL2_X2, FFTCTRL2_Y2,
                            FFTCTRL2_DX, FFTCTRL2_DY, FFTCTRL2_F_1};
    std::vector<double> fresh;
    for (int control : readouts) fresh.push_back(UilTestValue(fftCtrlPanel, control));
    const std::vector<UilCursorInfo> freshCursors = UilTestGraph(fftPanel, FFT_GRAPH).cursors;
    ASSERT_EQ(freshCursors.size(), 2u);
    auto waveforms = [](int panel, int control) {
        int n = 0;
        for (const UilPlotInfo &p : UilTestPlots(panel, control)) n += p.kind == UilPlotInfo::Waveform;
        return n;
    };
    auto chooseSpectrum = [] { Menu(MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA); };
    UilTestToolbar(gpTools[GPT_MAP].toolbar);
    chooseSpectrum();
    acq::Press(kToolRun);
    ASSERT_EQ(waveforms(gpPanel, GP_GRAPH), DOSC.nSel);
    ASSERT_EQ(waveforms(hsPanel, HS_GRAPH), DOSC.nSel) << "the map shows the record";
    ASSERT_FALSE(UilTestPlots(fftPanel, FFT_GRAPH).empty()) << "and so does the spectrum window";
    ASSERT_NE(UilTestValue(fftCtrlPanel, FFTCTRL2_F_1), fresh.back());
    ASSERT_NE(UilTestValue(fftCtrlPanel, FFTCTRL2_Y1), fresh[1]);
    ASSERT_NE(UilTestGraph(fftPanel, FFT_GRAPH).cursors[0].x, freshCursors[0].x) << "the cursors stand on the lines";

    Menu(MOSCR_FILE_NEW);
    auto expectNothingOld = [&] {
        EXPECT_TRUE(UilTestPlots(gpPanel, GP_GRAPH).empty());
        EXPECT_EQ(waveforms(hsPanel, HS_GRAPH), 0) << "no trace on the map";
        EXPECT_TRUE(UilTestPlots(fftPanel, FFT_GRAPH).empty()) << "no spectrum";
        for (size_t k = 0; k < std::size(readouts); ++k)
            EXPECT_EQ(UilTestValue(fftCtrlPanel, readouts[k]), fresh[k]) << "readout " << readouts[k];
        const std::vector<UilCursorInfo> cursors = UilTestGraph(fftPanel, FFT_GRAPH).cursors;
        for (size_t c = 0; c < cursors.size(); ++c) {
            EXPECT_EQ(cursors[c].x, freshCursors[c].x) << "cursor " << c + 1 << " off the old lines";
            EXPECT_EQ(cursors[c].y, freshCursors[c].y) << "cursor " << c + 1;
        }
    };
    expectNothingOld();
    EXPECT_TRUE(Visible(hsPanel));
    EXPECT_TRUE(Visible(fftPanel));
    chooseSpectrum();
    expectNothingOld();
    gpRefresh();   // a redraw of the empty panel brings nothing back
    UilTestDrain();
    expectNothingOld();
}

TEST_F(MenuTest, NoActiveChannelMakesTheSignalItemsDoNothing)
{
    for (int i = 0; i < DOSC.nSel; ++i) SelChannel(i)->active = 0;
    Menu(MOSCR_FILE_OPENW);   // an unexpected dialog fails the test
    Menu(MOSCR_FILE_SAVEW);
    Menu(MOSCR_FILE_PRINT);
}

TEST_F(MenuTest, PrintPopsUpEachActiveChannel)
{
    SelChannel(3)->active = 1;
    UilTestExpectPopup(UilPopupKind::WaveformGraph, 0, "", "OB1 (0,0,2)");
    UilTestExpectPopup(UilPopupKind::WaveformGraph, 0, "", "CB2 (0,0,2)");
    Menu(MOSCR_FILE_PRINT);
}

class NoModuleMenuTest : public TelvikFixture {
protected:
    void BuildBench() override { zorvex_sim_bench_default(0); }
};

TEST_F(NoModuleMenuTest, TitleWithoutModules)
{
    Menu(MOSCR_REGIM_STRB);
    EXPECT_EQ(UilTestPanelTitle(MainPanel), "ТЕЛ-ВИК");
    EXPECT_EQ(DOSC.mode, 1);
}

}  // namespace
