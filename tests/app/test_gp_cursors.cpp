// Measuring cursors and their readouts, tool switching, "Отмена", and the map
// window with its lens.
#include "tests/app/gp_view_fixture.h"

#include <climits>
#include <string>

#include "app/strip_controls.h"

namespace {

using namespace gpview;

// Adds cursor helpers to GpViewTest. SetUp puts the time of the first sample at −16 dt, so times
// and window offsets convert with a known shift.
class GpCursorTest : public GpViewTest {
protected:
    // Time of window offset k with the first-sample time of -16 dt.
    double TimeAt(int k) const { return kDt * (-16 + firstSample + k); }
    void SetUp() override {
        GpViewTest::SetUp();
        DOSC.x0 = -16 * kDt;
    }
    // The operator puts the pointer on window offset k (and releases it).
    void PointAt(int k, double y = 0.0) {
        // Graph cursor 3 is the pointer; moving it places the cursor of the pressed tool.
        UilTestMoveGraphCursor(gpPanel, GP_GRAPH, 3, TimeAt(k), y);
        UilTestDrain();
    }
    static double Readout(int panel, int control) { return UilTestValue(panel, control); }
    // Panels[20] holds the PP readouts.
    static int Pp() { return Panels[20]; }
};

TEST_F(GpCursorTest, CursorsReadTimesOnPpAndSamplesOnEveryStrip) {
    // Channel 1 owns both cursors, so cursorValue comes from its samples while every strip reads
    // its own.
    SelChannel(1)->redCursorOwner = 1;
    SelChannel(1)->blueCursorOwner = 1;
    Tool(GPT_RED, 1);
    PointAt(100);
    EXPECT_EQ(cursorSample[0], 100);
    EXPECT_NEAR(Readout(Pp(), PP_X1), TimeAt(100), 1e-15);
    // With the blue time still 0, dX is |red − 0|.
    EXPECT_NEAR(Readout(Pp(), PP_dX), std::fabs(TimeAt(100)), 1e-15) << "the blue time is still 0";
    Tool(GPT_BLUE, 1);
    EXPECT_EQ(gpTools[GPT_RED].value, 0) << "one tool at a time";
    PointAt(300);
    EXPECT_EQ(cursorSample[1], 300);
    EXPECT_NEAR(Readout(Pp(), PP_X2), TimeAt(300), 1e-15);
    // dX is (300 − 100) dt.
    EXPECT_NEAR(Readout(Pp(), PP_dX), 200 * kDt, 1e-15);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const int strip = SelChannel(j)->strip;
        EXPECT_NEAR(Readout(strip, OB_Y1), Known(j, 100), 1e-12);
        EXPECT_NEAR(Readout(strip, OB_Y2), Known(j, 300), 1e-12);
        // dY is 0.2 on every strip, the difference of its samples 300 and 100.
        EXPECT_NEAR(Readout(strip, OB_dY), 0.2, 1e-12);
    }
    EXPECT_NEAR(cursorValue[0], Known(1, 100), 1e-12) << "the owner's sample";
    EXPECT_NEAR(cursorValue[1], Known(1, 300), 1e-12);
    EXPECT_NEAR(Readout(Pp(), PP_difY), 0.2, 1e-12);
    // The blue tool leaves graph cursor 2 active.
    EXPECT_EQ(UilTestGraph(gpPanel, GP_GRAPH).activeCursor, 2);
}

TEST_F(GpCursorTest, ALeftClickOnlyActivatesTheCursorAndThePointerPlacesIt) {
    Tool(GPT_BLUE, 1);
    // A left click with the blue tool only activates cursor 2; the time stays 0 until the pointer
    // moves or commits.
    Mouse(EVENT_LEFT_CLICK, 500, 100);
    EXPECT_EQ(UilTestGraph(gpPanel, GP_GRAPH).activeCursor, 2);
    EXPECT_DOUBLE_EQ(cursorTime[1], 0.0) << "placed only on the value change or commit";
    PointAt(10, 0.3);
    EXPECT_EQ(cursorSample[1], 10);
    const UilCursorInfo pointer = Cursor(gpPanel, GP_GRAPH, 3);
    EXPECT_NEAR(pointer.x, TimeAt(10), 1e-15);
    EXPECT_DOUBLE_EQ(pointer.y, 0.3) << "the pointer stays where the operator put it";
}

