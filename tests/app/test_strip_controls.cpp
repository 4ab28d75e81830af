// Channel strip controls and the knob panel.
#include "tests/app/fixture.h"

#include <cmath>
#include <string>

#include "app/strip_controls.h"
#include "ui/telvik_uir.h"

namespace {

// SetUp asserts eight selected channels because the tests index strips up to 7. It also clears the
// journal and ChangeFlag, so each test sees only its own driver calls and changes.
class StripTest : public TelvikFixture {
protected:
    void SetUp() override
    {
        TelvikFixture::SetUp();
        OpenAndSelectAll();
        ASSERT_EQ(DOSC.nSel, 8);
        zorvex_sim_journal_clear();
        ChangeFlag = 0;
    }
    // Channel and Strip look up a selected channel's record and its strip panel by selection
    // index.
    static ChannelRec &Channel(int i) { return *SelChannel(i); }
    static int Strip(int i) { return SelChannel(i)->strip; }
    // Of two overlapping controls, returns the one with the smaller zPlane, taken here as the one
    // in front. The two-button toggles (impedance, coupling) show their state this way.
    static int Front(int panel, int a, int b)
    {
        return UilTestCtrl(panel, a).zPlane < UilTestCtrl(panel, b).zPlane ? a : b;
    }
    // Sets the range ring and drains the events so the range callback has run before the caller
    // checks anything.
    static void ChooseRange(int i, int range)
    {
        UilTestSetIndex(Strip(i), OB_DIAPAZON, range);   // channel 0 is an OB channel: all eleven ranges
        UilTestDrain();
    }
};

// --- impedance -------------------------------------------------------------------------------

struct ImpedanceCase {
    int range;
    // Impedance state before the click: 1 for 1 MOhm and 0 for 50 Ohm, as the case comments show.
    int impedanceBefore;
    int clicked;            // the button in front
    // The expected impedance state after the click.
    int impedanceAfter;
    // The button expected in front after the click.
    int frontAfter;
};

// Ranges 8 to 10 refuse 50 Ohm: the click leaves state 1 with the 1 MOhm button in front, yet
// ChangeFlag is still expected to be 1. No case may call the driver.
TEST_F(StripTest, ImpedanceClickFollowsTheRangeTable)
{
    const ImpedanceCase cases[] = {
        {7, 1, OB_RES_1, 0, OB_RES_50},    // 5 V: 1 MOhm -> 50 Ohm
        {7, 0, OB_RES_50, 1, OB_RES_1},    // 5 V: 50 Ohm -> 1 MOhm
        {0, 1, OB_RES_1, 0, OB_RES_50},    // 25 mV
        {8, 1, OB_RES_1, 1, OB_RES_1},     // 10 V: 50 Ohm refused, stays 1 MOhm
        {9, 1, OB_RES_1, 1, OB_RES_1},
        {10, 1, OB_RES_1, 1, OB_RES_1},
    };
    for (const ImpedanceCase &c : cases) {
        SCOPED_TRACE(c.range);
        ChooseRange(0, c.range);
        if (c.impedanceBefore == 0) {
            UilTestCommit(Strip(0), OB_RES_1);
            UilTestDrain();
        }
        ASSERT_EQ(Channel(0).impedance, c.impedanceBefore);
        zorvex_sim_journal_clear();
        ChangeFlag = 0;
        UilTestCommit(Strip(0), c.clicked);
        UilTestDrain();
        EXPECT_EQ(Channel(0).impedance, c.impedanceAfter);
        EXPECT_EQ(Front(Strip(0), OB_RES_1, OB_RES_50), c.frontAfter);
        EXPECT_EQ(ChangeFlag, 1);
        EXPECT_TRUE(TelvikJournal("zorvex_").empty()) << "the impedance waits for the next configuration";
    }
}

// A right click on the front button is expected to switch 1 MOhm to 50 Ohm just as a left click
// does.
TEST_F(StripTest, RightClickActsAsAClickOnTheImpedance)
{
    UilTestRightClick(Strip(0), OB_RES_1, 3, 3);
    UilTestDrain();
    EXPECT_EQ(Channel(0).impedance, 0);
    EXPECT_EQ(Front(Strip(0), OB_RES_1, OB_RES_50), OB_RES_50);
}

// --- range -----------------------------------------------------------------------------------

TEST_F(StripTest, RangeChangeReturnsToOneMegohmAndZeroOffsetWithTheRangesLimits)
{
    // The starting state is 50 Ohm on the 5 V range with a 1.5 V offset. Switching to 25 V must
    // reset both and give offset limits of ±25 V with a step of 25/2048 ≈ 0.0122 V.
    ChooseRange(0, 7);
    UilTestCommit(Strip(0), OB_RES_1);   // 50 Ohm on 5 V
    UilTestSetValue(Strip(0), OB_OFFSET, 1.5);
    UilTestDrain();
    ASSERT_EQ(Channel(0).impedance, 0);
    ASSERT_DOUBLE_EQ(Channel(0).offset, 1.5);
    ChangeFlag = 0;

    ChooseRange(0, 9);   // 25 V
    EXPECT_EQ(Channel(0).range, 9);
    EXPECT_EQ(Channel(0).impedance, 1);
    EXPECT_EQ(Front(Strip(0), OB_RES_1, OB_RES_50), OB_RES_1);
    EXPECT_EQ(Channel(0).offset, 0.0);
    UilCtrlInfo offset = UilTestCtrl(Strip(0), OB_OFFSET);
    EXPECT_DOUBLE_EQ(offset.minValue, -25.0);
    EXPECT_DOUBLE_EQ(offset.maxValue, 25.0);
    EXPECT_DOUBLE_EQ(offset.increment, 25.0 / 2048);
    EXPECT_EQ(offset.numericValue, 0.0);
    EXPECT_EQ(ChangeFlag, 1);
}

// A trigger level of 1.0 V lies outside the ±0.5 V of range 4, so it is cleared. The level
// control's limits follow the new range, with a step of 0.5/122 ≈ 0.0041 V.
TEST_F(StripTest, RangeChangeOnTheTriggerSourceClearsALevelBeyondTheRange)
{
    UilTestSetValue(Panels[0], CNFG_SYNHRO, 0);   // channel 0 triggers
    UilTestDrain();
    ASSERT_EQ(DOSC.trigSource, 0);
    ChooseRange(0, 7);
    UilTestSetValue(Panels[0], CNFG_LEVEL, 1.0);
    UilTestDrain();
    ASSERT_DOUBLE_EQ(DOSC.trigLevel, 1.0);

    ChooseRange(0, 4);   // 0.5 V
    EXPECT_EQ(DOSC.trigLevel, 0.0);
    UilCtrlInfo level = UilTestCtrl(Panels[0], CNFG_LEVEL);
    EXPECT_DOUBLE_EQ(level.minValue, -0.5);
    EXPECT_DOUBLE_EQ(level.maxValue, 0.5);
    EXPECT_DOUBLE_EQ(level.increment, 0.5 / 122);
    EXPECT_EQ(level.numericValue, 0.0);
}

// Changing the range of channel 2, which is not the trigger source, must leave both the level
// value and its limits untouched.
TEST_F(StripTest, RangeChangeOnAnotherChannelLeavesTheLevelAlone)
{
    UilTestSetValue(Panels[0], CNFG_SYNHRO, 0);
    ChooseRange(0, 7);
    UilTestSetValue(Panels[0], CNFG_LEVEL, 1.0);
    UilTestDrain();
    UilCtrlInfo before = UilTestCtrl(Panels[0], CNFG_LEVEL);

    UilTestSetIndex(Strip(2), OB_DIAPAZON, 4);   // channel 2 is OB of input 2
    UilTestDrain();
    EXPECT_EQ(Channel(2).range, 4);
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 1.0);
    UilCtrlInfo after = UilTestCtrl(Panels[0], CNFG_LEVEL);
    EXPECT_EQ(after.minValue, before.minValue);
    EXPECT_EQ(after.maxValue, before.maxValue);
}

