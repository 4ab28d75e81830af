// Graph model: plots, deletion, axes, cursors and graph mouse input.
#include "tests/uil/uil_fixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

using UilGraph = UilFixture;

namespace {
// Samples are y[i] = i, so point i is drawn at x0 + i * dx with value gain * i + offset. Returns
// the plot handle, or a negative error code from PlotWaveform.
int PlotRamp(int panel, int n, double gain = 1.0, double offset = 0.0, double x0 = 0.0, double dx = 1.0,
             int color = VAL_RED) {
  std::vector<double> y(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] = i;
  return PlotWaveform(panel, MAIN_GRAPH, y.data(), n, VAL_DOUBLE, gain, offset, x0, dx, VAL_THIN_LINE, 0, VAL_SOLID,
                      1, color);
}
} // namespace

TEST_F(UilGraph, WaveformKeepsItsOwnCopyWithScaling) {
  std::vector<double> y = {1, 2, 3, 4};
  // Gain 2 and offset 0.5 map the samples 1..4 to 2.5..8.5, starting at x 10 with a step of 0.1.
  int h = PlotWaveform(main, MAIN_GRAPH, y.data(), 4, VAL_DOUBLE, 2.0, 0.5, 10.0, 0.1, VAL_THIN_LINE, 0, VAL_SOLID,
                       1, 0x00FF00);
  ASSERT_GT(h, 0);
  // The plot must show the values as they were at plotting time, which proves it holds a copy.
  y[0] = 99; // the caller's buffer changes afterwards
  std::vector<UilPlotInfo> plots = UilTestPlots(main, MAIN_GRAPH);
  ASSERT_EQ(plots.size(), 1u);
  const UilPlotInfo &p = plots[0];
  EXPECT_EQ(p.handle, h);
  EXPECT_EQ(p.kind, UilPlotInfo::Waveform);
  EXPECT_EQ(p.count, 4);
  EXPECT_DOUBLE_EQ(p.waveformValue(0), 2.5);
  EXPECT_DOUBLE_EQ(p.waveformValue(3), 8.5);
  EXPECT_DOUBLE_EQ(p.x0, 10.0);
  EXPECT_DOUBLE_EQ(p.dx, 0.1);
  EXPECT_EQ(p.color, 0x00FF00);
}

TEST_F(UilGraph, WaveformDataTypesAreKept) {
  std::vector<float> f = {1.5f, -2.5f};
  std::vector<int16_t> s = {-100, 200};
  std::vector<uint16_t> us = {65535, 1};
  // Each type is read as itself: -2.5 as a float, -100 short with gain 0.5 as -50, and 65535
  // unsigned as 65535 rather than -1.
  ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, f.data(), 2, VAL_FLOAT, 1, 0, 0, 1, VAL_THIN_LINE, 0, VAL_SOLID, 1, 0), 0);
  ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, s.data(), 2, VAL_SHORT_INTEGER, 0.5, 0, 0, 1, VAL_THIN_LINE, 0, VAL_SOLID, 1,
                         0),
            0);
  ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, us.data(), 2, VAL_UNSIGNED_SHORT_INTEGER, 1, 0, 0, 1, VAL_THIN_LINE, 0,
                         VAL_SOLID, 1, 0),
            0);
  std::vector<UilPlotInfo> plots = UilTestPlots(main, MAIN_GRAPH);
  ASSERT_EQ(plots.size(), 3u);
  EXPECT_EQ(plots[0].dataType, VAL_FLOAT);
  EXPECT_DOUBLE_EQ(plots[0].waveformValue(1), -2.5);
  EXPECT_EQ(plots[1].dataType, VAL_SHORT_INTEGER);
  EXPECT_DOUBLE_EQ(plots[1].waveformValue(0), -50.0);
  EXPECT_DOUBLE_EQ(plots[2].waveformValue(0), 65535.0);
}

