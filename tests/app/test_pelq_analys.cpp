// The program's own pulse analysis and step-response analysis on small
// synthetic records: clean pulses, narrow pulses, a pulse cut by the record's
// end, overshoot, both kinds in time order, the capacity, inverse polarity,
// steps held at the record's ends, and arguments that find nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "display/pelq_analys.h"

namespace {

// Sample interval and first-sample time: a result at sample k is expected at kT0 + kDt * k, e.g.
// sample 54 at 1.54e-6 s.
constexpr double kDt = 1e-8;
constexpr double kT0 = 1e-6;
constexpr int kEdge = 7;  // samples of a linear edge, 0 to 100 %

// Where one synthetic pulse crosses half its height, found on the samples.
struct Geometry {
    double height;
    // Both stay -1 where no crossing is found, as for a pulse cut by the record's end.
    int start50, end50;  // first sample beyond half height, first sample back within it
};

// A record of n samples at a base level with trapezoid pulses laid on it.
struct Record {
    // Samples, all starting at the base level; Pulse writes base + value, so every height is
    // relative to base.
    std::vector<double> x;
    double base;
    // One Geometry per Pulse call, in call order rather than time order.
    std::vector<Geometry> pulses;

    explicit Record(int n, double baseLevel = 0.0) : x(static_cast<size_t>(n), baseLevel), base(baseLevel) {}

