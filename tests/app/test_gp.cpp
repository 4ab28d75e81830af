// The graph panel: view reset and axes, the full redraw (gains, offsets, order,
// one redraw per turn, redraws held back by the wait cursor), the replot of
// the active traces, the pop-up of one channel, the layout and the toolbar.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/mainwin.h"
#include "app/selection.h"
#include "app/strips.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Fixture for the graph panel tests. gpTools values are global, so TearDown switches Scale and
// Undo off for the next test.
class GpTest : public TelvikFixture {
protected:
    // Opens one module, expects four channels, and fills the first 1024 samples of each with a
    // ramp: channel j, sample i holds 0.01 j + 0.001 i, e.g. channel 2, sample 500 holds 0.52.
    void FourChannels() {
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        for (int j = 0; j < 4; ++j) {
            double *y = ChannelBuffer(SelChannel(j));
            for (int i = 0; i < 1024; ++i)
                y[i] = 0.01 * j + 0.001 * i;
        }
    }
    // Reads one axis range of GP_GRAPH; every caller expects manual scaling.
    void Axes(int axis, double &min, double &max) const {
        int mode = -1;
        GetAxisScalingMode(gpPanel, GP_GRAPH, axis, &mode, &min, &max);
        EXPECT_EQ(mode, VAL_MANUAL);
    }
    // Finds the trace of selected position `channel` by its plot handle, or null if it was not
    // drawn. The pointer points into `traces`, so that vector must outlive its use.
    const UilPlotInfo *TraceOf(int channel, const std::vector<UilPlotInfo> &traces) const {
        for (const UilPlotInfo &t : traces)
            if (t.handle == SelChannel(channel)->plot)
                return &t;
        return nullptr;
    }
    // The tests rely on plot handles rising with each new plot, so the largest handle shows
    // whether a redraw made new plots; it is 0 with nothing selected.
    int NewestPlot() const {
        int newest = 0;
        for (int j = 0; j < DOSC.nSel; ++j)
            newest = std::max(newest, SelChannel(j)->plot);
        return newest;
    }
    void TearDown() override {
        gpTools[GPT_SCALE].value = 0;
        gpTools[GPT_UNDO].value = 0;
        TelvikFixture::TearDown();
    }
};

TEST_F(GpTest, AViewResetReadsTheAxesInTheActiveChannelsVolts) {
    FourChannels();
    double min = 0, max = 0;
    Axes(VAL_LEFT_YAXIS, min, max);
    // 1024 units of 0.01 V put both axes at ±5.12, 512 units each side, with the whole 1024-sample
    // record in view from sample 0.
    EXPECT_NEAR(min, -5.12, 1e-12);
    EXPECT_NEAR(max, 5.12, 1e-12);
    Axes(VAL_RIGHT_YAXIS, min, max);
    EXPECT_NEAR(min, -5.12, 1e-12);
    EXPECT_NEAR(max, 5.12, 1e-12);
    EXPECT_EQ(totalUnits, 1024);
    EXPECT_EQ(visibleUnits, 1024);
    EXPECT_EQ(visibleSamples, 1024);
    EXPECT_EQ(firstSample, 0);
    // 5 V over 500 units gives 0.01 V per unit.
    EXPECT_DOUBLE_EQ(voltsPerUnit, 5.0 / 500);
}

TEST_F(GpTest, ARedrawBeforeAnyChannelClearsTheGraphAndSetsTheAxes) {
    // A redraw before any channel exists still sets the axes, here to ±9.984, and leaves no trace.
    PostGraphRefresh(nullptr);
    double min = 0, max = 0;
    Axes(VAL_LEFT_YAXIS, min, max);
    EXPECT_NEAR(min, -9.984, 1e-12);
    EXPECT_NEAR(max, 9.984, 1e-12);
    EXPECT_TRUE(Traces().empty());
}

