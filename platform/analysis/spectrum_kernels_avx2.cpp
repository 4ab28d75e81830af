// The per-line loops built for AVX2 (four lines at a time); spectrum_kernels.cpp
// calls them only on a processor that has it.
#include <cmath>

#include "platform/analysis/analysis_internal.h"

namespace analysis_kernels::avx2 {
#include "platform/analysis/spectrum_kernel_loops.inc"
}  // namespace analysis_kernels::avx2
