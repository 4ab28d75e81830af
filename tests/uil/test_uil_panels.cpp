// Panel files, panels, children and panel events.
#include "tests/uil/uil_fixture.h"

#include <cstring>

using UilPanels = UilFixture;

// The fixture loads main from the file. A loaded panel starts hidden and, loaded with no parent,
// has ATTR_PANEL_PARENT 0.
TEST_F(UilPanels, LoadsPanelWithItsAttributesHidden) {
  EXPECT_EQ(UilTestPanelTitle(main), "Main");
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_TOP), 10);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_LEFT), 20);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_WIDTH), 400);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_HEIGHT), 300);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_MIN_WIDTH), 100);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_VISIBLE), 0);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_PANEL_PARENT), 0);
  EXPECT_EQ(UilTestAttrText(main, MAIN_NUM, ATTR_CALLBACK_NAME), "CtrlCb");
  EXPECT_EQ(UilTestAttrText(main, MAIN_NUM, ATTR_CONSTANT_NAME), "MAIN_NUM");
  EXPECT_EQ(UilTestAttrText(main, MAIN_TXT, ATTR_CTRL_VAL), "Привет");
  EXPECT_EQ(UilTestAttr(main, MAIN_TOGGLE, ATTR_ON_COLOR), 0x00FF00);
  EXPECT_EQ(UilTestAttrText(main, MAIN_TOGGLE, ATTR_OFF_TEXT), "Выкл");
  EXPECT_EQ(UilTestAttrText(main, MAIN_PIC_A, ATTR_IMAGE_FILE), "buttons/a.ico");
  EXPECT_EQ(UilTestFindPanel("fixture.uir", MAIN), main);
  EXPECT_EQ(UilTestCtrl(main, MAIN_NUM).labelPos, "left");
  EXPECT_EQ(UilTestCtrl(main, MAIN_DBL).labelPos, "top");
  EXPECT_EQ(UilTestCtrl(main, MAIN_TXT).fontSize, 10);
  // A font size of 0 means the control takes the view's default size instead of one set in the
  // file.
  EXPECT_EQ(UilTestCtrl(main, MAIN_NUM).fontSize, 0) << "the view's default";
}

TEST_F(UilPanels, DisplayAndHide) {
  ASSERT_EQ(DisplayPanel(main), 0);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_VISIBLE), 1);
  ASSERT_EQ(HidePanel(main), 0);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_VISIBLE), 0);
  // Setting ATTR_VISIBLE has the same effect as DisplayPanel.
  ASSERT_EQ(SetPanelAttribute(main, ATTR_VISIBLE, 1), 0);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_VISIBLE), 1);
}

TEST_F(UilPanels, TitleAndPositionChange) {
  ASSERT_EQ(SetPanelAttribute(main, ATTR_TITLE, "ТЕЛВИК"), 0);
  char title[64];
  ASSERT_EQ(GetPanelAttribute(main, ATTR_TITLE, title), 0);
  EXPECT_STREQ(title, "ТЕЛВИК");
  // The arguments are top and then left, so 135 becomes the top and 7 the left.
  ASSERT_EQ(SetPanelPos(main, 135, 7), 0);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_TOP), 135);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_LEFT), 7);
}

// Discarding a panel discards its children at every depth. Their handles then fail as bad handles.
TEST_F(UilPanels, ChildPanelsAreDiscardedWithTheirParent) {
  int child = LoadPanel(main, "fixture.uir", CHILD);
  ASSERT_GT(child, 0);
  int grandchild = LoadPanel(child, "fixture.uir", GRANDCHILD);
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(UilTestPanelAttr(child, ATTR_PANEL_PARENT), main);
  EXPECT_EQ(UilTestPanelAttr(grandchild, ATTR_PANEL_PARENT), child);
  ASSERT_EQ(DiscardPanel(main), 0);
  EXPECT_EQ(DisplayPanel(child), UIL_ERR_BAD_HANDLE);
  EXPECT_EQ(DisplayPanel(grandchild), UIL_ERR_BAD_HANDLE);
  EXPECT_EQ(DisplayPanel(main), UIL_ERR_BAD_HANDLE);
}

