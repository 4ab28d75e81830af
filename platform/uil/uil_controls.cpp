// Controls: values with range coercion, attributes, ring and list items.
#include "platform/uil/uil_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace uil {

// Numeric, knob and color numeric controls hold their value in num, and setNumericValue and
// setRangeAttr coerce that value to the control's range and data type.
bool isNumericKind(int kind) {
  return kind == VAL_KIND_NUMERIC || kind == VAL_KIND_KNOB || kind == VAL_KIND_COLOR_NUMERIC;
}
// Rings and list boxes keep items plus a selected index, with -1 meaning nothing is selected; only
// these kinds pass locateList.
bool isListKind(int kind) { return kind == VAL_KIND_RING || kind == VAL_KIND_LIST_BOX; }
// These kinds keep their value in text; only VAL_KIND_STRING has its text cut to maxEntryLength.
bool isTextKind(int kind) {
  return kind == VAL_KIND_STRING || kind == VAL_KIND_TEXT_MSG || kind == VAL_KIND_TEXT_BOX;
}
// Binary kinds store num as 0.0 or 1.0, and valueDataType reports them as VAL_INTEGER whatever
// their dataType is.
bool isBinaryKind(int kind) {
  return kind == VAL_KIND_TOGGLE_BUTTON || kind == VAL_KIND_PICTURE_TOGGLE || kind == VAL_KIND_BINARY_SWITCH ||
         kind == VAL_KIND_CHECK_BOX || kind == VAL_KIND_TOOLBAR_BUTTON;
}

// Any data type without a case, including VAL_DOUBLE and VAL_FLOAT, gets unbounded limits of
// ±HUGE_VAL, so coerceNumeric's type clamp has no effect for it.
static void typeLimits(int dataType, double *lo, double *hi) {
  switch (dataType) {
    case VAL_SHORT_INTEGER: *lo = -32768.0; *hi = 32767.0; break;
    case VAL_UNSIGNED_SHORT_INTEGER: *lo = 0.0; *hi = 65535.0; break;
    case VAL_UNSIGNED_INTEGER: *lo = 0.0; *hi = 4294967295.0; break;
    case VAL_INTEGER: *lo = -2147483648.0; *hi = 2147483647.0; break;
    case VAL_CHAR: *lo = -128.0; *hi = 127.0; break;
    default: *lo = -HUGE_VAL; *hi = HUGE_VAL; break;
  }
}

// Every type other than double and float counts as integer here, so values of those types are
// rounded in coerceNumeric and insertItem.
static bool isIntegerType(int dataType) { return dataType != VAL_DOUBLE && dataType != VAL_FLOAT; }

// A value is brought into the control's range and then into its data type:
// integer types round to the nearest whole number.
double coerceNumeric(const Control &c, double value) {
  // The color mask is applied before any range or type clamping, so the range limits are not used
  // for color numerics.
  if (c.kind == VAL_KIND_COLOR_NUMERIC) return static_cast<double>(static_cast<int>(value) & 0xFFFFFF);
  // Taking min and max of the bounds still clamps correctly when minValue is greater than
  // maxValue. Example: VAL_SHORT_INTEGER with a range of 0..100, 150.6 clamps to 100, and 2.5
  // rounds to 2 under the default ties-to-even mode of nearbyint.
  if (c.hasRange) value = std::clamp(value, std::min(c.minValue, c.maxValue), std::max(c.minValue, c.maxValue));
  double lo, hi;
  typeLimits(c.dataType, &lo, &hi);
  value = std::clamp(value, lo, hi);
  if (isIntegerType(c.dataType)) value = std::nearbyint(value);
  // Narrowing to float and back makes the stored double exactly the value a float getter will
  // return.
  if (c.dataType == VAL_FLOAT) value = static_cast<float>(value);
  return value;
}