// --- coupling and trace ------------------------------------------------------------------------

TEST_F(StripTest, CouplingIsSentToTheModuleAtOnce)
{
    // Coupling 0 has the C button in front. One click must flip both the state and the front
    // button and send a single ConfigInput at once.
    ASSERT_EQ(Channel(0).coupling, 0);
    ASSERT_EQ(Front(Strip(0), OB_MODE_C, OB_MODE_O), OB_MODE_C);
    UilTestCommit(Strip(0), OB_MODE_C);
    UilTestDrain();
    EXPECT_EQ(Channel(0).coupling, 1);
    EXPECT_EQ(Front(Strip(0), OB_MODE_C, OB_MODE_O), OB_MODE_O);
    auto calls = TelvikJournal("zorvex_ConfigInput(");
    ASSERT_EQ(calls.size(), 1u);
    // The call is matched as a substring starting with the first module's session, so a call for
    // another module would not match.
    EXPECT_NE(calls[0].find(std::to_string(OpenInstrument(0)->session) + ", 0, 0, 1, 1, 7,"), std::string::npos)
        << calls[0];
    EXPECT_EQ(ChangeFlag, 1);

    UilTestCommit(Strip(0), OB_MODE_O);
    UilTestDrain();
    EXPECT_EQ(Channel(0).coupling, 0);
    EXPECT_EQ(Front(Strip(0), OB_MODE_C, OB_MODE_O), OB_MODE_C);
}

