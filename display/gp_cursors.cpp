// The red and blue measuring cursors with their readouts on PP and on the
// channel strips, the tool switching of the graph toolbar, "Отмена", and the
// map window HS with its lens.
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/strip_controls.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

// Frame of the lens being dragged: a black one would vanish on the graphs'
// black plot area; grey shows there and over the map's white window mark.
static constexpr int kLensFrame = VAL_GRAY;

// The last tool item that gpARM keeps exclusive ("Сдвиг").
static constexpr int kLastExclusiveTool = GPT_SHIFT;

static int ClampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Every redraw re-places both cursors: readouts and cursor attributes are
// written only when they change, so a cyclic run does not reformat and
// repaint a dozen unchanged numerics per record.
static void SetReadout(int panel, int control, double value) {
    double shown = 0;
    if (GetCtrlVal(panel, control, &shown) < 0 || shown != value)
        SetCtrlVal(panel, control, value);
}

static void SetCursorStyle(int cursor, int attribute, int value) {
    int now = 0;
    if (GetCursorAttribute(gpPanel, GP_GRAPH, cursor, attribute, &now) < 0 || now != value)
        SetCursorAttribute(gpPanel, GP_GRAPH, cursor, attribute, value);
}

static void MoveCursor(int panel, int control, int cursor, double x, double y) {
    double nowX = 0, nowY = 0;
    if (GetGraphCursor(panel, control, cursor, &nowX, &nowY) < 0 || nowX != x || nowY != y)
        SetGraphCursor(panel, control, cursor, x, y);
}

static bool CursorInWindow(int c) {
    const int idx = gpSamplesFromWindowStart(cursorTime[c]);
    return idx >= 0 && idx < visibleSamples;
}

// Shows graph cursor c + 1 at its stored time, or hides it outside the window.
static void ShowCursor(int c) {
    const int cursor = c + 1;
    const bool inWindow = CursorInWindow(c);
    if (inWindow) {
        const double bottom = gpVisibleBottom();
        const double top = gpVisibleTop();
        const double v = cursorValue[c];
        MoveCursor(gpPanel, GP_GRAPH, cursor, cursorTime[c], bottom <= v && v < top ? v : bottom);
    }
    if (gpTools[GPT_MAP].value)
        MoveCursor(hsPanel, HS_GRAPH, cursor, cursorTime[c], cursorValue[c]);
    SetCursorStyle(cursor, ATTR_CROSS_HAIR_STYLE, inWindow ? VAL_CROSS_VERTICAL : VAL_CROSS_NONE);
    SetCursorStyle(cursor, ATTR_CURSOR_POINT_STYLE, inWindow ? VAL_PT_CROSS : VAL_PT_NONE);
}

// Time and value readouts of cursor c after it was placed.
static void UpdateReadouts(int c) {
    const int other = 1 - c;
    const int pp = Panels[20];
    SetReadout(pp, c == 0 ? PP_X1 : PP_X2, cursorTime[c]);
    SetReadout(pp, PP_dX, std::fabs(cursorTime[0] - cursorTime[1]));
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        if (ch == nullptr)
            continue;
        const double here = gpSampleAt(ch, cursorSample[c]);
        const double there = gpSampleAt(ch, cursorSample[other]);
        SetReadout(ch->strip, c == 0 ? OB_Y1 : OB_Y2, here);
        SetReadout(ch->strip, OB_dY, std::fabs(here - there));
        if (c == 0 ? ch->redCursorOwner : ch->blueCursorOwner)
            cursorValue[c] = gpTraceOffset(ch) + here;
    }
    SetReadout(pp, PP_difY, std::fabs(cursorValue[c] - cursorValue[other]));
}

void gpCursor(int n, int idx) {
    const double dt = gpSampleInterval();
    for (int cursor = 1; cursor <= 2; ++cursor) {
        const int c = cursor - 1;
        if (cursor == n && !gpTechMode()) {
            cursorSample[c] = ClampToInt(static_cast<long long>(firstSample) + idx);
            cursorTime[c] = gpWindowStartTime() + dt * idx;
            UpdateReadouts(c);
        }
        ShowCursor(c);
    }
}

void gpPlaceCursors(void) {
    if (gpTechMode())
        return;
    for (int c = 0; c < 2; ++c) {
        gpCursor(c + 1, gpSamplesFromWindowStart(cursorTime[c]));
        xyCursor(c, gpTools[c == 0 ? GPT_RED : GPT_BLUE].value);
    }
}

// --- Toolbar handlers ---------------------------------------------------------------------

