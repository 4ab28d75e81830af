// Headless driver of the user-interface core for tests.
#include "platform/uil/uil_test.h"

#include "platform/uil/uil_internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>

namespace {

// One scripted popup. An empty fragment matches any title or message.
struct Expectation {
  UilPopupKind kind;
  UilPopupAnswer answer;
  std::string titleContains, messageContains;
};

// Used only to word failure messages. The final return covers values outside the listed kinds.
const char *kindName(UilPopupKind k) {
  switch (k) {
    case UilPopupKind::Message: return "MessagePopup";
    case UilPopupKind::Confirm: return "ConfirmPopup";
    case UilPopupKind::Prompt: return "PromptPopup";
    case UilPopupKind::FileSelect: return "FileSelectPopup";
    case UilPopupKind::WaveformGraph: return "WaveformGraphPopup";
    case UilPopupKind::Menu: return "RunPopupMenu";
  }
  return "popup";
}

// The kind must be equal, and each non-empty fragment must appear somewhere in the request's text
// as a substring.
bool matches(const Expectation &e, const UilPopupRequest &r) {
  if (e.kind != r.kind) return false;
  if (!e.titleContains.empty() && r.title.find(e.titleContains) == std::string::npos) return false;
  if (!e.messageContains.empty() && r.message.find(e.messageContains) == std::string::npos) return false;
  return true;
}

// Answers popups from a script consumed front to back. Only the front entry is compared, so popups
// must arrive in the order they were scripted.
class HeadlessView : public UilView {
 public:
  std::deque<Expectation> script;
  std::vector<UilTestPopupRecord> log;
  bool failOnUnexpected = true;

  UilPopupAnswer popup(const UilPopupRequest &request) override {
    UilTestPopupRecord rec;
    rec.request = request;
    // A mismatch leaves the front entry in place, so a later popup can still match it.
    if (!script.empty() && matches(script.front(), request)) {
      rec.answer = script.front().answer;
      script.pop_front();
    } else {
      rec.expected = false;
      // Unscripted prompts are answered as cancelled, and every other kind gets result 0.
      rec.answer.result = request.kind == UilPopupKind::Prompt ? UIL_ERR_CANCELLED : 0;
      if (failOnUnexpected) {
        std::string expected = script.empty() ? std::string("no popup") : kindName(script.front().kind);
        ADD_FAILURE() << "unexpected " << kindName(request.kind) << " (title \"" << request.title << "\", message \""
                      << request.message << "\"); expected " << expected;
      }
    }
    // Every popup is logged, whether it was expected or not, until the log is cleared.
    log.push_back(rec);
    return rec.answer;
  }
};

// One static view, so UilTestReset reinstalls the same object and the log and script live until
// they are cleared.
HeadlessView &headless() {
  static HeadlessView v;
  return v;
}

int afterInput(int result) {
  // Runs one ProcessSystemEvents pass only when the feed call succeeded. Errors are returned with
  // nothing processed.
  if (result == 0) ProcessSystemEvents();
  return result;
}

// Sets the pointer over (x, y) of the control, with the buttons the event implies.
void pointAt(int panel, int control, int x, int y, int event) {
  int top = 0, left = 0;
  UilViewPanelScreenPos(panel, &top, &left);
  if (uil::Control *c = uil::findCtrl(panel, control)) {
    top += c->top;
    left += c->left;
  }
  int leftButton = event == EVENT_LEFT_CLICK || event == EVENT_LEFT_DOUBLE_CLICK || event == EVENT_VAL_CHANGED;
  int rightButton = event == EVENT_RIGHT_CLICK || event == EVENT_RIGHT_DOUBLE_CLICK;
  UilFeedPointer(panel, left + x, top + y, leftButton, rightButton, 0);
}

// Event data of mouse events: y and x relative to the panel.
void panelPos(int panel, int control, int x, int y, int *py, int *px) {
  *py = y;
  *px = x;
  // An unknown control leaves the given offsets as they are, relative to the panel.
  if (uil::Control *c = uil::findCtrl(panel, control)) {
    *py += c->top;
    *px += c->left;
  }
}

} // namespace

void UilTestReset(void) {
  // The core is reset first; it keeps whatever view was installed, and UilSetView below then
  // installs the headless view.
  uil::resetCore();
  UilClockSetVirtual(1);
  HeadlessView &v = headless();
  v.script.clear();
  v.log.clear();
  v.failOnUnexpected = true;
  UilSetView(&v);
}

int UilTestDrain(int maxPasses) {
  int passes = 0;
  // Stops when the queue is empty or the cap is reached, which bounds callbacks that keep
  // queueing. A maxPasses of 0 or less runs no pass.
  while (UilPendingCount() > 0 && passes < maxPasses) {
    ProcessSystemEvents();
    ++passes;
  }
  return passes;
}