TEST_F(UilGraph, BadPlotArgumentsAreRefused) {
  // The refusals cover null data with a non-zero count, a negative count, a non-graph control (a
  // type error rather than a bad value) and a string data type.
  EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, nullptr, 5, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE);
  double y = 0;
  EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, &y, -1, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE);
  EXPECT_EQ(PlotWaveform(main, MAIN_NUM, &y, 1, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_TYPE);
  EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, &y, 1, VAL_STRING, 1, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE);
}

// Gain, offset, first x and increment place every point: a plot with any of
// them not a number or infinite is refused and the graph keeps no plot.
TEST_F(UilGraph, WaveformsThatCannotBePlacedAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  double y[3] = {1, 2, 3};
  auto block = std::make_shared<UilSampleBlock>();
  block->values.assign(y, y + 3);
  // Not-a-number, plus and minus infinity are each tried on every placing parameter of a copied
  // plot, and on gain and increment of a shared one. None of the attempts may leave a plot behind.
  for (double bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, y, 3, VAL_DOUBLE, bad, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE) << "gain";
    EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, y, 3, VAL_DOUBLE, 1, bad, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE) << "offset";
    EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, y, 3, VAL_DOUBLE, 1, 0, bad, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE) << "x0";
    EXPECT_EQ(PlotWaveform(main, MAIN_GRAPH, y, 3, VAL_DOUBLE, 1, 0, 0, bad, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE) << "dx";
    EXPECT_EQ(PlotSharedWaveform(main, MAIN_GRAPH, block, 0, 3, bad, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE)
        << "gain of a shared record";
    EXPECT_EQ(PlotSharedWaveform(main, MAIN_GRAPH, block, 0, 3, 1, 0, 0, bad, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE)
        << "dx of a shared record";
  }
  EXPECT_TRUE(UilTestGraph(main, MAIN_GRAPH).plots.empty());
  // Values near the ends of the double range, and a tiny increment, are still finite and so are
  // accepted.
  EXPECT_GT(PlotWaveform(main, MAIN_GRAPH, y, 3, VAL_DOUBLE, -1e300, 1e300, -1e300, 1e-300, 0, 0, 0, 1, 0), 0)
      << "large and small numbers are plotted";
}

// A manual range must be one the graph can map: an end beyond +-1e307, a span
// that overflows, or one that shrinks into the denormals is refused and the
// axis keeps its range. An autoscaled range wider than the doubles reach is
// reported within them, so its span is a number.
TEST_F(UilGraph, AxisRangesStayFiniteAndRepresentable) {
  const double dmax = std::numeric_limits<double>::max(), denorm = std::numeric_limits<double>::denorm_min();
  // A valid -2..2 range is set first, so the check after the refusals can see that they left it
  // untouched.
  ASSERT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -2, 2), 0);
  struct Case { double lo, hi; };
  // The cases are: the full ±max span, whose difference overflows; an end beyond 1e307; spans
  // ending in a denormal; and a narrow range near 1e-305. Each case is refused.
  for (Case c : {Case{-dmax, dmax}, Case{-1e308, 0}, Case{0, denorm}, Case{0, 1e-310}, Case{1e-305, 1.5e-305}}) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    EXPECT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, c.lo, c.hi), UIL_ERR_BAD_VALUE);
  }
  int mode = -1;
  double lo = 0, hi = 0;
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, &mode, &lo, &hi), 0);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 2);
  // Ends exactly at ±1e307, and a span as small as 1e-300, are both accepted.
  EXPECT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -1e307, 1e307), 0);
  EXPECT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 1e-300), 0);

  // With gain -max the two y values are 0 and -max, and x starts at -max.
  PlotRamp(main, 2, -dmax, 0.0, -dmax, 1.0);   // x from -dmax, y to -dmax
  // The second point's x is max / 2 + max, which overflows to infinity; y reaches +max.
  PlotRamp(main, 2, dmax, 0.0, dmax / 2, dmax);  // x to +inf, y to +dmax
  ASSERT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0), 0);
  // Both autoscaled axes report ends beyond ±1e306, but with a span hi - lo that is still a finite
  // double.
  for (int axis : {VAL_XAXIS, VAL_LEFT_YAXIS}) {
    ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, axis, &mode, &lo, &hi), 0);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_TRUE(std::isfinite(hi - lo)) << axis << ": " << lo << ".." << hi;
    EXPECT_GT(hi, 1e306) << axis;
    EXPECT_LT(lo, -1e306) << axis;
  }
}

