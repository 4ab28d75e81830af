// The program's own pulse analysis (pelq_AnalysPulse), the step-response
// analysis built on it (pelq_AnalysTranse) and the marks of found pulses on
// the waveform graph (pelq_graphPulse).
//
// The analysis works on module-wide state, as one scan hands its marks and
// levels to the next: every test is made on v(k) = p * (x[k] - z), so the
// pulse sought always rises in v. A pulse is found by a coarse scan against
// the threshold, then its edges are rescanned against its own plateau levels
// until the results settle.
#include "display/pelq_analys.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "platform/uil/uil.h"

// --- Scan state ----------------------------------------------------------------------
static double p = 1.0;     // polarity factor
static double z = 0.0;     // zero level, volts; kept after the analysis for the marks
static int pos;            // scan position
static bool coarse;        // coarse scan: the plateau is judged against top and mid
static double top, mid;    // plateau reference levels of the coarse scan
static int m[13];          // working marks (PulseRec.marks)
static double F, B, a;     // front and back half-plateau levels and their mean, in v units
static double overDuration, overHeight;
static int riseCount, fallCount;
static double lineC, lineG;  // plateau line L(k) = lineC + lineG * k

static inline double V(const double *x, int k) { return p * (x[k] - z); }
static inline double Line(int k) { return lineC + lineG * k; }

static inline void Fill(int from, int to, int k) {
    for (int i = from; i <= to; ++i)
        m[i] = k;
}

// --- Edge scan -----------------------------------------------------------------------------

// The plateau test of the coarse rise and the plateau hold of the coarse fall.
static inline bool CoarsePlateauReached(double v, double R) {
    if (std::fabs(top - mid) <= 1e-6)
        return v >= (R + top) / 2.000000001;
    return v > mid + 0.15 * (top - mid);
}

static inline bool CoarsePlateauHolds(double v, double R) {
    if (std::fabs(top - mid) <= 1e-6)
        return v > (R + top) * 0.5;
    return v >= mid + 0.15 * (top - mid);
}

// Scans from pos for the next pulse at least W samples wide, rising through
// R and falling through Q. Marks whose state the scan passes take the current
// index. Returns true for a pulse (pos at the sample that ended its fall),
// false when the samples ran out first (pos = n): a pulse whose fall does not
// drop below 10 % before the last sample is never reported.
//
// Every step fills the marks from the state s up to the phase's last mark
// with its index; while s stays the same only the last of those fills
// counts, so a run of steps in one state is written once, when it ends.
static bool FindPulseEdges(const double *x, double R, double Q, int n, int W) {
    int s = 0;
    int k = pos;
    int runFrom = -1, runIndex = 0;
    auto flush = [&](int last) {
        if (runFrom >= 0)
            Fill(runFrom, last, runIndex);
        runFrom = -1;
    };
    auto step = [&](int last, int index) {
        if (s != runFrom) {
            flush(last);
            runFrom = s;
        }
        runIndex = index;
    };
    for (;;) {
        bool rose = false;
        for (; k < n; ++k) {
            if (s < 5)
                step(4, k);
            const double v = V(x, k);
            if (v <= 0.1 * R) {
                s = 0;
            } else if (v <= 0.5 * R) {
                s = 1;
            } else if (v <= 0.9 * R) {
                s = 2;
            } else if (!coarse) {
                s = 2;
                rose = true;
                break;
            } else if (!CoarsePlateauReached(v, R)) {
                s = 3;
            } else {
                s = 4;
                if (v >= top) {
                    rose = true;
                    break;
                }
            }
        }
        flush(4);
        bool fell = false;
        if (rose) {
            for (++k; k < n; ++k) {
                if (s < 9)
                    step(8, k);
                const double v = V(x, k);
                if (coarse && CoarsePlateauHolds(v, R)) {
                    s = 5;
                    continue;
                }
                if (v >= 0.9 * Q) {
                    s = 6;
                } else if (v >= 0.5 * Q) {
                    s = 7;
                } else {
                    s = 8;
                    if (v < 0.1 * Q) {
                        fell = true;
                        break;
                    }
                }
            }
            flush(8);
        }
        pos = fell ? k : n;
        // Too narrow: the rise is sought again from the sample that ended the fall.
        if (m[7] - m[1] < W && pos < n)
            continue;
        return pos < n;
    }
}

// --- Plateau levels, marks and overshoot -----------------------------------------------------

