// Panel files (JSON) and the callback registry: LoadPanel and LoadMenuBar.
#include "platform/uil/uil_internal.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>
#include <unordered_map>

using nlohmann::json;

namespace uil {

namespace {

// Holds one registered panel file. The text is parsed only on the first load that needs it.
// `parsed` turns true before the attempt, so a failed parse is not retried. `broken` then answers
// every later load with a format error until the name is registered again.
struct PanelFile {
  std::string text;
  bool parsed = false;
  bool broken = false;
  json doc;
};

// Files are keyed by the base name from resolveFileName. Callbacks are keyed by the registered
// name, and one entry can hold a control, a panel and a menu pointer at once.
struct Registry {
  std::unordered_map<std::string, PanelFile> files;
  std::unordered_map<std::string, UilCallbackEntry> callbacks;
};

// Function-local static, built on first use and shared by loading and registration alike.
Registry &registry() {
  static Registry r;
  return r;
}

// A malformed panel file is a load error, never a crash.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Kept apart from FormatError so the loaders can catch it first and return
// UIL_ERR_UNKNOWN_CALLBACK. Every other exception becomes UIL_ERR_FILE_FORMAT.
struct UnknownCallback : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Returns a pointer into the registry entry. Registering the same name again replaces the document
// it refers to.
const json *parsedFile(const std::string &name, int *error) {
  auto it = registry().files.find(name);
  if (it == registry().files.end()) {
    *error = UIL_ERR_FILE_NOT_FOUND;
    return nullptr;
  }
  PanelFile &f = it->second;
  if (!f.parsed) {
    f.parsed = true;
    try {
      f.doc = json::parse(f.text);
      // Valid JSON whose root is not an object, such as an array, counts as broken too.
      f.broken = !f.doc.is_object();
    } catch (const json::exception &) {
      f.broken = true;
    }
  }
  if (f.broken) {
    *error = UIL_ERR_FILE_FORMAT;
    return nullptr;
  }
  return &f.doc;
}

// A missing key yields a shared static null, so callers treat an absent key and an explicit null
// the same way. On a non-object, nlohmann's find returns end(), so the result is null there too.
const json &member(const json &obj, const char *key) {
  static const json null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

int getInt(const json &obj, const char *key, int fallback) {
  const json &v = member(obj, key);
  if (v.is_null()) return fallback;
  if (!v.is_number()) throw FormatError(key);
  double d = v.get<double>();
  if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) throw FormatError(key);
  return static_cast<int>(d);
}

double getDouble(const json &obj, const char *key, double fallback) {
  const json &v = member(obj, key);
  if (v.is_null()) return fallback;
  if (!v.is_number()) throw FormatError(key);
  return v.get<double>();
}

// Numbers are accepted as well as booleans, with any nonzero value meaning true: 2 gives true and
// 0.0 gives false. Strings throw.
bool getBool(const json &obj, const char *key, bool fallback) {
  const json &v = member(obj, key);
  if (v.is_null()) return fallback;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  throw FormatError(key);
}

std::string getString(const json &obj, const char *key, const std::string &fallback = "") {
  const json &v = member(obj, key);
  if (v.is_null()) return fallback;
  if (!v.is_string()) throw FormatError(key);
  return v.get<std::string>();
}

// Colours: "0xRRGGBB" / "#RRGGBB" text or a number.
int getColor(const json &obj, const char *key, int fallback) {
  const json &v = member(obj, key);
  if (v.is_null()) return fallback;
  if (v.is_number_integer()) return v.get<int>();
  if (!v.is_string()) throw FormatError(key);
  std::string s = v.get<std::string>();
  if (s == "transparent") return VAL_TRANSPARENT;
  size_t start = 0;
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) start = 2;
  else if (!s.empty() && s[0] == '#') start = 1;
  if (s.size() == start || s.size() - start > 7) throw FormatError(key);
  int value = 0;
  for (size_t i = start; i < s.size(); ++i) {
    char ch = s[i];
    int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                                                 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
    if (d < 0) throw FormatError(key);
    value = value * 16 + d;
  }
  return value;
}

// A missing kind arrives as the empty string, which is not in the table, so every control must
// name a kind.
int kindFromName(const std::string &name) {
  static const std::unordered_map<std::string, int> kinds = {
      {"numeric", VAL_KIND_NUMERIC},          {"string", VAL_KIND_STRING},
      {"textMessage", VAL_KIND_TEXT_MSG},     {"textBox", VAL_KIND_TEXT_BOX},
      {"commandButton", VAL_KIND_COMMAND_BUTTON}, {"toggleButton", VAL_KIND_TOGGLE_BUTTON},
      {"pictureButton", VAL_KIND_PICTURE_BUTTON}, {"pictureToggle", VAL_KIND_PICTURE_TOGGLE},
      {"binarySwitch", VAL_KIND_BINARY_SWITCH}, {"checkBox", VAL_KIND_CHECK_BOX},
      {"ring", VAL_KIND_RING},                {"listBox", VAL_KIND_LIST_BOX},
      {"colorNumeric", VAL_KIND_COLOR_NUMERIC}, {"knob", VAL_KIND_KNOB},
      {"decoration", VAL_KIND_DECORATION},    {"graph", VAL_KIND_GRAPH},
  };
  auto it = kinds.find(name);
  if (it == kinds.end()) throw FormatError("kind " + name);
  return it->second;
}

// Names match exactly and case-sensitively. The same holds for mode and format below.
int dataTypeFromName(const std::string &name) {
  if (name == "int") return VAL_INTEGER;
  if (name == "short") return VAL_SHORT_INTEGER;
  if (name == "ushort") return VAL_UNSIGNED_SHORT_INTEGER;
  if (name == "uint") return VAL_UNSIGNED_INTEGER;
  if (name == "double") return VAL_DOUBLE;
  if (name == "float") return VAL_FLOAT;
  if (name == "string") return VAL_STRING;
  throw FormatError("dataType " + name);
}

int modeFromName(const std::string &name) {
  if (name == "normal") return VAL_NORMAL;
  if (name == "hot") return VAL_HOT;
  if (name == "indicator") return VAL_INDICATOR;
  if (name == "validate") return VAL_VALIDATE;
  throw FormatError("mode " + name);
}

int formatFromName(const std::string &name) {
  if (name == "decimal") return VAL_DECIMAL_FORMAT;
  if (name == "engineering") return VAL_ENGINEERING_FORMAT;
  if (name == "hex") return VAL_HEX_FORMAT;
  throw FormatError("format " + name);
}

// The empty string means the object names no callback.
std::string callbackName(const json &obj) {
  const json &v = member(obj, "callback");
  if (v.is_null()) return "";
  if (!v.is_string()) throw FormatError("callback");
  return v.get<std::string>();
}

// An empty name gives nullptr with no lookup. A name registered only as a panel or menu callback
// is not found here and throws, so callbacks must be registered before the file is loaded.
CtrlCallbackPtr resolveCtrl(const std::string &name) {
  if (name.empty()) return nullptr;
  bool found = false;
  CtrlCallbackPtr cb = lookupCtrlCallback(name, &found);
  if (!found) throw UnknownCallback(name);
  return cb;
}

PanelCallbackPtr resolvePanel(const std::string &name) {
  if (name.empty()) return nullptr;
  bool found = false;
  PanelCallbackPtr cb = lookupPanelCallback(name, &found);
  if (!found) throw UnknownCallback(name);
  return cb;
}

MenuCallbackPtr resolveMenu(const std::string &name) {
  if (name.empty()) return nullptr;
  bool found = false;
  MenuCallbackPtr cb = lookupMenuCallback(name, &found);
  if (!found) throw UnknownCallback(name);
  return cb;
}

// Item values: numbers for numeric lists, texts for text lists.
void readItems(const json &jc, Control &c) {
  // Items are read after the control's dataType is set, because that type decides how each value
  // is stored.
  const json &items = member(jc, "items");
  if (items.is_null()) return;
  if (!items.is_array()) throw FormatError("items");
  for (const json &ji : items) {
    if (!ji.is_object()) throw FormatError("item");
    ListItem item;
    item.label = getString(ji, "label");
    const json &v = member(ji, "value");
    if (c.dataType == VAL_STRING) {
      if (v.is_string()) item.str = v.get<std::string>();
      else if (!v.is_null()) throw FormatError("item value");
      else item.str = item.label;
    } else {
      if (v.is_number()) item.num = v.get<double>();
      else if (v.is_null()) item.num = static_cast<double>(c.items.size());
      else throw FormatError("item value");
      // Integer-typed lists round to the nearest whole number, so 2.4 is stored as 2.
      if (c.dataType != VAL_DOUBLE && c.dataType != VAL_FLOAT) item.num = std::nearbyint(item.num);
    }
    c.items.push_back(std::move(item));
  }
}

// Lists without a declared type take text values when the items carry texts,
// doubles when any value has a fraction, else ints.
int inferListType(const json &jc) {
  // The first string value decides VAL_STRING at once. Only JSON floats are examined: 3.0 stays
  // int, while 3.5 or 5e9 make the list double. A missing items array gives int.
  const json &items = member(jc, "items");
  if (!items.is_array()) return VAL_INTEGER;
  bool anyFraction = false;
  for (const json &ji : items) {
    const json &v = member(ji, "value");
    if (v.is_string()) return VAL_STRING;
    if (v.is_number_float()) {
      double d = v.get<double>();
      if (d != std::nearbyint(d) || std::fabs(d) > 2147483647.0) anyFraction = true;
    }
  }
  return anyFraction ? VAL_DOUBLE : VAL_INTEGER;
}

// The order of steps matters. dataType is fixed before precision, whose default is 2 only for
// doubles, and before readItems, which depends on it. Range and increment are set before the
// initial value is coerced. The defaults are captured last. fallbackId is the control's 1-based
// position in the file.
std::unique_ptr<Control> buildControl(const json &jc, int fallbackId) {
  if (!jc.is_object()) throw FormatError("control");
  auto c = std::make_unique<Control>();
  c->id = getInt(jc, "id", fallbackId);
  // An id of zero or below is rejected, whether it came from the file or from the position.
  if (c->id <= 0) throw FormatError("control id");
  c->kind = kindFromName(getString(jc, "kind"));
  c->constName = getString(jc, "const");
  c->label = getString(jc, "label");
  c->callbackName = callbackName(jc);
  c->callback = resolveCtrl(c->callbackName);
  c->top = getInt(jc, "top", 0);
  c->left = getInt(jc, "left", 0);
  c->width = getInt(jc, "width", 80);
  c->height = getInt(jc, "height", 20);
  if (c->width < 0 || c->height < 0) throw FormatError("size");
  c->visible = getBool(jc, "visible", true) ? 1 : 0;
  c->dimmed = getBool(jc, "dimmed", false) ? 1 : 0;
  c->labelVisible = getBool(jc, "labelVisible", true) ? 1 : 0;
  c->labelPos = getString(jc, "labelPos", "top");
  if (c->labelPos != "top" && c->labelPos != "left" && c->labelPos != "right") throw FormatError("labelPos");
  std::string mode = getString(jc, "mode");
  // Without an explicit mode, text messages and decorations become indicators and every other kind
  // is hot.
  c->mode = mode.empty() ? (c->kind == VAL_KIND_TEXT_MSG || c->kind == VAL_KIND_DECORATION ? VAL_INDICATOR : VAL_HOT)
                         : modeFromName(mode);
  std::string type = getString(jc, "dataType");
  // The list test runs first. A list without a declared dataType infers it from its items, while
  // numeric kinds default to int.
  if (isListKind(c->kind)) c->dataType = type.empty() ? inferListType(jc) : dataTypeFromName(type);
  else if (isNumericKind(c->kind)) c->dataType = type.empty() ? VAL_INTEGER : dataTypeFromName(type);
  else if (isTextKind(c->kind)) c->dataType = VAL_STRING;
  else c->dataType = VAL_INTEGER;
  // A numeric kind with a declared string dataType is rejected.
  if (isNumericKind(c->kind) && c->dataType == VAL_STRING) throw FormatError("dataType");
  c->precision = getInt(jc, "precision", c->dataType == VAL_DOUBLE ? 2 : 0);
  std::string format = getString(jc, "format");
  c->format = format.empty() ? VAL_DECIMAL_FORMAT : formatFromName(format);
  c->textColor = getColor(jc, "textColor", VAL_BLACK);
  c->backColor = getColor(jc, "backColor", VAL_TRANSPARENT);
  c->onColor = getColor(jc, "onColor", VAL_RED);
  c->offColor = getColor(jc, "offColor", VAL_GRAY);
  c->onText = getString(jc, "onText");
  c->offText = getString(jc, "offText");
  c->imageFile = getString(jc, "image");
  c->maxEntryLength = getInt(jc, "maxLength", 255);
  if (c->maxEntryLength < 0) throw FormatError("maxLength");
  c->fontSize = getInt(jc, "fontSize", 0);
  if (c->fontSize < 0) throw FormatError("fontSize");
  std::string text = getString(jc, "text");
  // Only the string kind is cut to maxEntryLength. For kinds that are not text, "text" fills an
  // empty label.
  if (isTextKind(c->kind)) c->text = c->kind == VAL_KIND_STRING ? truncateUtf8(text, c->maxEntryLength) : text;
  else if (!text.empty() && c->label.empty()) c->label = text; // button captions
  if (isNumericKind(c->kind)) {
    const json &jmin = member(jc, "min");
    const json &jmax = member(jc, "max");
    // A range exists only when min or max is present, and the missing side opens to ±1e300. A file
    // giving only min 0 yields [0, 1e300].
    if (!jmin.is_null() || !jmax.is_null()) {
      c->hasRange = true;
      c->minValue = getDouble(jc, "min", -1e300);
      c->maxValue = getDouble(jc, "max", 1e300);
      if (c->minValue > c->maxValue) throw FormatError("min > max");
    }
    c->increment = getDouble(jc, "inc", 1.0);
    // The initial value goes through coerceNumeric after hasRange, min, max and increment are set.
    c->num = coerceNumeric(*c, getDouble(jc, "value", 0.0));
  } else if (isBinaryKind(c->kind)) {
    const json &v = member(jc, "value");
    // Binary kinds store only 0 or 1: a value of 5 gives 1.0, and an absent value gives 0.0.
    c->num = v.is_null() ? 0.0 : (getDouble(jc, "value", 0.0) != 0.0 ? 1.0 : 0.0);
  }
  if (isListKind(c->kind)) {
    readItems(jc, *c);
    const json &v = member(jc, "value");
    // The index starts at the first item, or at -1 for an empty list. A matching value moves it,
    // and an explicit in-range index wins last. With values 10, 20 and 30, a value of 20 gives
    // index 1, and "index": 2 then gives 2. An out-of-range index is ignored.
    c->index = c->items.empty() ? -1 : 0;
    if (v.is_number() && c->dataType != VAL_STRING) {
      int idx = findItemByValue(*c, v.get<double>());
      if (idx >= 0) c->index = idx;
    } else if (v.is_string() && c->dataType == VAL_STRING) {
      int idx = findItemByText(*c, v.get<std::string>());
      if (idx >= 0) c->index = idx;
    }
    int index = getInt(jc, "index", -1);
    if (index >= 0 && index < static_cast<int>(c->items.size())) c->index = index;
  }
  if (c->kind == VAL_KIND_GRAPH) {
    c->graph = std::make_unique<Graph>();
    Graph &g = *c->graph;
    g.xAxis.name = getString(jc, "xName");
    g.yLeft.name = getString(jc, "yName");
    g.yRight.name = getString(jc, "yRightName");
    int cursors = getInt(jc, "cursors", 0);
    // Between 0 and 10 cursors. cursorsEnabled may be shorter than the cursor count, leaving the
    // remaining cursors at their defaults, but it must not be longer.
    if (cursors < 0 || cursors > 10) throw FormatError("cursors");
    g.cursors.resize(static_cast<size_t>(cursors));
    const json &enabled = member(jc, "cursorsEnabled");
    if (!enabled.is_null()) {
      if (!enabled.is_array() || enabled.size() > g.cursors.size()) throw FormatError("cursorsEnabled");
      for (size_t i = 0; i < enabled.size(); ++i) {
        if (!enabled[i].is_boolean()) throw FormatError("cursorsEnabled");
        g.cursors[i].enabled = enabled[i].get<bool>() ? 1 : 0;
      }
    }
    // The right Y axis defaults to on when a right-axis name is given.
    g.rightYAxis = getBool(jc, "rightYAxis", !g.yRight.name.empty()) ? 1 : 0;
    const json &jx0 = member(jc, "xMin");
    if (!jx0.is_null()) {
      // The presence of xMin alone switches the X axis to manual, with xMax defaulting to 10. yMin
      // sets the left and right axes together.
      g.xAxis.mode = VAL_MANUAL;
      g.xAxis.min = getDouble(jc, "xMin", 0.0);
      g.xAxis.max = getDouble(jc, "xMax", 10.0);
    }
    const json &jy0 = member(jc, "yMin");
    if (!jy0.is_null()) {
      g.yLeft.mode = g.yRight.mode = VAL_MANUAL;
      g.yLeft.min = g.yRight.min = getDouble(jc, "yMin", 0.0);
      g.yLeft.max = g.yRight.max = getDouble(jc, "yMax", 10.0);
    }
    if (getBool(jc, "xLog", false)) g.xAxis.mapMode = VAL_LOG;
    if (getBool(jc, "yLog", false)) g.yLeft.mapMode = VAL_LOG;
    defaultPlotArea(*c);
  }
  // The defaults are taken after every adjustment above, so they hold the coerced value and the
  // final index.
  c->defaultNum = c->num;
  c->defaultText = c->text;
  c->defaultIndex = c->index;
  return c;
}

// Position counts every element from 1, including non-objects. An integer "id" takes precedence
// over the position, and a float id such as 2.0 falls back to the position. In [{"id":5},{}], the
// second element answers to id 2.
const json *findById(const json &array, int id) {
  if (!array.is_array()) return nullptr;
  int position = 0;
  for (const json &e : array) {
    ++position;
    if (!e.is_object()) continue;
    const json &jid = member(e, "id");
    int eid = jid.is_number_integer() ? jid.get<int>() : position;
    if (eid == id) return &e;
  }
  return nullptr;
}

// A thrown error leaves the partly built panel inside the unique_ptr, so nothing reaches the core.
std::unique_ptr<Panel> buildPanel(const json &jp, const std::string &fileName, int panelId) {
  auto p = std::make_unique<Panel>();
  p->resourceId = panelId;
  p->fileName = fileName;
  p->constName = getString(jp, "const");
  p->title = getString(jp, "title");
  p->callbackName = callbackName(jp);
  p->callback = resolvePanel(p->callbackName);
  p->top = getInt(jp, "top", 0);
  p->left = getInt(jp, "left", 0);
  p->width = getInt(jp, "width", 300);
  p->height = getInt(jp, "height", 200);
  p->minWidth = getInt(jp, "minWidth", 0);
  p->minHeight = getInt(jp, "minHeight", 0);
  if (p->width < 0 || p->height < 0 || p->minWidth < 0 || p->minHeight < 0) throw FormatError("panel size");
  // Only "none" and "vertical" are accepted, and any other text throws.
  std::string sb = getString(jp, "scrollBars", "none");
  if (sb == "none") p->scrollBars = VAL_NO_SCROLL_BARS;
  else if (sb == "vertical") p->scrollBars = VAL_VERT_SCROLL_BAR;
  else throw FormatError("scrollBars");
  p->frameVisible = getBool(jp, "frame", true) ? 1 : 0;
  p->sizable = getBool(jp, "sizable", true) ? 1 : 0;
  p->backColor = getColor(jp, "backColor", VAL_TRANSPARENT);
  const json &controls = member(jp, "controls");
  if (!controls.is_null() && !controls.is_array()) throw FormatError("controls");
  if (controls.is_array()) {
    int position = 0;
    for (const json &jc : controls) {
      auto c = buildControl(jc, ++position);
      // Ids must be unique within the panel. A later control repeating an earlier id, whether
      // explicit or positional, throws.
      if (p->controls.count(c->id)) throw FormatError("duplicate control id");
      addControlToPanel(*p, std::move(c));
    }
  }
  return p;
}

void buildMenuItems(MenuBar &mb, const json &items, int parentId, std::vector<int> &out);

// An id must be positive and unused anywhere in the bar, not only among its siblings. The id is
// appended to `out` before the item is moved into the map.
void addMenuNode(MenuBar &mb, MenuItem item, std::vector<int> &out) {
  if (item.id <= 0 || mb.items.count(item.id)) throw FormatError("menu item id");
  out.push_back(item.id);
  mb.items[item.id] = std::move(item);
}

// Fills `out` with the ids of the direct children in file order. An item without an id reads as 0
// and is rejected by addMenuNode.
void buildMenuItems(MenuBar &mb, const json &items, int parentId, std::vector<int> &out) {
  if (items.is_null()) return;
  if (!items.is_array()) throw FormatError("menu items");
  for (const json &ji : items) {
    if (!ji.is_object()) throw FormatError("menu item");
    MenuItem item;
    item.id = getInt(ji, "id", 0);
    item.parent = parentId;
    item.constName = getString(ji, "const");
    item.label = getString(ji, "label");
    item.accelerator = getString(ji, "accelerator");
    item.callbackName = callbackName(ji);
    item.callback = resolveMenu(item.callbackName);
    item.checked = getBool(ji, "checked", false) ? 1 : 0;
    item.dimmed = getBool(ji, "dimmed", false) ? 1 : 0;
    item.separator = getBool(ji, "separator", false) ? 1 : 0;
    const json &sub = member(ji, "submenu");
    // The ids are captured before the moves below empty `item` and `submenu`.
    int itemId = item.id;
    if (!sub.is_null()) {
      if (!sub.is_object()) throw FormatError("submenu");
      // A submenu becomes a separate menu node whose parent is the item, and the item's `submenu`
      // field links down to it. The submenu's id goes into `ignored` because it is reached through
      // the item, not listed among the siblings.
      MenuItem submenu;
      submenu.id = getInt(sub, "id", 0);
      submenu.parent = itemId;
      submenu.isMenu = true;
      submenu.constName = getString(sub, "const");
      submenu.label = item.label;
      item.submenu = submenu.id;
      addMenuNode(mb, std::move(item), out);
      std::vector<int> ignored;
      int subId = submenu.id;
      addMenuNode(mb, std::move(submenu), ignored);
      std::vector<int> children;
      buildMenuItems(mb, member(sub, "items"), subId, children);
      // This runs after the recursion, because the children list is only complete then. The node
      // exists because addMenuNode stored it.
      mb.items[subId].children = children;
    } else {
      addMenuNode(mb, std::move(item), out);
    }
  }
}

// The ids of the top-level menus collect in mb->menus in file order, and each menu's item ids go
// into its children.
std::unique_ptr<MenuBar> buildMenuBar(const json &jm, const std::string &fileName, int id) {
  auto mb = std::make_unique<MenuBar>();
  mb->resourceId = id;
  mb->fileName = fileName;
  mb->constName = getString(jm, "const");
  const json &menus = member(jm, "menus");
  if (!menus.is_null() && !menus.is_array()) throw FormatError("menus");
  if (menus.is_array()) {
    for (const json &jmenu : menus) {
      if (!jmenu.is_object()) throw FormatError("menu");
      MenuItem menu;
      menu.id = getInt(jmenu, "id", 0);
      menu.isMenu = true;
      menu.constName = getString(jmenu, "const");
      menu.label = getString(jmenu, "label");
      menu.callbackName = callbackName(jmenu);
      menu.callback = resolveMenu(menu.callbackName);
      menu.dimmed = getBool(jmenu, "dimmed", false) ? 1 : 0;
      int menuId = menu.id;
      addMenuNode(*mb, std::move(menu), mb->menus);
      std::vector<int> children;
      buildMenuItems(*mb, member(jmenu, "items"), menuId, children);
      mb->items[menuId].children = children;
    }
  }
  return mb;
}

} // namespace

