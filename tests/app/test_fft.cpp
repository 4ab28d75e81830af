// The spectrum window on the simulated bench and on synthetic records: line
// count, df and axes, "Fmax" away from DC, several channels, the data window,
// the log axes, short records, the cursors, the copy pop-up, the layout, and
// closing and following the acquisitions.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "display/fft.h"
#include "display/gp_analysis.h"
#include "platform/analysis/analysis.h"
#include "tests/app/test_acq_support.h"
#include "ui/fft_uir.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

class FftTest : public TelvikFixture {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        Press(kToolRun);
    }
    // Only these channels shown.
    static void ShowOnly(std::initializer_list<int> channels) {
        for (int j = 0; j < DOSC.nSel; ++j)
            SelChannel(j)->show = 0;
        for (int j : channels)
            SelChannel(j)->show = 1;
    }
    // Channel `j` holds offset + amplitude cos(2 pi cycles i / N) over its record.
    static void Synthetic(int j, double offset, double amplitude, double cycles) {
        const int N = DOSC.npoints[TimeSlot()];
        double *y = ChannelBuffer(SelChannel(j));
        for (int i = 0; i < N; ++i)
            y[i] = offset + amplitude * std::cos(2 * std::numbers::pi * cycles * i / N);
    }
    static void Open() {
        UilTestMenu(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
        UilTestDrain();
    }
    static std::vector<UilPlotInfo> Spectra() { return UilTestPlots(fftPanel, FFT_GRAPH); }
    static UilAxisInfo Axis(int which) {
        const UilGraphInfo g = UilTestGraph(fftPanel, FFT_GRAPH);
        return which == VAL_XAXIS ? g.xAxis : g.yLeft;
    }
    static double Readout(int control) { return UilTestValue(fftCtrlPanel, control); }
};

struct AxisCase {
    int npoints;
    int logF;
    int lines;
    double xMin, xMax;   // in units of df unless rounded
    bool rounded;
};

// n is half the largest power of two in the record; df = 1 / (2 n dt); the
// frequency axis runs from 2 df to (n - 1) df, rounded to one digit with "LogF".
TEST_F(FftTest, LineCountSpacingAndFrequencyAxis) {
    const double dt = DOSC.dt[TimeSlot()];
    const std::vector<AxisCase> cases = {
        {1024, 0, 512, 2, 511, false},
        {1500, 0, 512, 2, 511, false},   // not a power of two: its first 1024 samples
        {4096, 0, 2048, 2, 2047, false},
        {1024, 1, 512, 2e5, 5e7, true},  // 195312.5 and 49902343.75 Hz rounded
    };
    for (const AxisCase &c : cases) {
        SCOPED_TRACE(c.npoints);
        DOSC.npoints[TimeSlot()] = c.npoints;
        if (UilTestValue(fftCtrlPanel, FFTCTRL2_LOGX) != c.logF)
            UilTestToggle(fftCtrlPanel, FFTCTRL2_LOGX);
        Open();
        const double df = 1.0 / (2 * c.lines * dt);
        EXPECT_EQ(FftLineCount(), c.lines);
        EXPECT_DOUBLE_EQ(FftLineSpacing(), df);
        const std::vector<UilPlotInfo> plots = Spectra();
        ASSERT_EQ(plots.size(), 4u);
        EXPECT_EQ(plots[0].count, c.lines);
        EXPECT_DOUBLE_EQ(plots[0].dx, df);
        EXPECT_DOUBLE_EQ(plots[0].x0, 0.0);
        const UilAxisInfo x = Axis(VAL_XAXIS);
        EXPECT_EQ(x.mode, VAL_MANUAL);
        EXPECT_EQ(x.mapMode, c.logF ? VAL_LOG : VAL_LINEAR);
        EXPECT_DOUBLE_EQ(x.min, c.rounded ? c.xMin : c.xMin * df);
        EXPECT_DOUBLE_EQ(x.max, c.rounded ? c.xMax : c.xMax * df);
    }
}

