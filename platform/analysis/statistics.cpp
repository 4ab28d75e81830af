// Statistics of a record: mean, median, standard deviation, AC/DC estimate,
// maximum and minimum.
#include "platform/analysis/analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int CheckSamples(const double *x, int n) {
    if (x == nullptr)
        return kAnalysisNullArray;
    if (n < 1)
        return kAnalysisCountTooSmall;
    return kAnalysisOk;
}

// Sum in four independent lanes: faster than one chain, and no less accurate.
double Sum(const double *x, int n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += x[i];
        s1 += x[i + 1];
        s2 += x[i + 2];
        s3 += x[i + 3];
    }
    for (; i < n; ++i)
        s0 += x[i];
    return (s0 + s1) + (s2 + s3);
}

// Mean square about m.
double MeanSquareAbout(const double *x, int n, double m) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double d0 = x[i] - m, d1 = x[i + 1] - m, d2 = x[i + 2] - m, d3 = x[i + 3] - m;
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; i < n; ++i) {
        const double d = x[i] - m;
        s0 += d * d;
    }
    return ((s0 + s1) + (s2 + s3)) / n;
}

// The mean, refined by the mean residual so that a large offset does not
// cost digits.
double MeanOf(const double *x, int n) {
    const double m = Sum(x, n) / n;
    double r = 0;
    for (int i = 0; i < n; ++i)
        r += x[i] - m;
    return m + r / n;
}

}  // namespace

int Mean(const double *x, int n, double *mean) {
    if (const int s = CheckSamples(x, n); s != kAnalysisOk)
        return s;
    if (mean == nullptr)
        return kAnalysisNullArray;
    *mean = MeanOf(x, n);
    return kAnalysisOk;
}

int Median(const double *x, int n, double *median) {
    if (const int s = CheckSamples(x, n); s != kAnalysisOk)
        return s;
    if (median == nullptr)
        return kAnalysisNullArray;
    // One scratch copy, kept for the next call of the same or smaller size.
    static std::vector<double> scratch;
    scratch.assign(x, x + n);
    const auto upper = scratch.begin() + n / 2;
    std::nth_element(scratch.begin(), upper, scratch.end());
    double value = *upper;
    if (n % 2 == 0) {
        // The lower middle value is the largest of the part before it.
        const double lower = *std::max_element(scratch.begin(), upper);
        value = lower + (value - lower) / 2;
    }
    *median = value;
    return kAnalysisOk;
}

int StdDev(const double *x, int n, double *mean, double *sdev) {
    if (const int s = CheckSamples(x, n); s != kAnalysisOk)
        return s;
    if (mean == nullptr || sdev == nullptr)
        return kAnalysisNullArray;
    const double m = MeanOf(x, n);
    *mean = m;
    *sdev = std::sqrt(MeanSquareAbout(x, n, m));
    return kAnalysisOk;
}

// The AC estimate is the standard deviation about the DC estimate, the mean.
int ACDCEstimator(const double *x, int n, double *ac, double *dc) { return StdDev(x, n, dc, ac); }

int MaxMin1D(const double *x, int n, double *max, int *maxIndex, double *min, int *minIndex) {
    if (const int s = CheckSamples(x, n); s != kAnalysisOk)
        return s;
    if (max == nullptr || maxIndex == nullptr || min == nullptr || minIndex == nullptr)
        return kAnalysisNullArray;
    int hi = 0, lo = 0;
    for (int i = 1; i < n; ++i) {
        if (x[i] > x[hi])
            hi = i;
        if (x[i] < x[lo])
            lo = i;
    }
    *max = x[hi];
    *maxIndex = hi;
    *min = x[lo];
    *minIndex = lo;
    return kAnalysisOk;
}