// Everything up to the last '/' or '\' is dropped: "dir/sub\\a.json" becomes "a.json", and null
// becomes "". Files in different directories with the same base name therefore share one registry
// entry.
std::string resolveFileName(const char *fileName) {
  std::string name = fileName ? fileName : "";
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A lookup succeeds only when the entry holds a pointer of this kind.
CtrlCallbackPtr lookupCtrlCallback(const std::string &name, bool *found) {
  auto it = registry().callbacks.find(name);
  *found = it != registry().callbacks.end() && it->second.ctrl;
  return *found ? it->second.ctrl : nullptr;
}

PanelCallbackPtr lookupPanelCallback(const std::string &name, bool *found) {
  auto it = registry().callbacks.find(name);
  *found = it != registry().callbacks.end() && it->second.panel;
  return *found ? it->second.panel : nullptr;
}

MenuCallbackPtr lookupMenuCallback(const std::string &name, bool *found) {
  auto it = registry().callbacks.find(name);
  *found = it != registry().callbacks.end() && it->second.menu;
  return *found ? it->second.menu : nullptr;
}

// A parent of 0 loads a top-level panel. The parent is checked before the file is touched. The
// core gets the panel only after it is fully built, and only then does the view hear of it.
int loadPanelFromFile(int parent, const char *fileName, int panelId) {
  Panel *parentPanel = nullptr;
  if (parent != 0) {
    parentPanel = findPanel(parent);
    if (!parentPanel) return UIL_ERR_BAD_PARENT;
  }
  std::string name = resolveFileName(fileName);
  int error = 0;
  const json *doc = parsedFile(name, &error);
  if (!doc) return error;
  std::unique_ptr<Panel> p;
  try {
    const json *jp = findById(member(*doc, "panels"), panelId);
    if (!jp) return UIL_ERR_NO_SUCH_RESOURCE;
    p = buildPanel(*jp, name, panelId);
  } catch (const UnknownCallback &) {
    return UIL_ERR_UNKNOWN_CALLBACK;
  } catch (const std::exception &) {
    return UIL_ERR_FILE_FORMAT;
  }
  Core &c = core();
  int handle = c.nextPanel++;
  p->handle = handle;
  p->parent = parent;
  c.panels[handle] = std::move(p);
  c.panelOrder.push_back(handle);
  if (parentPanel) parentPanel->children.push_back(handle);
  if (UilView *v = view()) v->panelLoaded(handle);
  return handle;
}

// A panel of 0 leaves the bar unattached, and the view is then told directly. Otherwise
// SetPanelMenuBar attaches the bar and does the notifying.
int loadMenuBarFromFile(int panel, const char *fileName, int menuBarId) {
  Panel *p = nullptr;
  if (panel != 0) {
    p = findPanel(panel);
    if (!p) return UIL_ERR_BAD_HANDLE;
  }
  std::string name = resolveFileName(fileName);
  int error = 0;
  const json *doc = parsedFile(name, &error);
  if (!doc) return error;
  std::unique_ptr<MenuBar> mb;
  try {
    const json *jm = findById(member(*doc, "menubars"), menuBarId);
    if (!jm) return UIL_ERR_NO_SUCH_RESOURCE;
    mb = buildMenuBar(*jm, name, menuBarId);
  } catch (const UnknownCallback &) {
    return UIL_ERR_UNKNOWN_CALLBACK;
  } catch (const std::exception &) {
    return UIL_ERR_FILE_FORMAT;
  }
  Core &c = core();
  int handle = c.nextMenuBar++;
  mb->handle = handle;
  c.menuBars[handle] = std::move(mb);
  if (p) SetPanelMenuBar(panel, handle);
  else if (UilView *v = view()) v->menuBarChanged(handle);
  return handle;
}

} // namespace uil

