// The waveform graph panel: view state, the deferred full redraw, the replot of
// the active traces, the pop-up of one channel, the layout of GP, ARM and PP,
// and the graph toolbar on ARM.
#include "display/gp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/telvik.h"
#include "display/fft.h"
#include "display/gp_view.h"
#include "display/pelq_analys.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

// --- GraphView ------------------------------------------------------------------------
int totalUnits, visibleUnits, vScroll;
int recordLength, visibleSamples, firstSample;
double viewOffset;
double voltsPerUnit = 0.0195;
int plotWidth = 200, plotHeight = 200;
int plotLeft = 10, plotTop = 10;
double cursorTime[2], cursorValue[2];
int cursorSample[2];
int lensStartSample, lensStartUnit, lensPlot, Wbar, Hbar;
double lensStartX, lensStartY;
int lensPanel;
int horizontalBar, verticalBar;

int gpPanel, hsPanel, spPanel;

ToolItem gpTools[kGpToolCount] = {
    {0, 0, 0, 0, VAL_TB_COMMAND_BUTTON, gpHistory, "Карта", "buttons/hist.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Красный курсор", "buttons/red_cur.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Синий курсор", "buttons/blu_cur.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Zoom X", "buttons/X.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Zoom Y", "buttons/Y.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Линза", "buttons/linza.ico"},
    {0, 0, 0, 0, VAL_TB_COMMAND_BUTTON, gpRscr, "Сброс", "buttons/reset.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpARM, "Сдвиг", "buttons/move_to0.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpMove0, "Отмена", "buttons/move_fr0.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpActiv, "Шкала", "buttons/scale.ico"},
};

// Redraw requests: at most one full redraw is queued at a time, and a redraw
// that the wait cursor holds back runs as soon as the cursor goes off.
static bool redrawQueued;
static bool redrawHeldBack;
static int redrawSource;

// Main window size remembered by gpSize.
static int mainWidth, mainHeight;

bool gpTechMode(void) { return DOSC.mode == 2; }
bool gpUndoOn(void) { return gpTools[GPT_UNDO].value != 0; }
bool gpScaleOn(void) { return gpTools[GPT_SCALE].value != 0; }
double gpSampleInterval(void) { return DOSC.dt[TimeSlot()]; }
int gpSlotRecordLength(void) { return DOSC.npoints[TimeSlot()]; }
double gpOff(void) { return gpUndoOn() ? 0.0 : viewOffset; }

// Index of the record's first sample on the time axis: x0 / dt truncated
// toward zero. x0 comes from the driver as a multiple of dt; the tiny nudge
// keeps a quotient such as -15.999999999 from truncating to -15. The quotient
// is bounded before the conversion, which is undefined outside long's range;
// 2^53 is far beyond any record and still exact in a double.
long gpFirstSampleIndex(void) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    const double dt = gpSampleInterval();
    if (!(dt > 0))
        return 0;
    const double q = DOSC.x0 / dt;
    if (!(std::fabs(q) < kLimit))
        return std::isnan(q) ? 0 : (q < 0 ? -static_cast<long>(kLimit) : static_cast<long>(kLimit));
    return static_cast<long>(std::trunc(q + (q < 0 ? -1e-6 : 1e-6)));
}

double gpWindowStartTime(void) {
    return gpSampleInterval() * static_cast<double>(gpFirstSampleIndex() + firstSample);
}

double gpVisibleTop(void) { return voltsPerUnit * (totalUnits / 2 - vScroll - gpOff()); }
double gpVisibleBottom(void) { return voltsPerUnit * (totalUnits / 2 - vScroll - visibleUnits - gpOff()); }

double gpTraceGain(const ChannelRec *ch) {
    return gpScaleOn() ? voltsPerUnit * 500 / RangeVolts(ch->range) : 1.0;
}

double gpTraceOffset(const ChannelRec *ch) {
    return gpUndoOn() ? 0.0 : voltsPerUnit * (ch->dispOffset - viewOffset);
}

double gpSampleAt(const ChannelRec *ch, long long index) {
    const double *samples = ch != nullptr ? ChannelSamples(ch) : nullptr;
    long long length = ch != nullptr ? static_cast<long long>(ChannelBufferLength(ch)) : 0;
    if (gpSlotRecordLength() > 0)
        length = std::min<long long>(length, gpSlotRecordLength());
    if (samples == nullptr || length <= 0)
        return 0.0;
    return samples[std::clamp<long long>(index, 0, length - 1)];
}