void UilTestExpectPopup(UilPopupKind kind, int result, const std::string &text, const std::string &titleContains,
                        const std::string &messageContains) {
  Expectation e;
  e.kind = kind;
  e.answer.result = result;
  e.answer.text = text;
  e.titleContains = titleContains;
  e.messageContains = messageContains;
  // Appended to the back, so expectations are consumed in the order they were added.
  headless().script.push_back(e);
}

void UilTestExpectMessage(const std::string &titleContains, const std::string &messageContains) {
  UilTestExpectPopup(UilPopupKind::Message, 0, "", titleContains, messageContains);
}

void UilTestExpectConfirm(int yes, const std::string &titleContains, const std::string &messageContains) {
  // Any non-zero yes becomes the answer 1.
  UilTestExpectPopup(UilPopupKind::Confirm, yes ? 1 : 0, "", titleContains, messageContains);
}

void UilTestExpectPrompt(const std::string &answer, int cancelled) {
  // A cancelled prompt answers UIL_ERR_CANCELLED but still carries the given text.
  UilTestExpectPopup(UilPopupKind::Prompt, cancelled ? UIL_ERR_CANCELLED : 0, answer);
}

void UilTestExpectFileSelect(int result, const std::string &path) {
  UilTestExpectPopup(UilPopupKind::FileSelect, result, path);
}

void UilTestExpectPopupMenu(int chosenItem) { UilTestExpectPopup(UilPopupKind::Menu, chosenItem); }

int UilTestExpectedPopupsLeft(void) { return static_cast<int>(headless().script.size()); }
const std::vector<UilTestPopupRecord> &UilTestPopupLog(void) { return headless().log; }
void UilTestClearPopupLog(void) { headless().log.clear(); }
void UilTestFailOnUnexpectedPopup(bool fail) { headless().failOnUnexpected = fail; }

// ---------------------------------------------------------------------------
std::vector<int> UilTestFindPanels(const char *fileName, int resourceId) {
  std::vector<int> out;
  std::string name = uil::resolveFileName(fileName);
  // Names are resolved the same way loading resolves them before comparing, and the view's panel
  // order decides which match comes first. Panels that carry a toolbar are skipped.
  for (int h : UilViewPanels()) {
    uil::Panel *p = uil::findPanel(h);
    if (p && !p->toolbar && p->fileName == name && p->resourceId == resourceId) out.push_back(h);
  }
  return out;
}

int UilTestFindPanel(const char *fileName, int resourceId) {
  std::vector<int> v = UilTestFindPanels(fileName, resourceId);
  return v.empty() ? 0 : v.front();
}

int UilTestFindToolbar(const char *description) {
  // Returns the first toolbar, in table order, whose description lookup succeeds.
  for (auto &kv : uil::core().toolbars) {
    int panel = 0, ctrl = 0;
    if (Toolbar_GetCtrlFromDescription(kv.first, description, &panel, &ctrl) == 0) return kv.first;
  }
  return 0;
}

int UilTestFindMenuBar(const char *fileName, int menuBarId) {
  std::string name = uil::resolveFileName(fileName);
  for (auto &kv : uil::core().menuBars)
    if (kv.second->fileName == name && kv.second->resourceId == menuBarId) return kv.first;
  return 0;
}

// ---------------------------------------------------------------------------
int UilTestCommit(int panel, int control) { return afterInput(UilFeedCtrlEvent(panel, control, EVENT_COMMIT, 0, 0)); }

// Stops at the first non-zero result. The value-changed and commit events are both queued before
// the single pass runs, so callbacks see them in that order.
static int valueThenCommit(int result, int panel, int control) {
  if (result) return result;
  result = UilFeedCtrlEvent(panel, control, EVENT_VAL_CHANGED, 0, 0);
  if (result) return result;
  return afterInput(UilFeedCtrlEvent(panel, control, EVENT_COMMIT, 0, 0));
}

int UilTestSetValue(int panel, int control, double value) {
  return valueThenCommit(UilFeedCtrlValue(panel, control, value), panel, control);
}

int UilTestSetText(int panel, int control, const char *text) {
  return valueThenCommit(UilFeedCtrlText(panel, control, text), panel, control);
}

int UilTestSetIndex(int panel, int control, int index) {
  return valueThenCommit(UilFeedCtrlIndex(panel, control, index), panel, control);
}

