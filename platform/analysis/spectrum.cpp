// Power and amplitude spectra over FFTW 3 real-to-complex transforms, and the
// frequency of a spectral peak.
#include "platform/analysis/analysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>

#include "platform/analysis/analysis_internal.h"

namespace {

// One transform of a given length: its plan and the aligned arrays it was made for.
struct Plan {
    int n = 0;
    fftw_plan plan = nullptr;
    double *in = nullptr;
    fftw_complex *out = nullptr;
};

void Destroy(Plan &p) {
    if (p.plan != nullptr)
        fftw_destroy_plan(p.plan);
    fftw_free(p.in);
    fftw_free(p.out);
    p = Plan{};
}

// Plans of the lengths used last, most recent first. A few lengths are in use
// at a time (the record length and the spectrum window's power of two).
constexpr size_t kPlansKept = 4;

// The plans kept are released with the cache at exit, so none is lost.
struct PlanCache {
    std::list<Plan> plans;
    ~PlanCache() {
        for (Plan &p : plans)
            Destroy(p);
    }
};

std::list<Plan> &Plans() {
    static PlanCache cache;
    return cache.plans;
}

Plan *PlanFor(int n) {
    std::list<Plan> &plans = Plans();
    for (auto it = plans.begin(); it != plans.end(); ++it) {
        if (it->n == n) {
            plans.splice(plans.begin(), plans, it);
            return &plans.front();
        }
    }
    Plan p;
    p.n = n;
    p.in = fftw_alloc_real(static_cast<size_t>(n));
    p.out = fftw_alloc_complex(static_cast<size_t>(n) / 2 + 1);
    if (p.in != nullptr && p.out != nullptr)
        // Estimated, not measured: measuring a long transform takes far longer
        // than the operator would wait for one spectrum.
        p.plan = fftw_plan_dft_r2c_1d(n, p.in, p.out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    if (p.plan == nullptr) {
        Destroy(p);
        return nullptr;
    }
    while (plans.size() >= kPlansKept) {
        Destroy(plans.back());
        plans.pop_back();
    }
    plans.push_front(p);
    return &plans.front();
}

// Transforms x[0..n-1]; returns the n/2 + 1 lines as interleaved pairs, or
// null when no plan could be made. x is read, never written.
const double *Transform(const double *x, int n) {
    Plan *p = PlanFor(n);
    if (p == nullptr)
        return nullptr;
    if (fftw_alignment_of(const_cast<double *>(x)) == fftw_alignment_of(p->in)) {
        fftw_execute_dft_r2c(p->plan, const_cast<double *>(x), p->out);
    } else {
        std::memcpy(p->in, x, sizeof(double) * static_cast<size_t>(n));
        fftw_execute(p->plan);
    }
    return reinterpret_cast<const double *>(p->out);
}

int CheckRecord(const double *x, int n, double dt) {
    if (x == nullptr)
        return kAnalysisNullArray;
    if (n < 2)
        return kAnalysisCountTooSmall;
    if (!(dt > 0) || !std::isfinite(dt))
        return kAnalysisBadInterval;
    return kAnalysisOk;
}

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
    if (const int s = CheckRecord(x, n, dt); s != kAnalysisOk)
        return s;
    if (spectrum == nullptr || df == nullptr)
        return kAnalysisNullArray;
    const double *lines = Transform(x, n);
    if (lines == nullptr)
        return kAnalysisOutOfMemory;
    const double nn = static_cast<double>(n) * n;
    analysis_kernels::PowerLines(lines, n / 2, 1.0 / nn, 2.0 / nn, spectrum);
    *df = 1.0 / (n * dt);
    return kAnalysisOk;
}

int AmpPhaseSpectrum(const double *x, int n, int unwrapPhase, double dt, double *amplitude, double *phase,
                     double *df) {
    if (const int s = CheckRecord(x, n, dt); s != kAnalysisOk)
        return s;
    if (amplitude == nullptr || phase == nullptr || df == nullptr)
        return kAnalysisNullArray;
    const double *lines = Transform(x, n);
    if (lines == nullptr)
        return kAnalysisOutOfMemory;
    analysis_kernels::AmplitudePhaseLines(lines, n / 2, 1.0 / n, std::numbers::sqrt2 / n, amplitude, phase);
    if (unwrapPhase != 0)
        UnwrapPhase(phase, n / 2);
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
    const int peak = static_cast<int>(std::max_element(spectrum + from, spectrum + to + 1) - spectrum);
    double sum = 0, moment = 0;
    for (int k = std::max(0, peak - half); k <= std::min(n - 1, peak + half); ++k) {
        sum += spectrum[k];
        moment += k * spectrum[k];
    }
    if (!(sum > 0) || !std::isfinite(sum))
        return kAnalysisNoPeak;
    *frequency = moment / sum * df;
    // The span holds the tone's power times the window's noise bandwidth and
    // the square of its coherent gain.
    const double spread = constants.enbw * constants.coherentGain * constants.coherentGain;
    *power = spread > 0 ? sum / spread : sum;
    return kAnalysisOk;
}

void AnalysisReleaseCaches(void) {
    for (Plan &p : Plans())
        Destroy(p);
    Plans().clear();
    AnalysisReleaseWindowCache();
}
