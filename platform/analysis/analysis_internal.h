// Internal parts of the analysis library shared between its files.
//
// The per-line loops of the spectra (compiled for speed in their own file):
// X holds the transform's lines as interleaved (real, imaginary) pairs.
#pragma once

namespace analysis_kernels {

// out[0] = scale0 * |X0|^2, out[k] = scale * |Xk|^2 for 0 < k < lines.
void PowerLines(const double *X, int lines, double scale0, double scale, double *out);

// amplitude[0] = scale0 * |X0|, amplitude[k] = scale * |Xk|; phase[k] = arg Xk.
void AmplitudePhaseLines(const double *X, int lines, double scale0, double scale, double *amplitude,
                         double *phase);

}  // namespace analysis_kernels

// Frees the cached window (windows.cpp).
void AnalysisReleaseWindowCache(void);