// The bench's 1 MHz sine: its line stands out and is "Fmax" (line 10 of
// df = 97.66 kHz), at 1.5 / sqrt 2 volts rms less the leakage of 10.24 cycles.
TEST_F(FftTest, TheBenchSineIsTheLargestLineAndFmax) {
    ShowOnly({2});
    Open();
    ASSERT_EQ(Spectra().size(), 1u);
    const double df = FftLineSpacing();
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_F_1), std::round(ZORVEX_SIM_SINE_FREQUENCY / df) * df);
    const double *lines = FftSpectrum();
    EXPECT_GT(lines[10], 0.8);
    EXPECT_LT(lines[10], ZORVEX_SIM_SINE_AMPLITUDE / std::sqrt(2.0) + 1e-6);
    EXPECT_DOUBLE_EQ(lines[0], lines[2]) << "lines 0 and 1 are drawn at the height of line 2";
    EXPECT_DOUBLE_EQ(lines[1], lines[2]);
}

// A large DC part never becomes "Fmax"; two channels give two traces in their
// colours, "Fmax" of the second, and the amplitude axis to 1.1 x the larger peak.
TEST_F(FftTest, FmaxIsAwayFromDcAndTwoChannelsGiveTwoTraces) {
    Synthetic(0, 5.0, 0.2, 100);   // line 100, 0.1414 Vrms, under 5 V of DC
    Synthetic(2, 0.0, 1.0, 37);    // line 37, 0.7071 Vrms
    ShowOnly({2, 0});
    SelChannel(0)->colour = 0xff0000;
    SelChannel(2)->colour = 0x00ff00;
    Open();
    const std::vector<UilPlotInfo> plots = Spectra();
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].color, 0xff0000);
    EXPECT_EQ(plots[1].color, 0x00ff00);
    const double df = FftLineSpacing();
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_F_1), 37 * df) << "the last shown channel in list order";
    EXPECT_NEAR(Axis(VAL_LEFT_YAXIS).max, 1.1 * std::sqrt(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(Axis(VAL_LEFT_YAXIS).min, 1e-6);
    ShowOnly({0});
    PostFFT(0);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_F_1), 100 * df);
    EXPECT_NEAR(FftSpectrum()[100], 0.2 / std::sqrt(2.0), 1e-9);
}

// The ring's window is applied and corrected by its coherent gain: a sine on
// a line reads A / sqrt 2 under every window; off a line the windows with
// wider main lobes lose less of it than no window at all.
TEST_F(FftTest, EveryWindowOfTheRingReadsASineAtItsAmplitude) {
    Synthetic(2, 0.3, 1.2, 64);
    ShowOnly({2});
    Open();
    for (int ring = 0; ring <= 8; ++ring) {
        SCOPED_TRACE(ring);
        UilTestSetValue(fftCtrlPanel, FFTCTRL2_WINDOW, ring);
        UilTestDrain();
        EXPECT_NEAR(FftSpectrum()[64], 1.2 / std::sqrt(2.0), 1e-9);
    }
    Synthetic(2, 0.0, 1.2, 64.5);
    UilTestSetValue(fftCtrlPanel, FFTCTRL2_WINDOW, 0);
    UilTestDrain();
    const double none = std::max(FftSpectrum()[64], FftSpectrum()[65]);
    UilTestSetValue(fftCtrlPanel, FFTCTRL2_WINDOW, 8);   // flat top
    UilTestDrain();
    const double flatTop = std::max(FftSpectrum()[64], FftSpectrum()[65]);
    EXPECT_LT(none, 0.7 * 1.2 / std::sqrt(2.0));
    EXPECT_NEAR(flatTop, 1.2 / std::sqrt(2.0), 0.01);
}

// Only the amplitudes are computed; they are those of the amplitude-and-phase
// computation of the windowed record divided by the window's coherent gain,
// under every window of the ring, by the estimated plan and by the measured
// one that replaces it.
TEST_F(FftTest, TheLinesAreTheAmplitudesOfTheAmplitudeAndPhaseComputation) {
    // The ring's windows in its order.
    const int ringWindows[] = {kWindowRectangle, kWindowTriangle,       kWindowHanning,
                               kWindowHamming,   kWindowBlackman,       kWindowBlackmanHarris,
                               kWindowTaperedCosine, kWindowExactBlackman, kWindowFlatTop};
    ShowOnly({2});
    Open();
    const int n = FftLineCount();
    ASSERT_GE(n, 512);
    const double *samples = ChannelBuffer(SelChannel(2));
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_EQ(AnalysisWaitForPlans(60), 1);
            ASSERT_EQ(AnalysisPlanMeasured(2 * n), 1);
        }
        for (int ring = 0; ring <= 8; ++ring) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", ring " << ring);
            UilTestSetValue(fftCtrlPanel, FFTCTRL2_WINDOW, ring);
            UilTestDrain();
            std::vector<double> x(samples, samples + 2 * n), amplitude(n), phase(n);
            WindowConst wc;
            double df = 0;
            ASSERT_EQ(ScaledWindow(x.data(), 2 * n, ringWindows[ring], &wc), kAnalysisOk);
            ASSERT_EQ(AmpPhaseSpectrum(x.data(), 2 * n, 1, DOSC.dt[TimeSlot()], amplitude.data(), phase.data(), &df),
                      kAnalysisOk);
            const double *lines = FftSpectrum();
            for (int k = 2; k < n; ++k)
                ASSERT_NEAR(lines[k], amplitude[k] / wc.coherentGain, 1e-12) << k;
        }
    }
}