static void PlateauWindows(void) {
    m[10] = (m[2] + m[6]) / 2;
    m[9] = (m[2] + m[10]) / 2;
    m[11] = (m[10] + m[6]) / 2;
}

// Mean of v over [from, to]: the first sample and those further samples that
// do not lie strictly inside the overshoot (m3, m5).
static double HalfPlateauMean(const double *x, int from, int to) {
    double sum = V(x, from);
    int used = 1;
    for (int k = from + 1; k <= to; ++k) {
        if (k > m[3] && k < m[5])
            continue;
        sum += V(x, k);
        ++used;
    }
    return sum / used;
}

static void FitPlateauLine(double front, double back) {
    lineG = (back - front) / (m[11] - m[9] + 1);
    lineC = front - lineG * m[9];
}

static void EdgeCounts(void) {
    riseCount = m[2] - m[0] == 0 ? 1 : m[2] - m[0];
    fallCount = m[8] - m[6] == 0 ? 1 : m[8] - m[6];
}

static void RefinePulse(const double *x) {
    PlateauWindows();
    FitPlateauLine(HalfPlateauMean(x, m[9], m[10]), HalfPlateauMean(x, m[10], m[11]));
    // The fall's 90 % mark moves on to where the fall leaves the plateau line.
    for (int k = m[6]; k < m[7]; ++k) {
        m[6] = k;
        if (V(x, k) <= Line(k))
            break;
    }
    PlateauWindows();
    F = HalfPlateauMean(x, m[9], m[10]);
    B = HalfPlateauMean(x, m[10], m[11]);
    a = (F + B) / 2;
    overDuration = overHeight = 0;
    for (int k = m[2]; k <= m[9]; ++k) {
        m[12] = k;
        if (V(x, k) >= F)
            break;
    }
    EdgeCounts();
}

static void MeasureOvershoot(const double *x) {
    PlateauWindows();
    FitPlateauLine(F, B);
    for (int k = m[2]; k <= m[9] - 1; ++k) {
        m[3] = k;
        if (V(x, k) > Line(k))
            break;
    }
    for (int k = m[3]; k <= m[9]; ++k) {
        m[5] = k;
        if (V(x, k) <= Line(k))
            break;
    }
    double peak = V(x, m[3]);
    m[4] = m[3];
    for (int k = m[3] + 1; k <= m[5]; ++k) {
        if (V(x, k) > peak) {
            peak = V(x, k);
            m[4] = k;
        }
    }
    overDuration = m[5] - m[3];
    overHeight = peak - a;
    if (overHeight < 0)
        overDuration = overHeight = 0;
    const double settled = a + 0.1 * overHeight;
    for (int k = m[5]; k <= m[9]; ++k) {
        m[12] = k;
        if (V(x, k) <= settled)
            break;
    }
    EdgeCounts();
}

// --- Per-pulse loop ----------------------------------------------------------------------------

// The results compared between refinement passes.
struct Results {
    double value[8];
};

static Results CurrentResults(void) {
    return {{a, double(m[7] - m[1]), double(m[1]), double(riseCount), double(fallCount), overDuration, overHeight,
             double(m[7])}};
}

static bool Settled(const Results &kept, const Results &now) {
    for (int i = 0; i < 8; ++i)
        if (!(std::fabs(now.value[i] - kept.value[i]) <= 0.01 * kept.value[i]))
            return false;
    return true;
}

static int WidthInSamples(double minWidth, double dt) {
    const double w = minWidth / dt;
    if (!(w > 0))
        return 0;
    return w >= double(INT_MAX) ? INT_MAX : static_cast<int>(w);
}

static void WriteRecord(PulseRec &r, double t0, double dt) {
    r.amplitude = p * a;
    r.frontLevel = p * F;
    r.backLevel = p * B;
    r.duration = dt * (m[7] - m[1]);
    r.start = t0 + dt * m[1];
    r.end = t0 + dt * m[7];
    r.rise = dt * riseCount;
    r.fall = dt * fallCount;
    r.overshootTime = dt * overDuration;
    r.overshootAmplitude = p * overHeight;
    std::copy(m, m + 13, r.marks);
}