TEST_F(GpCursorTest, ACursorOutsideTheWindowIsHiddenButKeepsItsReadouts) {
    firstSample = 200;
    visibleSamples = 300;
    struct Case {
        const char *name;
        int offset;   // from the window start
        bool shown;
    } cases[] = {
        {"left of the window", -1, false},
        {"first sample", 0, true},
        {"last sample", 299, true},
        {"exactly at the right end", 300, false},
    };
    // Opens the map so that the red cursor can be checked there while it is hidden on the graph.
    gpHistory(gpTools[GPT_MAP].toolbar, 1, EVENT_COMMIT, nullptr, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is samples 200 to 499. Offsets −1 and 300 hide the marker, but cursorSample
        // and the readout still follow the time, e.g. −1 gives sample 199.
        cursorTime[0] = TimeAt(c.offset);
        gpRefresh();
        UilTestDrain();
        const UilCursorInfo red = Cursor(gpPanel, GP_GRAPH, 1);
        EXPECT_EQ(red.crossHairStyle, c.shown ? VAL_CROSS_VERTICAL : VAL_CROSS_NONE);
        EXPECT_EQ(red.pointStyle, c.shown ? VAL_PT_CROSS : VAL_PT_NONE);
        EXPECT_EQ(cursorSample[0], 200 + c.offset);
        EXPECT_NEAR(Readout(SelChannel(2)->strip, OB_Y1), Known(2, 200 + c.offset), 1e-12);
        EXPECT_NEAR(Cursor(hsPanel, HS_GRAPH, 1).x, cursorTime[0], 1e-15) << "always on the map";
    }
}

TEST_F(GpCursorTest, AValueAboveTheVisibleRangeIsDrawnAtItsBottom) {
    SelChannel(0)->redCursorOwner = 1;
    Tool(GPT_RED, 1);
    visibleUnits = 10;   // 0.1 V around -0.05 ... +0.05 at 5 V per 500 units
    vScroll = 507;
    PointAt(900);        // sample 0.9 V: above the range
    // The bottom of the visible range is voltsPerUnit × (512 − vScroll − visibleUnits) = 0.01 ×
    // (512 − 507 − 10) = −0.05 V. The marker is drawn there, while cursorValue keeps the true
    // sample.
    const double bottom = voltsPerUnit * (512 - 507 - 10);
    EXPECT_NEAR(cursorValue[0], Known(0, 900), 1e-12);
    EXPECT_NEAR(Cursor(gpPanel, GP_GRAPH, 1).y, bottom, 1e-12);
}

TEST_F(GpCursorTest, AStaleCursorTimeNeverReadsOutsideTheRecord) {
    SelChannel(3)->redCursorOwner = 1;
    const double farTimes[] = {5e-3, -5e-3, 1e30, -1e30};
    for (double t : farTimes) {
        SCOPED_TRACE(t);
        cursorTime[0] = t;
        gpRefresh();
        UilTestDrain();
        // Times up to ±1e30 read sample 1023 or sample 0, with the marker hidden.
        const double edge = t > 0 ? Known(3, 1023) : Known(3, 0);
        EXPECT_NEAR(Readout(SelChannel(3)->strip, OB_Y1), edge, 1e-12) << "the nearest sample of the record";
        EXPECT_NEAR(cursorValue[0], edge, 1e-12);
        EXPECT_EQ(Cursor(gpPanel, GP_GRAPH, 1).crossHairStyle, VAL_CROSS_NONE);
    }
}

