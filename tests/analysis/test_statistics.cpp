// Statistics and the argument checks of every routine of the analysis library.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/analysis/analysis.h"

namespace {

// With a whole number of cycles the samples cover whole periods, so their mean is the offset up to
// rounding; for example, 16 cycles over 4096 samples gives 256 samples a period.
std::vector<double> Sine(int n, double amplitude, double cyclesPerRecord, double offset, double phase = 0) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = offset + amplitude * std::sin(2 * std::numbers::pi * cyclesPerRecord * i / n + phase);
    return x;
}

// The expected deviation is the population one, with divisor n: {5, 1, 4, 2, 3} has mean 3,
// squared deviations summing to 10, and 10 / 5 = 2, so sqrt 2.
struct StatCase {
    const char *what;
    std::vector<double> x;
    double mean, median, sdev;
};

TEST(Statistics, MeanMedianDeviationAndAcDcAgainstClosedForms) {
    const std::vector<StatCase> cases = {
        {"constant", std::vector<double>(1000, -3.25), -3.25, -3.25, 0.0},
        {"one sample", {7.5}, 7.5, 7.5, 0.0},
        {"odd count", {5, 1, 4, 2, 3}, 3.0, 3.0, std::sqrt(2.0)},
        {"even count: mean of the middle two", {4, 1, 3, 2}, 2.5, 2.5, std::sqrt(1.25)},
        {"even count with repeats", {2, 9, 2, 9, 9, 2}, 5.5, 5.5, 3.5},
        {"two levels, unequal shares", {0, 0, 0, 2}, 0.5, 0.0, std::sqrt(0.75)},
        // A whole number of periods: mean = offset, rms about it = A / sqrt 2.
        {"sine on an offset", Sine(4096, 1.5, 16, 0.5), 0.5, 0.5, 1.5 / std::sqrt(2.0)},
        {"large offset keeps its digits", Sine(4096, 1e-3, 8, 1e6), 1e6, 1e6, 1e-3 / std::sqrt(2.0)},
    };
    for (const StatCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> before = c.x;
        const int n = static_cast<int>(c.x.size());
        // Every output starts as NaN, so a routine that returns success without writing an output
        // fails the comparisons below.
        double mean = NAN, median = NAN, m2 = NAN, sdev = NAN, ac = NAN, dc = NAN;
        ASSERT_EQ(Mean(c.x.data(), n, &mean), kAnalysisOk);
        ASSERT_EQ(Median(c.x.data(), n, &median), kAnalysisOk);
        // StdDev's first output is checked against the mean, and ACDCEstimator's ac against the
        // deviation and its dc against the mean.
        ASSERT_EQ(StdDev(c.x.data(), n, &m2, &sdev), kAnalysisOk);
        ASSERT_EQ(ACDCEstimator(c.x.data(), n, &ac, &dc), kAnalysisOk);
        // The mean's tolerance grows with its size (1e-3 for the 1e6 offset), but the deviation
        // keeps an absolute 1e-9, so the large-offset case needs the deviation computed without
        // losing the small sine to the offset.
        const double tol = 1e-9 * std::max(1.0, std::fabs(c.mean));
        EXPECT_NEAR(mean, c.mean, tol);
        EXPECT_NEAR(m2, c.mean, tol);
        EXPECT_NEAR(dc, c.mean, tol);
        EXPECT_NEAR(sdev, c.sdev, 1e-9);
        EXPECT_NEAR(ac, c.sdev, 1e-9);
        // Medians of the hand-made cases are exact; the sampled sines' medians only come near the
        // offset, to within a thousandth of their deviation.
        if (c.what != std::string("sine on an offset") && c.what != std::string("large offset keeps its digits"))
            EXPECT_DOUBLE_EQ(median, c.median);
        else
            EXPECT_NEAR(median, c.median, 1e-3 * c.sdev);
        // Median must not sort the caller's array in place, since the samples are compared with a
        // copy taken before the calls.
        EXPECT_EQ(c.x, before) << "the samples must not be reordered";
    }
}