int gpARM(int toolbar, int, int, void *, int, int) {
    int pressed = 0;
    Toolbar_GetItemVal(toolbar, 1, &pressed);
    for (int i = GPT_RED; i <= kLastExclusiveTool; ++i) {
        ToolItem &item = gpTools[i];
        item.value = item.toolbar == toolbar && pressed > 0 ? 1 : 0;
        Toolbar_SetItemVal(item.toolbar, 1, item.value);
    }
    const bool cursorTool = gpTools[GPT_RED].value || gpTools[GPT_BLUE].value;
    if (cursorTool && !gpTechMode()) {
        gpPlaceCursors();
        SetActiveGraphCursor(gpPanel, GP_GRAPH, gpTools[GPT_BLUE].value ? 2 : 1);
        return 0;
    }
    for (int i : {GPT_RED, GPT_BLUE}) {
        gpTools[i].value = 0;
        Toolbar_SetItemVal(gpTools[i].toolbar, 1, 0);
    }
    xyCursor(0, 0);
    xyCursor(1, 0);
    return 0;
}

int gpMove0(int toolbar, int, int, void *, int, int) {
    Toolbar_GetItemVal(toolbar, 1, &gpTools[GPT_UNDO].value);
    gpRefresh();
    return 0;
}

int gpHistory(int, int, int, void *, int, int) {
    gpTools[GPT_MAP].value = 1;
    DisplayPanel(hsPanel);
    drawHistory();
    return 0;
}

int ClosePanelHistory(int panel, int event, void *, int, int) {
    if (event != EVENT_CLOSE)
        return 0;
    HidePanel(panel);
    gpTools[GPT_MAP].value = 0;
    return 0;
}

// --- The map --------------------------------------------------------------------------------

static void MarkVisibleWindow(int frame, int fill) {
    const double dt = gpSampleInterval();
    const double t0 = gpWindowStartTime();
    PlotRectangle(hsPanel, HS_GRAPH, t0, gpVisibleBottom(), t0 + dt * visibleSamples, gpVisibleTop(), frame, fill);
}

// The map shares the channel's buffer as the main graph does: no copy of the record.
static void PlotWholeRecord(const ChannelRec *ch) {
    std::shared_ptr<const UilSampleBlock> samples = ChannelSampleBlock(ch);
    const int count = static_cast<int>(
        std::min<long long>(static_cast<long long>(ChannelBufferLength(ch)), gpSlotRecordLength()));
    if (samples == nullptr || count <= 0)
        return;
    const double dt = gpSampleInterval();
    PlotSharedWaveform(hsPanel, HS_GRAPH, std::move(samples), 0, count, gpTraceGain(ch), gpTraceOffset(ch),
                       dt * static_cast<double>(gpFirstSampleIndex()), dt, VAL_THIN_LINE, 0, VAL_SOLID, 1, ch->colour);
}