TEST_F(UilGraph, PlotHandlesAreNeverReused) {
  std::set<int> seen;
  // Five rounds of four plots, each round deleted, must give twenty distinct handles.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 4; ++i) {
      int h = PlotRamp(main, 8);
      ASSERT_GT(h, 0);
      EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " reused";
    }
    ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
  }
  int stale = *seen.begin();
  // A handle from the first round stays unknown after the graph was cleared.
  EXPECT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, stale, VAL_IMMEDIATE_DRAW), UIL_ERR_BAD_PLOT);
}

TEST_F(UilGraph, DelayedDeletionTakesEffectAtTheNextRefresh) {
  int a = PlotRamp(main, 8);
  int b = PlotRamp(main, 8);
  // Delayed deletion only marks the plot. The graph keeps drawing it until RefreshGraph.
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, a, VAL_DELAYED_DRAW), 0);
  UilGraphInfo g = UilTestGraph(main, MAIN_GRAPH);
  ASSERT_EQ(g.plots.size(), 2u) << "still drawn until the refresh";
  EXPECT_TRUE(g.plots[0]->pendingDelete);
  // The test view and the plot count already leave out the marked plot, while the raw graph still
  // holds both.
  EXPECT_EQ(UilTestPlots(main, MAIN_GRAPH).size(), 1u);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_NUM_PLOTS), 1);
  ASSERT_EQ(RefreshGraph(main, MAIN_GRAPH), 0);
  g = UilTestGraph(main, MAIN_GRAPH);
  ASSERT_EQ(g.plots.size(), 1u);
  EXPECT_EQ(g.plots[0]->handle, b);
  // Deleting all plots with delayed drawing also waits for the refresh.
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW), 0);
  ASSERT_EQ(RefreshGraph(main, MAIN_GRAPH), 0);
  EXPECT_TRUE(UilTestGraph(main, MAIN_GRAPH).plots.empty());
}

TEST_F(UilGraph, XyRectangleAndTextPlots) {
  double x[] = {1, 2, 3}, y[] = {4, 5, 6};
  int xy = PlotXY(main, MAIN_GRAPH, x, y, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_SCATTER, VAL_PT_EMPTY_SQUARE, VAL_SOLID, 1,
                  VAL_BLUE);
  // The rectangle spans x 0..10 and y -1..1, with a white frame and a transparent fill.
  int rect = PlotRectangle(main, MAIN_GRAPH, 0, -1, 10, 1, VAL_WHITE, VAL_TRANSPARENT);
  // The text keeps its leading spaces exactly as given.
  int text = PlotText(main, MAIN_GRAPH, 0.5, 0.25, "    0.1234", "Sans", VAL_RED, VAL_TRANSPARENT);
  ASSERT_GT(xy, 0);
  ASSERT_GT(rect, 0);
  ASSERT_GT(text, 0);
  std::vector<UilPlotInfo> plots = UilTestPlots(main, MAIN_GRAPH);
  ASSERT_EQ(plots.size(), 3u);
  EXPECT_EQ(plots[0].kind, UilPlotInfo::XY);
  EXPECT_EQ(plots[0].pointStyle, VAL_PT_EMPTY_SQUARE);
  EXPECT_EQ(plots[0].plotStyle, VAL_SCATTER);
  EXPECT_DOUBLE_EQ(plots[0].y[2], 6);
  EXPECT_EQ(plots[1].kind, UilPlotInfo::Rectangle);
  EXPECT_EQ(plots[1].color, VAL_WHITE);
  EXPECT_EQ(plots[1].fillColor, VAL_TRANSPARENT);
  EXPECT_DOUBLE_EQ(plots[1].x2, 10);
  EXPECT_EQ(plots[2].kind, UilPlotInfo::Text);
  EXPECT_EQ(plots[2].text, "    0.1234");
  EXPECT_DOUBLE_EQ(plots[2].y1, 0.25);
}

