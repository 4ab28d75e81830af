// The waveform graph panel: view state, the deferred full redraw, the replot of
// the active traces, the pop-up of one channel, the layout of GP, ARM and PP,
// and the graph toolbar on ARM.
#include "display/gp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/telvik.h"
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
int horizontalBar, verticalBar;

int gpPanel, hsPanel, spPanel;

// The handlers of the map, cursor, zoom, lens, reset, shift and undo tools
// belong to the cursor, zoom and scrolling code and are installed with it.
ToolItem gpTools[kGpToolCount] = {
    {0, 0, 0, 0, VAL_TB_COMMAND_BUTTON, nullptr, "Карта", "buttons/hist.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Красный курсор", "buttons/red_cur.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Синий курсор", "buttons/blu_cur.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Zoom X", "buttons/X.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Zoom Y", "buttons/Y.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Линза", "buttons/linza.ico"},
    {0, 0, 0, 0, VAL_TB_COMMAND_BUTTON, nullptr, "Сброс", "buttons/reset.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Сдвиг", "buttons/move_to0.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, nullptr, "Отмена", "buttons/move_fr0.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, gpActiv, "Шкала", "buttons/scale.ico"},
};

// Redraw requests: at most one full redraw is queued at a time, and a redraw
// that the wait cursor holds back runs as soon as the cursor goes off.
static bool redrawQueued;
static bool redrawHeldBack;
static int redrawSource;

// Main window size remembered by gpSize.
static int mainWidth, mainHeight;

static bool TechMode(void) { return DOSC.mode == 2; }
static bool UndoOn(void) { return gpTools[GPT_UNDO].value != 0; }
static bool ScaleOn(void) { return gpTools[GPT_SCALE].value != 0; }
static double SampleInterval(void) { return DOSC.dt[TimeSlot()]; }

// Index of the record's first sample on the time axis: x0 / dt truncated
// toward zero. x0 comes from the driver as a multiple of dt; the tiny nudge
// keeps a quotient such as -15.999999999 from truncating to -15.
static long FirstSampleIndex(void) {
    const double dt = SampleInterval();
    if (!(dt > 0))
        return 0;
    const double q = DOSC.x0 / dt;
    return static_cast<long>(std::trunc(q + (q < 0 ? -1e-6 : 1e-6)));
}

double gpSampleTime(int sample) { return SampleInterval() * static_cast<double>(FirstSampleIndex() + sample); }

static double ReferenceVoltsPerUnit(void) {
    if (TechMode())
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
    const double off = UndoOn() ? 0.0 : viewOffset;
    const double top = voltsPerUnit * (totalUnits / 2 - vScroll - off);
    const double bottom = voltsPerUnit * (totalUnits / 2 - vScroll - visibleUnits - off);
    if (!(bottom < top))
        return;
    SetAxisScalingMode(gpPanel, GP_GRAPH, VAL_RIGHT_YAXIS, VAL_MANUAL, bottom, top);
    SetAxisScalingMode(gpPanel, GP_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, bottom, top);
}

// Plots the visible window of one channel; never reads past its buffer.
static void PlotChannel(ChannelRec *ch) {
    ch->plot = 0;
    const double *samples = ChannelBuffer(ch);
    const long length = static_cast<long>(ChannelBufferLength(ch));
    if (samples == nullptr || firstSample < 0 || firstSample >= length)
        return;
    const int count = static_cast<int>(std::min<long>(visibleSamples, length - firstSample));
    if (count <= 0)
        return;
    const double dt = SampleInterval();
    const double gain = ScaleOn() ? voltsPerUnit * 500 / RangeVolts(ch->range) : 1.0;
    const double offset = UndoOn() ? 0.0 : voltsPerUnit * (ch->dispOffset - viewOffset);
    const int plot = PlotWaveform(gpPanel, GP_GRAPH, samples + firstSample, count, VAL_DOUBLE, gain, offset,
                                  dt * static_cast<double>(FirstSampleIndex() + firstSample), dt, VAL_THIN_LINE,
                                  0, VAL_SOLID, 1, ch->colour);
    ch->plot = plot > 0 ? plot : 0;
}