std::string truncateUtf8(const std::string &text, size_t maxBytes) {
  // Example: for "aé" (bytes 61 C3 A9) and maxBytes 2, text[2] is the continuation byte A9, so n
  // backs up to 1 and "a" is returned rather than half of a two-byte character.
  if (text.size() <= maxBytes) return text;
  // text[n] is the first byte that is dropped, and it is valid because size is greater than
  // maxBytes; the loop moves the cut back while that byte continues a multibyte sequence.
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

int setNumericValue(Panel &p, Control &c, double value) {
  // NaN is rejected before any change is made, so no kind stores it and no notification is sent.
  if (std::isnan(value)) return UIL_ERR_BAD_VALUE;
  if (isNumericKind(c.kind)) {
    c.num = coerceNumeric(c, value);
  } else if (isBinaryKind(c.kind)) {
    // Any nonzero value, including a negative one or infinity, switches a binary control on.
    c.num = value != 0.0 ? 1.0 : 0.0;
  } else if (isListKind(c.kind)) {
    // A list whose items carry strings can only be selected through setTextValue.
    if (c.dataType == VAL_STRING) return UIL_ERR_TYPE;
    int idx = findItemByValue(c, value);
    if (idx < 0) return UIL_ERR_BAD_VALUE;
    c.index = idx;
  } else {
    return UIL_ERR_TYPE;
  }
  // Notification follows only a successful change, and every error path returns earlier.
  notifyCtrl(p.handle, c.id, ATTR_CTRL_VAL);
  return 0;
}

int setTextValue(Panel &p, Control &c, const char *text) {
  if (!text) return UIL_ERR_BAD_VALUE;
  if (isTextKind(c.kind)) {
    // Only string controls are limited to maxEntryLength; text messages and text boxes keep the
    // full text.
    c.text = c.kind == VAL_KIND_STRING ? truncateUtf8(text, static_cast<size_t>(c.maxEntryLength)) : text;
  } else if (isListKind(c.kind) && c.dataType == VAL_STRING) {
    int idx = findItemByText(c, text);
    if (idx < 0) return UIL_ERR_BAD_VALUE;
    c.index = idx;
  } else {
    return UIL_ERR_TYPE;
  }
  notifyCtrl(p.handle, c.id, ATTR_CTRL_VAL);
  return 0;
}

int setIndex(Panel &p, Control &c, int index) {
  if (!isListKind(c.kind)) return UIL_ERR_TYPE;
  // An empty list rejects every index, so SetCtrlIndex cannot set -1; ClearListCtrl and
  // DeleteListItem produce that value instead.
  if (index < 0 || index >= static_cast<int>(c.items.size())) return UIL_ERR_BAD_INDEX;
  c.index = index;
  notifyCtrl(p.handle, c.id, ATTR_CTRL_INDEX);
  return 0;
}

int findItemByValue(const Control &c, double value) {
  // The first pass prefers an exact match, so an item equal to value wins over an earlier item
  // that is only close to it.
  for (size_t i = 0; i < c.items.size(); ++i)
    if (c.items[i].num == value) return static_cast<int>(i);
  // Values computed by the program may differ from the stored ones in the last bits.
  for (size_t i = 0; i < c.items.size(); ++i) {
    // The tolerance is relative to the larger magnitude. Example: 0.1+0.2 gives
    // 0.30000000000000004, which differs from a stored 0.3 by about 5.6e-17, well under 3e-10, so
    // that item matches; a value of zero matches only an exact zero.
    double v = c.items[i].num;
    if (std::fabs(v - value) <= 1e-9 * std::max(std::fabs(v), std::fabs(value))) return static_cast<int>(i);
  }
  return -1;
}

// Text matching is exact and case-sensitive, and the first equal item wins when strings repeat.
int findItemByText(const Control &c, const std::string &value) {
  for (size_t i = 0; i < c.items.size(); ++i)
    if (c.items[i].str == value) return static_cast<int>(i);
  return -1;
}

// The caller must pass an index inside items, because no bounds check is done here.
double itemNumeric(const Control &c, int index) { return c.items[static_cast<size_t>(index)].num; }

// The caller's buffer must be large enough for the C type chosen by dataType; unknown types are
// written as int.
static void writeTyped(int dataType, double v, void *out) {
  switch (dataType) {
    case VAL_SHORT_INTEGER: *static_cast<short *>(out) = static_cast<short>(v); break;
    case VAL_UNSIGNED_SHORT_INTEGER: *static_cast<unsigned short *>(out) = static_cast<unsigned short>(v); break;
    case VAL_UNSIGNED_INTEGER: *static_cast<unsigned int *>(out) = static_cast<unsigned int>(v); break;
    case VAL_DOUBLE: *static_cast<double *>(out) = v; break;
    case VAL_FLOAT: *static_cast<float *>(out) = static_cast<float>(v); break;
    case VAL_CHAR: *static_cast<signed char *>(out) = static_cast<signed char>(v); break;
    default: *static_cast<int *>(out) = static_cast<int>(v); break;
  }
}

// Rounds half away from zero through llround (2.5 gives 3, -2.5 gives -3), while the getTyped path
// uses nearbyint, which rounds ties to even. Out-of-range values saturate instead of overflowing
// the int cast.
static int toIntSaturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(std::llround(v));
}

// The control's value as a number (rings/lists: the selected item's value).
static int numericValue(const Control &c, double *out) {
  if (isNumericKind(c.kind) || isBinaryKind(c.kind)) {
    *out = c.num;
    return 0;
  }
  if (isListKind(c.kind)) {
    // A string-valued list has no numeric value, which sends GetCtrlVal(void*) to textValue
    // instead.
    if (c.dataType == VAL_STRING) return UIL_ERR_TYPE;
    // An index of -1, meaning nothing is selected, is reported as UIL_ERR_BAD_INDEX rather than as
    // a value.
    if (c.index < 0 || c.index >= static_cast<int>(c.items.size())) return UIL_ERR_BAD_INDEX;
    *out = itemNumeric(c, c.index);
    return 0;
  }
  return UIL_ERR_TYPE;
}

static int textValue(const Control &c, std::string *out) {
  if (isTextKind(c.kind)) {
    *out = c.text;
    return 0;
  }
  if (isListKind(c.kind) && c.dataType == VAL_STRING) {
    if (c.index < 0 || c.index >= static_cast<int>(c.items.size())) return UIL_ERR_BAD_INDEX;
    *out = c.items[static_cast<size_t>(c.index)].str;
    return 0;
  }
  return UIL_ERR_TYPE;
}

static int valueDataType(const Control &c) {
  // A color numeric is masked to 24 bits, so it fits an int whatever dataType is set.
  if (isBinaryKind(c.kind) || c.kind == VAL_KIND_COLOR_NUMERIC) return VAL_INTEGER;
  return c.dataType;
}

// These attributes carry pointers and are served only by the void* and void** overloads; the int
// setter accepts 0 and treats it as clearing them.
static bool isPointerAttr(int attribute) {
  return attribute == ATTR_CALLBACK_DATA || attribute == ATTR_CALLBACK_FUNCTION_POINTER;
}

static bool isTextAttr(int attribute) {
  switch (attribute) {
    case ATTR_CALLBACK_NAME:
    case ATTR_CONSTANT_NAME:
    case ATTR_LABEL_TEXT:
    case ATTR_ON_TEXT:
    case ATTR_OFF_TEXT:
    case ATTR_IMAGE_FILE:
    case ATTR_XNAME:
    case ATTR_YNAME:
    case ATTR_YRIGHT_NAME: return true;
    default: return false;
  }
}

