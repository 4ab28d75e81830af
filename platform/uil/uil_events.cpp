// Event queue, deferred calls, event sources, clock, wait cursor, mouse state,
// standard-output window and bitmaps.
#include "platform/uil/uil_internal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <thread>

namespace uil {

// ---------------------------------------------------------------------------
// Clock: kept outside Core so a reset of the model does not move time.
struct Clock {
  bool isVirtual = false;
  double virtualNow = 0.0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

static Clock &uiClock() {
  static Clock c;
  return c;
}

// Each item gets a sequence number one past the last one given. ProcessSystemEvents uses these
// numbers to run only the items queued before its pass began. Waking the view lets a blocked wait
// return for the new work.
void enqueue(QueuedItem item) {
  Core &c = core();
  item.seq = ++c.lastSeq;
  c.queue.push_back(item);
  if (c.view) c.view->wake();
}

void pollSources() {
  // Copy: a poll may add or remove sources.
  std::vector<EventSource> sources = core().sources;
  for (const EventSource &s : sources)
    if (s.poll) s.poll();
}

// Returns the smallest due time among sources that have a nextDue hook, skipping NaN answers. For
// example, answers of 2.5, NaN and 1.0 give 1.0. With no such hooks the result stays infinity.
double earliestDue() {
  double due = std::numeric_limits<double>::infinity();
  std::vector<EventSource> sources = core().sources;
  for (const EventSource &s : sources)
    if (s.nextDue) {
      double d = s.nextDue();
      if (!std::isnan(d)) due = std::min(due, d);
    }
  return due;
}

// Scroll bars are skipped here because their events go through runScrollBarEvent and use the
// separate sbCallback signature.
static void runCtrlEvent(const QueuedItem &q) {
  Control *c = findCtrl(q.a, q.b);
  if (!c) return;
  if (c->kind == VAL_KIND_SCROLL_BAR) return;
  CtrlCallbackPtr cb = c->callback;
  void *data = c->callbackData;
  if (cb) cb(q.a, q.b, q.event, data, q.data1, q.data2);
}

static void runPanelEvent(const QueuedItem &q) {
  Panel *p = findPanel(q.a);
  if (!p) return;
  PanelCallbackPtr cb = p->callback;
  void *data = p->callbackData;
  if (cb) cb(q.a, q.event, data, q.data1, q.data2);
}

// An unknown bar or item id drops the event without a call. The callback gets the menu bar's panel
// as its last argument.
static void runMenuEvent(const QueuedItem &q) {
  MenuBar *mb = findMenuBar(q.a);
  if (!mb) return;
  auto it = mb->items.find(q.b);
  if (it == mb->items.end()) return;
  MenuCallbackPtr cb = it->second.callback;
  void *data = it->second.callbackData;
  int panel = mb->panel;
  if (cb) cb(q.a, q.b, data, panel);
}

static void runToolbarEvent(const QueuedItem &q) {
  Toolbar *tb = findToolbar(q.a);
  // q.b is a 1-based index into the toolbar items, so b = 1 picks items[0]. Any index outside
  // 1..size drops the event.
  if (!tb || q.b < 1 || q.b > static_cast<int>(tb->items.size())) return;
  Control *c = findCtrl(tb->itemPanel, tb->items[static_cast<size_t>(q.b - 1)]);
  if (!c) return;
  if (c->tbCallbackType == VAL_TB_CALL_MENU_ITEM) {
    Panel *parent = findPanel(tb->parentPanel);
    // The toolbar's own menu bar is used if it is nonzero, then the parent panel's menu bar, and
    // otherwise 0.
    int menuBar = tb->menuBar ? tb->menuBar : (parent ? parent->menuBar : 0);
    // The menu callback runs at once in this pass rather than being queued again.
    runMenuEvent({.kind = QueuedKind::Menu, .a = menuBar, .b = c->tbMenuItem});
    return;
  }
  CtrlCallbackPtr cb = c->callback;
  void *data = c->callbackData;
  if (cb) cb(q.a, q.b, EVENT_COMMIT, data, 0, 0);
}

// The range is sbMin..max(sbMin, sbMax), so a reversed range collapses to sbMin. For example, min
// 10, max 5 and v 7 give 10.
static int clampBar(const Control &c, int v) {
  int hi = std::max(c.sbMin, c.sbMax);
  return std::clamp(v, c.sbMin, hi);
}

static void runScrollBarEvent(const QueuedItem &q) {
  Control *c = findCtrl(q.a, q.b);
  if (!c || c->kind != VAL_KIND_SCROLL_BAR) return;
  int notification = q.event;
  int value = clampBar(*c, q.data1);
  // For notifications other than value-changed, the callback first sees the clamped proposed value
  // and may rewrite it through the pointer. The control is then looked up again in case the
  // callback removed it.
  if (notification != SB_EVENT_VALUE_CHANGED) {
    if (ScrollBarCallbackPtr cb = c->sbCallback) cb(q.a, q.b, notification, c->callbackData, value, &value);
    c = findCtrl(q.a, q.b);
    if (!c) return;
  }
  // The value is clamped a second time because the callback's replacement may fall outside the
  // range.
  c->sbValue = clampBar(*c, value);
  notifyCtrl(q.a, q.b, ATTR_CTRL_VAL);
  // A thumb drag in progress gets its after-change notification on release.
  if (notification == SB_EVENT_THUMB) return;
  // The callback gets a copy, so anything it writes back through the pointer is not applied to
  // sbValue.
  int now = c->sbValue;
  if (ScrollBarCallbackPtr cb = c->sbCallback) cb(q.a, q.b, SB_EVENT_VALUE_CHANGED, c->callbackData, now, &now);
}

static void runItem(const QueuedItem &q) {
  switch (q.kind) {
    case QueuedKind::Ctrl: runCtrlEvent(q); break;
    case QueuedKind::Panel: runPanelEvent(q); break;
    case QueuedKind::Menu: runMenuEvent(q); break;
    case QueuedKind::Toolbar: runToolbarEvent(q); break;
    case QueuedKind::ScrollBar: runScrollBarEvent(q); break;
    case QueuedKind::Deferred:
      if (q.deferred) q.deferred(q.deferredData);
      break;
  }
}

} // namespace uil

using namespace uil;

// ---------------------------------------------------------------------------
int PostDeferredCall(DeferredCallbackPtr function, void *callbackData) {
  // Only the function must be non-null; callbackData is passed through as given.
  if (!function) return UIL_ERR_BAD_VALUE;
  enqueue({.kind = QueuedKind::Deferred, .deferred = function, .deferredData = callbackData});
  return 0;
}

int ProcessSystemEvents(void) {
  Core &c = core();
  // With work queued, paints wait for it: a click that moves a cursor and
  // the redraw its callback defers are painted once, not twice.
  if (c.view && (!c.queue.empty() || c.paintsHeldOver)) c.view->holdPaints();
  if (c.view) c.view->pumpEvents();
  pollSources();
  // With nothing queued under a virtual clock, time jumps to the earliest due source so timers
  // fire without real waiting. For example, with now 1.0 and due 3.0, virtualNow becomes 3.0 and
  // sources are polled again to see it. A due time already passed leaves the clock unchanged.
  if (c.queue.empty() && uiClock().isVirtual) {
    double due = earliestDue();
    if (std::isfinite(due) && due > uiClock().virtualNow) {
      uiClock().virtualNow = due;
      pollSources();
    }
  }
  // Only what was queued by now runs in this pass; anything queued by the
  // callbacks waits for the next pass, so a deferred call that posts itself
  // again cannot hold the caller here forever.
  uint64_t limit = c.lastSeq;
  bool ranCallback = false;
  while (!c.queue.empty() && c.queue.front().seq <= limit) {
    QueuedItem item = c.queue.front();
    c.queue.pop_front();
    // Only non-deferred items count here, so a pass that ran only deferred calls never holds
    // paints over.
    ranCallback |= item.kind != QueuedKind::Deferred;
    runItem(item);
  }
  // Held paints wait through one more pass for what a callback deferred
  // (its redraw), never longer, so input read in every pass still gets a
  // paint every other pass.
  if (c.view) {
    // Trace: in pass 1 a click callback defers a redraw, so the flag turns true and paints stay
    // held. In pass 2 paints are held again and the redraw runs; the flag was true, so it turns
    // false and the paints are released.
    c.paintsHeldOver = !c.paintsHeldOver && ranCallback && !c.queue.empty();
    if (!c.paintsHeldOver) c.view->releasePaints();
  }
  return 0;
}

int ProcessDrawEvents(void) {
  if (UilView *v = view()) v->drawEvents();
  return 0;
}

// Only records the request and code and tells the view. Loops are expected to check
// UilQuitRequested.
int QuitUserInterface(int returnCode) {
  core().quit = 1;
  core().quitCode = returnCode;
  if (UilView *v = view()) v->quitRequested(returnCode);
  return 0;
}

int UilQuitRequested(void) { return core().quit; }
int UilQuitCode(void) { return core().quitCode; }

void UilWaitForEvents(double timeoutSeconds) {
  Core &c = core();
  if (!c.queue.empty()) return;
  // A timeout that is zero, negative or NaN returns immediately.
  if (!(timeoutSeconds > 0)) return;
  double now = UilClockNow();
  double due = earliestDue();
  // The wait is the smaller of the timeout and the time to the next due source, never below zero.
  // For example, timeout 5, now 2 and due 3 wait 1 second; a due time already past gives 0 and
  // returns.
  double wait = std::min(timeoutSeconds, std::max(0.0, due - now));
  if (!(wait > 0)) return;
  if (uiClock().isVirtual) {
    // Nothing due and no limit: there is no time to move to.
    if (std::isfinite(wait)) uiClock().virtualNow += wait;
    return;
  }
  // When the view reports true, the wait is over. Otherwise the thread sleeps for the full wait,
  // as it does with no view.
  if (c.view && c.view->waitForEvents(wait)) return;
  // Without a view nothing but a due source can arrive.
  if (std::isfinite(wait)) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

// The state is normalised to 0 or 1, and the view hears only of a real change. The previous state
// is returned so callers can restore it.
int SetWaitCursor(int on) {
  int previous = core().waitCursor;
  core().waitCursor = on ? 1 : 0;
  if (previous != core().waitCursor)
    if (UilView *v = view()) v->waitCursorChanged(core().waitCursor);
  return previous;
}

int GetWaitCursorState(void) { return core().waitCursor; }

// ---------------------------------------------------------------------------
// Mouse
int GetRelativeMouseState(int panel, int control, int *x, int *y, int *leftButton, int *rightButton,
                          int *keyModifiers) {
  // The position is relative to the panel's screen origin, plus the control's offset when control
  // is nonzero. For example, pointer x 150, panel left 100 and control left 20 give x 30.
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  int top = 0, left = 0;
  UilViewPanelScreenPos(panel, &top, &left);
  if (control != 0) {
    Control *c = findCtrl(p, control);
    if (!c) return UIL_ERR_BAD_CONTROL;
    top += c->top;
    left += c->left;
  }
  const Pointer &ptr = core().pointer;
  if (x) *x = ptr.x - left;
  if (y) *y = ptr.y - top;
  if (leftButton) *leftButton = ptr.left;
  if (rightButton) *rightButton = ptr.right;
  if (keyModifiers) *keyModifiers = ptr.keys;
  return 0;
}

int GetGlobalMouseState(int *panel, int *x, int *y, int *leftButton, int *rightButton, int *keyModifiers) {
  const Pointer &ptr = core().pointer;
  // Reports 0 when the panel under the pointer no longer exists.
  if (panel) *panel = findPanel(ptr.panel) ? ptr.panel : 0;
  if (x) *x = ptr.x;
  if (y) *y = ptr.y;
  if (leftButton) *leftButton = ptr.left;
  if (rightButton) *rightButton = ptr.right;
  if (keyModifiers) *keyModifiers = ptr.keys;
  return 0;
}

// ---------------------------------------------------------------------------
// Clock and event sources
double UilClockNow(void) {
  Clock &c = uiClock();
  if (c.isVirtual) return c.virtualNow;
  // Seconds since the clock was first used.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
}

// Switching either way resets virtual time to 0; the real-time start is left unchanged.
void UilClockSetVirtual(int on) {
  Clock &c = uiClock();
  c.isVirtual = on != 0;
  c.virtualNow = 0.0;
}

void UilClockAdvance(double seconds) {
  // Ignored in real mode and for non-positive or NaN amounts.
  if (uiClock().isVirtual && seconds > 0) uiClock().virtualNow += seconds;
}

int Delay(double seconds) {
  if (!(seconds > 0)) return 0;
  // Virtual mode advances the clock instead of sleeping, so waits in tests cost no real time.
  if (uiClock().isVirtual) UilClockAdvance(seconds);
  else std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 0;
}

double Timer(void) { return UilClockNow(); }

// poll is required and nextDue is optional. Ids come from a counter, so removing a source does not
// free its id for reuse.
int UilAddEventSource(UilEventSourcePoll poll, UilEventSourceNextDue nextDue) {
  if (!poll) return UIL_ERR_BAD_VALUE;
  EventSource s;
  s.id = core().nextSource++;
  s.poll = poll;
  s.nextDue = nextDue;
  core().sources.push_back(s);
  return s.id;
}

int UilRemoveEventSource(int id) {
  auto &v = core().sources;
  auto it = std::find_if(v.begin(), v.end(), [id](const EventSource &s) { return s.id == id; });
  if (it == v.end()) return UIL_ERR_BAD_HANDLE;
  // Polls iterate a copy, so a source removed during a poll may still be polled once in that pass.
  v.erase(it);
  return 0;
}

// ---------------------------------------------------------------------------
// Standard-output window
int UilStdoutWrite(const char *text) {
  if (!text) return UIL_ERR_BAD_VALUE;
  // The text is always appended. An empty string still reports a change to the view but does not
  // show the window.
  core().stdoutText += text;
  // The window opens (and comes to the front) whenever the program writes to it.
  if (*text) core().stdoutVisible = 1;
  if (UilView *v = view()) {
    v->stdoutChanged();
    if (*text) v->stdoutWindowShown(1);
  }
  return 0;
}

int UilPrintf(const char *format, ...) {
  if (!format) return UIL_ERR_BAD_VALUE;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first call, with a null buffer, measures the length. It uses the copy because a va_list
  // consumed by one vsnprintf cannot be reused.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return UIL_ERR_BAD_VALUE;
  }
  // One extra byte holds the terminator that vsnprintf writes; it is trimmed off afterwards.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(n));
  UilStdoutWrite(text.c_str());
  return n;
}

// The pointer refers to the stored string, so a later write or clear can invalidate it.
const char *UilStdoutText(void) { return core().stdoutText.c_str(); }

void UilStdoutClear(void) {
  core().stdoutText.clear();
  if (UilView *v = view()) v->stdoutChanged();
}

int UilViewStdoutShown(void) { return core().stdoutVisible; }

int UilShowStdoutWindow(int visible) {
  core().stdoutVisible = visible ? 1 : 0;
  if (UilView *v = view()) v->stdoutWindowShown(core().stdoutVisible);
  return 0;
}

// ---------------------------------------------------------------------------
// Bitmaps and clipboard
int GetCtrlDisplayBitmap(int panel, int control, int includeLabel, int *bitmap) {
  Control *c = findCtrl(panel, control);
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  if (!c) return UIL_ERR_BAD_CONTROL;
  if (!bitmap) return UIL_ERR_BAD_VALUE;
  // The bitmap starts with the control's size and no pixels. The view's grab replaces it only if
  // the grab succeeds and the pixel count equals w times h; for example, 40x10 needs 400 pixels.
  Bitmap b;
  b.width = c->width;
  b.height = c->height;
  if (UilView *v = view()) {
    int w = 0, h = 0;
    std::vector<unsigned int> px;
    if (v->grabControl(panel, control, includeLabel, &w, &h, &px) &&
        px.size() == static_cast<size_t>(w) * static_cast<size_t>(h)) {
      b.width = w;
      b.height = h;
      b.pixels = std::move(px);
    }
  }
  // The handle comes from a counter, and the bitmap stays stored until DiscardBitmap erases it.
  int handle = core().nextBitmap++;
  core().bitmaps[handle] = std::move(b);
  *bitmap = handle;
  return 0;
}

int ClipboardPutBitmap(int bitmap) {
  auto it = core().bitmaps.find(bitmap);
  if (it == core().bitmaps.end()) return UIL_ERR_BAD_HANDLE;
  // The count rises even when no view is attached.
  ++core().clipboardCount;
  if (UilView *v = view()) v->clipboardBitmap(it->second.width, it->second.height, it->second.pixels);
  return 0;
}

int DiscardBitmap(int bitmap) {
  return core().bitmaps.erase(bitmap) ? 0 : UIL_ERR_BAD_HANDLE;
}

int GetBitmapInfo(int bitmap, int *width, int *height, const unsigned int **pixels) {
  auto it = core().bitmaps.find(bitmap);
  if (it == core().bitmaps.end()) return UIL_ERR_BAD_HANDLE;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  // pixels is null when the bitmap has none, as with one made without a view.
  if (pixels) *pixels = it->second.pixels.empty() ? nullptr : it->second.pixels.data();
  return 0;
}
