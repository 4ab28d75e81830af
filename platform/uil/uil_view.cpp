// The view side: snapshots of the model and the operator's input.
#include "platform/uil/uil_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uil {
int moveCursorByOperator(int panel, int control, int cursor, double x, double y);
}

using namespace uil;

void UilSetView(UilView *v) { core().view = v; }
UilView *UilGetView(void) { return core().view; }

// ---------------------------------------------------------------------------
// Escapes inside list item labels: "\033fgRRGGBB" sets the item's colour,
// "\033pNNNr" starts a column whose text ends NNN pixels from the left.
UilListItemInfo UilParseListLabel(const std::string &label) {
  UilListItemInfo info;
  info.label = label;
  UilEscapeColumn current;
  // Text before the first column escape is collected with rightEdge -1. flush keeps a column only
  // if it has text or a real edge, so an empty leading part is dropped.
  current.rightEdge = -1;
  bool hasColumns = false;
  auto flush = [&]() {
    if (!current.text.empty() || current.rightEdge >= 0) info.columns.push_back(current);
    current = UilEscapeColumn{};
  };
  for (size_t i = 0; i < label.size();) {
    if (label[i] == '\033') {
      // A colour escape needs nine characters: the escape, "fg" and six hex digits.
      if (label.compare(i + 1, 2, "fg") == 0 && i + 9 <= label.size()) {
        std::string hex = label.substr(i + 3, 6);
        char *end = nullptr;
        long v = std::strtol(hex.c_str(), &end, 16);
        // strtol would also accept a sign, spaces or a 0x prefix, so those are refused and only
        // six plain hex digits count. A refused escape falls through, and its escape character is
        // kept as text.
        if (end && *end == '\0' && hex.find_first_of("+- x") == std::string::npos) {
          info.color = static_cast<int>(v);
          i += 9;
          continue;
        }
      } else if (i + 1 < label.size() && label[i + 1] == 'p') {
        size_t j = i + 2;
        int px = 0;
        while (j < label.size() && label[j] >= '0' && label[j] <= '9' && j - i < 8) px = px * 10 + (label[j++] - '0');
        if (j > i + 2 && j < label.size() && (label[j] == 'r' || label[j] == 'l' || label[j] == 'c')) {
          // The column so far is closed before the new edge applies. For "X\033p50rA" this gives
          // {-1, "X"} then {50, "A"}, and plainText "XA".
          flush();
          hasColumns = true;
          current.rightEdge = px;
          i = j + 1;
          continue;
        }
      }
    }
    current.text += label[i];
    info.plainText += label[i];
    ++i;
  }
  if (hasColumns || !current.text.empty()) flush();
  // A label with no column escape reports no columns at all, even though its text was collected.
  if (!hasColumns) info.columns.clear();
  return info;
}

// ---------------------------------------------------------------------------
std::vector<int> UilViewPanels(void) { return core().panelOrder; }

bool UilViewPanel(int panel, UilPanelInfo *info) {
  Panel *p = findPanel(panel);
  if (!p || !info) return false;
  UilPanelInfo i;
  i.handle = p->handle;
  i.parent = p->parent;
  i.resourceId = p->resourceId;
  i.fileName = p->fileName;
  i.constName = p->constName;
  i.title = p->title;
  i.callbackName = p->callbackName;
  i.top = p->top;
  i.left = p->left;
  i.width = p->width;
  i.height = p->height;
  i.minWidth = p->minWidth;
  i.minHeight = p->minHeight;
  i.visible = p->visible;
  i.scrollBars = p->scrollBars;
  i.frameVisible = p->frameVisible;
  i.sizable = p->sizable;
  i.backColor = p->backColor;
  i.menuBar = p->menuBar;
  i.toolbar = p->toolbar;
  // zorder holds the front control first, so it is copied reversed to give back to front.
  i.controls.assign(p->zorder.rbegin(), p->zorder.rend());
  i.children = p->children;
  *info = std::move(i);
  return true;
}

