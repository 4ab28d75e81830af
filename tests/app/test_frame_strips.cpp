// The channel strips: their controls and defaults, the sample buffers, and the
// values a damaged settings file can bring.
#include "tests/app/fixture.h"

#include <ostream>
#include <string>
#include <vector>

#include "app/mainwin.h"
#include "app/strips.h"
#include "ui/telvik_uir.h"

namespace {

// Fixture for the strip tests; its helpers pick channels by list position, rebuild the strips and
// read strip controls through the test UI layer.
class StripsTest : public TelvikFixture {
protected:
    // Selects the first `n` channels of the channel list and builds the strips.
    void Select(int n)
    {
        // Every channel past the first n is deselected, so a second call with a smaller n drops
        // the other strips. An n larger than nChan selects all of them, and the assertion below
        // then fails.
        for (int c = 0; c < DOSC.nChan; ++c)
            AllChannel(c)->selected = c < n ? 1 : 0;
        // Each call rebuilds all strips from the current channel records, so tests call Select
        // again to see which record values a rebuild keeps and which it resets.
        BuildChannelStrips();
        // Runs the queued UI work before nSel is checked and before callers read strip values.
        UilTestDrain();
        // A fatal assertion inside a helper returns only from the helper; the calling test body
        // goes on after it.
        ASSERT_EQ(DOSC.nSel, n);
    }
    // j is a position among the selected channels, not in the full channel list.
    int Strip(int j) { return SelChannel(j)->strip; }
    bool Visible(int j, int ctrl) { return UilTestAttr(Strip(j), ctrl, ATTR_VISIBLE) == 1; }
    // Of each button pair only the one with the lower z-plane position is in front, so this tells
    // which state the strip shows.
    static bool InFront(int panel, int front, int behind)
    {
        return UilTestAttr(panel, front, ATTR_ZPLANE_POSITION) < UilTestAttr(panel, behind, ATTR_ZPLANE_POSITION);
    }
};

// Five strips at 20 pixels each would need 100 pixels, but the container Panels[9] is held at 80
// and gets a vertical scroll bar for the fifth.
TEST_F(StripsTest, FiveChannelsStackInAFourRowContainer)
{
    OpenAllModules();
    Select(5);
    for (int j = 0; j < 5; ++j) {
        UilPanelInfo strip = UilTestPanel(Strip(j));
        // Each strip sits 20 pixels below the one before it, e.g. strip 3 at top 60, and its title
        // is its position.
        EXPECT_EQ(strip.top, 20 * j);
        EXPECT_EQ(strip.title, std::to_string(j));
        // The Y2 label counts from 1: strip 0 reads Y1.
        EXPECT_EQ(UilTestAttrText(Strip(j), OB_Y2, ATTR_LABEL_TEXT), "Y" + std::to_string(j + 1));
    }
    EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_HEIGHT), 80);
    EXPECT_EQ(UilTestPanelAttr(Panels[9], ATTR_SCROLL_BARS), VAL_VERT_SCROLL_BAR);
}

