// The selection dialog: opening and closing modules, choosing channels, the
// channel mode, colours and names, and the relinking behind them.
#include "tests/app/fixture.h"

#include <string>
#include <vector>

#include "app/selection.h"
#include "app/strips.h"
#include "ui/telvik_uir.h"

namespace {

class SelectTest : public TelvikFixture {
protected:
    // Sets the mode ring and drains the queued UI events so its callback runs, then checks the
    // mode took effect. The ASSERT leaves only this helper, not the test.
    void SetChannelMode(int mode)
    {
        UilTestSetIndex(Si(), SI_REGIM, mode);
        UilTestDrain();
        ASSERT_EQ(DOSC.chanMode, mode);
    }
    int SelectedCount() const
    {
        int n = 0;
        for (int c = 0; c < DOSC.nChan; ++c)
            n += AllChannel(c)->selected ? 1 : 0;
        return n;
    }
};

// The colour of a channel is row pos % 3, column input * 2 + sub. For example, position 4, input
// 1, sub 0 gives row 1, column 2, which is 0x800080. Positions up to 9 show that no row past the
// third is read.
TEST(SelectColours, TableOfTheFirstThreeModulesAndNoReadBeyondIt)
{
    const int expected[3][4] = {
        {0x800000, 0xFF0000, 0x008000, 0x00FF00},
        {0x000080, 0x0000FF, 0x800080, 0xFF00FF},
        {0x008080, 0x00FFFF, 0x800080, 0xFF00FF},
    };
    for (int pos = 0; pos < 10; ++pos)
        for (int input = 0; input < 2; ++input)
            for (int sub = 0; sub < 2; ++sub)
                EXPECT_EQ(ChannelColour(pos, input, sub), expected[pos % 3][input * 2 + sub])
                    << "position " << pos << " input " << input << " sub " << sub;
}

// Mode 1 lists only the two channels of the second input (input 1), coloured from the last two
// columns of row 0.
TEST_F(SelectTest, SecondInputOnlyListsItsTwoChannels)
{
    OpenModule(0);
    SetChannelMode(1);
    EXPECT_EQ(ListTexts(Si(), SI_LISTV), (std::vector<std::string>{"OB2 (0,0,2)", "CB2 (0,0,2)"}));
    ASSERT_EQ(DOSC.nChan, 2);
    EXPECT_EQ(AllChannel(0)->colour, 0x008000);
    EXPECT_EQ(AllChannel(1)->colour, 0x00FF00);
    EXPECT_EQ(AllChannel(0)->input, 1);
    EXPECT_EQ(AllChannel(1)->sub, 1);
    // A channel's input state is DOSC.inputs[module][input].
    EXPECT_EQ(ChannelInput(AllChannel(0)), &DOSC.inputs[0][1]);
    EXPECT_EQ(ChannelInstrument(AllChannel(1)), &DOSC.instruments[0]);
}

TEST_F(SelectTest, SingleInputModeDoublesTheBuffers)
{
    OpenModule(0);
    SetChannelMode(0);
    SelectAllChannels();
    ASSERT_EQ(DOSC.nSel, 2);
    // 2097152 is twice 1024 × 1024 for this 1024 K module. With one input in use, each channel
    // gets the doubled length.
    EXPECT_EQ(SampleBufferSize(), 2097152);
    EXPECT_EQ(ChannelBufferLength(SelChannel(0)), 2097152u);
}

// Closing a module from the open list clears its session and drops its four channels from the
// selection and buffers. When it is opened again, they come back unselected.
TEST_F(SelectTest, ClosingAModuleDeselectsItsChannels)
{
    OpenAndSelectAll();
    ASSERT_EQ(DOSC.nSel, 8);
    // Chooses the first entry of the open-module list before the close button is committed.
    SetCtrlIndex(Si(), SI_LISTSI, 0);
    UilTestCommit(Si(), SI_CLOSEI);
    UilTestDrain();
    EXPECT_EQ(DOSC.nOpen, 1);
    EXPECT_EQ(DOSC.nSel, 4);
    EXPECT_EQ(DOSC.instruments[0].session, 0u);
    EXPECT_EQ(DOSC.instruments[0].isOpen, 0);
    EXPECT_EQ(SampleBufferCount(), 4);
    // Opened again, its channels come back unselected.
    OpenModule(0);
    EXPECT_EQ(DOSC.nChan, 8);
    EXPECT_EQ(DOSC.nSel, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(AllChannel(c)->selected, 0);
}

// The relink clears the buffer slots of the input states; the buffers stay owned
// by the strip building, which frees them when it runs next: none is lost.
TEST_F(SelectTest, RelinkingLosesNoBuffer)
{
    OpenAndSelectAll();
    ASSERT_EQ(SampleBufferCount(), 8);
    // Applying mode 2 again relinks each of the two open modules (two ConfigMode calls) and
    // rebuilds the strips. The buffer count stays at 8 every round.
    for (int round = 0; round < 3; ++round) {
        zorvex_sim_journal_clear();
        SetChannelMode(2);  // the mode is applied again: relink and rebuild
        ASSERT_EQ(TelvikJournal("zorvex_ConfigMode(").size(), 2u) << "relinked";
        EXPECT_EQ(SampleBufferCount(), 8) << "round " << round;
    }
    SetChannelMode(0);
    // Mode 0 uses one input per module, so 2 modules × 2 channels give 4 buffers, each present.
    EXPECT_EQ(SampleBufferCount(), 4);
    for (int j = 0; j < DOSC.nSel; ++j)
        EXPECT_NE(ChannelBuffer(SelChannel(j)), nullptr);
}

// Mode 0 lists only the first input, but the second input's channels keep their selected flag, and
// mode 2 shows all four again.
TEST_F(SelectTest, ChannelModeChangeKeepsTheSelectionOfHiddenChannels)
{
    OpenModule(0);
    SelectAllChannels();
    SetChannelMode(0);
    EXPECT_EQ(ListTexts(Si(), SI_LISTSV), (std::vector<std::string>{"OB1 (0,0,2)", "CB1 (0,0,2)"}));
    // Indexed as channels[module][input][sub].
    EXPECT_EQ(DOSC.channels[0][1][0].selected, 1);
    SetChannelMode(2);
    EXPECT_EQ(DOSC.nSel, 4);
}

class SelectRefusingBenchTest : public SelectTest {
protected:
    void BuildBench() override
    {
        ZorvexSimModuleSpec a = ZorvexSimTelvik(0, 2);
        ZorvexSimModuleSpec b = ZorvexSimTelvik(0, 3);
        // The second module warns on init, and the tests below refuse it.
        b.initWarning = ZORVEX_WARN_FIRMWARE;
        zorvex_sim_bench_add(&a);
        zorvex_sim_bench_add(&b);
    }
};

// Open-all keeps the already open module as it is, with no second init. The refused module stays
// found but closed. Only one open module means one relink.
TEST_F(SelectRefusingBenchTest, OpenAllKeepsTheOpenOneAndLeavesTheRefusedOneFound)
{
    OpenModule(0);
    uint32_t session = DOSC.instruments[0].session;
    zorvex_sim_journal_clear();
    UilTestExpectConfirm(0, "ТЕЛВИК (0,0,3)");
    UilTestExpectMessage("ТЕЛВИК (0,0,3)");
    OpenAllModules();
    EXPECT_EQ(DOSC.instruments[0].session, session) << "the open module is kept without a driver call";
    EXPECT_EQ(DOSC.instruments[1].isOpen, 0);
    EXPECT_EQ(DOSC.nOpen, 1);
    EXPECT_EQ(TelvikJournal("zorvex_init(").size(), 1u);
    EXPECT_EQ(TelvikJournal("zorvex_ConfigMode(").size(), 1u) << "relinked once";
}

// A refused single opening leaves the state as discovered: no relink, and maxRamK still at its
// default.
TEST_F(SelectRefusingBenchTest, RefusedSingleOpeningDoesNotRelink)
{
    zorvex_sim_journal_clear();
    UilTestExpectConfirm(0);
    UilTestExpectMessage();
    OpenModule(1);
    EXPECT_EQ(DOSC.instruments[1].isOpen, 0);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigMode(").empty());
    EXPECT_EQ(DOSC.maxRamK, 1024) << "no relink since start-up";
}

// Selecting a channel that is already selected keeps nSel at 1 but builds a new strip, titled with
// its position "0".
TEST_F(SelectTest, SelectingAnAlreadySelectedChannelRebuildsTheStrips)
{
    OpenModule(0);
    SelectChannel(1);
    ASSERT_EQ(DOSC.nSel, 1);
    int before = SelChannel(0)->strip;
    SelectChannel(1);
    EXPECT_EQ(DOSC.nSel, 1);
    EXPECT_NE(SelChannel(0)->strip, before);
    EXPECT_EQ(UilTestPanel(SelChannel(0)->strip).title, "0");
}

// With empty lists, the close-module and channel buttons change nothing and reach no driver call.
TEST_F(SelectTest, SingleItemButtonsOnEmptyListsDoNothing)
{
    zorvex_sim_journal_clear();
    for (int button : {SI_CLOSEI, SI_OPENV, SI_CLOSEV}) {
        UilTestCommit(Si(), button);
        UilTestDrain();
    }
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_TRUE(ZorvexSimJournal().empty());
}

// Closing every module empties the lists and counts. maxRamK drops to 0, unlike the default 1024
// at start.
TEST_F(SelectTest, ClosingEveryModuleEmptiesTheLists)
{
    OpenAndSelectAll();
    CloseAllModules();
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.nChan, 0);
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_EQ(DOSC.maxRamK, 0);
    EXPECT_TRUE(ListTexts(Si(), SI_LISTSI).empty());
    EXPECT_TRUE(ListTexts(Si(), SI_LISTV).empty());
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
    EXPECT_EQ(SampleBufferCount(), 0);
}

// A failed switch-off leaves the failing channel selected (it is still on in its
// module) and the strips are rebuilt, so strips and selection agree.
TEST_F(SelectTest, FailedDeselectionKeepsStripsInStepWithTheSelection)
{
    OpenModule(0);
    SelectAllChannels();
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigInput   ");
    // Channel 2 is module 0, input 1, sub 0 (index input * 2 + sub), hence the check on
    // channels[0][1][0].
    DeselectChannel(2);
    EXPECT_EQ(DOSC.channels[0][1][0].selected, 1);
    EXPECT_EQ(DOSC.nSel, 4);
    EXPECT_EQ(SampleBufferCount(), 4);
    for (int j = 0; j < DOSC.nSel; ++j)
        EXPECT_EQ(UilTestPanel(SelChannel(j)->strip).title, std::to_string(j));
}

class SelectTwoModulesFailTest : public SelectTest {};

TEST_F(SelectTwoModulesFailTest, FailedDeselectAllStopsAndRebuilds)
{
    OpenAllModules();
    // Channel 0 of module 0 and the four channels of module 1.
    SelectChannel(0);
    // Module 1's channels 4..7 are flagged directly, so the strips are built by hand and the
    // events drained.
    for (int c = 4; c < 8; ++c)
        AllChannel(c)->selected = 1;
    BuildChannelStrips();
    UilTestDrain();
    ASSERT_EQ(DOSC.nSel, 5);
    // Module 0 without a usable session: its channel is deselected with no driver call;
    // then module 1 refuses the first switch-off.
    uint32_t live = DOSC.instruments[0].session;
    // Session 1 marks a module without a usable session. The live value is restored at the end.
    DOSC.instruments[0].session = 1;
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,3)", "zorvex_ConfigInput");
    // Switch-off of all selected channels: module 0's channel is dropped without a driver call,
    // the first refusal from module 1 stops the rest, and its four channels stay.
    UilTestCommit(Si(), SI_ALLSV);
    UilTestDrain();
    EXPECT_EQ(DOSC.channels[0][0][0].selected, 0);
    EXPECT_EQ(DOSC.channels[1][0][0].selected, 1) << "refused: still on in the module";
    EXPECT_EQ(DOSC.nSel, 4) << "strips rebuilt after the failure";
    EXPECT_EQ(ListTexts(Si(), SI_LISTSV).size(), 4u);
    EXPECT_EQ(SampleBufferCount(), 4);
    for (int j = 0; j < DOSC.nSel; ++j)
        EXPECT_EQ(UilTestPanel(SelChannel(j)->strip).title, std::to_string(j));
    DOSC.instruments[0].session = live;
}

// A module whose session is 1 has its channels listed in grey. Deselecting them and closing the
// module make no ConfigInput or close call.
TEST_F(SelectTest, ModuleWithoutUsableSessionIsGreyAndNeverDriven)
{
    OpenModule(0);
    uint32_t live = DOSC.instruments[0].session;
    DOSC.instruments[0].session = 1;
    SelectAllChannels();  // no relink: the strips list the module's channels grey
    for (const UilListItemInfo &item : UilTestListItems(Si(), SI_LISTSV))
        EXPECT_EQ(item.color, 0xA0A0A0);
    zorvex_sim_journal_clear();
    UilTestCommit(Si(), SI_ALLSV);
    UilTestDrain();
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_TRUE(TelvikJournal("zorvex_ConfigInput(").empty());
    SetCtrlIndex(Si(), SI_LISTSI, 0);
    UilTestCommit(Si(), SI_CLOSEI);
    UilTestDrain();
    EXPECT_TRUE(TelvikJournal("zorvex_close(").empty());
    EXPECT_EQ(DOSC.instruments[0].isOpen, 0);
    // The real session is closed by hand, since the module was closed without a driver call.
    zorvex_close(live);
}

}  // namespace