// Even though the driver rejects the configuration, the new coupling is kept in the record and on
// the strip.
TEST_F(StripTest, FailedCouplingChangeIsReportedAndStillReachesTheNextConfiguration)
{
    zorvex_sim_inject_status("zorvex_ConfigInput", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigInput");
    UilTestCommit(Strip(0), OB_MODE_C);
    UilTestDrain();
    EXPECT_EQ(Channel(0).coupling, 1);
    EXPECT_EQ(Front(Strip(0), OB_MODE_C, OB_MODE_O), OB_MODE_O);
    EXPECT_EQ(ChangeFlag, 1) << "the record differs from the module, so the next start must configure";
}

TEST_F(StripTest, TraceSwitchHidesTheTrace)
{
    // Channel 1 starts with its trace shown; toggling the trace switch must clear show and mark a
    // change.
    ASSERT_EQ(Channel(1).show, 1);
    UilTestToggle(Strip(1), OB_GRAFIC);
    UilTestDrain();
    EXPECT_EQ(Channel(1).show, 0);
    EXPECT_EQ(ChangeFlag, 1);
}

// --- colour and active channel ------------------------------------------------------------------

TEST_F(StripTest, ColourOfTheActiveChannelKeepsItsNameWhite)
{
    // On the active channel, the name keeps white text and shows the colour as its on-colour,
    // while the line marker takes the colour. Changing a colour alone leaves ChangeFlag at 0.
    UilTestSetValue(Strip(0), OB_COLOR, 0x123456);
    UilTestDrain();
    EXPECT_EQ(Channel(0).colour, 0x123456);
    UilCtrlInfo name = UilTestCtrl(Strip(0), OB_NAME);
    EXPECT_EQ(name.textColor, 0xFFFFFF);
    EXPECT_EQ(name.onColor, 0x123456);
    EXPECT_EQ(UilTestCtrl(Strip(0), OB_LINE).textColor, 0x123456);
    EXPECT_EQ(ChangeFlag, 0);

    // Channel 3 is not active, so its name text takes the colour itself.
    UilTestSetValue(Strip(3), OB_COLOR, 0x00AA00);
    UilTestDrain();
    EXPECT_EQ(UilTestCtrl(Strip(3), OB_NAME).textColor, 0x00AA00);
}

TEST_F(StripTest, NameMakesItsChannelTheActiveOne)
{
    UilTestCommit(Strip(2), OB_NAME);
    UilTestDrain();
    EXPECT_EQ(DOSC.activeChannel, 2);
    for (int i = 0; i < DOSC.nSel; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Channel(i).active, i == 2 ? 1 : 0);
        EXPECT_EQ(UilTestValue(Strip(i), OB_NAME), i == 2 ? 1 : 0);
        EXPECT_EQ(UilTestCtrl(Strip(i), OB_NAME).textColor, i == 2 ? 0xFFFFFF : Channel(i).colour);
        EXPECT_EQ(Channel(i).show, 1);
    }
    EXPECT_EQ(ChangeFlag, 1);
    EXPECT_TRUE(TelvikJournal("zorvex_reset(").empty());

    // Pressed again, it stays pressed.
    UilTestToggle(Strip(2), OB_NAME);
    UilTestDrain();
    EXPECT_EQ(UilTestValue(Strip(2), OB_NAME), 1);
}

