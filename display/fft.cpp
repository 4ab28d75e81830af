// The spectrum window: computation and plotting of the spectra, the cursor
// readouts, the log-axis and window controls, the copy pop-up, the layout and
// closing.
#include "display/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/telvik.h"
#include "platform/analysis/analysis.h"
#include "ui/fft_uir.h"

int DisplayFFT;
int fftPanel;
int fftCtrlPanel;

static int copyMenuBar;
// 2n doubles: the windowed samples, then n amplitudes. Left uninitialised and
// on huge pages where the system gives them, so that a fresh buffer costs few
// page faults and only the part a computation writes is brought into memory.
static std::unique_ptr<double[], void (*)(double *)> spectrumBuffer{nullptr, AnalysisFreeArray};
static int lineCount;                        // n of the last computation
static double lineSpacing;                   // df of the last computation
static int logXFlag = 1, logYFlag = 1;       // the check boxes "LogF" and "LogY"
static int minHeight, minWidth;              // smallest size of the window
static double cursorFreq[2], cursorAmp[2];
static int readoutTrace;                     // plot of the spectrum the readouts are read from

// Fewest samples a spectrum is made of: 4 lines, so that the search for the
// largest line (lines 2 to n - 2) has a line to look at.
static constexpr int kMinSpectrumSamples = 8;

// The ring "Window", in its order, as data windows of the analysis library.
static const int kRingWindows[] = {kWindowRectangle, kWindowTriangle,       kWindowHanning,
                                   kWindowHamming,   kWindowBlackman,       kWindowBlackmanHarris,
                                   kWindowTaperedCosine, kWindowExactBlackman, kWindowFlatTop};

static int WindowOfRing(int ringValue) {
    const int count = static_cast<int>(sizeof kRingWindows / sizeof kRingWindows[0]);
    return ringValue >= 0 && ringValue < count ? kRingWindows[ringValue] : kWindowRectangle;
}

static double SampleInterval(void) { return DOSC.dt[TimeSlot()]; }

// Half the largest power of two not above N (1 when N < 4).
static int LineCountFor(int N) {
    if (N < 4)
        return 1;
    int p = 1;
    while (p <= N / 2)
        p *= 2;
    return p / 2;
}

int FftLineCount(void) { return lineCount; }
double FftLineSpacing(void) { return lineSpacing; }
const double *FftSpectrum(void) { return lineCount > 0 ? spectrumBuffer.get() : nullptr; }

int BuildFFT(double *buffer, const double *samples, int window) {
    const int samplesUsed = 2 * lineCount;
    const int type = WindowOfRing(window);
    WindowConst constants;
    const double *windowed = samples;   // with no window, transformed where they stand
    if (type != kWindowRectangle) {
        std::memcpy(buffer, samples, sizeof(double) * static_cast<size_t>(samplesUsed));
        if (const int status = ScaledWindow(buffer, samplesUsed, type, &constants); status < 0)
            return status;
        windowed = buffer;
    }
    // The phase is not shown: only the amplitudes are computed, straight into the buffer.
    double df = 0;
    if (const int status = AmplitudeSpectrum(windowed, samplesUsed, SampleInterval(), buffer, &df); status < 0)
        return status;
    // Divided by the window's coherent gain, a sine reads the same amplitude
    // under every window.
    const double gain = constants.coherentGain > 0 ? constants.coherentGain : 1.0;
    if (gain != 1.0)
        for (int k = 0; k < lineCount; ++k)
            buffer[k] /= gain;
    return kAnalysisOk;
}

// Limits of the frequency axis; with "LogF" set they are rounded to one
// significant digit (kept unrounded when rounding would close the range).
static void SetFrequencyAxis(double low, double high) {
    if (logXFlag) {
        char text[32];
        double roundedLow = low, roundedHigh = high;
        std::snprintf(text, sizeof text, "%.0e", low);
        std::sscanf(text, "%lf", &roundedLow);
        std::snprintf(text, sizeof text, "%.0e", high);
        std::sscanf(text, "%lf", &roundedHigh);
        if (roundedLow > 0 && roundedLow < roundedHigh) {
            low = roundedLow;
            high = roundedHigh;
        }
    }
    SetAxisScalingMode(fftPanel, FFT_GRAPH, VAL_XAXIS, VAL_MANUAL, low, high);
}