int UilTestToggle(int panel, int control) {
  uil::Control *c = uil::findCtrl(panel, control);
  if (!c) return UIL_ERR_BAD_CONTROL;
  // Any non-zero value becomes 0 and zero becomes 1. Going through UilTestSetValue also queues the
  // value-changed and commit events.
  return UilTestSetValue(panel, control, c->num != 0.0 ? 0.0 : 1.0);
}

int UilTestMouse(int panel, int control, int event, int x, int y) {
  // The control is checked first, so an unknown control leaves the pointer where it was.
  if (!uil::findCtrl(panel, control)) return UIL_ERR_BAD_CONTROL;
  pointAt(panel, control, x, y, event);
  int py, px;
  panelPos(panel, control, x, y, &py, &px);
  return afterInput(UilFeedCtrlEvent(panel, control, event, py, px));
}

int UilTestRightClick(int panel, int control, int x, int y) {
  return UilTestMouse(panel, control, EVENT_RIGHT_CLICK, x, y);
}

int UilTestGraphMouse(int panel, int control, int event, int x, int y) {
  int error = 0;
  uil::Graph *g = uil::findGraph(panel, control, &error);
  if (!g) return error;
  // Offsets by the plot area's origin, so (0, 0) is its top-left corner. Errors from findGraph are
  // returned as they are.
  return UilTestMouse(panel, control, event, x + g->plotLeft, y + g->plotTop);
}

int UilTestMoveGraphCursor(int panel, int control, int cursor, double x, double y, bool commit) {
  int r = UilFeedGraphCursor(panel, control, cursor, x, y);
  if (r) return r;
  r = UilFeedCtrlEvent(panel, control, EVENT_VAL_CHANGED, 0, 0);
  if (r) return r;
  if (commit) {
    r = UilFeedCtrlEvent(panel, control, EVENT_COMMIT, 0, 0);
    if (r) return r;
  }
  // When commit is false the cursor stays dragged without a commit event. A pass still runs
  // whenever the feeds succeeded.
  return afterInput(0);
}

int UilTestKey(int panel, int control, int keyCode) {
  return afterInput(UilFeedCtrlEvent(panel, control, EVENT_KEYPRESS, keyCode, 0));
}

int UilTestFocus(int panel, int control) {
  uil::Panel *p = uil::findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (control != 0 && !uil::findCtrl(p, control)) return UIL_ERR_BAD_CONTROL;
  int window = panel;
  // Climbs the parent chain to the topmost panel it can find. For example, child 3 of panel 2,
  // whose parent cannot be found, gives window 2.
  for (uil::Panel *up = p; up; up = uil::findPanel(up->parent)) window = up->handle;
  UilFeedActivePanel(window);
  // With control 0 only the window is activated, and one pass runs.
  if (control == 0) return afterInput(0);
  int old = p->activeCtrl;
  // The old control gets lost-focus only if it differs from the new one and still exists; its
  // event data names the new control. Got-focus then carries the old control, which is 0 when
  // there was none.
  if (old && old != control && uil::findCtrl(p, old)) UilFeedCtrlEvent(panel, old, EVENT_LOST_FOCUS, control, 0);
  UilFeedActiveCtrl(panel, control);
  return afterInput(UilFeedCtrlEvent(panel, control, EVENT_GOT_FOCUS, old, 0));
}

int UilTestMenu(int menuBar, int menuItem) { return afterInput(UilFeedMenuItem(menuBar, menuItem)); }

int UilTestClose(int panel) { return afterInput(UilFeedPanelEvent(panel, EVENT_CLOSE, 0, 0)); }

int UilTestPanelSize(int panel, int width, int height) {
  uil::Panel *p = uil::findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  // Keeps the current position and passes width before height, unlike SetPanelSize.
  return afterInput(UilFeedPanelGeometry(panel, p->top, p->left, width, height));
}

int UilTestPanelMove(int panel, int top, int left) {
  uil::Panel *p = uil::findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  return afterInput(UilFeedPanelGeometry(panel, top, left, p->width, p->height));
}

int UilTestToolbar(int toolbar, int value) {
  // A negative value reads item 1's current state and flips it. Only item 1 is ever pressed.
  if (value < 0) {
    int now = 0;
    int r = Toolbar_GetItemVal(toolbar, 1, &now);
    if (r) return r;
    value = now ? 0 : 1;
  }
  return afterInput(UilFeedToolbarItem(toolbar, 1, value));
}

int UilTestScroll(int panel, int bar, int notification, int proposedValue) {
  return afterInput(UilFeedScrollBar(panel, bar, notification, proposedValue));
}

void UilTestPointer(int panel, int screenX, int screenY, int leftButton, int rightButton) {
  // Only moves the pointer state; no pass runs.
  UilFeedPointer(panel, screenX, screenY, leftButton, rightButton, 0);
}