// These attributes carry a value in the control's own data type. The unsigned setter sends them
// through double, so 3000000000u stays positive instead of wrapping to a negative int.
static bool isValueTypedAttr(int attribute) {
  return attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE || attribute == ATTR_INCR_VALUE ||
         attribute == ATTR_CTRL_VAL;
}

// The id is removed first and the position is clamped to the shortened list. Example: for [4,7,9],
// moving 4 to 10 gives [7,9] with position 2, so the result is [7,9,4].
static int setZPlane(Panel &p, Control &c, int position) {
  auto &z = p.zorder;
  z.erase(std::remove(z.begin(), z.end(), c.id), z.end());
  position = std::clamp(position, 0, static_cast<int>(z.size()));
  z.insert(z.begin() + position, c.id);
  return 0;
}

static int zPlaneOf(const Panel &p, int id) {
  auto it = std::find(p.zorder.begin(), p.zorder.end(), id);
  // A control id that is not in the z-order list is reported as -1.
  return it == p.zorder.end() ? -1 : static_cast<int>(it - p.zorder.begin());
}

static int setRangeAttr(Panel &p, Control &c, int attribute, double value) {
  if (!isNumericKind(c.kind)) return UIL_ERR_BAD_ATTRIBUTE;
  if (!std::isfinite(value)) return UIL_ERR_BAD_VALUE;
  if (attribute == ATTR_INCR_VALUE) {
    // The increment must be a finite value of zero or more, and setting it leaves the current
    // value unchanged.
    if (value < 0) return UIL_ERR_BAD_VALUE;
    c.increment = value;
  } else {
    // When the first bound is set, the other bound comes from the type limits, capped at ±1e300 so
    // that double and float controls never store an infinite bound.
    if (!c.hasRange) {
      double lo, hi;
      typeLimits(c.dataType, &lo, &hi);
      c.minValue = std::max(lo, -1e300);
      c.maxValue = std::min(hi, 1e300);
      c.hasRange = true;
    }
    (attribute == ATTR_MIN_VALUE ? c.minValue : c.maxValue) = value;
    // The current value is coerced again right away, so narrowing the range can move it, and the
    // value change is notified before the attribute change.
    c.num = coerceNumeric(c, c.num);
    notifyCtrl(p.handle, c.id, ATTR_CTRL_VAL);
  }
  notifyCtrl(p.handle, c.id, attribute);
  return 0;
}

