// The Analysis menu's measurements, one line per channel in a message popup,
// and the spectrum readout of the graph module's panel SP.
#include "display/gp_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/telvik.h"
#include "display/fft.h"
#include "display/gp.h"
#include "platform/analysis/analysis.h"
#include "platform/sys/cp1251.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

// The result text, composed in Windows-1251 (one byte a character).
static constexpr size_t kResultTextSize = 3000;
static char resultText[kResultTextSize];

// In place of a number that could not be measured (Windows-1251 of "нет данных").
static const std::string &NoData(void) {
    static const std::string text = Utf8ToCp1251("нет данных");
    return text;
}

const char *MgrResultText(void) { return resultText; }

// Appends one line; a line that does not fit is left out whole.
static void AppendLine(const char *line) {
    const size_t used = std::strlen(resultText);
    const size_t length = std::strlen(line);
    if (used + length < kResultTextSize)
        std::memcpy(resultText + used, line, length + 1);
}

// One measurement of a whole record: its values (one or two) or false when
// it cannot be made.
struct Measured {
    bool ok = false;
    double values[2] = {0, 0};
};

typedef Measured (*Measurement)(const double *samples, int n, double dt);

static Measured Valid(int status, double a, double b = 0) {
    Measured m;
    m.ok = status >= 0 && std::isfinite(a) && std::isfinite(b);
    m.values[0] = a;
    m.values[1] = b;
    return m;
}

static Measured MeasureMean(const double *x, int n, double) {
    double mean = NAN;
    const int status = Mean(x, n, &mean);
    return Valid(status, mean);
}

static Measured MeasureMedian(const double *x, int n, double) {
    double median = NAN;
    const int status = Median(x, n, &median);
    return Valid(status, median);
}

static Measured MeasureStdDev(const double *x, int n, double) {
    double mean = NAN, sdev = NAN;
    const int status = StdDev(x, n, &mean, &sdev);
    return Valid(status, sdev);
}

static Measured MeasureAcDc(const double *x, int n, double) {
    double ac = NAN, dc = NAN;
    const int status = ACDCEstimator(x, n, &ac, &dc);
    return Valid(status, ac, dc);
}

// Frequency of the strongest spectral peak above the first line: Hanning
// window on a copy, power spectrum, DC and first line zeroed, the power-weighted
// centre of 7 lines around the peak.
static Measured MeasureFrequency(const double *x, int n, double dt) {
    if (n < 4)
        return Measured{};
    std::unique_ptr<double[]> spectrum(new double[n]());
    std::unique_ptr<double[]> work(new double[n]);
    std::memcpy(work.get(), x, sizeof(double) * static_cast<size_t>(n));
    WindowConst constants;
    ScaledWindow(work.get(), n, kWindowHanning, &constants);
    double df = 0;
    const int status = AutoPowerSpectrum(work.get(), n, dt, spectrum.get(), &df);
    if (status < 0)
        return Measured{};
    spectrum[0] = spectrum[1] = 0;
    double frequency = NAN, power = NAN;
    const int found = PowerFrequencyEstimate(spectrum.get(), n, -1.0, constants, df, 7, &frequency, &power);
    return Valid(found, frequency);
}

struct Command {
    int item;
    const char *title;
    Measurement measure;
    int values;          // numbers on a line
    int width;           // field width of a number
    bool activeOnly;     // only active channels (besides shown)
};