TEST_F(StripsTest, FirstBuildingGivesDefaultsAndLaterOnesKeepTheSettings)
{
    OpenModule(0);
    Select(2);  // OB1 and CB1
    ChannelRec *ob = SelChannel(0);
    ChannelRec *cb = SelChannel(1);
    // On its first build a channel gets range 7, which the FromCalibration cases show as 5 V, and
    // impedance 1.
    EXPECT_EQ(cb->range, 7);
    // A strip for sub-channel 1 shows its range on OB_DIAPAZON_2 and hides OB_DIAPAZON;
    // sub-channel 0 uses OB_DIAPAZON.
    EXPECT_TRUE(Visible(1, OB_DIAPAZON_2));
    EXPECT_FALSE(Visible(1, OB_DIAPAZON));
    EXPECT_EQ(UilTestValue(Strip(1), OB_DIAPAZON_2), 7);
    EXPECT_EQ(cb->impedance, 1);

    // Changed in the record, not on the strip, so the rebuild must treat this channel as already
    // set up and keep these values.
    ob->range = 2;
    ob->impedance = 0;
    Select(2);
    EXPECT_EQ(ob->range, 2) << "a channel set up once keeps its range";
    EXPECT_EQ(ob->impedance, 0);
    EXPECT_TRUE(Visible(0, OB_DIAPAZON));
    EXPECT_FALSE(Visible(0, OB_DIAPAZON_2));
    EXPECT_EQ(UilTestValue(Strip(0), OB_DIAPAZON), 2);
    // Range 2 limits the offset to ±0.1, with a step of 0.1/2048, the 0.2 span split into 4096
    // steps.
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Strip(0), OB_OFFSET, ATTR_MIN_VALUE), -0.1);
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Strip(0), OB_OFFSET, ATTR_MAX_VALUE), 0.1);
    EXPECT_DOUBLE_EQ(UilTestAttrDouble(Strip(0), OB_OFFSET, ATTR_INCR_VALUE), 0.1 / 2048);
    // The button in front of each pair (lower z-plane position) shows the setting.
    EXPECT_TRUE(InFront(Strip(0), OB_RES_50, OB_RES_1)) << "impedance 0 shows OB_RES_50";
    EXPECT_TRUE(InFront(Strip(1), OB_RES_1, OB_RES_50)) << "impedance 1 shows OB_RES_1";
    EXPECT_TRUE(InFront(Strip(0), OB_MODE_C, OB_MODE_O)) << "coupling 0 shows OB_MODE_C";
    // Coupling is read on rebuild too: after it is set to 1, the other button of the pair comes to
    // the front.
    ob->coupling = 1;
    Select(2);
    EXPECT_TRUE(InFront(Strip(0), OB_MODE_O, OB_MODE_C)) << "coupling 1 shows OB_MODE_O";
}

// After a build only position 0 is active: its name button is on with white text, and only its red
// and blue cursor buttons are on, with "+" as on-text. The other strips show their own colour as
// name text.
TEST_F(StripsTest, ActiveChannelOwnsTheCursorsAndTheNameButtonColours)
{
    OpenModule(0);
    Select(3);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        ChannelRec *ch = SelChannel(j);
        bool active = j == 0;
        EXPECT_EQ(UilTestValue(Strip(j), OB_NAME), active ? 1 : 0);
        EXPECT_EQ(UilTestAttr(Strip(j), OB_NAME, ATTR_TEXT_COLOR), active ? 0xFFFFFF : ch->colour);
        EXPECT_EQ(UilTestAttr(Strip(j), OB_NAME, ATTR_ON_COLOR), ch->colour);
        EXPECT_EQ(UilTestAttrText(Strip(j), OB_NAME, ATTR_ON_TEXT), RecordTextUtf8(ch->name, sizeof ch->name));
        EXPECT_EQ(UilTestValue(Strip(j), OB_RCUR), active ? 1 : 0);
        EXPECT_EQ(UilTestValue(Strip(j), OB_BCUR), active ? 1 : 0);
        EXPECT_EQ(UilTestAttrText(Strip(j), OB_RCUR, ATTR_ON_TEXT), active ? "+" : "");
        EXPECT_EQ(UilTestValue(Strip(j), OB_COLOR), ch->colour);
        EXPECT_EQ(UilTestAttr(Strip(j), OB_LINE, ATTR_TEXT_COLOR), ch->colour);
        // OB_GRAFIC is on for every strip, active or not.
        EXPECT_EQ(UilTestValue(Strip(j), OB_GRAFIC), 1);
    }
}

// In mode 1 the build leaves show set only for position 0.
TEST_F(StripsTest, StroboscopicModeShowsOnlyTheFirstTrace)
{
    OpenModule(0);
    DOSC.mode = 1;
    Select(3);
    EXPECT_EQ(SelChannel(0)->show, 1);
    EXPECT_EQ(SelChannel(1)->show, 0);
    EXPECT_EQ(SelChannel(2)->show, 0);
}

