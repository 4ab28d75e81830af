// The road to the first acquisition, up to the channel strips: start-up finds the
// bench's modules, the operator opens them and chooses channels, and the program
// builds the lists, the sample buffers, the strips and the layout of the window.
#include "tests/app/fixture.h"

#include <string>
#include <vector>

#include "app/mainwin.h"
#include "app/strips.h"
#include "ui/telvik_uir.h"

namespace {

// Adds nothing to TelvikFixture; every test builds its own state from a fresh start-up.
class RoadFrameTest : public TelvikFixture {};

TEST_F(RoadFrameTest, OpeningBothModulesListsTheirChannels)
{
    OpenAllModules();
    // Two modules give eight channels, four per module, as the SI_LISTV texts below show.
    EXPECT_EQ(DOSC.nOpen, 2);
    EXPECT_EQ(DOSC.maxRamK, 1024);
    EXPECT_EQ(DOSC.nChan, 8);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DOSC.instruments[i].isOpen, 1);
        EXPECT_GT(DOSC.instruments[i].session, 1u);
        EXPECT_EQ(DOSC.instruments[i].ramK, 1024);
        // Each open module must carry a coefficient block that ExternalOf can resolve.
        EXPECT_NE(ExternalOf(DOSC.instruments[i].koeff), nullptr) << "coefficient block of the technological edition";
    }
    EXPECT_EQ(ListTexts(Si(), SI_LISTSI), (std::vector<std::string>{"ТЕЛВИК (0,0,2)", "ТЕЛВИК (0,0,3)"}));
    EXPECT_EQ(ListTexts(Si(), SI_LISTV),
              (std::vector<std::string>{"OB1 (0,0,2)", "CB1 (0,0,2)", "OB2 (0,0,2)", "CB2 (0,0,2)", "OB1 (0,0,3)",
                                        "CB1 (0,0,3)", "OB2 (0,0,3)", "CB2 (0,0,3)"}));
    for (const UilListItemInfo &item : UilTestListItems(Si(), SI_LISTV))
        EXPECT_EQ(item.color, 0x000000);
    EXPECT_TRUE(ListTexts(Si(), SI_LISTSV).empty());
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_EQ(SampleBufferCount(), 0);
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_VISIBLE), 0) << "no channel chosen: no start buttons";
    // Every session opened once, with ID query and reset.
    EXPECT_EQ(TelvikJournal("zorvex_init(").size(), 2u);
    // One zorvex_init and one zorvex_ConfigMode per module: two modules, two calls each.
    EXPECT_EQ(TelvikJournal("zorvex_ConfigMode(").size(), 2u);
}