TEST_F(UilGraph, AxesManualAutoscaleAndLogMapping) {
  ASSERT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_RIGHT_YAXIS, VAL_MANUAL, -5.12, 5.12), 0);
  ASSERT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -9.984, 9.984), 0);
  // A range whose ends are equal is refused, and the earlier -9.984..9.984 stays.
  EXPECT_EQ(SetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 1, 1), UIL_ERR_BAD_VALUE);
  int mode = -1;
  double lo = 0, hi = 0;
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_LEFT_YAXIS, &mode, &lo, &hi), 0);
  EXPECT_EQ(mode, VAL_MANUAL);
  EXPECT_DOUBLE_EQ(lo, -9.984);
  EXPECT_DOUBLE_EQ(hi, 9.984);
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_RIGHT_YAXIS, &mode, &lo, &hi), 0);
  EXPECT_DOUBLE_EQ(hi, 5.12);
  // The X axis follows the data.
  PlotRamp(main, 11, 1.0, 0.0, 2.0, 0.5);
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_XAXIS, &mode, &lo, &hi), 0);
  EXPECT_EQ(mode, VAL_AUTOSCALE);
  EXPECT_DOUBLE_EQ(lo, 2.0);
  EXPECT_DOUBLE_EQ(hi, 7.0);
  // Five points from -1 in steps of 3 end at -1 + 4 * 3 = 11, which widens the range to -1..11.
  int wider = PlotRamp(main, 5, 1.0, 0.0, -1.0, 3.0); // x from -1 to 11
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_XAXIS, &mode, &lo, &hi), 0);
  EXPECT_DOUBLE_EQ(lo, -1.0);
  EXPECT_DOUBLE_EQ(hi, 11.0);
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, wider, VAL_IMMEDIATE_DRAW), 0);
  ASSERT_EQ(GetAxisScalingMode(main, MAIN_GRAPH, VAL_XAXIS, &mode, &lo, &hi), 0);
  // After the wider plot is deleted, the range is computed again from what remains: 2..7.
  EXPECT_DOUBLE_EQ(hi, 7.0) << "the range follows the plots that remain";
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_XMAP_MODE, VAL_LOG), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LINEAR), 0);
  UilGraphInfo g = UilTestGraph(main, MAIN_GRAPH);
  EXPECT_EQ(g.xAxis.mapMode, VAL_LOG);
  EXPECT_EQ(g.yLeft.mapMode, VAL_LINEAR);
  // The axis names come from the fixture panel file.
  EXPECT_EQ(g.xAxis.name, "t, s");
  EXPECT_EQ(g.yRight.name, "U2");
  // A map mode that is neither log nor linear is refused.
  EXPECT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_XMAP_MODE, 7), UIL_ERR_BAD_VALUE);
}

TEST_F(UilGraph, ThreeCursorsWithStyleColourAndActiveCursor) {
  // Cursors are numbered 1..3, and 0 or 4 are refused. The info snapshot indexes them from zero,
  // so cursors[2] is cursor 3 and cursors[0] is cursor 1.
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_NUM_CURSORS), 3);
  ASSERT_EQ(SetGraphCursor(main, MAIN_GRAPH, 2, 1.5, -0.25), 0);
  double x = 0, y = 0;
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 2, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_DOUBLE_EQ(y, -0.25);
  EXPECT_EQ(SetGraphCursor(main, MAIN_GRAPH, 4, 0, 0), UIL_ERR_BAD_CURSOR);
  EXPECT_EQ(SetGraphCursor(main, MAIN_GRAPH, 0, 0, 0), UIL_ERR_BAD_CURSOR);
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_VERTICAL), 0);
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_POINT_STYLE, 16), 0);
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 3, ATTR_CURSOR_COLOR, 0x123456), 0);
  int v = 0;
  ASSERT_EQ(GetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CROSS_HAIR_STYLE, &v), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(GetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_POINT_STYLE, &v), 0);
  EXPECT_EQ(v, 16);
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_NONE), 0);
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_POINT_STYLE, VAL_PT_NONE), 0);
  // A cross-hair style outside the known set is refused.
  EXPECT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CROSS_HAIR_STYLE, 9), UIL_ERR_BAD_VALUE);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_ACTIVE_CURSOR, 2), 0);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_ACTIVE_CURSOR), 2);
  // The active cursor must also be one of 1..3.
  EXPECT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_ACTIVE_CURSOR, 4), UIL_ERR_BAD_CURSOR);
  UilGraphInfo g = UilTestGraph(main, MAIN_GRAPH);
  EXPECT_EQ(g.cursors[2].color, 0x123456);
  EXPECT_EQ(g.cursors[0].crossHairStyle, VAL_CROSS_NONE);
}

