// One-button toolbars and attached scroll bars.
#include "tests/uil/uil_fixture.h"

#include "platform/uil/uil_view.h"

#include <vector>

namespace {

// One record per ToolHandler call; value is the toggle state read inside the callback, so it shows
// the state the handler sees and not the state before the click.
struct ToolCall {
  int toolbar, position, event, value;
  void *data;
};

// A function-local static shared by every test in this file; SetUp clears it, so each test counts
// only its own callbacks.
std::vector<ToolCall> &ToolCalls() {
  static std::vector<ToolCall> calls;
  return calls;
}

// Reads its toggle the way the system's toolbar handlers do.
int ToolHandler(int toolbar, int position, int event, void *data, int, int) {
  // -1 stays in the record if Toolbar_GetItemVal leaves value unwritten, and no toggle state of 0
  // or 1 can match it.
  int value = -1;
  // Reads item 1 through the handle given as the first argument, so a recorded 0 or 1 also shows
  // that the toolbar handle, not the position, came first.
  Toolbar_GetItemVal(toolbar, 1, &value);
  ToolCalls().push_back({toolbar, position, event, value, data});
  return 0;
}

// proposed and valueSeen are the callback's argument and *value on entry; stored is what the bar
// reports during the call, which tells a before-change notification from an after-change one.
struct BarCall {
  int panel, bar, event, proposed, valueSeen, stored;
};

std::vector<BarCall> &BarCalls() {
  static std::vector<BarCall> calls;
  return calls;
}

// Reset to -1 in SetUp, so only the test that sets it sees clamping.
int clampTo = -1; // when >= 0 the callback limits the proposed value

int BarHandler(int panel, int bar, int event, void *, int proposed, int *value) {
  int stored = -1;
  // In the page-forward test this reads 10 on the first call and 60 on the value-changed call,
  // which is how the before and after order is checked.
  ScrollBar_GetAttribute(panel, bar, ATTR_SB_VALUE, &stored);
  BarCalls().push_back({panel, bar, event, proposed, *value, stored});
  // Only before-change events are altered. With clampTo 300 and a line-forward proposal of 500,
  // *value becomes 300 and the bar ends up storing 300.
  if (event != SB_EVENT_VALUE_CHANGED && clampTo >= 0 && *value > clampTo) *value = clampTo;
  return 0;
}

} // namespace

class UilToolbar : public UilFixture {
 protected:
  // The shared records and clampTo are reset after the base SetUp, so no state from an earlier
  // test leaks into this one.
  void SetUp() override {
    UilFixture::SetUp();
    ToolCalls().clear();
    BarCalls().clear();
    clampTo = -1;
  }

  // Each toolbar made here has one item at position 1 that calls ToolHandler with &marker as its
  // data. tb starts at 0, so a test that asserts a positive handle catches a toolbar that was
  // never created. EXPECT rather than ASSERT lets the helper still return.
  int NewTool(int host, int kind, const char *description, int top) {
    int tb = 0;
    EXPECT_EQ(Toolbar_New(host, 0, "", top, 0, 1, 0, &tb), 0);
    EXPECT_EQ(Toolbar_InsertItem(tb, 0, kind, 1, description, VAL_TB_CALL_FUNCTION, 0, ToolHandler, &marker,
                                 "buttons/trigg.ico"),
              0);
    return tb;
  }

  // Only its address is used, as the callback data that the first test compares.
  int marker = 0;
};

TEST_F(UilToolbar, ToggleItemCallbackGetsTheToolbarFirstAndReadsItsState) {
  int tb = NewTool(main, VAL_TB_TOGGLE_BUTTON, "Запуск", 2);
  ASSERT_GT(tb, 0);
  ASSERT_EQ(Toolbar_Display(tb), 0);
  // The recorded value of 1 shows the toggle has already changed when EVENT_COMMIT reaches the
  // handler.
  ASSERT_EQ(UilTestToolbar(tb, 1), 0);
  ASSERT_EQ(ToolCalls().size(), 1u);
  EXPECT_EQ(ToolCalls()[0].toolbar, tb);
  EXPECT_EQ(ToolCalls()[0].position, 1);
  EXPECT_EQ(ToolCalls()[0].event, EVENT_COMMIT);
  EXPECT_EQ(ToolCalls()[0].value, 1);
  EXPECT_EQ(ToolCalls()[0].data, &marker);
  ASSERT_EQ(UilTestToolbar(tb), 0); // flips back
  ASSERT_EQ(ToolCalls().size(), 2u);
  EXPECT_EQ(ToolCalls()[1].value, 0);
}

