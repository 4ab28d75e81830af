// The scroll row and column of the graph panel: placement at every layout,
// jump buttons, the continuous scroll of the move toggles and its ends, and
// the two scroll bars.
#include "tests/app/gp_view_fixture.h"

#include <functional>

namespace {

using namespace gpview;

// Tests drive the graph panel's scroll row and column through the UI test harness: where each
// layout puts the jump buttons, move toggles and scroll bars, how the jump buttons move
// firstSample and vScroll to the ends, how the move toggles scroll step by step and stop, and how
// scroll bar events are clamped. The fixture adds a deferred call, StepHook, that queues itself
// again on every pass of event processing. While scrollMoving is set, it runs the test's EveryStep
// lambda once per scroll step. It stops queuing itself only after it has seen a scroll start and
// then end. A test sets EveryStep and calls HookNextScroll before it presses a toggle and drains
// the queue. TearDown clears the lambda and ExitFlag, so a later test does not run a lambda whose
// captured locals are gone, or start with shutdown already requested.
class GpScrollTest : public GpViewTest {
protected:
    static int Top(int control) { return UilTestAttr(gpPanel, control, ATTR_TOP); }
    static int Left(int control) { return UilTestAttr(gpPanel, control, ATTR_LEFT); }
    static int Value(int control) { return static_cast<int>(UilTestValue(gpPanel, control)); }
    static bool Dimmed(int control) { return UilTestAttr(gpPanel, control, ATTR_DIMMED) != 0; }
    // Runs EveryStep() inside every step of the next continuous scroll (from
    // its event processing), until that scroll has ended.
    static std::function<void()> &EveryStep() {
        // Function-local static, so the plain callback StepHook can reach the lambda without
        // captures; it is shared by every test in the fixture.
        static std::function<void()> f;
        return f;
    }
    static bool &HookSawScroll() {
        // Records that a moving step was seen; without it the hook could not tell "scroll not
        // started yet" from "scroll already over".
        static bool seen;
        return seen;
    }
    static void StepHook(void *) {
        // Stops only after a scroll was seen and then ended; before the toggle starts the scroll,
        // it keeps waiting in the queue.
        if (!scrollMoving && HookSawScroll())
            return;
        if (scrollMoving) {
            HookSawScroll() = true;
            if (EveryStep())
                EveryStep()();
        }
        // Queuing itself again is what makes the hook run once per pass of event processing, which
        // is once per step of the scroll.
        PostDeferredCall(StepHook, nullptr);
    }
    static void HookNextScroll() {
        // Cleared first, so the end of an earlier scroll does not stop this hook at once.
        HookSawScroll() = false;
        PostDeferredCall(StepHook, nullptr);
    }
    void TearDown() override {
        EveryStep() = nullptr;
        ExitFlag = 0;
        GpViewTest::TearDown();
    }
};

TEST_F(GpScrollTest, EveryLayoutPlacesTheButtonsAndCreatesBothBars) {
    const int sizes[][2] = {{1000, 500}, {640, 300}};
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(w);
        // The bar ids are taken before the relayout; the harness reports INT_MIN as the kind of a
        // control that no longer exists, which shows the bars were destroyed and made again.
        const int oldBars[] = {horizontalBar, verticalBar};
        LayOut(w, h);
        EXPECT_NE(horizontalBar, oldBars[0]);
        EXPECT_EQ(UilTestAttr(gpPanel, oldBars[0], ATTR_CTRL_KIND), INT_MIN) << "the old bar is gone";
        EXPECT_EQ(UilTestAttr(gpPanel, oldBars[1], ATTR_CTRL_KIND), INT_MIN);
        // For 1000x500 the row sits at top 485: GP_STARTW at 0, GP_STARTW_2 at 15, GP_ENDW_2 at
        // 954, GP_ENDW at 969.
        const int row[][2] = {{GP_STARTW, 0}, {GP_STARTW_2, 15}, {GP_ENDW_2, w - 46}, {GP_ENDW, w - 31}};
        for (const auto &c : row) {
            EXPECT_EQ(Top(c[0]), h - 15);
            EXPECT_EQ(Left(c[0]), c[1]);
        }
        // Column at left w-16 (984 for w=1000); for h=500, GP_ENDH_2 is at 452 and GP_ENDH at 468.
        const int column[][2] = {{GP_STARTH, 1}, {GP_STARTH_2, 17}, {GP_ENDH_2, h - 48}, {GP_ENDH, h - 32}};
        for (const auto &c : column) {
            EXPECT_EQ(Top(c[0]), c[1]);
            EXPECT_EQ(Left(c[0]), w - 16);
        }
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_TOP), h - 16);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_LEFT), 30);
        // The horizontal bar runs from 30 to 30+(w-76) = w-46, which is where GP_ENDW_2 starts;
        // the vertical bar likewise ends at 32+(h-80) = h-48, the top of GP_ENDH_2.
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_WIDTH), w - 76);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_ORIENTATION), VAL_SB_HORIZONTAL);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_TOP), 32);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_LEFT), w - 16);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_HEIGHT), h - 80);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_ORIENTATION), VAL_SB_VERTICAL);
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_PAGE), visibleSamples);
    }
}