// Finds up to maxCount pulses of the current polarity (p, z). A threshold
// that is not positive, a sample interval that is not positive or too few
// samples find nothing: with them the scan's reference levels or widths mean
// nothing, and every mark written indexes the array.
static int AnalysePulses(PulseRec *records, const double *x, int n, double t0, double dt, double minWidth, double U,
                         int maxCount) {
    pos = 0;
    int count = 0;
    if (n < 1 || x == nullptr || records == nullptr || !(U > 0) || !(dt > 0))
        return 0;
    std::fill(m, m + 13, 0);
    const int W = WidthInSamples(minWidth, dt);
    while (count < maxCount) {
        coarse = true;
        const double A = U / 0.9;
        F = B = mid = A;
        top = 0;
        if (!FindPulseEdges(x, A, A, n, W))
            return count;
        coarse = false;
        RefinePulse(x);
        for (int pass = 0; pass < 10; ++pass) {
            const Results kept = CurrentResults();
            pos = m[0];
            if (!FindPulseEdges(x, F, B, n, W))
                return count;
            RefinePulse(x);
            if (Settled(kept, CurrentResults()))
                break;
        }
        MeasureOvershoot(x);
        WriteRecord(records[count], t0, dt);
        ++count;
        pos = m[8];
        if (m[8] >= n)
            return count;
    }
    return count;
}

// --- Entry -----------------------------------------------------------------------------------

static std::unique_ptr<PulseRec[]> NewRecords(int count) {
    return std::unique_ptr<PulseRec[]>(new (std::nothrow) PulseRec[static_cast<size_t>(count)]());
}

// Copies the records of a and b by start time (a's first on equal starts)
// until capacity records are written or both are used up.
static int MergePulses(PulseRec *out, const PulseRec *A, int nA, const PulseRec *Bl, int nB, int capacity) {
    int written = 0, i = 0, j = 0;
    while (written < capacity && (i < nA || j < nB)) {
        if (j >= nB || (i < nA && A[i].start <= Bl[j].start))
            out[written++] = A[i++];
        else
            out[written++] = Bl[j++];
    }
    return written;
}

struct Scan {
    const double *x;
    int n;
    double dt, t0, minWidth, U;
};

static int Analyse(const Scan &s, double polarity, double zero, PulseRec *out, int capacity) {
    p = polarity;
    z = zero;
    return AnalysePulses(out, s.x, s.n, s.t0, s.dt, s.minWidth, s.U, capacity);
}

// Inverse polarity: the signal idles at the level of its first pulse of sign
// `first`; the pulses sought leave that level in the opposite direction.
static int AnalyseInverse(const Scan &s, double first, double Z, PulseRec *out, int capacity) {
    if (capacity < 1 || Analyse(s, first, Z, out, 1) == 0)
        return 0;
    return Analyse(s, -first, Z + out[0].amplitude, out, capacity);
}

// Both kinds: a positive and a negative list, merged by start time.
static int AnalyseBoth(const Scan &s, int polarity, double Z, PulseRec *out, int capacity) {
    if (capacity < 1)
        return 0;
    std::unique_ptr<PulseRec[]> positive = NewRecords(capacity), negative = NewRecords(capacity);
    if (!positive || !negative)
        return 0;
    const int nP = polarity == 0 ? Analyse(s, +1, Z, positive.get(), capacity)
                                 : AnalyseInverse(s, +1, Z, positive.get(), capacity);
    const int nN = polarity == 0 ? Analyse(s, -1, Z, negative.get(), capacity)
                                 : AnalyseInverse(s, -1, Z, negative.get(), capacity);
    return MergePulses(out, positive.get(), nP, negative.get(), nN, capacity);
}

int pelq_AnalysPulse(int kind, int polarity, const double *samples, int n, double dt, double t0, double minWidth,
                     double Z, double U, PulseRec *records, int capacity) {
    if (kind < 0 || kind > 2 || polarity < 0 || polarity > 1)
        return 0;
    const Scan s{samples, n, dt, t0, minWidth, U};
    if (kind == 2)
        return AnalyseBoth(s, polarity, Z, records, capacity);
    const double sign = kind == 0 ? +1.0 : -1.0;
    return polarity == 0 ? Analyse(s, sign, Z, records, capacity) : AnalyseInverse(s, sign, Z, records, capacity);
}

double pelq_ZeroLevel(void) { return z; }

// --- Step-response analysis ----------------------------------------------------------------------

static int AddEdgeRecords(EdgeRec *edges, int written, int capacity, const PulseRec &pulse, double dt) {
    if (pulse.rise != 0 && written < capacity) {
        EdgeRec &e = edges[written++];
        e.kind = 0;
        e.level = pulse.frontLevel;
        e.transition = pulse.rise;
        e.settling = dt * (pulse.marks[MARK_SETTLED] - pulse.marks[MARK_RISE10]);
        e.time = pulse.start;
    }
    if (pulse.fall != 0 && written < capacity) {
        EdgeRec &e = edges[written++];
        e.kind = 1;
        e.level = pulse.backLevel;
        e.transition = pulse.fall;
        e.time = pulse.end;
    }
    return written;
}

