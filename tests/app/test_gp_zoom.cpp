// The mouse on the waveform graph: zoom in and out, the lens, the shift of the
// active trace, "Сброс", and index arithmetic on long records.
#include "tests/app/gp_view_fixture.h"

#include <climits>

namespace {

using namespace gpview;

// Tests feed mouse events on the waveform graph, after choosing a tool with Tool, and check the
// resulting view: firstSample and visibleSamples across, vScroll, visibleUnits and totalUnits up
// and down, viewOffset for the shift, the scroll bars, and the rectangles and cursors drawn on the
// graph. In the default view, 1024 samples span 1000 pixels and 1024 units span 500. Zoom in moves
// the start by (old window − new window) × pixel / plot size, which keeps the clicked point near
// the same place. A lens takes the window between the press and the release. The shift offsets the
// active trace, and Сброс returns to the full view. Most tests call gpSet and drain before each
// case to start again from the reset view.
class GpZoomTest : public GpViewTest {};

TEST_F(GpZoomTest, ZoomXInAndOutAroundTheClickedSample) {
    struct Case {
        const char *name;
        int x;
        // Start = (1024-512) × x / 1000, truncated: the middle gives 256, the left edge 0, and the
        // right edge 512 × 999 / 1000 = 511.
        int first;   // after zooming in from the full view
    } cases[] = {
        {"middle", kPlotWidth / 2, 256},
        {"left edge", 0, 0},
        {"right edge", kPlotWidth - 1, 511},
    };
    Tool(GPT_ZOOMX, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gpSet();
        UilTestDrain();
        Mouse(EVENT_LEFT_CLICK, c.x, 100);
        EXPECT_EQ(visibleSamples, 512);
        EXPECT_EQ(firstSample, c.first);
        // Zoom sets the bar's maximum to 1024-512 and its page to half the window.
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_MAX), 512);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_VALUE), c.first);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_PAGE), 256);
        EXPECT_EQ(acq::Traces().front().count, 512);
        // A right click zooms back out to the full record.
        Mouse(EVENT_RIGHT_CLICK, c.x, 100);
        EXPECT_EQ(visibleSamples, 1024);
        EXPECT_EQ(firstSample, 0);
    }
}

TEST_F(GpZoomTest, ZoomStopsAtFourSamplesOrUnits) {
    Tool(GPT_ZOOMX, 1);
    for (int i = 0; i < 12; ++i)
        Mouse(EVENT_LEFT_DOUBLE_CLICK, 0, 0);
    EXPECT_EQ(visibleSamples, 4);
    Tool(GPT_ZOOMY, 1);
    for (int i = 0; i < 12; ++i)
        Mouse(EVENT_LEFT_CLICK, 0, 0);
    EXPECT_EQ(visibleUnits, 4);
    // Turning Zoom Y on turned Zoom X off, so the Y clicks leave the samples alone.
    EXPECT_EQ(visibleSamples, 4) << "Zoom X is off now";
}

TEST_F(GpZoomTest, ZoomYInFromTheResetViewMovesByTheClickedFraction) {
    Tool(GPT_ZOOMY, 1);
    // A quarter of the height: vScroll = (1024-512) × 125 / 500 = 128.
    Mouse(EVENT_LEFT_CLICK, 10, kPlotHeight / 4);
    EXPECT_EQ(visibleUnits, 512);
    EXPECT_EQ(totalUnits, 1024);
    EXPECT_EQ(vScroll, 128);
    EXPECT_EQ(Bar(verticalBar, ATTR_SB_MAX), 512);
    EXPECT_EQ(Bar(verticalBar, ATTR_SB_VALUE), 128);
    EXPECT_EQ(Bar(verticalBar, ATTR_SB_PAGE), 256);
}

TEST_F(GpZoomTest, ZoomYOutDoublesTheRangeAroundTheSameCentreAndStaysBounded) {
    Tool(GPT_ZOOMY, 1);
    // From the full view a zoom out doubles totalUnits to 2048 and keeps vScroll at 0; the axis
    // spans ±10.24 around the same centre.
    Mouse(EVENT_RIGHT_CLICK, 10, 10);
    EXPECT_EQ(totalUnits, 2048);
    EXPECT_EQ(visibleUnits, 2048);
    EXPECT_EQ(vScroll, 0);
    double min = 0, max = 0;
    GetAxisScalingMode(gpPanel, GP_GRAPH, VAL_LEFT_YAXIS, nullptr, &min, &max);
    EXPECT_NEAR(min, -10.24, 1e-12);
    EXPECT_NEAR(max, 10.24, 1e-12);
    // Forty more doublings must stop at a bound: totalUnits stays positive and at most INT_MAX/4,
    // with the whole range visible.
    for (int i = 0; i < 40; ++i)
        Mouse(EVENT_RIGHT_DOUBLE_CLICK, 10, 10);
    EXPECT_GT(totalUnits, 0);
    EXPECT_LE(totalUnits, INT_MAX / 4);
    EXPECT_EQ(visibleUnits, totalUnits);
    GetAxisScalingMode(gpPanel, GP_GRAPH, VAL_LEFT_YAXIS, nullptr, &min, &max);
    EXPECT_LT(min, 0);
    EXPECT_GT(max, 0);
}

