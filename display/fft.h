// The spectrum window FFT: amplitude spectra of the shown channels with two
// measuring cursors, the frequency of the largest line, linear or logarithmic
// axes, a choice of data window and a pop-up command that copies the graph.
// While DisplayFFT is set, every full redraw of the waveform graph recomputes
// the spectra (PostFFT), so the window follows each acquisition.
#pragma once

#include "platform/uil/uil.h"

extern int DisplayFFT;   // 1 while the window is meant to be shown
extern int fftPanel;     // FFT (0 until Init_FFT loaded it)
extern int fftCtrlPanel; // FFTCTRL2, the control strip inside FFT

int Init_FFT(void);      // loads FFT, FFTCTRL2 and COPY; -1 when a panel fails to load
void Delete_FFT(void);   // hides FFT and frees the spectrum buffer
void PostFFT(int unused);          // computes and plots the spectra
void PostFFTcursors(int unused);   // fills the six cursor readouts
// Empties the window of a discarded record: no spectrum on the graph, the
// seven readouts back at their panel-file values and the cursors at 0, as in
// a freshly loaded window, until the next computation.
void ClearFFT(void);
// Amplitude spectrum (volts rms) of the first 2n samples of `samples` into
// `buffer` (2n doubles; n amplitudes on return) under the ring's window.
// Returns the analysis status.
int BuildFFT(double *buffer, const double *samples, int window);

int fftChangeSize(int panel, int event, void *callbackData, int eventData1, int eventData2);
int fftGraphCursor(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int fftLogX(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int fftLogY(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int ChangeFFTwindow(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int FFT_Close(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int DoFFT(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// State of the last computation, for the readouts (and tests).
int FftLineCount(void);          // n, lines of the last spectrum (0 before any)
double FftLineSpacing(void);     // df, hertz
const double *FftSpectrum(void); // the n amplitudes of the last shown channel

extern const UilCallbackEntry kFftCallbacks[];
extern const int kFftCallbackCount;
