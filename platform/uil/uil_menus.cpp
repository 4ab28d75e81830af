// Menu bars, pop-up menus and popups.
#include "platform/uil/uil_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace uil {

// The panel is detached only if it still points at this bar. The view is told before the erase,
// while findMenuBar still returns the bar.
int discardMenuBarInternal(int handle) {
  MenuBar *mb = findMenuBar(handle);
  if (!mb) return UIL_ERR_BAD_HANDLE;
  if (Panel *p = findPanel(mb->panel))
    if (p->menuBar == handle) p->menuBar = 0;
  if (UilView *v = view()) v->menuBarDiscarded(handle);
  core().menuBars.erase(handle);
  return 0;
}

// The children and submenu are copied out before recursing, and the item itself is erased last,
// after all its descendants.
static void eraseItemTree(MenuBar &mb, int id) {
  auto it = mb.items.find(id);
  if (it == mb.items.end()) return;
  std::vector<int> children = it->second.children;
  int submenu = it->second.submenu;
  for (int child : children) eraseItemTree(mb, child);
  if (submenu) eraseItemTree(mb, submenu);
  mb.items.erase(id);
}

// Without a view, a prompt answers cancelled and every other kind answers 0.
UilPopupAnswer runPopup(const UilPopupRequest &request) {
  if (UilView *v = view()) return v->popup(request);
  UilPopupAnswer none;
  none.result = request.kind == UilPopupKind::Prompt ? UIL_ERR_CANCELLED : 0;
  return none;
}

// dataType picks the element width to read, and any unlisted type is read as double. Each sample
// becomes v * gain + offset: an int16 of 100 with gain 0.5 and offset 1 gives 51.
static std::vector<double> samplesAsDouble(const void *y, int n, int dataType, double gain, double offset) {
  std::vector<double> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double v;
    switch (dataType) {
      case VAL_FLOAT: v = static_cast<const float *>(y)[i]; break;
      case VAL_SHORT_INTEGER: v = static_cast<const int16_t *>(y)[i]; break;
      case VAL_UNSIGNED_SHORT_INTEGER: v = static_cast<const uint16_t *>(y)[i]; break;
      case VAL_INTEGER: v = static_cast<const int32_t *>(y)[i]; break;
      case VAL_UNSIGNED_INTEGER: v = static_cast<const uint32_t *>(y)[i]; break;
      case VAL_CHAR: v = static_cast<const int8_t *>(y)[i]; break;
      default: v = static_cast<const double *>(y)[i]; break;
    }
    out[static_cast<size_t>(i)] = v * gain + offset;
  }
  return out;
}

} // namespace uil

using namespace uil;

int DiscardMenuBar(int menuBar) { return discardMenuBarInternal(menuBar); }

// A parent that is a menu lists the item among its children, and a parent of 0 means the top-level
// list. A parent that is a plain item means the discarded node is that item's submenu. Only the
// item's link is cleared then, and the removal from mb->menus finds nothing unless the id is
// listed there.
int DiscardMenuItem(int menuBar, int menuItem) {
  MenuBar *mb = findMenuBar(menuBar);
  if (!mb) return UIL_ERR_BAD_HANDLE;
  auto it = mb->items.find(menuItem);
  if (it == mb->items.end()) return UIL_ERR_BAD_VALUE;
  int parent = it->second.parent;
  std::vector<int> *siblings = &mb->menus;
  if (parent != 0) {
    auto pit = mb->items.find(parent);
    if (pit != mb->items.end()) {
      if (pit->second.isMenu) siblings = &pit->second.children;
      else pit->second.submenu = 0; // discarding a submenu itself
    }
  }
  siblings->erase(std::remove(siblings->begin(), siblings->end(), menuItem), siblings->end());
  eraseItemTree(*mb, menuItem);
  if (UilView *v = view()) v->menuBarChanged(menuBar);
  return 0;
}

