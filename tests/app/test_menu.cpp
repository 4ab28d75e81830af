// The main menu: operating and channel modes, the window title, reset, the
// interrupt mode, versions, help and the file dialogs.
#include "tests/app/fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/menu.h"
#include "display/fft.h"
#include "platform/sys/files.h"
#include "platform/uil/uil_view.h"
#include "tests/app/test_acq_support.h"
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

// The help item through the real opener: a fake "xdg-open" on PATH stands for
// the desktop. When no viewer could be started a message names the help file.
TEST_F(MenuTest, HelpTellsWhenNoViewerCouldBeStarted)
{
    struct Case {
        const char *what;
        const char *opener;   // script of the fake opener; null: none on PATH
        bool message;
    };
    const Case cases[] = {
        {"no opener on the machine", nullptr, true},
        {"opener finds no viewer", "exit 3", true},
        {"viewer started and opener done", "exit 0", false},
        {"viewer still running", "sleep 3", false},
    };
    const std::string path = ProgramDirectory() + "/help/telvik.html";
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char pattern[] = "/tmp/telvik_help_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::filesystem::path dir(pattern);
        if (c.opener) {
            const std::filesystem::path script = dir / "xdg-open";
            std::FILE *f = std::fopen(script.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fprintf(f, "#!/bin/sh\n%s\n", c.opener);
            std::fclose(f);
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        setenv("PATH", (dir.string() + ":/bin:/usr/bin").c_str(), 1);
        if (!c.opener) setenv("PATH", dir.c_str(), 1);
        if (c.message) UilTestExpectMessage("Справка", path.c_str());
        const auto start = std::chrono::steady_clock::now();
        Menu(MOSCR_ABOUT_PANEL);   // an unexpected message box fails the test
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_LT(seconds, 2.5) << "the program does not wait for the viewer";
        EXPECT_EQ(UilTestExpectedPopupsLeft(), 0) << "the message box was shown";
        std::filesystem::remove_all(dir);
    }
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