static void SetAmplitudeAxis(double largest) {
    const double low = logYFlag ? 1e-6 : 0.0;
    SetAxisScalingMode(fftPanel, FFT_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, low, 1.1 * largest);
}

// The readouts are read from the spectrum computed last, so the cursors snap
// to its trace alone: the earlier traces are kept off the cursors.
static void MakeReadoutTrace(int plot) {
    if (readoutTrace > 0)
        SetPlotAttribute(fftPanel, FFT_GRAPH, readoutTrace, ATTR_PLOT_SNAPPABLE, 0);
    readoutTrace = plot;
}

// The spectrum of one shown channel: plotted, "Fmax" and the axes set.
// Returns the largest amplitude from line 2 to line n - 2, or -1 when the
// channel gives no spectrum.
static double PlotChannelSpectrum(const ChannelRec *ch, int window) {
    const double *samples = ChannelSamples(ch);
    const int N = std::min<long>(DOSC.npoints[TimeSlot()], static_cast<long>(ChannelBufferLength(ch)));
    const double dt = SampleInterval();
    if (samples == nullptr || N < kMinSpectrumSamples || !(dt > 0))
        return -1;
    const int n = LineCountFor(N);
    if (n != lineCount || !spectrumBuffer) {
        spectrumBuffer.reset(AnalysisAllocArray(static_cast<size_t>(2 * n)));
        lineCount = spectrumBuffer ? n : 0;
    }
    if (!spectrumBuffer)
        return -1;
    lineSpacing = (1 / dt) / (2 * n);
    double *lines = spectrumBuffer.get();
    if (BuildFFT(lines, samples, window) < 0)
        return -1;
    double largest = 0, smallest = 0;
    int largestAt = 0, smallestAt = 0;
    MaxMin1D(lines + 2, n - 3, &largest, &largestAt, &smallest, &smallestAt);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_F_1, (largestAt + 2.0) * lineSpacing);
    SetFrequencyAxis(2 * lineSpacing, (n - 1) * lineSpacing);
    // Lines 0 and 1 (the DC part and its leakage) are drawn at the height of line 2.
    lines[0] = lines[1] = lines[2];
    const int plot = PlotWaveform(fftPanel, FFT_GRAPH, lines, n, VAL_DOUBLE, 1.0, 0.0, 0.0, lineSpacing,
                                  VAL_THIN_LINE, 0, VAL_SOLID, 1, ch->colour);
    if (plot > 0)
        MakeReadoutTrace(plot);
    return largest;
}

// Where a cursor goes when it is off the frequency axis (at first the cursors
// stand at 0 Hz, which a log axis cannot show): a third and two thirds of the
// way along the axis, as the axis is drawn.
static double InViewFrequency(int cursor, double low, double high) {
    const double share = cursor == 1 ? 1.0 / 3 : 2.0 / 3;
    if (logXFlag && low > 0)
        return low * std::pow(high / low, share);
    return low + share * (high - low);
}

// Each cursor is put back on the new spectrum at its frequency, so that it
// snaps to the line just drawn and its readout is the new amplitude; a cursor
// off the frequency axis is brought into view.
static void PlaceCursors(void) {
    int mode = 0;
    double low = 0, high = 0;
    GetAxisScalingMode(fftPanel, FFT_GRAPH, VAL_XAXIS, &mode, &low, &high);
    for (int c = 1; c <= 2; ++c) {
        double x = 0, y = 0;
        GetGraphCursor(fftPanel, FFT_GRAPH, c, &x, &y);
        if (!(x >= low && x <= high))
            x = InViewFrequency(c, low, high);
        SetGraphCursor(fftPanel, FFT_GRAPH, c, x, y);
    }
}

