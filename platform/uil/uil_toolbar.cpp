// One-button toolbars and attached scroll bars.
#include "platform/uil/uil_internal.h"

#include <algorithm>

namespace uil {

// Returns UIL_ERR_BAD_HANDLE for an unknown toolbar and 0 otherwise. The item panel's handle is
// copied out first because discarding the panel tree forgets the toolbar record, which leaves tb
// dangling.
int discardToolbarInternal(int toolbar) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  int itemPanel = tb->itemPanel;
  discardPanelTree(itemPanel); // also forgets the toolbar record
  // The record is erased and the view told only if discarding the panel tree did not already
  // remove it, so toolbarDiscarded comes from here at most once.
  if (findToolbar(toolbar)) {
    core().toolbars.erase(toolbar);
    if (UilView *v = view()) v->toolbarDiscarded(toolbar);
  }
  return 0;
}

// Maps a 1-based position to the item's control on the toolbar's item panel. For example, position
// 1 reads items[0]. *error is written only on failure: BAD_HANDLE for an unknown toolbar,
// BAD_INDEX for 0 or anything past the item count, and BAD_CONTROL when the id has no control.
static Control *toolbarItem(int toolbar, int position, int *error) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) {
    *error = UIL_ERR_BAD_HANDLE;
    return nullptr;
  }
  if (position < 1 || position > static_cast<int>(tb->items.size())) {
    *error = UIL_ERR_BAD_INDEX;
    return nullptr;
  }
  Control *c = findCtrl(tb->itemPanel, tb->items[static_cast<size_t>(position - 1)]);
  if (!c) *error = UIL_ERR_BAD_CONTROL;
  return c;
}

static void notifyToolbar(int toolbar) {
  if (UilView *v = view()) v->toolbarChanged(toolbar);
}

// The upper bound is max(sbMin, sbMax), so std::clamp never gets lo > hi. With min 50, max 10 and
// value 80, the value becomes 50.
static void clampBarValue(Control &c) {
  c.sbValue = std::clamp(c.sbValue, c.sbMin, std::max(c.sbMin, c.sbMax));
}

} // namespace uil

using namespace uil;

// ---------------------------------------------------------------------------
int Toolbar_New(int parentPanel, int menuBar, const char *title, int top, int left, int conformBitmapColors,
                int conformToSystem, int *toolbar) {
  (void)conformBitmapColors;
  (void)conformToSystem;
  // conformBitmapColors and conformToSystem are ignored. Handles are checked before the output
  // pointer, and a menuBar of 0 means none.
  Panel *parent = findPanel(parentPanel);
  if (!parent) return UIL_ERR_BAD_HANDLE;
  if (!toolbar) return UIL_ERR_BAD_VALUE;
  if (menuBar != 0 && !findMenuBar(menuBar)) return UIL_ERR_BAD_HANDLE;
  Core &c = core();
  auto tb = std::make_unique<Toolbar>();
  // Toolbar handles come from their own counter. The item panel takes the next panel handle from
  // the panels' counter.
  tb->handle = c.nextToolbar++;
  tb->parentPanel = parentPanel;
  tb->menuBar = menuBar;
  tb->top = top;
  tb->left = left;
  // A null title is stored as an empty string.
  tb->title = title ? title : "";
  // The items live on a panel of their own inside the host panel, so that
  // discarding the host discards its toolbars.
  auto p = std::make_unique<Panel>();
  p->handle = c.nextPanel++;
  p->parent = parentPanel;
  p->toolbar = tb->handle;
  p->top = top;
  p->left = left;
  // The item panel starts with zero size and no frame, and takes the host panel's file name.
  p->width = 0;
  p->height = 0;
  p->frameVisible = 0;
  p->fileName = parent->fileName;
  tb->itemPanel = p->handle;
  int itemPanel = p->handle;
  // The item panel is registered like any panel: in the panel table, at the end of the load order
  // and among the host's children. That last step is what discards it with the host.
  c.panels[itemPanel] = std::move(p);
  c.panelOrder.push_back(itemPanel);
  parent->children.push_back(itemPanel);
  int handle = tb->handle;
  c.toolbars[handle] = std::move(tb);
  // The view learns of the new panel before the toolbar change that refers to it. *toolbar is
  // written only after every step has succeeded.
  if (UilView *v = view()) v->panelLoaded(itemPanel);
  notifyToolbar(handle);
  *toolbar = handle;
  return 0;
}