    // Rise over kEdge samples from `at`, `plateau` samples at base + height, fall
    // over kEdge samples; a pulse that reaches the end is cut there.
    Record &Pulse(int at, int plateau, double height) {
        // Example: Pulse(50, 93, 2.0) rises over samples 50..57, holds 2.0 through 150 and falls
        // to 0 at 157; half height 1.0 is first exceeded at 54 (8/7) and regained at 154, so
        // start50 = 54 and end50 = 154.
        const int n = static_cast<int>(x.size());
        // Writes past the end are dropped, which is how a pulse gets cut.
        auto set = [&](int k, double v) {
            if (k < n)
                x[static_cast<size_t>(k)] = base + v;
        };
        for (int i = 0; i <= kEdge; ++i)
            set(at + i, height * i / kEdge);
        for (int i = 1; i < plateau; ++i)
            set(at + kEdge + i, height);
        for (int i = 0; i <= kEdge; ++i)
            set(at + kEdge + plateau + i, height * (kEdge - i) / kEdge);
        Geometry g{height, -1, -1};
        // The scan stops at the fall's last sample or the record's end; end50 is taken only after
        // the rise's top and stays -1 when the fall is cut off.
        for (int k = at; k < n && k <= at + 2 * kEdge + plateau; ++k) {
            const bool beyond = std::fabs(x[static_cast<size_t>(k)] - base) > std::fabs(height) / 2;
            if (g.start50 < 0 && beyond)
                g.start50 = k;
            else if (g.start50 >= 0 && g.end50 < 0 && !beyond && k > at + kEdge)
                g.end50 = k;
        }
        pulses.push_back(g);
        return *this;
    }
    int n() const { return static_cast<int>(x.size()); }
};

// Output records filled with a byte pattern, to see which ones were written.
template <class Rec = PulseRec>
Rec Sentinel() {
    Rec r;
    // Every byte is set, padding included, so a byte-wise compare with a fresh sentinel shows any
    // write.
    std::memset(&r, 0x5A, sizeof r);
    return r;
}

template <class Rec>
bool Untouched(const Rec &r) {
    // True only if r still matches a fresh sentinel byte for byte.
    const Rec s = Sentinel<Rec>();
    return std::memcmp(&r, &s, sizeof r) == 0;
}

// Checks one record against its trapezoid: levels equal the height, start and end sit at the
// half-height samples, rise and fall lie between 5 and 7 sample intervals, there is no overshoot,
// and all 13 marks fall inside the record in edge order.
void ExpectPulseMatches(const PulseRec &r, const Geometry &g, int n) {
    EXPECT_NEAR(r.amplitude, g.height, 1e-9);
    EXPECT_NEAR(r.frontLevel, g.height, 1e-9);
    EXPECT_NEAR(r.backLevel, g.height, 1e-9);
    EXPECT_NEAR(r.start, kT0 + kDt * g.start50, 1e-15);
    EXPECT_NEAR(r.end, kT0 + kDt * g.end50, 1e-15);
    EXPECT_NEAR(r.duration, kDt * (g.end50 - g.start50), 1e-15);
    // 10-90 % of a kEdge-sample ramp; the rise's 90 % mark is the sample after
    // the first one beyond 90 %, so the rise reads up to one sample longer.
    EXPECT_GE(r.rise, kDt * (kEdge - 2) - 1e-15);
    EXPECT_LE(r.rise, kDt * kEdge + 1e-15);
    EXPECT_GE(r.fall, kDt * (kEdge - 2) - 1e-15);
    EXPECT_LE(r.fall, kDt * kEdge + 1e-15);
    EXPECT_EQ(r.overshootTime, 0.0);
    EXPECT_EQ(r.overshootAmplitude, 0.0);
    for (int i = 0; i < 13; ++i) {
        EXPECT_GE(r.marks[i], 0) << "mark " << i;
        EXPECT_LT(r.marks[i], n) << "mark " << i;
    }
    EXPECT_LE(r.marks[MARK_RISE10], r.marks[MARK_RISE50]);
    EXPECT_LE(r.marks[MARK_RISE50], r.marks[MARK_RISE90]);
    EXPECT_LE(r.marks[MARK_FALL90], r.marks[MARK_FALL50]);
    EXPECT_LE(r.marks[MARK_FALL50], r.marks[MARK_FALL10]);
    EXPECT_LE(r.marks[MARK_QUARTER], r.marks[MARK_MIDDLE]);
    EXPECT_LE(r.marks[MARK_MIDDLE], r.marks[MARK_THREE_QUARTER]);
}

// One table row: the record, the kind (0 positive, 1 negative, 2 both, as the rows use them), the
// minimum width in samples, which the test turns into seconds, the output capacity and which Pulse
// calls should be reported.
struct PulseCase {
    std::string name;
    std::function<Record()> record;
    int kind = 0;
    int minWidthSamples = 3;
    int capacity = 10;
    std::vector<int> expected;  // indices into the record's pulses, in the order listed
};

void PrintTo(const PulseCase &c, std::ostream *os) { *os << c.name; }

class PulseTable : public ::testing::TestWithParam<PulseCase> {};

TEST_P(PulseTable, FindsThePulsesInTimeOrderWithTheirLevelsAndTimes) {
    const PulseCase &c = GetParam();
    const Record rec = c.record();
    // One slot more than the capacity, all sentinels; the extra slot shows whether the analysis
    // writes past its capacity.
    std::vector<PulseRec> out(static_cast<size_t>(c.capacity) + 1, Sentinel());
    // After the record come polarity 0, the minimum width in seconds, zero level 0.0 and threshold
    // U of 1.0.
    const int count = pelq_AnalysPulse(c.kind, 0, rec.x.data(), rec.n(), kDt, kT0, kDt * c.minWidthSamples, 0.0,
                                       1.0, out.data(), c.capacity);
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    for (int j = 0; j < count; ++j) {
        SCOPED_TRACE("record " + std::to_string(j));
        ExpectPulseMatches(out[static_cast<size_t>(j)], rec.pulses[static_cast<size_t>(c.expected[j])], rec.n());
    }
    EXPECT_TRUE(Untouched(out[static_cast<size_t>(c.capacity)])) << "nothing past the capacity";
}

// NarrowPulseSkipped: Pulse(10, 2, 2.0) is 9 samples wide at half height (14 to 23), under the
// 20-sample minimum, so only the second pulse counts. In StillHighAtTheEnd the second fall would
// start at 237, past 200 samples.
INSTANTIATE_TEST_SUITE_P(
    OwnAnalysis, PulseTable,
    ::testing::Values(
        PulseCase{"CleanPulse", [] { return Record(200).Pulse(50, 93, 2.0); }, 0, 3, 10, {0}},
        PulseCase{"CleanPulseWithNoMinimumWidth", [] { return Record(200).Pulse(50, 93, 2.0); }, 0, 0, 10, {0}},
        PulseCase{"NarrowPulseSkipped", [] { return Record(200).Pulse(10, 2, 2.0).Pulse(60, 60, 2.0); }, 0, 20, 10,
                  {1}},
        PulseCase{"NarrowPulseKeptBelowItsWidth", [] { return Record(200).Pulse(10, 2, 2.0).Pulse(60, 60, 2.0); }, 0,
                  3, 10, {0, 1}},
        PulseCase{"StillHighAtTheEndNotReported", [] { return Record(200).Pulse(20, 60, 2.0).Pulse(150, 80, 2.0); },
                  0, 3, 10, {0}},
        PulseCase{"NegativePulseNotAPositiveOne", [] { return Record(200).Pulse(50, 60, -2.0); }, 0, 3, 10, {}},
        PulseCase{"NegativeKind", [] { return Record(200).Pulse(20, 40, 2.0).Pulse(110, 40, -2.0); }, 1, 3, 10, {1}},
        PulseCase{"BothKindsInTimeOrder",
                  [] { return Record(300).Pulse(20, 40, -2.0).Pulse(110, 40, 2.0).Pulse(200, 40, -2.0); }, 2, 3, 10,
                  {0, 1, 2}},
        PulseCase{"CapacityStopsTheScan",
                  [] { return Record(300).Pulse(10, 40, 2.0).Pulse(100, 40, 2.0).Pulse(190, 40, 2.0); }, 0, 3, 2,
                  {0, 1}},
        PulseCase{"CapacityOfBothKinds", [] { return Record(300).Pulse(20, 40, -2.0).Pulse(110, 40, 2.0); }, 2, 3, 1,
                  {0}}),
    [](const ::testing::TestParamInfo<PulseCase> &info) { return info.param.name; });

// The rise is rewritten to peak at 2.5 V on sample 47, then falls 0.125 per sample to 2.0 on
// sample 51; the plateau gives the amplitude, and the overshoot is the 0.5 V above it.
TEST(OwnPulseAnalysis, OvershootIsMeasuredAboveThePlateauLine) {
    // Rise to 2.5 V, back to the 2 V plateau over four samples.
    Record rec(200);
    rec.Pulse(40, 100, 2.0);
    const int at = 40;
    for (int i = 0; i <= kEdge; ++i)
        rec.x[at + i] = 2.5 * i / kEdge;
    for (int i = 1; i <= 4; ++i)
        rec.x[at + kEdge + i] = 2.5 - 0.125 * i;
    PulseRec r = Sentinel();
    ASSERT_EQ(pelq_AnalysPulse(0, 0, rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, &r, 1), 1);
    EXPECT_NEAR(r.amplitude, 2.0, 1e-12);
    const int m3 = r.marks[MARK_OVER_START], m4 = r.marks[MARK_OVER_PEAK], m5 = r.marks[MARK_OVER_END];
    // Samples from the overshoot's start mark up to its end mark are above 2.0; the end sample is
    // not.
    ASSERT_LT(m3, m5);
    for (int k = m3; k < m5; ++k)
        EXPECT_GT(rec.x[k], 2.0) << k << ": the overshoot covers samples above the plateau";
    EXPECT_LE(rec.x[m5], 2.0);
    EXPECT_EQ(m4, at + kEdge) << "the peak";
    EXPECT_NEAR(r.overshootAmplitude, 0.5, 1e-12);
    EXPECT_NEAR(r.overshootTime, kDt * (m5 - m3), 1e-18);
    // The settled mark is at or after the overshoot's end, on a sample within 0.05 V of the
    // plateau, with every sample before it above 2.05 V.
    const int m12 = r.marks[MARK_SETTLED];
    EXPECT_GE(m12, m5);
    EXPECT_LE(rec.x[m12], 2.0 + 0.05);
    for (int k = m5; k < m12; ++k)
        EXPECT_GT(rec.x[k], 2.05);
}

// The same shape mirrored to -2.5 V and read as kind 1: amplitude and overshoot come out negative,
// while the overshoot time stays positive.
TEST(OwnPulseAnalysis, ANegativeOvershootCarriesTheSign) {
    Record rec(200);
    rec.Pulse(40, 100, -2.0);
    for (int i = 0; i <= kEdge; ++i)
        rec.x[40 + i] = -2.5 * i / kEdge;
    for (int i = 1; i <= 4; ++i)
        rec.x[40 + kEdge + i] = -2.5 + 0.125 * i;
    PulseRec r = Sentinel();
    ASSERT_EQ(pelq_AnalysPulse(1, 0, rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, &r, 1), 1);
    EXPECT_NEAR(r.amplitude, -2.0, 1e-12);
    EXPECT_NEAR(r.overshootAmplitude, -0.5, 1e-12);
    EXPECT_GT(r.overshootTime, 0.0);
}

// Polarity 1 with a zero level argument of 0.0: the 2 V idle level becomes the zero, so the dips
// read -2.0, and the first dip's half-height crossings at 84 and 131 give its start and end.
TEST(OwnPulseAnalysis, InversePolarityMeasuresTheDipsFromTheIdleLevel) {
    // Resting at +2 V with two dips to 0 V.
    Record rec(300, 2.0);
    rec.Pulse(80, 40, -2.0).Pulse(190, 40, -2.0);
    std::vector<PulseRec> out(4, Sentinel());
    const int count = pelq_AnalysPulse(0, 1, rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, out.data(), 4);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(pelq_ZeroLevel(), 2.0, 1e-12) << "the idle level is the new zero";
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(out[j].amplitude, -2.0, 1e-12);
        EXPECT_NEAR(out[j].start, kT0 + kDt * rec.pulses[j].start50, 1e-15);
        EXPECT_NEAR(out[j].end, kT0 + kDt * rec.pulses[j].end50, 1e-15);
    }
    EXPECT_TRUE(Untouched(out[2]));
}