// Toolbar_SetItemVal changes the state without a callback. Position 2 does not exist because
// NewTool inserts one item, so reading it gives UIL_ERR_BAD_INDEX.
TEST_F(UilToolbar, ProgramSetsAndReadsTheToggle) {
  int tb = NewTool(main, VAL_TB_TOGGLE_BUTTON, "Цикл", 1);
  ASSERT_EQ(Toolbar_SetItemVal(tb, 1, 1), 0);
  int v = 0;
  ASSERT_EQ(Toolbar_GetItemVal(tb, 1, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Toolbar_GetItemVal(tb, 2, &v), UIL_ERR_BAD_INDEX);
  EXPECT_TRUE(ToolCalls().empty()) << "setting the state runs no callback";
}

TEST_F(UilToolbar, CommandItemRunsItsCallback) {
  int tb = NewTool(main, VAL_TB_COMMAND_BUTTON, "Карта", 0);
  ASSERT_EQ(Toolbar_Display(tb), 0);
  ASSERT_EQ(UilTestToolbar(tb), 0);
  ASSERT_EQ(ToolCalls().size(), 1u);
  EXPECT_EQ(ToolCalls()[0].toolbar, tb);
}

TEST_F(UilToolbar, HiddenToolbarTakesNoInput) {
  int tb = NewTool(main, VAL_TB_TOGGLE_BUTTON, "EEPROM", 0);
  // The toolbar is never passed to Toolbar_Display, so simulated input is refused with a negative
  // result and no callback runs.
  EXPECT_LT(UilTestToolbar(tb, 1), 0);
  EXPECT_TRUE(ToolCalls().empty());
}

// The description leads to the panel and control that draw the button. That panel's parent is the
// host panel main. An unknown description gives UIL_ERR_BAD_VALUE, and UilTestFindToolbar maps the
// description back to the handle.
TEST_F(UilToolbar, ControlFoundByDescription) {
  int tb = NewTool(main, VAL_TB_TOGGLE_BUTTON, "Конфигурация", 3);
  int panel = 0, ctrl = 0;
  ASSERT_EQ(Toolbar_GetCtrlFromDescription(tb, "Конфигурация", &panel, &ctrl), 0);
  EXPECT_GT(panel, 0);
  EXPECT_GT(ctrl, 0);
  EXPECT_EQ(UilTestAttrText(panel, ctrl, ATTR_IMAGE_FILE), "buttons/trigg.ico");
  EXPECT_EQ(UilTestPanelAttr(panel, ATTR_PANEL_PARENT), main);
  EXPECT_EQ(Toolbar_GetCtrlFromDescription(tb, "Нет", &panel, &ctrl), UIL_ERR_BAD_VALUE);
  EXPECT_EQ(UilTestFindToolbar("Конфигурация"), tb);
}

// Discarding the host makes both of its toolbars invalid, the toggled one and the untouched one,
// and drops them from lookup by description.
TEST_F(UilToolbar, ToolbarsGoWithTheirHostPanel) {
  int host = LoadPanel(main, "fixture.uir", CHILD);
  int tb1 = NewTool(host, VAL_TB_TOGGLE_BUTTON, "Цикл", 0);
  int tb2 = NewTool(host, VAL_TB_TOGGLE_BUTTON, "Запуск", 1);
  ASSERT_EQ(Toolbar_SetItemVal(tb1, 1, 1), 0);
  ASSERT_EQ(DiscardPanel(host), 0);
  int v = 0;
  EXPECT_EQ(Toolbar_GetItemVal(tb1, 1, &v), UIL_ERR_BAD_HANDLE);
  EXPECT_EQ(Toolbar_Display(tb2), UIL_ERR_BAD_HANDLE);
  EXPECT_EQ(UilTestFindToolbar("Цикл"), 0);
  // New toolbars after a rebuild get new handles.
  int host2 = LoadPanel(main, "fixture.uir", CHILD);
  int tb3 = NewTool(host2, VAL_TB_TOGGLE_BUTTON, "Цикл", 0);
  // The new toolbar on the rebuilt host must not reuse either discarded handle.
  EXPECT_NE(tb3, tb1);
  EXPECT_NE(tb3, tb2);
}

TEST_F(UilToolbar, QueuedToolbarEventOfADiscardedToolbarIsDropped) {
  int tb = NewTool(main, VAL_TB_TOGGLE_BUTTON, "Запуск", 0);
  ASSERT_EQ(Toolbar_Display(tb), 0);
  // The item event is only queued here. It is still pending when Toolbar_Discard runs, and
  // ProcessSystemEvents then drops it instead of calling ToolHandler.
  ASSERT_EQ(UilFeedToolbarItem(tb, 1, 1), 0);
  ASSERT_EQ(Toolbar_Discard(tb), 0);
  ProcessSystemEvents();
  EXPECT_TRUE(ToolCalls().empty());
}

TEST_F(UilToolbar, BadToolbarArguments) {
  int tb = 0;
  // 9999 is not a panel handle. The second toolbar is created on main so that only the item kind 7
  // is wrong in the next call.
  EXPECT_EQ(Toolbar_New(9999, 0, "", 0, 0, 1, 0, &tb), UIL_ERR_BAD_HANDLE);
  ASSERT_EQ(Toolbar_New(main, 0, "", 0, 0, 1, 0, &tb), 0);
  EXPECT_EQ(Toolbar_InsertItem(tb, 0, 7, 1, "x", VAL_TB_CALL_FUNCTION, 0, ToolHandler, nullptr, ""),
            UIL_ERR_BAD_VALUE);
}

// ---------------------------------------------------------------------------
TEST_F(UilToolbar, ScrollBarAttributesAndClamping) {
  // The returned id is a control id on main, so it must differ from every id defined by the panel
  // file.
  int bar = ScrollBar_Create(main, 284, 30, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  ASSERT_GT(bar, 0);
  EXPECT_NE(bar, MAIN_NUM) << "does not clash with the file's controls";
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_WIDTH, 324), 0);
  // The maximum is 1024 - 256 = 768, with a page of 256.
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_MAX, 1024 - 256), 0);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_PAGE, 256), 0);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_VALUE, 700), 0);
  int v = 0;
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_VALUE, &v), 0);
  EXPECT_EQ(v, 700);
  // 900 is above 768, so the stored value becomes 768.
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_VALUE, 900), 0);
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_VALUE, &v), 0);
  EXPECT_EQ(v, 768);
  // Lowering the maximum to 100 moves the current value of 768 down to 100.
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_MAX, 100), 0);
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_VALUE, &v), 0);
  EXPECT_EQ(v, 100) << "a lower maximum pulls the value in";
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_WIDTH, &v), 0);
  EXPECT_EQ(v, 324);
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_PAGE, &v), 0);
  EXPECT_EQ(v, 256);
  EXPECT_TRUE(BarCalls().empty()) << "program changes send no notification";
  // 99 is not a scroll-bar attribute. MAIN_NUM exists but is not a bar, so it gives
  // UIL_ERR_BAD_CONTROL.
  EXPECT_EQ(ScrollBar_SetAttribute(main, bar, 99, 1), UIL_ERR_BAD_ATTRIBUTE);
  EXPECT_EQ(ScrollBar_SetAttribute(main, MAIN_NUM, ATTR_SB_VALUE, 1), UIL_ERR_BAD_CONTROL);
}

