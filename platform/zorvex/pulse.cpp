// The driver's pulse analysis: finds pulses beyond a threshold in an array
// of samples and describes each by its levels, times and characteristic marks.
#include "platform/zorvex/bench.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

// The record the caller's program hands in (layout as zorvex.h gives it).
struct PulseRec {
    double amplitude;
    double frontLevel;
    double backLevel;
    double duration;
    double start;
    double end;
    double rise;
    double fall;
    double overshootTime;
    double overshootAmplitude;
    int32_t marks[ZORVEX_PULSE_MARKS];
};
static_assert(sizeof(PulseRec) == ZORVEX_PULSE_RECORD_SIZE, "pulse record layout");
static_assert(offsetof(PulseRec, overshootAmplitude) == 72 && offsetof(PulseRec, marks) == 80, "pulse record layout");

namespace {

struct Run {
    int begin, end;  // samples beyond the threshold: [begin, end)
    int sign;        // +1 positive pulse, -1 negative
};

std::vector<Run> FindRuns(const double *v, int n, double threshold, int sign, int minSamples)
{
    std::vector<Run> runs;
    int i = 0;
    while (i < n) {
        if (sign * v[i] > sign * threshold) {
            int b = i;
            while (i < n && sign * v[i] > sign * threshold) ++i;
            // A pulse cut by either end of the array has no rise or no fall.
            if (b > 0 && i < n && i - b >= minSamples) runs.push_back({b, i, sign});
        } else {
            ++i;
        }
    }
    return runs;
}

double Mean(const double *v, int from, int to, int sign)
{
    if (to <= from) return sign * v[from];
    double s = 0;
    for (int i = from; i < to; ++i) s += sign * v[i];
    return s / (to - from);
}

// Root mean square of sign x samples about `level` over [from, to].
double Spread(const double *v, int from, int to, int sign, double level)
{
    if (to < from) return 0;
    double s = 0;
    for (int i = from; i <= to; ++i) s += (sign * v[i] - level) * (sign * v[i] - level);
    return std::sqrt(s / (to - from + 1));
}

// Fills one record; the work is done on sign x samples, so a negative pulse
// is analysed as a positive one and its levels get the sign back at the end.
bool Describe(const double *v, int n, const Run &r, int lo, int hi, double t0, double dt, PulseRec &p)
{
    int sg = r.sign;
    auto at = [&](int i) { return sg * v[i]; };
    int len = r.end - r.begin;
    double est = Mean(v, r.begin + len / 4, r.end - len / 4, sg);
    if (!(est > 0)) return false;
    // rise: back from the run to the last sample below 10 %, then forward
    int s0 = r.begin;
    while (s0 > lo && at(s0 - 1) > 0.1 * est) --s0;
    int m0 = s0, m1 = s0, m2 = s0;
    while (m0 < r.end && at(m0) < 0.1 * est) ++m0;
    m1 = m0;
    while (m1 < r.end && at(m1) < 0.5 * est) ++m1;
    m2 = m1;
    while (m2 < r.end && at(m2) < 0.9 * est) ++m2;
    // fall: forward from the run to the first sample at or below 10 %
    int e0 = r.end;
    while (e0 < hi && at(e0) > 0.1 * est) ++e0;
    if (e0 >= n) return false;
    int m6 = e0, m7 = e0, m8 = e0;
    while (m6 > m2 && at(m6 - 1) < 0.9 * est) --m6;
    m7 = m6;
    while (m7 < e0 && at(m7) > 0.5 * est) ++m7;
    if (m6 < m2) m6 = m2;
    int m9 = m2 + (m6 - m2) / 4, m10 = m2 + (m6 - m2) / 2, m11 = m2 + 3 * (m6 - m2) / 4;
    double front = Mean(v, m9, std::max(m10, m9 + 1), sg);
    double back = Mean(v, m10, std::max(m11 + 1, m10 + 1), sg);
    double amp = (front + back) / 2;
    // Overshoot: samples right after the 90 % rise point (before the plateau
    // windows) that stand above the plateau by more than five times its rms
    // spread, so that noise and rounding on a flat top are not taken for an
    // overshoot.
    double above = amp + 5 * Spread(v, m9, m11, sg, amp) + 1e-9 * std::fabs(amp);
    int m3 = m2;
    while (m3 < m9 && at(m3) <= above) ++m3;
    int m4 = m3, m5 = m3;
    double over = 0;
    if (m3 < m9) {
        m5 = m3;
        while (m5 < m6 && at(m5) > above) {
            if (at(m5) > at(m4)) m4 = m5;
            ++m5;
        }
        over = at(m4) - amp;
    } else {
        m3 = m4 = m5 = m2;
    }
    int m12 = m5;
    while (m12 < m6 && at(m12) > amp + over / 10) ++m12;

    p.amplitude = sg * amp;
    p.frontLevel = sg * front;
    p.backLevel = sg * back;
    p.duration = dt * (m7 - m1);
    p.start = t0 + dt * m1;
    p.end = t0 + dt * m7;
    p.rise = m2 == m0 ? dt : dt * (m2 - m0);
    p.fall = m8 == m6 ? dt : dt * (m8 - m6);
    p.overshootTime = over > 0 ? dt * (m5 - m3) : 0;
    p.overshootAmplitude = over > 0 ? sg * over : 0;
    int32_t marks[ZORVEX_PULSE_MARKS] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12};
    std::memcpy(p.marks, marks, sizeof marks);
    return true;
}

}  // namespace

ViStatus zv::AnalysePulseTrain(ViInt32 kind, const ViReal64 *samples, ViInt32 sampleCount, ViReal64 firstSampleTime,
                               ViReal64 interval, ViReal64 minWidth, ViReal64 positiveThreshold,
                               ViReal64 negativeThreshold, struct PulseRec *records, ViInt32 *count)
{
    if (!count) return ZORVEX_ERROR_NULL_POINTER;
    int capacity = *count;
    *count = 0;
    if (kind < 0 || kind > 2) return ZORVEX_ERROR_PARAMETER(1);
    if (!samples || !records) return ZORVEX_ERROR_NULL_POINTER;
    if (sampleCount < 3 || !(interval > 0) || capacity < 1) return VI_SUCCESS;
    int minSamples = std::max(1, static_cast<int>(std::ceil(minWidth / interval - 1e-9)));
    std::vector<Run> runs;
    if (kind != 1) runs = FindRuns(samples, sampleCount, positiveThreshold, +1, minSamples);
    if (kind != 0) {
        auto neg = FindRuns(samples, sampleCount, negativeThreshold, -1, minSamples);
        runs.insert(runs.end(), neg.begin(), neg.end());
        std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &c) { return a.begin < c.begin; });
    }
    int written = 0;
    for (size_t k = 0; k < runs.size() && written < capacity; ++k) {
        int lo = k > 0 ? runs[k - 1].end : 0;
        int hi = k + 1 < runs.size() ? runs[k + 1].begin : sampleCount;
        PulseRec rec{};
        if (Describe(samples, sampleCount, runs[k], lo, hi, firstSampleTime, interval, rec))
            records[written++] = rec;
    }
    *count = written;
    return VI_SUCCESS;
}
