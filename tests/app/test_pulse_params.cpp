// The pulse-parameters dialog on the simulated bench: the OK button lists the
// bench's pulses of the visible window in a result window and marks them on
// the graph; the driver path and the own path; no pulses, a failing driver,
// several channels, the capacity, a zoomed window; the mark plots across
// redraws; closing the windows.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/gp_view.h"
#include "display/pelq_analys.h"
#include "display/pulse_params.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// One parsed row of a result window's list, in the order of its eight columns: the pulse number,
// then the pulse's level and time readings.
struct Line {
    int number;
    double amplitude, duration, start, rise, fall, overshootAmplitude, overshootTime;
};

// Each test starts with the schedule running, so the deferred work that the dialog's buttons queue
// runs when UilTestDrain is called.
class PulseDialog : public TelvikFixture {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        StartSchedule();
    }
    // The dialog's panel handle, kept in the shared Panels table; every PII_ control below is read
    // or set through it.
    int Pii() const { return Panels[23]; }
    // Time at which the graph draws sample k of the record.
    static double SampleTime(int k) { return gpSampleInterval() * static_cast<double>(gpFirstSampleIndex() + k); }
    // Module 0 open, its four channels selected (0 and 1 see the pulse train,
    // 2 and 3 the sine), one record acquired; channel 0 is the active one.
    void AcquireFourChannels() {
        // Channels 0 and 1 carry the pulse train that the pulse checks measure; the sine channels
        // are only there to make four selections.
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        Press(kToolRun);
        // The ASSERTs stop the test early, so later code never reads a null buffer or a wrong
        // active channel.
        ASSERT_NE(Buffer(0), nullptr);
        ASSERT_EQ(SelChannel(0)->active, 1);
    }
    // What "Параметры импульсов" of the Analysis menu does.
    void ShowDialogAsTheMenuDoes() {
        // Both controls are hidden before display. Their visibility chooses the analysis: with
        // them hidden, OK goes to the driver's zorvex_AnalizImpuls, and with PII_POL visible it
        // uses the program's own analysis.
        SetCtrlAttribute(Pii(), PII_POL, ATTR_VISIBLE, 0);
        SetCtrlAttribute(Pii(), PII_OFF, ATTR_VISIBLE, 0);
        DisplayPanel(Pii());
    }
    void PressOk() {
        // The commit only queues the OK callback; draining runs it and any follow-up work before
        // the test looks at panels or plots.
        UilTestCommit(Pii(), PII_OKBUTTON);
        UilTestDrain();
    }
    // Result windows are found by their resource (IMPULS in gp.uir), so the count also catches
    // windows that no channel records as its pulsePanel.
    static std::vector<int> ResultWindows() { return UilTestFindPanels("gp.uir", IMPULS); }
    static std::vector<Line> Lines(int panel) {
        std::vector<Line> out;
        // Each cell is parsed with strtod; a cell that is not a number reads as 0.
        for (const UilListItemInfo &item : UilTestListItems(panel, IMPULS_LIST)) {
            EXPECT_EQ(item.columns.size(), 8u) << item.label;
            // A row with the wrong column count fails the test and is then skipped, so num(7)
            // never reads past the row's columns.
            if (item.columns.size() != 8)
                continue;
            auto num = [&](int i) { return std::strtod(item.columns[static_cast<size_t>(i)].text.c_str(), nullptr); };
            out.push_back({static_cast<int>(num(0)), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
        }
        return out;
    }
    static std::vector<UilPlotInfo> MarkPlots() {
        std::vector<UilPlotInfo> out;
        // Only XY plots are taken, which keeps the channel traces out of the mark count.
        for (const UilPlotInfo &p : UilTestPlots(gpPanel, GP_GRAPH))
            if (p.kind == UilPlotInfo::XY)
                out.push_back(p);
        return out;
    }
    // Whole pulses of the bench's train in the visible window: rises through
    // half height that fall back below it before the window ends.
    static int WholePulsesInView(int channel) {
        // y starts at the window's first sample, so r and k below count from the window start, not
        // from the record start.
        const double *y = Buffer(channel) + firstSample;
        // 1.0 V is half of the train's 2 V height. Each element of rises is a window index where
        // the trace goes up through that level.
        const std::vector<int> rises = RisingCrossings(y, visibleSamples, 1.0);
        int whole = 0;
        // A rise counts only if a later sample in the window drops below 0.2 V. The break counts
        // each rise once. Example: a rise at 50 that falls low by 150 counts; a rise near the
        // window's end that is still high at the last sample does not.
        for (int r : rises)
            for (int k = r; k < visibleSamples; ++k)
                if (y[k] < 0.2) {
                    ++whole;
                    break;
                }
        return whole;
    }
    // OK on the acquired record: one result window listing the bench's whole
    // pulses with the train's levels and times, and their marks on the graph.
    // `noise` is the volts by which the noise may move a level or a crossing.
    void ExpectTheBenchPulsesListed(double noise) {
        ShowDialogAsTheMenuDoes();
        PressOk();

        // The dialog must be hidden, not discarded; the close test later checks that the same
        // handle survives.
        EXPECT_FALSE(UilTestPanel(Pii()).visible) << "OK hides the dialog";
        const std::vector<int> windows = ResultWindows();
        // The ASSERT stops the test before windows[0] is read when no window opened.
        ASSERT_EQ(windows.size(), 1u);
        const int panel = windows[0];
        EXPECT_EQ(SelChannel(0)->pulsePanel, panel);
        EXPECT_TRUE(UilTestPanel(panel).visible);
        // The title is the fixed caption followed by the channel name, converted by RecordTextUtf8
        // with 52 as its limit.
        EXPECT_EQ(UilTestPanelTitle(panel), "Параметры импульсов " + RecordTextUtf8(SelChannel(0)->name, 52));
        EXPECT_TRUE(UilTestCtrl(panel, IMPULS_TXTRUS).visible) << "the Russian header is shown";

        const std::vector<Line> lines = Lines(panel);
        const int whole = WholePulsesInView(0);
        // At least four whole pulses must fit in the window; with fewer, the period check between
        // starts and the per-pulse mark counts would prove little.
        ASSERT_GE(whole, 4);
        // Each whole pulse gives exactly one line. The ASSERT guarantees that lines and pulses
        // match before the loop indexes them.
        ASSERT_EQ(static_cast<int>(lines.size()), whole);
        const double dt = DOSC.dt[TimeSlot()];
        const double t0 = SampleTime(0);
        for (size_t j = 0; j < lines.size(); ++j) {
            SCOPED_TRACE(j);
            const Line &l = lines[j];
            EXPECT_EQ(l.number, static_cast<int>(j) + 1);
            EXPECT_NEAR(l.amplitude, ZORVEX_SIM_PULSE_HIGH, 0.02);
            // One sample step plus 1 % is allowed: times are only known to a sample, and the
            // margin absorbs rounding of dt.
            EXPECT_NEAR(l.duration, ZORVEX_SIM_PULSE_WIDTH, dt * 1.01);
            EXPECT_NEAR(l.rise, ZORVEX_SIM_PULSE_EDGE, dt * 1.01);
            EXPECT_NEAR(l.fall, ZORVEX_SIM_PULSE_EDGE, dt * 1.01);
            // With noise, the overshoot may differ from zero by half the noise band. Without
            // noise, its time must also be exactly zero.
            EXPECT_LE(std::fabs(l.overshootAmplitude), noise / 2) << "the bench's pulses do not overshoot";
            if (noise == 0) {
                EXPECT_EQ(l.overshootTime, 0.0);
            }
            // The start is the sample where the trace first passes half height.
            const int k = static_cast<int>(std::lround((l.start - t0) / dt));
            // k > 0 keeps Buffer(0)[k - 1] inside the buffer.
            ASSERT_GT(k, 0);
            EXPECT_GT(Buffer(0)[k], 1.0 - noise);
            EXPECT_LE(Buffer(0)[k - 1], 1.0 + noise);
            if (j > 0) {
                // Neighbouring starts must be one train period apart, so no pulse in between was
                // skipped.
                EXPECT_NEAR(l.start - lines[j - 1].start, ZORVEX_SIM_PULSE_PERIOD, dt * 1.01);
            }
        }

        const std::vector<UilPlotInfo> marks = MarkPlots();
        // The marks always come in four plot sets, whatever the number of pulses.
        ASSERT_EQ(marks.size(), 4u);
        const int colours[4] = {0x000000, 0x0000FF, 0x008000, 0xFF0000};
        // Points per pulse in each set, as the four-set test below shows: six edge marks, three
        // marks on the trace, the middle and settled pair, and the quarter and three-quarter pair.
        // For example, five pulses give 30, 15, 10 and 10 points.
        const size_t points[4] = {6, 3, 2, 2};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(marks[i].color, colours[i]);
            EXPECT_EQ(marks[i].plotStyle, VAL_SCATTER);
            EXPECT_EQ(marks[i].pointStyle, VAL_PT_EMPTY_SQUARE);
            EXPECT_EQ(marks[i].x.size(), points[i] * lines.size());
        }
        // The edge marks lie on the trace: each point at the sample it names.
        for (size_t p = 0; p < marks[0].x.size(); ++p) {
            // The point's time is turned back into a sample index and bounds-checked before the
            // buffer is read at it.
            const int k = static_cast<int>(std::lround((marks[0].x[p] - t0) / dt));
            ASSERT_GE(k, 0);
            ASSERT_LT(k, visibleSamples);
            EXPECT_DOUBLE_EQ(marks[0].y[p], Buffer(0)[k]);
        }
    }
};

