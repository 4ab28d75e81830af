// The view hooks: what a view is told, what it can read and how its input arrives.
#include "tests/uil/uil_fixture.h"

#include <string>
#include <vector>

namespace {

// Turns every hook into one log string. Tests either search the log with has() or compare the
// whole log in order.
class RecordingView : public UilView {
 public:
  std::vector<std::string> log;
  int pumps = 0, draws = 0;
  int feedOnPump = 0; // panel whose close the "toolkit" reports on the next pump

  void panelLoaded(int p) override { log.push_back("loaded " + std::to_string(p)); }
  void panelShown(int p) override { log.push_back("shown " + std::to_string(p)); }
  void panelHidden(int p) override { log.push_back("hidden " + std::to_string(p)); }
  void panelDiscarded(int p) override { log.push_back("discarded " + std::to_string(p)); }
  void ctrlChanged(int, int c, int a) override { log.push_back("ctrl " + std::to_string(c) + " " + std::to_string(a)); }
  void ctrlItemsChanged(int, int c) override { log.push_back("items " + std::to_string(c)); }
  void graphChanged(int, int c, bool refresh) override {
    log.push_back("graph " + std::to_string(c) + (refresh ? " refresh" : " later"));
  }
  void menuBarChanged(int) override { log.push_back("menubar"); }
  void waitCursorChanged(int on) override { log.push_back("wait " + std::to_string(on)); }
  void stdoutChanged() override { log.push_back("stdout"); }
  UilPopupAnswer popup(const UilPopupRequest &r) override {
    log.push_back("popup " + r.title);
    UilPopupAnswer a;
    // Every popup is answered with result 1, which ConfirmPopup then returns.
    a.result = 1;
    return a;
  }
  void pumpEvents() override {
    ++pumps;
    // The close is fed from inside the pump and cleared at once, so only one pass produces it.
    if (feedOnPump) {
      UilFeedPanelEvent(feedOnPump, EVENT_CLOSE, 0, 0);
      feedOnPump = 0;
    }
  }
  void drawEvents() override { ++draws; }
  void holdPaints() override { log.push_back("hold"); }
  void releasePaints() override { log.push_back("release"); }

  bool has(const std::string &entry) const {
    for (const std::string &e : log)
      if (e == entry) return true;
    return false;
  }
};

} // namespace

class UilViewHooks : public UilFixture {
 protected:
  void SetUp() override {
    UilFixture::SetUp();
    // The view is attached after the base SetUp and detached before the base TearDown, so hooks
    // run during the base cleanup never reach this member.
    UilSetView(&view);
  }
  void TearDown() override {
    UilSetView(nullptr);
    UilFixture::TearDown();
  }
  RecordingView view;
};

TEST_F(UilViewHooks, ModelChangesAreReported) {
  int child = LoadPanel(main, "fixture.uir", CHILD);
  EXPECT_TRUE(view.has("loaded " + std::to_string(child)));
  DisplayPanel(main);
  EXPECT_TRUE(view.has("shown " + std::to_string(main)));
  SetCtrlVal(main, MAIN_NUM, 9);
  // The expected strings use numeric ids: 1 for MAIN_NUM, 7 for MAIN_LIST and 10 for MAIN_GRAPH.
  EXPECT_TRUE(view.has("ctrl 1 " + std::to_string(ATTR_CTRL_VAL)));
  SetCtrlAttribute(main, MAIN_NUM, ATTR_DIMMED, 1);
  EXPECT_TRUE(view.has("ctrl 1 " + std::to_string(ATTR_DIMMED)));
  InsertListItem(main, MAIN_LIST, -1, "c", 30);
  EXPECT_TRUE(view.has("items 7"));
  double y[] = {1, 2};
  PlotWaveform(main, MAIN_GRAPH, y, 2, VAL_DOUBLE, 1, 0, 0, 1, VAL_THIN_LINE, 0, VAL_SOLID, 1, VAL_RED);
  EXPECT_TRUE(view.has("graph 10 refresh"));
  view.log.clear();
  // With ATTR_REFRESH_GRAPH off, a plot is reported as "later" until RefreshGraph reports a
  // refresh.
  SetCtrlAttribute(main, MAIN_GRAPH, ATTR_REFRESH_GRAPH, 0);
  PlotWaveform(main, MAIN_GRAPH, y, 2, VAL_DOUBLE, 1, 0, 0, 1, VAL_THIN_LINE, 0, VAL_SOLID, 1, VAL_RED);
  EXPECT_TRUE(view.has("graph 10 later"));
  RefreshGraph(main, MAIN_GRAPH);
  EXPECT_TRUE(view.has("graph 10 refresh"));
  int bar = LoadMenuBar(main, "fixture.uir", MBAR);
  EXPECT_TRUE(view.has("menubar"));
  view.log.clear();
  SetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_CHECKED, 1);
  EXPECT_TRUE(view.has("menubar"));
  SetWaitCursor(1);
  EXPECT_TRUE(view.has("wait 1"));
  UilPrintf("x");
  EXPECT_TRUE(view.has("stdout"));
  // Discarding main also reports the discard of its child panel.
  DiscardPanel(main);
  EXPECT_TRUE(view.has("discarded " + std::to_string(child)));
  EXPECT_TRUE(view.has("discarded " + std::to_string(main)));
}