TEST_F(GpScrollTest, JumpButtonsGoToBothEndsOfAZoomedWindow) {
    visibleSamples = 256;
    firstSample = 300;
    totalUnits = 2048;
    visibleUnits = 512;
    vScroll = 700;
    // The bars are set after the fields, so their ranges reflect the zoomed window rather than the
    // full view.
    gpSetHorizontalBar(visibleSamples);
    gpSetVerticalBar(visibleUnits);
    // Each end is the extent minus the window: 1024-256 = 768 samples, 2048-512 = 1536 units; each
    // start is 0.
    struct Case {
        int button;
        int *field;
        int expected;
        int bar;
    } cases[] = {
        {GP_ENDW, &firstSample, 1024 - 256, horizontalBar},
        {GP_STARTW, &firstSample, 0, horizontalBar},
        {GP_ENDH, &vScroll, 2048 - 512, verticalBar},
        {GP_STARTH, &vScroll, 0, verticalBar},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Commit, then drain, so the button's queued callback runs before the checks.
        UilTestCommit(gpPanel, c.button);
        UilTestDrain();
        EXPECT_EQ(*c.field, c.expected);
        EXPECT_EQ(Bar(c.bar, ATTR_SB_VALUE), c.expected);
    }
    UilTestCommit(gpPanel, GP_ENDW);
    UilTestDrain();
    // After the jump to the end, the redrawn trace holds 256 samples, and the last equals the
    // fixture's known value for sample 1023.
    const UilPlotInfo trace = acq::Traces().front();
    EXPECT_EQ(trace.count, 256);
    EXPECT_DOUBLE_EQ(trace.waveformValue(255), Known(1, 1023)) << "the last samples are shown";
}

