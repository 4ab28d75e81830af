// Internal model of the user-interface core: shared by the core's sources only.
#pragma once

#include "platform/uil/uil.h"
#include "platform/uil/uil_view.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uil {

struct ListItem {
  std::string label;
  double num = 0.0;
  std::string str;
};

struct Graph {
  std::vector<std::shared_ptr<UilPlotInfo>> plots; // drawing order
  int nextPlotHandle = 1;
  // Sample storage of deleted waveforms, reused by the next ones: a redraw
  // deletes and replots the same long records, and fresh blocks of that size
  // cost page faults on every record.
  std::vector<std::vector<double>> spare;
  // Deleted plots whose data a view still showed; their storage becomes
  // spare once the view lets go of them.
  std::vector<std::shared_ptr<UilPlotInfo>> retired;
  UilAxisInfo xAxis, yLeft, yRight;
  std::vector<UilCursorInfo> cursors;
  int activeCursor = 1;
  int plotLeft = 0, plotTop = 0, plotWidth = 1, plotHeight = 1;
  bool plotAreaFromView = false;
  int refreshImmediately = 1;
  int option1149 = 0;
  int rightYAxis = 0;
  // Autoscaled ranges of the three axes, valid while revision is unchanged.
  uint64_t autoRangeRevision[3] = {~0ull, ~0ull, ~0ull};
  double autoMin[3] = {0, 0, 0}, autoMax[3] = {0, 0, 0};
  uint64_t revision = 0;
};

struct Control {
  int id = 0;
  int kind = VAL_KIND_NUMERIC;
  std::string constName, label, callbackName;
  std::string labelPos = "top";
  CtrlCallbackPtr callback = nullptr;
  void *callbackData = nullptr;
  int top = 0, left = 0, width = 0, height = 0;
  int visible = 1, dimmed = 0, labelVisible = 1;
  int mode = VAL_HOT;
  int dataType = VAL_INTEGER;
  double num = 0.0;
  std::string text;
  double minValue = 0.0, maxValue = 0.0, increment = 1.0;
  bool hasRange = false; // numeric kinds: min/max given
  int precision = 0, format = VAL_DECIMAL_FORMAT;
  int textColor = VAL_BLACK, backColor = VAL_TRANSPARENT;
  int onColor = VAL_RED, offColor = VAL_GRAY;
  std::string onText, offText, imageFile;
  int maxEntryLength = 255;
  int fontSize = 0;  // text messages, list boxes: pixels; 0 the view's default
  std::vector<ListItem> items;
  int index = -1;
  // what DefaultCtrl returns to
  double defaultNum = 0.0;
  std::string defaultText;
  int defaultIndex = -1;
  std::unique_ptr<Graph> graph;
  // scroll bars
  int sbOrientation = VAL_SB_HORIZONTAL;
  int sbMin = 0, sbMax = 100, sbValue = 0, sbPage = 10, sbStep = 1;
  ScrollBarCallbackPtr sbCallback = nullptr;
  // toolbar buttons
  int toolbar = 0, tbItemType = 0, tbCallbackType = VAL_TB_CALL_FUNCTION, tbMenuItem = 0, tbActive = 1;
};

struct Panel {
  int handle = 0, parent = 0, resourceId = 0;
  std::string fileName, constName, title, callbackName;
  PanelCallbackPtr callback = nullptr;
  void *callbackData = nullptr;
  int top = 0, left = 0, width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  int visible = 0, scrollBars = VAL_NO_SCROLL_BARS, frameVisible = 1;
  int sizable = 1; // 0: the operator cannot resize the window
  int backColor = VAL_TRANSPARENT;
  int menuBar = 0;
  int toolbar = 0; // > 0: holds the items of that toolbar
  std::map<int, std::unique_ptr<Control>> controls;
  std::vector<int> zorder; // control ids, front (0) to back
  std::vector<int> children;
  int activeCtrl = 0;
  int nextCtrlId = 1;
};

struct MenuItem {
  int id = 0;
  int parent = 0; // enclosing menu or submenu id; 0 for a menu of the bar
  bool isMenu = false;    // a menu of the bar or a submenu
  int submenu = 0;        // item's submenu id
  std::string constName, label, accelerator, callbackName;
  MenuCallbackPtr callback = nullptr;
  void *callbackData = nullptr;
  int checked = 0, dimmed = 0, separator = 0;
  std::vector<int> children; // menus/submenus: their item ids in order
};

