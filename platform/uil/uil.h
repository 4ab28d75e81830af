// User-interface library: the C-style API the system's code calls.
//
// Conventions
// - Handles are positive ints. Panels, menu bars, toolbars and bitmaps each have
//   their own handle space; handles are never reused within a run (a discarded
//   panel's handle stays invalid). Controls are addressed by (panel handle,
//   control id); ids come from the panel file (1, 2, ... in file order) or are
//   allocated by the core for controls it creates (scroll bars, toolbar items).
//   Plot handles are positive and never reused within a graph.
// - Every function that can fail returns an int: 0 (or a handle/count) on
//   success, a negative UIL_ERR_* code on failure. Output pointers are written
//   only on success.
// - Colours are 0xRRGGBB ints; VAL_TRANSPARENT marks "no colour".
// - All calls belong to the one user-interface thread. Callbacks, queued user
//   events and deferred calls run only inside ProcessSystemEvents (and the
//   functions documented as delivering events synchronously: none but the
//   popups, which block until answered).
// - Texts are UTF-8.
// - The core is the model; a view (uil_view.h) may mirror it, and the core
//   works with no view at all (popups then answer "cancel"/0 at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Error codes
enum : int {
  UIL_OK = 0,
  UIL_ERR_BAD_HANDLE = -1,       // no such panel / menu bar / toolbar / bitmap
  UIL_ERR_BAD_CONTROL = -2,      // no such control on the panel
  UIL_ERR_BAD_ATTRIBUTE = -3,    // attribute not known or not valid for this object
  UIL_ERR_BAD_VALUE = -4,        // attribute value / argument out of its domain
  UIL_ERR_TYPE = -5,             // value type does not fit the control
  UIL_ERR_FILE_NOT_FOUND = -6,   // panel file not registered
  UIL_ERR_FILE_FORMAT = -7,      // panel file text cannot be parsed
  UIL_ERR_NO_SUCH_RESOURCE = -8, // panel / menu bar id not in the file
  UIL_ERR_UNKNOWN_CALLBACK = -9, // a callback name no table resolves
  UIL_ERR_BAD_INDEX = -10,       // list item index out of range
  UIL_ERR_BAD_PLOT = -11,        // no such plot
  UIL_ERR_BAD_CURSOR = -12,      // no such graph cursor
  UIL_ERR_OUT_OF_MEMORY = -13,
  UIL_ERR_BAD_PARENT = -14,      // parent panel wrong for this operation
  UIL_ERR_NOT_SUPPORTED = -15,
  UIL_ERR_CANCELLED = -16,       // popup cancelled by the operator
  UIL_ERR_PATH_TOO_LONG = -17,   // chosen path longer than UIL_MAX_PATHNAME_LEN takes
};

// ---------------------------------------------------------------------------
// Events (control and panel callbacks)
enum : int {
  EVENT_NONE = 0,
  EVENT_COMMIT = 1,
  EVENT_VAL_CHANGED = 2,
  EVENT_LEFT_CLICK = 3,
  EVENT_LEFT_DOUBLE_CLICK = 4,
  EVENT_RIGHT_CLICK = 5,
  EVENT_RIGHT_DOUBLE_CLICK = 6,
  EVENT_KEYPRESS = 7,
  EVENT_GOT_FOCUS = 8,
  EVENT_LOST_FOCUS = 9,
  EVENT_CLOSE = 11,
  EVENT_PANEL_SIZE = 12,
  EVENT_PANEL_MOVE = 13,
};
// Mouse events carry eventData1 = y and eventData2 = x, in pixels relative to
// the panel the control lies on. Key presses carry the key code in eventData1.

// Scroll-bar notifications (ScrollBarCallbackPtr "event")
enum : int {
  SB_EVENT_LINE_BACK = 1,    // before the change
  SB_EVENT_LINE_FORWARD = 2, // before the change
  SB_EVENT_PAGE_BACK = 3,    // before the change
  SB_EVENT_PAGE_FORWARD = 4, // before the change
  SB_EVENT_THUMB = 5,        // thumb moved or jump to an end, before the change
  SB_EVENT_VALUE_CHANGED = 6 // after the change
};