static int setGraphIntAttr(Panel &p, Control &c, int attribute, int value) {
  Graph *g = c.graph.get();
  if (!g) return UIL_ERR_BAD_ATTRIBUTE;
  switch (attribute) {
    case ATTR_XMAP_MODE:
    case ATTR_YMAP_MODE:
    case ATTR_YRIGHT_MAP_MODE: {
      // Only linear and log mapping are accepted, and each map mode attribute selects its own
      // axis.
      if (value != VAL_LINEAR && value != VAL_LOG) return UIL_ERR_BAD_VALUE;
      UilAxisInfo &a = attribute == ATTR_XMAP_MODE ? g->xAxis : attribute == ATTR_YMAP_MODE ? g->yLeft : g->yRight;
      a.mapMode = value;
      break;
    }
    case ATTR_ACTIVE_CURSOR:
      // Cursor numbers start at 1, so a graph without cursors rejects every value.
      if (value < 1 || value > static_cast<int>(g->cursors.size())) return UIL_ERR_BAD_CURSOR;
      g->activeCursor = value;
      break;
    case ATTR_REFRESH_GRAPH: g->refreshImmediately = value ? 1 : 0; break;
    case ATTR_GRAPH_OPTION_1149: g->option1149 = value; break;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  // Every accepted graph attribute notifies the graph, and the redraw is immediate only while
  // refreshImmediately is set.
  notifyGraph(p.handle, c, g->refreshImmediately != 0);
  return 0;
}

static int setIntAttr(Panel &p, Control &c, int attribute, int value) {
  // geometry is set only for width and height, which are the only changes that resize the default
  // plot area.
  bool geometry = false;
  switch (attribute) {
    case ATTR_TOP: c.top = value; break;
    case ATTR_LEFT: c.left = value; break;
    case ATTR_WIDTH:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c.width = value;
      geometry = true;
      break;
    case ATTR_HEIGHT:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c.height = value;
      geometry = true;
      break;
    case ATTR_VISIBLE: c.visible = value ? 1 : 0; break;
    case ATTR_DIMMED: c.dimmed = value ? 1 : 0; break;
    case ATTR_LABEL_VISIBLE: c.labelVisible = value ? 1 : 0; break;
    case ATTR_TEXT_COLOR: c.textColor = value; break;
    case ATTR_BACKCOLOR: c.backColor = value; break;
    case ATTR_ON_COLOR: c.onColor = value; break;
    case ATTR_OFF_COLOR: c.offColor = value; break;
    case ATTR_CTRL_MODE:
      if (value < VAL_NORMAL || value > VAL_VALIDATE) return UIL_ERR_BAD_VALUE;
      c.mode = value;
      break;
    case ATTR_DATA_TYPE:
      // Only numeric kinds accept a data type, and the new value must lie between VAL_INTEGER and
      // VAL_FLOAT inclusive; the current value is then coerced to the new type's limits and
      // rounding.
      if (!isNumericKind(c.kind) || value < VAL_INTEGER || value > VAL_FLOAT) return UIL_ERR_BAD_ATTRIBUTE;
      c.dataType = value;
      c.num = coerceNumeric(c, c.num);
      break;
    case ATTR_PRECISION:
      if (value < 0 || value > 15) return UIL_ERR_BAD_VALUE;
      c.precision = value;
      break;
    case ATTR_FORMAT:
      if (value < VAL_DECIMAL_FORMAT || value > VAL_HEX_FORMAT) return UIL_ERR_BAD_VALUE;
      c.format = value;
      break;
    case ATTR_ZPLANE_POSITION:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      setZPlane(p, c, value);
      break;
    case ATTR_MAX_ENTRY_LENGTH:
      if (value < 0) return UIL_ERR_BAD_VALUE;
      c.maxEntryLength = value;
      // Lowering the limit also cuts the text already held by a string control, on a UTF-8
      // boundary.
      if (c.kind == VAL_KIND_STRING) c.text = truncateUtf8(c.text, static_cast<size_t>(value));
      break;
    // The delegated cases return directly because each helper sends its own notification, which
    // avoids a second notification at the end of this switch.
    case ATTR_CTRL_INDEX: return setIndex(p, c, value);
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INCR_VALUE: return setRangeAttr(p, c, attribute, value);
    case ATTR_CTRL_VAL: return setNumericValue(p, c, value);
    // Attributes not listed here are tried as graph attributes, which return UIL_ERR_BAD_ATTRIBUTE
    // for controls without a graph.
    default: return setGraphIntAttr(p, c, attribute, value);
  }
  // The plot area follows a resize only while it has not been set from the view.
  if (geometry && c.graph && !c.graph->plotAreaFromView) defaultPlotArea(c);
  notifyCtrl(p.handle, c.id, attribute);
  return 0;
}

void defaultPlotArea(Control &c) {
  // Room for the left and right Y axes and the X axis labels.
  Graph &g = *c.graph;
  // Requires c.graph to be set. Example: at 400x300 the plot area starts at left 50 and top 20 and
  // is 300 by 250, because the bottom margin is min(30, 50) = 30 and the right margin mirrors the
  // left one.
  g.plotLeft = std::min(50, c.width / 4);
  g.plotTop = std::min(20, c.height / 8);
  g.plotWidth = std::max(1, c.width - 2 * g.plotLeft);
  g.plotHeight = std::max(1, c.height - g.plotTop - std::min(30, c.height / 6));
}

static int getIntAttr(const Panel &p, const Control &c, int attribute, int *value) {
  const Graph *g = c.graph.get();
  switch (attribute) {
    case ATTR_TOP: *value = c.top; return 0;
    case ATTR_LEFT: *value = c.left; return 0;
    case ATTR_WIDTH: *value = c.width; return 0;
    case ATTR_HEIGHT: *value = c.height; return 0;
    case ATTR_VISIBLE: *value = c.visible; return 0;
    case ATTR_DIMMED: *value = c.dimmed; return 0;
    case ATTR_LABEL_VISIBLE: *value = c.labelVisible; return 0;
    case ATTR_TEXT_COLOR: *value = c.textColor; return 0;
    case ATTR_BACKCOLOR: *value = c.backColor; return 0;
    case ATTR_ON_COLOR: *value = c.onColor; return 0;
    case ATTR_OFF_COLOR: *value = c.offColor; return 0;
    case ATTR_CTRL_MODE: *value = c.mode; return 0;
    case ATTR_CTRL_KIND: *value = c.kind; return 0;
    case ATTR_DATA_TYPE: *value = c.dataType; return 0;
    case ATTR_PRECISION: *value = c.precision; return 0;
    case ATTR_FORMAT: *value = c.format; return 0;
    // The z-plane is computed from the panel's list on every call and is -1 if the id is absent.
    case ATTR_ZPLANE_POSITION: *value = zPlaneOf(p, c.id); return 0;
    case ATTR_MAX_ENTRY_LENGTH: *value = c.maxEntryLength; return 0;
    case ATTR_CTRL_INDEX:
      if (!isListKind(c.kind)) return UIL_ERR_BAD_ATTRIBUTE;
      *value = c.index;
      return 0;
    default: break;
  }
  // Graph attributes are answered only for controls that have a graph; other controls get
  // UIL_ERR_BAD_ATTRIBUTE here.
  if (!g) return UIL_ERR_BAD_ATTRIBUTE;
  switch (attribute) {
    case ATTR_PLOT_AREA_LEFT: *value = g->plotLeft; return 0;
    case ATTR_PLOT_AREA_TOP: *value = g->plotTop; return 0;
    case ATTR_PLOT_AREA_WIDTH: *value = g->plotWidth; return 0;
    case ATTR_PLOT_AREA_HEIGHT: *value = g->plotHeight; return 0;
    case ATTR_XMAP_MODE: *value = g->xAxis.mapMode; return 0;
    case ATTR_YMAP_MODE: *value = g->yLeft.mapMode; return 0;
    case ATTR_YRIGHT_MAP_MODE: *value = g->yRight.mapMode; return 0;
    case ATTR_ACTIVE_CURSOR: *value = g->activeCursor; return 0;
    case ATTR_NUM_CURSORS: *value = static_cast<int>(g->cursors.size()); return 0;
    case ATTR_REFRESH_GRAPH: *value = g->refreshImmediately; return 0;
    case ATTR_GRAPH_OPTION_1149: *value = g->option1149; return 0;
    case ATTR_NUM_PLOTS: {
      int n = 0;
      // Plots marked pendingDelete are left out of the count even while they are still stored.
      for (auto &pl : g->plots) n += pl->pendingDelete ? 0 : 1;
      *value = n;
      return 0;
    }
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

// Returns a pointer into the control itself, so it stays valid only while the control exists. Axis
// names are available only when a graph is present, and any other attribute gives null.
static std::string *textAttrSlot(Control &c, int attribute) {
  switch (attribute) {
    case ATTR_LABEL_TEXT: return &c.label;
    case ATTR_ON_TEXT: return &c.onText;
    case ATTR_OFF_TEXT: return &c.offText;
    case ATTR_IMAGE_FILE: return &c.imageFile;
    case ATTR_CALLBACK_NAME: return &c.callbackName;
    case ATTR_CONSTANT_NAME: return &c.constName;
    default: break;
  }
  if (!c.graph) return nullptr;
  switch (attribute) {
    case ATTR_XNAME: return &c.graph->xAxis.name;
    case ATTR_YNAME: return &c.graph->yLeft.name;
    case ATTR_YRIGHT_NAME: return &c.graph->yRight.name;
    default: return nullptr;
  }
}

// An error of 0 means both pointers are set; UIL_ERR_BAD_HANDLE leaves both null, and
// UIL_ERR_BAD_CONTROL leaves only ctrl null.
struct Located {
  Panel *panel = nullptr;
  Control *ctrl = nullptr;
  int error = 0;
};

static Located locate(int panel, int control) {
  Located l;
  // The panel is looked up first, so a bad panel is reported before the control id is checked.
  l.panel = findPanel(panel);
  if (!l.panel) {
    l.error = UIL_ERR_BAD_HANDLE;
    return l;
  }
  l.ctrl = findCtrl(l.panel, control);
  if (!l.ctrl) l.error = UIL_ERR_BAD_CONTROL;
  return l;
}

// A ring or list box: other kinds of control have no items.
static Located locateList(int panel, int control) {
  Located l = locate(panel, control);
  // The kind is checked only when the lookup succeeded, so ctrl is never dereferenced while it is
  // null.
  if (!l.error && !isListKind(l.ctrl->kind)) l.error = UIL_ERR_TYPE;
  return l;
}

// Copies the terminating NUL as well, so out must have room for s.size() + 1 bytes.
static void copyText(const std::string &s, char *out) { std::memcpy(out, s.c_str(), s.size() + 1); }

template <typename T>
static int getTyped(int panel, int control, T *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  double v;
  int r = numericValue(*l.ctrl, &v);
  if (r) return r;
  // Floating targets take the value unrounded, and a float target narrows it.
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
    *value = static_cast<T>(v);
  } else {
    // Integer targets are rounded with nearbyint and clamped to the type. Example: 40000.4 read as
    // a short becomes 40000 and then 32767.
    double lo = static_cast<double>(std::numeric_limits<T>::min());
    double hi = static_cast<double>(std::numeric_limits<T>::max());
    *value = static_cast<T>(std::clamp(std::nearbyint(v), lo, hi));
  }
  return 0;
}

static int insertItem(int panel, int control, int index, const char *label, double num, const char *str,
                      bool replace) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  Control &c = *l.ctrl;
  if (!label) return UIL_ERR_BAD_VALUE;
  // A string value must be given exactly when the list's data type is VAL_STRING; any other
  // combination is a type error.
  if ((str != nullptr) != (c.dataType == VAL_STRING)) return UIL_ERR_TYPE;
  if (std::isnan(num)) return UIL_ERR_BAD_VALUE;
  ListItem item;
  item.label = label;
  // Numeric items of integer lists are stored rounded, so 2.6 becomes 3.0 and later exact value
  // lookups match it.
  item.num = isIntegerType(c.dataType) && !str ? std::nearbyint(num) : num;
  if (str) item.str = str;
  int n = static_cast<int>(c.items.size());
  if (replace) {
    // Replacing needs an existing item and leaves the selected index unchanged.
    if (index < 0 || index >= n) return UIL_ERR_BAD_INDEX;
    c.items[static_cast<size_t>(index)] = std::move(item);
  } else {
    // -1 appends, and an index equal to n also appends.
    if (index < -1 || index > n) return UIL_ERR_BAD_INDEX;
    if (index == -1) index = n;
    c.items.insert(c.items.begin() + index, std::move(item));
    // An empty selection moves to item 0. When the new item goes in at or before the selected one,
    // the index shifts so the same item stays selected. Example: with [A,B,C] and B selected,
    // inserting X at 0 gives [X,A,B,C] with the index moving from 1 to 2.
    if (c.index < 0) c.index = 0;
    else if (index <= c.index && n > 0) ++c.index;
  }
  if (UilView *v = view()) v->ctrlItemsChanged(panel, control);
  // An insert returns the position of the new item, while a replace returns 0.
  return replace ? 0 : index;
}

static int getItemValue(int panel, int control, int index, double *num, std::string *str) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  Control &c = *l.ctrl;
  if (index < 0 || index >= static_cast<int>(c.items.size())) return UIL_ERR_BAD_INDEX;
  const ListItem &it = c.items[static_cast<size_t>(index)];
  // The item field that is read depends on the data type, and the caller must supply the matching
  // output pointer or get UIL_ERR_TYPE.
  if (c.dataType == VAL_STRING) {
    if (!str) return UIL_ERR_TYPE;
    *str = it.str;
  } else {
    if (!num) return UIL_ERR_TYPE;
    *num = it.num;
  }
  return 0;
}

} // namespace uil