TEST_F(PulseDialog, OkListsTheBenchPulsesWithTheirLevelsAndTimes) {
    AcquireFourChannels();
    // Zero noise makes every tolerance that depends on the noise exact.
    ExpectTheBenchPulsesListed(0.0);
}

// The programs run with the bench's ADC noise (0.35 codes rms): a flat top
// with noise still reads as a pulse without overshoot.
TEST_F(PulseDialog, TheBenchPulsesReadTheSameWithTheProgramsNoise) {
    // The noise is set before acquiring, so the record carries it. A tolerance of 0.01 V then
    // covers levels and crossings.
    zorvex_sim_set_noise(0.35);
    AcquireFourChannels();
    ExpectTheBenchPulsesListed(0.01);
}

TEST_F(PulseDialog, TheAnalysisMenuOpensTheDialogOnTheDriverPath) {
    AcquireFourChannels();
    // PII_POL is made visible first, so the test can prove that the menu itself hides it.
    SetCtrlAttribute(Pii(), PII_POL, ATTR_VISIBLE, 1);
    Menu(MOSCR_ANALIZ_MEAS_SUBMENU_2_IMPULS1);
    EXPECT_TRUE(UilTestPanel(Pii()).visible);
    EXPECT_FALSE(UilTestCtrl(Pii(), PII_POL).visible);
    EXPECT_FALSE(UilTestCtrl(Pii(), PII_OFF).visible);
    // The journal is cleared after the menu, so only calls made by OK are counted.
    zorvex_sim_journal_clear();
    PressOk();
    EXPECT_EQ(TelvikJournal("zorvex_AnalizImpuls(").size(), 1u);
    ASSERT_EQ(ResultWindows().size(), 1u);
    // The driver path lists exactly the whole pulses of the window.
    EXPECT_EQ(static_cast<int>(Lines(ResultWindows()[0]).size()), WholePulsesInView(0));
}