TEST_F(GpCursorTest, ToolsAreExclusiveAndSwitchingOffDimsTheMarkers) {
    const int tools[] = {GPT_RED, GPT_BLUE, GPT_ZOOMX, GPT_ZOOMY, GPT_LENS, GPT_SHIFT};
    for (int pressed : tools) {
        SCOPED_TRACE(gpTools[pressed].description);
        Tool(pressed, 1);
        for (int other : tools) {
            // Only the pressed tool is on, both in gpTools and on its toolbar item.
            EXPECT_EQ(gpTools[other].value, other == pressed ? 1 : 0);
            int shown = -1;
            Toolbar_GetItemVal(gpTools[other].toolbar, 1, &shown);
            EXPECT_EQ(shown, gpTools[other].value);
        }
        const bool red = pressed == GPT_RED, blue = pressed == GPT_BLUE;
        for (int j = 0; j < DOSC.nSel; ++j) {
            // Only the red tool undims the red marker text, and only the blue tool the blue one.
            EXPECT_EQ(UilTestCtrl(SelChannel(j)->strip, OB_TEXTMSG).dimmed, red ? 0 : 1);
            EXPECT_EQ(UilTestCtrl(SelChannel(j)->strip, OB_TEXTMSG_2).dimmed, blue ? 0 : 1);
        }
    }
    // Pressing the active tool with 0 switches every tool off.
    Tool(GPT_SHIFT, 0);
    for (int t : tools)
        EXPECT_EQ(gpTools[t].value, 0) << "pressing the active tool again switches all off";
}

TEST_F(GpCursorTest, InTheTechnologicalModeACursorToolOnlyDimsTheMarkers) {
    DOSC.mode = 2;
    // In mode 2 the red tool is refused: its value and button stay 0 and no cursor time is set.
    // Mode goes back to 0 at the end.
    Tool(GPT_RED, 1);
    EXPECT_EQ(gpTools[GPT_RED].value, 0);
    int shown = -1;
    Toolbar_GetItemVal(gpTools[GPT_RED].toolbar, 1, &shown);
    EXPECT_EQ(shown, 0) << "the button does not stay pressed";
    EXPECT_DOUBLE_EQ(cursorTime[0], 0.0);
    DOSC.mode = 0;
}

TEST_F(GpCursorTest, UndoTakesItsStateAndRedraws) {
    viewOffset = 40;
    Tool(GPT_UNDO, 1);
    EXPECT_EQ(gpTools[GPT_UNDO].value, 1);
    // With Undo on, every trace has offset 0; off again, the first trace in plot order moves by
    // 0.01 × −40.
    for (const UilPlotInfo &t : acq::Traces())
        EXPECT_DOUBLE_EQ(t.offset, 0.0);
    Tool(GPT_UNDO, 0);
    EXPECT_NEAR(acq::Traces().front().offset, 0.01 * -40, 1e-12);
}

// --- the map ------------------------------------------------------------------------------------------

class GpMapTest : public GpCursorTest {
protected:
    void SetUp() override {
        GpCursorTest::SetUp();
        UilTestToolbar(gpTools[GPT_MAP].toolbar);
        UilTestDrain();
        // Opens the map from its toolbar and feeds a 1024 × 512 plot area at (40, 10), the size
        // MapX and MapY assume.
        UilFeedPlotArea(hsPanel, HS_GRAPH, 40, 10, 1024, 512);
    }
    // Mouse at (x, y) of the map's plot area.
    static void MapMouse(int event, int x, int y) {
        UilTestGraphMouse(hsPanel, HS_GRAPH, event, x, y);
        UilTestDrain();
    }
    // The map's coordinates at (x, y) of its plot area: 1024 samples over
    // 1024 pixels, 1024 units over 512 pixels.
    static double MapX(int x) {
        // One sample per pixel, counted from the first sample index.
        const double dt = gpSampleInterval();
        return dt * static_cast<double>(gpFirstSampleIndex()) + dt * x;
    }
    // The top is totalUnits/2 − gpOff() units, and each pixel down is 2 units. With gpOff() 0, y
    // 150 gives 0.01 × (512 − 300) = 2.12 V.
    static double MapY(int y) { return voltsPerUnit * (totalUnits / 2 - gpOff()) - voltsPerUnit * (2 * y); }
    // A drag is a press, one move and a release.
    static void MapDrag(int x0, int y0, int x1, int y1) {
        MapMouse(EVENT_LEFT_CLICK, x0, y0);
        MapMouse(EVENT_VAL_CHANGED, x1, y1);
        MapMouse(EVENT_COMMIT, x1, y1);
    }
};