// ---------------------------------------------------------------------------
// Callback types
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData, int eventData1,
                               int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void *callbackData, int eventData1, int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);
typedef void (*DeferredCallbackPtr)(void *callbackData);
// Toolbar item callbacks have the control callback's form: (toolbar handle,
// item position, EVENT_COMMIT, callback data, 0, 0).
typedef CtrlCallbackPtr ToolbarCallbackPtr;
// Scroll-bar change callback: (panel, bar, SB_EVENT_*, callback data, proposed
// value, address of the value). Before a change *value holds the proposed value
// and the callback may alter it; after the change it holds the new value.
typedef int (*ScrollBarCallbackPtr)(int panel, int bar, int event, void *callbackData, int proposedValue,
                                    int *value);

// ---------------------------------------------------------------------------
// Callback registry: panel files name their callbacks; each module offers a table.
struct UilCallbackEntry {
  const char *name;
  CtrlCallbackPtr ctrl;
  PanelCallbackPtr panel;
  MenuCallbackPtr menu;
};
// Registers count entries (names are copied). A later entry of the same name
// replaces the kinds of callback it gives (control, panel, menu) and keeps the
// others. Returns 0 or UIL_ERR_BAD_VALUE (then nothing is registered).
int UilRegisterCallbacks(const UilCallbackEntry *table, int count);
void UilClearCallbacks(void);

// ---------------------------------------------------------------------------
// Panel files: registered by name ("telvik.uir"), text is JSON (see CONTRACTS).
// The registry keeps a copy of the text. Returns 0 or UIL_ERR_BAD_VALUE.
int UilRegisterPanelFile(const char *fileName, const char *jsonText);
int UilIsPanelFileRegistered(const char *fileName);
// Defined by the panel-file library of the build (telvik_ui): registers every
// embedded panel file. Idempotent. Programs call it at start-up; it also runs
// by itself when that library is linked.
void UilRegisterEmbeddedPanelFiles(void);

// ---------------------------------------------------------------------------
// Attributes. One id space for panels, controls, menu items, graph cursors.
enum : int {
  // common to panels and controls
  ATTR_TOP = 1,
  ATTR_LEFT = 2,
  ATTR_WIDTH = 3,
  ATTR_HEIGHT = 4,
  ATTR_VISIBLE = 5,
  ATTR_DIMMED = 6,
  ATTR_CALLBACK_DATA = 7,             // void*
  ATTR_CALLBACK_FUNCTION_POINTER = 8, // CtrlCallbackPtr / PanelCallbackPtr as void*
  ATTR_CALLBACK_NAME = 9,             // text, read only
  ATTR_CONSTANT_NAME = 10,            // text, read only
  ATTR_TEXT_COLOR = 11,
  ATTR_BACKCOLOR = 12,

  // panels
  ATTR_TITLE = 20,
  ATTR_SCROLL_BARS = 21, // VAL_NO_SCROLL_BARS, VAL_VERT_SCROLL_BAR
  ATTR_MIN_WIDTH = 22,
  ATTR_MIN_HEIGHT = 23,
  ATTR_PANEL_PARENT = 24,   // read only: parent handle or 0
  ATTR_PANEL_MENU_BAR = 25, // read only: attached menu bar or 0
  ATTR_FRAME_VISIBLE = 26,
  ATTR_PANEL_RESOURCE_ID = 27, // read only: panel id in its file