TEST_F(UilGraph, SnappedCursorReportsPlotAndIndex) {
  // Point i lies at x = i * 0.5 with y = i, for 100 points (indices 0..99).
  int h = PlotRamp(main, 100, 1.0, 0.0, 0.0, 0.5); // y = i at x = i / 2
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_MODE, VAL_CURSOR_SNAP), 0);
  // Snapping moves x 10.2 to the point at index 20 (x 10.0). The cursor then reads y 20, not the 0
  // it was given.
  ASSERT_EQ(SetGraphCursor(main, MAIN_GRAPH, 1, 10.2, 0.0), 0);
  int plot = 0, index = 0;
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 1, &plot, &index), 0);
  EXPECT_EQ(plot, h);
  EXPECT_EQ(index, 20);
  double x = 0, y = 0;
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 1, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 10.0);
  EXPECT_DOUBLE_EQ(y, 20.0);
  // A free cursor is attached to no point.
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 2, &plot, &index), 0);
  EXPECT_EQ(plot, -1);
  EXPECT_EQ(index, -1);
  // Explicit attachment, then the plot goes away.
  ASSERT_EQ(SetGraphCursorIndex(main, MAIN_GRAPH, 2, h, 7), 0);
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 2, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 3.5);
  EXPECT_EQ(SetGraphCursorIndex(main, MAIN_GRAPH, 2, h, 100), UIL_ERR_BAD_INDEX);
  // Deleting the plot detaches the cursor, which keeps its last position.
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, h, VAL_IMMEDIATE_DRAW), 0);
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 2, &plot, &index), 0);
  EXPECT_EQ(plot, -1);
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 2, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 3.5) << "keeps its place";
}

// A plot taken off the snapping is passed over even when it lies nearest;
// the attribute is refused for a plot that is gone and for an unknown name.
TEST_F(UilGraph, SnappingCursorsPassOverAPlotThatIsNotSnappable) {
  // Both ramps share the same x values. One is offset by 1000, so the cursor at y 0 snaps to the
  // lower one first.
  int low = PlotRamp(main, 100, 1.0, 0.0, 0.0, 0.5);     // y = i
  int high = PlotRamp(main, 100, 1.0, 1000.0, 0.0, 0.5); // y = i + 1000
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_MODE, VAL_CURSOR_SNAP), 0);
  int plot = 0, index = 0;
  ASSERT_EQ(SetGraphCursor(main, MAIN_GRAPH, 1, 10.2, 0.0), 0);
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 1, &plot, &index), 0);
  EXPECT_EQ(plot, low);
  // Once the lower plot is unsnappable, the same request lands on the upper one at index 20, with
  // y 20 + 1000 = 1020.
  ASSERT_EQ(SetPlotAttribute(main, MAIN_GRAPH, low, ATTR_PLOT_SNAPPABLE, 0), 0);
  ASSERT_EQ(SetGraphCursor(main, MAIN_GRAPH, 1, 10.2, 0.0), 0);
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 1, &plot, &index), 0);
  EXPECT_EQ(plot, high);
  EXPECT_EQ(index, 20);
  double x = 0, y = 0;
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 1, &x, &y), 0);
  EXPECT_DOUBLE_EQ(y, 1020.0);
  // A drag by the operator follows the same snapping rule as a move by the program.
  ASSERT_EQ(UilTestMoveGraphCursor(main, MAIN_GRAPH, 1, 30.0, 60.0), 0);
  ASSERT_EQ(GetGraphCursorIndex(main, MAIN_GRAPH, 1, &plot, &index), 0);
  EXPECT_EQ(plot, high) << "the operator's drag snaps the same way";
  // The cursor mode belongs to cursors, not plots, and is refused as a plot attribute.
  EXPECT_EQ(SetPlotAttribute(main, MAIN_GRAPH, high, ATTR_CURSOR_MODE, 0), UIL_ERR_BAD_ATTRIBUTE);
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, low, VAL_IMMEDIATE_DRAW), 0);
  // A plot that has been deleted no longer takes the snappable attribute.
  EXPECT_EQ(SetPlotAttribute(main, MAIN_GRAPH, low, ATTR_PLOT_SNAPPABLE, 1), UIL_ERR_BAD_PLOT);
}