TEST_F(FftTest, ClearingLogYGivesALinearAmplitudeAxisFromZero) {
    Open();
    ASSERT_EQ(Axis(VAL_LEFT_YAXIS).mapMode, VAL_LOG);
    UilTestToggle(fftCtrlPanel, FFTCTRL2_LOGY);
    UilTestDrain();
    EXPECT_EQ(Axis(VAL_LEFT_YAXIS).mapMode, VAL_LINEAR);
    EXPECT_DOUBLE_EQ(Axis(VAL_LEFT_YAXIS).min, 0.0);
    UilTestToggle(fftCtrlPanel, FFTCTRL2_LOGY);
    UilTestDrain();
    EXPECT_EQ(Axis(VAL_LEFT_YAXIS).mapMode, VAL_LOG);
    EXPECT_DOUBLE_EQ(Axis(VAL_LEFT_YAXIS).min, 1e-6);
}

// Records too short for a spectrum (fewer than 8 samples) give no trace and
// leave the last readouts; 8 samples give 4 lines.
TEST_F(FftTest, RecordsShorterThanEightSamplesGiveNoSpectrum) {
    ShowOnly({2});
    Open();
    const double fmax = Readout(FFTCTRL2_F_1);
    for (int npoints : {0, 1, 3, 4, 7}) {
        SCOPED_TRACE(npoints);
        DOSC.npoints[TimeSlot()] = npoints;
        PostFFT(0);
        EXPECT_TRUE(Spectra().empty());
        EXPECT_EQ(Readout(FFTCTRL2_F_1), fmax);
    }
    DOSC.npoints[TimeSlot()] = 8;
    PostFFT(0);
    ASSERT_EQ(Spectra().size(), 1u);
    EXPECT_EQ(FftLineCount(), 4);
}

TEST_F(FftTest, NoShownChannelClearsTheGraphAndKeepsTheReadouts) {
    Open();
    const double fmax = Readout(FFTCTRL2_F_1);
    const UilAxisInfo x = Axis(VAL_XAXIS);
    ShowOnly({});
    PostFFT(0);
    EXPECT_TRUE(Spectra().empty());
    EXPECT_EQ(Readout(FFTCTRL2_F_1), fmax);
    EXPECT_EQ(Axis(VAL_XAXIS).max, x.max);
}

// The cursors snap to lines: their readouts are the lines' frequencies and
// amplitudes, and dF, dY the signed differences; a cursor on a line stays on
// it through the next spectrum and reads its amplitude.
TEST_F(FftTest, CursorReadoutsFollowBothCursors) {
    Synthetic(2, 0.0, 1.0, 37);
    ShowOnly({2});
    Open();
    const double df = FftLineSpacing();
    UilTestMoveGraphCursor(fftPanel, FFT_GRAPH, 2, 37.2 * df, 0.7);
    UilTestMoveGraphCursor(fftPanel, FFT_GRAPH, 1, 80.1 * df, 0.0);
    UilTestDrain();
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_X1), 80 * df);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_Y1), FftSpectrum()[80]);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_X2), 37 * df);
    EXPECT_NEAR(Readout(FFTCTRL2_Y2), std::sqrt(0.5), 1e-9);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_DX), -43 * df);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_DY), FftSpectrum()[37] - FftSpectrum()[80]);

    // The next spectrum keeps the cursor on its line and reads the new amplitude.
    Synthetic(2, 0.0, 0.5, 37);
    PostFFT(0);
    UilTestDrain();
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_X2), 37 * df);
    EXPECT_NEAR(Readout(FFTCTRL2_Y2), 0.5 / std::sqrt(2.0), 1e-9);
    EXPECT_GE(UilTestGraph(fftPanel, FFT_GRAPH).cursors[1].index, 0) << "still on the line";
}