// When the last channel goes (every module closed, or "Новая панель") its
// buffer goes with it, and so must its trace.
TEST_F(GpTest, NoChannelLeftLeavesNoTrace) {
    struct Case {
        const char *what;
        std::function<void()> dropEveryChannel;
    };
    const Case cases[] = {
        {"every module closed", [this] { CloseAllModules(); }},
        {"new panel", [] { Menu(MOSCR_FILE_NEW); }},
    };
    // Each case first rebuilds the four channels and their traces, so both cases start from the
    // same state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FourChannels();
        gpRefresh();
        UilTestDrain();
        ASSERT_EQ(Traces().size(), 4u);
        c.dropEveryChannel();
        ASSERT_EQ(DOSC.nSel, 0);
        // The traces must go together with the buffers, without a drained redraw in between.
        EXPECT_TRUE(Traces().empty());
    }
}

TEST_F(GpTest, EveryShownChannelIsDrawnWithTheActiveOnesOnTop) {
    FourChannels();
    // Committing a strip's name button makes that channel active.
    UilTestCommit(SelChannel(2)->strip, OB_NAME);   // channel 2 becomes active
    UilTestDrain();
    ASSERT_EQ(SelChannel(2)->active, 1);
    std::vector<UilPlotInfo> traces = Traces();
    ASSERT_EQ(traces.size(), 4u);
    // The active channel is plotted last, so it is drawn on top of the others.
    EXPECT_EQ(traces.back().handle, SelChannel(2)->plot);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const UilPlotInfo *t = TraceOf(j, traces);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->count, 1024);
        // Without Scale every trace is drawn at gain 1 and offset 0.
        EXPECT_DOUBLE_EQ(t->gain, 1.0);
        EXPECT_DOUBLE_EQ(t->offset, 0.0);
        EXPECT_DOUBLE_EQ(t->waveformValue(500), ChannelBuffer(SelChannel(j))[500]);
        EXPECT_EQ(t->color, SelChannel(j)->colour);
    }
    // A hidden channel is left out of the next full redraw.
    SelChannel(1)->show = 0;
    gpRefresh();
    UilTestDrain();
    EXPECT_EQ(Traces().size(), 3u) << "a hidden trace is not drawn";
}

TEST_F(GpTest, ManyRequestsInOneTurnGiveOneFullRedraw) {
    FourChannels();
    const int before = NewestPlot();
    // Five gpRefresh calls and a gpSet in one turn are merged: the handles rise by exactly 4, one
    // new plot per channel.
    for (int i = 0; i < 5; ++i)
        gpRefresh();
    gpSet();
    UilTestDrain();
    EXPECT_EQ(NewestPlot() - before, 4) << "one set of four new plots";
    EXPECT_EQ(Traces().size(), 4u);
}

TEST_F(GpTest, ARedrawRequestedUnderTheWaitCursorRunsWhenItGoesOff) {
    FourChannels();
    const int before = NewestPlot();
    // While the wait cursor shows, a redraw is held back, not dropped.
    SetWaitCursor(1);
    gpRefresh();
    UilTestDrain();
    EXPECT_EQ(NewestPlot(), before) << "held back while the wait cursor shows";
    SetWaitCursor(0);
    // Turning the cursor off lets the held redraw run at the next event processing, and the cursor
    // stays off.
    ProcessSystemEvents();
    UilTestDrain();
    EXPECT_GT(NewestPlot(), before) << "the request is not lost";
    EXPECT_EQ(UilTestWaitCursor(), 0);
}

// The main loop's idle wait has no limit: it must end at once while a
// held-back redraw can run, however far ahead the next other event is.
TEST_F(GpTest, AnIdleWaitEndsAtOnceWhenAHeldBackRedrawCanRun) {
    FourChannels();
    const int before = NewestPlot();
    SetWaitCursor(1);
    gpRefresh();
    UilTestDrain();
    ASSERT_EQ(NewestPlot(), before);
    // The cursor goes off inside a deferred call, so no redraw has run yet when
    // ProcessSystemEvents returns.
    PostDeferredCall([](void *) { SetWaitCursor(0); }, nullptr);
    ProcessSystemEvents();  // the cursor goes off inside an event
    ASSERT_EQ(NewestPlot(), before);
    static double farAhead;
    farAhead = UilClockNow() + 100.0;
    // A source whose next event is 100 s ahead. The clock must stay unchanged across the unlimited
    // wait, which shows the wait did not sleep toward this event.
    const int source = UilAddEventSource([] {}, [] { return farAhead; });
    const double now = UilClockNow();
    UilWaitForEvents(UIL_WAIT_FOREVER);
    EXPECT_DOUBLE_EQ(UilClockNow(), now) << "the wait slept past the held-back redraw";
    ProcessSystemEvents();
    EXPECT_GT(NewestPlot(), before);
    // Removed so that the source does not reach later tests.
    UilRemoveEventSource(source);
}