TEST_F(UilGraph, PlotAreaFollowsTheGraphSizeUntilTheViewReportsIt) {
  int w0 = UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_WIDTH);
  ASSERT_GT(w0, 0);
  // Before the view reports real geometry, the plot area's width changes by as much as the
  // control's width does.
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_WIDTH, 600), 0);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_WIDTH), w0 + 300);
  // Once the view reports the plot area, those numbers override the estimate for every plot-area
  // attribute.
  ASSERT_EQ(UilFeedPlotArea(main, MAIN_GRAPH, 40, 12, 500, 150), 0);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_LEFT), 40);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_TOP), 12);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_WIDTH), 500);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_PLOT_AREA_HEIGHT), 150);
}

TEST_F(UilGraph, GraphMouseIsSeenRelativeToThePlotArea) {
  ASSERT_EQ(UilFeedPlotArea(main, MAIN_GRAPH, 40, 12, 200, 100), 0);
  // The click is given relative to the plot area at 40, 12.
  ASSERT_EQ(UilTestGraphMouse(main, MAIN_GRAPH, EVENT_LEFT_CLICK, 50, 25), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].who, "GraphCb");
  EXPECT_EQ(Recorded()[0].event, EVENT_LEFT_CLICK);
  int x = 0, y = 0, l = 0, left = 0, top = 0;
  ASSERT_EQ(GetRelativeMouseState(main, MAIN_GRAPH, &x, &y, &l, nullptr, nullptr), 0);
  ASSERT_EQ(GetCtrlAttribute(main, MAIN_GRAPH, ATTR_PLOT_AREA_LEFT, &left), 0);
  ASSERT_EQ(GetCtrlAttribute(main, MAIN_GRAPH, ATTR_PLOT_AREA_TOP, &top), 0);
  // Subtracting the plot area's left and top from the reported mouse position recovers 50, 25. The
  // mouse state is therefore control-relative and the left button reads as down.
  EXPECT_EQ(x - left, 50);
  EXPECT_EQ(y - top, 25);
  EXPECT_EQ(l, 1);
}

TEST_F(UilGraph, OperatorCursorDragGivesValueChangedThenCommit) {
  // A drag records a value change, then a commit, and makes the dragged cursor the active one.
  ASSERT_EQ(UilTestMoveGraphCursor(main, MAIN_GRAPH, 3, 2.0, 1.0), 0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].event, EVENT_VAL_CHANGED);
  EXPECT_EQ(Recorded()[1].event, EVENT_COMMIT);
  double x = 0, y = 0;
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 3, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 2.0);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, ATTR_ACTIVE_CURSOR), 3);
  // A disabled cursor cannot be dragged.
  ASSERT_EQ(SetCursorAttribute(main, MAIN_GRAPH, 1, ATTR_CURSOR_ENABLED, 0), 0);
  // A disabled cursor refuses the drag with a negative code.
  EXPECT_LT(UilTestMoveGraphCursor(main, MAIN_GRAPH, 1, 5.0, 1.0), 0);
}