// A discarded handle is never given out again, so a stale handle cannot reach a newer panel.
TEST_F(UilPanels, HandlesAreNotReusedAfterDiscard) {
  int a = LoadPanel(0, "fixture.uir", CHILD);
  ASSERT_EQ(DiscardPanel(a), 0);
  int b = LoadPanel(0, "fixture.uir", CHILD);
  EXPECT_NE(a, b);
  EXPECT_EQ(SetCtrlVal(a, CHILD_BTN, 1), UIL_ERR_BAD_HANDLE);
}

// Each load makes its own copy of the controls. Changing the copy leaves main's NUM at the file's
// value of 5.
TEST_F(UilPanels, SameResourceLoadsIntoIndependentPanels) {
  int a = LoadPanel(0, "fixture.uir", MAIN);
  ASSERT_GT(a, 0);
  ASSERT_EQ(SetCtrlVal(a, MAIN_NUM, 42), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_NUM), 5);
  EXPECT_EQ(UilTestValue(a, MAIN_NUM), 42);
}

// One row of the load-failure table: the case name (also used as the test's name), the parent, the
// file, the panel id and the expected error.
struct LoadFailure {
  const char *name;
  int parent; // 0, or -1 for a stale handle
  const char *file;
  int panelId;
  int expected;
};

// Parameterised fixture, so that each LoadFailure row runs as its own test on a fresh fixture.
class UilLoadFailures : public UilFixture, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(UilLoadFailures, FailsWithNegativeResultAndLoadsNothing) {
  const LoadFailure &f = GetParam();
  // The number of panels before and after the load must match, so a failed load leaves no partly
  // built panel behind.
  size_t before = UilViewPanels().size();
  // A parent of -1 in the table becomes 9999, a handle the test expects no live panel to hold, so
  // LoadPanel must reject it as a bad parent.
  int parent = f.parent == -1 ? 9999 : f.parent;
  EXPECT_EQ(LoadPanel(parent, f.file, f.panelId), f.expected);
  EXPECT_EQ(UilViewPanels().size(), before);
}

// The name generator returns each row's name field. gtest needs these names to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UilLoadFailures,
    ::testing::Values(LoadFailure{"UnknownCallback", 0, "fixture.uir", BADCB, UIL_ERR_UNKNOWN_CALLBACK},
                      LoadFailure{"UnknownKind", 0, "fixture.uir", BADKIND, UIL_ERR_FILE_FORMAT},
                      LoadFailure{"UnknownPanel", 0, "fixture.uir", 77, UIL_ERR_NO_SUCH_RESOURCE},
                      LoadFailure{"UnknownFile", 0, "nothere.uir", 1, UIL_ERR_FILE_NOT_FOUND},
                      LoadFailure{"StaleParent", -1, "fixture.uir", CHILD, UIL_ERR_BAD_PARENT}),
    [](const ::testing::TestParamInfo<LoadFailure> &i) { return std::string(i.param.name); });

TEST_F(UilPanels, BrokenFilesFailToLoad) {
  // In order, the broken files are: cut-off JSON, a top-level array, a width that is not a number,
  // a numeric control whose min exceeds its max, two controls with one id, and a graph with a
  // negative cursor count.
  const char *broken[] = {
      "{ \"panels\": [ { \"id\": 1, ",                                                  // not JSON
      "[1, 2]",                                                                       // not an object
      "{ \"panels\": [ { \"id\": 1, \"width\": \"wide\" } ] }",                        // wrong type
      "{ \"panels\": [ { \"id\": 1, \"controls\": [ { \"id\": 1, \"kind\": \"numeric\", \"min\": 5, \"max\": 1 } ] } ] }",
      "{ \"panels\": [ { \"id\": 1, \"controls\": [ { \"id\": 2, \"kind\": \"numeric\" }, { \"id\": 2, \"kind\": "
      "\"numeric\" } ] } ] }",                                                         // duplicate control id
      "{ \"panels\": [ { \"id\": 1, \"controls\": [ { \"id\": 1, \"kind\": \"graph\", \"cursors\": -1 } ] } ] }",
  };
  for (const char *text : broken) {
    // Registering the text succeeds even when it is broken; the file is only checked when a panel
    // is loaded from it.
    ASSERT_EQ(UilRegisterPanelFile("broken.uir", text), 0);
    EXPECT_EQ(LoadPanel(0, "broken.uir", 1), UIL_ERR_FILE_FORMAT) << text;
  }
}