TEST_F(PulseDialog, TheSettingsReachTheDriverAsThePanelGivesThem) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    // PT is given as 10 samples and reaches the driver as a time: 10 × dt = 10 × 1e-8 = 1e-7 s.
    // PII_IMP index 2 is passed as the call's first argument.
    UilTestSetValue(Pii(), PII_PT, 10);
    UilTestSetValue(Pii(), PII_PU, 1.5);
    UilTestSetIndex(Pii(), PII_IMP, 2);
    zorvex_sim_journal_clear();
    PressOk();
    const std::vector<std::string> calls = TelvikJournal("zorvex_AnalizImpuls(");
    ASSERT_EQ(calls.size(), 1u);
    char expected[200];
    // %.9g has to format the doubles exactly as the journal writes them, or the string compare
    // fails. The trailing "= 0" is the call's returned status.
    std::snprintf(expected, sizeof expected, "zorvex_AnalizImpuls(2, ptr, %d, %.9g, %.9g, %.9g) = 0",
                  visibleSamples, SampleTime(0), 1e-8, 1e-7);
    EXPECT_EQ(calls[0], expected) << "kind, window, t0, dt and 10 samples of width";
}

TEST_F(PulseDialog, TheCapacityLimitsTheList) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    // A capacity of 1 cuts the list to one line, although the window holds several whole pulses.
    UilTestSetValue(Pii(), PII_NUM, 1);
    PressOk();
    ASSERT_EQ(ResultWindows().size(), 1u);
    EXPECT_EQ(Lines(ResultWindows()[0]).size(), 1u);
}

