// Headless driver of the user-interface core, for tests (target uil_test).
//
// UilTestReset() puts the core back to its start state with the virtual clock
// on and installs the headless view, which answers popups from a script: each
// popup must match the next expected one (kind, and title/message fragments
// when given), otherwise the running GoogleTest test fails.
//
// Input helpers act like the operator: they store what the operator changes,
// queue the events a real view would queue and then run one
// ProcessSystemEvents() pass, as the program's main loop would. UilTestDrain
// runs further passes until nothing is queued.
#pragma once

#include "platform/uil/uil.h"
#include "platform/uil/uil_view.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// State
// Discards all panels, menu bars, toolbars, bitmaps, queued events and
// deferred calls, event sources, stdout text, wait cursor and quit state;
// switches the virtual clock on at 0; installs the headless view with an empty
// popup script. Registered panel files and callbacks are kept.
void UilTestReset(void);
// Runs ProcessSystemEvents until nothing is queued (at most maxPasses passes);
// returns the number of passes run.
int UilTestDrain(int maxPasses = 100);

// ---------------------------------------------------------------------------
// Popup script
struct UilTestPopupRecord {
  UilPopupRequest request;
  UilPopupAnswer answer;
  bool expected = true;
};
// Expect a popup of this kind; titleContains / messageContains may be empty.
void UilTestExpectPopup(UilPopupKind kind, int result, const std::string &text = "",
                        const std::string &titleContains = "", const std::string &messageContains = "");
// Shorthands
void UilTestExpectMessage(const std::string &titleContains = "", const std::string &messageContains = "");
void UilTestExpectConfirm(int yes, const std::string &titleContains = "", const std::string &messageContains = "");
void UilTestExpectPrompt(const std::string &answer, int cancelled = 0);
void UilTestExpectFileSelect(int result, const std::string &path);
void UilTestExpectPopupMenu(int chosenItem);
int UilTestExpectedPopupsLeft(void);
const std::vector<UilTestPopupRecord> &UilTestPopupLog(void);
void UilTestClearPopupLog(void);
// When false (default true), unexpected popups are answered with 0 and logged
// without failing the test.
void UilTestFailOnUnexpectedPopup(bool fail);

// ---------------------------------------------------------------------------
// Finding things
// Live panel loaded from fileName with resource id (first match), or 0.
int UilTestFindPanel(const char *fileName, int resourceId);
std::vector<int> UilTestFindPanels(const char *fileName, int resourceId);
// Toolbar whose item has this description, or 0.
int UilTestFindToolbar(const char *description);
// Menu bar loaded from fileName with this id, or 0.
int UilTestFindMenuBar(const char *fileName, int menuBarId);

// ---------------------------------------------------------------------------
// Operator input (each runs one ProcessSystemEvents pass afterwards)
// Commit on a control (button press, list/ring choice made, etc.).
int UilTestCommit(int panel, int control);
// Types/chooses a value: stored coerced, then EVENT_VAL_CHANGED and EVENT_COMMIT.
int UilTestSetValue(int panel, int control, double value);
int UilTestSetText(int panel, int control, const char *text);
int UilTestSetIndex(int panel, int control, int index);
// Toggle-like controls: flips the value and commits.
int UilTestToggle(int panel, int control);
// Mouse event on a control at (x, y) relative to the control: sets the pointer
// state (buttons from the event) and queues the event with panel-relative data.
int UilTestMouse(int panel, int control, int event, int x, int y);
int UilTestRightClick(int panel, int control, int x, int y);
// Mouse on a graph at (x, y) relative to its plot area.
int UilTestGraphMouse(int panel, int control, int event, int x, int y);
// Drags graph cursor to (x, y) (value changed), then releases (commit) when commit.
int UilTestMoveGraphCursor(int panel, int control, int cursor, double x, double y, bool commit = true);
int UilTestKey(int panel, int control, int keyCode);
// Focus to a control (control 0: to the panel's window only). The window that
// had the focus gets EVENT_LOST_FOCUS, the new one EVENT_GOT_FOCUS (panel
// callbacks); then the old control EVENT_LOST_FOCUS and the new EVENT_GOT_FOCUS.
int UilTestFocus(int panel, int control);
int UilTestMenu(int menuBar, int menuItem);
int UilTestClose(int panel);
int UilTestPanelSize(int panel, int width, int height);
int UilTestPanelMove(int panel, int top, int left);
// Presses a toolbar button; toggles take value (1 pressed, 0 released), -1 flips.
int UilTestToolbar(int toolbar, int value = -1);
int UilTestScroll(int panel, int bar, int notification, int proposedValue);
// Sets the pointer with no event (for GetGlobalMouseState / GetRelativeMouseState).
void UilTestPointer(int panel, int screenX, int screenY, int leftButton, int rightButton);

// ---------------------------------------------------------------------------
// Reading back
double UilTestValue(int panel, int control);      // numeric value (rings/lists: the selected item's value)
// Text controls: their text; rings/lists: the selected item's text value, or
// its label when the values are numbers.
std::string UilTestText(int panel, int control);
int UilTestAttr(int panel, int control, int attribute);               // int attributes (INT_MIN on error)
double UilTestAttrDouble(int panel, int control, int attribute);      // NaN on error
std::string UilTestAttrText(int panel, int control, int attribute);
int UilTestPanelAttr(int panel, int attribute);                       // INT_MIN on error
std::string UilTestPanelTitle(int panel);
std::vector<UilListItemInfo> UilTestListItems(int panel, int control);
UilCtrlInfo UilTestCtrl(int panel, int control);
UilPanelInfo UilTestPanel(int panel);
UilGraphInfo UilTestGraph(int panel, int control);
// Live plots only (delayed deletions excluded).
std::vector<UilPlotInfo> UilTestPlots(int panel, int control);
int UilTestMenuChecked(int menuBar, int menuItem); // -1 when the item does not exist
bool UilTestMenuItemExists(int menuBar, int menuItem);
std::string UilTestStdout(void);
int UilTestWaitCursor(void);
int UilTestClipboardBitmaps(void); // number of ClipboardPutBitmap calls since reset
