// Power and amplitude spectra over the real-to-complex transforms of
// plans.cpp, and the frequency of a spectral peak.
#include "platform/analysis/analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/analysis/analysis_internal.h"

namespace {

// Checks run in order and the first failure is returned; writing the interval test as !(dt > 0)
// makes a NaN interval fail too.
int CheckRecord(const double *x, int n, double dt) {
    if (x == nullptr)
        return kAnalysisNullArray;
    if (n < 2)
        return kAnalysisCountTooSmall;
    if (!(dt > 0) || !std::isfinite(dt))
        return kAnalysisBadInterval;
    return kAnalysisOk;
}

// Checks the record and an output array and transforms the record into *lines.
int CheckedTransform(const double *x, int n, double dt, const double *output, const double **lines) {
    // Callers pass a null output whenever any of their own output pointers is null, so this one
    // test covers all of them; a null result from TransformLines is reported as out of memory.
    if (const int s = CheckRecord(x, n, dt); s != kAnalysisOk)
        return s;
    if (output == nullptr)
        return kAnalysisNullArray;
    *lines = TransformLines(x, n);
    return *lines != nullptr ? kAnalysisOk : kAnalysisOutOfMemory;
}

// Adds whole turns so that each step between neighbouring raw phases lies within ±π. Steps are
// measured on raw values, and the offset accumulates. Example: raw 3.0 then -3.0 gives a step of
// -6.0, ceil(0.455) = 1, so 2π is added and the second phase becomes 3.283.
void UnwrapPhase(double *phase, int lines) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    double previousRaw = lines > 0 ? phase[0] : 0.0;
    double offset = 0;
    for (int k = 1; k < lines; ++k) {
        const double raw = phase[k];
        const double step = raw - previousRaw;
        if (step > std::numbers::pi)
            offset -= kTwoPi * std::ceil((step - std::numbers::pi) / kTwoPi);
        else if (step < -std::numbers::pi)
            offset += kTwoPi * std::ceil((-step - std::numbers::pi) / kTwoPi);
        previousRaw = raw;
        phase[k] = raw + offset;
    }
}

}  // namespace

int AutoPowerSpectrum(const double *x, int n, double dt, double *spectrum, double *df) {
    const double *lines = nullptr;
    // A null df is folded into the spectrum argument, so nothing is written unless both outputs
    // exist.
    if (const int s = CheckedTransform(x, n, dt, df == nullptr ? nullptr : spectrum, &lines); s != kAnalysisOk)
        return s;
    // n is converted before squaring, so n*n cannot overflow int.
    const double nn = static_cast<double>(n) * n;
    analysis_kernels::PowerLines(lines, n / 2, 1.0 / nn, 2.0 / nn, spectrum);
    *df = 1.0 / (n * dt);
    return kAnalysisOk;
}

int AmpPhaseSpectrum(const double *x, int n, int unwrapPhase, double dt, double *amplitude, double *phase,
                     double *df) {
    const double *lines = nullptr;
    const double *outputs = phase == nullptr || df == nullptr ? nullptr : amplitude;
    if (const int s = CheckedTransform(x, n, dt, outputs, &lines); s != kAnalysisOk)
        return s;
    analysis_kernels::AmplitudePhaseLines(lines, n / 2, 1.0 / n, std::numbers::sqrt2 / n, amplitude, phase);
    // Unwrapping runs after the kernel has filled phase, over the same n/2 lines.
    if (unwrapPhase != 0)
        UnwrapPhase(phase, n / 2);
    *df = 1.0 / (n * dt);
    return kAnalysisOk;
}

int AmplitudeSpectrum(const double *x, int n, double dt, double *amplitude, double *df) {
    const double *lines = nullptr;
    if (const int s = CheckedTransform(x, n, dt, df == nullptr ? nullptr : amplitude, &lines); s != kAnalysisOk)
        return s;
    analysis_kernels::AmplitudeLines(lines, n / 2, 1.0 / n, std::numbers::sqrt2 / n, amplitude);
    *df = 1.0 / (n * dt);
    return kAnalysisOk;
}

int PowerFrequencyEstimate(const double *spectrum, int n, double searchFreq, WindowConst constants, double df,
                           int span, double *frequency, double *power) {
    if (spectrum == nullptr || frequency == nullptr || power == nullptr)
        return kAnalysisNullArray;
    if (n < 1 || span < 1)
        return kAnalysisCountTooSmall;
    if (!(df > 0) || !std::isfinite(df))
        return kAnalysisBadInterval;
    const int half = span / 2;
    int from = 0, to = n - 1;
    if (searchFreq >= 0) {
        const double centre = std::min<double>(std::round(searchFreq / df), n - 1);
        from = std::max(0, static_cast<int>(centre) - half);
        to = std::min(n - 1, static_cast<int>(centre) + half);
    }
    // max_element picks the first of equal maxima.
    const int peak = static_cast<int>(std::max_element(spectrum + from, spectrum + to + 1) - spectrum);
    double sum = 0, moment = 0;
    for (int k = std::max(0, peak - half); k <= std::min(n - 1, peak + half); ++k) {
        sum += spectrum[k];
        moment += k * spectrum[k];
    }
    // Returns before either output is written.
    if (!(sum > 0) || !std::isfinite(sum))
        return kAnalysisNoPeak;
    *frequency = moment / sum * df;
    // The span holds the tone's power times the window's noise bandwidth and
    // the square of its coherent gain.
    const double spread = constants.enbw * constants.coherentGain * constants.coherentGain;
    *power = spread > 0 ? sum / spread : sum;
    return kAnalysisOk;
}

// Frees both the plan cache and the window cache.
void AnalysisReleaseCaches(void) {
    AnalysisReleasePlanCache();
    AnalysisReleaseWindowCache();
}
