// Event processing: queue order, deferred calls, re-entrancy, clock and event sources.
#include "tests/uil/uil_fixture.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// A function-local static string gathers one letter per run from every helper. Its content
// therefore shows the order in which deferred calls and callbacks ran. SetUp clears it before each
// test.
std::string &Trace() {
  static std::string t;
  return t;
}

// `data` must point to a null-terminated string. Callers const_cast literals because the deferred
// call passes a void pointer.
void Mark(void *data) { Trace() += static_cast<const char *>(data); }

// A deferred call that processes events inside itself, as the acquisition loop does.
void NestedLoop(void *) {
  Trace() += "[";
  // This is queued while the outer pass is still running, so it lands behind any item the outer
  // pass had not yet reached.
  PostDeferredCall(Mark, const_cast<char *>("n"));
  ProcessSystemEvents();
  Trace() += "]";
}

// Counts runs of Repost across passes and is reset in SetUp.
int repostCount = 0;
// Each run queues a fresh copy of itself, so the queue never empties. The test uses this to show
// that one pass does not run the items queued during it.
void Repost(void *) {
  ++repostCount;
  PostDeferredCall(Repost, nullptr);
}

// Appends "c" for commits only, so other events delivered to the control leave no mark.
int CommitInsideDeferred(int, int, int event, void *, int, int) {
  if (event == EVENT_COMMIT) Trace() += "c";
  return 0;
}

// A bench-like event source: one completion due at a time.
double dueAt = std::numeric_limits<double>::infinity();
// The source is due at dueAt, and infinity means nothing is due. Deliveries counts how many times
// it fired.
int deliveries = 0;
void SourcePoll() {
  // Fires once when the clock reaches the due time, then sets it back to infinity so the same
  // completion is not delivered twice.
  if (UilClockNow() >= dueAt) {
    ++deliveries;
    dueAt = std::numeric_limits<double>::infinity();
  }
}
// Processing reads this to learn how far the virtual clock may jump when nothing is queued.
double SourceNextDue() { return dueAt; }

} // namespace

class UilEvents : public UilFixture {
 protected:
  // The helpers' state lives in namespace-scope variables that outlive a test, so each test starts
  // from the same values.
  void SetUp() override {
    UilFixture::SetUp();
    Trace().clear();
    repostCount = 0;
    dueAt = std::numeric_limits<double>::infinity();
    deliveries = 0;
  }
};

TEST_F(UilEvents, QueuedEventsAndDeferredCallsRunInOrderOnlyInsideProcessing) {
  ASSERT_EQ(PostDeferredCall(Mark, const_cast<char *>("a")), 0);
  ASSERT_EQ(UilFeedCtrlEvent(main, MAIN_NUM, EVENT_COMMIT, 0, 0), 0);
  ASSERT_EQ(PostDeferredCall(Mark, const_cast<char *>("b")), 0);
  EXPECT_EQ(Trace(), "");
  EXPECT_TRUE(Recorded().empty());
  // Three items are pending: two deferred calls and one control event. None of them runs at
  // posting time.
  EXPECT_EQ(UilPendingCount(), 3);
  ProcessSystemEvents();
  EXPECT_EQ(Trace(), "ab");
  // The commit reached one recorded callback, and "a" and "b" ran in posting order around it.
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(UilPendingCount(), 0);
}

TEST_F(UilEvents, NestedProcessingInsideADeferredCallRunsTheFollowingItems) {
  PostDeferredCall(NestedLoop, nullptr);
  PostDeferredCall(Mark, const_cast<char *>("x"));
  ProcessSystemEvents();
  // The nested pass runs what was queued when it began: "x", then "n".
  EXPECT_EQ(Trace(), "[xn]");
  EXPECT_EQ(UilPendingCount(), 0);
}

TEST_F(UilEvents, NestedLoopSeesOperatorEvents) {
  ASSERT_EQ(SetCtrlAttribute(main, MAIN_NUM, ATTR_CALLBACK_FUNCTION_POINTER, CommitInsideDeferred), 0);
  // The lambda must convert to a plain function pointer, so it cannot capture; the panel handle
  // reaches it through a static.
  static int panel;
  panel = main;
  PostDeferredCall(
      [](void *) {
        Trace() += "[";
        UilFeedCtrlEvent(panel, MAIN_NUM, EVENT_COMMIT, 0, 0); // the operator presses while the loop runs
        // Three passes are run, yet the trace shows one "c", so the fed commit is delivered
        // exactly once and inside the deferred call.
        for (int i = 0; i < 3; ++i) ProcessSystemEvents();
        Trace() += "]";
      },
      nullptr);
  ProcessSystemEvents();
  EXPECT_EQ(Trace(), "[c]");
}