TEST_F(GpZoomTest, ZoomYOutNearTheTopCanRiseAboveTheExtent) {
    Tool(GPT_ZOOMY, 1);
    Mouse(EVENT_LEFT_CLICK, 0, 0);    // 512 units from the top
    // A click at the bottom moves vScroll by (512-1024) × 499 / 500, which takes it below zero;
    // the bar value clamps to 0.
    Mouse(EVENT_RIGHT_CLICK, 0, kPlotHeight - 1);
    EXPECT_LT(vScroll, 0);
    EXPECT_EQ(visibleUnits, 1024);
    EXPECT_EQ(Bar(verticalBar, ATTR_SB_VALUE), 0) << "the bar keeps to its range";
}

TEST_F(GpZoomTest, ZoomXOutFromTheFullViewKeepsTheViewAndRedraws) {
    Tool(GPT_ZOOMX, 1);
    const int before = acq::Traces().front().handle;
    Mouse(EVENT_RIGHT_CLICK, 300, 10);
    EXPECT_EQ(visibleSamples, 1024);
    EXPECT_EQ(firstSample, 0);
    // The window is already full, but a larger plot handle shows the trace was plotted again.
    EXPECT_GT(acq::Traces().front().handle, before);
}

TEST_F(GpZoomTest, MouseOutsideThePlotAreaOrUnderTheWaitCursorIsIgnored) {
    Tool(GPT_ZOOMX, 1);
    // Each point lies one pixel outside the plot area.
    const int outside[][2] = {{-1, 10}, {kPlotWidth, 10}, {10, -1}, {10, kPlotHeight}};
    for (const auto &p : outside) {
        Mouse(EVENT_LEFT_CLICK, p[0], p[1]);
        EXPECT_EQ(visibleSamples, 1024) << p[0] << "," << p[1];
    }
    SetWaitCursor(1);
    Mouse(EVENT_LEFT_CLICK, 10, 10);
    SetWaitCursor(0);
    EXPECT_EQ(visibleSamples, 1024);
}

TEST_F(GpZoomTest, ALensSelectsTheSameWindowWhicheverWayItIsDragged) {
    // 1024 samples over 1000 pixels, 1024 units over 500 pixels.
    struct Case {
        const char *name;
        int x0, y0, x1, y1;
    } cases[] = {
        {"down right", 250, 100, 750, 300},
        {"up left", 750, 300, 250, 100},
        {"down left", 750, 100, 250, 300},
        {"up right", 250, 300, 750, 100},
    };
    Tool(GPT_LENS, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gpSet();
        UilTestDrain();
        // The lens is relative to the current start, so 24 is added to 256.
        firstSample = 24;
        Drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(firstSample, 24 + 256);
        EXPECT_EQ(visibleSamples, 768 - 256);
        EXPECT_EQ(vScroll, 204);
        EXPECT_EQ(visibleUnits, 614 - 204);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_PAGE), 512);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_PAGE), 410);
        EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty()) << "the lens rectangle is gone";
    }
}

TEST_F(GpZoomTest, ALensIsDrawnWhileDraggedAndNeverReachesPastTheRecord) {
    Tool(GPT_LENS, 1);
    firstSample = 600;
    visibleSamples = 424;
    // The press at 100 is sample 424 × 100 / 1000 = 42 of the window, so the start becomes 642.
    Mouse(EVENT_LEFT_CLICK, 100, 100);
    EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty()) << "nothing drawn on the click";
    // Each drag step replaces the rectangle instead of adding another.
    Mouse(EVENT_VAL_CHANGED, 999, 400);
    ASSERT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u);
    Mouse(EVENT_VAL_CHANGED, 998, 400);
    ASSERT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u) << "one rectangle, redrawn";
    Mouse(EVENT_COMMIT, kPlotWidth + 5, 400);
    EXPECT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u) << "a release outside keeps the lens";
    Mouse(EVENT_COMMIT, 998, 400);
    // The release at 998 is sample 424 × 998 / 1000 = 423, so 423-42 = 381 samples are visible,
    // ending at 1023.
    EXPECT_EQ(firstSample, 600 + 42);
    EXPECT_EQ(visibleSamples, 423 - 42);
    EXPECT_LE(firstSample + visibleSamples, 1024);
}

