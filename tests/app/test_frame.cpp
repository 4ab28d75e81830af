// The program frame: start-up (panel catalogue, texts, discovery, first layout),
// the error box, the close handler and the shutdown.
#include "tests/app/fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/mainwin.h"
#include "app/startup.h"
#include "app/strips.h"
#include "ui/telvik_uir.h"

namespace {

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, whose top two bits are
// 10. A two-byte Cyrillic letter counts once, so a six-letter Russian word of 12 bytes gives 6.
size_t Utf8Length(const std::string &s)
{
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Reads the value of item 1 of the toolbar held in a tool slot. The -1 start value is what the
// caller gets if the call writes nothing, so it cannot be mistaken for a released button (0).
int ToolbarValue(int item)
{
    int value = -1;
    Toolbar_GetItemVal(pTools[item].toolbar, 1, &value);
    return value;
}

// Runs on the fixture's own bench, which the checks below show holds two modules, at slots 2 and
// 3.
class FrameTest : public TelvikFixture {};

// --- the panel catalogue --------------------------------------------------------------------

struct CatalogueRow {
    // Used only as the trace label, so a failure names its row.
    const char *name;
    // A pointer to the handle slot rather than its value, so the handle is read when the loop
    // runs, after start-up has filled the slots.
    const int *handle;
    const char *file;
    int resourceId;
    // Dereferenced in the loop, so a child row follows whatever handle its parent slot holds.
    const int *parent;   // nullptr: top level
    const char *title;   // nullptr: not checked
    // nullptr: not checked, as for the title.
    const char *callback;
};

// The parent value a top-level panel must report. A row whose parent is nullptr is compared
// against it.
const int kNoPanel = 0;

// Each panel must be loaded under a positive handle from the expected file and resource and hang
// under the expected parent. The last row comes from a second file under the literal resource
// number 5.
TEST_F(FrameTest, StartUpLoadsEveryPanelOfTheCatalogueUnderItsParent)
{
    const CatalogueRow rows[] = {
        {"ABOUT", &AboutPanel, "telvik.uir", ABOUT, nullptr, "Версии", "ClosePanel"},
        {"ARM", &Panels[7], "telvik.uir", ARM, &MainPanel, ">>", "ArmMove"},
        {"ARM1", &Panels[8], "telvik.uir", ARM1, &Panels[7], nullptr, nullptr},
        {"CLBR", &Panels[2], "telvik.uir", CLBR, &Panels[20], nullptr, nullptr},
        {"CNFG", &Panels[0], "telvik.uir", CNFG, &Panels[20], nullptr, nullptr},
        {"GNRT", &Panels[13], "telvik.uir", GNRT, &Panels[20], nullptr, nullptr},
        {"MF", &MfPanel, "telvik.uir", MF, nullptr, "Measure Frequency", nullptr},
        {"MSG", &Panels[21], "telvik.uir", MSG, nullptr, nullptr, nullptr},
        {"P", &MainPanel, "telvik.uir", P, nullptr, "ТЕЛВИК", "PanelCallback"},
        {"PP", &Panels[20], "telvik.uir", PP, &MainPanel, nullptr, nullptr},
        {"PUST", &Panels[10], "telvik.uir", PUST, &Panels[20], nullptr, nullptr},
        {"RCH", &RchPanel, "telvik.uir", RCH, nullptr, nullptr, "ArmPCallback"},
        {"SI", &Panels[5], "telvik.uir", SI, nullptr, "Выбор инструмента ТЕЛВИК", "ClosePanel"},
        {"STRB", &Panels[11], "telvik.uir", STRB, &Panels[20], nullptr, nullptr},
        {"XY", &Panels[9], "telvik.uir", XY, &Panels[20], nullptr, nullptr},
        {"PII", &Panels[23], "gp.uir", 5, nullptr, nullptr, nullptr},
    };
    for (const CatalogueRow &row : rows) {
        SCOPED_TRACE(row.name);
        // ASSERT returns from the whole test, so the first panel that was not loaded ends the
        // check of all later rows.
        ASSERT_GT(*row.handle, 0);
        UilPanelInfo info = UilTestPanel(*row.handle);
        EXPECT_EQ(info.fileName, row.file);
        EXPECT_EQ(info.resourceId, row.resourceId);
        EXPECT_EQ(info.parent, row.parent ? *row.parent : kNoPanel);
        if (row.title) {
            EXPECT_EQ(info.title, row.title);
        }
        if (row.callback) {
            EXPECT_EQ(info.callbackName, row.callback);
        }
    }
    // One panel object behind several slots.
    EXPECT_EQ(Panels[1], Panels[0]);
    EXPECT_EQ(Panels[3], Panels[0]);
    EXPECT_EQ(Panels[12], Panels[10]);
    // Every slot not named in the table or in the aliases above must stay empty.
    for (int unused : {4, 6, 14, 15, 16, 17, 18, 19, 22, 24, 25, 26, 27, 28, 29})
        EXPECT_EQ(Panels[unused], 0) << "slot " << unused;
}

// The menu bar that the resource lookup finds in the file must be the global one and the one
// attached to the main panel, with all four mode items present.
TEST_F(FrameTest, MainMenuIsAttachedToTheMainWindowWithAllModes)
{
    ASSERT_GT(MainMenuBar, 0);
    EXPECT_EQ(UilTestFindMenuBar("telvik.uir", MOSCR), MainMenuBar);
    EXPECT_EQ(UilTestPanel(MainPanel).menuBar, MainMenuBar);
    for (int item : {MOSCR_REGIM_WORK, MOSCR_REGIM_STRB, MOSCR_REGIM_CLBR, MOSCR_REGIM_GNRT})
        EXPECT_TRUE(UilTestMenuItemExists(MainMenuBar, item)) << item;
}

// Checks that start-up shows the Russian text controls and fills the mode ring with three items
// whose values equal their positions.
TEST_F(FrameTest, StartUpSetsTheRussianTexts)
{
    EXPECT_EQ(UilTestAttr(Panels[20], PP_TXTRUS, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttr(Panels[0], CNFG_TXTRUS, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttr(Panels[11], STRB_TXTRUS, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttr(Si(), SI_TXTRUS1, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttr(Si(), SI_TXTRUS2, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestAttrText(Si(), SI_REGIM, ATTR_LABEL_TEXT), "Режим осциллографа");
    std::vector<UilListItemInfo> items = UilTestListItems(Si(), SI_REGIM);
    ASSERT_EQ(items.size(), 3u);
    const char *labels[] = {"Одноканальный 1", "Одноканальный 2", "Двухканальный"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].label, labels[i]);
        // Value equal to index is what lets the ring value stand for DOSC.chanMode, as the next
        // test but one relies on.
        EXPECT_EQ(items[i].numericValue, i);
    }
    EXPECT_EQ(UilTestAttrText(AboutPanel, ABOUT_SOFT_VERSION, ATTR_LABEL_TEXT), "Версия панели");
    EXPECT_EQ(UilTestAttrText(AboutPanel, ABOUT_DRVR_VERSION, ATTR_LABEL_TEXT), "Версия драйвера");
}

// With the default two-module bench, start-up lists both modules, shows the selection dialog, the
// main panel and ARM, and keeps ARM1 hidden. It sets the change and config flags with the Config
// button pressed, and leaves nothing running and nothing open.
TEST_F(FrameTest, StartUpFindsTheBenchModulesAndShowsTheSelectionDialog)
{
    EXPECT_EQ(DOSC.nFound, 2);
    EXPECT_EQ(ListTexts(Si(), SI_LISTI), (std::vector<std::string>{"ТЕЛВИК (0,0,2)", "ТЕЛВИК (0,0,3)"}));
    EXPECT_EQ(UilTestPanelAttr(Si(), ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestPanelAttr(MainPanel, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestPanelAttr(Panels[7], ATTR_VISIBLE), 1);   // ARM
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_VISIBLE), 0);   // ARM1: no channel yet
    // TelvikJournal filters the driver journal by prefix. An empty result means discovery made no
    // zorvex_init call.
    EXPECT_TRUE(TelvikJournal("zorvex_init(").empty()) << "discovery opens no driver session";
    EXPECT_EQ(ChangeFlag, 1);
    EXPECT_EQ(ConfigFlag, 1);
    EXPECT_EQ(ToolbarValue(kToolConfig), 1);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(CycleFlag, 0);
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.maxRamK, 1024) << "the default image until the first relink";
}

TEST_F(FrameTest, SelectionDialogShowsTheChannelModeAtStart)
{
    // The mode starts at 2, so the ring must show its third item.
    ASSERT_EQ(DOSC.chanMode, 2);
    EXPECT_EQ(UilTestValue(Si(), SI_REGIM), 2);
    EXPECT_EQ(UilTestText(Si(), SI_REGIM), "Двухканальный");
}

class FrameNoModuleTest : public TelvikFixture {
protected:
    // An empty bench, so discovery finds nothing.
    void BuildBench() override { zorvex_sim_bench_default(0); }
};

TEST_F(FrameNoModuleTest, StartUpWithoutModulesKeepsTheSelectionDialogHidden)
{
    EXPECT_EQ(DOSC.nFound, 0);
    EXPECT_EQ(UilTestPanelAttr(Si(), ATTR_VISIBLE), 0);
    EXPECT_EQ(UilTestPanelAttr(MainPanel, ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestPanelTitle(MainPanel), "ТЕЛВИК");
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_VISIBLE), 0);
    // Compares the whole state byte for byte with the default, so start-up without modules must
    // change no field of DOSC.
    EXPECT_EQ(0, std::memcmp(&DOSC, &DOSC_default, sizeof DOSC));
}

// --- toolbars -----------------------------------------------------------------------------

TEST_F(FrameTest, MainToolbarHasFourToggleButtonsShownByMode)
{
    // Each description is matched to pTools[i], so this order must follow the slot order of
    // pTools.
    const char *descriptions[] = {"EEPROM", "Цикл", "Запуск", "Конфигурация"};
    for (int i = 0; i < kMainTools; ++i) {
        SCOPED_TRACE(descriptions[i]);
        ASSERT_GT(pTools[i].toolbar, 0);
        EXPECT_EQ(UilTestFindToolbar(descriptions[i]), pTools[i].toolbar);
        EXPECT_GT(pTools[i].panel, 0);
        EXPECT_GT(pTools[i].ctrl, 0);
        UilCtrlInfo button = UilTestCtrl(pTools[i].panel, pTools[i].ctrl);
        EXPECT_EQ(button.toolbarItemType, VAL_TB_TOGGLE_BUTTON);
    }
    // Mode 0: everything but "EEPROM".
    EXPECT_EQ(UilTestPanel(pTools[kToolEeprom].panel).visible, 0);
    EXPECT_EQ(UilTestPanel(pTools[kToolCycle].panel).visible, 1);
    EXPECT_EQ(UilTestPanel(pTools[kToolRun].panel).visible, 1);
    EXPECT_EQ(UilTestPanel(pTools[kToolConfig].panel).visible, 1);
}

// Presses Cycle, then rebuilds the toolbars for mode 1 and mode 2. Each rebuild shows or hides
// buttons by mode but must carry the pressed values over.
TEST_F(FrameTest, RebuiltToolbarsKeepTheButtonValues)
{
    // Pressing the button also sets CycleFlag, which is checked at the end.
    SetToolButton(kToolCycle, 1);
    DiscardPanel(Panels[8]);
    DOSC.mode = 1;
    ASSERT_EQ(BuildToolbars(), 0);
    EXPECT_EQ(ToolbarValue(kToolConfig), 1);
    EXPECT_EQ(UilTestPanel(pTools[kToolCycle].panel).visible, 0) << "no \"Цикл\" in the stroboscopic mode";
    EXPECT_EQ(UilTestPanel(pTools[kToolEeprom].panel).visible, 0);
    DiscardPanel(Panels[8]);
    DOSC.mode = 2;
    ASSERT_EQ(BuildToolbars(), 0);
    EXPECT_EQ(UilTestPanel(pTools[kToolEeprom].panel).visible, 1);
    EXPECT_EQ(ToolbarValue(kToolCycle), 1) << "the value field survives the rebuilds";
    EXPECT_EQ(CycleFlag, 1);
}

// --- error box ------------------------------------------------------------------------------

class FrameErrorBoxTest : public TelvikFixture {};

// An error on the session of an open module is titled with that module's display name. The text is
// the function name, three spaces, then the driver's text for Status, queried once with that same
// session.
TEST_F(FrameErrorBoxTest, OpenSessionIsTitledWithItsModule)
{
    OpenAllModules();
    ASSERT_EQ(DOSC.nOpen, 2);
    InstrumentRec *second = OpenInstrument(1);
    // errMsg reports the global Status, so it is set before the call.
    Status = ZORVEX_ERROR_INVALID_SESSION;
    // Cleared so that only the query made by errMsg is in the journal.
    zorvex_sim_journal_clear();
    UilTestExpectMessage("ТЕЛВИК (0,0,3)", "zorvex_reset   Недействительный сеанс связи с модулем.");
    errMsg(second->session, "zorvex_reset");
    std::vector<std::string> queries = TelvikJournal("zorvex_error_message(");
    ASSERT_EQ(queries.size(), 1u);
    // rfind with position 0 is a starts-with test, so the first argument of the query must be
    // exactly this session.
    EXPECT_EQ(queries[0].rfind("zorvex_error_message(" + std::to_string(second->session) + ",", 0), 0u)
        << queries[0];
}

// Session 0 and a session that matches no open module (999999) both get the Latin title, and the
// driver text is queried with session 0.
TEST_F(FrameErrorBoxTest, UnknownSessionAndSessionZeroAreTitledTelvik)
{
    OpenAllModules();
    for (uint32_t session : {0u, 999999u}) {
        SCOPED_TRACE(session);
        Status = ZORVEX_ERROR_NOT_ARMED;
        zorvex_sim_journal_clear();
        UilTestExpectMessage("TELVIK", "zorvex_Stop   Вход не запущен.");
        errMsg(session, "zorvex_Stop");
        std::vector<std::string> queries = TelvikJournal("zorvex_error_message(");
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].rfind("zorvex_error_message(0,", 0), 0u) << queries[0];
        const UilTestPopupRecord &last = UilTestPopupLog().back();
        EXPECT_EQ(last.request.title, "TELVIK");
    }
    // Session 0 stays "no session" even when an open module has none.
    uint32_t live = DOSC.instruments[0].session;
    DOSC.instruments[0].session = 0;
    UilTestExpectMessage("TELVIK", "zorvex_reset   ");
    errMsg(0, "zorvex_reset");
    DOSC.instruments[0].session = live;
}

TEST_F(FrameErrorBoxTest, ComposedTextIsBoundedAndKeepsWholeCharacters)
{
    // Traced: the name of 240 'x' plus the three-space separator takes 243 characters, so a
    // 255-character limit leaves room for the first 12 letters of the driver text.
    Status = ZORVEX_ERROR_GENERATOR_LEVELS;
    std::string longName(240, 'x');
    UilTestExpectMessage("TELVIK", longName + "   ");
    errMsg(0, longName.c_str());
    std::string shown = UilTestPopupLog().back().request.message;
    // Counted in characters. A cut by byte count could split a two-byte Cyrillic letter.
    EXPECT_EQ(Utf8Length(shown), 255u);
    EXPECT_EQ(shown.rfind(longName + "   Уровни", 0), 0u);

    // A name that alone overflows the buffer is cut, never overrun.
    std::string huge(1000, 'y');
    UilTestExpectMessage("TELVIK");
    errMsg(0, huge.c_str());
    // The 1000-byte name is cut to its first 255 bytes, so neither the separator nor the driver
    // text is left.
    EXPECT_EQ(UilTestPopupLog().back().request.message, std::string(255, 'y'));

    // A Russian name passes through the conversion unchanged.
    UilTestExpectMessage("TELVIK", "Запись EEPROM   ");
    errMsg(0, "Запись EEPROM");
}

// --- close handler --------------------------------------------------------------------------

TEST_F(FrameTest, ClosePanelHidesOnCloseOnly)
{
    ASSERT_EQ(UilTestPanelAttr(Si(), ATTR_VISIBLE), 1);
    EXPECT_EQ(ClosePanel(Si(), EVENT_PANEL_MOVE, nullptr, 0, 0), 0);
    EXPECT_EQ(UilTestPanelAttr(Si(), ATTR_VISIBLE), 1);
    UilTestClose(Si());
    EXPECT_EQ(UilTestPanelAttr(Si(), ATTR_VISIBLE), 0);
    // Shown first so that the close has a visible panel to hide.
    DisplayPanel(AboutPanel);
    UilTestClose(AboutPanel);
    EXPECT_EQ(UilTestPanelAttr(AboutPanel, ATTR_VISIBLE), 0);
}

// --- shutdown -------------------------------------------------------------------------------

TEST_F(FrameTest, QuitAppResetsAndClosesEverySessionAndFreesEveryBuffer)
{
    OpenAndSelectAll();
    ASSERT_EQ(DOSC.nOpen, 2);
    // 8 selected channels: two modules with two inputs of two channels each.
    ASSERT_EQ(DOSC.nSel, 8);
    ASSERT_EQ(SampleBufferCount(), 8);
    uint32_t sessions[2] = {OpenInstrument(0)->session, OpenInstrument(1)->session};
    zorvex_sim_journal_clear();

    QuitApp();

    EXPECT_EQ(ExitFlag, 1);
    EXPECT_EQ(UilQuitRequested(), 1);
    EXPECT_EQ(SampleBufferCount(), 0);
    // nSel is not cleared by the shutdown, so the loop still reaches every channel and checks that
    // its buffer slot in its input state was zeroed.
    for (int j = 0; j < DOSC.nSel; ++j) {
        ChannelRec *ch = SelChannel(j);
        EXPECT_EQ(ChannelInput(ch)->buf[ch->sub], 0u) << "channel " << j;
    }
    for (uint32_t s : sessions) {
        // The journal records the session as the only argument, so "zorvex_reset(<session>)"
        // matches one call exactly.
        std::string id = "(" + std::to_string(s) + ")";
        EXPECT_EQ(TelvikJournal("zorvex_reset" + id).size(), 1u) << s;
        EXPECT_EQ(TelvikJournal("zorvex_close" + id).size(), 1u) << s;
    }
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
    std::vector<std::string> calls = ZorvexSimJournal();
    // Only the four calls of the shutdown remain: two resets and two closes. The first module is
    // reset just before it is closed.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("zorvex_reset", 0), 0u);
    EXPECT_EQ(calls[1].rfind("zorvex_close", 0), 0u);
}

TEST_F(FrameTest, ClosingTheMainWindowShutsDown)
{
    OpenAllModules();
    // Closing the main panel runs its callback, which must end in the same shutdown.
    UilTestClose(MainPanel);
    EXPECT_EQ(ExitFlag, 1);
    EXPECT_EQ(UilQuitRequested(), 1);
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
}

// With Run pressed, the shutdown must end the run itself and release the button, then close the
// sessions.
TEST_F(FrameTest, ShutdownDuringARunEndsTheRun)
{
    OpenAndSelectAll();
    SetToolButton(kToolRun, 1);
    ASSERT_EQ(RunFlag, 1);
    QuitApp();  // would wait for the operator forever if it only waited
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(ToolbarValue(kToolRun), 0) << "\"Запуск\" is released";
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
}

TEST_F(FrameTest, MainLoopEndsOnceShutDown)
{
    // QuitApp is queued to run from inside the loop. If MainLoop did not return once ExitFlag is
    // set, this test would never finish.
    PostDeferredCall([](void *) { QuitApp(); }, nullptr);
    MainLoop();
    EXPECT_EQ(ExitFlag, 1);
}

// Closes the sessions and frees the buffers without the rest of the shutdown: no exit flag is
// checked here.
TEST_F(FrameTest, CloseAllInstrssClosesTheOpenSessionsAndFreesBuffers)
{
    OpenAndSelectAll();
    CloseAllInstrss();
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.instruments[0].session, 0u);
    EXPECT_EQ(DOSC.instruments[1].session, 0u);
    EXPECT_EQ(SampleBufferCount(), 0);
}

}  // namespace