  // controls
  ATTR_CTRL_VAL = 40,  // the value, as SetCtrlVal/GetCtrlVal
  ATTR_LABEL_TEXT = 41,
  ATTR_CTRL_MODE = 42, // VAL_NORMAL, VAL_HOT, VAL_INDICATOR, VAL_VALIDATE
  ATTR_CTRL_KIND = 43, // read only: VAL_KIND_*
  ATTR_DATA_TYPE = 44, // VAL_INTEGER ... VAL_STRING
  ATTR_MIN_VALUE = 45,
  ATTR_MAX_VALUE = 46,
  ATTR_INCR_VALUE = 47,
  ATTR_PRECISION = 48,
  ATTR_FORMAT = 49, // VAL_DECIMAL_FORMAT, VAL_ENGINEERING_FORMAT, VAL_HEX_FORMAT
  ATTR_ON_COLOR = 50,
  ATTR_OFF_COLOR = 51,
  ATTR_ON_TEXT = 52,
  ATTR_OFF_TEXT = 53,
  ATTR_ZPLANE_POSITION = 54, // 0 = in front
  ATTR_IMAGE_FILE = 55,
  ATTR_MAX_ENTRY_LENGTH = 56, // string controls, bytes (default 255)
  ATTR_CTRL_INDEX = 57,       // ring / list: selected index
  ATTR_LABEL_VISIBLE = 58,

  // graphs
  ATTR_PLOT_AREA_LEFT = 70, // pixels inside the control
  ATTR_PLOT_AREA_TOP = 71,
  ATTR_PLOT_AREA_WIDTH = 72,
  ATTR_PLOT_AREA_HEIGHT = 73,
  ATTR_XNAME = 74,
  ATTR_YNAME = 75,
  ATTR_YRIGHT_NAME = 76,
  ATTR_XMAP_MODE = 77, // VAL_LINEAR, VAL_LOG
  ATTR_YMAP_MODE = 78, // left Y axis
  ATTR_YRIGHT_MAP_MODE = 79,
  ATTR_ACTIVE_CURSOR = 80, // 1-based graph cursor number
  ATTR_NUM_CURSORS = 81,   // read only
  ATTR_REFRESH_GRAPH = 82, // 1: plotting shows at once; 0: shows at RefreshGraph
  ATTR_NUM_PLOTS = 83,     // read only
  ATTR_PLOT_SNAPPABLE = 84, // SetPlotAttribute: 0 keeps snapping cursors off the plot (default 1)
  ATTR_GRAPH_OPTION_1149 = 1149, // stored as given; no effect in the model

  // graph cursors (SetCursorAttribute)
  ATTR_CROSS_HAIR_STYLE = 100, // VAL_CROSS_*
  ATTR_CURSOR_POINT_STYLE = 101, // VAL_PT_*
  ATTR_CURSOR_COLOR = 102,
  ATTR_CURSOR_MODE = 103,     // VAL_CURSOR_FREE, VAL_CURSOR_SNAP
  ATTR_CURSOR_ENABLED = 104,  // 0: the operator cannot move it

  // menu bars and items
  ATTR_CHECKED = 120,
  ATTR_ITEM_NAME = 121,
  ATTR_SHORTCUT_KEY = 122, // text such as "Ctrl+N"
  ATTR_MENU_ITEM_PARENT = 123, // read only: id of the enclosing menu/submenu, 0 for a menu
  ATTR_IS_SEPARATOR = 124,    // read only
};

// Scroll-bar attributes (ScrollBar_SetAttribute / ScrollBar_GetAttribute)
enum : int {
  ATTR_SB_VALUE = 1,
  ATTR_SB_PAGE = 2,
  ATTR_SB_MIN = 3,
  ATTR_SB_MAX = 4,
  ATTR_SB_STEP = 5,
  ATTR_SB_WIDTH = 6,
  ATTR_SB_HEIGHT = 7,
  ATTR_SB_TOP = 8,
  ATTR_SB_LEFT = 9,
  ATTR_SB_ORIENTATION = 10, // read only
};

// ---------------------------------------------------------------------------
// Values
enum : int {
  // panel scroll bars
  VAL_NO_SCROLL_BARS = 0,
  VAL_VERT_SCROLL_BAR = 1,

  // control modes
  VAL_NORMAL = 0,
  VAL_HOT = 1,
  VAL_INDICATOR = 2,
  VAL_VALIDATE = 3,