void PostFFT(int) {
    if (fftPanel <= 0)
        return;
    DeleteGraphPlot(fftPanel, FFT_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    readoutTrace = 0;
    if (!DisplayFFT) {
        HidePanel(fftPanel);
        return;
    }
    double runningMax = 0.0;
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch == nullptr || !ch->show)
            continue;
        int window = 0;
        GetCtrlVal(fftCtrlPanel, FFTCTRL2_WINDOW, &window);
        const double largest = PlotChannelSpectrum(ch, window);
        if (largest < 0)
            continue;
        runningMax = std::max(runningMax, largest);
        SetAmplitudeAxis(runningMax);
        PlaceCursors();
        PostFFTcursors(0);
    }
}

void ClearFFT(void) {
    if (fftPanel <= 0)
        return;
    DeleteGraphPlot(fftPanel, FFT_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    readoutTrace = 0;
    for (int control : {FFTCTRL2_X1, FFTCTRL2_Y1, FFTCTRL2_X2, FFTCTRL2_Y2, FFTCTRL2_DX, FFTCTRL2_DY, FFTCTRL2_F_1})
        DefaultCtrl(fftCtrlPanel, control);
    // The cursors leave the old lines for where a fresh window has them; the
    // next spectrum brings them onto its axis.
    for (int c = 1; c <= 2; ++c)
        SetGraphCursor(fftPanel, FFT_GRAPH, c, 0.0, 0.0);
    cursorFreq[0] = cursorFreq[1] = cursorAmp[0] = cursorAmp[1] = 0;
}

static void PostFFTDeferred(void *) { PostFFT(0); }
static void PostFFTcursorsDeferred(void *) { PostFFTcursors(0); }

void PostFFTcursors(int) {
    for (int c = 0; c < 2; ++c) {
        int plot = -1, index = -1;
        GetGraphCursorIndex(fftPanel, FFT_GRAPH, c + 1, &plot, &index);
        if (plot >= 0 && index >= 0 && index < lineCount) {
            cursorAmp[c] = spectrumBuffer[static_cast<size_t>(index)];
            cursorFreq[c] = index * lineSpacing;
        } else {
            GetGraphCursor(fftPanel, FFT_GRAPH, c + 1, &cursorFreq[c], &cursorAmp[c]);
        }
    }
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_X1, cursorFreq[0]);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_Y1, cursorAmp[0]);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_X2, cursorFreq[1]);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_Y2, cursorAmp[1]);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_DX, cursorFreq[1] - cursorFreq[0]);
    SetCtrlVal(fftCtrlPanel, FFTCTRL2_DY, cursorAmp[1] - cursorAmp[0]);
}

// The pop-up "Копировать" at the pointer: the graph with its label to the clipboard.
static void RunCopyMenu(void) {
    int x = 0, y = 0, left = 0, right = 0, keys = 0;
    GetRelativeMouseState(fftPanel, 0, &x, &y, &left, &right, &keys);
    if (RunPopupMenu(copyMenuBar, COPY_MENU, fftPanel, y, x, 0, 0, 0, 0) <= 0)
        return;
    int bitmap = 0;
    if (GetCtrlDisplayBitmap(fftPanel, FFT_GRAPH, 1, &bitmap) < 0)
        return;
    ClipboardPutBitmap(bitmap);
    DiscardBitmap(bitmap);
}

int fftGraphCursor(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT)
        PostDeferredCall(PostFFTcursorsDeferred, nullptr);
    else if (event == EVENT_RIGHT_CLICK)
        RunCopyMenu();
    return 0;
}

// Stores a log check box in its flag and maps the axis to match.
static void ApplyLogBox(int control, int *flag, int attribute) {
    GetCtrlVal(fftCtrlPanel, control, flag);
    SetCtrlAttribute(fftPanel, FFT_GRAPH, attribute, *flag ? VAL_LOG : VAL_LINEAR);
    PostDeferredCall(PostFFTDeferred, nullptr);
}

int fftLogX(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT)
        ApplyLogBox(FFTCTRL2_LOGX, &logXFlag, ATTR_XMAP_MODE);
    return 0;
}

int fftLogY(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT)
        ApplyLogBox(FFTCTRL2_LOGY, &logYFlag, ATTR_YMAP_MODE);
    return 0;
}