TEST_F(UilGraph, CursorsEnabledAndRightAxisFromTheFile) {
  // The snapshot is taken before the checks below and is not read again after the changes.
  UilGraphInfo g = UilTestGraph(main, MAIN_GRAPH);
  ASSERT_EQ(g.cursors.size(), 3u);
  EXPECT_EQ(g.cursors[0].enabled, 1);
  EXPECT_EQ(g.cursors[1].enabled, 0);
  EXPECT_EQ(g.cursors[2].enabled, 1) << "not listed: enabled";
  // Cursor 2 is disabled in the file: the operator cannot drag it, but SetGraphCursor from the
  // program still places it.
  EXPECT_LT(UilTestMoveGraphCursor(main, MAIN_GRAPH, 2, 1.0, 1.0), 0);
  EXPECT_EQ(SetGraphCursor(main, MAIN_GRAPH, 2, 1.0, 1.0), 0) << "the program still places it";
  EXPECT_EQ(g.rightYAxis, 1) << "the file names a right axis";
}

TEST_F(UilGraph, AttributeOfUnsettledRoleIsStored) {
  // The attribute is stored and read back on a graph. The same number is refused on a numeric
  // control.
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, 1149, 2), 0);
  EXPECT_EQ(UilTestAttr(main, MAIN_GRAPH, 1149), 2);
  EXPECT_EQ(SetCtrlAttribute(main, MAIN_NUM, 1149, 2), UIL_ERR_BAD_ATTRIBUTE);
}

TEST_F(UilGraph, WaveformPopupCarriesScaledSamples) {
  double y[] = {1, 2, 3};
  // The expectation is registered before the call that raises the popup.
  UilTestExpectPopup(UilPopupKind::WaveformGraph, 0, "", "Канал 1");
  // Gain 2 and offset 1 turn the sample 3 into 7. The first x and the increment are passed through
  // unchanged.
  ASSERT_EQ(WaveformGraphPopup("Канал 1", y, 3, VAL_DOUBLE, 2.0, 1.0, 0.5, 0.25), 0);
  ASSERT_EQ(UilTestPopupLog().size(), 1u);
  const UilPopupRequest &r = UilTestPopupLog()[0].request;
  ASSERT_EQ(r.y.size(), 3u);
  EXPECT_DOUBLE_EQ(r.y[2], 7.0);
  EXPECT_DOUBLE_EQ(r.initialX, 0.5);
  EXPECT_DOUBLE_EQ(r.xIncrement, 0.25);
}

TEST_F(UilGraph, ReplottedRecordsHoldTheirOwnData) {
  std::vector<double> a(8192, 1.0), b(8000, 2.0);
  ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, a.data(), 8192, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), 0);
  // The view holds a snapshot of the first record while the program replots.
  UilGraphInfo held = UilTestGraph(main, MAIN_GRAPH);
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
  ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, b.data(), 8000, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), 0);
  ASSERT_EQ(held.plots.size(), 1u);
  // The snapshot still reads 8192 samples of 1.0 after the graph has moved on to 8000 samples of
  // 2.0.
  EXPECT_EQ(held.plots[0]->yDouble.size(), 8192u);
  EXPECT_DOUBLE_EQ(held.plots[0]->yDouble[8191], 1.0);
  // Dropping the snapshot leaves the deleted record held by nothing.
  held = UilGraphInfo{};
  // Deleted with nobody holding it: the next record may take over its storage.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
    std::vector<double> c(8100, 3.0 + round);
    ASSERT_GT(PlotWaveform(main, MAIN_GRAPH, c.data(), 8100, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), 0);
    std::vector<UilPlotInfo> plots = UilTestPlots(main, MAIN_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].count, 8100);
    ASSERT_EQ(plots[0].yDouble.size(), 8100u);
    EXPECT_DOUBLE_EQ(plots[0].waveformValue(0), 3.0 + round);
    EXPECT_DOUBLE_EQ(plots[0].waveformValue(8099), 3.0 + round);
  }
}

