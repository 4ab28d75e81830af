// The scroll row under the waveform graph and the scroll column at its right:
// jump buttons, move toggles that scroll continuously while held, and the two
// scroll bars created at every layout of GP.
#include <algorithm>

#include "app/telvik.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "ui/gp_uir.h"

int scrollMoving;
int scrollButton;

// Grows at every layout: a continuous scroll started under an older layout ends.
static int layoutGeneration;
static bool scrollLoopRunning;

static constexpr int kMoveToggles[] = {GP_STARTH_2, GP_ENDH_2, GP_STARTW_2, GP_ENDW_2};

static void PlaceCtrl(int control, int top, int left) {
    SetCtrlAttribute(gpPanel, control, ATTR_TOP, top);
    SetCtrlAttribute(gpPanel, control, ATTR_LEFT, left);
}

void gpPlaceScrolls(int top, int bottom, int left, int right) {
    ++layoutGeneration;
    const int width = right - left;
    const int height = bottom - top;
    const int row = top + height - 15;
    PlaceCtrl(GP_STARTW, row, left);
    PlaceCtrl(GP_STARTW_2, row, left + 15);
    const int hBar = ScrollBar_Create(gpPanel, top + height - 16, left + 30, VAL_SB_HORIZONTAL, ScrolW, nullptr);
    horizontalBar = hBar > 0 ? hBar : 0;
    if (horizontalBar > 0)
        ScrollBar_SetAttribute(gpPanel, horizontalBar, ATTR_SB_WIDTH, std::max(width - 76, 0));
    PlaceCtrl(GP_ENDW_2, row, left + width - 46);
    PlaceCtrl(GP_ENDW, row, left + width - 31);

    const int column = left + width - 16;
    PlaceCtrl(GP_STARTH, top + 1, column);
    PlaceCtrl(GP_STARTH_2, top + 17, column);
    const int vBar = ScrollBar_Create(gpPanel, top + 32, column, VAL_SB_VERTICAL, ScrolH, nullptr);
    verticalBar = vBar > 0 ? vBar : 0;
    if (verticalBar > 0)
        ScrollBar_SetAttribute(gpPanel, verticalBar, ATTR_SB_HEIGHT, std::max(height - 80, 0));
    PlaceCtrl(GP_ENDH_2, top + height - 48, column);
    PlaceCtrl(GP_ENDH, top + height - 32, column);
}

// Jumps and steps move only the thumb: the bar keeps the page and maximum the
// zoom, the lens or the layout gave it (half the visible extent after a zoom).
static void SetBarValue(int bar, int value) {
    if (bar > 0)
        ScrollBar_SetAttribute(gpPanel, bar, ATTR_SB_VALUE, value);
}

// --- Jump buttons -----------------------------------------------------------------------------

int SEScrolCallback(int, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case GP_STARTH:
        vScroll = 0;
        SetBarValue(verticalBar, vScroll);
        break;
    case GP_ENDH:
        vScroll = std::max(totalUnits - visibleUnits, 0);
        SetBarValue(verticalBar, vScroll);
        break;
    case GP_STARTW:
        firstSample = 0;
        SetBarValue(horizontalBar, firstSample);
        break;
    case GP_ENDW:
        firstSample = std::max(gpSlotRecordLength() - visibleSamples, 0);
        SetBarValue(horizontalBar, firstSample);
        break;
    default:
        break;
    }
    ProcessSystemEvents();
    gpRefresh();
    return 0;
}

// --- Move toggles and the continuous scroll -------------------------------------------------------

static void DimMoveToggles(int dimmed) {
    for (int control : kMoveToggles)
        SetCtrlAttribute(gpPanel, control, ATTR_DIMMED, dimmed);
}

int MoveScrolCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    int on = 0;
    GetCtrlVal(panel, control, &on);
    scrollMoving = on ? 1 : 0;
    DimMoveToggles(scrollMoving);
    if (!scrollMoving)
        return 0;
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 0);
    scrollButton = control;
    // A toggle pressed again while the loop still runs only keeps it going.
    if (!scrollLoopRunning)
        PostDeferredCall(MoveScrolStep, &scrollButton);
    return 0;
}