struct MenuBar {
  int handle = 0, panel = 0, resourceId = 0;
  std::string fileName, constName;
  std::vector<int> menus; // top-level menu ids
  std::map<int, MenuItem> items;
};

struct Toolbar {
  int handle = 0, parentPanel = 0, itemPanel = 0;
  int top = 0, left = 0, visible = 0;
  std::string title;
  int menuBar = 0;
  std::vector<int> items; // control ids on itemPanel, by position
};

struct Bitmap {
  int width = 0, height = 0;
  std::vector<unsigned int> pixels;
};

enum class QueuedKind { Ctrl, Panel, Menu, Toolbar, ScrollBar, Deferred };

struct QueuedItem {
  uint64_t seq = 0;
  QueuedKind kind = QueuedKind::Deferred;
  int a = 0, b = 0, event = 0; // panel/menu bar/toolbar, control/item/position, event
  int data1 = 0, data2 = 0;
  DeferredCallbackPtr deferred = nullptr;
  void *deferredData = nullptr;
};

struct EventSource {
  int id = 0;
  UilEventSourcePoll poll = nullptr;
  UilEventSourceNextDue nextDue = nullptr;
};

struct Pointer {
  int panel = 0, x = 0, y = 0, left = 0, right = 0, keys = 0;
};

struct Core {
  std::map<int, std::unique_ptr<Panel>> panels;
  std::vector<int> panelOrder;
  int nextPanel = 1;
  std::map<int, std::unique_ptr<MenuBar>> menuBars;
  int nextMenuBar = 1;
  std::map<int, std::unique_ptr<Toolbar>> toolbars;
  int nextToolbar = 1;
  std::map<int, Bitmap> bitmaps;
  int nextBitmap = 1;
  int clipboardCount = 0;

  std::deque<QueuedItem> queue;
  uint64_t lastSeq = 0;
  std::vector<EventSource> sources;
  int nextSource = 1;

  int waitCursor = 0;
  int quit = 0, quitCode = 0;
  int activePanel = 0;
  Pointer pointer;
  std::string stdoutText;
  int stdoutVisible = 0;
  UilView *view = nullptr;
  bool paintsHeldOver = false; // held paints kept waiting for one more pass
};

Core &core();
void resetCore(); // everything but registries, clock and view

Panel *findPanel(int handle);
Control *findCtrl(int panel, int control);
Control *findCtrl(Panel *p, int control);
MenuBar *findMenuBar(int handle);
Toolbar *findToolbar(int handle);
Graph *findGraph(int panel, int control, int *error);

// Notifications to the view (no-ops without one)
UilView *view();
void notifyCtrl(int panel, int control, int attribute);
void notifyGraph(int panel, Control &c, bool refresh);

// Event queue
void enqueue(QueuedItem item);
void queuePanelSizeEvent(Panel &p);

// Control value helpers
bool isNumericKind(int kind);
bool isListKind(int kind);
bool isTextKind(int kind);
bool isBinaryKind(int kind);
double coerceNumeric(const Control &c, double value);
int setNumericValue(Panel &p, Control &c, double value);
int setTextValue(Panel &p, Control &c, const char *text);
int setIndex(Panel &p, Control &c, int index);
int findItemByValue(const Control &c, double value);
int findItemByText(const Control &c, const std::string &value);
double itemNumeric(const Control &c, int index);
std::string truncateUtf8(const std::string &text, size_t maxBytes);
void defaultPlotArea(Control &c);
void addControlToPanel(Panel &p, std::unique_ptr<Control> c);
void discardPanelTree(int handle);
int discardMenuBarInternal(int handle);
int discardToolbarInternal(int toolbar);

// Panel files
std::string resolveFileName(const char *fileName);
int loadPanelFromFile(int parent, const char *fileName, int panelId);
int loadMenuBarFromFile(int panel, const char *fileName, int menuBarId);
CtrlCallbackPtr lookupCtrlCallback(const std::string &name, bool *found);
PanelCallbackPtr lookupPanelCallback(const std::string &name, bool *found);
MenuCallbackPtr lookupMenuCallback(const std::string &name, bool *found);

// Popups
UilPopupAnswer runPopup(const UilPopupRequest &request);

// Clock
void pollSources();
double earliestDue();

} // namespace uil