// A flat zero record has no first pulse, so nothing is reported.
TEST(OwnPulseAnalysis, InversePolarityWithNoFirstPulseFindsNothing) {
    Record rec(200);
    PulseRec r = Sentinel();
    EXPECT_EQ(pelq_AnalysPulse(0, 1, rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, &r, 1), 0);
}

// Base and zero level are both 0.5 V: the pulse reaches 2.5 V, yet its amplitude reads 2.0 because
// levels are taken from the zero level, which pelq_ZeroLevel then reports.
TEST(OwnPulseAnalysis, ZeroLevelShiftsTheTestsAndStaysForTheMarks) {
    Record rec(200, 0.5);
    rec.Pulse(50, 60, 2.0);
    PulseRec r = Sentinel();
    ASSERT_EQ(pelq_AnalysPulse(0, 0, rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.5, 1.0, &r, 1), 1);
    EXPECT_NEAR(r.amplitude, 2.0, 1e-12) << "relative to the zero level";
    EXPECT_DOUBLE_EQ(pelq_ZeroLevel(), 0.5);
}

// One argument set that must yield no record; n can be shorter than the 200-sample record and U is
// the threshold argument.
struct NothingCase {
    std::string name;
    int kind, polarity, n;
    double dt, U;
    int capacity;
};