  // data types (values, list item values, plot data)
  VAL_INTEGER = 0,
  VAL_SHORT_INTEGER = 1,
  VAL_UNSIGNED_SHORT_INTEGER = 2,
  VAL_UNSIGNED_INTEGER = 3,
  VAL_DOUBLE = 4,
  VAL_FLOAT = 5,
  VAL_STRING = 6,
  VAL_CHAR = 7, // plot data: signed 8-bit

  // numeric formats
  VAL_DECIMAL_FORMAT = 0,
  VAL_ENGINEERING_FORMAT = 1,
  VAL_HEX_FORMAT = 2,

  // control kinds (ATTR_CTRL_KIND)
  VAL_KIND_NUMERIC = 1,
  VAL_KIND_STRING = 2,
  VAL_KIND_TEXT_MSG = 3,
  VAL_KIND_TEXT_BOX = 4,
  VAL_KIND_COMMAND_BUTTON = 5,
  VAL_KIND_TOGGLE_BUTTON = 6,
  VAL_KIND_PICTURE_BUTTON = 7,
  VAL_KIND_PICTURE_TOGGLE = 8,
  VAL_KIND_BINARY_SWITCH = 9,
  VAL_KIND_CHECK_BOX = 10,
  VAL_KIND_RING = 11,
  VAL_KIND_LIST_BOX = 12,
  VAL_KIND_COLOR_NUMERIC = 13,
  VAL_KIND_KNOB = 14,
  VAL_KIND_DECORATION = 15,
  VAL_KIND_GRAPH = 16,
  VAL_KIND_SCROLL_BAR = 17, // created by ScrollBar_Create
  VAL_KIND_TOOLBAR_BUTTON = 18, // created by Toolbar_InsertItem

  // colours
  VAL_BLACK = 0x000000,
  VAL_WHITE = 0xFFFFFF,
  VAL_RED = 0xFF0000,
  VAL_GREEN = 0x00FF00,
  VAL_BLUE = 0x0000FF,
  VAL_YELLOW = 0xFFFF00,
  VAL_CYAN = 0x00FFFF,
  VAL_MAGENTA = 0xFF00FF,
  VAL_GRAY = 0x808080,
  VAL_LT_GRAY = 0xC0C0C0,
  VAL_DK_GRAY = 0x404040,
  VAL_TRANSPARENT = 0x1000000,

  // graph axes
  VAL_XAXIS = 0,
  VAL_LEFT_YAXIS = 1,
  VAL_RIGHT_YAXIS = 2,
  // axis scaling modes
  VAL_MANUAL = 0,
  VAL_AUTOSCALE = 1,
  // axis mapping
  VAL_LINEAR = 0,
  VAL_LOG = 1,

  // plot styles
  VAL_THIN_LINE = 0,
  VAL_FAT_LINE = 1,
  VAL_SCATTER = 2,          // points only
  VAL_CONNECTED_POINTS = 3, // line and points
  // line styles
  VAL_SOLID = 0,
  VAL_DASH = 1,
  VAL_DOT = 2,
  // point styles (plots and graph cursors)
  VAL_PT_SQUARE = 0,
  VAL_PT_EMPTY_SQUARE = 1,
  VAL_PT_SOLID_SQUARE = 2,
  VAL_PT_EMPTY_CIRCLE = 3,
  VAL_PT_SOLID_CIRCLE = 4,
  VAL_PT_SMALL_DOT = 5,
  VAL_PT_CROSS = 16,
  VAL_PT_X = 17,
  VAL_PT_NONE = 24,
  // cross-hair styles of graph cursors
  VAL_CROSS_FULL = 0,
  VAL_CROSS_VERTICAL = 1,
  VAL_CROSS_HORIZONTAL = 2,
  VAL_CROSS_NONE = 3,
  // graph cursor modes
  VAL_CURSOR_FREE = 0,
  VAL_CURSOR_SNAP = 1,
  // DeleteGraphPlot
  VAL_ALL_PLOTS = -1,
  VAL_IMMEDIATE_DRAW = 1,
  VAL_DELAYED_DRAW = 0, // removed at the next refresh of the graph