// --- cursor owners ---------------------------------------------------------------------------------

TEST_F(StripTest, EachCursorHasAtMostOneOwner)
{
    // Channel 0 starts as the owner of both cursors. Pressing blue on channel 1 moves ownership:
    // the old owner's button is released and its "+" on-text cleared.
    ASSERT_EQ(Channel(0).blueCursorOwner, 1);
    UilTestToggle(Strip(1), OB_BCUR);   // press the blue button on channel 1
    UilTestDrain();
    EXPECT_EQ(Channel(0).blueCursorOwner, 0);
    EXPECT_EQ(Channel(1).blueCursorOwner, 1);
    EXPECT_EQ(UilTestValue(Strip(0), OB_BCUR), 0);
    EXPECT_EQ(UilTestCtrl(Strip(0), OB_BCUR).onText, "");
    EXPECT_EQ(UilTestValue(Strip(1), OB_BCUR), 1);
    EXPECT_EQ(UilTestCtrl(Strip(1), OB_BCUR).onText, "+");
    EXPECT_EQ(Channel(0).redCursorOwner, 1) << "the red cursor is not touched";

    // Releasing the owner's red button leaves every channel without the red cursor. Cursor
    // ownership changes never set ChangeFlag.
    UilTestToggle(Strip(0), OB_RCUR);   // release the owner's red button
    UilTestDrain();
    for (int i = 0; i < DOSC.nSel; ++i) EXPECT_EQ(Channel(i).redCursorOwner, 0) << i;
    EXPECT_EQ(ChangeFlag, 0);
}

TEST_F(StripTest, CursorMarkersAreDimmedOnEveryStrip)
{
    // The dimming left after each pair of calls is checked on all eight strips, and the pattern
    // must swap between the two pairs.
    xyCursor(1, 1);   // the redraws dim both while no cursor tool is on
    xyCursor(0, 0);
    for (int i = 0; i < DOSC.nSel; ++i) {
        EXPECT_EQ(UilTestCtrl(Strip(i), OB_TEXTMSG).dimmed, 1);
        EXPECT_EQ(UilTestCtrl(Strip(i), OB_TEXTMSG_2).dimmed, 0);
    }
    xyCursor(1, 0);
    xyCursor(0, 1);
    for (int i = 0; i < DOSC.nSel; ++i) {
        EXPECT_EQ(UilTestCtrl(Strip(i), OB_TEXTMSG).dimmed, 0);
        EXPECT_EQ(UilTestCtrl(Strip(i), OB_TEXTMSG_2).dimmed, 1);
    }
}

// --- knob ----------------------------------------------------------------------------------------------

class KnobTest : public StripTest {
protected:
    // Channel 0 becomes the trigger source at 5 V, so the level control shows the level with
    // limits of ±5 V. ChangeFlag is cleared afterwards so that only the knob's own changes count.
    void SetUp() override
    {
        StripTest::SetUp();
        UilTestSetValue(Panels[0], CNFG_SYNHRO, 0);   // a channel source shows the level
        ChooseRange(0, 7);
        UilTestDrain();
        ChangeFlag = 0;
    }
    // Returns a fresh snapshot of the knob panel on each call.
    static UilPanelInfo Knob() { return UilTestPanel(RchPanel); }
    // Sets the pointer state first so the value change is seen as a left-button turn, then drains
    // so the knob's callback has run.
    static void Turn(double value)
    {
        UilTestPointer(RchPanel, 0, 0, 1, 0);   // turning with the left button
        UilTestSetValue(RchPanel, RCH_RYCHAG, value);
        UilTestDrain();
    }
};

