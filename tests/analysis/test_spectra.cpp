// Windows, transforms and the peak frequency against closed forms and a
// direct DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/analysis/analysis.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<double> Tone(int n, double amplitude, double cyclesPerRecord, double phase = 0.3) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::cos(2 * kPi * cyclesPerRecord * i / n + phase);
    return x;
}

std::vector<std::complex<double>> DirectDft(const std::vector<double> &x) {
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<double>> X(n / 2);
    for (int k = 0; k < n / 2; ++k)
        for (int i = 0; i < n; ++i)
            X[k] += x[i] * std::polar(1.0, -2 * kPi * k * i / n);
    return X;
}

struct WindowCase {
    int type;
    const char *name;
    double coherentGain, enbw;
};

// Closed forms: a cosine sum has coherent gain a0 and ENBW
// (a0^2 + sum a_k^2 / 2) / a0^2; the triangle 1/2 and 4/3; the tapered cosine
// with half the record tapered 3/4 and (1 - 5/16) / (3/4)^2.
const std::vector<WindowCase> kWindows = {
    {kWindowRectangle, "rectangle", 1.0, 1.0},
    {kWindowHanning, "Hanning", 0.5, 1.5},
    {kWindowHamming, "Hamming", 0.54, 1.36283},
    {kWindowBlackman, "Blackman", 0.42, 1.72676},
    {kWindowExactBlackman, "exact Blackman", 7938.0 / 18608, 1.69370},
    {kWindowBlackmanHarris, "Blackman-Harris", 0.35875, 2.00435},
    {kWindowFlatTop, "flat top", 0.21557895, 3.77025},
    {kWindowTriangle, "triangle", 0.5, 4.0 / 3},
    {kWindowTaperedCosine, "tapered cosine", 0.75, (1 - 5.0 / 16) / 0.5625},
};

TEST(Windows, ConstantsMatchTheirClosedForms) {
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(4096, 1.0);
        WindowConst wc{-1, -1};
        ASSERT_EQ(ScaledWindow(x.data(), 4096, c.type, &wc), kAnalysisOk);
        EXPECT_NEAR(wc.coherentGain, c.coherentGain, 1e-6);
        EXPECT_NEAR(wc.enbw, c.enbw, 1e-4);
        // Windowing ones leaves the window itself: its mean is the coherent gain.
        double mean = 0;
        Mean(x.data(), 4096, &mean);
        EXPECT_NEAR(mean, wc.coherentGain, 1e-12);
        EXPECT_LE(*std::max_element(x.begin(), x.end()), 1.0 + 1e-8);
    }
}

// A tone on a line reads A / sqrt 2 under every window once the line is
// divided by the window's coherent gain; the repeated call reuses the cached
// window and gives the same result.
TEST(Windows, ASineReadsItsAmplitudeUnderEveryWindowAfterTheGainCorrection) {
    const int n = 2048;
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(c.name);
        for (int repeat = 0; repeat < 2; ++repeat) {
            std::vector<double> x = Tone(n, 1.5, 100);
            WindowConst wc;
            ASSERT_EQ(ScaledWindow(x.data(), n, c.type, &wc), kAnalysisOk);
            std::vector<double> amp(n / 2), phase(n / 2);
            double df = 0;
            ASSERT_EQ(AmpPhaseSpectrum(x.data(), n, 0, 1e-6, amp.data(), phase.data(), &df), kAnalysisOk);
            EXPECT_NEAR(amp[100] / wc.coherentGain, 1.5 / std::sqrt(2.0), 1e-9);
        }
    }
}

