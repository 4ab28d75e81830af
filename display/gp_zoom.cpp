// The mouse on the waveform graph: cursor placement with the cursor tools,
// "Zoom X" and "Zoom Y" around the clicked point, the lens, the shift of the
// active trace to a clicked height, and "Сброс" back to the full view.
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/telvik.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "ui/gp_uir.h"

// Zoom Y out stops doubling here, so the extent and every sum of units stay
// far inside the int range.
static constexpr int kMaxUnits = 1 << 28;
// Graph cursor 3 follows the mouse; the measuring cursors are 1 and 2, picked in CursorToolEvent
// by the blue tool.
static constexpr int kPointer = 3;   // graph cursor the operator moves

// Mouse position relative to the plot area, taken from the event (y, x on the
// panel) so that queued events keep their own positions.
struct MousePoint {
    // Pixels from the plot area's top left corner, growing right and down.
    int x, y;
};

// Also refreshes the globals plotLeft and plotTop. For example, a control at left 10 with plot
// area left 40 and eventX 100 gives x = 50.
static MousePoint PlotPosition(int panel, int control, int eventY, int eventX) {
    int top = 0, left = 0;
    GetCtrlAttribute(panel, control, ATTR_TOP, &top);
    GetCtrlAttribute(panel, control, ATTR_LEFT, &left);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_LEFT, &plotLeft);
    GetCtrlAttribute(panel, control, ATTR_PLOT_AREA_TOP, &plotTop);
    return {eventX - left - plotLeft, eventY - top - plotTop};
}

// The range is half open, so a point on the right or bottom border counts as outside.
static bool InsidePlotArea(MousePoint p) {
    return p.x >= 0 && p.x < plotWidth && p.y >= 0 && p.y < plotHeight;
}

// Sample offset inside the visible window, and units below its top.
static int SampleUnder(long long samples, int x) {
    // The product is taken in long long so that it cannot overflow int. For example, 1000 samples,
    // plotWidth 500 and x 250 give 500. A zero width gives 0.
    return plotWidth > 0 ? static_cast<int>(samples * x / plotWidth) : 0;
}
static int UnitUnder(long long units, int y) {
    return plotHeight > 0 ? static_cast<int>(units * y / plotHeight) : 0;
}

// --- Cursor tools ----------------------------------------------------------------------------

static void CursorToolEvent(int panel, int control, int event) {
    const int n = gpTools[GPT_BLUE].value ? 2 : 1;
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) {
        double px = 0, py = 0;
        // The position of cursor 3 is stored as the sample offset of measuring cursor n, then
        // written back to cursor 3.
        GetGraphCursor(panel, control, kPointer, &px, &py);
        gpCursor(n, gpSamplesFromWindowStart(px));
        SetGraphCursor(panel, control, kPointer, px, py);
    }
    // On a key press cursor 3 becomes active so that keys move it. Any other event leaves the
    // measuring cursor active.
    SetActiveGraphCursor(panel, control, event == EVENT_KEYPRESS ? kPointer : n);
}

// --- Shift ------------------------------------------------------------------------------------

static void ShiftEvent(int panel, int control, int event, MousePoint p) {
    if (event == EVENT_LEFT_CLICK) {
        // The click only prepares the crosshair. It takes the colour of the last active selected
        // channel.
        SetCursorAttribute(panel, control, kPointer, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_HORIZONTAL);
        for (int k = 0; k < DOSC.nSel; ++k)
            if (const ChannelRec *ch = SelChannel(k); ch != nullptr && ch->active)
                SetCursorAttribute(panel, control, kPointer, ATTR_CURSOR_COLOR, ch->colour);
        return;
    }
    if (event != EVENT_COMMIT)
        return;
    const int i = SampleUnder(visibleSamples, p.x);
    const int j = UnitUnder(visibleUnits, p.y);
    // Sets viewOffset so that the active trace's sample under the click lands at the clicked
    // height. If several selected channels are active, the last one wins. For example, totalUnits
    // 1000, j 100 and vScroll 250 give 150; a 3 V sample at 0.1 V per unit gives 30, so viewOffset
    // is 120.
    for (int k = 0; k < DOSC.nSel; ++k) {
        const ChannelRec *ch = SelChannel(k);
        if (ch != nullptr && ch->active && voltsPerUnit != 0)
            viewOffset = (totalUnits / 2 - j - vScroll) - gpSampleAt(ch, static_cast<long long>(firstSample) + i) / voltsPerUnit;
    }
    gpRefreshAct();
    SetCursorAttribute(panel, control, kPointer, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_NONE);
}

// --- Lens ----------------------------------------------------------------------------------------