// A menuBar of 0 only detaches the current bar. Attaching a bar already shown on another panel
// takes it from that panel. With bar 5 on panel 1, SetPanelMenuBar(2, 5) sets panel 1's menuBar to
// 0 and the bar's panel to 2.
int SetPanelMenuBar(int panel, int menuBar) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  if (menuBar != 0 && !findMenuBar(menuBar)) return UIL_ERR_BAD_HANDLE;
  if (MenuBar *old = findMenuBar(p->menuBar)) {
    old->panel = 0;
    if (UilView *v = view()) v->menuBarChanged(old->handle);
  }
  p->menuBar = menuBar;
  if (MenuBar *mb = findMenuBar(menuBar)) {
    if (Panel *prev = findPanel(mb->panel))
      if (prev != p) prev->menuBar = 0;
    mb->panel = panel;
    if (UilView *v = view()) v->menuBarChanged(menuBar);
  }
  return 0;
}

// A bad bar handle gives UIL_ERR_BAD_HANDLE, and an unknown item gives UIL_ERR_BAD_VALUE.
static MenuItem *findItem(int menuBar, int menuItem, int *error) {
  MenuBar *mb = findMenuBar(menuBar);
  if (!mb) {
    *error = UIL_ERR_BAD_HANDLE;
    return nullptr;
  }
  auto it = mb->items.find(menuItem);
  if (it == mb->items.end()) {
    *error = UIL_ERR_BAD_VALUE;
    return nullptr;
  }
  return &it->second;
}

int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, int value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  switch (attribute) {
    case ATTR_CHECKED: item->checked = value ? 1 : 0; break;
    case ATTR_DIMMED: item->dimmed = value ? 1 : 0; break;
    // Through the int overload, only 0 is accepted for pointer attributes, and it is forwarded as
    // a null pointer.
    case ATTR_CALLBACK_DATA:
    case ATTR_CALLBACK_FUNCTION_POINTER:
      if (value != 0) return UIL_ERR_TYPE;
      return SetMenuBarAttribute(menuBar, menuItem, attribute, static_cast<void *>(nullptr));
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  if (UilView *v = view()) v->menuBarChanged(menuBar);
  return 0;
}

int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, const char *value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_ITEM_NAME: item->label = value; break;
    case ATTR_SHORTCUT_KEY: item->accelerator = value; break;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  if (UilView *v = view()) v->menuBarChanged(menuBar);
  return 0;
}

// Unlike the other setters, this one returns without notifying the view. Setting a function
// pointer clears the callback name, since the name no longer matches the pointer.
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, void *value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  switch (attribute) {
    case ATTR_CALLBACK_DATA: item->callbackData = value; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
      item->callback = reinterpret_cast<MenuCallbackPtr>(value);
      item->callbackName.clear();
      return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

// Only the function-pointer attribute is accepted with a callback argument.
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, MenuCallbackPtr value) {
  if (attribute != ATTR_CALLBACK_FUNCTION_POINTER) return UIL_ERR_TYPE;
  return SetMenuBarAttribute(menuBar, menuItem, attribute, reinterpret_cast<void *>(value));
}

int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, int *value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_CHECKED: *value = item->checked; return 0;
    case ATTR_DIMMED: *value = item->dimmed; return 0;
    case ATTR_MENU_ITEM_PARENT: *value = item->parent; return 0;
    case ATTR_IS_SEPARATOR: *value = item->separator; return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, char *value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  if (!value) return UIL_ERR_BAD_VALUE;
  const std::string *s = nullptr;
  switch (attribute) {
    case ATTR_ITEM_NAME: s = &item->label; break;
    case ATTR_SHORTCUT_KEY: s = &item->accelerator; break;
    case ATTR_CALLBACK_NAME: s = &item->callbackName; break;
    case ATTR_CONSTANT_NAME: s = &item->constName; break;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  // The string is copied together with its terminator, with no length limit, into the caller's
  // buffer.
  std::memcpy(value, s->c_str(), s->size() + 1);
  return 0;
}