  // FileSelectPopup button label
  VAL_OK_BUTTON = 0,
  VAL_SAVE_BUTTON = 1,
  VAL_SELECT_BUTTON = 2,
  VAL_LOAD_BUTTON = 3,
  // FileSelectPopup results
  VAL_NO_FILE_SELECTED = 0,
  VAL_EXISTING_FILE_SELECTED = 1,
  VAL_NEW_FILE_SELECTED = 2,

  // toolbar item types and callback types
  VAL_TB_COMMAND_BUTTON = 1,
  VAL_TB_TOGGLE_BUTTON = 2,
  VAL_TB_CALL_FUNCTION = 0,
  VAL_TB_CALL_MENU_ITEM = 1,

  // scroll-bar orientation
  VAL_SB_HORIZONTAL = 0,
  VAL_SB_VERTICAL = 1,
};

// Longest path FileSelectPopup writes, terminating zero included: the
// system's own limit (PATH_MAX), so that every path a file can be opened by fits.
enum : int { UIL_MAX_PATHNAME_LEN = 4096 };

// ---------------------------------------------------------------------------
// Panels
// Loads panel panelId of fileName; parent 0 for a top-level panel or the handle
// of the parent panel for a child. Every callback name is resolved through the
// registry. Returns the new panel's handle or a negative code. Loaded panels
// are hidden.
int LoadPanel(int parentPanel, const char *fileName, int panelId);
// Discards the panel, its child panels, its toolbars, scroll bars and its menu
// bar. Queued events of discarded panels are dropped.
int DiscardPanel(int panel);
int DisplayPanel(int panel);
int HidePanel(int panel);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char *value);
int SetPanelAttribute(int panel, int attribute, void *value);
int SetPanelAttribute(int panel, int attribute, PanelCallbackPtr value);
int GetPanelAttribute(int panel, int attribute, int *value);
int GetPanelAttribute(int panel, int attribute, char *value); // text attributes; caller's buffer
int GetPanelAttribute(int panel, int attribute, void **value);
int GetPanelAttribute(int panel, int attribute, void *value); // by the attribute's own type
// Position: top-level panels in screen pixels, child panels inside the parent.
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);
// A size change made by the program (attributes or SetPanelSize) queues one
// EVENT_PANEL_SIZE for the panel's callback, delivered by ProcessSystemEvents.
int GetActivePanel(void);
int SetActivePanel(int panel);

// ---------------------------------------------------------------------------
// Controls: values
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, short value);
int SetCtrlVal(int panel, int control, unsigned short value);
int SetCtrlVal(int panel, int control, long value);
int SetCtrlVal(int panel, int control, unsigned long value);
int SetCtrlVal(int panel, int control, long long value);
int SetCtrlVal(int panel, int control, unsigned long long value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, float value);
int SetCtrlVal(int panel, int control, const char *value);
// Writes the value in the control's own data type (int, short, unsigned short,
// unsigned int, double; text controls: text with terminating zero, at most
// ATTR_MAX_ENTRY_LENGTH + 1 bytes for string controls).
int GetCtrlVal(int panel, int control, void *value);
// Typed reads convert from the control's data type.
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, unsigned int *value);
int GetCtrlVal(int panel, int control, short *value);
int GetCtrlVal(int panel, int control, unsigned short *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, float *value);
int GetCtrlVal(int panel, int control, char *value);
// Bounded text read; size includes the terminating zero.
int GetCtrlString(int panel, int control, char *buffer, int size);
int DefaultCtrl(int panel, int control); // back to the value of the panel file

// Controls: attributes
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, unsigned int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char *value);
int SetCtrlAttribute(int panel, int control, int attribute, void *value);
int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int GetCtrlAttribute(int panel, int control, int attribute, double *value);
int GetCtrlAttribute(int panel, int control, int attribute, char *value);
int GetCtrlAttribute(int panel, int control, int attribute, void **value);
// By the attribute's own type: limits, increment and value of numeric controls
// in the control's data type; texts as char[]; colours, flags and sizes as int.
int GetCtrlAttribute(int panel, int control, int attribute, void *value);
int DiscardCtrl(int panel, int control);
int GetActiveCtrl(int panel);
int SetActiveCtrl(int panel, int control);