static int HorizontalStep(void) {
    return plotWidth > 0 ? std::max(1, visibleSamples / plotWidth) : 1;
}

// One step of the running scroll; clears scrollMoving at the end of the range.
static void ScrollOneStep(int control) {
    const int record = gpSlotRecordLength();
    switch (control) {
    case GP_STARTH_2:
        if (--vScroll < 0) {
            vScroll = 0;
            scrollMoving = 0;
        }
        SetBarValue(verticalBar, vScroll);
        break;
    case GP_ENDH_2:
        if (++vScroll + visibleUnits >= totalUnits) {
            vScroll = std::max(totalUnits - visibleUnits, 0);
            scrollMoving = 0;
        }
        SetBarValue(verticalBar, vScroll);
        break;
    case GP_STARTW_2:
        firstSample -= HorizontalStep();
        if (firstSample < 0) {
            firstSample = 0;
            scrollMoving = 0;
        }
        SetBarValue(horizontalBar, firstSample);
        break;
    case GP_ENDW_2:
        firstSample += HorizontalStep();
        if (firstSample + visibleSamples >= record) {
            firstSample = std::max(record - visibleSamples, 0);
            scrollMoving = 0;
        }
        SetBarValue(horizontalBar, firstSample);
        break;
    default:
        scrollMoving = 0;
        break;
    }
}

static bool PanelExists(int panel) {
    int visible = 0;
    return GetPanelAttribute(panel, ATTR_VISIBLE, &visible) >= 0;
}

// The graph panel still stands as it stood when the scroll started.
static bool SameLayout(int panel, int generation) {
    return panel == gpPanel && generation == layoutGeneration && PanelExists(panel);
}

void MoveScrolStep(void *data) {
    const int control = data != nullptr ? *static_cast<int *>(data) : scrollButton;
    const int panel = gpPanel;
    const int generation = layoutGeneration;
    scrollLoopRunning = true;
    while (scrollMoving) {
        if (ExitFlag || !SameLayout(panel, generation)) {
            scrollMoving = 0;
            break;
        }
        ScrollOneStep(scrollButton);
        gpRefresh();
        ProcessSystemEvents();
    }
    scrollLoopRunning = false;
    if (!PanelExists(panel))
        return;   // the panel went away with the loop
    SetCtrlVal(panel, scrollButton != 0 ? scrollButton : control, 0);
    for (int toggle : kMoveToggles)
        SetCtrlAttribute(panel, toggle, ATTR_DIMMED, 0);
}

// --- Scroll bars --------------------------------------------------------------------------------

static int ClampScroll(int v, int visible, int total) {
    return std::clamp(v, 0, std::max(total - visible, 0));
}

int ScrolH(int panel, int bar, int event, void *, int, int *value) {
    if ((event != SB_EVENT_THUMB && event != SB_EVENT_VALUE_CHANGED) || value == nullptr)
        return 0;
    // The value the bar is about to take (thumb) or has taken (changed).
    const int v = ClampScroll(*value, visibleUnits, totalUnits);
    *value = v;
    vScroll = v;
    ScrollBar_SetAttribute(panel, bar, ATTR_SB_VALUE, v);
    gpRefresh();
    return 0;
}

int ScrolW(int panel, int bar, int event, void *, int, int *value) {
    if (event != SB_EVENT_VALUE_CHANGED)
        return 0;
    int v = 0;
    ScrollBar_GetAttribute(panel, bar, ATTR_SB_VALUE, &v);
    v = ClampScroll(v, visibleSamples, gpSlotRecordLength());
    if (value != nullptr)
        *value = v;
    firstSample = v;
    ScrollBar_SetAttribute(panel, bar, ATTR_SB_VALUE, v);
    gpRefresh();
    return 0;
}