// The technological mode labels each active trace with the mean of its record.
static void LabelMean(const ChannelRec *ch) {
    const double *samples = ChannelBuffer(ch);
    const long length = std::min<long>(static_cast<long>(ChannelBufferLength(ch)), DOSC.npoints[TimeSlot()]);
    if (samples == nullptr || length <= 0)
        return;
    double sum = 0;
    for (long i = 0; i < length; ++i)
        sum += samples[i];
    const double mean = sum / static_cast<double>(length);
    char text[64];
    std::snprintf(text, sizeof text, "%10.4f", mean);
    PlotText(gpPanel, GP_GRAPH, 20 * SampleInterval(), mean, text, "NIAppMetaFont", ch->colour, VAL_TRANSPARENT);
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
    if (TechMode()) {
        for (int j = 0; j < DOSC.nSel; ++j) {
            const ChannelRec *ch = SelChannel(j);
            if (ch != nullptr && ch->show && ch->active)
                LabelMean(ch);
        }
    }
    RefreshGraph(gpPanel, GP_GRAPH);
    SetWaitCursor(0);
}

void PostGraphRefresh(void *) {
    redrawQueued = false;
    if (ExitFlag)
        return;
    // While another operation shows the wait cursor (outside cyclic
    // acquisition and the technological mode) the redraw waits for it to end.
    if (!TechMode() && !CycleFlag && GetWaitCursorState()) {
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

static double NothingDue(void) { return std::numeric_limits<double>::infinity(); }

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

void gpPrint(int channel) {
    const ChannelRec *ch = SelChannel(channel);
    if (ch == nullptr)
        return;
    const double *samples = ChannelBuffer(ch);
    const long length = static_cast<long>(ChannelBufferLength(ch));
    if (samples == nullptr || firstSample < 0 || firstSample >= length)
        return;
    const int count = static_cast<int>(std::min<long>(visibleSamples, length - firstSample));
    const double dt = SampleInterval();
    WaveformGraphPopup(RecordTextUtf8(ch->name, sizeof ch->name).c_str(), samples + firstSample, count, VAL_DOUBLE,
                       1.0, 0.0, dt * static_cast<double>(FirstSampleIndex() + firstSample), dt);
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
    GetCtrlAttribute(panel, GP_GRAPH, ATTR_PLOT_AREA_WIDTH, &plotWidth);
    GetCtrlAttribute(panel, GP_GRAPH, ATTR_PLOT_AREA_HEIGHT, &plotHeight);
    const int record = DOSC.npoints[TimeSlot()];
    if (horizontalBar > 0) {
        ScrollBar_SetAttribute(panel, horizontalBar, ATTR_SB_MAX, record - visibleSamples);
        ScrollBar_SetAttribute(panel, horizontalBar, ATTR_SB_PAGE, visibleSamples);
        ScrollBar_SetAttribute(panel, horizontalBar, ATTR_SB_VALUE, firstSample);
    }
    if (verticalBar > 0) {
        ScrollBar_SetAttribute(panel, verticalBar, ATTR_SB_MAX, totalUnits - visibleUnits);
        ScrollBar_SetAttribute(panel, verticalBar, ATTR_SB_PAGE, visibleUnits);
        ScrollBar_SetAttribute(panel, verticalBar, ATTR_SB_VALUE, vScroll);
    }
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

void gpNew(int mainPanel) {
    ResetModuleState();
    gpPanel = LoadPanel(mainPanel, "gp.uir", GP);
    hsPanel = LoadPanel(0, "gp.uir", HS);
    spPanel = LoadPanel(0, "gp.uir", SP);
    Panels[7] = LoadPanel(mainPanel, "telvik.uir", ARM);
    Panels[23] = LoadPanel(0, "gp.uir", PII);
    BuildGraphToolbar();
    SetCtrlAttribute(gpPanel, GP_GRAPH, ATTR_GRAPH_OPTION_1149, 2);
    if (redrawSource > 0)
        UilRemoveEventSource(redrawSource);
    redrawSource = UilAddEventSource(ReleaseHeldBackRedraw, NothingDue);
}

const UilCallbackEntry kGpCallbacks[] = {
    {"gpResize", nullptr, gpResize, nullptr},
    {"ArmMove", nullptr, ArmMove, nullptr},
};
const int kGpCallbackCount = sizeof kGpCallbacks / sizeof kGpCallbacks[0];