TEST_F(GpTest, CyclicAcquisitionRedrawsUnderTheWaitCursor) {
    FourChannels();
    int before = NewestPlot();
    // With the cycle tool on, a redraw goes ahead under the wait cursor and takes the cursor away.
    SetToolButton(kToolCycle, 1);
    SetWaitCursor(1);
    gpRefresh();
    UilTestDrain();
    EXPECT_GT(NewestPlot(), before);
    EXPECT_EQ(UilTestWaitCursor(), 0) << "the redraw takes the wait cursor away";
    SetToolButton(kToolCycle, 0);
}

TEST_F(GpTest, ScaleDrawsEveryTraceInTheActiveChannelsRange) {
    FourChannels();
    SelChannel(0)->range = 5;   // 1 V, active
    SelChannel(1)->range = 8;   // 10 V
    gpSet();
    UilTestDrain();
    gpTools[GPT_SCALE].value = 1;
    gpRefresh();
    UilTestDrain();
    std::vector<UilPlotInfo> traces = Traces();
    // Scale draws in the active channel's volts: gain = active volts / own volts. Channel 1 on 10
    // V gets 1/10 = 0.1, and channel 2, still on the 5 V default, gets 1/5 = 0.2.
    EXPECT_DOUBLE_EQ(TraceOf(0, traces)->gain, 1.0);
    EXPECT_DOUBLE_EQ(TraceOf(1, traces)->gain, 0.1);
    EXPECT_DOUBLE_EQ(TraceOf(2, traces)->gain, 0.2) << "5 V channel in the 1 V scale";
    // With Scale off, every gain goes back to 1.
    gpTools[GPT_SCALE].value = 0;
    gpRefresh();
    UilTestDrain();
    traces = Traces();
    EXPECT_DOUBLE_EQ(TraceOf(1, traces)->gain, 1.0);
}

TEST_F(GpTest, TheScaleToolTakesItsStateAndTheActiveChannelsOffset) {
    FourChannels();
    // The toolbar item is found by its description.
    const int scale = UilTestFindToolbar("Шкала");
    ASSERT_GT(scale, 0);
    SelChannel(0)->dispOffset = 40;
    // Pressing Scale stores the tool state and takes the active channel's dispOffset 40 as
    // viewOffset, so the left axis top becomes 0.01 × (512 − 40) = 4.72.
    UilTestToolbar(scale, 1);
    UilTestDrain();
    EXPECT_EQ(gpTools[GPT_SCALE].value, 1);
    EXPECT_DOUBLE_EQ(viewOffset, 40);
    double min = 0, max = 0;
    Axes(VAL_LEFT_YAXIS, min, max);
    EXPECT_NEAR(max, 0.01 * (512 - 40), 1e-12);
}

TEST_F(GpTest, ReplottingTheActiveTracesRedrawsTheAxesAndTheOtherTraces) {
    FourChannels();
    viewOffset = 100;   // as the shift tool leaves it
    const int before = NewestPlot();
    // gpRefreshAct copies viewOffset into the active channel's dispOffset and draws all four
    // traces anew.
    gpRefreshAct();
    EXPECT_DOUBLE_EQ(SelChannel(0)->dispOffset, 100);
    std::vector<UilPlotInfo> traces = Traces();
    ASSERT_EQ(traces.size(), 4u);
    for (int j = 0; j < 4; ++j)
        EXPECT_GT(SelChannel(j)->plot, before) << "trace " << j << " drawn anew";
    // The active trace stays at offset 0 because its shift is in the axes (top 0.01 × 412, bottom
    // 0.01 × −612). The others move by 0.01 × (dispOffset − viewOffset), here 0.01 × (0 − 100) =
    // −1.
    EXPECT_DOUBLE_EQ(TraceOf(0, traces)->offset, 0.0);
    EXPECT_NEAR(TraceOf(1, traces)->offset, 0.01 * -100, 1e-12);
    double min = 0, max = 0;
    Axes(VAL_RIGHT_YAXIS, min, max);
    EXPECT_NEAR(max, 0.01 * (512 - 100), 1e-12);
    Axes(VAL_LEFT_YAXIS, min, max);
    EXPECT_NEAR(min, 0.01 * (-512 - 100), 1e-12);
}