int Toolbar_InsertItem(int toolbar, int position, int itemType, int active, const char *description,
                       int callbackType, int menuItem, ToolbarCallbackPtr callback, void *callbackData,
                       const char *imageFile) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  // Only command and toggle buttons are accepted, and only function or menu-item callbacks;
  // anything else returns UIL_ERR_BAD_VALUE before a control is made.
  if (itemType != VAL_TB_COMMAND_BUTTON && itemType != VAL_TB_TOGGLE_BUTTON) return UIL_ERR_BAD_VALUE;
  if (callbackType != VAL_TB_CALL_FUNCTION && callbackType != VAL_TB_CALL_MENU_ITEM) return UIL_ERR_BAD_VALUE;
  Panel *p = findPanel(tb->itemPanel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  auto c = std::make_unique<Control>();
  // The id is read from the panel's nextCtrlId before the control is added, so it can be queued
  // into items afterwards.
  c->id = p->nextCtrlId;
  c->kind = VAL_KIND_TOOLBAR_BUTTON;
  c->label = description ? description : "";
  c->imageFile = imageFile ? imageFile : "";
  c->toolbar = toolbar;
  c->tbItemType = itemType;
  c->tbCallbackType = callbackType;
  c->tbMenuItem = menuItem;
  // tbActive and dimmed are kept as opposites, and every item starts as a 26 by 26 button.
  c->tbActive = active ? 1 : 0;
  c->dimmed = active ? 0 : 1;
  c->callback = callback;
  c->callbackData = callbackData;
  c->width = 26;
  c->height = 26;
  int id = c->id;
  addControlToPanel(*p, std::move(c));
  int n = static_cast<int>(tb->items.size());
  // A position of 0 or less, or past the end, appends. Otherwise the id goes in before the item
  // now at that position: with 3 items, position 2 inserts at index 1 and the old item 2 becomes
  // item 3.
  if (position <= 0 || position > n) tb->items.push_back(id);
  else tb->items.insert(tb->items.begin() + (position - 1), id);
  if (UilView *v = view()) v->ctrlAdded(tb->itemPanel, id);
  notifyToolbar(toolbar);
  return 0;
}

// Returns the first item, in toolbar order, whose label equals description exactly. Both outputs
// are optional, and no match gives UIL_ERR_BAD_VALUE.
int Toolbar_GetCtrlFromDescription(int toolbar, const char *description, int *panel, int *control) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  if (!description) return UIL_ERR_BAD_VALUE;
  for (int id : tb->items) {
    Control *c = findCtrl(tb->itemPanel, id);
    if (c && c->label == description) {
      if (panel) *panel = tb->itemPanel;
      if (control) *control = id;
      return 0;
    }
  }
  return UIL_ERR_BAD_VALUE;
}

int Toolbar_SetItemVal(int toolbar, int position, int value) {
  int error = 0;
  Control *c = toolbarItem(toolbar, position, &error);
  if (!c) return error;
  // Any nonzero value is stored as 1.0.
  const double num = value ? 1.0 : 0.0;
  // A cyclic run sets the same value on every record: the view hears only changes.
  if (c->num == num) return 0;
  c->num = num;
  // findToolbar cannot return null here because toolbarItem has just found the same toolbar.
  notifyCtrl(findToolbar(toolbar)->itemPanel, c->id, ATTR_CTRL_VAL);
  notifyToolbar(toolbar);
  return 0;
}

int Toolbar_GetItemVal(int toolbar, int position, int *value) {
  int error = 0;
  Control *c = toolbarItem(toolbar, position, &error);
  if (!c) return error;
  // A bad toolbar or position is reported before a null output pointer.
  if (!value) return UIL_ERR_BAD_VALUE;
  *value = c->num != 0.0 ? 1 : 0;
  return 0;
}

// The toolbar and the panel that holds its items are shown or hidden together.
static int showToolbar(int toolbar, int shown) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  tb->visible = shown;
  // The toolbar's own flag is set even if its item panel is gone. The view's panel notification
  // comes before the toolbar notification.
  if (Panel *p = findPanel(tb->itemPanel)) p->visible = shown;
  if (UilView *v = view()) {
    if (shown) v->panelShown(tb->itemPanel);
    else v->panelHidden(tb->itemPanel);
  }
  notifyToolbar(toolbar);
  return 0;
}

int Toolbar_Display(int toolbar) { return showToolbar(toolbar, 1); }
int Toolbar_Hide(int toolbar) { return showToolbar(toolbar, 0); }

int Toolbar_Discard(int toolbar) { return discardToolbarInternal(toolbar); }