TEST_F(KnobTest, RightClickOnTheLevelOpensTheKnobAboveThePointer)
{
    // The knob is expected with its top 135 pixels above the pointer's y and its left edge at the
    // pointer's x. It copies the level's limits (±5 V, step 5/122) and the current trigger level.
    UilTestRightClick(Panels[0], CNFG_LEVEL, 5, 5);
    UilTestDrain();
    int panel = 0, x = 0, y = 0, left = 0, right = 0;
    GetGlobalMouseState(&panel, &x, &y, &left, &right, nullptr);
    ASSERT_EQ(Knob().visible, 1);
    EXPECT_EQ(Knob().top, y - 135);
    EXPECT_EQ(Knob().left, x);
    UilCtrlInfo knob = UilTestCtrl(RchPanel, RCH_RYCHAG);
    EXPECT_DOUBLE_EQ(knob.minValue, -5.0);
    EXPECT_DOUBLE_EQ(knob.maxValue, 5.0);
    EXPECT_DOUBLE_EQ(knob.increment, 5.0 / 122);
    EXPECT_EQ(knob.numericValue, DOSC.trigLevel);

    // Turning the knob to 2.0 must write the trigger level and the level control, and mark a
    // change.
    Turn(2.0);
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 2.0);
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[0], CNFG_LEVEL), 2.0);
    EXPECT_EQ(ChangeFlag, 1);

    UilFeedPanelEvent(RchPanel, EVENT_GOT_FOCUS, 0, 0);   // other panel events are ignored
    UilTestDrain();
    EXPECT_EQ(Knob().visible, 1);
    UilFeedPanelEvent(RchPanel, EVENT_LOST_FOCUS, 0, 0);
    UilTestDrain();
    EXPECT_EQ(Knob().visible, 0) << "the knob hides when it loses the focus";
}

TEST_F(KnobTest, LeftCommitDoesNotOpenTheKnob)
{
    // The pointer reports only the left button, so committing the level must not open the knob.
    UilTestPointer(Panels[0], 0, 0, 1, 0);
    UilTestSetValue(Panels[0], CNFG_LEVEL, 1.0);
    UilTestDrain();
    EXPECT_EQ(Knob().visible, 0);
}

TEST_F(KnobTest, KnobOnTheSampleIntervalGoesThroughItsRounding)
{
    UilTestRightClick(Panels[0], CNFG_dT, 5, 5);
    UilTestDrain();
    ASSERT_EQ(Knob().visible, 1);
    // TimeSlot gives the index of the current timing entry in DOSC's per-slot arrays.
    int k = TimeSlot();
    ChangeFlag = 0;
    // A turn to 1.2e-8 must round to 1e-8, and 1.6e-8 must round to 2e-8. The record time must
    // then follow as npoints[k] × 2e-8.
    Turn(1.2e-8);
    EXPECT_NEAR(DOSC.dt[k], 1e-8, 1e-15) << "rounded to 10 ns as a typed value is";
    EXPECT_NEAR(UilTestValue(Panels[0], CNFG_dT), 1e-8, 1e-15);
    EXPECT_EQ(ChangeFlag, 1) << "the modules must get the new interval";
    Turn(1.6e-8);
    EXPECT_NEAR(DOSC.dt[k], 2e-8, 1e-15);
    EXPECT_NEAR(UilTestValue(Panels[0], CNFG_SAMPLE), DOSC.npoints[k] * 2e-8, 1e-12)
        << "the record time follows the new interval";
}