// A zoom gives each bar half the visible extent as its page; the jump buttons
// and the steps of a continuous scroll move the thumb and keep that page and
// the maximum.
TEST_F(GpScrollTest, JumpsAndStepsKeepThePageAndMaximumAZoomGave) {
    // Two Zoom X clicks at the centre halve the window twice, 1024 → 512 → 256; the Zoom Y clicks
    // do the same to the units.
    Tool(GPT_ZOOMX, 1);
    Mouse(EVENT_LEFT_CLICK, kPlotWidth / 2, kPlotHeight / 2);
    Mouse(EVENT_LEFT_CLICK, kPlotWidth / 2, kPlotHeight / 2);
    Tool(GPT_ZOOMX, 0);
    Tool(GPT_ZOOMY, 1);
    Mouse(EVENT_LEFT_CLICK, kPlotWidth / 2, kPlotHeight / 2);
    Mouse(EVENT_LEFT_CLICK, kPlotWidth / 2, kPlotHeight / 2);
    Tool(GPT_ZOOMY, 0);
    ASSERT_EQ(visibleSamples, 256);
    ASSERT_EQ(visibleUnits, 256);
    const struct {
        int bar, page, max;
    } zoomed[] = {{horizontalBar, 128, 1024 - 256}, {verticalBar, 128, totalUnits - 256}};
    auto expectZoomedBars = [&] {
        for (const auto &b : zoomed) {
            EXPECT_EQ(Bar(b.bar, ATTR_SB_PAGE), b.page);
            EXPECT_EQ(Bar(b.bar, ATTR_SB_MAX), b.max);
        }
        EXPECT_EQ(Bar(horizontalBar, ATTR_SB_VALUE), firstSample);
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_VALUE), vScroll);
    };
    expectZoomedBars();
    for (int button : {GP_ENDW, GP_STARTW, GP_ENDH, GP_STARTH}) {
        SCOPED_TRACE(button);
        UilTestCommit(gpPanel, button);
        UilTestDrain();
        expectZoomedBars();
    }
    for (int toggle : {GP_ENDW_2, GP_ENDH_2}) {
        SCOPED_TRACE(toggle);
        int steps = 0;
        bool kept = true;
        // Checks both pages on every step and ends the scroll after three steps by clearing
        // scrollMoving.
        EveryStep() = [&] {
            kept = kept && Bar(horizontalBar, ATTR_SB_PAGE) == 128 && Bar(verticalBar, ATTR_SB_PAGE) == 128;
            if (++steps == 3)
                scrollMoving = 0;   // the operator releases the toggle
        };
        HookNextScroll();
        UilTestToggle(gpPanel, toggle);
        UilTestDrain();
        EXPECT_EQ(steps, 3);
        EXPECT_TRUE(kept);
        expectZoomedBars();
    }
    // Both toggles scrolled toward the end, so neither position is still 0.
    EXPECT_GT(firstSample, 0);
    EXPECT_GT(vScroll, 0);
}

TEST_F(GpScrollTest, MoveTogglesScrollToTheEndAndReleaseThemselves) {
    visibleSamples = 100;   // fewer samples than pixels: one sample per step
    totalUnits = 1024;
    visibleUnits = 256;
    struct Case {
        int toggle;
        int *field;
        int start, end;
    } cases[] = {
        {GP_ENDW_2, &firstSample, 900, 924},
        {GP_STARTW_2, &firstSample, 30, 0},
        {GP_ENDH_2, &vScroll, 740, 768},
        {GP_STARTH_2, &vScroll, 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toggle);
        *c.field = c.start;
        int steps = 0, last = c.start;
        bool oneAtATime = true, othersDimmed = true;
        EveryStep() = [&] {
            ++steps;
            // Each step moves the position by at most one sample or unit.
            oneAtATime = oneAtATime && std::abs(*c.field - last) <= 1;
            last = *c.field;
            // While a toggle scrolls, every other move toggle is dimmed and the pressed one stays
            // enabled.
            for (int t : {GP_STARTH_2, GP_ENDH_2, GP_STARTW_2, GP_ENDW_2})
                othersDimmed = othersDimmed && Dimmed(t) == (t != c.toggle);
        };
        HookNextScroll();
        UilTestToggle(gpPanel, c.toggle);
        UilTestDrain(1000);
        EXPECT_EQ(*c.field, c.end);
        EXPECT_EQ(scrollMoving, 0);
        EXPECT_EQ(Value(c.toggle), 0) << "released at the end";
        EXPECT_TRUE(oneAtATime);
        EXPECT_TRUE(othersDimmed);
        // 900 → 924 takes 24 one-sample steps; the hook may miss one of them, so at least 23 must
        // be seen.
        EXPECT_GE(steps, std::abs(c.end - c.start) - 1);
        for (int t : {GP_STARTH_2, GP_ENDH_2, GP_STARTW_2, GP_ENDW_2})
            EXPECT_FALSE(Dimmed(t));
    }
}

TEST_F(GpScrollTest, TheFullWindowScrollsNothingAndStopsAfterOneStep) {
    // The default window already covers the whole record, so the scroll has nowhere to go; it
    // stops after one step and releases the toggle.
    UilTestToggle(gpPanel, GP_ENDW_2);
    UilTestDrain();
    EXPECT_EQ(firstSample, 0);
    EXPECT_EQ(scrollMoving, 0);
    EXPECT_EQ(Value(GP_ENDW_2), 0);
}