TEST_F(GpTest, UndoIgnoresEveryDisplayOffset) {
    FourChannels();
    viewOffset = 30;
    SelChannel(1)->dispOffset = -50;
    // Undo draws every trace at offset 0 and the axes at ±5.12, despite viewOffset 30 and channel
    // 1's −50.
    gpTools[GPT_UNDO].value = 1;
    gpRefresh();
    UilTestDrain();
    for (const UilPlotInfo &t : Traces())
        EXPECT_DOUBLE_EQ(t.offset, 0.0);
    double min = 0, max = 0;
    Axes(VAL_LEFT_YAXIS, min, max);
    EXPECT_NEAR(max, 5.12, 1e-12);
    gpTools[GPT_UNDO].value = 0;
    gpRefresh();
    UilTestDrain();
    std::vector<UilPlotInfo> traces = Traces();
    // With Undo off, channel 1 is again at 0.01 × (−50 − 30) = −0.8.
    EXPECT_NEAR(TraceOf(1, traces)->offset, 0.01 * (-50 - 30), 1e-12);
}

TEST_F(GpTest, TheWindowStartsAtTheFirstVisibleSampleAndNeverPassesTheBuffer) {
    FourChannels();
    // x0 is the time of sample 0. With firstSample 100 and dt 1e-8 the trace starts at (−160 +
    // 100) × 1e-8 and holds the 200 points from sample 100.
    DOSC.x0 = -160e-8;
    firstSample = 100;
    visibleSamples = 200;
    gpRefresh();
    UilTestDrain();
    std::vector<UilPlotInfo> traces = Traces();
    const UilPlotInfo *t = TraceOf(0, traces);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 200);
    EXPECT_NEAR(t->x0, 1e-8 * (-160 + 100), 1e-15);
    EXPECT_DOUBLE_EQ(t->waveformValue(0), ChannelBuffer(SelChannel(0))[100]);

    const long length = static_cast<long>(ChannelBufferLength(SelChannel(0)));
    // Ten samples before the end with 1024 requested: the count is cut to the 10 that remain.
    firstSample = static_cast<int>(length - 10);
    visibleSamples = 1024;
    gpRefresh();
    UilTestDrain();
    traces = Traces();
    ASSERT_NE(TraceOf(0, traces), nullptr);
    EXPECT_EQ(TraceOf(0, traces)->count, 10);
}

// A time of the first sample far beyond any record (a record set by hand,
// or any damage the file checks miss) places the trace at a bounded index
// instead of converting an out-of-range quotient.
TEST_F(GpTest, AnAbsurdFirstSampleTimeGivesABoundedIndex) {
    FourChannels();
    const double dt = DOSC.dt[TimeSlot()];
    struct Case { double x0, expected; };
    // For ±1e300 the quotient x0 / dt is far past any index, so the start is held at ±2^53
    // (9007199254740992) samples times dt; an ordinary −160 dt passes unchanged.
    for (Case c : {Case{-1e300, -9007199254740992.0 * dt}, Case{1e300, 9007199254740992.0 * dt},
                   Case{-160 * dt, -160 * dt}}) {
        DOSC.x0 = c.x0;
        gpRefresh();
        UilTestDrain();
        std::vector<UilPlotInfo> traces = Traces();
        const UilPlotInfo *t = TraceOf(0, traces);
        ASSERT_NE(t, nullptr) << c.x0;
        EXPECT_DOUBLE_EQ(t->x0, c.expected) << c.x0;
    }
}