// Amplitude, phase and power of small records of even and odd length against
// the DFT computed term by term.
TEST(Transforms, MatchADirectDftOnSmallSizes) {
    for (int n : {2, 3, 4, 5, 8, 12, 17, 30, 64}) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = std::sin(0.7 * i * i + 0.3) + 0.25 * i - 0.4;
        const auto X = DirectDft(x);
        std::vector<double> amp(n / 2), phase(n / 2), power(n / 2);
        double dfA = 0, dfP = 0;
        ASSERT_EQ(AmpPhaseSpectrum(x.data(), n, 0, 2e-3, amp.data(), phase.data(), &dfA), kAnalysisOk);
        ASSERT_EQ(AutoPowerSpectrum(x.data(), n, 2e-3, power.data(), &dfP), kAnalysisOk);
        EXPECT_DOUBLE_EQ(dfA, 1.0 / (n * 2e-3));
        EXPECT_DOUBLE_EQ(dfP, dfA);
        // The amplitudes alone, also written over the record itself.
        std::vector<double> alone(n / 2), inPlace = x;
        double dfAlone = 0, dfInPlace = 0;
        ASSERT_EQ(AmplitudeSpectrum(x.data(), n, 2e-3, alone.data(), &dfAlone), kAnalysisOk);
        ASSERT_EQ(AmplitudeSpectrum(inPlace.data(), n, 2e-3, inPlace.data(), &dfInPlace), kAnalysisOk);
        EXPECT_DOUBLE_EQ(dfAlone, dfA);
        EXPECT_DOUBLE_EQ(dfInPlace, dfA);
        for (int k = 0; k < n / 2; ++k) {
            const double expected = (k == 0 ? 1.0 : std::sqrt(2.0)) * std::abs(X[k]) / n;
            EXPECT_NEAR(amp[k], expected, 1e-12) << k;
            EXPECT_DOUBLE_EQ(alone[k], amp[k]) << k;
            EXPECT_DOUBLE_EQ(inPlace[k], amp[k]) << k;
            EXPECT_NEAR(power[k], expected * expected, 1e-12) << k;
            if (std::abs(X[k]) > 1e-9) {
                EXPECT_NEAR(std::remainder(phase[k] - std::arg(X[k]), 2 * kPi), 0.0, 1e-9) << k;
            }
        }
    }
}

// An impulse delayed by d samples has the linear phase -2 pi k d / n; the
// unwrapped phase follows it past every multiple of pi.
TEST(Transforms, UnwrappedPhaseOfADelayedImpulseIsLinear) {
    const int n = 64, d = 5;
    std::vector<double> x(n, 0.0);
    x[d] = 1.0;
    std::vector<double> amp(n / 2), phase(n / 2);
    double df = 0;
    ASSERT_EQ(AmpPhaseSpectrum(x.data(), n, 1, 1.0, amp.data(), phase.data(), &df), kAnalysisOk);
    for (int k = 0; k < n / 2; ++k)
        EXPECT_NEAR(phase[k], -2 * kPi * k * d / n, 1e-9) << k;
    ASSERT_EQ(AmpPhaseSpectrum(x.data(), n, 0, 1.0, amp.data(), phase.data(), &df), kAnalysisOk);
    for (int k = 0; k < n / 2; ++k)
        EXPECT_LE(std::fabs(phase[k]), kPi + 1e-12) << "wrapped phase stays within +-pi";
}

// Plans are cached per length: alternating lengths, and input that is not at
// the plan's alignment, give the same lines as a fresh aligned copy; the input
// is never written.
TEST(Transforms, CachedPlansServeAnyLengthAndAlignment) {
    std::vector<double> store(1 + 1024);
    for (size_t i = 0; i < store.size(); ++i)
        store[i] = std::cos(0.01 * i * i);
    const std::vector<double> before = store;
    std::vector<double> aligned(store.begin() + 1, store.end());
    std::vector<double> a(512), b(512), ph(512), small(64), smallPh(64);
    double df = 0;
    for (int round = 0; round < 6; ++round) {   // more lengths than the cache keeps
        ASSERT_EQ(AmpPhaseSpectrum(store.data() + 1, 1024, 0, 1.0, a.data(), ph.data(), &df), kAnalysisOk);
        ASSERT_EQ(AmpPhaseSpectrum(store.data(), 100 + round, 0, 1.0, small.data(), smallPh.data(), &df),
                  kAnalysisOk);
        ASSERT_EQ(AmpPhaseSpectrum(aligned.data(), 1024, 0, 1.0, b.data(), ph.data(), &df), kAnalysisOk);
        for (int k = 0; k < 512; ++k)
            ASSERT_NEAR(a[k], b[k], 1e-13) << k;
    }
    EXPECT_EQ(store, before);
    AnalysisReleaseCaches();
    ASSERT_EQ(AmpPhaseSpectrum(aligned.data(), 1024, 0, 1.0, a.data(), ph.data(), &df), kAnalysisOk);
    EXPECT_NEAR(a[7], b[7], 1e-13);
}