// Graph coordinates of (x, y) in the plot area, in the present view.
static double LensX(int x) { return gpWindowStartTime() + kDt * (static_cast<long long>(visibleSamples) * x / kPlotWidth); }
// Pixel to graph y: down from the top of the visible range by whole units.
static double LensY(int y) { return gpVisibleTop() - voltsPerUnit * (static_cast<long long>(visibleUnits) * y / kPlotHeight); }

// Full redraws between the press and the release draw the lens's rectangle
// again on top of the traces. A release that does not end the lens (outside
// the plot area, under the wait cursor) still ends the drag: the next redraw
// clears the rectangle, and the lens waits for a commit inside.
TEST_F(GpZoomTest, ALensStaysDrawnAcrossFullRedrawsFromPressToRelease) {
    Tool(GPT_LENS, 1);
    auto redraw = [] {
        gpRefresh();
        UilTestDrain();
    };
    struct Case {
        const char *name;
        bool outside, waitCursor;
    } cases[] = {
        {"released outside the plot area", true, false},
        {"released under the wait cursor", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gpSet();
        UilTestDrain();
        Mouse(EVENT_LEFT_CLICK, 250, 100);
        redraw();
        EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty()) << "nothing drawn before the first drag step";
        Mouse(EVENT_VAL_CHANGED, 500, 200);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            redraw();
            EXPECT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u);
            // The rectangle's far corner follows the last drag point, (500, 200).
            ExpectLensOnTop(gpPanel, GP_GRAPH, LensX(500), LensY(200));
        }
        gpRefreshAct();   // the shift's and the colour's immediate replot
        ExpectLensOnTop(gpPanel, GP_GRAPH, LensX(500), LensY(200));
        SetWaitCursor(c.waitCursor);
        Mouse(EVENT_COMMIT, c.outside ? kPlotWidth + 5 : 500, 200);
        SetWaitCursor(0);
        EXPECT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u) << "the rectangle stays as drawn";
        redraw();
        EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty()) << "until the next redraw";
        EXPECT_EQ(visibleSamples, 1024);
        // The lens still starts at the press (250, 100): samples 256 to 512 of the full view.
        Mouse(EVENT_COMMIT, 500, 200);
        EXPECT_EQ(firstSample, 256);
        EXPECT_EQ(visibleSamples, 512 - 256);
        redraw();
        EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty());
    }
}

// A cyclic run redraws the graph after every record; a lens dragged meanwhile
// stays drawn over the new records from the press to the release, which then
// gives the lens's window.
TEST_F(GpZoomTest, ALensDraggedDuringACyclicRunStaysDrawnFromPressToRelease) {
    Tool(GPT_LENS, 1);
    auto feed = [](int event, int x, int y) { FeedGraphMouse(gpPanel, GP_GRAPH, event, x, y); };
    // The callback runs after each record is drawn; the lens is pressed and dragged after record
    // 1, dragged on after record 3 and released after record 5.
    CyclicRun(6, [&](int record) {
        SCOPED_TRACE(record);
        switch (record) {
        case 1:
            EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty());
            feed(EVENT_LEFT_CLICK, 250, 100);
            feed(EVENT_VAL_CHANGED, 500, 200);
            break;
        case 2:
        case 3:
        case 4:
        case 5: {
            // Dragged on to (750, 300) after record 3, released after record 5.
            const bool dragged = record >= 4;
            EXPECT_EQ(Rectangles(gpPanel, GP_GRAPH).size(), 1u);
            ExpectLensOnTop(gpPanel, GP_GRAPH, LensX(dragged ? 750 : 500), LensY(dragged ? 300 : 200));
            if (record == 3)
                feed(EVENT_VAL_CHANGED, 750, 300);
            if (record == 5)
                feed(EVENT_COMMIT, 750, 300);
            break;
        }
        default:
            EXPECT_TRUE(Rectangles(gpPanel, GP_GRAPH).empty()) << "the release took the lens away";
            // The window from (250, 100) to (750, 300): samples 256 to 768, units 204 to 614.
            EXPECT_EQ(firstSample, 256);
            EXPECT_EQ(visibleSamples, 768 - 256);
            EXPECT_EQ(vScroll, 204);
            EXPECT_EQ(visibleUnits, 614 - 204);
            EXPECT_EQ(acq::Traces().front().count, 768 - 256) << "the record is drawn in the lens's window";
        }
    });
}