// Two shown channels with lines in different places: the readouts come from
// the last shown channel's spectrum, and the cursors snap to that channel's
// trace alone, so a cursor dropped on the other channel's line reads the
// value of the trace where it sits; "Y" is the cursor's own height.
TEST_F(FftTest, WithTwoTracesTheCursorsSnapToTheTraceTheirReadoutsComeFrom) {
    Synthetic(0, 0.0, 0.4, 100);   // line 100 of the first trace, 0.28 Vrms
    Synthetic(2, 0.0, 1.0, 37);    // line 37 of the last trace, 0.71 Vrms
    ShowOnly({0, 2});
    Open();
    const double df = FftLineSpacing();
    const std::vector<UilPlotInfo> plots = Spectra();
    ASSERT_EQ(plots.size(), 2u);
    struct Drop {
        const char *where;
        int line;
        double y;
    };
    const Drop drops[] = {
        {"on the first trace's line", 100, 0.4 / std::sqrt(2.0)},
        {"on the last trace's line", 37, std::sqrt(0.5)},
        {"between both, nearer the first trace's height", 60, 0.3},
    };
    for (const Drop &d : drops) {
        SCOPED_TRACE(d.where);
        UilTestMoveGraphCursor(fftPanel, FFT_GRAPH, 1, d.line * df, d.y);
        UilTestDrain();
        const UilCursorInfo c = UilTestGraph(fftPanel, FFT_GRAPH).cursors[0];
        EXPECT_EQ(c.plot, plots[1].handle) << "on the last shown channel's trace";
        EXPECT_EQ(c.index, d.line);
        EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_X1), d.line * df);
        EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_Y1), FftSpectrum()[d.line]);
        EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_Y1), c.y) << "the readout is where the cursor sits";
    }
    EXPECT_NEAR(Readout(FFTCTRL2_Y1), FftSpectrum()[60], 1e-12);
    UilTestMoveGraphCursor(fftPanel, FFT_GRAPH, 2, 100 * df, 0.28);
    UilTestDrain();
    EXPECT_LT(Readout(FFTCTRL2_Y2), 0.01) << "the last trace has next to nothing at line 100";

    // With the first channel shown alone, the next spectrum brings both
    // cursors onto its trace.
    ShowOnly({0});
    PostFFT(0);
    UilTestDrain();
    const UilGraphInfo g = UilTestGraph(fftPanel, FFT_GRAPH);
    ASSERT_EQ(Spectra().size(), 1u);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(g.cursors[c].plot, Spectra()[0].handle);
    }
    EXPECT_NEAR(Readout(FFTCTRL2_Y2), 0.4 / std::sqrt(2.0), 1e-9);
    EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_Y2), g.cursors[1].y);
}

// The cursors start at 0 Hz, left of the frequency axis (and nowhere on a log
// axis): the first spectrum brings them onto lines inside the axis, cursor 1
// left of cursor 2, with readouts of those lines.
TEST_F(FftTest, TheFirstSpectrumBringsTheCursorsOntoTheAxis) {
    for (int logF : {1, 0}) {
        SCOPED_TRACE(logF);
        for (int c = 1; c <= 2; ++c)
            SetGraphCursor(fftPanel, FFT_GRAPH, c, 0.0, 0.0);
        if (UilTestValue(fftCtrlPanel, FFTCTRL2_LOGX) != logF)
            UilTestToggle(fftCtrlPanel, FFTCTRL2_LOGX);
        ShowOnly({2});
        Open();
        const UilAxisInfo x = Axis(VAL_XAXIS);
        const UilGraphInfo g = UilTestGraph(fftPanel, FFT_GRAPH);
        ASSERT_EQ(g.cursors.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(c + 1);
            EXPECT_GE(g.cursors[c].x, x.min);
            EXPECT_LE(g.cursors[c].x, x.max);
            ASSERT_GE(g.cursors[c].index, 0) << "on a line";
        }
        EXPECT_LT(g.cursors[0].x, g.cursors[1].x);
        const double df = FftLineSpacing();
        EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_X1), g.cursors[0].index * df);
        EXPECT_DOUBLE_EQ(Readout(FFTCTRL2_Y2), FftSpectrum()[g.cursors[1].index]);
    }
}