// ---------------------------------------------------------------------------
double UilTestValue(int panel, int control) {
  double v = NAN;
  // Any error reads as NaN, so callers must test with isnan rather than compare.
  if (GetCtrlVal(panel, control, &v) != 0) return NAN;
  return v;
}

std::string UilTestText(int panel, int control) {
  uil::Control *c = uil::findCtrl(panel, control);
  if (!c) return {};
  if (uil::isTextKind(c->kind)) return c->text;
  // An index outside the item list returns empty. String-valued lists return the item's value, and
  // all others return its label.
  if (uil::isListKind(c->kind) && c->index >= 0 && c->index < static_cast<int>(c->items.size()))
    return c->dataType == VAL_STRING ? c->items[static_cast<size_t>(c->index)].str
                                     : c->items[static_cast<size_t>(c->index)].label;
  return {};
}

int UilTestAttr(int panel, int control, int attribute) {
  int v = 0;
  // INT_MIN marks an error, so it cannot be told apart from a stored INT_MIN.
  return GetCtrlAttribute(panel, control, attribute, &v) == 0 ? v : INT_MIN;
}

double UilTestAttrDouble(int panel, int control, int attribute) {
  double v = 0;
  return GetCtrlAttribute(panel, control, attribute, &v) == 0 ? v : NAN;
}

std::string UilTestAttrText(int panel, int control, int attribute) {
  uil::Control *c = uil::findCtrl(panel, control);
  if (!c) return {};
  switch (attribute) {
    case ATTR_LABEL_TEXT: return c->label;
    case ATTR_ON_TEXT: return c->onText;
    case ATTR_OFF_TEXT: return c->offText;
    case ATTR_IMAGE_FILE: return c->imageFile;
    case ATTR_CALLBACK_NAME: return c->callbackName;
    case ATTR_CONSTANT_NAME: return c->constName;
    case ATTR_CTRL_VAL: return UilTestText(panel, control);
    default: break;
  }
  // Axis names are read only for controls that have a graph. Any other attribute returns empty.
  if (c->graph) {
    if (attribute == ATTR_XNAME) return c->graph->xAxis.name;
    if (attribute == ATTR_YNAME) return c->graph->yLeft.name;
    if (attribute == ATTR_YRIGHT_NAME) return c->graph->yRight.name;
  }
  return {};
}

int UilTestPanelAttr(int panel, int attribute) {
  int v = 0;
  return GetPanelAttribute(panel, attribute, &v) == 0 ? v : INT_MIN;
}

std::string UilTestPanelTitle(int panel) {
  uil::Panel *p = uil::findPanel(panel);
  return p ? p->title : std::string();
}

std::vector<UilListItemInfo> UilTestListItems(int panel, int control) {
  UilCtrlInfo info;
  // An empty list when the view cannot describe the control.
  if (!UilViewCtrl(panel, control, &info)) return {};
  return info.items;
}

UilCtrlInfo UilTestCtrl(int panel, int control) {
  UilCtrlInfo info;
  // The return value is ignored, so a failed lookup yields a default-constructed info.
  UilViewCtrl(panel, control, &info);
  return info;
}

UilPanelInfo UilTestPanel(int panel) {
  UilPanelInfo info;
  UilViewPanel(panel, &info);
  return info;
}

UilGraphInfo UilTestGraph(int panel, int control) {
  UilGraphInfo info;
  UilViewGraph(panel, control, &info);
  return info;
}

std::vector<UilPlotInfo> UilTestPlots(int panel, int control) {
  std::vector<UilPlotInfo> out;
  UilGraphInfo g = UilTestGraph(panel, control);
  // Copies only plots not marked for delayed deletion.
  for (auto &p : g.plots)
    if (!p->pendingDelete) out.push_back(*p);
  return out;
}

int UilTestMenuChecked(int menuBar, int menuItem) {
  int v = 0;
  // Any error from GetMenuBarAttribute reads as -1, not only a missing item.
  return GetMenuBarAttribute(menuBar, menuItem, ATTR_CHECKED, &v) == 0 ? v : -1;
}

bool UilTestMenuItemExists(int menuBar, int menuItem) {
  uil::MenuBar *mb = uil::findMenuBar(menuBar);
  return mb && mb->items.count(menuItem) > 0;
}

std::string UilTestStdout(void) { return UilStdoutText(); }
int UilTestWaitCursor(void) { return GetWaitCursorState(); }
// Reads the core's counter directly, so it restarts at whatever resetCore's default Core holds.
int UilTestClipboardBitmaps(void) { return uil::core().clipboardCount; }