TEST_F(GpMapTest, TheMapShowsTheWholeRecordWithTheWindowMarked) {
    EXPECT_EQ(gpTools[GPT_MAP].value, 1);
    EXPECT_EQ(UilTestPanelAttr(hsPanel, ATTR_VISIBLE), 1);
    firstSample = 256;
    visibleSamples = 512;
    gpRefresh();
    UilTestDrain();
    std::vector<UilPlotInfo> plots = UilTestPlots(hsPanel, HS_GRAPH);
    ASSERT_EQ(plots.size(), 6u) << "window mark, four traces, frame on top";
    // The window mark comes first, filled white; the frame comes last, white and transparent,
    // spanning TimeAt(0) to TimeAt(512). The traces between them cover the whole record.
    EXPECT_EQ(plots.front().kind, UilPlotInfo::Rectangle);
    EXPECT_EQ(plots.front().fillColor, VAL_WHITE);
    EXPECT_EQ(plots.back().kind, UilPlotInfo::Rectangle);
    EXPECT_EQ(plots.back().color, VAL_WHITE);
    EXPECT_EQ(plots.back().fillColor, VAL_TRANSPARENT);
    EXPECT_NEAR(plots.back().x1, TimeAt(0), 1e-15);
    EXPECT_NEAR(plots.back().x2, TimeAt(512), 1e-15);
    for (size_t k = 1; k < 5; ++k) {
        EXPECT_EQ(plots[k].count, 1024) << "the whole record";
        EXPECT_NEAR(plots[k].x0, -16 * kDt, 1e-15);
    }
    double min = 0, max = 0;
    GetAxisScalingMode(hsPanel, HS_GRAPH, VAL_LEFT_YAXIS, nullptr, &min, &max);
    EXPECT_NEAR(min, -5.12, 1e-12);
    EXPECT_NEAR(max, 5.12, 1e-12);

    // Closing the map panel switches its tool off.
    UilTestClose(hsPanel);
    UilTestDrain();
    EXPECT_EQ(gpTools[GPT_MAP].value, 0);
    EXPECT_EQ(UilTestPanelAttr(hsPanel, ATTR_VISIBLE), 0);
}

TEST_F(GpMapTest, AMapLensSelectsTheSameWindowWhicheverWayItIsDragged) {
    // 1024 samples and 1024 units over 1024 x 512 pixels.
    struct Case {
        const char *name;
        int x0, y0, x1, y1;
    } cases[] = {
        {"down right", 100, 50, 300, 150},
        {"up left", 300, 150, 100, 50},
        {"down left", 300, 50, 100, 150},
        {"up right", 100, 150, 300, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts after gpSet, so the window from the previous case does not carry over.
        gpSet();
        UilTestDrain();
        MapDrag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(firstSample, 100);
        EXPECT_EQ(visibleSamples, 200);
        EXPECT_EQ(vScroll, 100);
        EXPECT_EQ(visibleUnits, 200);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_VALUE), 100);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_PAGE), 200);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_MAX), 824);
        EXPECT_EQ(lensPlot, 0);
        EXPECT_EQ(acq::Traces().front().count, 200) << "redrawn at once";
    }
}

// A full redraw (a cyclic run redraws after every record) between the press
// and the release draws the map anew with the lens's rectangle on top once it
// was dragged; its release still gives the chosen window and takes the
// rectangle away.
TEST_F(GpMapTest, AMapLensLastsAcrossFullRedrawsUntilItsRelease) {
    enum When { AfterPress, AfterDrag, AfterBoth };
    for (When when : {AfterPress, AfterDrag, AfterBoth}) {
        SCOPED_TRACE(when);
        gpSet();
        UilTestDrain();
        auto redraw = [](size_t rectangles) {
            gpRefresh();
            UilTestDrain();
            EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), rectangles);
        };
        MapMouse(EVENT_LEFT_CLICK, 100, 50);
        if (when != AfterDrag)
            redraw(2u);   // nothing drawn before the first drag step: the window mark only
        MapMouse(EVENT_VAL_CHANGED, 300, 150);
        EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 3u) << "the lens shows while dragged";
        if (when != AfterPress) {
            redraw(3u);
            // The redraw puts the lens rectangle back on top, with its corner at the map
            // coordinates of the drag point.
            ExpectLensOnTop(hsPanel, HS_GRAPH, MapX(300), MapY(150));
            redraw(3u);
            ExpectLensOnTop(hsPanel, HS_GRAPH, MapX(300), MapY(150));
        }
        MapMouse(EVENT_COMMIT, 300, 150);
        EXPECT_EQ(firstSample, 100);
        EXPECT_EQ(visibleSamples, 200);
        EXPECT_EQ(vScroll, 100);
        EXPECT_EQ(visibleUnits, 200);
        EXPECT_EQ(lensPanel, 0) << "the lens ends with its release";
        EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 2u) << "the rectangle goes with the release";
        redraw(2u);
    }
    MapMouse(EVENT_COMMIT, 600, 400);   // a release with no lens started changes nothing
    EXPECT_EQ(visibleSamples, 200);
}