TEST_F(UilToolbar, ScrollBarNotifiesBeforeWithTheProposedValueAndAfter) {
  int bar = ScrollBar_Create(main, 32, 384, VAL_SB_VERTICAL, BarHandler, nullptr);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_MAX, 512), 0);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_VALUE, 10), 0);
  // Paging forward from 10 with a proposal of 60 gives two calls: PAGE_FORWARD while 10 is still
  // stored, then VALUE_CHANGED once 60 is stored.
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_PAGE_FORWARD, 60), 0);
  ASSERT_EQ(BarCalls().size(), 2u);
  EXPECT_EQ(BarCalls()[0].event, SB_EVENT_PAGE_FORWARD);
  EXPECT_EQ(BarCalls()[0].proposed, 60);
  EXPECT_EQ(BarCalls()[0].valueSeen, 60);
  EXPECT_EQ(BarCalls()[0].stored, 10) << "before the change";
  EXPECT_EQ(BarCalls()[1].event, SB_EVENT_VALUE_CHANGED);
  EXPECT_EQ(BarCalls()[1].stored, 60) << "after the change";
  EXPECT_EQ(BarCalls()[1].bar, bar);
}

TEST_F(UilToolbar, ScrollBarCallbackMayAlterTheProposedValue) {
  int bar = ScrollBar_Create(main, 0, 0, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_MAX, 1000), 0);
  clampTo = 300;
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_LINE_FORWARD, 500), 0);
  int v = 0;
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_VALUE, &v), 0);
  EXPECT_EQ(v, 300);
  // Out-of-range proposals are clamped to the bar's range.
  clampTo = -1;
  // 5000 is above the maximum of 1000, so the bar stores 1000 even though the callback no longer
  // clamps.
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_LINE_FORWARD, 5000), 0);
  ASSERT_EQ(ScrollBar_GetAttribute(main, bar, ATTR_SB_VALUE, &v), 0);
  EXPECT_EQ(v, 1000);
}