TEST_F(StripsTest, NothingSelectedLeavesTheActiveIndexAndTheConfigurationButton)
{
    OpenModule(0);
    Select(2);
    DOSC.activeChannel = 1;
    SetToolButton(kToolConfig, 0);
    // Select(0) removes every strip: the container handle Panels[9] becomes 0, no sample buffers
    // remain and ConfigFlag is 0, while activeChannel keeps its old value 1.
    Select(0);
    EXPECT_EQ(Panels[9], 0);
    EXPECT_EQ(DOSC.activeChannel, 1);
    EXPECT_EQ(ConfigFlag, 0);
    EXPECT_EQ(SampleBufferCount(), 0);
    // Selecting one channel again sets ConfigFlag back to 1 and brings activeChannel down to 0,
    // the only valid position.
    Select(1);
    EXPECT_EQ(ConfigFlag, 1);
    EXPECT_EQ(DOSC.activeChannel, 0);
}

// Values of a damaged settings file: the strip and the record hold valid ones.
TEST_F(StripsTest, DamagedRangeSlopeAndOffsetAreBroughtIntoRange)
{
    OpenModule(0);
    Select(1);
    ChannelRec *ch = SelChannel(0);
    // 42 lies past the highest range and is clamped to 10. Offset 7.5 stays because it fits inside
    // the 50 V range.
    ch->range = 42;
    ch->offset = 7.5;
    // An out-of-range slope is reset to 0 by the next build.
    DOSC.slope = 9;
    Select(1);
    EXPECT_EQ(ch->range, 10);
    EXPECT_DOUBLE_EQ(ch->offset, 7.5) << "inside the 50 V range";
    ch->range = 2;
    // Range 2 limits the offset to ±0.1, so -3.0 becomes -0.1 in the record and on the control
    // alike.
    ch->offset = -3.0;
    Select(1);
    EXPECT_DOUBLE_EQ(ch->offset, -0.1) << "the offset sent is the offset shown";
    EXPECT_DOUBLE_EQ(UilTestValue(Strip(0), OB_OFFSET), -0.1);
    EXPECT_EQ(DOSC.slope, 0);
    // A negative range is raised to the lowest, 0.
    ch->range = -4;
    Select(1);
    EXPECT_EQ(ch->range, 0);
}

TEST_F(StripsTest, BuffersAreReleasedOnceAndForeignSlotsAreDropped)
{
    OpenModule(0);
    Select(4);
    // One sample buffer per selected channel.
    ASSERT_EQ(SampleBufferCount(), 4);
    // Slots as a settings file from another program brings them.
    DOSC.inputs[0][0].buf[0] = 0x00A01000u;
    DOSC.inputs[0][1].buf[1] = 0xDEADBEEFu;
    // Rebuilding the same four channels keeps the count at 4, and each channel's buffer starts at
    // 0.0 rather than at the stored slot values.
    Select(4);
    EXPECT_EQ(SampleBufferCount(), 4);
    for (int j = 0; j < 4; ++j) {
        ASSERT_NE(ChannelBuffer(SelChannel(j)), nullptr);
        EXPECT_EQ(ChannelBuffer(SelChannel(j))[0], 0.0);
    }
    // Going to two channels releases the other two buffers. DOSC.inputs[0][1] is not among the
    // first two, so both of its slots read 0.
    Select(2);
    EXPECT_EQ(SampleBufferCount(), 2);
    EXPECT_EQ(DOSC.inputs[0][1].buf[0], 0u) << "an unselected sub-channel has no buffer";
    EXPECT_EQ(DOSC.inputs[0][1].buf[1], 0u);
}