TEST_F(PulseDialog, AZoomedWindowListsOnlyItsPulsesAtAbsoluteTimes) {
    AcquireFourChannels();
    // The window is samples 300 to 699. Pulses outside it must be neither listed nor marked.
    firstSample = 300;
    visibleSamples = 400;
    ShowDialogAsTheMenuDoes();
    PressOk();
    ASSERT_EQ(ResultWindows().size(), 1u);
    const std::vector<Line> lines = Lines(ResultWindows()[0]);
    ASSERT_EQ(static_cast<int>(lines.size()), WholePulsesInView(0));
    ASSERT_GE(lines.size(), 1u);
    const double dt = DOSC.dt[TimeSlot()];
    for (const Line &l : lines) {
        // Starts are measured from SampleTime(0), so the list must report absolute times, not
        // times from the window's start.
        const int k = static_cast<int>(std::lround((l.start - SampleTime(0)) / dt));
        // k is strictly above 300, which also keeps k - 1 inside the window.
        EXPECT_GT(k, 300);
        EXPECT_LT(k, 700);
        EXPECT_GT(Buffer(0)[k], 1.0);
        EXPECT_LE(Buffer(0)[k - 1], 1.0);
    }
    for (const UilPlotInfo &p : MarkPlots())
        for (double x : p.x) {
            // The 1e-15 s slack lets a mark on the window's first sample pass despite floating
            // rounding.
            EXPECT_GE(x, SampleTime(300) - 1e-15);
            EXPECT_LT(x, SampleTime(700));
        }
}

TEST_F(PulseDialog, NoPulseGivesTheMessageAndNoWindow) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    // Nothing crosses the threshold, so the analysis finds no pulse.
    UilTestSetValue(Pii(), PII_PU, 5.0);  // above the train's 2 V
    // The message is expected before OK. Zero expected popups left afterwards proves it was shown.
    UilTestExpectMessage("Параметры импульсов", "Импульсов не обнаружено.");
    PressOk();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_TRUE(ResultWindows().empty());
    EXPECT_TRUE(MarkPlots().empty());
}

TEST_F(PulseDialog, AFailingDriverAnalysisListsNothing) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    // The injected status makes the driver's analysis fail, which must look to the operator like
    // finding no pulse.
    zorvex_sim_inject_status("zorvex_AnalizImpuls", ZORVEX_ERROR_PARAMETER(1), 1);
    UilTestExpectMessage("Параметры импульсов", "Импульсов не обнаружено.");
    PressOk();
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    EXPECT_TRUE(ResultWindows().empty()) << "the capacity left in the count is no pulse count";
    EXPECT_TRUE(MarkPlots().empty());
}

TEST_F(PulseDialog, EveryActiveShownChannelGetsItsWindowAndTheLastKeepsTheMarks) {
    AcquireFourChannels();
    // Channels 0 and 1 are active and shown, 3 is active but hidden, and 2 is inactive, so exactly
    // two analyses run.
    SelChannel(1)->active = 1;
    SelChannel(3)->active = 1;
    SelChannel(3)->show = 0;  // hidden: never analysed
    ShowDialogAsTheMenuDoes();
    zorvex_sim_journal_clear();
    PressOk();
    const std::vector<int> windows = ResultWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(TelvikJournal("zorvex_AnalizImpuls(").size(), 2u);
    // Windows are created in selection order, and each channel records its own window.
    EXPECT_EQ(SelChannel(0)->pulsePanel, windows[0]);
    EXPECT_EQ(SelChannel(1)->pulsePanel, windows[1]);
    EXPECT_EQ(UilTestPanelTitle(windows[1]), "Параметры импульсов " + RecordTextUtf8(SelChannel(1)->name, 52));
    const std::vector<UilPlotInfo> marks = MarkPlots();
    // Each channel's analysis replaces the graph's marks, so only the four sets of the last
    // analysed channel are left.
    ASSERT_EQ(marks.size(), 4u) << "only the marks of the last channel remain";
}

