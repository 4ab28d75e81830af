// Hooks between the user-interface core (the model) and a view that shows it.
//
// The core notifies the installed view of every model change (UilView), the
// view reads the model through the snapshot functions below to build and
// update its widgets, and it feeds the operator's input back with the
// UilFeed* functions. Fed events are queued and delivered to the system's
// callbacks by ProcessSystemEvents, as real ones are; value and geometry
// changes made by the operator are stored at once (coerced to the control's
// range) so the model always holds what the screen shows.
//
// The core never calls back into the view from inside a UilFeed* call except
// for notifications of the change it makes.
#pragma once

#include "platform/uil/uil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Popup requests: answered synchronously by UilView::popup.
enum class UilPopupKind { Message, Confirm, Prompt, FileSelect, WaveformGraph, Menu };

struct UilPopupRequest {
  UilPopupKind kind = UilPopupKind::Message;
  std::string title;
  std::string message;
  // Prompt
  int maxResponseLength = 0;
  // FileSelect
  std::string defaultDirectory, defaultFileSpec, fileTypeList;
  int buttonLabel = VAL_OK_BUTTON;
  int restrictDirectory = 0, restrictExtension = 0, allowCancel = 1, allowMakeDirectory = 0;
  // WaveformGraph: samples converted to double, gain and offset applied
  std::vector<double> y;
  double initialX = 0.0, xIncrement = 1.0;
  // Menu (RunPopupMenu)
  int menuBar = 0, menuId = 0, panel = 0, top = 0, left = 0;
  int pinTop = 0, pinLeft = 0, pinHeight = 0, pinWidth = 0;
};

struct UilPopupAnswer {
  // Message: ignored. Confirm: 1 yes, 0 no. Prompt: 0 answered, negative
  // cancelled. FileSelect: VAL_*_FILE_SELECTED. Menu: chosen item id or 0.
  int result = 0;
  std::string text; // Prompt: the answer; FileSelect: the chosen path
};

// ---------------------------------------------------------------------------
// Snapshots of the model
struct UilEscapeColumn {
  int rightEdge = 0; // pixels from the item's left: the column's text ends there
  std::string text;
};

struct UilListItemInfo {
  std::string label;     // as stored, escapes included
  std::string plainText; // escapes removed, columns joined without separators
  int color = VAL_TRANSPARENT; // from "\033fgRRGGBB", else VAL_TRANSPARENT (use the control's text colour)
  std::vector<UilEscapeColumn> columns; // from "\033pNNNr"; text before the first one has rightEdge -1
  int valueType = VAL_INTEGER;          // VAL_INTEGER, VAL_DOUBLE or VAL_STRING
  double numericValue = 0.0;
  std::string stringValue;
};

struct UilCtrlInfo {
  int panel = 0, id = 0;
  int kind = 0; // VAL_KIND_*
  std::string constName, label, callbackName;
  int top = 0, left = 0, width = 0, height = 0;
  int visible = 1, dimmed = 0, labelVisible = 1;
  int zPlane = 0; // 0 = front
  int mode = VAL_NORMAL;
  int dataType = VAL_INTEGER;
  double numericValue = 0.0; // numerics, toggles, colour numerics, knob
  std::string text;          // string, text message, text box, button caption
  double minValue = 0, maxValue = 0, increment = 1;
  int precision = 0, format = VAL_DECIMAL_FORMAT;
  int textColor = VAL_BLACK, backColor = VAL_TRANSPARENT;
  int onColor = VAL_RED, offColor = VAL_GRAY;
  std::string onText, offText, imageFile;
  int maxEntryLength = 255;
  int fontSize = 0;  // text messages, list boxes: pixels; 0 the view's default
  std::vector<UilListItemInfo> items; // ring, list box
  int index = -1;                     // ring, list box
  // scroll bars
  int sbOrientation = VAL_SB_HORIZONTAL;
  int sbMin = 0, sbMax = 100, sbValue = 0, sbPage = 10, sbStep = 1;
  // toolbar buttons (on a toolbar's own panel)
  int toolbar = 0, toolbarPosition = 0, toolbarItemType = 0;
  std::string labelPos = "top"; // "top" | "left" | "right", from the panel file
};

struct UilPanelInfo {
  int handle = 0, parent = 0, resourceId = 0;
  std::string fileName, constName, title, callbackName;
  int top = 0, left = 0, width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  int visible = 0, scrollBars = VAL_NO_SCROLL_BARS, frameVisible = 1;
  int sizable = 1; // 0: a window the operator cannot resize (its content keeps its size)
  int backColor = VAL_TRANSPARENT;
  int menuBar = 0;
  int toolbar = 0; // > 0: this panel holds the items of that toolbar
  std::vector<int> controls; // ids, back to front
  std::vector<int> children; // child panel handles, in load order (toolbar panels included)
};

struct UilMenuItemInfo {
  int id = 0;
  std::string constName, label, accelerator, callbackName;
  int checked = 0, dimmed = 0, separator = 0;
  std::vector<UilMenuItemInfo> items; // menus: their items; items with a submenu: its items
  int submenuId = 0;                  // id of the submenu, 0 when none
};