TEST_F(FftTest, TheRightClickMenuCopiesTheGraphToTheClipboard) {
    Open();
    for (int chosen : {0, COPY_MENU_COPY}) {
        SCOPED_TRACE(chosen);
        const int before = UilTestClipboardBitmaps();
        UilTestExpectPopupMenu(chosen);
        UilTestRightClick(fftPanel, FFT_GRAPH, 100, 100);
        UilTestDrain();
        EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
        EXPECT_EQ(UilTestClipboardBitmaps(), before + (chosen != 0 ? 1 : 0));
    }
}

// The smallest window is the strip's width (700 in the panel file) by its
// height (64) + 20.
TEST_F(FftTest, TheWindowKeepsItsMinimumSizeAndLaysOutTheStrip) {
    const UilPanelInfo strip = UilTestPanel(fftCtrlPanel);
    ASSERT_EQ(strip.height, 64);
    UilTestPanelSize(fftPanel, 100, 50);
    UilTestDrain();
    UilPanelInfo window = UilTestPanel(fftPanel);
    EXPECT_EQ(window.width, 700);
    EXPECT_EQ(window.height, 64 + 20);
    UilTestPanelSize(fftPanel, 900, 600);
    UilTestDrain();
    window = UilTestPanel(fftPanel);
    EXPECT_EQ(UilTestPanel(fftCtrlPanel).top, 600 - strip.height);
    EXPECT_EQ(UilTestPanel(fftCtrlPanel).width, 900);
    EXPECT_EQ(UilTestAttr(fftPanel, FFT_GRAPH, ATTR_HEIGHT), 600 - strip.height + 5);
    EXPECT_EQ(UilTestAttr(fftPanel, FFT_GRAPH, ATTR_WIDTH), 898);
}

// While open, each acquisition and each replot of the active traces
// recomputes the spectra; after the close box, acquisitions leave them alone.
TEST_F(FftTest, TheWindowFollowsAcquisitionsUntilItIsClosed) {
    ShowOnly({2});
    Open();
    int plot = Spectra().at(0).handle;
    Press(kToolRun);
    ASSERT_EQ(Spectra().size(), 1u);
    EXPECT_NE(Spectra()[0].handle, plot) << "a new acquisition recomputes the spectrum";
    plot = Spectra()[0].handle;
    gpRefreshAct();
    EXPECT_NE(Spectra()[0].handle, plot) << "so does the replot of the active traces";

    UilTestClose(fftPanel);
    UilTestDrain();
    EXPECT_EQ(DisplayFFT, 0);
    EXPECT_FALSE(UilTestPanel(fftPanel).visible);
    plot = Spectra().empty() ? 0 : Spectra()[0].handle;
    Press(kToolRun);
    EXPECT_EQ(Spectra().empty() ? 0 : Spectra()[0].handle, plot) << "no spectrum work while closed";
    Open();
    EXPECT_TRUE(UilTestPanel(fftPanel).visible);
    EXPECT_EQ(Spectra().size(), 1u);
}

TEST_F(FftTest, TheHiddenCloseButtonAndDoFftOpenAndClose) {
    Open();
    FFT_Close(fftPanel, FFT_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(DisplayFFT, 0);
    EXPECT_FALSE(UilTestPanel(fftPanel).visible);
    PostFFT(0);
    EXPECT_TRUE(Spectra().empty()) << "a computation with the window closed clears and hides";
    DoFFT(fftPanel, FFT_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
    UilTestDrain();
    EXPECT_EQ(DisplayFFT, 1);
    EXPECT_TRUE(UilTestPanel(fftPanel).visible);
    EXPECT_EQ(Spectra().size(), 4u);
}

TEST_F(FftTest, DeleteHidesTheWindowAndFreesTheSpectrum) {
    Open();
    ASSERT_NE(FftSpectrum(), nullptr);
    Delete_FFT();
    EXPECT_FALSE(UilTestPanel(fftPanel).visible);
    EXPECT_EQ(FftSpectrum(), nullptr);
    EXPECT_EQ(FftLineCount(), 0);
}

}  // namespace