static const Command kCommands[] = {
    {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, "Среднее значение, В:", MeasureMean, 1, 10, false},
    {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEDIAN, "Медиана, В:", MeasureMedian, 1, 10, false},
    {MOSCR_ANALIZ_STATISTICS_SUBMENU_SDEV, "Стандартное отклонение:", MeasureStdDev, 1, 10, false},
    {MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, "AC/DC составляющие, В:", MeasureAcDc, 2, 10, false},
    {MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", MeasureFrequency, 1, 20, true},
};

// "%10s" and then each number in its field ("%10.4f" or "%20.4f"), or the
// no-data text in the same field.
static std::string FormatLine(const ChannelRec *ch, const Command &c, const Measured &m) {
    const std::string name(ch->name, strnlen(ch->name, sizeof ch->name));
    char field[96];
    std::snprintf(field, sizeof field, "%10s", name.c_str());
    std::string line = field;
    for (int v = 0; v < c.values; ++v) {
        if (m.ok)
            std::snprintf(field, sizeof field, "%*.4f", c.width, m.values[v]);
        else
            std::snprintf(field, sizeof field, "%*s", c.width, NoData().c_str());
        line += field;
    }
    return line + "\n";
}

static Measured MeasureChannel(const ChannelRec *ch, const Command &c) {
    const double *samples = ChannelSamples(ch);
    const int N = DOSC.npoints[TimeSlot()];
    if (samples == nullptr || N < 1 || ChannelBufferLength(ch) < static_cast<size_t>(N))
        return Measured{};
    return c.measure(samples, N, DOSC.dt[TimeSlot()]);
}

// Only shown traces are measured: a hidden channel has no line even when it
// is active, and with no line at all the box shows its title over an empty text.
static void RunMeasurement(const Command &c) {
    resultText[0] = '\0';
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch == nullptr || !ch->show || (c.activeOnly && !ch->active))
            continue;
        AppendLine(FormatLine(ch, c, MeasureChannel(ch, c)).c_str());
    }
    MessagePopup(c.title, Cp1251ToUtf8(resultText).c_str());
}

static void OpenSpectrumWindow(void) {
    DisplayFFT = 1;
    PostFFT(0);
    DisplayPanel(fftPanel);
}

// The pulse dialog opens without its polarity and zero-level controls, so
// that its OK button takes the driver's pulse analysis.
static void OpenPulseDialog(void) {
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch == nullptr || !ch->show || !ch->active)
            continue;
        SetCtrlAttribute(Panels[23], PII_POL, ATTR_VISIBLE, 0);
        SetCtrlAttribute(Panels[23], PII_OFF, ATTR_VISIBLE, 0);
        DisplayPanel(Panels[23]);
    }
}

void MGRCallback(int, int menuItem, void *, int) {
    for (const Command &c : kCommands) {
        if (c.item == menuItem) {
            RunMeasurement(c);
            return;
        }
    }
    if (menuItem == MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA)
        OpenSpectrumWindow();
    else if (menuItem == MOSCR_ANALIZ_MEAS_SUBMENU_2_IMPULS1)
        OpenPulseDialog();
}

// --- Spectrum readout SP ------------------------------------------------------------------

const char *EngFstr(double value) {
    static char text[64];
    std::snprintf(text, sizeof text, "%1.5e", value);
    char *e = std::strchr(text, 'e');
    if (e == nullptr)
        return text;   // inf or nan: as printed
    const int exponent = static_cast<int>(std::strtol(e + 1, nullptr, 10));
    const int shift = ((exponent % 3) + 3) % 3;
    if (shift == 0)
        return text;
    // Mantissa "[-]d.ddddd": the point moves `shift` places to the right.
    char *point = std::strchr(text, '.');
    if (point == nullptr || point + shift >= e)
        return text;
    for (int k = 0; k < shift; ++k)
        point[k] = point[k + 1];
    point[shift] = '.';
    std::snprintf(e, sizeof text - static_cast<size_t>(e - text), "e%c%02d", exponent - shift < 0 ? '-' : '+',
                  std::abs(exponent - shift));
    return text;
}

int SpectrCallback(int panel, int control, int event, void *, int, int) {
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED)
        return 0;
    double x = 0, y = 0;
    GetGraphCursor(panel, control, 1, &x, &y);
    // EngFstr answers in one static text: take each value before the next call.
    const std::string frequency = EngFstr(x);
    const std::string amplitude = EngFstr(y);
    char text[160];
    std::snprintf(text, sizeof text, "F=%s, U=%s", frequency.c_str(), amplitude.c_str());
    SetCtrlVal(panel, SP_XY, text);
    return 0;
}

const UilCallbackEntry kGpAnalysisCallbacks[] = {
    {"MGRCallback", nullptr, nullptr, MGRCallback},
    {"SpectrCallback", SpectrCallback, nullptr, nullptr},
};
const int kGpAnalysisCallbackCount = sizeof kGpAnalysisCallbacks / sizeof kGpAnalysisCallbacks[0];
