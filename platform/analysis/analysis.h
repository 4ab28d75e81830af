// Numeric routines of the measurements and spectra: statistics of a record,
// data windows, power and amplitude spectra (FFTW 3 real-to-complex
// transforms, plans cached per length and measured in the background) and
// the frequency of a spectral peak.
//
// Every function returns kAnalysisOk (0) or a negative status, and on a
// negative status leaves its outputs untouched. Arrays are read as given and
// never past their count. The routines are meant for one thread (the user
// interface); the window cache is not locked. The plan cache hands plans to a
// helper thread of its own (below) and takes its results only on that one
// thread.
#pragma once

#include <cstddef>

enum : int {
    kAnalysisOk = 0,
    kAnalysisNullArray = -1,       // an input or output array is null
    kAnalysisCountTooSmall = -2,   // fewer elements than the routine needs
    kAnalysisBadInterval = -3,     // sample interval or line spacing not positive
    kAnalysisBadWindow = -4,       // unknown window type
    kAnalysisOutOfMemory = -5,     // the transform could not be set up
    kAnalysisNoPeak = -6,          // the spectrum holds no power to locate a peak in
};

// Data windows of ScaledWindow.
enum : int {
    kWindowRectangle = 0,
    kWindowHanning = 1,
    kWindowHamming = 2,
    kWindowBlackman = 3,
    kWindowExactBlackman = 4,
    kWindowBlackmanHarris = 5,   // four terms, -92 dB side lobes
    kWindowFlatTop = 6,          // five terms, amplitude-flat main lobe
    kWindowTriangle = 7,
    kWindowTaperedCosine = 8,    // cosine tapers over 25 % of the record at each end
    kWindowTypeCount = 9
};

// What a window does to a spectrum: the equivalent noise bandwidth in bins
// (N * sum w^2 / (sum w)^2) and the coherent gain (mean of w), by which a
// windowed sine's spectral line is smaller than the unwindowed one.
struct WindowConst {
    double enbw = 1.0;
    double coherentGain = 1.0;
};

// --- Statistics (n >= 1) ---------------------------------------------------------
int Mean(const double *x, int n, double *mean);
// Median of a copy of the samples (the input is not reordered); for an even
// count, the mean of the two middle values. Linear time.
int Median(const double *x, int n, double *median);
// Standard deviation about the mean with divisor n.
int StdDev(const double *x, int n, double *mean, double *sdev);
// AC estimate: RMS about the mean; DC estimate: the mean.
int ACDCEstimator(const double *x, int n, double *ac, double *dc);
// Largest and smallest value and the index of the first occurrence of each.
int MaxMin1D(const double *x, int n, double *max, int *maxIndex, double *min, int *minIndex);

// --- Windows -----------------------------------------------------------------------
// Multiplies x[0..n-1] in place by the window (DFT-even form: w[i] for i of
// a period of n samples) and returns its constants. n >= 1.
int ScaledWindow(double *x, int n, int windowType, WindowConst *constants);

// --- Spectra (n >= 2) ----------------------------------------------------------------
// Single-sided power spectrum in V^2 rms of n real samples: n/2 lines spaced
// df = 1 / (n * dt); line 0 is (|X0|/n)^2, line k > 0 is 2 |Xk|^2 / n^2.
int AutoPowerSpectrum(const double *x, int n, double dt, double *spectrum, double *df);
// Single-sided amplitude spectrum in volts rms (line 0 |X0|/n, line k > 0
// sqrt(2) |Xk| / n) and phase in radians (unwrapped along k when unwrapPhase
// is not 0), n/2 lines each, and df = 1 / (n * dt).
int AmpPhaseSpectrum(const double *x, int n, int unwrapPhase, double dt, double *amplitude, double *phase,
                     double *df);
// The amplitudes alone, as AmpPhaseSpectrum gives them. amplitude may be x
// itself (its first n/2 elements are overwritten after the transform).
int AmplitudeSpectrum(const double *x, int n, double dt, double *amplitude, double *df);
// Frequency of a spectral peak of a power spectrum of n lines spaced df: the
// power-weighted centre of the span lines around the largest line (of the
// whole spectrum when searchFreq < 0, else of the span lines around
// searchFreq). power is the tone's power (A^2 / 2 for a sine of amplitude A):
// the span's power divided by the window's equivalent noise bandwidth and by
// the square of its coherent gain.
int PowerFrequencyEstimate(const double *spectrum, int n, double searchFreq, WindowConst constants, double df,
                           int span, double *frequency, double *power);

// Forgets the cached transform plans and windows and the plans learnt in this
// run (frees their memory; the wisdom file of the cache folder stays).
void AnalysisReleaseCaches(void);

// --- Arrays of long records -----------------------------------------------------
// count doubles, uninitialised, aligned for the transforms and, where the
// system gives them, on huge pages, so that writing a fresh array takes a few
// page faults instead of thousands; null when out of memory. Freed by
// AnalysisFreeArray.
double *AnalysisAllocArray(size_t count);
void AnalysisFreeArray(double *array);

// --- Transform plans --------------------------------------------------------------
// A new length is planned by estimate, or from the measured plans kept in
// the user's cache folder ($XDG_CACHE_HOME/telvik/fftw-wisdom, else
// ~/.cache/telvik/fftw-wisdom). After the first transform of a length planned
// by estimate, a helper thread has the plan measured by the planning program
// (telvik-planner, beside the running program), keeps it in that file, and
// the next transform of that length uses it. The planning program checks the
// file on the helper thread before its plans are used; no transform waits for
// that: until the check is done new lengths are planned by estimate, and those
// the file holds get their plans from it at a later transform. A file that is
// no sound cache (not a regular file, too large, or one that FFTW fails or
// aborts on) is removed, and its lengths are measured again; one whose check
// could not run or end (no planning program, no thread or process to be had,
// the check past its deadline) is kept, and the run plans as without it.
// Starts the check of the cache file at once (the programs' start-up), so that
// it is done by the first spectrum; else the first transform starts it.
void AnalysisPreparePlans(void);
// Measuring is on at start; off drops the lengths not yet measured.
void AnalysisMeasurePlans(int enabled);
// Waits up to `seconds` until the cache file is checked and no length waits
// to be measured, and takes the plans measured or made from the file so far;
// 1 when none is left to check or measure, else 0.
int AnalysisWaitForPlans(double seconds);
// 1 when the cached plan of length n is a measured one, else 0.
int AnalysisPlanMeasured(int n);