bool UilViewCtrl(int panel, int control, UilCtrlInfo *info) {
  Panel *p = findPanel(panel);
  Control *c = findCtrl(p, control);
  if (!c || !info) return false;
  UilCtrlInfo i;
  i.panel = panel;
  i.id = c->id;
  i.kind = c->kind;
  i.constName = c->constName;
  i.label = c->label;
  i.callbackName = c->callbackName;
  i.top = c->top;
  i.left = c->left;
  i.width = c->width;
  i.height = c->height;
  i.visible = c->visible;
  i.dimmed = c->dimmed;
  i.labelVisible = c->labelVisible;
  auto z = std::find(p->zorder.begin(), p->zorder.end(), c->id);
  // zPlane is the control's index in zorder, where 0 is the front.
  i.zPlane = static_cast<int>(z - p->zorder.begin());
  i.mode = c->mode;
  i.dataType = c->dataType;
  i.numericValue = c->num;
  i.text = c->text;
  i.minValue = c->minValue;
  i.maxValue = c->maxValue;
  if (!c->hasRange) {
    // Without a range of its own, the limits come from GetCtrlAttribute. They start infinite, so a
    // limit that is not written reads as unbounded.
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    GetCtrlAttribute(panel, control, ATTR_MIN_VALUE, &lo);
    GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &hi);
    i.minValue = lo;
    i.maxValue = hi;
  }
  i.increment = c->increment;
  i.precision = c->precision;
  i.format = c->format;
  i.textColor = c->textColor;
  i.backColor = c->backColor;
  i.onColor = c->onColor;
  i.offColor = c->offColor;
  i.onText = c->onText;
  i.offText = c->offText;
  i.imageFile = c->imageFile;
  i.maxEntryLength = c->maxEntryLength;
  i.fontSize = c->fontSize;
  for (const ListItem &it : c->items) {
    UilListItemInfo li = UilParseListLabel(it.label);
    // Item values are reported as strings, as doubles for double or float controls, and as
    // integers for every other data type.
    li.valueType = c->dataType == VAL_STRING ? VAL_STRING
                   : (c->dataType == VAL_DOUBLE || c->dataType == VAL_FLOAT) ? VAL_DOUBLE
                                                                             : VAL_INTEGER;
    li.numericValue = it.num;
    li.stringValue = it.str;
    i.items.push_back(std::move(li));
  }
  i.index = c->index;
  i.sbOrientation = c->sbOrientation;
  i.sbMin = c->sbMin;
  i.sbMax = c->sbMax;
  i.sbValue = c->sbValue;
  i.sbPage = c->sbPage;
  i.sbStep = c->sbStep;
  i.toolbar = c->toolbar;
  if (Toolbar *tb = findToolbar(c->toolbar)) {
    auto pos = std::find(tb->items.begin(), tb->items.end(), c->id);
    // toolbarPosition is 1-based like the Toolbar_ functions. It stays 0 when the control is on no
    // toolbar or missing from its items.
    i.toolbarPosition = pos == tb->items.end() ? 0 : static_cast<int>(pos - tb->items.begin()) + 1;
  }
  i.toolbarItemType = c->tbItemType;
  i.labelPos = c->labelPos;
  *info = std::move(i);
  return true;
}

bool UilViewGraph(int panel, int control, UilGraphInfo *info) {
  int error = 0;
  Graph *g = findGraph(panel, control, &error);
  if (!g || !info) return false;
  UilGraphInfo i;
  i.plots.assign(g->plots.begin(), g->plots.end());
  i.xAxis = g->xAxis;
  i.yLeft = g->yLeft;
  i.yRight = g->yRight;
  // Autoscaled axes carry the range the plots give.
  GetAxisScalingMode(panel, control, VAL_XAXIS, nullptr, &i.xAxis.min, &i.xAxis.max);
  GetAxisScalingMode(panel, control, VAL_LEFT_YAXIS, nullptr, &i.yLeft.min, &i.yLeft.max);
  GetAxisScalingMode(panel, control, VAL_RIGHT_YAXIS, nullptr, &i.yRight.min, &i.yRight.max);
  i.cursors = g->cursors;
  i.activeCursor = g->activeCursor;
  i.plotLeft = g->plotLeft;
  i.plotTop = g->plotTop;
  i.plotWidth = g->plotWidth;
  i.plotHeight = g->plotHeight;
  i.refreshImmediately = g->refreshImmediately;
  i.revision = g->revision;
  i.rightYAxis = g->rightYAxis;
  *info = std::move(i);
  return true;
}

std::vector<int> UilViewMenuBars(void) {
  std::vector<int> out;
  for (auto &kv : core().menuBars) out.push_back(kv.first);
  return out;
}

static UilMenuItemInfo menuItemInfo(const MenuBar &mb, int id) {
  UilMenuItemInfo info;
  auto it = mb.items.find(id);
  // An unknown id yields a default entry with id 0 and no items.
  if (it == mb.items.end()) return info;
  const MenuItem &m = it->second;
  info.id = m.id;
  info.constName = m.constName;
  info.label = m.label;
  info.accelerator = m.accelerator;
  info.callbackName = m.callbackName;
  info.checked = m.checked;
  info.dimmed = m.dimmed;
  info.separator = m.separator;
  info.submenuId = m.submenu;
  const std::vector<int> *children = &m.children;
  // An item with a submenu lists the submenu's children instead of its own. Each child is built by
  // the same recursion.
  if (m.submenu) {
    auto sub = mb.items.find(m.submenu);
    if (sub != mb.items.end()) children = &sub->second.children;
  }
  for (int child : *children) info.items.push_back(menuItemInfo(mb, child));
  return info;
}