void drawHistory(void) {
    DeleteGraphPlot(hsPanel, HS_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    const double off = gpOff();
    const double low = voltsPerUnit * (-(totalUnits / 2) - off);
    const double high = voltsPerUnit * (totalUnits / 2 - off);
    if (low < high)
        SetAxisScalingMode(hsPanel, HS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, low, high);
    MarkVisibleWindow(VAL_BLACK, VAL_WHITE);
    for (int activePass = 0; activePass < 2; ++activePass) {
        for (int j = 0; j < DOSC.nSel; ++j) {
            const ChannelRec *ch = SelChannel(j);
            if (ch != nullptr && ch->show && (ch->active != 0) == (activePass != 0))
                PlotWholeRecord(ch);
        }
    }
    MarkVisibleWindow(VAL_WHITE, VAL_TRANSPARENT);
    gpRedrawLens(hsPanel);
    for (int c = 0; c < 2; ++c)
        SetGraphCursor(hsPanel, HS_GRAPH, c + 1, cursorTime[c], cursorValue[c]);
    RefreshGraph(hsPanel, HS_GRAPH);
}

// --- Lens (shared by the map and the waveform graph) ------------------------------------------

// Corner the mouse last dragged the lens to, and whether its rectangle belongs
// on the graph: from the first drag step to the release, full redraws (every
// record of a cyclic run) draw it again, so the operator never drags blind.
static double lensEndX, lensEndY;
static bool lensDragged;

static int LensGraph(void) { return lensPanel == hsPanel ? HS_GRAPH : GP_GRAPH; }

static void PlotLens(void) {
    const int plot = PlotRectangle(lensPanel, LensGraph(), lensStartX, lensStartY, lensEndX, lensEndY, kLensFrame,
                                   VAL_TRANSPARENT);
    lensPlot = plot > 0 ? plot : 0;
}

void gpDeleteLens(void) {
    if (lensPanel > 0 && lensPlot > 0) {
        DeleteGraphPlot(lensPanel, LensGraph(), lensPlot, VAL_IMMEDIATE_DRAW);
        RefreshGraph(lensPanel, LensGraph());
    }
    lensPlot = 0;
}

void gpRedrawLens(int panel) {
    if (lensPanel != panel)
        return;
    lensPlot = 0;   // deleted with the graph's other plots
    if (lensDragged)
        PlotLens();
}

void gpReleaseLens(int panel) {
    if (lensPanel == panel)
        lensDragged = false;
}

void gpStartLens(int panel, int sample, int unit, double x, double y) {
    gpDeleteLens();
    lensPanel = panel;
    lensStartSample = sample;
    lensStartUnit = unit;
    lensStartX = x;
    lensStartY = y;
    lensDragged = false;
    Wbar = Hbar = 0;
}

void gpDragLens(int sample, int unit, double x, double y) {
    gpDeleteLens();
    Wbar = std::abs(lensStartSample - sample);
    Hbar = std::abs(lensStartUnit - unit);
    lensEndX = x;
    lensEndY = y;
    lensDragged = true;
    PlotLens();
    RefreshGraph(lensPanel, LensGraph());
}

void gpEndLens(void) {
    gpDeleteLens();
    lensPanel = 0;
    lensDragged = false;
    Wbar = Hbar = 0;
}

bool gpTakeLens(int sample, int unit, LensRect &lens) {
    lens = {std::min(lensStartSample, sample), std::min(lensStartUnit, unit), Wbar, Hbar};
    gpEndLens();
    return lens.width != 0 && lens.height != 0;
}

void gpShowLensWindow(const LensRect &lens, int first, int top) {
    visibleSamples = lens.width;
    visibleUnits = lens.height;
    firstSample = std::max(0, std::min(first, recordLength - visibleSamples));
    vScroll = top;
    gpSetHorizontalBar(visibleSamples);
    gpSetVerticalBar(visibleUnits);
    gpRefresh();
}

// Mouse position over the map's plot area in samples of the whole record and
// units of the whole extent; false when the plot area has no size.
static bool MapPosition(int panel, int control, int eventY, int eventX, int *sample, int *unit) {
    int ctrlTop = 0, ctrlLeft = 0, left = 0, top = 0, width = 0, height = 0;
    GetCtrlAttribute(panel, control, ATTR_TOP, &ctrlTop);
    GetCtrlAttribute(panel, control, ATTR_LEFT, &ctrlLeft);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_LEFT, &left);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_TOP, &top);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_WIDTH, &width);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return false;
    const long long x = std::clamp(eventX - ctrlLeft - left, 0, width);
    const long long y = std::clamp(eventY - ctrlTop - top, 0, height);
    *sample = static_cast<int>(recordLength * x / width);
    *unit = static_cast<int>(totalUnits * y / height);
    return true;
}

static void CommitMapLens(int sample, int unit) {
    if (lensPanel != hsPanel)
        return;   // no lens was started on the map
    LensRect lens;
    if (gpTakeLens(sample, unit, lens))
        gpShowLensWindow(lens, lens.left, lens.upper);
}

int gpUpdateHistory(int panel, int control, int event, void *, int eventData1, int eventData2) {
    if (event == EVENT_COMMIT)
        gpReleaseLens(panel);   // the drag is over, whatever becomes of the commit
    int visible = 0;
    GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
    if (event == EVENT_GOT_FOCUS || GetWaitCursorState() || !visible)
        return 0;
    if (event != EVENT_LEFT_CLICK && event != EVENT_VAL_CHANGED && event != EVENT_COMMIT)
        return 0;
    int s = 0, u = 0;
    if (!MapPosition(panel, control, eventData1, eventData2, &s, &u))
        return 0;
    const double dt = gpSampleInterval();
    const double x = dt * gpFirstSampleIndex() + dt * s;
    const double y = voltsPerUnit * (totalUnits / 2 - gpOff()) - voltsPerUnit * u;
    if (event == EVENT_LEFT_CLICK) {
        gpStartLens(panel, s, u, x, y);
    } else if (event == EVENT_VAL_CHANGED) {
        if (lensPanel == panel && (x != lensStartX || y != lensStartY))
            gpDragLens(s, u, x, y);
    } else {
        CommitMapLens(s, u);
    }
    return 0;
}