TEST_F(StripsTest, ModuleWithoutSessionHasItsDrivingControlsDimmed)
{
    OpenModule(0);
    uint32_t live = DOSC.instruments[0].session;
    DOSC.instruments[0].session = 0;  // open in a loaded file, not present
    Select(2);
    // Without a session the strip dims its range, offset, coupling and impedance controls.
    EXPECT_EQ(UilTestAttr(Strip(0), OB_DIAPAZON, ATTR_DIMMED), 1);
    EXPECT_EQ(UilTestAttr(Strip(0), OB_OFFSET, ATTR_DIMMED), 1);
    EXPECT_EQ(UilTestAttr(Strip(0), OB_MODE_C, ATTR_DIMMED), 1);
    EXPECT_EQ(UilTestAttr(Strip(0), OB_RES_1, ATTR_DIMMED), 1);
    // With the session back, a rebuild undims them; OB_DIAPAZON is checked for the group.
    DOSC.instruments[0].session = live;
    Select(2);
    EXPECT_EQ(UilTestAttr(Strip(0), OB_DIAPAZON, ATTR_DIMMED), 0);
}

TEST_F(StripsTest, GenerationModePutsTheGeneratorSettingsOnItsStrip)
{
    OpenModule(0);
    // In mode 3 the build copies the generator form, period, high and low levels onto the GNRT
    // controls of Panels[13], and the trigger filter onto CNFG_FILTR of Panels[3].
    DOSC.mode = 3;
    DOSC.genForm = 2;
    DOSC.genPeriod = 2e-4;
    DOSC.genHigh = 1.5;
    DOSC.genLow = -0.5;
    DOSC.trigFilter = 1;
    Select(1);
    EXPECT_EQ(UilTestValue(Panels[13], GNRT_GFORMA), 2);
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[13], GNRT_GT), 2e-4);
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[13], GNRT_GUP), 1.5);
    EXPECT_DOUBLE_EQ(UilTestValue(Panels[13], GNRT_GUM), -0.5);
    EXPECT_EQ(UilTestValue(Panels[3], CNFG_FILTR), 1);
}

TEST_F(StripsTest, TechnologicalStripsTakeTheirRangeFromTheCalibrationKind)
{
    OpenModule(0);
    // In mode 2 the strips are built from the KOB resource instead of OB.
    DOSC.mode = 2;
    Select(2);
    EXPECT_EQ(UilTestPanel(Strip(0)).resourceId, KOB);
    EXPECT_TRUE(Visible(0, KOB_DIAPAZON));
    EXPECT_FALSE(Visible(0, KOB_DIAPAZON_2));
    EXPECT_TRUE(Visible(1, KOB_DIAPAZON_2));
    EXPECT_FALSE(Visible(1, KOB_DIAPAZON_3));
    // With the default calibration kind, OB uses KOB_DIAPAZON, CB uses KOB_DIAPAZON_2, and the
    // range is 7.
    EXPECT_EQ(SelChannel(0)->range, 7);

    SetCtrlVal(Panels[20], PP_RING, 2);  // "Калибровка 3"
    // Kind 2 puts both sub-channels on range 8, shown on the third ring KOB_DIAPAZON_3 whatever
    // their sub-channel.
    Select(2);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(SelChannel(j)->range, 8);
        EXPECT_TRUE(Visible(j, KOB_DIAPAZON_3));
        EXPECT_FALSE(Visible(j, KOB_DIAPAZON));
        EXPECT_EQ(UilTestValue(Strip(j), KOB_DIAPAZON_3), 8);
    }
}

// A channel taken from the technological mode to the real-time mode, as a
// technician does it: it starts on 1 MOhm, on the strip and in the module,
// whether it was first set up on a technological strip or set to 50 Ohm on
// 5 V before; "Калибровка 3" put it on 10 V, and 50 Ohm does not go there.
struct FromCalibrationCase {
    // Also the name of each instance, through PrintTo and the suite's name generator.
    const char *name;
    int channel;         // position in the channel list: OB1 or CB1 of (0,0,2)
    bool fiftyOhmFirst;  // set up in the real-time mode and switched to 50 Ohm there first
    int kind;            // calibration kind chosen in the technological mode
    int range;           // the range it then starts on
    const char *volts;   // as its range ring shows it
};

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const FromCalibrationCase &c, std::ostream *os) { *os << c.name; }