// ---------------------------------------------------------------------------
// Ring and list-box items. index -1 appends; InsertListItem returns the new
// item's index. The selection stays on its item when items are inserted or
// deleted before it (an empty list has index -1). Item values have the
// control's data type (int, double or text). Labels are stored as given; the escapes
// "\033fgRRGGBB" (item text colour) and "\033pNNNr" (right-align the following
// column at NNN pixels) are parsed for the view.
int InsertListItem(int panel, int control, int index, const char *label, int value);
int InsertListItem(int panel, int control, int index, const char *label, double value);
int InsertListItem(int panel, int control, int index, const char *label, const char *value);
int ReplaceListItem(int panel, int control, int index, const char *label, int value);
int ReplaceListItem(int panel, int control, int index, const char *label, double value);
int ReplaceListItem(int panel, int control, int index, const char *label, const char *value);
// Deletes count items from index (count -1: through the end).
int DeleteListItem(int panel, int control, int index, int count);
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int *count);
int GetCtrlIndex(int panel, int control, int *index); // -1 when empty
int SetCtrlIndex(int panel, int control, int index);
int GetValueFromIndex(int panel, int control, int index, void *value); // control's data type
int GetValueFromIndex(int panel, int control, int index, int *value);
int GetValueFromIndex(int panel, int control, int index, double *value);
int GetValueFromIndex(int panel, int control, int index, char *value);
int GetLabelFromIndex(int panel, int control, int index, char *label); // whole label
int GetLabelLengthFromIndex(int panel, int control, int index, int *length);
int GetIndexFromValue(int panel, int control, int *index, int value);
int GetIndexFromValue(int panel, int control, int *index, double value);
int GetIndexFromValue(int panel, int control, int *index, const char *value);

// ---------------------------------------------------------------------------
// Menu bars. Item ids as in the panel file (menus, items and submenus share one
// numbering per menu bar).
int LoadMenuBar(int panel, const char *fileName, int menuBarId); // panel 0: not attached (pop-up use)
int DiscardMenuBar(int menuBar);
int DiscardMenuItem(int menuBar, int menuItem); // with its submenu items
int SetPanelMenuBar(int panel, int menuBar);     // menuBar 0 detaches
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, int value);
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, const char *value);
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, void *value);
int SetMenuBarAttribute(int menuBar, int menuItem, int attribute, MenuCallbackPtr value);
int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, int *value);
int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, char *value);
int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, void **value);
// Shows menu menuId of the menu bar as a pop-up at (top, left) of the panel;
// returns the chosen item id, 0 when nothing was chosen, or a negative code.
// The pinning rectangle is passed to the view as given.
int RunPopupMenu(int menuBar, int menuId, int panel, int top, int left, int pinTop, int pinLeft,
                 int pinHeight, int pinWidth);

// ---------------------------------------------------------------------------
// Popups (modal; answered by the view, or by the test script when headless)
int MessagePopup(const char *title, const char *message);
int ConfirmPopup(const char *title, const char *message); // 1 yes, 0 no
// Writes at most maxResponseLength bytes plus a terminating zero into
// response. Returns 0 when answered, a negative code when cancelled.
int PromptPopup(const char *title, const char *message, char *response, int maxResponseLength);
// Chosen path goes into pathName (at most UIL_MAX_PATHNAME_LEN bytes).
// Returns VAL_NO_FILE_SELECTED, VAL_EXISTING_FILE_SELECTED or VAL_NEW_FILE_SELECTED.
// A chosen path that does not fit (no call could open it) returns
// UIL_ERR_PATH_TOO_LONG, with as much of its beginning as fits, in whole
// characters, in pathName, so that the caller can name it in its message.
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                    const char *title, int buttonLabel, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, char *pathName);
int WaveformGraphPopup(const char *title, const void *yArray, int numPoints, int dataType, double yGain,
                       double yOffset, double initialX, double xIncrement);