double HanningPowerPeak(const std::vector<double> &signal, double dt, double searchFreq, double *power,
                        double *df, int *status) {
    std::vector<double> x = signal;
    WindowConst wc;
    ScaledWindow(x.data(), static_cast<int>(x.size()), kWindowHanning, &wc);
    std::vector<double> spectrum(x.size() / 2);
    AutoPowerSpectrum(x.data(), static_cast<int>(x.size()), dt, spectrum.data(), df);
    double f = -1;
    *status = PowerFrequencyEstimate(spectrum.data(), static_cast<int>(spectrum.size()), searchFreq, wc, *df, 7,
                                     &f, power);
    return f;
}

// A pure tone anywhere between two lines is found to better than 1 % of df
// with the Hanning window, and its power is A^2 / 2.
TEST(PeakFrequency, APureToneBetweenLinesIsLocatedWithinOnePercentOfALine) {
    const int n = 4096;
    const double dt = 1e-7;
    for (double bin : {200.0, 200.13, 200.25, 200.5, 200.77, 1000.91}) {
        SCOPED_TRACE(bin);
        double power = 0, df = 0;
        int status = -99;
        const double f = HanningPowerPeak(Tone(n, 2.0, bin), dt, -1.0, &power, &df, &status);
        ASSERT_EQ(status, kAnalysisOk);
        EXPECT_NEAR(f / df, bin, 0.01);
        EXPECT_NEAR(power, 2.0 * 2.0 / 2, 0.2);   // scalloping of the Hanning window stays below 1.5 dB
    }
}

// Two tones: the search frequency -1 takes the larger peak, a search frequency
// near the smaller tone takes that one.
TEST(PeakFrequency, TwoTonesAreToldApartBySearchFrequency) {
    const int n = 8192;
    const double dt = 1e-6;
    std::vector<double> x = Tone(n, 1.0, 300.4);
    const std::vector<double> weak = Tone(n, 0.2, 1700.6, 1.1);
    for (int i = 0; i < n; ++i)
        x[i] += weak[i] + 3.0;   // a DC offset as well: line 0 carries the most power
    double power = 0, df = 0;
    int status = -99;
    double f = HanningPowerPeak(x, dt, -1.0, &power, &df, &status);
    ASSERT_EQ(status, kAnalysisOk);
    EXPECT_NEAR(f / df, 0.0, 1.0) << "the DC line is the largest peak when it is not removed";
    f = HanningPowerPeak(x, dt, 300.0 * df, &power, &df, &status);
    ASSERT_EQ(status, kAnalysisOk);
    EXPECT_NEAR(f / df, 300.4, 0.01);
    f = HanningPowerPeak(x, dt, 1702.0 * df, &power, &df, &status);
    ASSERT_EQ(status, kAnalysisOk);
    EXPECT_NEAR(f / df, 1700.6, 0.01);
    EXPECT_NEAR(power, 0.2 * 0.2 / 2, 0.004);
}

TEST(PeakFrequency, AnAllZeroSpectrumHasNoPeak) {
    const std::vector<double> spectrum(512, 0.0);
    double f = 7, p = 7;
    EXPECT_EQ(PowerFrequencyEstimate(spectrum.data(), 512, -1.0, WindowConst{}, 1.0, 7, &f, &p), kAnalysisNoPeak);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(p, 7);
}

}  // namespace