TEST_F(UilViewHooks, PopupsAreAnsweredByTheView) {
  EXPECT_EQ(ConfirmPopup("Вопрос", "?"), 1);
  EXPECT_TRUE(view.has("popup Вопрос"));
}

TEST_F(UilViewHooks, EventProcessingPumpsTheViewFirst) {
  view.feedOnPump = main;
  ProcessSystemEvents();
  EXPECT_EQ(view.pumps, 1);
  // The pump runs before delivery, so the close it feeds reaches the callback in the same
  // ProcessSystemEvents call.
  ASSERT_EQ(Recorded().size(), 1u) << "input fed by the pump is delivered in the same pass";
  EXPECT_EQ(Recorded()[0].event, EVENT_CLOSE);
  ProcessDrawEvents();
  EXPECT_EQ(view.draws, 1);
  EXPECT_TRUE(Recorded().size() == 1u) << "drawing runs no callbacks";
}

namespace {

// Points at view.log only during the paint test, which sets it back to null at the end.
std::vector<std::string> *paintLog = nullptr;
int redrawsToPost = 0;

// A redraw that posts itself again while redrawsToPost lasts, as a
// continuous scroll does.
void Redraw(void *) {
  // With redrawsToPost at 1, the decrement reaches 0 and nothing is posted again. At 3, two more
  // redraws are posted, one per pass.
  paintLog->push_back("redraw");
  if (--redrawsToPost > 0) PostDeferredCall(Redraw, nullptr);
}

// A click whose callback defers its redraw, as the graph's zoom does.
int ClickDefersRedraw(int, int, int, void *, int, int) {
  paintLog->push_back("click");
  PostDeferredCall(Redraw, nullptr);
  return 0;
}

} // namespace

// Paints wait for the work queued when a pass starts, and for the redraw a
// callback defers, but never beyond the next pass.
TEST_F(UilViewHooks, PaintsWaitForQueuedWorkOnePassAtMost) {
  paintLog = &view.log;
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_GRAPH, ATTR_CALLBACK_FUNCTION_POINTER,
                             reinterpret_cast<void *>(&ClickDefersRedraw)), 0);
  redrawsToPost = 1;
  view.log.clear();
  // With nothing queued, the pass releases paints without holding them first.
  ProcessSystemEvents();
  EXPECT_EQ(view.log, std::vector<std::string>{"release"}) << "nothing queued: nothing held";

  view.log.clear();
  UilFeedCtrlEvent(main, MAIN_GRAPH, EVENT_LEFT_CLICK, 10, 10);
  // First pass: the paint is held and the click runs and posts Redraw. Second pass: the paint is
  // held again, the redraw runs, and only then is the paint released.
  ProcessSystemEvents();
  ProcessSystemEvents();
  EXPECT_EQ(view.log, (std::vector<std::string>{"hold", "click", "hold", "redraw", "release"}))
      << "the click and its deferred redraw are painted once";

  // A redraw posting itself: each pass paints what its step drew.
  view.log.clear();
  redrawsToPost = 3;
  PostDeferredCall(Redraw, nullptr);
  for (int i = 0; i < 3; ++i) ProcessSystemEvents();
  EXPECT_EQ(view.log, (std::vector<std::string>{"hold", "redraw", "release", "hold", "redraw", "release", "hold",
                                                "redraw", "release"}));

  // Input in every pass, each deferring a redraw: a paint every other pass.
  view.log.clear();
  redrawsToPost = 1;
  // redrawsToPost is reset before each pass, so each Redraw posts nothing further. Each pass still
  // runs a new click, which is why a release happens only every other pass.
  for (int i = 0; i < 3; ++i) {
    UilFeedCtrlEvent(main, MAIN_GRAPH, EVENT_LEFT_CLICK, 10, 10);
    redrawsToPost = 1;
    ProcessSystemEvents();
  }
  EXPECT_EQ(view.log, (std::vector<std::string>{"hold", "click", "hold", "redraw", "click", "release", "hold",
                                                "redraw", "click"}));
  paintLog = nullptr;
}