struct UilMenuBarInfo {
  int handle = 0, panel = 0, resourceId = 0;
  std::string fileName, constName;
  std::vector<UilMenuItemInfo> menus;
};

struct UilToolbarInfo {
  int handle = 0, parentPanel = 0, itemPanel = 0;
  int top = 0, left = 0, visible = 0;
  std::string title;
};

struct UilPlotInfo {
  enum Kind { Waveform, XY, Rectangle, Text, Point, Line } kind = Waveform;
  int handle = 0;
  int color = VAL_BLACK, plotStyle = VAL_THIN_LINE, pointStyle = VAL_PT_SQUARE, lineStyle = VAL_SOLID;
  int pointFrequency = 1;
  // Waveform: y[i] * gain + offset drawn at x0 + i * dx. Data in its own type.
  int dataType = VAL_DOUBLE; // VAL_DOUBLE, VAL_FLOAT, VAL_SHORT_INTEGER, VAL_INTEGER, ...
  std::vector<double> yDouble;
  // Double samples shared with their owner (PlotSharedWaveform) instead of
  // yDouble: shared->values[sharedFirst, sharedFirst + count).
  std::shared_ptr<const UilSampleBlock> shared;
  size_t sharedFirst = 0;
  std::vector<float> yFloat;
  std::vector<int16_t> yShort;
  std::vector<int32_t> yInt;
  double gain = 1.0, offset = 0.0, x0 = 0.0, dx = 1.0;
  int count = 0;
  // XY (as doubles)
  std::vector<double> x, y;
  // Rectangle / Line: (x1, y1)-(x2, y2); Text / Point: (x1, y1)
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int fillColor = VAL_TRANSPARENT;
  std::string text, font;
  int backgroundColor = VAL_TRANSPARENT;
  bool pendingDelete = false; // deleted with VAL_DELAYED_DRAW, removed at the next refresh
  bool snappable = true;      // snapping cursors may attach to its points
  // Sample i of a waveform in volts: y[i] * gain + offset (any data type).
  double waveformValue(int i) const;
  // The double samples of a VAL_DOUBLE waveform, shared or own (null for none).
  const double *doubles() const;
};

struct UilAxisInfo {
  int mode = VAL_AUTOSCALE; // VAL_MANUAL or VAL_AUTOSCALE
  double min = 0.0, max = 10.0;
  int mapMode = VAL_LINEAR;
  std::string name;
};

struct UilCursorInfo {
  double x = 0.0, y = 0.0;
  int crossHairStyle = VAL_CROSS_FULL, pointStyle = VAL_PT_EMPTY_SQUARE, color = VAL_YELLOW;
  int mode = VAL_CURSOR_FREE, enabled = 1;
  int plot = -1, index = -1; // snapped point, or -1
};

struct UilGraphInfo {
  std::vector<std::shared_ptr<const UilPlotInfo>> plots; // drawing order
  UilAxisInfo xAxis, yLeft, yRight;
  std::vector<UilCursorInfo> cursors; // cursor n is cursors[n - 1]
  int activeCursor = 1;
  int plotLeft = 0, plotTop = 0, plotWidth = 0, plotHeight = 0;
  int refreshImmediately = 1;
  uint64_t revision = 0; // grows with every change of plots, axes or cursors
  int rightYAxis = 0;    // the graph shows a right Y axis (panel file, or scaled by the program)
};

// ---------------------------------------------------------------------------
// The view. Every hook has an empty default.
class UilView {
 public:
  virtual ~UilView() = default;

  virtual void panelLoaded(int /*panel*/) {}
  virtual void panelShown(int /*panel*/) {}
  virtual void panelHidden(int /*panel*/) {}
  virtual void panelDiscarded(int /*panel*/) {} // called before the model forgets it
  virtual void panelChanged(int /*panel*/, int /*attribute*/) {}
  virtual void ctrlChanged(int /*panel*/, int /*control*/, int /*attribute*/) {} // ATTR_CTRL_VAL for values
  virtual void ctrlItemsChanged(int /*panel*/, int /*control*/) {}
  virtual void ctrlAdded(int /*panel*/, int /*control*/) {}   // scroll bars, toolbar items
  virtual void ctrlRemoved(int /*panel*/, int /*control*/) {} // before removal
  // Plots, axes or cursors changed. refresh is true when the graph should be
  // repainted now (immediate plotting or RefreshGraph).
  virtual void graphChanged(int /*panel*/, int /*control*/, bool /*refresh*/) {}
  virtual void menuBarChanged(int /*menuBar*/) {} // loaded, attached, item changed or discarded
  virtual void menuBarDiscarded(int /*menuBar*/) {}
  virtual void toolbarChanged(int /*toolbar*/) {}
  virtual void toolbarDiscarded(int /*toolbar*/) {}
  virtual void waitCursorChanged(int /*on*/) {}
  virtual void stdoutChanged() {}
  virtual void stdoutWindowShown(int /*visible*/) {}
  virtual void activePanelChanged(int /*panel*/) {}
  virtual void quitRequested(int /*code*/) {}