int gpSamplesFromWindowStart(double time) {
    const double dt = gpSampleInterval();
    if (!(dt > 0) || !std::isfinite(time))
        return 0;
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::clamp(std::round((time - gpWindowStartTime()) / dt), -kLimit, kLimit));
}

void gpSetHorizontalBar(int page) {
    if (horizontalBar <= 0)
        return;
    ScrollBar_SetAttribute(gpPanel, horizontalBar, ATTR_SB_MAX, gpSlotRecordLength() - visibleSamples);
    ScrollBar_SetAttribute(gpPanel, horizontalBar, ATTR_SB_VALUE, firstSample);
    ScrollBar_SetAttribute(gpPanel, horizontalBar, ATTR_SB_PAGE, std::max(page, 0));
}

void gpSetVerticalBar(int page) {
    if (verticalBar <= 0)
        return;
    ScrollBar_SetAttribute(gpPanel, verticalBar, ATTR_SB_MAX, totalUnits - visibleUnits);
    ScrollBar_SetAttribute(gpPanel, verticalBar, ATTR_SB_VALUE, vScroll);
    ScrollBar_SetAttribute(gpPanel, verticalBar, ATTR_SB_PAGE, std::max(page, 0));
}

static double ReferenceVoltsPerUnit(void) {
    if (gpTechMode())
        return 1.0;
    const ChannelRec *ch = SelChannel(DOSC.activeChannel);
    return RangeVolts(ch != nullptr ? ch->range : 0) / 500.0;
}

static double ReferenceOffset(void) {
    const ChannelRec *ch = SelChannel(DOSC.activeChannel);
    return ch != nullptr ? ch->dispOffset : 0.0;
}

// Both Y axes over the visible part of the vertical extent.
static void SetYAxes(void) {
    const double top = gpVisibleTop();
    const double bottom = gpVisibleBottom();
    if (!(bottom < top))
        return;
    SetAxisScalingMode(gpPanel, GP_GRAPH, VAL_RIGHT_YAXIS, VAL_MANUAL, bottom, top);
    SetAxisScalingMode(gpPanel, GP_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, bottom, top);
}

// Plots the visible window of one channel; never reads past its buffer.
// The graph shares the channel's buffer instead of copying the window, so
// zoom, lens and scroll redraw a record the graph already holds.
static void PlotChannel(ChannelRec *ch) {
    ch->plot = 0;
    std::shared_ptr<const UilSampleBlock> samples = ChannelSampleBlock(ch);
    const long length = static_cast<long>(ChannelBufferLength(ch));
    if (samples == nullptr || firstSample < 0 || firstSample >= length)
        return;
    const int count = static_cast<int>(std::min<long>(visibleSamples, length - firstSample));
    if (count <= 0)
        return;
    const double dt = gpSampleInterval();
    const int plot = PlotSharedWaveform(gpPanel, GP_GRAPH, std::move(samples), static_cast<size_t>(firstSample),
                                        count, gpTraceGain(ch), gpTraceOffset(ch),
                                        dt * static_cast<double>(gpFirstSampleIndex() + firstSample), dt,
                                        VAL_THIN_LINE, 0, VAL_SOLID, 1, ch->colour);
    ch->plot = plot > 0 ? plot : 0;
}

// The technological mode labels each active trace with the mean of its record.
static void LabelMean(const ChannelRec *ch) {
    const double *samples = ChannelSamples(ch);
    const long length = std::min<long>(static_cast<long>(ChannelBufferLength(ch)), DOSC.npoints[TimeSlot()]);
    if (samples == nullptr || length <= 0)
        return;
    double sum = 0;
    for (long i = 0; i < length; ++i)
        sum += samples[i];
    const double mean = sum / static_cast<double>(length);
    char text[64];
    std::snprintf(text, sizeof text, "%10.4f", mean);
    PlotText(gpPanel, GP_GRAPH, 20 * gpSampleInterval(), mean, text, "NIAppMetaFont", ch->colour, VAL_TRANSPARENT);
}