TEST_F(KnobTest, KnobOnAnOffsetStoresItAndMarksTheChange)
{
    // The knob opened on channel 0's offset must write a turned value of -2.5 into both the record
    // and the strip control.
    UilTestRightClick(Strip(0), OB_OFFSET, 5, 5);
    UilTestDrain();
    ASSERT_EQ(Knob().visible, 1);
    ChangeFlag = 0;
    Turn(-2.5);
    EXPECT_DOUBLE_EQ(Channel(0).offset, -2.5);
    EXPECT_DOUBLE_EQ(UilTestValue(Strip(0), OB_OFFSET), -2.5);
    EXPECT_EQ(ChangeFlag, 1);
}

// DeselectChannel(7) rebuilds every strip, so the knob points at the strip it was opened from,
// which no longer exists. A turn must change nothing and hide the knob.
TEST_F(KnobTest, KnobWhoseStripWasRebuiltDrivesNothing)
{
    UilTestRightClick(Strip(0), OB_OFFSET, 5, 5);
    UilTestDrain();
    ASSERT_EQ(Knob().visible, 1);
    DeselectChannel(7);   // rebuilds every strip
    ChangeFlag = 0;
    double before = Channel(0).offset;
    Turn(3.0);
    EXPECT_EQ(Channel(0).offset, before);
    EXPECT_EQ(Knob().visible, 0);
}

// --- stroboscopic mode -------------------------------------------------------------------------------------

TEST_F(StripTest, StroboscopicNameShowsOnlyTheActiveTraceAndResetsItsModule)
{
    // In mode 1, pressing the name of channel 5 must show only trace 5. It must also reset exactly
    // one module, the one at OpenInstrument(1), through a starts-with match on its session.
    Menu(MOSCR_REGIM_STRB);
    ASSERT_EQ(DOSC.mode, 1);
    zorvex_sim_journal_clear();
    UilTestCommit(Strip(5), OB_NAME);   // a channel of the second module
    UilTestDrain();
    for (int i = 0; i < DOSC.nSel; ++i) {
        EXPECT_EQ(Channel(i).show, i == 5 ? 1 : 0) << i;
        EXPECT_EQ(UilTestValue(Strip(i), OB_GRAFIC), i == 5 ? 1 : 0) << i;
    }
    auto resets = TelvikJournal("zorvex_reset(");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].rfind("zorvex_reset(" + std::to_string(OpenInstrument(1)->session) + ")", 0), 0u)
        << resets[0];
}

TEST_F(StripTest, TechnologicalStripsChangeRangeAndColourOnTheirOwnControls)
{
    // In mode 2 the strips use the KOB resource. A range change there must zero the offset preset
    // to 1.0, return the impedance to 1 MOhm and mark a change.
    Menu(MOSCR_REGIM_CLBR);
    ASSERT_EQ(DOSC.mode, 2);
    ASSERT_EQ(UilTestPanel(Strip(0)).resourceId, KOB);
    SelChannel(0)->offset = 1.0;
    ChangeFlag = 0;
    UilTestSetIndex(Strip(0), KOB_DIAPAZON, 3);
    UilTestDrain();
    EXPECT_EQ(Channel(0).range, 3);
    EXPECT_EQ(Channel(0).offset, 0.0);
    EXPECT_EQ(Channel(0).impedance, 1);
    EXPECT_EQ(ChangeFlag, 1);

    // Channel 1 is not yet active, so both its text colour and its on-colour take the new colour.
    // Once it is made active, its text turns white and channel 0's name is released.
    UilTestSetValue(Strip(1), KOB_COLOR, 0x0000AA);
    UilTestDrain();
    EXPECT_EQ(Channel(1).colour, 0x0000AA);
    EXPECT_EQ(UilTestCtrl(Strip(1), KOB_NAME).textColor, 0x0000AA);
    EXPECT_EQ(UilTestCtrl(Strip(1), KOB_NAME).onColor, 0x0000AA);

    UilTestCommit(Strip(1), KOB_NAME);
    UilTestDrain();
    EXPECT_EQ(DOSC.activeChannel, 1);
    EXPECT_EQ(UilTestCtrl(Strip(1), KOB_NAME).textColor, 0xFFFFFF);
    EXPECT_EQ(UilTestValue(Strip(0), KOB_NAME), 0);
}

}  // namespace