void PrintTo(const NothingCase &c, std::ostream *os) { *os << c.name; }

class FindsNothing : public ::testing::TestWithParam<NothingCase> {};

// Each case runs on one 2 V pulse at sample 50 with a 3-sample minimum width; a zero return and
// three untouched slots mean nothing was written, even where capacity is 2.
TEST_P(FindsNothing, GivesNoRecordAndWritesNone) {
    const NothingCase &c = GetParam();
    Record rec(200);
    rec.Pulse(50, 60, 2.0);
    std::vector<PulseRec> out(3, Sentinel());
    EXPECT_EQ(pelq_AnalysPulse(c.kind, c.polarity, rec.x.data(), c.n, c.dt, kT0, 3e-8, 0.0, c.U, out.data(),
                               c.capacity),
              0);
    for (const PulseRec &r : out)
        EXPECT_TRUE(Untouched(r));
}

// TooFewForAFall passes 60 samples: the pulse passes half height at 54, but its fall starts at
// 117, so it never ends inside them.
INSTANTIATE_TEST_SUITE_P(
    OwnAnalysis, FindsNothing,
    ::testing::Values(NothingCase{"NoSamples", 0, 0, 0, kDt, 1.0, 2}, NothingCase{"OneSample", 0, 0, 1, kDt, 1.0, 2},
                      NothingCase{"TooFewForAFall", 0, 0, 60, kDt, 1.0, 2},
                      NothingCase{"ZeroThreshold", 0, 0, 200, kDt, 0.0, 2},
                      NothingCase{"NegativeThreshold", 2, 0, 200, kDt, -1.0, 2},
                      NothingCase{"ZeroThresholdInverse", 0, 1, 200, kDt, 0.0, 2},
                      NothingCase{"NoSampleInterval", 0, 0, 200, 0.0, 1.0, 2},
                      NothingCase{"NoCapacity", 0, 0, 200, kDt, 1.0, 0},
                      NothingCase{"NoCapacityBothKinds", 2, 0, 200, kDt, 1.0, 0},
                      NothingCase{"UnknownKind", 3, 0, 200, kDt, 1.0, 2},
                      NothingCase{"UnknownPolarity", 0, 2, 200, kDt, 1.0, 2}),
    [](const ::testing::TestParamInfo<NothingCase> &info) { return info.param.name; });

