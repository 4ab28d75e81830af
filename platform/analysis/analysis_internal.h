// Internal parts of the analysis library shared between its files.
#pragma once

#include <string>

// The per-line loops of the spectra (compiled for speed in their own files):
// X holds the transform's lines as interleaved (real, imaginary) pairs.
//   PowerLines: out[0] = scale0 |X0|^2, out[k] = scale |Xk|^2 for 0 < k < lines.
//   AmplitudeLines: amplitude[0] = scale0 |X0|, amplitude[k] = scale |Xk|.
//   AmplitudePhaseLines: the amplitudes as above and phase[k] = arg Xk.
// analysis_kernels:: runs the set built for the processor it runs on;
// ::baseline and ::avx2 are the two builds (avx2 only where the processor has it).
#define ANALYSIS_KERNEL_DECLARATIONS                                                                         \
    void PowerLines(const double *X, int lines, double scale0, double scale, double *out);                   \
    void AmplitudeLines(const double *X, int lines, double scale0, double scale, double *amplitude);         \
    void AmplitudePhaseLines(const double *X, int lines, double scale0, double scale, double *amplitude,     \
                             double *phase);

namespace analysis_kernels {
ANALYSIS_KERNEL_DECLARATIONS
namespace baseline {
ANALYSIS_KERNEL_DECLARATIONS
}
namespace avx2 {
ANALYSIS_KERNEL_DECLARATIONS
}
// True when the processor runs the AVX2 build.
bool KernelsUseAvx2();
}  // namespace analysis_kernels

#undef ANALYSIS_KERNEL_DECLARATIONS

// The transform's n/2 + 1 lines of x[0..n-1] as interleaved pairs, or null
// when no plan could be made; x is read, never written (plans.cpp). The
// lines stay valid until the next transform.
const double *TransformLines(const double *x, int n);

// Forgets the cached plans (plans.cpp) and the cached window (windows.cpp).
void AnalysisReleasePlanCache(void);
void AnalysisReleaseWindowCache(void);

// How the plan cache runs its planning program (plans.cpp): the program (the
// one beside the running program when empty) and how long a check of the
// cache file may take before it is ended and the file left as it is. Tests
// put in others.
struct PlannerChoice {
    std::string program;
    double checkLimitSeconds = 5;
};
void AnalysisUsePlanner(const PlannerChoice &choice);