TEST_F(UilPanels, CallbackRegisteredLaterMakesTheLoadSucceed) {
  EXPECT_EQ(LoadPanel(0, "fixture.uir", BADCB), UIL_ERR_UNKNOWN_CALLBACK);
  // A ctrl callback of that name does not serve as a panel callback.
  const UilCallbackEntry wrongKind[] = {{"NoSuchCallback", CtrlCb, nullptr, nullptr}};
  // An entry is looked up by name and kind. Filling only the control-callback slot does not
  // satisfy a panel that names this callback.
  ASSERT_EQ(UilRegisterCallbacks(wrongKind, 1), 0);
  EXPECT_EQ(LoadPanel(0, "fixture.uir", BADCB), UIL_ERR_UNKNOWN_CALLBACK);
  const UilCallbackEntry right[] = {{"NoSuchCallback", nullptr, MainPanelCb, nullptr}};
  ASSERT_EQ(UilRegisterCallbacks(right, 1), 0);
  // Once the panel-callback slot is filled, the same load succeeds, so a load that failed earlier
  // can be retried.
  EXPECT_GT(LoadPanel(0, "fixture.uir", BADCB), 0);
}

TEST_F(UilPanels, FileNamesResolveWithoutTheirDirectory) {
  // Only the file name part is matched against registered files, so the directory prefix has no
  // effect.
  EXPECT_GT(LoadPanel(0, "some/dir/fixture.uir", CHILD), 0);
}

TEST_F(UilPanels, ProgrammaticSizeChangeQueuesOnePanelSizeEvent) {
  ASSERT_EQ(SetPanelAttribute(main, ATTR_WIDTH, 500), 0);
  ASSERT_EQ(SetPanelAttribute(main, ATTR_HEIGHT, 350), 0);
  // The arguments are height and then width, so the width ends at 510. Three size changes queue
  // just one EVENT_PANEL_SIZE.
  ASSERT_EQ(SetPanelSize(main, 360, 510), 0);
  EXPECT_TRUE(Recorded().empty()) << "delivered only by event processing";
  ProcessSystemEvents();
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].who, "MainPanelCb");
  EXPECT_EQ(Recorded()[0].event, EVENT_PANEL_SIZE);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_WIDTH), 510);
  Recorded().clear();
  // Setting the width it already has is not a change, and moving is not a resize, so neither
  // queues an event.
  ASSERT_EQ(SetPanelAttribute(main, ATTR_WIDTH, 510), 0); // unchanged
  ASSERT_EQ(SetPanelPos(main, 1, 1), 0);                 // moves are not size changes
  ProcessSystemEvents();
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(UilPanels, OperatorGeometryGivesMoveAndSizeEventsAndHonoursMinimum) {
  // Operator resizes are delivered at once, with no event processing. Sizes below the panel's
  // minimums are raised, which gives 100 by 80 here.
  ASSERT_EQ(UilTestPanelSize(main, 50, 40), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].event, EVENT_PANEL_SIZE);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_WIDTH), 100);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_HEIGHT), 80);
  Recorded().clear();
  // A move changes only the position and delivers EVENT_PANEL_MOVE. Its second argument becomes
  // the left edge.
  ASSERT_EQ(UilTestPanelMove(main, 300, 400), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].event, EVENT_PANEL_MOVE);
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_LEFT), 400);
}

TEST_F(UilPanels, CloseEventReachesPanelCallbackWithItsData) {
  int token = 0;
  // The panel's callback data is the pointer passed back to the panel callback with each of its
  // events.
  ASSERT_EQ(SetPanelAttribute(main, ATTR_CALLBACK_DATA, &token), 0);
  ASSERT_EQ(UilTestClose(main), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].a, main);
  EXPECT_EQ(Recorded()[0].event, EVENT_CLOSE);
  EXPECT_EQ(Recorded()[0].callbackData, &token);
}

