// Fixture of the graph-view tests (cursors and map, zoom, lens and shift,
// scrolling): four selected channels with known samples, the graph panel laid
// out with a plot area of known size, and the operator's mouse on the graph
// and on the graph toolbar.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "app/mainwin.h"
#include "app/selection.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "platform/uil/uil_view.h"
#include "tests/app/test_acq_support.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

namespace gpview {

inline constexpr int kPlotWidth = 1000;
inline constexpr int kPlotHeight = 500;
inline constexpr double kDt = 1e-8;

// Sample i of selected channel j.
inline double Known(int j, int i) { return 0.01 * j + 0.001 * i; }

class GpViewTest : public TelvikFixture {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        for (int j = 0; j < 4; ++j) {
            double *y = ChannelBuffer(SelChannel(j));
            const int n = static_cast<int>(ChannelBufferLength(SelChannel(j)));
            for (int i = 0; i < n; ++i)
                y[i] = Known(j, i);
        }
        ASSERT_DOUBLE_EQ(DOSC.dt[TimeSlot()], kDt);
        ASSERT_EQ(DOSC.npoints[TimeSlot()], 1024);
        LayOut(kPlotWidth + 100, kPlotHeight + 66);
        gpSet();
        UilTestDrain();
    }
    void TearDown() override {
        for (ToolItem &item : gpTools)
            item.value = 0;
        TelvikFixture::TearDown();
    }
    // The graph panel at this size, with the plot area the view would report.
    void LayOut(int width, int height) {
        UilFeedPlotArea(gpPanel, GP_GRAPH, 50, 20, width - 100, height - 66);
        UilTestPanelSize(gpPanel, width, height);
        UilTestDrain();
    }
    // Presses (1) or releases (0) a graph toolbar item.
    static void Tool(int item, int value) {
        UilTestToolbar(gpTools[item].toolbar, value);
        UilTestDrain();
    }
    // Mouse event at (x, y) of the plot area.
    static void Mouse(int event, int x, int y) {
        UilTestGraphMouse(gpPanel, GP_GRAPH, event, x, y);
        UilTestDrain();
    }
    static void Drag(int x0, int y0, int x1, int y1) {
        Mouse(EVENT_LEFT_CLICK, x0, y0);
        Mouse(EVENT_VAL_CHANGED, (x0 + x1) / 2, (y0 + y1) / 2);
        Mouse(EVENT_VAL_CHANGED, x1, y1);
        Mouse(EVENT_COMMIT, x1, y1);
    }
    static int Bar(int bar, int attribute) {
        int v = 0;
        ScrollBar_GetAttribute(gpPanel, bar, attribute, &v);
        return v;
    }
    // Mouse event at (x, y) of a graph's plot area, queued as a window queues
    // the operator's input and delivered by the program's own event
    // processing, so that it can be given while a run is under way.
    static void FeedGraphMouse(int panel, int control, int event, int x, int y) {
        int top = 0, left = 0, areaTop = 0, areaLeft = 0;
        GetCtrlAttribute(panel, control, ATTR_TOP, &top);
        GetCtrlAttribute(panel, control, ATTR_LEFT, &left);
        GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_TOP, &areaTop);
        GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_LEFT, &areaLeft);
        UilFeedCtrlEvent(panel, control, event, top + areaTop + y, left + areaLeft + x);
    }
    // A cyclic run of `records` records: after the redraw of record k (from 1)
    // afterRecord(k) looks at the graphs and may feed the operator's input.
    static void CyclicRun(int records, const std::function<void(int)> &afterRecord) {
        acq::StartSchedule();
        acq::Press(kToolCycle);
        ASSERT_EQ(CycleFlag, 1);
        int record = 0, polls = 0;
        int lastPlot = SelChannel(0)->plot;
        acq::TheSchedule().everyPoll = [&] {
            const int plot = SelChannel(0)->plot;
            if (plot > 0 && plot != lastPlot && record < records) {
                lastPlot = plot;
                afterRecord(++record);
                if (record == records)
                    acq::FeedToolbar(kToolRun, 0);
            }
            if (++polls == 100000)
                acq::FeedToolbar(kToolRun, 0);   // a safety net only
        };
        acq::Press(kToolRun);
        acq::TheSchedule().everyPoll = nullptr;
        EXPECT_EQ(record, records);
        EXPECT_EQ(RunFlag, 0);
    }
    // The rectangle of the lens being dragged, drawn on top of everything else
    // on the graph, from the drag's start to (x, y) in the graph's coordinates.
    static void ExpectLensOnTop(int panel, int control, double x, double y) {
        const std::vector<UilPlotInfo> plots = UilTestPlots(panel, control);
        ASSERT_FALSE(plots.empty());
        const UilPlotInfo &lens = plots.back();
        ASSERT_EQ(lens.kind, UilPlotInfo::Rectangle);
        EXPECT_EQ(lens.handle, lensPlot);
        EXPECT_EQ(lens.fillColor, VAL_TRANSPARENT);
        EXPECT_DOUBLE_EQ(lens.x1, lensStartX);
        EXPECT_DOUBLE_EQ(lens.y1, lensStartY);
        EXPECT_DOUBLE_EQ(lens.x2, x);
        EXPECT_DOUBLE_EQ(lens.y2, y);
    }
    static std::vector<UilPlotInfo> Rectangles(int panel, int control) {
        std::vector<UilPlotInfo> out;
        for (const UilPlotInfo &p : UilTestPlots(panel, control))
            if (p.kind == UilPlotInfo::Rectangle)
                out.push_back(p);
        return out;
    }
    static UilCursorInfo Cursor(int panel, int control, int n) {
        return UilTestGraph(panel, control).cursors.at(static_cast<size_t>(n - 1));
    }
};

}  // namespace gpview