using namespace uil;

// ---------------------------------------------------------------------------
// Values
static int setNumber(int panel, int control, double value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  return setNumericValue(*l.panel, *l.ctrl, value);
}

// int, short and their unsigned forms convert to double exactly; 64-bit integers above 2^53 round
// to the nearest double before any coercion.
int SetCtrlVal(int panel, int control, int value) { return setNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned int value) { return setNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, short value) { return setNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, unsigned short value) { return setNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, long value) { return setNumber(panel, control, static_cast<double>(value)); }
int SetCtrlVal(int panel, int control, unsigned long value) {
  return setNumber(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, long long value) {
  return setNumber(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, unsigned long long value) {
  return setNumber(panel, control, static_cast<double>(value));
}
int SetCtrlVal(int panel, int control, double value) { return setNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, float value) { return setNumber(panel, control, value); }
// A null text is rejected with UIL_ERR_BAD_VALUE by setTextValue after the control is found.
int SetCtrlVal(int panel, int control, const char *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  return setTextValue(*l.panel, *l.ctrl, value);
}

int GetCtrlVal(int panel, int control, void *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  const Control &c = *l.ctrl;
  std::string s;
  // Text is tried first, so text controls and string lists write characters and every other kind
  // writes a number.
  if (textValue(c, &s) == 0) {
    // Text read from a string control is cut to maxEntryLength again, and value must hold the
    // copied text plus its NUL.
    if (c.kind == VAL_KIND_STRING) s = truncateUtf8(s, static_cast<size_t>(c.maxEntryLength));
    copyText(s, static_cast<char *>(value));
    return 0;
  }
  double v;
  int r = numericValue(c, &v);
  if (r) return r;
  // The number is written in the type from valueDataType, so binary and color controls write an
  // int.
  writeTyped(valueDataType(c), v, value);
  return 0;
}

// These overloads skip text controls: a string value gives UIL_ERR_TYPE from numericValue.
int GetCtrlVal(int panel, int control, int *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned int *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, short *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned short *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, double *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, float *value) { return getTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, char *value) {
  return GetCtrlVal(panel, control, static_cast<void *>(value));
}

int GetCtrlString(int panel, int control, char *buffer, int size) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!buffer || size <= 0) return UIL_ERR_BAD_VALUE;
  std::string s;
  int r = textValue(*l.ctrl, &s);
  if (r) return r;
  // The text is cut to size - 1 bytes so the NUL fits. Example: with size 4 and "héllo", 3 bytes
  // are allowed and the byte after "hé" starts a character, so "hé" is copied.
  s = truncateUtf8(s, static_cast<size_t>(size - 1));
  copyText(s, buffer);
  return 0;
}