TEST_F(RoadFrameTest, ChoosingChannelsBuildsStripsBuffersAndLayout)
{
    OpenModule(0);
    SelectAllChannels();
    // Four channels selected, all from module 0.
    ASSERT_EQ(DOSC.nSel, 4);

    // Working set: the selected channels in channel-list order, each with a buffer.
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        ChannelRec *ch = SelChannel(j);
        ASSERT_NE(ch, nullptr);
        // Selection j maps to channels[0][j / 2][j % 2]. Example: j = 3 gives [0][1][1], the
        // fourth entry in list order.
        EXPECT_EQ(ch, &DOSC.channels[0][j / 2][j % 2]);
        EXPECT_EQ(ch->initialised, 1);
        // Only the first selected channel starts active and owns the red cursor.
        EXPECT_EQ(ch->active, j == 0 ? 1 : 0);
        EXPECT_EQ(ch->show, 1);
        EXPECT_EQ(ch->redCursorOwner, j == 0 ? 1 : 0);
        // Each channel's buffer holds 1024 × 1024 elements, sized from the module's ramK of 1024.
        EXPECT_EQ(ChannelBufferLength(ch), 1024u * 1024u);
        EXPECT_EQ(ch->range, 7);
        EXPECT_EQ(ch->impedance, 1);
        UilPanelInfo strip = UilTestPanel(ch->strip);
        EXPECT_EQ(strip.title, std::to_string(j));
        // Strips stack inside Panels[9] at 20 units apart: tops 0, 20, 40, 60.
        EXPECT_EQ(strip.top, 20 * j);
        EXPECT_EQ(strip.parent, Panels[9]);
        EXPECT_EQ(strip.resourceId, OB);
        EXPECT_EQ(strip.visible, 1);
        EXPECT_EQ(UilTestAttrText(ch->strip, OB_Y1, ATTR_LABEL_TEXT), "Y" + std::to_string(j + 1));
        EXPECT_EQ(UilTestAttrText(ch->strip, OB_dY, ATTR_LABEL_TEXT), "dY" + std::to_string(j + 1));
    }
    EXPECT_EQ(SampleBufferCount(), 4);
    EXPECT_EQ(DOSC.activeChannel, 0);
    EXPECT_EQ(ListTexts(Si(), SI_LISTSV),
              (std::vector<std::string>{"OB1 (0,0,2)", "CB1 (0,0,2)", "OB2 (0,0,2)", "CB2 (0,0,2)"}));

    // Layout: 4 strips, real-time mode.
    int height = UilTestPanelAttr(MainPanel, ATTR_HEIGHT);
    int width = UilTestPanelAttr(MainPanel, ATTR_WIDTH);
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_HEIGHT), 140);
    // Panels[20] sits on the window's bottom edge, and Panels[8] sits 16 above its top (140 + 16 =
    // 156).
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_TOP), height - 140);
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_WIDTH), width - 30);
    EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_HEIGHT), 80);
    EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_SCROLL_BARS), VAL_NO_SCROLL_BARS);
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_TOP), height - 156);
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_VISIBLE), 1);
    EXPECT_EQ(UilTestPanelAttr(Panels[0], ATTR_TOP), 103);
    EXPECT_EQ(UilTestPanelAttr(Panels[0], ATTR_VISIBLE), 1);
    EXPECT_EQ(ConfigFlag, 1);
    EXPECT_EQ(ChangeFlag, 1);
}

// One expected layout for a given mode and number of selected channels.
struct LayoutCase {
    int mode;
    int channels;       // selected channels
    int ppHeight;
    int firstStripTop;  // top of Panels[mode]
    int secondStripTop; // top of Panels[10 + mode]
    int xyHeight;
    int scrollBars;
};

TEST_F(RoadFrameTest, LayoutFollowsModeAndChannelCount)
{
    // In these cases, xyHeight is 20 per channel up to four, and the first and second strip tops
    // are 23 and 60 plus that same height. Beyond four channels, the scroll bar appears.
    const LayoutCase cases[] = {
        {0, 1, 80, 43, 80, 20, VAL_NO_SCROLL_BARS},   {0, 4, 140, 103, 140, 80, VAL_NO_SCROLL_BARS},
        {0, 5, 140, 103, 140, 80, VAL_VERT_SCROLL_BAR}, {0, 8, 140, 103, 140, 80, VAL_VERT_SCROLL_BAR},
        {1, 2, 140, 63, 100, 40, VAL_NO_SCROLL_BARS}, {3, 4, 180, 103, 140, 80, VAL_NO_SCROLL_BARS},
        {3, 6, 180, 103, 140, 80, VAL_VERT_SCROLL_BAR},
    };
    OpenAllModules();
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.channels) + " channels");
        // The selection flags are set directly for each case, so no state carries over from the
        // previous case.
        for (int i = 0; i < DOSC.nChan; ++i)
            AllChannel(i)->selected = i < c.channels ? 1 : 0;
        DOSC.mode = c.mode;
        // The rebuild follows both the mode and the selection. Draining runs its deferred layout
        // work before the sizes are read.
        BuildChannelStrips();
        UilTestDrain();
        ASSERT_EQ(DOSC.nSel, c.channels);
        int height = UilTestPanelAttr(MainPanel, ATTR_HEIGHT);
        EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_HEIGHT), c.ppHeight);
        EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_TOP), height - c.ppHeight);
        EXPECT_EQ(UilTestPanelAttr(Panels[c.mode], ATTR_TOP), c.firstStripTop);
        EXPECT_EQ(UilTestPanelAttr(Panels[10 + c.mode], ATTR_TOP), c.secondStripTop);
        EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_HEIGHT), c.xyHeight);
        EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_SCROLL_BARS), c.scrollBars);
        EXPECT_EQ(UilTestPanelAttr(Panels[10 + c.mode], ATTR_VISIBLE), 1);
        // Strip tops restart at 0 and step by 20 whatever the mode.
        for (int j = 0; j < c.channels; ++j)
            EXPECT_EQ(UilTestPanel(SelChannel(j)->strip).top, 20 * j);
    }
}