using namespace uil;

// Every name is checked before anything changes, so a table with one bad entry leaves the registry
// untouched. A null pointer in an entry keeps the existing pointer of that kind, while a non-null
// one replaces it.
int UilRegisterCallbacks(const UilCallbackEntry *table, int count) {
  if (count < 0 || (count > 0 && !table)) return UIL_ERR_BAD_VALUE;
  for (int i = 0; i < count; ++i) {
    if (!table[i].name || !*table[i].name) return UIL_ERR_BAD_VALUE;
  }
  for (int i = 0; i < count; ++i) {
    UilCallbackEntry &e = registry().callbacks[table[i].name];
    // One name may serve as control, panel and menu callback from different tables.
    if (table[i].ctrl) e.ctrl = table[i].ctrl;
    if (table[i].panel) e.panel = table[i].panel;
    if (table[i].menu) e.menu = table[i].menu;
    e.name = nullptr; // the map key holds the name; the caller's text need not live on
  }
  return 0;
}

// Registered files stay. Controls and menus already built keep the pointers they copied at load
// time.
void UilClearCallbacks(void) { registry().callbacks.clear(); }

// The text is stored under the base name. An existing entry with that name is replaced, which
// resets its parsed and broken state.
int UilRegisterPanelFile(const char *fileName, const char *jsonText) {
  if (!fileName || !*fileName || !jsonText) return UIL_ERR_BAD_VALUE;
  PanelFile f;
  f.text = jsonText;
  registry().files[resolveFileName(fileName)] = std::move(f);
  return 0;
}

int UilIsPanelFileRegistered(const char *fileName) {
  return registry().files.count(resolveFileName(fileName)) ? 1 : 0;
}

int LoadMenuBar(int panel, const char *fileName, int menuBarId) {
  return loadMenuBarFromFile(panel, fileName, menuBarId);
}