bool UilViewMenuBar(int menuBar, UilMenuBarInfo *info) {
  MenuBar *mb = findMenuBar(menuBar);
  if (!mb || !info) return false;
  UilMenuBarInfo i;
  i.handle = mb->handle;
  i.panel = mb->panel;
  i.resourceId = mb->resourceId;
  i.fileName = mb->fileName;
  i.constName = mb->constName;
  for (int id : mb->menus) i.menus.push_back(menuItemInfo(*mb, id));
  *info = std::move(i);
  return true;
}

std::vector<int> UilViewToolbars(int parentPanel) {
  std::vector<int> out;
  for (auto &kv : core().toolbars)
    if (kv.second->parentPanel == parentPanel) out.push_back(kv.first);
  return out;
}

bool UilViewToolbar(int toolbar, UilToolbarInfo *info) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb || !info) return false;
  info->handle = tb->handle;
  info->parentPanel = tb->parentPanel;
  info->itemPanel = tb->itemPanel;
  info->top = tb->top;
  info->left = tb->left;
  info->visible = tb->visible;
  info->title = tb->title;
  return true;
}

bool UilViewPanelScreenPos(int panel, int *top, int *left) {
  int t = 0, l = 0;
  Panel *p = findPanel(panel);
  if (!p) return false;
  // Adds the top and left of the panel and each ancestor. For example, a child at top 10 inside a
  // panel at top 100 gives 110. The walk stops when no parent is found or after 64 panels.
  for (int guard = 0; p && guard < 64; ++guard) {
    t += p->top;
    l += p->left;
    p = findPanel(p->parent);
  }
  if (top) *top = t;
  if (left) *left = l;
  return true;
}

int UilViewWaitCursor(void) { return core().waitCursor; }
std::string UilViewStdout(void) { return core().stdoutText; }

// ---------------------------------------------------------------------------
// Input
static bool operable(const Control &c) { return c.visible && !c.dimmed; }

// The value is stored through setNumericValue and no event is queued. Hidden, dimmed and indicator
// controls are refused with UIL_ERR_BAD_VALUE.
int UilFeedCtrlValue(int panel, int control, double value) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  Control *c = findCtrl(p, control);
  if (!c) return UIL_ERR_BAD_CONTROL;
  if (!operable(*c) || c->mode == VAL_INDICATOR) return UIL_ERR_BAD_VALUE;
  return setNumericValue(*p, *c, value);
}

int UilFeedCtrlText(int panel, int control, const char *text) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  Control *c = findCtrl(p, control);
  if (!c) return UIL_ERR_BAD_CONTROL;
  if (!operable(*c) || c->mode == VAL_INDICATOR) return UIL_ERR_BAD_VALUE;
  return setTextValue(*p, *c, text);
}

int UilFeedCtrlIndex(int panel, int control, int index) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  Control *c = findCtrl(p, control);
  if (!c) return UIL_ERR_BAD_CONTROL;
  if (!operable(*c) || c->mode == VAL_INDICATOR) return UIL_ERR_BAD_VALUE;
  return setIndex(*p, *c, index);
}

int UilFeedCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
  Control *c = findCtrl(panel, control);
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  if (!c) return UIL_ERR_BAD_CONTROL;
  // Events outside EVENT_COMMIT to EVENT_LOST_FOCUS are refused. Commit and value-changed events
  // are also refused for indicators, except graphs.
  if (event < EVENT_COMMIT || event > EVENT_LOST_FOCUS) return UIL_ERR_BAD_VALUE;
  if (!operable(*c)) return UIL_ERR_BAD_VALUE;
  if ((event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) && c->mode == VAL_INDICATOR && c->kind != VAL_KIND_GRAPH)
    return UIL_ERR_BAD_VALUE;
  enqueue({.kind = QueuedKind::Ctrl, .a = panel, .b = control, .event = event, .data1 = eventData1, .data2 = eventData2});
  return 0;
}

int UilFeedPanelEvent(int panel, int event, int eventData1, int eventData2) {
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  // The event code is not checked here: any event on a known panel is queued.
  enqueue({.kind = QueuedKind::Panel, .a = panel, .event = event, .data1 = eventData1, .data2 = eventData2});
  return 0;
}

int UilFeedPanelGeometry(int panel, int top, int left, int width, int height) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  // Sizes below the panel's minimum are raised to it. With minWidth 200, a width of 150 is stored
  // as 200. If the width was already 200, no size event is queued.
  width = std::max(width, p->minWidth);
  height = std::max(height, p->minHeight);
  bool moved = p->top != top || p->left != left;
  bool sized = p->width != width || p->height != height;
  // The new geometry is stored before the events are queued, so their callbacks read it.
  p->top = top;
  p->left = left;
  p->width = width;
  p->height = height;
  if (moved) UilFeedPanelEvent(panel, EVENT_PANEL_MOVE, 0, 0);
  if (sized) UilFeedPanelEvent(panel, EVENT_PANEL_SIZE, 0, 0);
  return 0;
}