// --- Step-response analysis -------------------------------------------------------------------

EdgeRec EdgeSentinel() { return Sentinel<EdgeRec>(); }

// Pulse(60, 500, 2.0) rises at 64 and never falls within 200 samples; the last sample closes it as
// a trailing edge one sample long, and the record must read the same after the call.
TEST(StepResponse, AStepHeldToTheEndGivesALeadingAndATrailingEdge) {
    Record rec(200);
    rec.Pulse(60, 500, 2.0);  // still high at the last sample
    const std::vector<double> before = rec.x;
    std::vector<EdgeRec> edges(4, EdgeSentinel());
    ASSERT_EQ(pelq_AnalysTranse(rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, edges.data(), 4), 2);
    EXPECT_EQ(rec.x, before) << "the ends are restored";
    EXPECT_EQ(edges[0].kind, 0);
    EXPECT_NEAR(edges[0].level, 2.0, 1e-12);
    EXPECT_NEAR(edges[0].time, kT0 + kDt * rec.pulses[0].start50, 1e-15);
    EXPECT_GT(edges[0].transition, 0.0);
    EXPECT_GE(edges[0].settling, edges[0].transition) << "settled no sooner than the rise ends";
    EXPECT_EQ(edges[1].kind, 1);
    EXPECT_NEAR(edges[1].level, 2.0, 1e-12);
    EXPECT_NEAR(edges[1].time, kT0 + kDt * (rec.n() - 1), 1e-15) << "the record's end";
    EXPECT_NEAR(edges[1].transition, kDt, 1e-18) << "a one-sample fall";
    EXPECT_TRUE(Untouched(edges[2]));
}