TEST_F(UilEvents, ADeferredCallThatPostsItselfDoesNotHoldOnePass) {
  PostDeferredCall(Repost, nullptr);
  ProcessSystemEvents();
  // One pass runs only the copy that was queued when it began. Each further pass runs one more,
  // leaving one pending.
  EXPECT_EQ(repostCount, 1);
  ProcessSystemEvents();
  EXPECT_EQ(repostCount, 2);
  EXPECT_EQ(UilPendingCount(), 1);
}

TEST_F(UilEvents, VirtualClockAdvancesByDelayAndByHand) {
  EXPECT_EQ(UilClockNow(), 0.0);
  Delay(0.25);
  EXPECT_DOUBLE_EQ(UilClockNow(), 0.25);
  UilClockAdvance(1.0);
  EXPECT_DOUBLE_EQ(Timer(), 1.25);
  // A negative delay leaves the clock where it was: still 0.25 + 1.0 = 1.25.
  Delay(-1);
  EXPECT_DOUBLE_EQ(UilClockNow(), 1.25);
}

TEST_F(UilEvents, IdleProcessingAdvancesToTheNextDueSource) {
  ASSERT_GT(UilAddEventSource(SourcePoll, SourceNextDue), 0);
  dueAt = 3.5;
  // With nothing queued, the pass moves the virtual clock to the source's due time, 3.5, and polls
  // it, so it fires.
  ProcessSystemEvents();
  EXPECT_EQ(deliveries, 1);
  EXPECT_DOUBLE_EQ(UilClockNow(), 3.5);
  // Nothing due: the clock stays.
  ProcessSystemEvents();
  EXPECT_DOUBLE_EQ(UilClockNow(), 3.5);
}

TEST_F(UilEvents, QueuedWorkRunsBeforeTheClockJumps) {
  ASSERT_GT(UilAddEventSource(SourcePoll, SourceNextDue), 0);
  dueAt = 10.0;
  PostDeferredCall(Mark, const_cast<char *>("a"));
  // The queued "a" runs first, and the clock does not move while work is queued. The second pass
  // finds nothing queued and jumps to 10, where the source fires.
  ProcessSystemEvents();
  EXPECT_EQ(Trace(), "a");
  EXPECT_EQ(deliveries, 0);
  EXPECT_DOUBLE_EQ(UilClockNow(), 0.0);
  ProcessSystemEvents();
  EXPECT_EQ(deliveries, 1);
}

TEST_F(UilEvents, WaitForEventsAdvancesAtMostTheTimeout) {
  ASSERT_GT(UilAddEventSource(SourcePoll, SourceNextDue), 0);
  dueAt = 0.12;
  // The source is due at 0.12. A wait of 0.05 stops at its own limit, while a wait of 0.5 stops at
  // 0.12, the earlier of the two.
  UilWaitForEvents(0.05);
  EXPECT_DOUBLE_EQ(UilClockNow(), 0.05);
  UilWaitForEvents(0.5);
  EXPECT_DOUBLE_EQ(UilClockNow(), 0.12);
  PostDeferredCall(Mark, const_cast<char *>("a"));
  UilWaitForEvents(0.5);
  EXPECT_DOUBLE_EQ(UilClockNow(), 0.12) << "something is queued: no wait";
}

// With no limit the wait ends at the next due time; with nothing due it has
// nowhere to go, and a source due now ends it at once.
TEST_F(UilEvents, WaitForeverGoesToTheNextDueTimeOnly) {
  ASSERT_GT(UilAddEventSource(SourcePoll, SourceNextDue), 0);
  struct Case {
    double dueIn;
    double clockAfter;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{7.25, 7.25}, {inf, 7.25}, {0.0, 7.25}, {1e6, 7.25 + 1e6}};
  for (const Case &c : cases) {
    // The due time is set relative to the current clock, since every case starts where the
    // previous one ended.
    dueAt = UilClockNow() + c.dueIn;
    UilWaitForEvents(UIL_WAIT_FOREVER);
    EXPECT_DOUBLE_EQ(UilClockNow(), c.clockAfter) << "due in " << c.dueIn;
    // Delivers the due completion. Then the source is cleared so the next case sets its own time.
    // The infinity case never delivers, which gives three deliveries from four cases.
    ProcessSystemEvents();
    dueAt = inf;
  }
  EXPECT_EQ(deliveries, 3);
}