// During a cyclic run the map is drawn anew with every record; a map lens
// dragged meanwhile stays in view from the press to the release.
TEST_F(GpMapTest, AMapLensDraggedDuringACyclicRunStaysDrawnFromPressToRelease) {
    auto feed = [](int event, int x, int y) { FeedGraphMouse(hsPanel, HS_GRAPH, event, x, y); };
    // The lambda runs once per record. The lens pressed at record 1 must show at records 2 to 4,
    // and record 5 must use its window: 300 samples and 150 pixels = 300 units from (100, 50).
    CyclicRun(5, [&](int record) {
        SCOPED_TRACE(record);
        switch (record) {
        case 1:
            EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 2u);
            feed(EVENT_LEFT_CLICK, 100, 50);
            feed(EVENT_VAL_CHANGED, 300, 150);
            break;
        case 2:
        case 3:
            EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 3u) << "window mark, its frame and the lens";
            ExpectLensOnTop(hsPanel, HS_GRAPH, MapX(300), MapY(150));
            if (record == 3)
                feed(EVENT_VAL_CHANGED, 400, 200);
            break;
        case 4:
            EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 3u);
            ExpectLensOnTop(hsPanel, HS_GRAPH, MapX(400), MapY(200));
            feed(EVENT_COMMIT, 400, 200);
            break;
        default:
            EXPECT_EQ(Rectangles(hsPanel, HS_GRAPH).size(), 2u) << "the release took the lens away";
            EXPECT_EQ(firstSample, 100);
            EXPECT_EQ(visibleSamples, 300);
            EXPECT_EQ(vScroll, 100);
            EXPECT_EQ(visibleUnits, 300);
            EXPECT_EQ(acq::Traces().front().count, 300) << "the record is drawn in the lens's window";
        }
    });
}

TEST_F(GpMapTest, AMapLensWithoutWidthOrHeightOrPastTheEndIsHandled) {
    // A drag with no width leaves the sample window whole; one with no height leaves the units
    // whole.
    MapDrag(500, 100, 500, 300);   // straight down
    EXPECT_EQ(visibleSamples, 1024);
    MapDrag(100, 200, 700, 200);   // straight across
    EXPECT_EQ(visibleUnits, 1024);
    // Past the right edge the window is held to the record: 1024 − 900 = 124 samples.
    MapDrag(900, 100, 2000, 300);  // dragged past the right edge of the plot area
    EXPECT_EQ(firstSample + visibleSamples, 1024);
    EXPECT_EQ(visibleSamples, 124);
}

TEST_F(GpMapTest, AStaleLensSizeIsNotAppliedByACommitWithoutADrag) {
    MapMouse(EVENT_LEFT_CLICK, 100, 100);
    MapMouse(EVENT_VAL_CHANGED, 300, 200);
    MapMouse(EVENT_COMMIT, 300, 200);
    gpSet();
    UilTestDrain();
    // A release without a new press must not reuse the lens left from the earlier drag.
    MapMouse(EVENT_COMMIT, 600, 400);   // no click, no drag
    EXPECT_EQ(visibleSamples, 1024);
    // Likewise on the graph lens: a click and a release at one point leave the window whole.
    Tool(GPT_LENS, 1);
    Mouse(EVENT_LEFT_CLICK, 100, 100);
    Mouse(EVENT_COMMIT, 100, 100);
    EXPECT_EQ(visibleSamples, 1024);
    EXPECT_EQ(visibleUnits, 1024);
}

}  // namespace