void UilFeedPointer(int panel, int screenX, int screenY, int leftButton, int rightButton, int keyModifiers) {
  Pointer &ptr = core().pointer;
  // Each call overwrites the whole pointer state and queues nothing.
  ptr.panel = panel;
  ptr.x = screenX;
  ptr.y = screenY;
  ptr.left = leftButton ? 1 : 0;
  ptr.right = rightButton ? 1 : 0;
  ptr.keys = keyModifiers;
}

int UilFeedMenuItem(int menuBar, int menuItem) {
  MenuBar *mb = findMenuBar(menuBar);
  if (!mb) return UIL_ERR_BAD_HANDLE;
  auto it = mb->items.find(menuItem);
  if (it == mb->items.end()) return UIL_ERR_BAD_VALUE;
  // Dimmed items and separators cannot be chosen.
  if (it->second.dimmed || it->second.separator) return UIL_ERR_BAD_VALUE;
  enqueue({.kind = QueuedKind::Menu, .a = menuBar, .b = menuItem});
  return 0;
}

int UilFeedToolbarItem(int toolbar, int position, int value) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  if (position < 1 || position > static_cast<int>(tb->items.size())) return UIL_ERR_BAD_INDEX;
  Control *c = findCtrl(tb->itemPanel, tb->items[static_cast<size_t>(position - 1)]);
  if (!c) return UIL_ERR_BAD_CONTROL;
  // The item's dimmed flag and the toolbar's visibility are checked.
  if (c->dimmed || !tb->visible) return UIL_ERR_BAD_VALUE;
  // A toggle's new state is stored and shown before its commit is queued, even when it equals the
  // old one. A command button only queues the commit.
  if (c->tbItemType == VAL_TB_TOGGLE_BUTTON) {
    c->num = value ? 1.0 : 0.0;
    notifyCtrl(tb->itemPanel, c->id, ATTR_CTRL_VAL);
    if (UilView *v = view()) v->toolbarChanged(toolbar);
  }
  enqueue({.kind = QueuedKind::Toolbar, .a = toolbar, .b = position, .event = EVENT_COMMIT});
  return 0;
}

int UilFeedScrollBar(int panel, int bar, int notification, int proposedValue) {
  Control *c = findCtrl(panel, bar);
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  if (!c || c->kind != VAL_KIND_SCROLL_BAR) return UIL_ERR_BAD_CONTROL;
  // The proposed value is only carried in the queued event's data1; the bar's stored value is not
  // touched here.
  if (notification < SB_EVENT_LINE_BACK || notification > SB_EVENT_VALUE_CHANGED) return UIL_ERR_BAD_VALUE;
  enqueue({.kind = QueuedKind::ScrollBar, .a = panel, .b = bar, .event = notification, .data1 = proposedValue});
  return 0;
}

int UilFeedGraphCursor(int panel, int control, int cursor, double x, double y) {
  return moveCursorByOperator(panel, control, cursor, x, y);
}

int UilFeedPlotArea(int panel, int control, int left, int top, int width, int height) {
  int error = 0;
  Graph *g = findGraph(panel, control, &error);
  if (!g) return error;
  // The area is stored only with positive width and height, and the graph records that the view
  // supplied it.
  if (width <= 0 || height <= 0) return UIL_ERR_BAD_VALUE;
  g->plotLeft = left;
  g->plotTop = top;
  g->plotWidth = width;
  g->plotHeight = height;
  g->plotAreaFromView = true;
  return 0;
}

int UilFeedActiveCtrl(int panel, int control) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  // A control of 0 clears the panel's active control without a lookup.
  if (control != 0 && !findCtrl(p, control)) return UIL_ERR_BAD_CONTROL;
  p->activeCtrl = control;
  return 0;
}

int UilFeedActivePanel(int panel) {
  if (panel != 0 && !findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  int old = core().activePanel;
  // Refocusing the same panel queues nothing. Otherwise the old panel gets EVENT_LOST_FOCUS, if it
  // still exists, before the new one gets EVENT_GOT_FOCUS.
  if (old == panel) return 0;
  core().activePanel = panel;
  if (old != 0 && findPanel(old)) UilFeedPanelEvent(old, EVENT_LOST_FOCUS, 0, 0);
  if (panel != 0) UilFeedPanelEvent(panel, EVENT_GOT_FOCUS, 0, 0);
  return 0;
}

int UilPendingCount(void) { return static_cast<int>(core().queue.size()); }