  // Modal popups: called by the core, must answer before returning.
  virtual UilPopupAnswer popup(const UilPopupRequest &request) {
    (void)request;
    return {};
  }
  // Picture of a control for GetCtrlDisplayBitmap; return false to leave it empty.
  virtual bool grabControl(int /*panel*/, int /*control*/, int /*includeLabel*/, int * /*width*/,
                           int * /*height*/, std::vector<unsigned int> * /*pixels*/) {
    return false;
  }
  virtual void clipboardBitmap(int /*width*/, int /*height*/, const std::vector<unsigned int> & /*pixels*/) {}

  // Called at the start of every ProcessSystemEvents: translate the toolkit's
  // pending input into UilFeed* calls.
  virtual void pumpEvents() {}
  // Paints due now wait until releasePaints: a pass runs the callbacks of
  // input already read before the toolkit paints what they change.
  virtual void holdPaints() {}
  virtual void releasePaints() {}
  // ProcessDrawEvents: repaint what changed.
  virtual void drawEvents() {}
  // UilWaitForEvents with a real clock: block up to timeoutSeconds (may be
  // +infinity: no limit) for input (or UilViewWake). Return true if the view
  // waited; false lets the core sleep.
  virtual bool waitForEvents(double /*timeoutSeconds*/) { return false; }
  // Something was queued while the view may be waiting (same thread).
  virtual void wake() {}
};

// Installs the view (nullptr removes it). The core does not own it.
void UilSetView(UilView *view);
UilView *UilGetView(void);

// ---------------------------------------------------------------------------
// Reading the model
std::vector<int> UilViewPanels(void); // every live panel, load order
bool UilViewPanel(int panel, UilPanelInfo *info);
bool UilViewCtrl(int panel, int control, UilCtrlInfo *info);
bool UilViewGraph(int panel, int control, UilGraphInfo *info);
std::vector<int> UilViewMenuBars(void);
bool UilViewMenuBar(int menuBar, UilMenuBarInfo *info);
std::vector<int> UilViewToolbars(int parentPanel); // creation order
bool UilViewToolbar(int toolbar, UilToolbarInfo *info);
// Screen position of a panel's client area (adds parents' positions).
bool UilViewPanelScreenPos(int panel, int *top, int *left);
int UilViewWaitCursor(void);
std::string UilViewStdout(void);
int UilViewStdoutShown(void); // 1 while the standard-output window is open
// Parses a list item label's escapes.
UilListItemInfo UilParseListLabel(const std::string &label);

// ---------------------------------------------------------------------------
// Feeding input. Return 0 or a negative code.
// A value typed or chosen by the operator: stored coerced, no event queued.
int UilFeedCtrlValue(int panel, int control, double value);
int UilFeedCtrlText(int panel, int control, const char *text);
int UilFeedCtrlIndex(int panel, int control, int index); // ring / list
// Queues an event for the control's callback (eventData as in uil.h).
int UilFeedCtrlEvent(int panel, int control, int event, int eventData1, int eventData2);
// Queues an event for the panel's callback.
int UilFeedPanelEvent(int panel, int event, int eventData1, int eventData2);
// The operator moved or resized a panel: stored, and EVENT_PANEL_MOVE or
// EVENT_PANEL_SIZE queued for what changed.
int UilFeedPanelGeometry(int panel, int top, int left, int width, int height);
// Pointer state (screen position, panel under the pointer or 0).
void UilFeedPointer(int panel, int screenX, int screenY, int leftButton, int rightButton, int keyModifiers);
// Menu item chosen (queues its callback with the panel the menu bar is on).
int UilFeedMenuItem(int menuBar, int menuItem);
// Toolbar button operated: for a toggle value is the new state (stored);
// the item's callback is queued with (toolbar, position, EVENT_COMMIT, data, 0, 0).
int UilFeedToolbarItem(int toolbar, int position, int value);
// Scroll bar operated: notification SB_EVENT_* with the proposed value. The
// bar's callback sees the before-change notification (it may alter the value),
// the value is stored, then SB_EVENT_VALUE_CHANGED follows; both queued.
int UilFeedScrollBar(int panel, int bar, int notification, int proposedValue);
// Graph cursor dragged by the operator (free position; snapped cursors move
// to the nearest point of their plot).
int UilFeedGraphCursor(int panel, int control, int cursor, double x, double y);
// Plot area reported by the view after layout.
int UilFeedPlotArea(int panel, int control, int left, int top, int width, int height);
// Focus moved to a control (active control of its panel).
int UilFeedActiveCtrl(int panel, int control);
// Focus moved to another panel (0: none of ours): queues EVENT_LOST_FOCUS for
// the panel that had it and EVENT_GOT_FOCUS for the new one.
int UilFeedActivePanel(int panel);

// Number of queued events and deferred calls not yet run.
int UilPendingCount(void);
