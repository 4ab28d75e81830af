// Data windows in their DFT-even form (one period of n samples), with the
// constants a spectrum needs to read amplitudes and noise through them.
#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Cosine-sum windows: w[i] = sum over k of (-1)^k a[k] cos(2 pi k i / n).
struct CosineSum {
    int terms;
    std::array<double, 5> a;
};

constexpr CosineSum kRectangle{1, {1.0}};
constexpr CosineSum kHanning{2, {0.5, 0.5}};
constexpr CosineSum kHamming{2, {0.54, 0.46}};
constexpr CosineSum kBlackman{3, {0.42, 0.5, 0.08}};
constexpr CosineSum kExactBlackman{3, {7938.0 / 18608, 9240.0 / 18608, 1430.0 / 18608}};
constexpr CosineSum kBlackmanHarris{4, {0.35875, 0.48829, 0.14128, 0.01168}};
constexpr CosineSum kFlatTop{5, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}};

// Share of the record that the tapered cosine window tapers (half at each end).
constexpr double kTaperRatio = 0.5;

const CosineSum *CosineSumOf(int type) {
    switch (type) {
    case kWindowRectangle: return &kRectangle;
    case kWindowHanning: return &kHanning;
    case kWindowHamming: return &kHamming;
    case kWindowBlackman: return &kBlackman;
    case kWindowExactBlackman: return &kExactBlackman;
    case kWindowBlackmanHarris: return &kBlackmanHarris;
    case kWindowFlatTop: return &kFlatTop;
    default: return nullptr;
    }
}

void FillCosineSum(const CosineSum &w, std::vector<double> &out) {
    const int n = static_cast<int>(out.size());
    const double step = 2 * std::numbers::pi / n;
    for (int i = 0; i < n; ++i) {
        // cos(k t) by the Chebyshev recurrence from cos(t): one cosine per sample.
        const double c1 = std::cos(step * i);
        double prev = 1.0, cur = c1, value = w.a[0];
        double sign = -1.0;
        for (int k = 1; k < w.terms; ++k) {
            value += sign * w.a[k] * cur;
            const double next = 2 * c1 * cur - prev;
            prev = cur;
            cur = next;
            sign = -sign;
        }
        out[i] = value;
    }
}

void FillTriangle(std::vector<double> &out) {
    const int n = static_cast<int>(out.size());
    for (int i = 0; i < n; ++i)
        out[i] = 1.0 - std::fabs(2.0 * i / n - 1.0);
}

void FillTaperedCosine(std::vector<double> &out) {
    const int n = static_cast<int>(out.size());
    const double taper = kTaperRatio * n / 2;   // samples of each taper
    for (int i = 0; i < n; ++i) {
        const double fromEdge = std::min<double>(i, n - i);
        out[i] = fromEdge < taper ? 0.5 * (1 - std::cos(std::numbers::pi * fromEdge / taper)) : 1.0;
    }
}

// The last window made, kept so that repeated spectra of one length do not
// recompute it.
struct WindowCache {
    int type = -1;
    std::vector<double> w;
    WindowConst constants;
};

WindowCache &Cache() {
    static WindowCache cache;
    return cache;
}

void Build(WindowCache &c, int type, int n) {
    c.type = -1;
    c.w.assign(n, 0.0);
    if (const CosineSum *cs = CosineSumOf(type))
        FillCosineSum(*cs, c.w);
    else if (type == kWindowTriangle)
        FillTriangle(c.w);
    else
        FillTaperedCosine(c.w);
    double sum = 0, sumSquares = 0;
    for (double v : c.w) {
        sum += v;
        sumSquares += v * v;
    }
    c.constants.coherentGain = sum / n;
    c.constants.enbw = sum != 0 ? n * sumSquares / (sum * sum) : 1.0;
    c.type = type;
}

}  // namespace

int ScaledWindow(double *x, int n, int windowType, WindowConst *constants) {
    if (x == nullptr || constants == nullptr)
        return kAnalysisNullArray;
    if (n < 1)
        return kAnalysisCountTooSmall;
    if (windowType < 0 || windowType >= kWindowTypeCount)
        return kAnalysisBadWindow;
    if (windowType == kWindowRectangle) {
        *constants = WindowConst{1.0, 1.0};
        return kAnalysisOk;
    }
    WindowCache &c = Cache();
    if (c.type != windowType || static_cast<int>(c.w.size()) != n)
        Build(c, windowType, n);
    const double *w = c.w.data();
    for (int i = 0; i < n; ++i)
        x[i] *= w[i];
    *constants = c.constants;
    return kAnalysisOk;
}

void AnalysisReleaseWindowCache(void) {
    WindowCache &c = Cache();
    c.type = -1;
    std::vector<double>().swap(c.w);
}