TEST_F(UilToolbar, ThumbDragNotifiesAfterTheChangeOnlyOnRelease) {
  int bar = ScrollBar_Create(main, 0, 0, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  ASSERT_EQ(ScrollBar_SetAttribute(main, bar, ATTR_SB_MAX, 1000), 0);
  // Each thumb step notifies. The second step's record sees 100 stored, so the first step was
  // applied right away. VALUE_CHANGED comes only from the release step, which raises the count
  // from 2 to 3.
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_THUMB, 100), 0);
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_THUMB, 200), 0);
  ASSERT_EQ(BarCalls().size(), 2u);
  EXPECT_EQ(BarCalls()[0].event, SB_EVENT_THUMB);
  EXPECT_EQ(BarCalls()[1].event, SB_EVENT_THUMB);
  EXPECT_EQ(BarCalls()[1].stored, 100);
  ASSERT_EQ(UilTestScroll(main, bar, SB_EVENT_VALUE_CHANGED, 200), 0);
  ASSERT_EQ(BarCalls().size(), 3u);
  EXPECT_EQ(BarCalls()[2].event, SB_EVENT_VALUE_CHANGED);
  EXPECT_EQ(BarCalls()[2].stored, 200);
}

TEST_F(UilToolbar, ScrollBarsAreDiscardedAndRecreated) {
  int a = ScrollBar_Create(main, 0, 0, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  ASSERT_EQ(ScrollBar_Discard(main, a), 0);
  int v = 0;
  // A discarded bar's id is no longer a control. The next bar gets a different id, and a file
  // control cannot be discarded as a bar.
  EXPECT_EQ(ScrollBar_GetAttribute(main, a, ATTR_SB_VALUE, &v), UIL_ERR_BAD_CONTROL);
  int b = ScrollBar_Create(main, 0, 0, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ScrollBar_Discard(main, MAIN_NUM), UIL_ERR_BAD_CONTROL);
}

// A bar created over a control of the panel file (as the graph panel's
// vertical bar over its graph) lies in front of every control, however many
// bars came before it.
TEST_F(UilToolbar, ScrollBarsLieInFrontOfThePanelsControls) {
  // The newest bar takes z-plane position 0 and pushes the older one to 1. Every file control sits
  // behind both of them.
  int a = ScrollBar_Create(main, 10, 10, VAL_SB_VERTICAL, BarHandler, nullptr);
  int b = ScrollBar_Create(main, 10, 30, VAL_SB_HORIZONTAL, BarHandler, nullptr);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(UilTestAttr(main, b, ATTR_ZPLANE_POSITION), 0) << "the newest in front";
  EXPECT_EQ(UilTestAttr(main, a, ATTR_ZPLANE_POSITION), 1);
  for (int control : {MAIN_NUM, MAIN_GRAPH, MAIN_PIC_A, MAIN_PIC_B})
    EXPECT_GT(UilTestAttr(main, control, ATTR_ZPLANE_POSITION), 1) << control;
  UilPanelInfo info;
  ASSERT_TRUE(UilViewPanel(main, &info));
  ASSERT_GE(info.controls.size(), 2u);
  // The view lists controls back to front, so the front bar is last.
  EXPECT_EQ(info.controls.back(), b) << "the view stacks it last, on top";
}
