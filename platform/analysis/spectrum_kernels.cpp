// The per-line loops of the spectra. This file is compiled with the
// floating-point relaxations that let the compiler vectorise sqrt and atan2
// (the vector atan2 of the C library is accurate to a few ulp); the inputs are
// finite transform lines, so nothing that the relaxations give up is needed.
#include "platform/analysis/analysis_internal.h"

#include <cmath>

namespace analysis_kernels {

// Each loop is built for the baseline processor and for AVX2 (four lines at a
// time); the loader picks the one the processor runs.
#define ANALYSIS_KERNEL __attribute__((target_clones("avx2", "default")))

ANALYSIS_KERNEL void PowerLines(const double *X, int lines, double scale0, double scale, double *out) {
#pragma omp simd
    for (int k = 0; k < lines; ++k) {
        const double re = X[2 * k], im = X[2 * k + 1];
        out[k] = (re * re + im * im) * scale;
    }
    if (lines > 0)
        out[0] = (X[0] * X[0] + X[1] * X[1]) * scale0;
}

ANALYSIS_KERNEL void AmplitudePhaseLines(const double *X, int lines, double scale0, double scale, double *amplitude,
                         double *phase) {
#pragma omp simd
    for (int k = 0; k < lines; ++k) {
        const double re = X[2 * k], im = X[2 * k + 1];
        amplitude[k] = std::sqrt(re * re + im * im) * scale;
        phase[k] = std::atan2(im, re);
    }
    if (lines > 0)
        amplitude[0] = std::sqrt(X[0] * X[0] + X[1] * X[1]) * scale0;
}

}  // namespace analysis_kernels