// ---------------------------------------------------------------------------
// Event processing
int PostDeferredCall(DeferredCallbackPtr function, void *callbackData);
// Polls the event sources, then runs, in order, the queued events and deferred
// calls that were queued when it was entered. Re-entrant: a callback may call
// it again (the nested call runs the next queued items). With the virtual clock
// and nothing to run it advances the clock to the earliest due event source.
int ProcessSystemEvents(void);
int ProcessDrawEvents(void); // lets the view repaint; runs no callbacks
int QuitUserInterface(int returnCode);
int UilQuitRequested(void);  // 1 after QuitUserInterface
int UilQuitCode(void);
// Idle wait of the main loop: returns when something is queued or due, or when
// timeoutSeconds have passed (virtual clock: advances it at most that far).
// UIL_WAIT_FOREVER sets no limit: the wait lasts until input arrives or an
// event source is due (a source due now ends it at once), with no periodic
// wake-up; on the virtual clock it moves straight to the next due time.
#define UIL_WAIT_FOREVER (__builtin_inf())
void UilWaitForEvents(double timeoutSeconds);

int SetWaitCursor(int on); // returns the previous state
int GetWaitCursorState(void);

// Mouse. Position relative to the control's top left (control 0: the panel's
// client area); buttons 1 while down; keyModifiers a bit set (may be null).
int GetRelativeMouseState(int panel, int control, int *x, int *y, int *leftButton, int *rightButton,
                          int *keyModifiers);
// Pointer state of the last mouse event: panel under it (0 none), screen position.
int GetGlobalMouseState(int *panel, int *x, int *y, int *leftButton, int *rightButton, int *keyModifiers);

// Clock (seconds, monotonic). Real by default; tests make it virtual.
double UilClockNow(void);
void UilClockSetVirtual(int on); // switching resets the virtual time to 0
void UilClockAdvance(double seconds);
// Waits seconds on the clock (virtual: advances it; real: sleeps). Runs no callbacks.
int Delay(double seconds);
double Timer(void); // UilClockNow()

// Event sources: how the instrument driver delivers completions on the UI thread.
typedef void (*UilEventSourcePoll)(void);       // delivers due completions
typedef double (*UilEventSourceNextDue)(void);  // UilClockNow()-based time of the next delivery, or +infinity
int UilAddEventSource(UilEventSourcePoll poll, UilEventSourceNextDue nextDue); // returns an id > 0
int UilRemoveEventSource(int id);

// ---------------------------------------------------------------------------
// One-button toolbars hosted on a panel. A toolbar's items are controls of a
// panel of its own (Toolbar_GetCtrlFromDescription answers that panel and
// control). Items are addressed by position from 1.
int Toolbar_New(int parentPanel, int menuBar, const char *title, int top, int left, int conformBitmapColors,
                int conformToSystem, int *toolbar);
// position <= 0 or past the end appends. itemType VAL_TB_COMMAND_BUTTON or
// VAL_TB_TOGGLE_BUTTON; callbackType VAL_TB_CALL_FUNCTION (callback is called
// with the toolbar handle first) or VAL_TB_CALL_MENU_ITEM (menuItem of the
// parent panel's menu bar is operated).
int Toolbar_InsertItem(int toolbar, int position, int itemType, int active, const char *description,
                       int callbackType, int menuItem, ToolbarCallbackPtr callback, void *callbackData,
                       const char *imageFile);
int Toolbar_GetCtrlFromDescription(int toolbar, const char *description, int *panel, int *control);
int Toolbar_SetItemVal(int toolbar, int position, int value);
int Toolbar_GetItemVal(int toolbar, int position, int *value);
int Toolbar_Display(int toolbar);
int Toolbar_Hide(int toolbar);
int Toolbar_Discard(int toolbar);
int Toolbar_GetNumItems(int toolbar, int *count);

// ---------------------------------------------------------------------------
// Scroll bars attached to a panel. The bar is a control of that panel; its
// handle is the control id. Defaults: min 0, max 100, value 0, page 10, step 1,
// thickness 16, length 100.
int ScrollBar_Create(int panel, int top, int left, int orientation, ScrollBarCallbackPtr callback,
                     void *callbackData);
