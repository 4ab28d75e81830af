// The program's own pulse and step-response analysis, and the marks of found
// pulses on the waveform graph. PulseRec is also the record the driver's
// pulse analysis fills, so its layout is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// One found pulse. Levels are relative to the analysis' zero level and carry
// the pulse's sign; times in seconds; marks are sample indices into the
// analysed array (see pelq_graphPulse for what each one marks).
struct PulseRec {
    double amplitude;           // mean of the two half-plateau levels
    double frontLevel;          // mean of the front half of the plateau
    double backLevel;           // mean of the back half of the plateau
    double duration;            // 50 % rise point to 50 % fall point
    double start;               // time of the 50 % rise point
    double end;                 // time of the 50 % fall point
    double rise;                // 10-90 % rise time
    double fall;                // 90-10 % fall time
    double overshootTime;       // time above the plateau line after the rise
    double overshootAmplitude;  // overshoot peak above the amplitude
    int32_t marks[13];
};
static_assert(sizeof(PulseRec) == 136, "PulseRec is an exchange format with the driver");
static_assert(offsetof(PulseRec, amplitude) == 0 && offsetof(PulseRec, frontLevel) == 8 &&
                  offsetof(PulseRec, backLevel) == 16 && offsetof(PulseRec, duration) == 24 &&
                  offsetof(PulseRec, start) == 32 && offsetof(PulseRec, end) == 40 &&
                  offsetof(PulseRec, rise) == 48 && offsetof(PulseRec, fall) == 56 &&
                  offsetof(PulseRec, overshootTime) == 64 && offsetof(PulseRec, overshootAmplitude) == 72 &&
                  offsetof(PulseRec, marks) == 80,
              "PulseRec layout");

// Indices of PulseRec.marks.
enum {
    MARK_RISE10 = 0, MARK_RISE50 = 1, MARK_RISE90 = 2,
    MARK_OVER_START = 3, MARK_OVER_PEAK = 4, MARK_OVER_END = 5,
    MARK_FALL90 = 6, MARK_FALL50 = 7, MARK_FALL10 = 8,
    MARK_QUARTER = 9, MARK_MIDDLE = 10, MARK_THREE_QUARTER = 11,
    MARK_SETTLED = 12
};

// One edge of a pulse found by the step-response analysis.
struct EdgeRec {
    int32_t kind;       // 0 leading edge, 1 trailing edge
    double level;       // frontLevel (leading) or backLevel (trailing)
    double transition;  // rise (leading) or fall (trailing)
    double settling;    // leading edges only: 10 % rise point to settling point
    double time;        // start (leading) or end (trailing)
};

// Finds pulses of one kind (0 positive, 1 negative, 2 both) with direct (0) or
// inverse (1) polarity in n samples, beyond threshold U above zero level Z and
// at least minWidth seconds wide; writes at most capacity records in the order
// of their start times and returns their number. Bad arguments (kind or
// polarity out of range, n too small, dt or U not positive) give 0.
int pelq_AnalysPulse(int kind, int polarity, const double *samples, int n, double dt, double t0,
                     double minWidth, double Z, double U, PulseRec *records, int capacity);

// Step-response analysis: every positive and negative pulse becomes a leading
// and a trailing edge record, in time order, at most capacity records. For
// the analysis the first and last samples read as Z (so a level held at an
// end still closes a pulse); the array is as it was on return.
int pelq_AnalysTranse(double *samples, int n, double dt, double t0, double minWidth, double Z, double U,
                      EdgeRec *edges, int capacity);

// The zero level of the most recent own analysis (0.0 before any), which the
// graph marks add to the levels of the records.
double pelq_ZeroLevel(void);

// Removes the previous marks, then draws the marks of count records on the
// graph (x = t0 + dt * mark); -1 when count is 0, else 0.
int pelq_graphPulse(int panel, int control, const double *samples, double dt, double t0, const PulseRec *records,
                    int count);

// The graph has deleted all of its plots: the mark plots are gone with them.
void pelq_MarksDeleted(void);
