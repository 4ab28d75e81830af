// Panels and the core's object tables.
#include "platform/uil/uil_internal.h"

#include <algorithm>
#include <cstring>

namespace uil {

// The core is a function-local static, so it is built on first use and every accessor in this file
// reaches the same instance.
Core &core() {
  static Core instance;
  return instance;
}

// Returns null when no view is installed, so each notify helper below checks the result before
// calling into the view.
UilView *view() { return core().view; }

void resetCore() {
  Core &c = core();
  UilView *v = c.view;
  c.view = nullptr; // a reset is not a sequence of changes the view should see
  // Assigning a default Core replaces every table and field at once. The view pointer saved above
  // is put back afterwards, so the installed view stays installed across a reset.
  c = Core{};
  c.view = v;
}

// Uses find rather than operator[], so looking up an unknown handle returns null and never creates
// an empty entry.
Panel *findPanel(int handle) {
  auto &m = core().panels;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

// A null panel yields null, which lets the two-handle overload below chain findPanel into this one
// without its own check.
Control *findCtrl(Panel *p, int control) {
  if (!p) return nullptr;
  auto it = p->controls.find(control);
  return it == p->controls.end() ? nullptr : it->second.get();
}

Control *findCtrl(int panel, int control) { return findCtrl(findPanel(panel), control); }

MenuBar *findMenuBar(int handle) {
  auto &m = core().menuBars;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

Toolbar *findToolbar(int handle) {
  auto &m = core().toolbars;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

// Only a notification. Nothing happens when no view is installed, and the core's state is already
// updated by the time this is called.
void notifyCtrl(int panel, int control, int attribute) {
  if (UilView *v = view()) v->ctrlChanged(panel, control, attribute);
}

static void notifyPanel(int panel, int attribute) {
  if (UilView *v = view()) v->panelChanged(panel, attribute);
}

void addControlToPanel(Panel &p, std::unique_ptr<Control> c) {
  int id = c->id;
  // Keeps nextCtrlId one past the largest id added so far. For example, adding ids 3 and then 1 to
  // a fresh panel leaves it at 4 (or at its earlier value if that was larger).
  p.nextCtrlId = std::max(p.nextCtrlId, id + 1);
  p.zorder.push_back(id); // later controls lie behind the earlier ones
  p.controls[id] = std::move(c);
}

// A size change made by the program reaches the panel callback as a panel-size
// event, as one made by the operator does; the layout code relies on it.
void queuePanelSizeEvent(Panel &p) {
  // Without a callback nobody would receive the event, so nothing is queued.
  if (!p.callback) return;
  // Scans the queue so that each panel has at most one pending panel-size event. Several size
  // changes made before the next ProcessSystemEvents pass collapse into one event.
  for (const QueuedItem &q : core().queue)
    if (q.kind == QueuedKind::Panel && q.a == p.handle && q.event == EVENT_PANEL_SIZE) return;
  enqueue({.kind = QueuedKind::Panel, .a = p.handle, .event = EVENT_PANEL_SIZE});
}

// Discards depth-first, children before their parent. It does nothing for an unknown handle.
void discardPanelTree(int handle) {
  Panel *p = findPanel(handle);
  if (!p) return;
  // Copies the child list because each child's discard removes that child from this vector.
  // Iterating the original while it shrinks would skip entries or invalidate the iterator.
  std::vector<int> children = p->children;
  for (int child : children) discardPanelTree(child);
  // Looks the panel up again instead of trusting the earlier pointer, because child discards and
  // view calls ran in between. It stops if the panel is already gone.
  p = findPanel(handle);
  if (!p) return;
  if (UilView *v = view()) v->panelDiscarded(handle);
  // A panel's toolbar is removed from the core's toolbar table and reported to the view together
  // with the panel, and its menu bar is discarded as well.
  if (p->toolbar) {
    int tb = p->toolbar;
    core().toolbars.erase(tb);
    if (UilView *v = view()) v->toolbarDiscarded(tb);
  }
  if (p->menuBar) discardMenuBarInternal(p->menuBar);
  // Unlinks this handle from its parent's child list, but only when the parent can still be found.
  if (Panel *parent = findPanel(p->parent)) {
    auto &ch = parent->children;
    ch.erase(std::remove(ch.begin(), ch.end(), handle), ch.end());
  }
  // Clears every core reference to the handle, so neither the active panel nor the pointer's panel
  // is left naming a removed handle.
  Core &c = core();
  c.panelOrder.erase(std::remove(c.panelOrder.begin(), c.panelOrder.end(), handle), c.panelOrder.end());
  if (c.activePanel == handle) c.activePanel = 0;
  if (c.pointer.panel == handle) c.pointer.panel = 0;
  // Erasing destroys the panel, so p must not be used after this line. That is why this step comes
  // last.
  c.panels.erase(handle);
}

// Range check that runs before anything is stored. Sizes must be non-negative, for example
// ATTR_WIDTH -1 is rejected. Scroll bars accept only the two listed values, and any attribute not
// listed accepts every int.
static bool intAttrFits(int attribute, int value) {
  switch (attribute) {
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
    case ATTR_MIN_WIDTH:
    case ATTR_MIN_HEIGHT:
      return value >= 0;
    case ATTR_SCROLL_BARS:
      return value == VAL_NO_SCROLL_BARS || value == VAL_VERT_SCROLL_BAR;
    default:
      return true;
  }
}

} // namespace uil

using namespace uil;

// ---------------------------------------------------------------------------
int LoadPanel(int parentPanel, const char *fileName, int panelId) {
  return loadPanelFromFile(parentPanel, fileName, panelId);
}

int DiscardPanel(int panel) {
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  discardPanelTree(panel);
  return 0;
}

// Only a top-level panel (parent 0) becomes the active panel. Showing a child panel leaves the
// active panel unchanged. Unlike SetActivePanel, this does not send activePanelChanged.
int DisplayPanel(int panel) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  p->visible = 1;
  if (p->parent == 0) core().activePanel = panel;
  if (UilView *v = view()) v->panelShown(panel);
  return 0;
}

int HidePanel(int panel) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  p->visible = 0;
  // Hiding clears the active panel only when it is this panel, and no other panel is chosen in its
  // place.
  if (core().activePanel == panel) core().activePanel = 0;
  if (UilView *v = view()) v->panelHidden(panel);
  return 0;
}

int SetPanelAttribute(int panel, int attribute, int value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (!intAttrFits(attribute, value)) return UIL_ERR_BAD_VALUE;
  // The flag is set only when the stored size actually differs. Setting the same width again still
  // notifies the view but queues no panel-size event.
  bool sizeChanged = false;
  switch (attribute) {
    case ATTR_TOP: p->top = value; break;
    case ATTR_LEFT: p->left = value; break;
    case ATTR_WIDTH: sizeChanged = p->width != value; p->width = value; break;
    case ATTR_HEIGHT: sizeChanged = p->height != value; p->height = value; break;
    // Returns through DisplayPanel or HidePanel so the active-panel bookkeeping and view calls
    // happen there. It skips the notifyPanel call at the end of this function.
    case ATTR_VISIBLE: return value ? DisplayPanel(panel) : HidePanel(panel);
    case ATTR_SCROLL_BARS: p->scrollBars = value; break;
    case ATTR_MIN_WIDTH: p->minWidth = value; break;
    case ATTR_MIN_HEIGHT: p->minHeight = value; break;
    case ATTR_FRAME_VISIBLE: p->frameVisible = value ? 1 : 0; break;
    case ATTR_BACKCOLOR: p->backColor = value; break;
    // An int 0, such as a literal 0 passed for a pointer attribute, is accepted and forwarded to
    // the void* overload as null. Any other int is a type error.
    case ATTR_CALLBACK_DATA:
    case ATTR_CALLBACK_FUNCTION_POINTER:
      if (value != 0) return UIL_ERR_TYPE;
      return SetPanelAttribute(panel, attribute, static_cast<void *>(nullptr));
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  // The view is notified before the size event is queued.
  notifyPanel(panel, attribute);
  if (sizeChanged) queuePanelSizeEvent(*p);
  return 0;
}

int SetPanelAttribute(int panel, int attribute, const char *value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (!value) return UIL_ERR_BAD_VALUE;
  // Title is the only string attribute that can be set. A null string is rejected before the
  // attribute is checked, and the text is copied into the panel.
  if (attribute != ATTR_TITLE) return UIL_ERR_BAD_ATTRIBUTE;
  p->title = value;
  notifyPanel(panel, attribute);
  return 0;
}

int SetPanelAttribute(int panel, int attribute, void *value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  switch (attribute) {
    // Pointer attributes are stored without notifying the view.
    case ATTR_CALLBACK_DATA: p->callbackData = value; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
      p->callback = reinterpret_cast<PanelCallbackPtr>(value);
      // A function pointer set this way clears the recorded callback name, so ATTR_CALLBACK_NAME
      // then reads back empty.
      p->callbackName.clear();
      return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

int SetPanelAttribute(int panel, int attribute, PanelCallbackPtr value) {
  if (attribute != ATTR_CALLBACK_FUNCTION_POINTER) return UIL_ERR_BAD_ATTRIBUTE;
  // The typed callback overload funnels through the void* overload after checking that the
  // attribute is the function pointer.
  return SetPanelAttribute(panel, attribute, reinterpret_cast<void *>(value));
}

int GetPanelAttribute(int panel, int attribute, int *value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_TOP: *value = p->top; break;
    case ATTR_LEFT: *value = p->left; break;
    case ATTR_WIDTH: *value = p->width; break;
    case ATTR_HEIGHT: *value = p->height; break;
    case ATTR_VISIBLE: *value = p->visible; break;
    case ATTR_SCROLL_BARS: *value = p->scrollBars; break;
    case ATTR_MIN_WIDTH: *value = p->minWidth; break;
    case ATTR_MIN_HEIGHT: *value = p->minHeight; break;
    case ATTR_PANEL_PARENT: *value = p->parent; break;
    case ATTR_PANEL_MENU_BAR: *value = p->menuBar; break;
    case ATTR_FRAME_VISIBLE: *value = p->frameVisible; break;
    case ATTR_PANEL_RESOURCE_ID: *value = p->resourceId; break;
    case ATTR_BACKCOLOR: *value = p->backColor; break;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  return 0;
}

int GetPanelAttribute(int panel, int attribute, char *value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (!value) return UIL_ERR_BAD_VALUE;
  const std::string *s = nullptr;
  switch (attribute) {
    case ATTR_TITLE: s = &p->title; break;
    case ATTR_CONSTANT_NAME: s = &p->constName; break;
    case ATTR_CALLBACK_NAME: s = &p->callbackName; break;
    // Non-string attributes go to the void* dispatcher, which routes them to the void** or int
    // overload. The three string attributes never reach it from here, so the two functions do not
    // loop.
    default: return GetPanelAttribute(panel, attribute, static_cast<void *>(value));
  }
  // Copies the whole string plus its terminator, with no length limit. The caller's buffer must
  // hold at least size()+1 bytes.
  std::memcpy(value, s->c_str(), s->size() + 1);
  return 0;
}

int GetPanelAttribute(int panel, int attribute, void **value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_CALLBACK_DATA: *value = p->callbackData; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER: *value = reinterpret_cast<void *>(p->callback); return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

// Dispatches on the attribute rather than the pointer type. The int overload handles every
// remaining attribute and reports unknown ones as bad attributes.
int GetPanelAttribute(int panel, int attribute, void *value) {
  switch (attribute) {
    case ATTR_TITLE:
    case ATTR_CONSTANT_NAME:
    case ATTR_CALLBACK_NAME: return GetPanelAttribute(panel, attribute, static_cast<char *>(value));
    case ATTR_CALLBACK_DATA:
    case ATTR_CALLBACK_FUNCTION_POINTER: return GetPanelAttribute(panel, attribute, static_cast<void **>(value));
    default: return GetPanelAttribute(panel, attribute, static_cast<int *>(value));
  }
}

// Stores any position without validation and queues no event. The view hears about top first, then
// left.
int SetPanelPos(int panel, int top, int left) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  p->top = top;
  p->left = left;
  notifyPanel(panel, ATTR_TOP);
  notifyPanel(panel, ATTR_LEFT);
  return 0;
}

// Takes height before width. Negative values are rejected before either field is stored, so a bad
// call changes nothing. Changing both dimensions still queues a single event.
int SetPanelSize(int panel, int height, int width) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (height < 0 || width < 0) return UIL_ERR_BAD_VALUE;
  bool changed = p->height != height || p->width != width;
  p->height = height;
  p->width = width;
  notifyPanel(panel, ATTR_HEIGHT);
  notifyPanel(panel, ATTR_WIDTH);
  if (changed) queuePanelSizeEvent(*p);
  return 0;
}

int GetActivePanel(void) { return core().activePanel; }

int SetActivePanel(int panel) {
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  // Sets the active panel whatever its visibility or parent and notifies the view, unlike
  // DisplayPanel, which does neither for child panels.
  core().activePanel = panel;
  if (UilView *v = view()) v->activePanelChanged(panel);
  return 0;
}