int ScrollBar_SetAttribute(int panel, int bar, int attribute, int value);
int ScrollBar_GetAttribute(int panel, int bar, int attribute, int *value);
int ScrollBar_Discard(int panel, int bar);

// ---------------------------------------------------------------------------
// Graphs. Plot functions keep their own copy of the data (but for
// PlotSharedWaveform). They return the new plot's handle (> 0, never reused) or a negative code.
int PlotWaveform(int panel, int control, const void *yArray, int numPoints, int yDataType, double yGain,
                 double yOffset, double initialX, double xIncrement, int plotStyle, int pointStyle,
                 int lineStyle, int pointFrequency, int color);
// Samples an owner shares with its graphs instead of having them copied at
// every plot. The owner calls UilSamplesChanged after each write into
// `values`; the new stamp tells a view that what it derived from the samples
// (block extremes) no longer holds. A plot keeps the block alive while shown.
struct UilSampleBlock {
  std::vector<double> values;
  uint64_t stamp = 0;  // unique over all blocks and writes; 0 before the first
};
void UilSamplesChanged(UilSampleBlock &block);
// A waveform of samples values[first, first + numPoints) of a shared block,
// otherwise as PlotWaveform with double samples.
int PlotSharedWaveform(int panel, int control, std::shared_ptr<const UilSampleBlock> block, size_t first,
                       int numPoints, double yGain, double yOffset, double initialX, double xIncrement,
                       int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
int PlotY(int panel, int control, const void *yArray, int numPoints, int yDataType, int plotStyle,
          int pointStyle, int lineStyle, int pointFrequency, int color);
int PlotXY(int panel, int control, const void *xArray, const void *yArray, int numPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
int PlotPoint(int panel, int control, double x, double y, int pointStyle, int color);
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2, int frameColor,
                  int fillColor);
int PlotText(int panel, int control, double x, double y, const char *text, const char *font, int textColor,
             int backgroundColor);
// plotHandle VAL_ALL_PLOTS deletes all; refresh VAL_IMMEDIATE_DRAW removes at
// once, VAL_DELAYED_DRAW at the next RefreshGraph.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);
int RefreshGraph(int panel, int control);
// Attributes of one plot (ATTR_PLOT_SNAPPABLE).
int SetPlotAttribute(int panel, int control, int plotHandle, int attribute, int value);
// axis VAL_XAXIS, VAL_LEFT_YAXIS, VAL_RIGHT_YAXIS; mode VAL_MANUAL (min < max
// required; positive for a log axis) or VAL_AUTOSCALE.
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max);
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode, double yMin,
                 double yMax); // X and left Y at once
// Graph cursors are numbered from 1.
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double *x, double *y);
// Attaches the cursor to point index of the plot (snapping); the position follows the point.
int SetGraphCursorIndex(int panel, int control, int cursor, int plotHandle, int pointIndex);
// plotHandle and pointIndex are -1 when the cursor is not attached to a point.
int GetGraphCursorIndex(int panel, int control, int cursor, int *plotHandle, int *pointIndex);
int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value);
int GetCursorAttribute(int panel, int control, int cursor, int attribute, int *value);
int SetActiveGraphCursor(int panel, int control, int cursor);
int GetActiveGraphCursor(int panel, int control, int *cursor);

// ---------------------------------------------------------------------------
// Bitmaps and clipboard
int GetCtrlDisplayBitmap(int panel, int control, int includeLabel, int *bitmap);
int ClipboardPutBitmap(int bitmap);
int DiscardBitmap(int bitmap);
// Size and 32-bit 0xAARRGGBB pixels (row-major) of a bitmap; the pixel store
// is empty when no view produced a picture. pixels may be null.
int GetBitmapInfo(int bitmap, int *width, int *height, const unsigned int **pixels);

// ---------------------------------------------------------------------------
// Standard-output window: the text the program writes there is kept.
int UilPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int UilStdoutWrite(const char *text);
const char *UilStdoutText(void);
void UilStdoutClear(void);
int UilShowStdoutWindow(int visible);