// A shared waveform is a window of its owner's block: no copy, the values and
// snapped cursors read the block, a window outside the block is refused, the
// plot keeps the block alive after the owner lets go, and every write the
// owner stamps gets a stamp no block had before.
TEST_F(UilGraph, SharedWaveformIsAWindowOfItsOwnersBlock) {
  auto block = std::make_shared<UilSampleBlock>();
  block->values.resize(10000);
  for (size_t i = 0; i < block->values.size(); ++i) block->values[i] = double(i);
  // Stamping marks the block's contents as new, and its first stamp is non-zero.
  UilSamplesChanged(*block);
  const uint64_t first = block->stamp;
  EXPECT_NE(first, 0u);
  struct Bad { size_t first; int count; };
  // Each window is refused: 10001 samples from 0, 1001 from 9000 (both past 10000), a start past
  // the end, and a negative count. A null block is refused too.
  for (Bad b : {Bad{0, 10001}, Bad{9000, 1001}, Bad{10001, 0}, Bad{0, -1}})
    EXPECT_EQ(PlotSharedWaveform(main, MAIN_GRAPH, block, b.first, b.count, 1, 0, 0, 1, 0, 0, 0, 1, 0),
              UIL_ERR_BAD_VALUE) << b.first << " + " << b.count;
  EXPECT_EQ(PlotSharedWaveform(main, MAIN_GRAPH, nullptr, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0), UIL_ERR_BAD_VALUE);
  // The window covers samples 9000..9999. Point 999 is sample 9999, so its value is 2 * 9999 + 1 =
  // 19999.
  const int plot = PlotSharedWaveform(main, MAIN_GRAPH, block, 9000, 1000, 2.0, 1.0, 0.5, 0.25, 0, 0, 0, 1, 0);
  ASSERT_GT(plot, 0);
  std::vector<UilPlotInfo> plots = UilTestPlots(main, MAIN_GRAPH);
  ASSERT_EQ(plots.size(), 1u);
  // The plot keeps no copy: its doubles point straight into the block at offset 9000.
  EXPECT_TRUE(plots[0].yDouble.empty()) << "nothing copied";
  EXPECT_EQ(plots[0].doubles(), block->values.data() + 9000);
  EXPECT_DOUBLE_EQ(plots[0].waveformValue(999), 2.0 * 9999 + 1.0);
  // Index 10 puts the cursor at x 0.5 + 0.25 * 10 = 3.0. Its y reads sample 9010 through the same
  // gain and offset.
  ASSERT_EQ(SetGraphCursorIndex(main, MAIN_GRAPH, 1, plot, 10), 0);
  double x = 0, y = 0;
  ASSERT_EQ(GetGraphCursor(main, MAIN_GRAPH, 1, &x, &y), 0);
  EXPECT_DOUBLE_EQ(x, 0.5 + 0.25 * 10);
  EXPECT_DOUBLE_EQ(y, 2.0 * 9010 + 1.0);
  // The owner writes and stamps; then lets go of the block.
  block->values[9000] = -7.0;
  UilSamplesChanged(*block);
  EXPECT_GT(block->stamp, first);
  UilSampleBlock other;
  UilSamplesChanged(other);
  // Stamps grow across blocks, so a new block's first stamp is above every earlier one.
  EXPECT_GT(other.stamp, block->stamp);
  // The local plot copies are dropped first, so they cannot be what keeps the block alive in the
  // check below.
  plots.clear();
  const std::weak_ptr<UilSampleBlock> watch = block;
  block.reset();
  EXPECT_FALSE(watch.expired()) << "the plot keeps the samples it shows";
  // The graph reads the owner's later write: -7 * 2 + 1 = -13.
  EXPECT_DOUBLE_EQ(UilTestPlots(main, MAIN_GRAPH)[0].waveformValue(0), -7.0 * 2.0 + 1.0);
  ASSERT_EQ(DeleteGraphPlot(main, MAIN_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
  // Deleting the plot releases the last reference, and the block is freed.
  EXPECT_TRUE(watch.expired()) << "released with the plot";
}
