// Helpers shared by the graph panel's files (gp, gp_cursors, gp_zoom,
// gp_scroll): the time axis of the current timing slot, the tool states and
// the trace gain and offset, so that every file reads the view the same way.
#pragma once

#include "app/telvik.h"

bool gpTechMode(void);             // operating mode 2: no measuring cursors
bool gpUndoOn(void);               // "Отмена": display offsets ignored
bool gpScaleOn(void);              // "Шкала": every trace scaled to the active range
double gpSampleInterval(void);     // dt of the current timing slot
long gpFirstSampleIndex(void);     // t0: x0 / dt truncated toward zero
int gpSlotRecordLength(void);      // record length of the current timing slot
double gpOff(void);                // 0 while "Отмена" is on, else viewOffset
double gpWindowStartTime(void);    // T0 = dt * (t0 + firstSample)
double gpVisibleTop(void);         // Y at the top of the visible range
double gpVisibleBottom(void);      // Y at the bottom of the visible range
double gpTraceGain(const ChannelRec *ch);
double gpTraceOffset(const ChannelRec *ch);

// One channel's sample at an absolute index, the index clamped into the
// channel's record (0 when it has no samples), so that a stale cursor or an
// index past the plotted samples never reads outside the buffer.
double gpSampleAt(const ChannelRec *ch, long long index);

// Offset of a time from the window start in samples, rounded to the nearest
// integer and kept far inside the int range.
int gpSamplesFromWindowStart(double time);

// Scroll bars: maximum, then value, then page (the bar clamps its value to
// the maximum); no effect before the bars exist.
void gpSetHorizontalBar(int page);
void gpSetVerticalBar(int page);

// Panel whose graph holds the lens being dragged (0: none), so that a lens
// is drawn, deleted and applied only on the graph where it was started.
extern int lensPanel;
// A left click starts a lens (no rectangle yet, no size); each drag step
// redraws the rectangle and sets Wbar and Hbar; the end removes the rectangle
// and forgets the size, so a later commit without a drag changes nothing.
void gpStartLens(int panel, int sample, int unit, double x, double y);
void gpDragLens(int sample, int unit, double x, double y);
void gpDeleteLens(void);
void gpEndLens(void);
// After a full redraw of the graph on `panel` deleted its plots: the
// rectangle of a lens being dragged there is drawn again, on top.
void gpRedrawLens(int panel);
// The mouse was released on the graph on `panel`: the drag is over, so
// redraws no longer bring the rectangle back. A release that does not end the
// lens (outside the plot area, under the wait cursor) leaves the rectangle as
// drawn until the next full redraw, and the lens waits for a later commit.
void gpReleaseLens(int panel);
// The rectangle of a finished lens: its corner nearest the record's start and
// the extent's top, in samples and units from the drag's frame, and its size.
struct LensRect {
    int left, upper, width, height;
};
// Ends the lens dragged to (sample, unit) and gives its rectangle; false when
// it has no area (a click without a drag), which changes nothing.
bool gpTakeLens(int sample, int unit, LensRect &lens);
// Shows a lens's window: its size, starting at sample `first` (kept inside the
// record) and unit `top`; the bars follow and the graph is redrawn.
void gpShowLensWindow(const LensRect &lens, int first, int top);

// Re-places both measuring cursors from their stored times and lets the strip
// markers follow the cursor tools (full redraw and tool switch).
void gpPlaceCursors(void);