int DefaultCtrl(int panel, int control) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  Control &c = *l.ctrl;
  // num and text are restored for every kind without coercion, so a default outside the current
  // range is stored as it is.
  c.num = c.defaultNum;
  c.text = c.defaultText;
  if (isListKind(c.kind))
    c.index = c.defaultIndex < static_cast<int>(c.items.size()) ? c.defaultIndex : (c.items.empty() ? -1 : 0);
  notifyCtrl(panel, control, ATTR_CTRL_VAL);
  return 0;
}

// ---------------------------------------------------------------------------
// Attributes
int SetCtrlAttribute(int panel, int control, int attribute, int value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (isPointerAttr(attribute)) {
    // Through the int overload a pointer attribute can only be cleared, by passing 0.
    if (value != 0) return UIL_ERR_TYPE;
    return SetCtrlAttribute(panel, control, attribute, static_cast<void *>(nullptr));
  }
  if (isTextAttr(attribute)) return UIL_ERR_TYPE;
  return setIntAttr(*l.panel, *l.ctrl, attribute, value);
}

int SetCtrlAttribute(int panel, int control, int attribute, unsigned int value) {
  if (isValueTypedAttr(attribute)) return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
  return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, double value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  // These keep their fraction because they do not pass through the int conversion below.
  if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE || attribute == ATTR_INCR_VALUE)
    return setRangeAttr(*l.panel, *l.ctrl, attribute, value);
  if (attribute == ATTR_CTRL_VAL) return setNumericValue(*l.panel, *l.ctrl, value);
  if (isPointerAttr(attribute) || isTextAttr(attribute)) return UIL_ERR_TYPE;
  // Infinite and NaN values are rejected before saturation, so they never turn into INT_MAX or
  // INT_MIN.
  if (!std::isfinite(value)) return UIL_ERR_BAD_VALUE;
  return setIntAttr(*l.panel, *l.ctrl, attribute, toIntSaturated(value));
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  if (attribute == ATTR_CTRL_VAL) return setTextValue(*l.panel, *l.ctrl, value);
  // Callback and constant names can be read with the char* getter but cannot be set here.
  if (attribute == ATTR_CALLBACK_NAME || attribute == ATTR_CONSTANT_NAME) return UIL_ERR_BAD_ATTRIBUTE;
  std::string *slot = textAttrSlot(*l.ctrl, attribute);
  // A text attribute with no slot, such as an axis name on a control without a graph, gives
  // UIL_ERR_BAD_ATTRIBUTE, while a non-text attribute gives UIL_ERR_TYPE.
  if (!slot) return isTextAttr(attribute) ? UIL_ERR_BAD_ATTRIBUTE : UIL_ERR_TYPE;
  *slot = value;
  // Axis names force an immediate graph refresh, whatever refreshImmediately is set to.
  if (l.ctrl->graph && (attribute == ATTR_XNAME || attribute == ATTR_YNAME || attribute == ATTR_YRIGHT_NAME))
    notifyGraph(panel, *l.ctrl, true);
  notifyCtrl(panel, control, attribute);
  return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, void *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  switch (attribute) {
    // The pointer itself is stored; the data it points to is neither copied nor owned, and no
    // notification is sent.
    case ATTR_CALLBACK_DATA: l.ctrl->callbackData = value; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
      l.ctrl->callback = reinterpret_cast<CtrlCallbackPtr>(value);
      // Setting a function pointer clears callbackName, so the name no longer describes the
      // callback in use.
      l.ctrl->callbackName.clear();
      return 0;
    default: return UIL_ERR_TYPE;
  }
}