TEST_F(UilViewHooks, SnapshotsDescribeTheModel) {
  int child = LoadPanel(main, "fixture.uir", CHILD);
  UilPanelInfo p;
  ASSERT_TRUE(UilViewPanel(main, &p));
  EXPECT_EQ(p.title, "Main");
  // The fixture's main panel defines 14 controls. Scroll bars made in other tests do not count
  // here because each test starts from a fresh fixture.
  EXPECT_EQ(p.controls.size(), 14u);
  ASSERT_EQ(p.children.size(), 1u);
  EXPECT_EQ(p.children[0], child);
  EXPECT_EQ(p.sizable, 1) << "a window is sizable unless its file says otherwise";
  UilPanelInfo fixed;
  ASSERT_TRUE(UilViewPanel(child, &fixed));
  EXPECT_EQ(fixed.sizable, 0);
  UilCtrlInfo c;
  ASSERT_TRUE(UilViewCtrl(main, MAIN_DBL, &c));
  EXPECT_EQ(c.kind, VAL_KIND_NUMERIC);
  EXPECT_EQ(c.dataType, VAL_DOUBLE);
  EXPECT_DOUBLE_EQ(c.minValue, -1.5);
  EXPECT_DOUBLE_EQ(c.maxValue, 2.5);
  EXPECT_EQ(c.precision, 3);
  ASSERT_TRUE(UilViewCtrl(main, MAIN_RING, &c));
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(c.items[2].label, "5 мкс");
  EXPECT_EQ(c.items[2].valueType, VAL_DOUBLE);
  EXPECT_EQ(c.index, 1);
  int top = 0, left = 0;
  ASSERT_TRUE(UilViewPanelScreenPos(child, &top, &left));
  EXPECT_EQ(top, 60);
  EXPECT_EQ(left, 80);
  // An unknown panel or control gives false instead of an empty snapshot.
  EXPECT_FALSE(UilViewPanel(9999, &p));
  EXPECT_FALSE(UilViewCtrl(main, 99, &c));
}

TEST_F(UilViewHooks, OperatorValueIsCoercedAndStoredAtOnce) {
  // 250 is above MAIN_NUM's maximum of 100. It is stored as 100 at once, but no callback runs
  // until an event is fed and processed.
  ASSERT_EQ(UilFeedCtrlValue(main, MAIN_NUM, 250), 0);
  EXPECT_EQ(UilTestValue(main, MAIN_NUM), 100);
  EXPECT_TRUE(Recorded().empty()) << "events come only as the view queues them";
  ASSERT_EQ(UilFeedCtrlEvent(main, MAIN_NUM, EVENT_COMMIT, 0, 0), 0);
  ProcessSystemEvents();
  ASSERT_EQ(Recorded().size(), 1u);
}

// Without the fixture, this test does its setup and cleanup by hand. It resets the core, detaches
// any view, registers the panel file and the five callbacks, and then uses the core with no view
// at all.
TEST(UilViewless, CoreRunsWithNoViewAtAll) {
  UilTestReset();
  UilSetView(nullptr);
  ASSERT_EQ(UilRegisterPanelFile("fixture.uir", kFixtureUir), 0);
  UilClearCallbacks();
  ASSERT_EQ(UilRegisterCallbacks(kFixtureCallbacks, 5), 0);
  int p = LoadPanel(0, "fixture.uir", MAIN);
  ASSERT_GT(p, 0);
  EXPECT_EQ(DisplayPanel(p), 0);
  EXPECT_EQ(SetCtrlVal(p, MAIN_NUM, 3), 0);
  double y[] = {1};
  EXPECT_GT(PlotWaveform(p, MAIN_GRAPH, y, 1, VAL_DOUBLE, 1, 0, 0, 1, 0, 0, 0, 1, 0), 0);
  EXPECT_EQ(ProcessSystemEvents(), 0);
  EXPECT_EQ(ProcessDrawEvents(), 0);
  EXPECT_EQ(DiscardPanel(p), 0);
  UilTestReset();
}