TEST_F(GpTest, ThePopUpShowsTheVisibleWindowOfOneChannel) {
    FourChannels();
    DOSC.x0 = -16e-8;
    firstSample = 100;
    visibleSamples = 300;
    // Registers the waveform popup, titled after selected position 1, before gpPrint(1) raises it.
    UilTestExpectPopup(UilPopupKind::WaveformGraph, 0, "", "CB1 (0,0,2)");
    gpPrint(1);
    ASSERT_FALSE(UilTestPopupLog().empty());
    const UilPopupRequest &r = UilTestPopupLog().back().request;
    ASSERT_EQ(r.y.size(), 300u);
    // The popup holds samples 100 to 399, starting at (−16 + 100) × 1e-8 with a step of 1e-8.
    EXPECT_DOUBLE_EQ(r.y[0], ChannelBuffer(SelChannel(1))[100]);
    EXPECT_DOUBLE_EQ(r.y[299], ChannelBuffer(SelChannel(1))[399]);
    EXPECT_NEAR(r.initialX, 1e-8 * (-16 + 100), 1e-15);
    EXPECT_DOUBLE_EQ(r.xIncrement, 1e-8);
}

TEST_F(GpTest, TheTechnologicalResetClearsCursorsOffsetsAndTracesWithoutARedraw) {
    FourChannels();
    cursorTime[0] = 1e-6;
    cursorValue[1] = 0.5;
    firstSample = 10;
    visibleUnits = 256;
    viewOffset = 12;
    SelChannel(2)->dispOffset = 7;
    // gpCalibr(0) clears the cursors and offsets, resets the window to sample 0 and 1024 units,
    // and deletes the traces directly; the drain afterwards shows it posted no redraw.
    gpCalibr(0);
    EXPECT_EQ(cursorTime[0], 0.0);
    EXPECT_EQ(cursorValue[1], 0.0);
    EXPECT_EQ(firstSample, 0);
    EXPECT_EQ(visibleUnits, 1024);
    EXPECT_EQ(viewOffset, 0.0);
    EXPECT_EQ(SelChannel(2)->dispOffset, 0.0);
    EXPECT_TRUE(Traces().empty()) << "traces deleted at once";
    UilTestDrain();
    EXPECT_TRUE(Traces().empty()) << "no redraw is posted";
}

struct SizeCase {
    int mode, channels, config;
    int rows;   // strip rows the parameter area takes, 0 when hidden
};

TEST_F(GpTest, TheGraphTakesTheWindowAboveTheParameterArea) {
    // Graph height is the window height minus 24 when the parameter area is hidden, otherwise also
    // minus 20 per strip row, e.g. 7 rows leave h − 164. No channels or config 0 hides the area.
    const SizeCase cases[] = {
        {0, 0, 1, 0}, {0, 2, 1, 5}, {0, 6, 1, 7}, {1, 2, 1, 7}, {3, 4, 1, 9}, {0, 4, 0, 0},
    };
    OpenAllModules();
    for (const SizeCase &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.channels) + " channels, config " +
                     std::to_string(c.config));
        DOSC.mode = c.mode;
        for (int i = 0; i < DOSC.nChan; ++i)
            AllChannel(i)->selected = i < c.channels ? 1 : 0;
        BuildChannelStrips();
        SetToolButton(kToolConfig, c.config);
        gpSize(MainPanel);
        UilTestDrain();
        const int h = UilTestPanelAttr(MainPanel, ATTR_HEIGHT);
        const int w = UilTestPanelAttr(MainPanel, ATTR_WIDTH);
        EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_HEIGHT), c.rows ? h - 20 * c.rows - 24 : h - 24);
        EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_WIDTH), w - 30);
        EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_TOP), 22);
        EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_LEFT), 32);
        // Panels[20], the parameter area, is visible exactly when it takes rows.
        EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_VISIBLE), c.rows ? 1 : 0);
        // The side panel Panels[7] stays at top 48, docked left with the title ">>".
        EXPECT_EQ(UilTestPanelAttr(Panels[7], ATTR_TOP), 48);
        EXPECT_EQ(UilTestPanelTitle(Panels[7]), ">>");
        // The graph follows its panel (the panel-size event of GP).
        EXPECT_EQ(UilTestAttr(gpPanel, GP_GRAPH, ATTR_WIDTH), w - 30);
        // The graph fills its panel's width, and its height is 16 less than the panel's.
        EXPECT_EQ(UilTestAttr(gpPanel, GP_GRAPH, ATTR_HEIGHT), UilTestPanelAttr(gpPanel, ATTR_HEIGHT) - 16);
    }
}