int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value) {
  if (attribute != ATTR_CALLBACK_FUNCTION_POINTER) return UIL_ERR_TYPE;
  return SetCtrlAttribute(panel, control, attribute, reinterpret_cast<void *>(value));
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  if (isValueTypedAttr(attribute)) {
    double d;
    // Value-typed attributes are read as double and saturated, so fractional ranges round half
    // away from zero.
    int r = GetCtrlAttribute(panel, control, attribute, &d);
    if (r) return r;
    *value = toIntSaturated(d);
    return 0;
  }
  if (isTextAttr(attribute) || isPointerAttr(attribute)) return UIL_ERR_TYPE;
  return getIntAttr(*l.panel, *l.ctrl, attribute, value);
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  const Control &c = *l.ctrl;
  switch (attribute) {
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
      if (!isNumericKind(c.kind)) return UIL_ERR_BAD_ATTRIBUTE;
      double lo, hi;
      typeLimits(c.dataType, &lo, &hi);
      // Without an explicit range, the type limits are reported, which are ±HUGE_VAL for floating
      // types.
      if (attribute == ATTR_MIN_VALUE) *value = c.hasRange ? c.minValue : lo;
      else *value = c.hasRange ? c.maxValue : hi;
      return 0;
    }
    case ATTR_INCR_VALUE:
      if (!isNumericKind(c.kind)) return UIL_ERR_BAD_ATTRIBUTE;
      *value = c.increment;
      return 0;
    case ATTR_CTRL_VAL: return numericValue(c, value);
    default: {
      int i;
      // The remaining attributes are read as int and widened, so text and pointer attributes still
      // give UIL_ERR_TYPE.
      int r = GetCtrlAttribute(panel, control, attribute, &i);
      if (r) return r;
      *value = i;
      return 0;
    }
  }
}

int GetCtrlAttribute(int panel, int control, int attribute, char *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  // Reading the value this way follows GetCtrlVal, which writes text or a typed number into the
  // buffer.
  if (attribute == ATTR_CTRL_VAL) return GetCtrlVal(panel, control, static_cast<void *>(value));
  std::string *slot = textAttrSlot(*l.ctrl, attribute);
  if (!slot) return isTextAttr(attribute) ? UIL_ERR_BAD_ATTRIBUTE : UIL_ERR_TYPE;
  copyText(*slot, value);
  return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, void **value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_CALLBACK_DATA: *value = l.ctrl->callbackData; return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER: *value = reinterpret_cast<void *>(l.ctrl->callback); return 0;
    default: return UIL_ERR_TYPE;
  }
}

int GetCtrlAttribute(int panel, int control, int attribute, void *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  // The attribute class decides how value is reinterpreted, and the caller's buffer must match
  // that class.
  if (isPointerAttr(attribute)) return GetCtrlAttribute(panel, control, attribute, static_cast<void **>(value));
  if (isTextAttr(attribute)) return GetCtrlAttribute(panel, control, attribute, static_cast<char *>(value));
  if (attribute == ATTR_CTRL_VAL) return GetCtrlVal(panel, control, value);
  if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE || attribute == ATTR_INCR_VALUE) {
    double d;
    int r = GetCtrlAttribute(panel, control, attribute, &d);
    if (r) return r;
    // Range attributes are written in the control's dataType, not the type valueDataType gives.
    writeTyped(l.ctrl->dataType, d, value);
    return 0;
  }
  return GetCtrlAttribute(panel, control, attribute, static_cast<int *>(value));
}

int DiscardCtrl(int panel, int control) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  // The view is told before any removal, while the control is still in the panel.
  if (UilView *v = view()) v->ctrlRemoved(panel, control);
  auto &z = l.panel->zorder;
  z.erase(std::remove(z.begin(), z.end(), control), z.end());
  // A panel whose active control is removed is left with activeCtrl at 0.
  if (l.panel->activeCtrl == control) l.panel->activeCtrl = 0;
  l.panel->controls.erase(control);
  return 0;
}

int GetActiveCtrl(int panel) {
  Panel *p = findPanel(panel);
  if (!p) return UIL_ERR_BAD_HANDLE;
  return p->activeCtrl;
}

int SetActiveCtrl(int panel, int control) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  // Any existing control can become active, whatever its visibility or dimmed state.
  l.panel->activeCtrl = control;
  return 0;
}

// ---------------------------------------------------------------------------
// List items
int InsertListItem(int panel, int control, int index, const char *label, int value) {
  return insertItem(panel, control, index, label, value, nullptr, false);
}
int InsertListItem(int panel, int control, int index, const char *label, double value) {
  return insertItem(panel, control, index, label, value, nullptr, false);
}
int InsertListItem(int panel, int control, int index, const char *label, const char *value) {
  // The null check comes first, so insertItem treats this call as a string item and rejects it for
  // numeric lists.
  if (!value) return UIL_ERR_BAD_VALUE;
  return insertItem(panel, control, index, label, 0.0, value, false);
}
int ReplaceListItem(int panel, int control, int index, const char *label, int value) {
  return insertItem(panel, control, index, label, value, nullptr, true);
}
int ReplaceListItem(int panel, int control, int index, const char *label, double value) {
  return insertItem(panel, control, index, label, value, nullptr, true);
}
int ReplaceListItem(int panel, int control, int index, const char *label, const char *value) {
  if (!value) return UIL_ERR_BAD_VALUE;
  return insertItem(panel, control, index, label, 0.0, value, true);
}