TEST_F(UilPanels, EventsOfADiscardedPanelAreDropped) {
  int child = LoadPanel(main, "fixture.uir", CHILD);
  // Both events are only queued here. Discarding the panel before ProcessSystemEvents drops them,
  // so no callback runs on a panel that is gone.
  ASSERT_EQ(UilFeedPanelEvent(child, EVENT_CLOSE, 0, 0), 0);
  ASSERT_EQ(UilFeedCtrlEvent(child, CHILD_BTN, EVENT_COMMIT, 0, 0), 0);
  ASSERT_EQ(DiscardPanel(child), 0);
  ProcessSystemEvents();
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(UilPanels, ZPlaneOrderPutsTheChosenControlInFront) {
  // Earlier in the file lies in front.
  EXPECT_LT(UilTestAttr(main, MAIN_PIC_A, ATTR_ZPLANE_POSITION), UilTestAttr(main, MAIN_PIC_B, ATTR_ZPLANE_POSITION));
  // Position 0 is the front. Moving PIC_B there pushes PIC_A back to a position above 0.
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_PIC_B, ATTR_ZPLANE_POSITION, 0), 0);
  EXPECT_EQ(UilTestAttr(main, MAIN_PIC_B, ATTR_ZPLANE_POSITION), 0);
  EXPECT_GT(UilTestAttr(main, MAIN_PIC_A, ATTR_ZPLANE_POSITION), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_PIC_B, ATTR_ZPLANE_POSITION, 1), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_PIC_A, ATTR_ZPLANE_POSITION, 0), 0);
  EXPECT_LT(UilTestAttr(main, MAIN_PIC_A, ATTR_ZPLANE_POSITION), UilTestAttr(main, MAIN_PIC_B, ATTR_ZPLANE_POSITION));
  // The view enumerates controls back to front: the front one comes last.
  UilPanelInfo info = UilTestPanel(main);
  ASSERT_FALSE(info.controls.empty());
  // Controls are listed back to front, so PIC_A, now at position 0, comes last.
  EXPECT_EQ(info.controls.back(), MAIN_PIC_A);
}

TEST_F(UilPanels, ControlAttributesRoundTrip) {
  struct Case {
    // Each setting is read back at once. The settings add up on MAIN_NUM across the loop, leaving
    // it hidden, dimmed and an indicator, which programmatic calls still accept.
    int attribute, value;
  } cases[] = {{ATTR_TOP, 33},      {ATTR_LEFT, 44},         {ATTR_WIDTH, 55},           {ATTR_HEIGHT, 66},
               {ATTR_VISIBLE, 0},   {ATTR_DIMMED, 1},        {ATTR_TEXT_COLOR, 0xA0A0A0}, {ATTR_CTRL_MODE, VAL_INDICATOR},
               {ATTR_PRECISION, 4}, {ATTR_FORMAT, VAL_HEX_FORMAT}};
  for (const Case &c : cases) {
    ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, c.attribute, c.value), 0) << c.attribute;
    EXPECT_EQ(UilTestAttr(main, MAIN_NUM, c.attribute), c.value) << c.attribute;
  }
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_LABEL_TEXT, "Режим осциллографа"), 0);
  EXPECT_EQ(UilTestAttrText(main, MAIN_NUM, ATTR_LABEL_TEXT), "Режим осциллографа");
  // The control kind cannot be changed after load, so setting it is a bad attribute. An unknown
  // control id and a negative width give their own errors.
  EXPECT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_CTRL_KIND, 3), UIL_ERR_BAD_ATTRIBUTE);
  EXPECT_EQ(SetCtrlAttribute(main, 99, ATTR_TOP, 3), UIL_ERR_BAD_CONTROL);
  EXPECT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_WIDTH, -1), UIL_ERR_BAD_VALUE);
}

TEST_F(UilPanels, CallbackDataReachesTheControlCallback) {
  int token = 0;
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_CALLBACK_DATA, static_cast<void *>(&token)), 0);
  void *back = nullptr;
  // Reading ATTR_CALLBACK_DATA takes a pointer to a void pointer and returns the stored address.
  ASSERT_EQ(GetCtrlAttribute(main, MAIN_NUM, ATTR_CALLBACK_DATA, &back), 0);
  EXPECT_EQ(back, &token);
  // UilTestCommit acts as an operator commit, and the control callback receives the stored data
  // with EVENT_COMMIT.
  ASSERT_EQ(UilTestCommit(main, MAIN_NUM), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].callbackData, &token);
  EXPECT_EQ(Recorded()[0].event, EVENT_COMMIT);
}