TEST_F(GpScrollTest, TheHorizontalStepIsAboutOnePixel) {
    const struct {
        int visible, width, step;
    } cases[] = {{1000, 1000, 1}, {1000, 100, 10}, {500, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        visibleSamples = c.visible;
        firstSample = 0;
        plotWidth = c.width;
        int first = -1;
        EveryStep() = [&] {
            // Takes the first position that moved off 0, which is the size of one step, then
            // releases the toggle.
            if (first < 0 && firstSample > 0) {
                first = firstSample;
                scrollMoving = 0;   // the operator releases the toggle
            }
        };
        HookNextScroll();
        UilTestToggle(gpPanel, GP_ENDW_2);
        UilTestDrain();
        EXPECT_EQ(first, c.step);
    }
}

TEST_F(GpScrollTest, AContinuousScrollEndsAtShutdownAndAtARelayout) {
    // Shutdown, a panel resize and a second press of the toggle must each end the scroll.
    const std::function<void()> stoppers[] = {
        [] { ExitFlag = 1; },
        [] { UilTestPanelSize(gpPanel, 900, 400); },
        [] { UilTestToggle(gpPanel, GP_ENDW_2); },   // the operator releases it
    };
    for (const auto &stop : stoppers) {
        ExitFlag = 0;
        // With 10 visible samples the end is at 1014, so a scroll stopped at step five stays far
        // below it.
        visibleSamples = 10;
        firstSample = 0;
        int steps = 0;
        EveryStep() = [&] {
            if (++steps == 5)
                stop();
        };
        HookNextScroll();
        UilTestToggle(gpPanel, GP_ENDW_2);
        UilTestDrain(200);
        EXPECT_EQ(scrollMoving, 0);
        EXPECT_LT(firstSample, 1024 - 10) << "stopped before the end";
        // Allows a few steps to pass between the stop and the moment the scroll notices it.
        EXPECT_LE(steps, 8);
        EXPECT_EQ(Value(GP_ENDW_2), 0);
        EXPECT_FALSE(Dimmed(GP_STARTW_2));
    }
}

TEST_F(GpScrollTest, TheVerticalBarFollowsTheThumbAndBothBarsClamp) {
    totalUnits = 4096;
    visibleUnits = 1024;
    gpSetVerticalBar(visibleUnits);
    const struct {
        int notification, proposed, expected;
    } vertical[] = {{SB_EVENT_THUMB, 700, 700}, {SB_EVENT_THUMB, 5000, 3072}, {SB_EVENT_LINE_BACK, 40, 40}};
    for (const auto &c : vertical) {
        UilTestScroll(gpPanel, verticalBar, c.notification, c.proposed);
        UilTestDrain();
        EXPECT_EQ(vScroll, c.expected) << c.proposed;
        EXPECT_EQ(Bar(verticalBar, ATTR_SB_VALUE), vScroll);
    }
    visibleSamples = 256;
    gpSetHorizontalBar(visibleSamples);
    UilTestScroll(gpPanel, horizontalBar, SB_EVENT_THUMB, 500);
    // A thumb drag does not move the horizontal view; only a value-changed event does.
    EXPECT_EQ(firstSample, 0) << "the horizontal view waits for the completed change";
    UilTestScroll(gpPanel, horizontalBar, SB_EVENT_VALUE_CHANGED, 500);
    EXPECT_EQ(firstSample, 500);
    UilTestScroll(gpPanel, horizontalBar, SB_EVENT_PAGE_FORWARD, 2000);
    // A page forward proposing 2000 clamps to 1024-256 = 768.
    EXPECT_EQ(firstSample, 1024 - 256);
}

TEST_F(GpScrollTest, EveryHorizontalValueIsTakenWhateverTheFirstSampleTime) {
    visibleSamples = 1000;
    gpSetHorizontalBar(visibleSamples);
    for (double x0 : {-16 * kDt, 0.0, 40 * kDt}) {
        // A negative, zero or positive start time must not change how the bar value maps to
        // firstSample: each value 0..24 gives exactly that sample.
        DOSC.x0 = x0;
        for (int v = 0; v <= 24; ++v) {
            UilTestScroll(gpPanel, horizontalBar, SB_EVENT_VALUE_CHANGED, v);
            ASSERT_EQ(firstSample, v) << x0;
        }
    }
}

}  // namespace