int Toolbar_GetNumItems(int toolbar, int *count) {
  Toolbar *tb = findToolbar(toolbar);
  if (!tb) return UIL_ERR_BAD_HANDLE;
  if (!count) return UIL_ERR_BAD_VALUE;
  *count = static_cast<int>(tb->items.size());
  return 0;
}

// ---------------------------------------------------------------------------
int ScrollBar_Create(int panel, int top, int left, int orientation, ScrollBarCallbackPtr callback,
                     void *callbackData) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  // Orientation is checked here only and has no setter. ScrollBar_GetAttribute can read it.
  if (orientation != VAL_SB_HORIZONTAL && orientation != VAL_SB_VERTICAL) return UIL_ERR_BAD_VALUE;
  auto c = std::make_unique<Control>();
  c->id = p->nextCtrlId;
  c->kind = VAL_KIND_SCROLL_BAR;
  c->top = top;
  c->left = left;
  c->sbOrientation = orientation;
  // A horizontal bar starts 100 wide and 16 high; a vertical bar starts 16 wide and 100 high.
  c->width = orientation == VAL_SB_HORIZONTAL ? 100 : 16;
  c->height = orientation == VAL_SB_HORIZONTAL ? 16 : 100;
  c->sbCallback = callback;
  c->callbackData = callbackData;
  int id = c->id;
  addControlToPanel(*p, std::move(c));
  // An attached bar lies over the panel's controls: it is created inside or
  // at the edge of the control it scrolls, which must not cover it.
  std::rotate(p->zorder.begin(), p->zorder.end() - 1, p->zorder.end());
  if (UilView *v = view()) v->ctrlAdded(panel, id);
  // On success the new control id is returned rather than 0.
  return id;
}

int ScrollBar_SetAttribute(int panel, int bar, int attribute, int value) {
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  Control *c = findCtrl(panel, bar);
  if (!c || c->kind != VAL_KIND_SCROLL_BAR) return UIL_ERR_BAD_CONTROL;
  switch (attribute) {
    // Value, min, max, top and left take any int. Page, step, width and height refuse negatives
    // and leave the bar unchanged.
    case ATTR_SB_VALUE: c->sbValue = value; break;
    case ATTR_SB_PAGE:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c->sbPage = value;
      break;
    case ATTR_SB_MIN: c->sbMin = value; break;
    case ATTR_SB_MAX: c->sbMax = value; break;
    case ATTR_SB_STEP:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c->sbStep = value;
      break;
    case ATTR_SB_WIDTH:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c->width = value;
      break;
    case ATTR_SB_HEIGHT:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c->height = value;
      break;
    case ATTR_SB_TOP: c->top = value; break;
    case ATTR_SB_LEFT: c->left = value; break;
    // An unknown attribute returns before the clamp and the notification, so nothing is changed or
    // reported.
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  // Every accepted change re-clamps the value. For example, lowering max to 30 while the value is
  // 70 stores 30. The view is then told with ATTR_CTRL_VAL, whatever attribute changed.
  clampBarValue(*c);
  notifyCtrl(panel, bar, ATTR_CTRL_VAL);
  return 0;
}

int ScrollBar_GetAttribute(int panel, int bar, int attribute, int *value) {
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  Control *c = findCtrl(panel, bar);
  if (!c || c->kind != VAL_KIND_SCROLL_BAR) return UIL_ERR_BAD_CONTROL;
  // The checks run in this order: panel, scroll bar, output pointer, then attribute.
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_SB_VALUE: *value = c->sbValue; return 0;
    case ATTR_SB_PAGE: *value = c->sbPage; return 0;
    case ATTR_SB_MIN: *value = c->sbMin; return 0;
    case ATTR_SB_MAX: *value = c->sbMax; return 0;
    case ATTR_SB_STEP: *value = c->sbStep; return 0;
    case ATTR_SB_WIDTH: *value = c->width; return 0;
    case ATTR_SB_HEIGHT: *value = c->height; return 0;
    case ATTR_SB_TOP: *value = c->top; return 0;
    case ATTR_SB_LEFT: *value = c->left; return 0;
    case ATTR_SB_ORIENTATION: *value = c->sbOrientation; return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

int ScrollBar_Discard(int panel, int bar) {
  Control *c = findCtrl(panel, bar);
  if (!findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  // Only scroll bars can be removed here; any other control kind gives UIL_ERR_BAD_CONTROL before
  // DiscardCtrl runs.
  if (!c || c->kind != VAL_KIND_SCROLL_BAR) return UIL_ERR_BAD_CONTROL;
  return DiscardCtrl(panel, bar);
}