// A level held from sample 0 gets a leading edge at sample 1, right after the first sample, and a
// trailing edge at sample 100 where 0 V begins; sample 0 stays at -2 V.
TEST(StepResponse, ALevelHeldFromTheStartIsClosedByTheFirstSample) {
    Record rec(200, 0.0);
    for (int k = 0; k < 100; ++k)
        rec.x[k] = -2.0;
    std::vector<EdgeRec> edges(4, EdgeSentinel());
    ASSERT_EQ(pelq_AnalysTranse(rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, edges.data(), 4), 2);
    EXPECT_EQ(edges[0].kind, 0);
    EXPECT_NEAR(edges[0].level, -2.0, 1e-12);
    EXPECT_NEAR(edges[0].time, kT0 + kDt, 1e-15) << "the step right after the first sample";
    EXPECT_EQ(edges[1].kind, 1);
    EXPECT_NEAR(edges[1].time, kT0 + kDt * 100, 1e-15);
    EXPECT_DOUBLE_EQ(rec.x[0], -2.0);
}

// The positive pulse is laid first, so rec.pulses[1] is the earlier negative one; edges come out
// in time order, both of its edges before both of the positive pulse's.
TEST(StepResponse, PulsesOfBothSignsGiveFourEdgesInTimeOrder) {
    Record rec(300);
    rec.Pulse(150, 40, 2.0).Pulse(30, 40, -2.0);
    std::vector<EdgeRec> edges(6, EdgeSentinel());
    ASSERT_EQ(pelq_AnalysTranse(rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, edges.data(), 6), 4);
    const int kinds[4] = {0, 1, 0, 1};
    const double levels[4] = {-2.0, -2.0, 2.0, 2.0};
    const int times[4] = {rec.pulses[1].start50, rec.pulses[1].end50, rec.pulses[0].start50,
                             rec.pulses[0].end50};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edges[i].kind, kinds[i]);
        EXPECT_NEAR(edges[i].level, levels[i], 1e-12);
        EXPECT_NEAR(edges[i].time, kT0 + kDt * times[i], 1e-15);
    }
}

// Capacity 3 for four edges: the second pulse gives only its leading edge at sample 154, and slot
// 3 is not written.
TEST(StepResponse, TheCapacityCutsTheLastPulseToItsLeadingEdge) {
    Record rec(300);
    rec.Pulse(30, 40, 2.0).Pulse(150, 40, 2.0);
    std::vector<EdgeRec> edges(4, EdgeSentinel());
    ASSERT_EQ(pelq_AnalysTranse(rec.x.data(), rec.n(), kDt, kT0, 3 * kDt, 0.0, 1.0, edges.data(), 3), 3);
    EXPECT_EQ(edges[2].kind, 0);
    EXPECT_NEAR(edges[2].time, kT0 + kDt * rec.pulses[1].start50, 1e-15);
    EXPECT_TRUE(Untouched(edges[3]));
}

// Each case scans a window of the same record given by offset and n: samples 0..39 before the
// pulse, an empty window, two plateau samples at 100, or the whole record with zero U or zero
// capacity.
TEST(StepResponse, NothingFoundOrNothingToScanLeavesTheEdgesUntouched) {
    struct Case {
        const char *name;
        int offset, n, capacity;
        double U;
    };
    Record rec(200);
    rec.Pulse(50, 60, 2.0);
    for (const Case &c : {Case{"flat part", 0, 40, 4, 1.0}, Case{"no samples", 100, 0, 4, 1.0},
                          Case{"two samples", 100, 2, 4, 1.0}, Case{"zero threshold", 0, 200, 4, 0.0},
                          Case{"no capacity", 0, 200, 0, 1.0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double> before = rec.x;
        std::vector<EdgeRec> edges(2, EdgeSentinel());
        EXPECT_EQ(pelq_AnalysTranse(rec.x.data() + c.offset, c.n, kDt, kT0, 3 * kDt, 0.0, c.U, edges.data(),
                                    c.capacity),
                  0);
        EXPECT_EQ(rec.x, before) << "no sample outside the range is written";
        for (const EdgeRec &e : edges)
            EXPECT_TRUE(Untouched(e));
    }
}

}  // namespace