TEST_F(PulseDialog, NoActiveShownChannelOnlyHidesTheDialog) {
    AcquireFourChannels();
    // Channel 0 is the only active one; hiding it leaves nothing to analyse.
    SelChannel(0)->show = 0;
    ShowDialogAsTheMenuDoes();
    zorvex_sim_journal_clear();
    PressOk();
    EXPECT_FALSE(UilTestPanel(Pii()).visible);
    EXPECT_TRUE(ResultWindows().empty());
    // An empty journal proves that the driver was never called.
    EXPECT_TRUE(TelvikJournal("zorvex_AnalizImpuls(").empty());
}

TEST_F(PulseDialog, TheVisiblePolarityControlTakesTheOwnAnalysis) {
    AcquireFourChannels();
    SetCtrlAttribute(Pii(), PII_POL, ATTR_VISIBLE, 1);
    SetCtrlAttribute(Pii(), PII_OFF, ATTR_VISIBLE, 1);
    DisplayPanel(Pii());
    // A zero level of 0 makes the amplitudes comparable with the driver path's.
    UilTestSetValue(Pii(), PII_OFF, 0.0);
    zorvex_sim_journal_clear();
    PressOk();
    EXPECT_TRUE(TelvikJournal("zorvex_AnalizImpuls(").empty()) << "the driver is not asked";
    ASSERT_EQ(ResultWindows().size(), 1u);
    std::vector<Line> lines = Lines(ResultWindows()[0]);
    // The own analysis also takes a pulse that is already high at the window's
    // first sample (its rise ends there); the driver's skips it.
    const bool cutAtStart = Buffer(0)[0] > 1.0;
    ASSERT_EQ(static_cast<int>(lines.size()), WholePulsesInView(0) + (cutAtStart ? 1 : 0));
    if (cutAtStart) {
        // The cut pulse is reported as starting at the window's first sample. It is removed, so
        // the remaining lines can be checked like whole pulses.
        EXPECT_NEAR(lines[0].start, SampleTime(0), 1e-15);
        lines.erase(lines.begin());
    }
    const double dt = DOSC.dt[TimeSlot()];
    for (const Line &l : lines) {
        EXPECT_NEAR(l.amplitude, ZORVEX_SIM_PULSE_HIGH, 0.02);
        EXPECT_NEAR(l.duration, ZORVEX_SIM_PULSE_WIDTH, dt * 1.01);
        EXPECT_NEAR(l.rise, ZORVEX_SIM_PULSE_EDGE, dt * 1.01);
    }
    EXPECT_EQ(MarkPlots().size(), 4u);
}

TEST_F(PulseDialog, TheMarksAddTheOwnAnalysisZeroLevel) {
    AcquireFourChannels();
    SetCtrlAttribute(Pii(), PII_POL, ATTR_VISIBLE, 1);
    DisplayPanel(Pii());
    // With a zero level of 0.25 V, the 2 V train reads as a 1.75 V amplitude.
    UilTestSetValue(Pii(), PII_OFF, 0.25);
    PressOk();
    ASSERT_EQ(ResultWindows().size(), 1u);
    const std::vector<Line> lines = Lines(ResultWindows()[0]);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines[0].amplitude, ZORVEX_SIM_PULSE_HIGH - 0.25, 0.02) << "relative to the zero level";
    const std::vector<UilPlotInfo> marks = MarkPlots();
    ASSERT_EQ(marks.size(), 4u);
    // The amplitude mark adds the zero level back: 1.75 + 0.25 = 2.0 V, the level of the trace.
    EXPECT_NEAR(marks[2].y[0], lines[0].amplitude + 0.25, 1e-4) << "the amplitude mark at the trace's level";
}

TEST_F(PulseDialog, ARedrawRemovesTheMarksAndTheNextRunDrawsFreshOnes) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    PressOk();
    ASSERT_EQ(MarkPlots().size(), 4u);
    // A full redraw deletes every plot, marks included, and then redraws the traces.
    gpRefresh();
    UilTestDrain();
    EXPECT_TRUE(MarkPlots().empty()) << "the full redraw deletes every plot";
    const size_t traces = Traces().size();
    // Four traces, one per selected channel; their count must not change when marks are added or
    // replaced.
    ASSERT_EQ(traces, 4u);
    ShowDialogAsTheMenuDoes();
    PressOk();
    EXPECT_EQ(MarkPlots().size(), 4u);
    EXPECT_EQ(Traces().size(), traces) << "no trace touched";
    ShowDialogAsTheMenuDoes();
    PressOk();
    // A second OK replaces the previous marks instead of adding four more sets.
    EXPECT_EQ(MarkPlots().size(), 4u) << "the previous marks are replaced";
}