TEST_F(UilEvents, RemovedSourceIsNoLongerPolled) {
  int id = UilAddEventSource(SourcePoll, SourceNextDue);
  // The second removal of the same id is refused. A source that is gone is not polled even when
  // its due time passes.
  ASSERT_EQ(UilRemoveEventSource(id), 0);
  EXPECT_EQ(UilRemoveEventSource(id), UIL_ERR_BAD_HANDLE);
  dueAt = 1.0;
  ProcessSystemEvents();
  EXPECT_EQ(deliveries, 0);
}

TEST(UilClock, RealClockIsMonotonic) {
  UilTestReset();
  // Switches to the real clock, so Delay actually waits at least 2 ms. The clock is switched back
  // to virtual at the end.
  UilClockSetVirtual(0);
  double a = UilClockNow();
  Delay(0.002);
  double b = UilClockNow();
  EXPECT_GE(b - a, 0.002);
  UilClockSetVirtual(1);
}

TEST_F(UilEvents, QuitIsRecorded) {
  EXPECT_EQ(UilQuitRequested(), 0);
  // The request is only recorded here; the quit flag and its code can be read back.
  QuitUserInterface(0);
  EXPECT_EQ(UilQuitRequested(), 1);
  EXPECT_EQ(UilQuitCode(), 0);
}

TEST_F(UilEvents, FocusEventsGoToOldAndNewControl) {
  // The first focus on the panel also gives the panel window a got-focus event, recorded first.
  // That event is erased so the next indices count only the move.
  ASSERT_EQ(UilTestFocus(main, MAIN_NUM), 0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].who, "MainPanelCb") << "the window got the focus first";
  EXPECT_EQ(Recorded()[0].event, EVENT_GOT_FOCUS);
  Recorded().erase(Recorded().begin());
  ASSERT_EQ(UilTestFocus(main, MAIN_RING), 0);
  // Moving from MAIN_NUM to MAIN_RING records a got-focus first, then lost-focus on the old
  // control, then got-focus on the new one.
  ASSERT_EQ(Recorded().size(), 3u);
  EXPECT_EQ(Recorded()[0].event, EVENT_GOT_FOCUS);
  EXPECT_EQ(Recorded()[1].event, EVENT_LOST_FOCUS);
  EXPECT_EQ(Recorded()[1].b, MAIN_NUM);
  EXPECT_EQ(Recorded()[2].event, EVENT_GOT_FOCUS);
  EXPECT_EQ(Recorded()[2].b, MAIN_RING);
  EXPECT_EQ(GetActiveCtrl(main), MAIN_RING);
}

TEST_F(UilEvents, KeyPressCarriesTheKey) {
  ASSERT_EQ(UilTestKey(main, MAIN_GRAPH, 'A'), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].who, "GraphCb");
  EXPECT_EQ(Recorded()[0].event, EVENT_KEYPRESS);
  EXPECT_EQ(Recorded()[0].data1, 'A');
}

TEST_F(UilEvents, WindowFocusMovesBetweenPanels) {
  int other = LoadPanel(0, "fixture.uir", CHILD);
  // A panel shown by the program becomes active without any focus event.
  ASSERT_EQ(DisplayPanel(other), 0); // shown by the program: active, no event
  EXPECT_EQ(GetActivePanel(), other);
  EXPECT_TRUE(Recorded().empty());
  // Control 0 focuses the panel itself: the child records lost-focus before the main panel records
  // got-focus. Focusing the already active panel again changes nothing and records nothing.
  ASSERT_EQ(UilTestFocus(main, 0), 0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].who, "ChildPanelCb");
  EXPECT_EQ(Recorded()[0].event, EVENT_LOST_FOCUS);
  EXPECT_EQ(Recorded()[1].who, "MainPanelCb");
  EXPECT_EQ(Recorded()[1].event, EVENT_GOT_FOCUS);
  EXPECT_EQ(GetActivePanel(), main);
  Recorded().clear();
  ASSERT_EQ(UilTestFocus(main, 0), 0);
  EXPECT_TRUE(Recorded().empty()) << "no change, no event";
}