TEST_F(GpZoomTest, ShiftBringsTheClickedSampleToTheClickedHeight) {
    ChannelRec *active = SelChannel(0);
    ASSERT_EQ(active->active, 1);
    Tool(GPT_SHIFT, 1);
    Mouse(EVENT_LEFT_CLICK, 500, 250);
    // During the press, cursor 3 is a horizontal line in the active channel's colour; the commit
    // removes it.
    EXPECT_EQ(Cursor(gpPanel, GP_GRAPH, 3).crossHairStyle, VAL_CROSS_HORIZONTAL);
    EXPECT_EQ(Cursor(gpPanel, GP_GRAPH, 3).color, active->colour);
    Mouse(EVENT_COMMIT, 500, 250);
    // The click at (500, 250) is sample 1024 × 500 / 1000 = 512 and unit 1024 × 250 / 500 = 512
    // below the top.
    const int i = 1024 * 500 / kPlotWidth, j = 1024 * 250 / kPlotHeight;
    EXPECT_NEAR(viewOffset, (512 - j) - Known(0, i) / 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(active->dispOffset, viewOffset);
    EXPECT_EQ(Cursor(gpPanel, GP_GRAPH, 3).crossHairStyle, VAL_CROSS_NONE);
    // The clicked sample now reads j units below the top of the visible range.
    const double top = voltsPerUnit * (512 - viewOffset);
    EXPECT_NEAR(Known(0, i), top - voltsPerUnit * j, 1e-9);
}

TEST_F(GpZoomTest, AShiftWithUndoOnChangesNothingDrawnUntilUndoIsOff) {
    // With Undo on, the shift sets viewOffset but every plotted offset stays 0 until Undo is
    // turned off.
    Tool(GPT_UNDO, 1);
    Tool(GPT_SHIFT, 1);
    Mouse(EVENT_LEFT_CLICK, 200, 100);
    Mouse(EVENT_COMMIT, 200, 100);
    EXPECT_NE(viewOffset, 0.0);
    for (const UilPlotInfo &t : acq::Traces())
        EXPECT_DOUBLE_EQ(t.offset, 0.0);
    Tool(GPT_UNDO, 0);
    const std::vector<UilPlotInfo> traces = acq::Traces();
    ASSERT_EQ(traces.size(), 4u);
    // Once Undo is off, the traces are drawn again, and an inactive trace is offset by
    // −voltsPerUnit × viewOffset.
    EXPECT_NEAR(traces.front().offset, -voltsPerUnit * viewOffset, 1e-12) << "an inactive trace";
}

TEST_F(GpZoomTest, ResetReturnsToTheFullViewAndTheBars) {
    Tool(GPT_ZOOMX, 1);
    Mouse(EVENT_LEFT_CLICK, 700, 10);
    Tool(GPT_ZOOMY, 1);
    Mouse(EVENT_LEFT_CLICK, 10, 300);
    UilTestToolbar(gpTools[GPT_RESET].toolbar);
    UilTestDrain();
    EXPECT_EQ(visibleSamples, 1024);
    EXPECT_EQ(firstSample, 0);
    EXPECT_EQ(visibleUnits, 1024);
    EXPECT_EQ(vScroll, 0);
    // The full window leaves nothing to scroll, so the maximum is 0 and the page covers the whole
    // record.
    EXPECT_EQ(Bar(horizontalBar, ATTR_SB_MAX), 0);
    EXPECT_EQ(Bar(horizontalBar, ATTR_SB_PAGE), 1024);
    EXPECT_EQ(Bar(verticalBar, ATTR_SB_PAGE), 1024);
}

// A 2,097,152-sample view over 2000 pixels: pixel x samples passes 32 bits.
TEST_F(GpZoomTest, LongRecordsOverWidePlotAreasDoNotOverflow) {
    // A 2100x566 panel gives a 2000-pixel plot area.
    LayOut(2100, 566);
    ASSERT_EQ(plotWidth, 2000);
    recordLength = visibleSamples = 2097152;
    firstSample = 0;
    Tool(GPT_LENS, 1);
    // The lens runs from sample 2097152 × 1000 / 2000 = 1048576; at pixel 1999 the product 2097152
    // × 1999 is about 4.19e9, beyond 32 bits.
    Drag(1000, 10, 1999, 400);
    EXPECT_EQ(firstSample, 1048576);
    EXPECT_EQ(visibleSamples, static_cast<int>(2097152LL * 1999 / 2000) - 1048576);
    recordLength = visibleSamples = 2097152;
    firstSample = 0;
    Tool(GPT_ZOOMX, 1);
    // The start moves by (2097152-1048576) × 1999 / 2000 = 1048051.
    Mouse(EVENT_LEFT_CLICK, 1999, 10);
    EXPECT_EQ(visibleSamples, 1048576);
    EXPECT_EQ(firstSample, static_cast<int>(1048576LL * 1999 / 2000));
    // Zooming out from there goes back to the whole record, starting at 0.
    Mouse(EVENT_RIGHT_CLICK, 1999, 10);
    EXPECT_EQ(firstSample, 0);
    EXPECT_EQ(visibleSamples, 2097152);
}

}  // namespace