TEST_F(PulseDialog, ClosingAResultWindowDiscardsOnlyItAndClosingTheDialogHidesIt) {
    AcquireFourChannels();
    ShowDialogAsTheMenuDoes();
    PressOk();
    ShowDialogAsTheMenuDoes();
    // Each OK opens a new result window; the earlier window is not reused.
    PressOk();
    std::vector<int> windows = ResultWindows();
    ASSERT_EQ(windows.size(), 2u);
    UilTestClose(windows[0]);
    UilTestDrain();
    // Closing the first window discards it and leaves the second unchanged.
    EXPECT_EQ(ResultWindows(), std::vector<int>{windows[1]});
    ShowDialogAsTheMenuDoes();
    UilTestClose(Pii());
    UilTestDrain();
    EXPECT_FALSE(UilTestPanel(Pii()).visible);
    // The dialog's handle stays the same, so Pii() remains valid after closing.
    EXPECT_EQ(UilTestFindPanel("gp.uir", PII), Pii()) << "hidden, not discarded";
}

// --- Marks on the graph --------------------------------------------------------------------------

TEST_F(PulseDialog, MarksArePlacedAtTheirSamplesInFourSets) {
    // A ramp of 0.01 V per sample makes each mark's y readable as its sample: sample 26 reads 0.26
    // V.
    std::vector<double> y(64);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 0.01 * static_cast<double>(i);
    PulseRec r{};
    r.amplitude = 1.0;
    r.frontLevel = 0.9;
    r.backLevel = 1.1;
    for (int i = 0; i < 13; ++i)
        r.marks[i] = 2 + 4 * i;
    const double dt = 1e-8, t0 = 5e-7;
    ASSERT_EQ(pelq_graphPulse(gpPanel, GP_GRAPH, y.data(), dt, t0, &r, 1), 0);
    const std::vector<UilPlotInfo> marks = MarkPlots();
    ASSERT_EQ(marks.size(), 4u);
    // The level marks are drawn at their level plus the current zero level; the trace marks take
    // the trace's own value.
    const double z = pelq_ZeroLevel();
    auto point = [&](int mark) { return t0 + dt * r.marks[mark]; };
    // Set 0 holds marks 0–2 and 6–8, and set 1 holds marks 3–5, all drawn on the trace.
    const std::vector<std::vector<int>> onTrace = {{0, 1, 2, 6, 7, 8}, {3, 4, 5}};
    for (size_t set = 0; set < onTrace.size(); ++set)
        for (size_t i = 0; i < onTrace[set].size(); ++i) {
            EXPECT_DOUBLE_EQ(marks[set].x[i], point(onTrace[set][i]));
            EXPECT_DOUBLE_EQ(marks[set].y[i], y[static_cast<size_t>(r.marks[onTrace[set][i]])]);
        }
    EXPECT_DOUBLE_EQ(marks[2].x[0], point(MARK_MIDDLE));
    EXPECT_DOUBLE_EQ(marks[2].y[0], 1.0 + z);
    EXPECT_DOUBLE_EQ(marks[2].x[1], point(MARK_SETTLED));
    EXPECT_DOUBLE_EQ(marks[2].y[1], y[static_cast<size_t>(r.marks[MARK_SETTLED])]);
    EXPECT_DOUBLE_EQ(marks[3].x[0], point(MARK_QUARTER));
    EXPECT_DOUBLE_EQ(marks[3].y[0], 0.9 + z);
    EXPECT_DOUBLE_EQ(marks[3].x[1], point(MARK_THREE_QUARTER));
    EXPECT_DOUBLE_EQ(marks[3].y[1], 1.1 + z);

    // With a count of 0 the call returns -1 and still removes the marks of the previous call.
    EXPECT_EQ(pelq_graphPulse(gpPanel, GP_GRAPH, y.data(), dt, t0, &r, 0), -1);
    EXPECT_TRUE(MarkPlots().empty()) << "no pulses: the old marks are removed";
}

}  // namespace