static int MergeEdges(EdgeRec *edges, int capacity, const PulseRec *P, int nP, const PulseRec *N, int nN,
                      double dt) {
    int written = 0, i = 0, j = 0;
    while (written < capacity && (i < nP || j < nN)) {
        const bool positive = j >= nN || (i < nP && P[i].start <= N[j].start);
        written = AddEdgeRecords(edges, written, capacity, positive ? P[i++] : N[j++], dt);
    }
    return written;
}

int pelq_AnalysTranse(double *samples, int n, double dt, double t0, double minWidth, double Z, double U,
                      EdgeRec *edges, int capacity) {
    // A pulse needs a sample between the two ends that read as Z.
    if (samples == nullptr || edges == nullptr || n < 3 || capacity < 1)
        return 0;
    const int listSize = capacity / 2 + 1;
    std::unique_ptr<PulseRec[]> positive = NewRecords(listSize), negative = NewRecords(listSize);
    if (!positive || !negative)
        return 0;
    const double first = samples[0], last = samples[n - 1];
    samples[0] = samples[n - 1] = Z;
    const Scan s{samples, n, dt, t0, minWidth, U};
    const int nP = Analyse(s, +1, Z, positive.get(), listSize);
    const int nN = Analyse(s, -1, Z, negative.get(), listSize);
    samples[n - 1] = last;
    samples[0] = first;
    return MergeEdges(edges, capacity, positive.get(), nP, negative.get(), nN, dt);
}

// --- Marks on the graph -----------------------------------------------------------------------------

static int markPlots[4];
static int markPanel, markControl;

void pelq_MarksDeleted(void) { std::fill(markPlots, markPlots + 4, 0); }

static void DeleteMarks(void) {
    for (int &plot : markPlots) {
        if (plot > 0)
            DeleteGraphPlot(markPanel, markControl, plot, VAL_IMMEDIATE_DRAW);
        plot = 0;
    }
}

struct MarkSet {
    std::vector<double> x, y;
    void Add(double t, double value) {
        x.push_back(t);
        y.push_back(value);
    }
};

int pelq_graphPulse(int panel, int control, const double *samples, double dt, double t0, const PulseRec *records,
                    int count) {
    DeleteMarks();
    if (count <= 0 || samples == nullptr || records == nullptr)
        return -1;
    MarkSet edges, overshoot, amplitude, plateau;
    auto at = [&](int mark) { return t0 + dt * mark; };
    for (int j = 0; j < count; ++j) {
        const PulseRec &r = records[j];
        for (int i : {MARK_RISE10, MARK_RISE50, MARK_RISE90, MARK_FALL90, MARK_FALL50, MARK_FALL10})
            edges.Add(at(r.marks[i]), samples[r.marks[i]]);
        for (int i : {MARK_OVER_START, MARK_OVER_PEAK, MARK_OVER_END})
            overshoot.Add(at(r.marks[i]), samples[r.marks[i]]);
        amplitude.Add(at(r.marks[MARK_MIDDLE]), r.amplitude + z);
        amplitude.Add(at(r.marks[MARK_SETTLED]), samples[r.marks[MARK_SETTLED]]);
        plateau.Add(at(r.marks[MARK_QUARTER]), r.frontLevel + z);
        plateau.Add(at(r.marks[MARK_THREE_QUARTER]), r.backLevel + z);
    }
    const struct {
        const MarkSet &set;
        int colour;
    } sets[4] = {{edges, 0x000000}, {overshoot, 0x0000FF}, {amplitude, 0x008000}, {plateau, 0xFF0000}};
    markPanel = panel;
    markControl = control;
    for (int i = 0; i < 4; ++i) {
        const int plot = PlotXY(panel, control, sets[i].set.x.data(), sets[i].set.y.data(),
                                static_cast<int>(sets[i].set.x.size()), VAL_DOUBLE, VAL_DOUBLE, VAL_SCATTER,
                                VAL_PT_EMPTY_SQUARE, VAL_SOLID, 1, sets[i].colour);
        markPlots[i] = plot > 0 ? plot : 0;
    }
    return 0;
}