TEST_F(RoadFrameTest, ReleasingConfigurationHandsTheAreaToTheGraph)
{
    OpenAndSelectAll();
    ASSERT_EQ(UilTestPanelAttr(Panels[20], ATTR_VISIBLE), 1);
    // Toggling the configuration tool off clears ConfigFlag and hides Panels[20]; toggling it on
    // restores both.
    UilTestToolbar(pTools[kToolConfig].toolbar, 0);
    EXPECT_EQ(ConfigFlag, 0);
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_VISIBLE), 0);
    UilTestToolbar(pTools[kToolConfig].toolbar, 1);
    EXPECT_EQ(ConfigFlag, 1);
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_VISIBLE), 1);
}

TEST_F(RoadFrameTest, DeselectingEverythingRemovesStripsAndBuffers)
{
    OpenAndSelectAll();
    ASSERT_EQ(SampleBufferCount(), 8);
    // The all-channels control deselects every channel at once.
    UilTestCommit(Si(), SI_ALLSV);
    UilTestDrain();
    EXPECT_EQ(DOSC.nSel, 0);
    // The strip container handle drops to 0 when no channel is left.
    EXPECT_EQ(Panels[9], 0) << "no container without channels";
    EXPECT_EQ(SampleBufferCount(), 0);
    EXPECT_TRUE(ListTexts(Si(), SI_LISTSV).empty());
    EXPECT_EQ(UilTestPanelAttr(Panels[8], ATTR_VISIBLE), 0);
    // Each sub-channel was switched off in its module.
    EXPECT_EQ(TelvikJournal("zorvex_ConfigInput(").size(), 8u);
}

}  // namespace

namespace {

// Re-posts itself until a few records were acquired, then closes the main window
// the way the operator does: inside the running loop's event processing.
int g_turnsBeforeClose = 0;
void CloseAfterSomeTurns(void *)
{
    // Example: with 50, the call re-posts itself 49 times and closes on the 50th, so the run gets
    // several turns to acquire.
    if (--g_turnsBeforeClose > 0) {
        PostDeferredCall(CloseAfterSomeTurns, nullptr);
        return;
    }
    // The close goes through the main panel's callback with EVENT_CLOSE, as from the window's
    // close box.
    PanelCallback(MainPanel, EVENT_CLOSE, nullptr, 0, 0);
}

TEST_F(RoadFrameTest, ShutdownDuringACyclicRunEndsItCleanly)
{
    OpenAndSelectAll();
    // Cycle mode makes the run repeat until something stops it.
    UilTestToolbar(pTools[kToolCycle].toolbar, 1);
    ASSERT_EQ(CycleFlag, 1);
    g_turnsBeforeClose = 50;
    // The closer is posted before the run starts, so it runs inside the run loop's event
    // processing.
    PostDeferredCall(CloseAfterSomeTurns, nullptr);
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    UilTestDrain();

    EXPECT_EQ(ExitFlag, 1);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilQuitRequested(), 1);
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
    EXPECT_EQ(SampleBufferCount(), 0);
    EXPECT_FALSE(TelvikJournal("zorvex_Trigger(").empty()) << "the run was acquiring";
    // Nothing talks to the modules after they were closed.
    std::vector<std::string> calls = ZorvexSimJournal();
    size_t lastClose = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("zorvex_close(", 0) == 0)
            lastClose = i;
    // A close must have been found after the opening calls; index 0 would mean none was found.
    ASSERT_GT(lastClose, 0u);
    // The last zorvex_close must also be the journal's last entry, so no call reached a closed
    // module.
    EXPECT_EQ(lastClose, calls.size() - 1) << calls.back();
}

}  // namespace