int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, void **value) {
  int error = 0;
  MenuItem *item = findItem(menuBar, menuItem, &error);
  if (!item) return error;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_CALLBACK_DATA: *value = item->callbackData; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER: *value = reinterpret_cast<void *>(item->callback); return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

// The chosen item is returned; its callback is not run.
int RunPopupMenu(int menuBar, int menuId, int panel, int top, int left, int pinTop, int pinLeft, int pinHeight,
                 int pinWidth) {
  // The id must name a menu node, either a top-level menu or a submenu, not a plain item.
  MenuBar *mb = findMenuBar(menuBar);
  if (!mb) return UIL_ERR_BAD_HANDLE;
  auto it = mb->items.find(menuId);
  if (it == mb->items.end() || !it->second.isMenu) return UIL_ERR_BAD_VALUE;
  if (panel != 0 && !findPanel(panel)) return UIL_ERR_BAD_HANDLE;
  UilPopupRequest r;
  r.kind = UilPopupKind::Menu;
  r.title = it->second.label;
  r.menuBar = menuBar;
  r.menuId = menuId;
  r.panel = panel;
  r.top = top;
  r.left = left;
  r.pinTop = pinTop;
  r.pinLeft = pinLeft;
  r.pinHeight = pinHeight;
  r.pinWidth = pinWidth;
  int chosen = runPopup(r).result;
  // The bar is looked up again after the popup, so a bar gone in the meantime gives 0 rather than
  // a stale pointer.
  mb = findMenuBar(menuBar);
  if (!mb || chosen <= 0) return 0;
  auto item = mb->items.find(chosen);
  // Answers of 0 or below, menu nodes, dimmed items and separators all yield 0.
  if (item == mb->items.end() || item->second.isMenu || item->second.dimmed || item->second.separator) return 0;
  // Only items of that menu (or its submenus) can be chosen.
  for (int up = item->second.parent; up != 0;) {
    if (up == menuId) return chosen;
    auto p = mb->items.find(up);
    if (p == mb->items.end()) break;
    up = p->second.parent;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// A message, confirm or prompt request; missing texts show as empty.
static UilPopupRequest textRequest(UilPopupKind kind, const char *title, const char *message) {
  UilPopupRequest r;
  r.kind = kind;
  r.title = title ? title : "";
  r.message = message ? message : "";
  return r;
}

int MessagePopup(const char *title, const char *message) {
  UilPopupRequest r = textRequest(UilPopupKind::Message, title, message);
  runPopup(r);
  return 0;
}

// Any nonzero answer counts as confirmed.
int ConfirmPopup(const char *title, const char *message) {
  UilPopupRequest r = textRequest(UilPopupKind::Confirm, title, message);
  return runPopup(r).result ? 1 : 0;
}

// A negative answer empties the response and reports a cancel. Otherwise the text passes through
// truncateUtf8 with maxResponseLength as the limit and is copied with its terminator.
int PromptPopup(const char *title, const char *message, char *response, int maxResponseLength) {
  if (!response || maxResponseLength < 0) return UIL_ERR_BAD_VALUE;
  UilPopupRequest r = textRequest(UilPopupKind::Prompt, title, message);
  r.maxResponseLength = maxResponseLength;
  UilPopupAnswer a = runPopup(r);
  if (a.result < 0) {
    response[0] = '\0';
    return UIL_ERR_CANCELLED;
  }
  std::string text = truncateUtf8(a.text, static_cast<size_t>(maxResponseLength));
  std::memcpy(response, text.c_str(), text.size() + 1);
  return 0;
}

// ".osc" of the pattern "*.osc" (the first of a list "*.osc;*.wfm"); empty for
// a pattern that names no one extension ("*", "*.*", "*.os?").
static std::string patternExtension(const std::string &spec) {
  // For "*.osc;*.wfm", first is "*.osc". It is at least 3 long, starts with "*.", and has no '*'
  // or '?' after position 1, so the result is ".osc". "*.*" finds '*' at position 2 and gives
  // empty.
  const std::string first = spec.substr(0, spec.find(';'));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return {};
  if (first.find_first_of("*?", 1) != std::string::npos) return {};
  return first.substr(1);
}

// A save dialog gives a name typed without an extension that of the pattern,
// as desktop file dialogs do, so the file shows under the same pattern later.
static void addPatternExtension(const UilPopupRequest &r, UilPopupAnswer &a) {
  // The default file spec is tried before the type list. rfind giving npos plus 1 wraps to 0, so a
  // text without a slash is taken whole. "/data/run" with "*.osc" becomes "/data/run.osc", while
  // "run.v2" keeps its name. The result is set again from whether the new path exists. The
  // error_code form throws nothing and reports an error as not existing, which counts as a new
  // file.
  if (r.buttonLabel != VAL_SAVE_BUTTON) return;
  std::string ext = patternExtension(r.defaultFileSpec);
  if (ext.empty()) ext = patternExtension(r.fileTypeList);
  const std::string name = a.text.substr(a.text.rfind('/') + 1);
  if (ext.empty() || name.empty() || name.find('.') != std::string::npos) return;
  a.text += ext;
  std::error_code ec;
  a.result = std::filesystem::exists(a.text, ec) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

static_assert(UIL_MAX_PATHNAME_LEN == PATH_MAX, "a chosen path fits whenever the system takes it");

int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                    const char *title, int buttonLabel, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, char *pathName) {
  if (!pathName) return UIL_ERR_BAD_VALUE;
  UilPopupRequest r;
  r.kind = UilPopupKind::FileSelect;
  r.title = title ? title : "";
  r.defaultDirectory = defaultDirectory ? defaultDirectory : "";
  r.defaultFileSpec = defaultFileSpec ? defaultFileSpec : "";
  r.fileTypeList = fileTypeList ? fileTypeList : "";
  r.buttonLabel = buttonLabel;
  r.restrictDirectory = restrictDirectory;
  r.restrictExtension = restrictExtension;
  r.allowCancel = allowCancel;
  r.allowMakeDirectory = allowMakeDirectory;
  UilPopupAnswer a = runPopup(r);
  // Every answer other than the two file results, including a cancel, gives VAL_NO_FILE_SELECTED
  // before any extension is added.
  if (a.result != VAL_EXISTING_FILE_SELECTED && a.result != VAL_NEW_FILE_SELECTED) return VAL_NO_FILE_SELECTED;
  addPatternExtension(r, a);
  if (a.text.empty()) return VAL_NO_FILE_SELECTED;
  // At most UIL_MAX_PATHNAME_LEN - 1 bytes plus the terminator are written. A cut path is still
  // copied, but the call then returns UIL_ERR_PATH_TOO_LONG instead of the selection result.
  const std::string fitting = truncateUtf8(a.text, static_cast<size_t>(UIL_MAX_PATHNAME_LEN) - 1);
  std::memcpy(pathName, fitting.c_str(), fitting.size() + 1);
  return fitting.size() == a.text.size() ? a.result : UIL_ERR_PATH_TOO_LONG;
}

int WaveformGraphPopup(const char *title, const void *yArray, int numPoints, int dataType, double yGain,
                       double yOffset, double initialX, double xIncrement) {
  // Zero points with a null array is allowed and shows an empty graph.
  if (numPoints < 0 || (numPoints > 0 && !yArray)) return UIL_ERR_BAD_VALUE;
  UilPopupRequest r;
  r.kind = UilPopupKind::WaveformGraph;
  r.title = title ? title : "";
  // The samples are converted and scaled here, so the request carries only doubles.
  r.y = samplesAsDouble(yArray, numPoints, dataType, yGain, yOffset);
  r.initialX = initialX;
  r.xIncrement = xIncrement;
  runPopup(r);
  return 0;
}