// Each parameter runs in a fresh StripsTest fixture with its helpers.
class FromCalibrationTest : public StripsTest, public ::testing::WithParamInterface<FromCalibrationCase> {};

TEST_P(FromCalibrationTest, StartsOnOneMegohm)
{
    const FromCalibrationCase p = GetParam();
    OpenAllModules();
    // The 50 Ohm path selects the channel in the real-time mode first and commits OB_RES_1, which
    // puts impedance at 0, before it enters the technological mode.
    if (p.fiftyOhmFirst) {
        SelectChannel(p.channel);
        UilTestCommit(Strip(0), OB_RES_1);
        UilTestDrain();
        ASSERT_EQ(SelChannel(0)->impedance, 0);
        Menu(MOSCR_REGIM_CLBR);
    } else {
        // The other path enters the technological mode before selecting, so the channel is first
        // built on a technological strip.
        Menu(MOSCR_REGIM_CLBR);
        SelectChannel(p.channel);
    }
    ASSERT_EQ(DOSC.nSel, 1);
    // The channel must belong to the first opened instrument, whose session the sent call is
    // matched against.
    ASSERT_EQ(ChannelInstrument(SelChannel(0)), OpenInstrument(0));
    UilTestSetValue(Panels[20], PP_RING, p.kind);
    UilTestDrain();
    Menu(MOSCR_REGIM_WORK);

    // Both logs are cleared so that only the run below is checked: it must show no box and make
    // one input configuration call.
    UilTestClearPopupLog();
    zorvex_sim_journal_clear();
    // Pressing the run tool is what sends the configuration to the module.
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    UilTestDrain();
    // Any box shown during the run fails the test with its title and message.
    for (const UilTestPopupRecord &box : UilTestPopupLog())
        ADD_FAILURE() << "box: " << box.request.title << " / " << box.request.message;
    const ChannelRec *ch = SelChannel(0);
    EXPECT_EQ(ch->range, p.range);
    EXPECT_EQ(ch->impedance, 1);
    EXPECT_EQ(UilTestText(Strip(0), ch->sub == 0 ? OB_DIAPAZON : OB_DIAPAZON_2), p.volts);
    EXPECT_TRUE(InFront(Strip(0), OB_RES_1, OB_RES_50)) << "the strip shows 1 MOhm";
    const std::vector<std::string> calls = TelvikJournal("zorvex_ConfigInput(");
    ASSERT_EQ(calls.size(), 1u);
    // The expected start of the call: session, 0, sub-channel, 1, 0, range. For CB on kind 2 it
    // reads "zorvex_ConfigInput(S, 0, 1, 1, 0, 8, " with S the session.
    const std::string sent = "zorvex_ConfigInput(" + std::to_string(OpenInstrument(0)->session) + ", 0, " +
                             std::to_string(ch->sub) + ", 1, 0, " + std::to_string(p.range) + ", ";
    EXPECT_EQ(calls[0].rfind(sent, 0), 0u) << calls[0];
    // The last argument is the impedance 1; the journal line follows it with " = 0".
    EXPECT_TRUE(calls[0].ends_with(", 1) = 0")) << "the module gets 1 MOhm: " << calls[0];
}

// Kind 0 starts on range 7 ("5") and kind 2 on range 8 ("10"). The 50 Ohm cases must still come
// out at 1 MOhm. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Channels, FromCalibrationTest,
    ::testing::Values(FromCalibrationCase{"ObFirstSetUpThereOnFiveVolts", 0, false, 0, 7, "5"},
                      FromCalibrationCase{"ObFirstSetUpThereOnTenVolts", 0, false, 2, 8, "10"},
                      FromCalibrationCase{"CbFirstSetUpThereOnTenVolts", 1, false, 2, 8, "10"},
                      FromCalibrationCase{"ObOnFiftyOhmBeforeOnTenVolts", 0, true, 2, 8, "10"},
                      FromCalibrationCase{"CbOnFiftyOhmBeforeOnTenVolts", 1, true, 2, 8, "10"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