TEST_F(GpTest, TheSidePanelDocksAtTheNearerSide) {
    FourChannels();
    const int arm = Panels[7];
    const int w = UilTestPanelAttr(MainPanel, ATTR_WIDTH);
    // At exactly half the width the panel docks right, at w − 28 with "<<", and the graph and
    // parameter area move to left 0. One pixel less docks it left, with the graph back at 32.
    UilTestPanelMove(arm, 48, w / 2);
    UilTestDrain();
    EXPECT_EQ(UilTestPanelAttr(arm, ATTR_LEFT), w - 28) << "exactly half way docks right";
    EXPECT_EQ(UilTestPanelTitle(arm), "<<");
    EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_LEFT), 0);
    EXPECT_EQ(UilTestPanelAttr(Panels[20], ATTR_LEFT), 0);
    gpSize(MainPanel);
    EXPECT_EQ(UilTestPanelAttr(arm, ATTR_LEFT), w - 28) << "a layout keeps the side";
    UilTestPanelMove(arm, 48, w / 2 - 1);
    UilTestDrain();
    EXPECT_EQ(UilTestPanelAttr(arm, ATTR_LEFT), 0);
    EXPECT_EQ(UilTestPanelTitle(arm), ">>");
    EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_LEFT), 32);
}

TEST_F(GpTest, AResizeOfTheGraphPanelFitsTheGraphAndReadsItsPlotArea) {
    // Resizing GP to 500 × 300 makes the graph 500 × 284 and copies its plot area into plotWidth
    // and plotHeight.
    UilTestPanelSize(gpPanel, 500, 300);
    UilTestDrain();
    EXPECT_EQ(UilTestAttr(gpPanel, GP_GRAPH, ATTR_WIDTH), 500);
    EXPECT_EQ(UilTestAttr(gpPanel, GP_GRAPH, ATTR_HEIGHT), 284);
    EXPECT_EQ(plotWidth, UilTestAttr(gpPanel, GP_GRAPH, ATTR_PLOT_AREA_WIDTH));
    EXPECT_EQ(plotHeight, UilTestAttr(gpPanel, GP_GRAPH, ATTR_PLOT_AREA_HEIGHT));
    EXPECT_EQ(UilTestPanelAttr(gpPanel, ATTR_VISIBLE), 1);
}

TEST_F(GpTest, TheGraphToolbarHasItsTenButtonsOnTheSidePanel) {
    const char *descriptions[] = {"Карта", "Красный курсор", "Синий курсор", "Zoom X", "Zoom Y",
                                  "Линза", "Сброс",          "Сдвиг",        "Отмена", "Шкала"};
    // Each tool has its description and its own toolbar found by that description; its item kind
    // matches its control, and it starts off.
    for (int i = 0; i < kGpToolCount; ++i) {
        SCOPED_TRACE(descriptions[i]);
        EXPECT_STREQ(gpTools[i].description, descriptions[i]);
        ASSERT_GT(gpTools[i].toolbar, 0);
        EXPECT_EQ(UilTestFindToolbar(descriptions[i]), gpTools[i].toolbar);
        int panel = 0, control = 0;
        ASSERT_EQ(Toolbar_GetCtrlFromDescription(gpTools[i].toolbar, descriptions[i], &panel, &control), 0);
        EXPECT_EQ(UilTestCtrl(panel, control).toolbarItemType, gpTools[i].kind);
        EXPECT_EQ(gpTools[i].value, 0);
    }
    EXPECT_EQ(UilTestAttr(gpPanel, GP_GRAPH, ATTR_GRAPH_OPTION_1149), 2);
}

}  // namespace