int DeleteListItem(int panel, int control, int index, int count) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  Control &c = *l.ctrl;
  int n = static_cast<int>(c.items.size());
  if (index < 0 || index >= n) return UIL_ERR_BAD_INDEX;
  // A negative count, or one past the end, deletes through the last item.
  if (count < 0 || count > n - index) count = n - index;
  c.items.erase(c.items.begin() + index, c.items.begin() + index + count);
  // Items after the deleted block move down. A selection inside the block moves to the item now at
  // index, or to the last item. Example: n=6, deleting 2 items from index 1 moves a selection of 4
  // to 2 and a selection of 2 to 1.
  int remaining = n - count;
  if (remaining == 0) c.index = -1;
  else if (c.index >= index + count) c.index -= count;
  else if (c.index >= index) c.index = std::min(index, remaining - 1);
  if (UilView *v = view()) v->ctrlItemsChanged(panel, control);
  return 0;
}

int ClearListCtrl(int panel, int control) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  l.ctrl->items.clear();
  // Clearing leaves nothing selected, so value reads give UIL_ERR_BAD_INDEX until an item is
  // inserted.
  l.ctrl->index = -1;
  if (UilView *v = view()) v->ctrlItemsChanged(panel, control);
  return 0;
}

int GetNumListItems(int panel, int control, int *count) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  if (!count) return UIL_ERR_BAD_VALUE;
  *count = static_cast<int>(l.ctrl->items.size());
  return 0;
}

int GetCtrlIndex(int panel, int control, int *index) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  if (!index) return UIL_ERR_BAD_VALUE;
  *index = l.ctrl->index;
  return 0;
}

int SetCtrlIndex(int panel, int control, int index) {
  // locate is used here rather than locateList, because setIndex returns UIL_ERR_TYPE for non-list
  // kinds itself.
  Located l = locate(panel, control);
  if (l.error) return l.error;
  return setIndex(*l.panel, *l.ctrl, index);
}

int GetValueFromIndex(int panel, int control, int index, void *value) {
  Located l = locate(panel, control);
  if (l.error) return l.error;
  if (!value) return UIL_ERR_BAD_VALUE;
  double num = 0;
  std::string str;
  // dataType is read here, before getItemValue checks that the control is a list; a non-list
  // control still gets UIL_ERR_TYPE from that call.
  bool text = l.ctrl->dataType == VAL_STRING;
  int r = getItemValue(panel, control, index, text ? nullptr : &num, text ? &str : nullptr);
  if (r) return r;
  if (text) copyText(str, static_cast<char *>(value));
  else writeTyped(l.ctrl->dataType, num, value);
  return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value) {
  double num;
  if (!value) return UIL_ERR_BAD_VALUE;
  int r = getItemValue(panel, control, index, &num, nullptr);
  if (r) return r;
  *value = toIntSaturated(num);
  return 0;
}

int GetValueFromIndex(int panel, int control, int index, double *value) {
  if (!value) return UIL_ERR_BAD_VALUE;
  return getItemValue(panel, control, index, value, nullptr);
}

int GetValueFromIndex(int panel, int control, int index, char *value) {
  return GetValueFromIndex(panel, control, index, static_cast<void *>(value));
}

int GetLabelFromIndex(int panel, int control, int index, char *label) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  if (!label) return UIL_ERR_BAD_VALUE;
  if (index < 0 || index >= static_cast<int>(l.ctrl->items.size())) return UIL_ERR_BAD_INDEX;
  copyText(l.ctrl->items[static_cast<size_t>(index)].label, label);
  return 0;
}

int GetLabelLengthFromIndex(int panel, int control, int index, int *length) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  if (!length) return UIL_ERR_BAD_VALUE;
  if (index < 0 || index >= static_cast<int>(l.ctrl->items.size())) return UIL_ERR_BAD_INDEX;
  *length = static_cast<int>(l.ctrl->items[static_cast<size_t>(index)].label.size());
  return 0;
}

static int indexFrom(int panel, int control, int *index, double num, const char *str) {
  Located l = locateList(panel, control);
  if (l.error) return l.error;
  if (!index) return UIL_ERR_BAD_VALUE;
  // The lookup kind must match the data type, as in insertItem.
  if ((str != nullptr) != (l.ctrl->dataType == VAL_STRING)) return UIL_ERR_TYPE;
  // Numeric lookups use the tolerant match of findItemByValue, while text lookups need an exact
  // match.
  int i = str ? findItemByText(*l.ctrl, str) : findItemByValue(*l.ctrl, num);
  // A value with no matching item gives UIL_ERR_BAD_VALUE, not UIL_ERR_BAD_INDEX.
  if (i < 0) return UIL_ERR_BAD_VALUE;
  *index = i;
  return 0;
}

int GetIndexFromValue(int panel, int control, int *index, int value) {
  // The int converts to double exactly, so it matches integer items stored after rounding.
  return indexFrom(panel, control, index, value, nullptr);
}
int GetIndexFromValue(int panel, int control, int *index, double value) {
  return indexFrom(panel, control, index, value, nullptr);
}
int GetIndexFromValue(int panel, int control, int *index, const char *value) {
  if (!value) return UIL_ERR_BAD_VALUE;
  return indexFrom(panel, control, index, 0.0, value);
}