int ChangeFFTwindow(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT)
        PostDeferredCall(PostFFTDeferred, nullptr);
    return 0;
}

int FFT_Close(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) {
        HidePanel(fftPanel);
        DisplayFFT = 0;
    }
    return 0;
}

int DoFFT(int, int, int event, void *, int, int) {
    if (event == EVENT_COMMIT) {
        DisplayFFT = 1;
        PostDeferredCall(PostFFTDeferred, nullptr);
        DisplayPanel(fftPanel);
    }
    return 0;
}

static void LayOut(void) {
    int height = 0, width = 0, stripHeight = 0;
    GetPanelAttribute(fftPanel, ATTR_HEIGHT, &height);
    GetPanelAttribute(fftPanel, ATTR_WIDTH, &width);
    if (height < minHeight) {
        height = minHeight;
        SetPanelAttribute(fftPanel, ATTR_HEIGHT, height);
    }
    if (width < minWidth) {
        width = minWidth;
        SetPanelAttribute(fftPanel, ATTR_WIDTH, width);
    }
    GetPanelAttribute(fftCtrlPanel, ATTR_HEIGHT, &stripHeight);
    SetPanelAttribute(fftCtrlPanel, ATTR_WIDTH, width);
    SetPanelPos(fftCtrlPanel, height - stripHeight, 0);
    SetCtrlAttribute(fftPanel, FFT_GRAPH, ATTR_HEIGHT, height - stripHeight + 5);
    SetCtrlAttribute(fftPanel, FFT_GRAPH, ATTR_WIDTH, width - 2);
}

// Resizing lays the window out; its close box does what the hidden "Close" button does.
int fftChangeSize(int panel, int event, void *, int, int) {
    if (event == EVENT_PANEL_SIZE)
        LayOut();
    else if (event == EVENT_CLOSE)
        FFT_Close(panel, FFT_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

static void ResetModuleState(void) {
    DisplayFFT = 0;
    fftPanel = fftCtrlPanel = copyMenuBar = 0;
    spectrumBuffer.reset();
    lineCount = 0;
    lineSpacing = 0;
    logXFlag = logYFlag = 1;
    minHeight = minWidth = 0;
    cursorFreq[0] = cursorFreq[1] = cursorAmp[0] = cursorAmp[1] = 0;
    readoutTrace = 0;
}

int Init_FFT(void) {
    ResetModuleState();
    const int panel = LoadPanel(0, "fft.uir", FFT);
    if (panel < 0)
        return -1;
    const int strip = LoadPanel(panel, "fft.uir", FFTCTRL2);
    if (strip < 0)
        return -1;
    fftPanel = panel;
    fftCtrlPanel = strip;
    copyMenuBar = LoadMenuBar(0, "fft.uir", COPY);
    GetPanelAttribute(strip, ATTR_HEIGHT, &minHeight);
    minHeight += 20;
    GetPanelAttribute(strip, ATTR_WIDTH, &minWidth);
    SetPanelPos(strip, 20, 0);
    DisplayPanel(strip);
    // The cursors snap to the spectral lines, so that their readouts are the lines' own values.
    for (int c = 1; c <= 2; ++c)
        SetCursorAttribute(panel, FFT_GRAPH, c, ATTR_CURSOR_MODE, VAL_CURSOR_SNAP);
    LayOut();
    return 0;
}

void Delete_FFT(void) {
    if (fftPanel > 0)
        HidePanel(fftPanel);
    spectrumBuffer.reset();
    lineCount = 0;
}

const UilCallbackEntry kFftCallbacks[] = {
    {"fftChangeSize", nullptr, fftChangeSize, nullptr},
    {"fftGraphCursor", fftGraphCursor, nullptr, nullptr},
    {"fftLogX", fftLogX, nullptr, nullptr},
    {"fftLogY", fftLogY, nullptr, nullptr},
    {"ChangeFFTwindow", ChangeFFTwindow, nullptr, nullptr},
    {"FFT_Close", FFT_Close, nullptr, nullptr},
};
const int kFftCallbackCount = sizeof kFftCallbacks / sizeof kFftCallbacks[0];