// Every shown trace, the inactive ones first so that active traces lie on top.
static void FullRedraw(void) {
    SetWaitCursor(1);
    DeleteGraphPlot(gpPanel, GP_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    pelq_MarksDeleted();
    SetYAxes();
    for (int activePass = 0; activePass < 2; ++activePass) {
        for (int j = 0; j < DOSC.nSel; ++j) {
            ChannelRec *ch = SelChannel(j);
            if (ch != nullptr && ch->show && (ch->active != 0) == (activePass != 0))
                PlotChannel(ch);
        }
    }
    if (gpTechMode()) {
        for (int j = 0; j < DOSC.nSel; ++j) {
            const ChannelRec *ch = SelChannel(j);
            if (ch != nullptr && ch->show && ch->active)
                LabelMean(ch);
        }
    }
    gpRedrawLens(gpPanel);
    RefreshGraph(gpPanel, GP_GRAPH);
    if (!gpTechMode()) {
        gpPlaceCursors();
        if (gpTools[GPT_RED].value || gpTools[GPT_BLUE].value)
            SetActiveGraphCursor(gpPanel, GP_GRAPH, gpTools[GPT_BLUE].value ? 2 : 1);
    }
    if (gpTools[GPT_MAP].value)
        drawHistory();
    if (DisplayFFT)
        PostFFT(0);
    SetWaitCursor(0);
}

void PostGraphRefresh(void *) {
    redrawQueued = false;
    if (ExitFlag)
        return;
    // While another operation shows the wait cursor (outside cyclic
    // acquisition and the technological mode) the redraw waits for it to end.
    if (!gpTechMode() && !CycleFlag && GetWaitCursorState()) {
        redrawHeldBack = true;
        return;
    }
    redrawHeldBack = false;
    FullRedraw();
}

void gpRefresh(void) {
    if (redrawQueued)
        return;
    if (PostDeferredCall(PostGraphRefresh, nullptr) >= 0)
        redrawQueued = true;
}

// Event source that releases a held-back redraw once the wait cursor is off.
static void ReleaseHeldBackRedraw(void) {
    if (redrawHeldBack && !GetWaitCursorState()) {
        redrawHeldBack = false;
        gpRefresh();
    }
}

// Due at once while a held-back redraw can be released, so an idle wait
// does not sleep past it.
static double HeldBackRedrawDue(void) {
    return redrawHeldBack && !GetWaitCursorState() ? UilClockNow() : std::numeric_limits<double>::infinity();
}

void gpRefreshAct(void) {
    // The active traces take the view's offset; the axes and every other
    // trace are drawn anew with them, so nothing on the graph stays stale.
    for (int j = 0; j < DOSC.nSel; ++j) {
        ChannelRec *ch = SelChannel(j);
        if (ch != nullptr && ch->active)
            ch->dispOffset = viewOffset;
    }
    FullRedraw();
}

void gpDelete(void) {
    DeleteGraphPlot(gpPanel, GP_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    pelq_MarksDeleted();
    RefreshGraph(gpPanel, GP_GRAPH);
}

void gpForgetRecord(void) {
    gpDelete();
    if (gpTools[GPT_MAP].value)
        drawHistory();   // the map of the channels now selected: none of the old ones
    ClearFFT();
}

void gpPrint(int channel) {
    const ChannelRec *ch = SelChannel(channel);
    if (ch == nullptr)
        return;
    const double *samples = ChannelSamples(ch);
    const long length = static_cast<long>(ChannelBufferLength(ch));
    if (samples == nullptr || firstSample < 0 || firstSample >= length)
        return;
    const int count = static_cast<int>(std::min<long>(visibleSamples, length - firstSample));
    const double dt = gpSampleInterval();
    WaveformGraphPopup(RecordTextUtf8(ch->name, sizeof ch->name).c_str(), samples + firstSample, count, VAL_DOUBLE,
                       1.0, 0.0, dt * static_cast<double>(gpFirstSampleIndex() + firstSample), dt);
}

static void ClearDisplayOffsets(void) {
    for (int j = 0; j < DOSC.nSel; ++j)
        if (ChannelRec *ch = SelChannel(j))
            ch->dispOffset = 0;
}

static void ResetExtentAndWindow(void) {
    totalUnits = visibleUnits = 1024;
    vScroll = firstSample = 0;
    recordLength = visibleSamples = DOSC.npoints[TimeSlot()];
}

void gpSet(void) {
    ResetExtentAndWindow();
    if (DOSC.nSel == 0)
        return;
    voltsPerUnit = ReferenceVoltsPerUnit();
    viewOffset = 0;
    ClearDisplayOffsets();
    gpRefresh();
}

void gpCalibr(int) {
    cursorTime[0] = cursorTime[1] = 0;
    cursorValue[0] = cursorValue[1] = 0;
    ResetExtentAndWindow();
    if (DOSC.nSel > 0)
        gpDelete();
    ClearDisplayOffsets();
    viewOffset = 0;
    if (DOSC.nSel > 0) {
        voltsPerUnit = ReferenceVoltsPerUnit();
        viewOffset = ReferenceOffset();
    }
}

int gpActiv(int toolbar, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT || DOSC.nSel == 0)
        return 0;
    if (toolbar != 0)
        Toolbar_GetItemVal(toolbar, 1, &gpTools[GPT_SCALE].value);
    voltsPerUnit = ReferenceVoltsPerUnit();
    viewOffset = ReferenceOffset();
    gpRefresh();
    return 0;
}

// --- Layout ------------------------------------------------------------------------------

static int ParentWidth(int panel) {
    int parent = 0;
    int width = 0;
    GetPanelAttribute(panel, ATTR_PANEL_PARENT, &parent);
    if (parent > 0)
        GetPanelAttribute(parent, ATTR_WIDTH, &width);
    return width;
}

// Places ARM at its side (left 0, or right at the parent's width less 28)
// with the matching title, and GP and PP beside it.
static void DockArm(int left) {
    const int arm = Panels[7];
    SetPanelPos(arm, 48, left);
    SetPanelAttribute(arm, ATTR_TITLE, left != 0 ? "<<" : ">>");
    const int besideLeft = left != 0 ? 0 : 32;
    SetPanelAttribute(gpPanel, ATTR_LEFT, besideLeft);
    if (Panels[20] > 0)
        SetPanelAttribute(Panels[20], ATTR_LEFT, besideLeft);
}

void gpSize(int mainPanel) {
    if (mainPanel != 0) {
        GetPanelAttribute(mainPanel, ATTR_WIDTH, &mainWidth);
        GetPanelAttribute(mainPanel, ATTR_HEIGHT, &mainHeight);
    }
    const int nSel = DOSC.nSel;
    const bool paramsShown = ConfigFlag && nSel > 0;
    int rows = std::min(nSel, 4) + 3;
    if (DOSC.mode == 1 || DOSC.mode == 3)
        rows += 2;
    const int height = paramsShown ? mainHeight - 20 * rows - 24 : mainHeight - 24;
    SetPanelAttribute(gpPanel, ATTR_WIDTH, std::max(mainWidth - 30, 1));
    SetPanelAttribute(gpPanel, ATTR_HEIGHT, std::max(height, 1));
    SetPanelAttribute(gpPanel, ATTR_TOP, 22);

    int armLeft = 0;
    GetPanelAttribute(Panels[7], ATTR_LEFT, &armLeft);
    DockArm(armLeft != 0 ? ParentWidth(Panels[7]) - 28 : 0);

    if (Panels[20] > 0) {
        if (paramsShown)
            DisplayPanel(Panels[20]);
        else
            HidePanel(Panels[20]);
    }
}

int ArmMove(int panel, int event, void *, int, int) {
    if (event != EVENT_PANEL_MOVE)
        return 0;
    int left = 0;
    GetPanelAttribute(panel, ATTR_LEFT, &left);
    const int parentWidth = ParentWidth(panel);
    DockArm(left < parentWidth / 2 ? 0 : parentWidth - 28);
    DisplayPanel(gpPanel);
    return 0;
}

int gpResize(int panel, int event, void *, int, int) {
    if (event != EVENT_PANEL_SIZE)
        return 0;
    int height = 0;
    int width = 0;
    GetPanelAttribute(panel, ATTR_HEIGHT, &height);
    GetPanelAttribute(panel, ATTR_WIDTH, &width);
    SetCtrlAttribute(panel, GP_GRAPH, ATTR_HEIGHT, std::max(height - 16, 1));
    SetCtrlAttribute(panel, GP_GRAPH, ATTR_WIDTH, std::max(width, 1));
    if (horizontalBar > 0)
        ScrollBar_Discard(panel, horizontalBar);
    if (verticalBar > 0)
        ScrollBar_Discard(panel, verticalBar);
    horizontalBar = verticalBar = 0;
    gpPlaceScrolls(0, height, 0, width);
    GetCtrlAttribute(panel, GP_GRAPH, ATTR_PLOT_AREA_WIDTH, &plotWidth);
    GetCtrlAttribute(panel, GP_GRAPH, ATTR_PLOT_AREA_HEIGHT, &plotHeight);
    gpSetHorizontalBar(visibleSamples);
    gpSetVerticalBar(visibleUnits);
    DisplayPanel(panel);
    return 0;
}

// --- Creation ------------------------------------------------------------------------------

static void ResetModuleState(void) {
    totalUnits = visibleUnits = vScroll = 0;
    recordLength = visibleSamples = firstSample = 0;
    viewOffset = 0;
    voltsPerUnit = 0.0195;
    plotWidth = plotHeight = 200;
    plotLeft = plotTop = 10;
    horizontalBar = verticalBar = 0;
    scrollMoving = scrollButton = 0;
    for (int c = 0; c < 2; ++c) {
        cursorTime[c] = cursorValue[c] = 0;
        cursorSample[c] = 0;
    }
    lensStartSample = lensStartUnit = lensPlot = Wbar = Hbar = 0;
    lensStartX = lensStartY = 0;
    lensPanel = 0;
    redrawQueued = redrawHeldBack = false;
    for (ToolItem &item : gpTools)
        item.toolbar = item.panel = item.ctrl = item.value = 0;
}

static void BuildGraphToolbar(void) {
    for (int i = 0; i < kGpToolCount; ++i) {
        ToolItem &item = gpTools[i];
        int toolbar = 0;
        if (Toolbar_New(Panels[7], 0, "", i, 0, 1, 0, &toolbar) < 0)
            continue;
        item.toolbar = toolbar;
        Toolbar_InsertItem(toolbar, 0, item.kind, 1, item.description, VAL_TB_CALL_FUNCTION, 0, item.callback,
                           nullptr, item.image);
        Toolbar_Display(toolbar);
    }
}

// The red and the blue measuring cursor in their colours on both graphs; the
// pointer that the mouse moves is a small grey cross without cross hair.
static void StyleGraphCursors(void) {
    const int colours[2] = {VAL_RED, VAL_BLUE};
    for (int c = 0; c < 2; ++c) {
        SetCursorAttribute(gpPanel, GP_GRAPH, c + 1, ATTR_CURSOR_COLOR, colours[c]);
        SetCursorAttribute(gpPanel, GP_GRAPH, c + 1, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_NONE);
        SetCursorAttribute(gpPanel, GP_GRAPH, c + 1, ATTR_CURSOR_POINT_STYLE, VAL_PT_NONE);
        SetCursorAttribute(hsPanel, HS_GRAPH, c + 1, ATTR_CURSOR_COLOR, colours[c]);
        SetCursorAttribute(hsPanel, HS_GRAPH, c + 1, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_VERTICAL);
    }
    SetCursorAttribute(gpPanel, GP_GRAPH, 3, ATTR_CURSOR_COLOR, VAL_LT_GRAY);
    SetCursorAttribute(gpPanel, GP_GRAPH, 3, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_NONE);
    SetCursorAttribute(gpPanel, GP_GRAPH, 3, ATTR_CURSOR_POINT_STYLE, VAL_PT_CROSS);
}

void gpNew(int mainPanel) {
    ResetModuleState();
    gpPanel = LoadPanel(mainPanel, "gp.uir", GP);
    hsPanel = LoadPanel(0, "gp.uir", HS);
    spPanel = LoadPanel(0, "gp.uir", SP);
    Panels[7] = LoadPanel(mainPanel, "telvik.uir", ARM);
    Panels[23] = LoadPanel(0, "gp.uir", PII);
    BuildGraphToolbar();
    SetCtrlAttribute(gpPanel, GP_GRAPH, ATTR_GRAPH_OPTION_1149, 2);
    StyleGraphCursors();
    if (redrawSource > 0)
        UilRemoveEventSource(redrawSource);
    redrawSource = UilAddEventSource(ReleaseHeldBackRedraw, HeldBackRedrawDue);
}

const UilCallbackEntry kGpCallbacks[] = {
    {"gpResize", nullptr, gpResize, nullptr},
    {"ArmMove", nullptr, ArmMove, nullptr},
    {"gpUpdateMarker", gpUpdateMarker, nullptr, nullptr},
    {"ClosePanelHistory", nullptr, ClosePanelHistory, nullptr},
    {"gpUpdateHistory", gpUpdateHistory, nullptr, nullptr},
    {"SEScrolCallback", SEScrolCallback, nullptr, nullptr},
    {"MoveScrolCallback", MoveScrolCallback, nullptr, nullptr},
};
const int kGpCallbackCount = sizeof kGpCallbacks / sizeof kGpCallbacks[0];