TEST_F(UilPanels, DimmedOrIndicatorControlsTakeNoOperatorInput) {
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_DIMMED, 1), 0);
  // A dimmed control rejects operator commits and value changes with a negative result.
  EXPECT_LT(UilTestCommit(main, MAIN_NUM), 0);
  EXPECT_LT(UilTestSetValue(main, MAIN_NUM, 7), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_DIMMED, 0), 0);
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
  // An indicator also rejects operator value changes, so the value stays at the file's 5 and no
  // callback is recorded.
  EXPECT_LT(UilTestSetValue(main, MAIN_NUM, 7), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_NUM), 5);
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(UilPanels, MouseStateIsRelativeToTheControl) {
  int child = LoadPanel(main, "fixture.uir", CHILD);
  // Pointer on screen: main at (top 10, left 20), child at (50, 60) inside it.
  UilTestPointer(child, 20 + 60 + 7, 10 + 50 + 3, 0, 1);
  int x = 0, y = 0, l = -1, r = -1;
  // Control 0 means the panel itself, so the position is measured from the child's own origin. The
  // buttons come back as left up and right down.
  ASSERT_EQ(GetRelativeMouseState(child, 0, &x, &y, &l, &r, nullptr), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 1);
  int panel = 0, gx = 0, gy = 0;
  // The global state reports the panel under the pointer and the untranslated screen coordinates
  // 87 and 63.
  ASSERT_EQ(GetGlobalMouseState(&panel, &gx, &gy, &l, &r, nullptr), 0);
  EXPECT_EQ(panel, child);
  EXPECT_EQ(gx, 87);
  EXPECT_EQ(gy, 63);
}

TEST_F(UilPanels, RightClickCarriesPanelRelativePositionAndPointer) {
  ASSERT_EQ(UilTestRightClick(main, MAIN_NUM, 4, 6), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].event, EVENT_RIGHT_CLICK);
  // The event data is relative to the panel, while the click was given relative to the control, so
  // each axis gains the control's offset of 5. data1 holds y (6 + 5) and data2 holds x (4 + 5).
  EXPECT_EQ(Recorded()[0].data1, 5 + 6); // y
  EXPECT_EQ(Recorded()[0].data2, 5 + 4); // x
  int x = 0, y = 0, r = 0;
  // The mouse state asked of the control gives back the control-relative 4 and 6, with the right
  // button down.
  ASSERT_EQ(GetRelativeMouseState(main, MAIN_NUM, &x, &y, nullptr, &r, nullptr), 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(r, 1);
}

TEST_F(UilPanels, StandardOutputKeepsText) {
  // The return counts bytes: two newlines plus five Cyrillic letters of two bytes each in UTF-8
  // gives 12.
  EXPECT_EQ(UilPrintf("\n\n%s", "Отчёт"), 2 + 10); // bytes
  UilStdoutWrite(" ok");
  EXPECT_EQ(UilTestStdout(), "\n\nОтчёт ok");
  UilStdoutClear();
  EXPECT_EQ(UilTestStdout(), "");
}

TEST_F(UilPanels, WaitCursorIsQueryable) {
  EXPECT_EQ(GetWaitCursorState(), 0);
  EXPECT_EQ(SetWaitCursor(1), 0);
  EXPECT_EQ(GetWaitCursorState(), 1);
  // SetWaitCursor returns the previous state, so turning the cursor off after turning it on
  // returns 1.
  EXPECT_EQ(SetWaitCursor(0), 1);
  EXPECT_EQ(UilTestWaitCursor(), 0);
}

TEST_F(UilPanels, BitmapOfAControlGoesToTheClipboard) {
  int bitmap = 0;
  // The bitmap has the control's size, 300 by 200, and is a handle of its own that must be
  // discarded.
  ASSERT_EQ(GetCtrlDisplayBitmap(main, MAIN_GRAPH, 1, &bitmap), 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetBitmapInfo(bitmap, &w, &h, nullptr), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  ASSERT_EQ(ClipboardPutBitmap(bitmap), 0);
  EXPECT_EQ(UilTestClipboardBitmaps(), 1);
  ASSERT_EQ(DiscardBitmap(bitmap), 0);
  // After DiscardBitmap the handle is rejected as a bad handle.
  EXPECT_EQ(ClipboardPutBitmap(bitmap), UIL_ERR_BAD_HANDLE);
}
