// The per-line loops of the spectra. They are compiled with the floating-point
// relaxations that let the compiler vectorise sqrt and atan2 (the vector atan2
// of the C library is accurate to a few ulp); the inputs are finite transform
// lines, so nothing that the relaxations give up is needed.
//
// The loops are built twice, for the baseline processor (here) and for AVX2
// (spectrum_kernels_avx2.cpp). The set is chosen at the first call by asking
// the processor, not by a loader-resolved function: code that runs before
// main, as such a resolver does, is not allowed to run before a sanitizer's
// run-time is set up.
#include "platform/analysis/analysis_internal.h"

#include <cmath>

namespace analysis_kernels {

namespace baseline {
#include "platform/analysis/spectrum_kernel_loops.inc"
}  // namespace baseline

namespace {

struct KernelSet {
    decltype(&baseline::PowerLines) power;
    decltype(&baseline::AmplitudeLines) amplitude;
    decltype(&baseline::AmplitudePhaseLines) amplitudePhase;
};

KernelSet Choose() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return {avx2::PowerLines, avx2::AmplitudeLines, avx2::AmplitudePhaseLines};
    return {baseline::PowerLines, baseline::AmplitudeLines, baseline::AmplitudePhaseLines};
}

const KernelSet &Kernels() {
    static const KernelSet set = Choose();
    return set;
}

}  // namespace

void PowerLines(const double *X, int lines, double scale0, double scale, double *out) {
    Kernels().power(X, lines, scale0, scale, out);
}

void AmplitudeLines(const double *X, int lines, double scale0, double scale, double *amplitude) {
    Kernels().amplitude(X, lines, scale0, scale, amplitude);
}

void AmplitudePhaseLines(const double *X, int lines, double scale0, double scale, double *amplitude,
                         double *phase) {
    Kernels().amplitudePhase(X, lines, scale0, scale, amplitude, phase);
}

bool KernelsUseAvx2() { return Kernels().power == avx2::PowerLines; }

}  // namespace analysis_kernels