static void LensEvent(int panel, int event, MousePoint p) {
    const int i = SampleUnder(visibleSamples, p.x);
    const int j = UnitUnder(visibleUnits, p.y);
    const double x = gpWindowStartTime() + gpSampleInterval() * i;
    // Units count downward from the top, so y falls as j grows.
    const double y = gpVisibleTop() - voltsPerUnit * j;
    if (event == EVENT_LEFT_CLICK) {
        gpStartLens(panel, i, j, x, y);
        return;
    }
    // Drag and commit events of a lens started on another graph are ignored.
    if (lensPanel != panel)
        return;   // no lens was started on this graph
    if (event == EVENT_VAL_CHANGED) {
        gpDragLens(i, j, x, y);
        return;
    }
    if (event != EVENT_COMMIT)
        return;
    LensRect lens;
    if (gpTakeLens(i, j, lens))
        gpShowLensWindow(lens, firstSample + lens.left, vScroll + lens.upper);
}

// --- Zoom ----------------------------------------------------------------------------------------

static bool ZoomIn(MousePoint p) {
    // Zoom X wins when both zoom tools are on. The offset uses the halved width. For example, 1000
    // visible samples and a click at mid plot give 500 samples and firstSample + 250.
    if (gpTools[GPT_ZOOMX].value && visibleSamples > 4) {
        visibleSamples /= 2;
        firstSample = std::min(firstSample + SampleUnder(visibleSamples, p.x), recordLength - 1);
        gpSetHorizontalBar(visibleSamples / 2);
        return true;
    }
    if (gpTools[GPT_ZOOMY].value && visibleUnits > 4) {
        visibleUnits /= 2;
        // From 1024 units up, the extent halves with the window and vScroll stays. Below that, the
        // window moves toward the click.
        if (visibleUnits >= 1024)
            totalUnits /= 2;
        else
            vScroll += UnitUnder(visibleUnits, p.y);
        gpSetVerticalBar(visibleUnits / 2);
        return true;
    }
    return false;
}

static bool ZoomOut(MousePoint p) {
    // The width is capped by the samples left after firstSample. For example, record 1000, first
    // 300, visible 400 and x 0 give 700 samples. A full view resets firstSample to 0.
    if (gpTools[GPT_ZOOMX].value && visibleSamples <= recordLength) {
        firstSample = std::max(0, firstSample - SampleUnder(visibleSamples, p.x));
        visibleSamples = static_cast<int>(std::min<long long>(2LL * visibleSamples, recordLength - firstSample));
        if (visibleSamples == recordLength)
            firstSample = 0;
        gpSetHorizontalBar(visibleSamples / 2);
        return true;
    }
    if (gpTools[GPT_ZOOMY].value) {
        // The check comes before doubling, so visibleUnits and totalUnits never pass kMaxUnits.
        if (visibleUnits > kMaxUnits / 2 || totalUnits > kMaxUnits / 2)
            return false;
        if (visibleUnits >= 1024)
            totalUnits *= 2;
        else
            vScroll -= UnitUnder(visibleUnits, p.y);
        visibleUnits *= 2;
        gpSetVerticalBar(visibleUnits / 2);
        return true;
    }
    return false;
}

int gpUpdateMarker(int panel, int control, int event, void *, int eventData1, int eventData2) {
    // The release comes before the focus and wait cursor checks, so every commit ends the drag.
    if (event == EVENT_COMMIT)
        gpReleaseLens(panel);   // the drag is over, whatever becomes of the commit
    if (event == EVENT_GOT_FOCUS || GetWaitCursorState())
        return 0;
    // The cursor tools take every event except in operating mode 2.
    if ((gpTools[GPT_RED].value || gpTools[GPT_BLUE].value) && !gpTechMode()) {
        CursorToolEvent(panel, control, event);
        return 0;
    }
    // The shift, lens and zoom tools need a mouse position, which these events lack.
    if (event == EVENT_KEYPRESS || event == EVENT_LOST_FOCUS)
        return 0;
    const MousePoint p = PlotPosition(panel, control, eventData1, eventData2);
    if (!InsidePlotArea(p))
        return 0;
    if (gpTools[GPT_SHIFT].value) {
        ShiftEvent(panel, control, event, p);
    } else if (gpTools[GPT_LENS].value) {
        LensEvent(panel, event, p);
    } else if (gpTools[GPT_ZOOMX].value || gpTools[GPT_ZOOMY].value) {
        bool changed = false;
        if (event == EVENT_LEFT_CLICK || event == EVENT_LEFT_DOUBLE_CLICK)
            changed = ZoomIn(p);
        else if (event == EVENT_RIGHT_CLICK || event == EVENT_RIGHT_DOUBLE_CLICK)
            changed = ZoomOut(p);
        if (changed)
            gpRefresh();
    }
    return 0;
}

int gpRscr(int, int, int, void *, int, int) {
    gpSet();
    // The graph is laid out again as though the panel had been resized.
    gpResize(gpPanel, EVENT_PANEL_SIZE, nullptr, 0, 0);
    return 0;
}