TEST(Statistics, MaxMinGiveTheFirstOccurrences) {
    const std::vector<double> x = {1, 5, -2, 5, -2, 0};
    double max = 0, min = 0;
    int imax = -1, imin = -1;
    // Ties go to the earliest index: the maximum 5 sits at 1 and 3, and the minimum -2 at 2 and 4,
    // so 1 and 2 are expected.
    ASSERT_EQ(MaxMin1D(x.data(), 6, &max, &imax, &min, &imin), kAnalysisOk);
    EXPECT_EQ(max, 5);
    EXPECT_EQ(imax, 1);
    EXPECT_EQ(min, -2);
    EXPECT_EQ(imin, 2);
}

// Every routine refuses a null array, a count that is too small and a
// non-positive interval, and leaves its outputs as they were.
TEST(Statistics, BadArgumentsGiveANegativeStatusAndTouchNoOutput) {
    const double x[4] = {1, 2, 3, 4};
    // Every output starts at the sentinel 9, so a write by any failing call shows up in the checks
    // after the loop.
    double spectrum[4] = {9, 9, 9, 9}, phase[4] = {9, 9, 9, 9};
    double a = 9, b = 9;
    int i = 9, j = 9;
    WindowConst wc;
    // The window buffer holds ones, and the window calls here must leave them unchanged.
    double w[4] = {1, 1, 1, 1};
    struct Call {
        const char *what;
        int status;
    };
    // Every call runs while the vector is built, before any check, and only its status is kept.
    const std::vector<Call> calls = {
        {"Mean null", Mean(nullptr, 4, &a)},
        {"Mean n=0", Mean(x, 0, &a)},
        {"Median null", Median(nullptr, 4, &a)},
        {"Median n<0", Median(x, -1, &a)},
        {"StdDev n=0", StdDev(x, 0, &a, &b)},
        {"StdDev null out", StdDev(x, 4, nullptr, &b)},
        {"ACDC null", ACDCEstimator(nullptr, 4, &a, &b)},
        {"MaxMin n=0", MaxMin1D(x, 0, &a, &i, &b, &j)},
        {"Window null", ScaledWindow(nullptr, 4, kWindowHanning, &wc)},
        {"Window n=0", ScaledWindow(w, 0, kWindowHanning, &wc)},
        {"Window type", ScaledWindow(w, 4, kWindowTypeCount, &wc)},
        {"Power null", AutoPowerSpectrum(nullptr, 4, 1.0, spectrum, &a)},
        {"Power n=1", AutoPowerSpectrum(x, 1, 1.0, spectrum, &a)},
        {"Power dt=0", AutoPowerSpectrum(x, 4, 0.0, spectrum, &a)},
        {"Power dt<0", AutoPowerSpectrum(x, 4, -1e-9, spectrum, &a)},
        {"Amp null out", AmpPhaseSpectrum(x, 4, 1, 1.0, nullptr, phase, &a)},
        {"Amp dt NaN", AmpPhaseSpectrum(x, 4, 1, NAN, spectrum, phase, &a)},
        {"Amplitude null", AmplitudeSpectrum(nullptr, 4, 1.0, spectrum, &a)},
        {"Amplitude n=1", AmplitudeSpectrum(x, 1, 1.0, spectrum, &a)},
        {"Amplitude null out", AmplitudeSpectrum(x, 4, 1.0, nullptr, &a)},
        {"Amplitude null df", AmplitudeSpectrum(x, 4, 1.0, spectrum, nullptr)},
        {"Peak null", PowerFrequencyEstimate(nullptr, 4, -1, wc, 1.0, 7, &a, &b)},
        {"Peak n=0", PowerFrequencyEstimate(x, 0, -1, wc, 1.0, 7, &a, &b)},
        {"Peak df=0", PowerFrequencyEstimate(x, 4, -1, wc, 0.0, 7, &a, &b)},
        {"Peak span=0", PowerFrequencyEstimate(x, 4, -1, wc, 1.0, 0, &a, &b)},
    };
    // Only the sign is checked, so each refusal may return any negative code.
    for (const Call &c : calls)
        EXPECT_LT(c.status, 0) << c.what;
    // a and b are outputs of many calls at once, so a write by any one of them breaks these
    // checks.
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(j, 9);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(spectrum[k], 9);
        EXPECT_EQ(phase[k], 9);
        EXPECT_EQ(w[k], 1);
    }
}

}  // namespace
