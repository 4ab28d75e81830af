// The analog paths answer a calibration as the technological mode runs it:
// coarse loops and step searches on the zero and gain DAC codes, driven by
// the mean ADC code of 1024 samples, reach the zero and full-scale codes.
#include "tests/zorvex/bench_fixture.h"

#include <cmath>
#include <ostream>

using namespace benchtest;

namespace {

// Full-scale volts of range indices 0 to 10; the generator applies each one as +u and as -u.
constexpr double kRangeVolts[11] = {0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50};
// Generator range for each input range; indices 8 to 10 reuse generator ranges 3 to 5.
constexpr int kGenRangeOfRange[11] = {0, 0, 0, 1, 2, 3, 4, 5, 3, 4, 5};
constexpr int kZero[2] = {512, 128};
// Target mean code at +u, by sub-channel and range, read together with kZero[sub] as the 0 V
// target; sub-channel 1 on range 7 spans 128 to 245.
constexpr int kFull[2][11] = {{1000, 1000, 1000, 1010, 1010, 985, 1010, 990, 1000, 1000, 1000},
                              {1010, 1010, 1010, 1010, 1010, 940, 940, 245, 245, 245, 245}};

// One channel under calibration: its input, sub-channel, the working code
// pairs and mean pair indexed by input number.
struct Channel {
    ViSession vi;
    int own, sub;
    uint16_t zero[2] = {2048, 2048};
    uint16_t gain[2] = {2048, 2048};
    double mean[2] = {0, 0};
    int other() const { return 1 - own; }
    // On sub-channel 0 both inputs are loaded, triggered and read together, so every search moves
    // the pair.
    bool ob() const { return sub == 0; }
};

// Loads the codes, triggers, reads 1024 samples and leaves their mean in c.mean; returns the first
// negative status, else the status of the last read.
ViStatus Measure(Channel &c, int step, int gainArg)
{
    ViStatus st = zorvex_CapCod(c.vi, step, gainArg, ViInt16(c.own), ViInt16(c.sub), c.zero[c.own], c.gain[c.own]);
    if (st < 0) return st;
    if (c.ob() && (st = zorvex_CapCod(c.vi, step, gainArg, ViInt16(c.other()), 0, c.zero[c.other()],
                                      c.gain[c.other()])) < 0)
        return st;
    if ((st = zorvex_Trigger(c.vi, ViInt16(c.ob() ? 2 : c.own), nullptr)) < 0) return st;
    g_now += 0.03;
    std::vector<double> buf(1024);
    // Only the mean is kept; sub-channel 0 uses the first sample and mean slots, sub-channel 1 the
    // second.
    st = zorvex_ReadWaveform_Int(c.vi, ViInt16(c.own), nullptr, nullptr, 1024, c.ob() ? buf.data() : nullptr,
                                 c.ob() ? nullptr : buf.data(), c.ob() ? &c.mean[c.own] : nullptr,
                                 c.ob() ? nullptr : &c.mean[c.own]);
    if (st < 0 || !c.ob()) return st;
    return zorvex_ReadWaveform_Int(c.vi, ViInt16(c.other()), nullptr, nullptr, 1024, buf.data(), nullptr,
                                   &c.mean[c.other()], nullptr);
}

// The step search: move the searched codes against the mean until it has
// crossed the target `reversals` times, then apply the best of the last ten.
int Search(Channel &c, int initStep, uint16_t *searched, int reversals, int target, int budget)
{
    const int gainFlag = searched == c.gain;
    int inputs[2] = {c.own, c.other()};
    int count = c.ob() ? 2 : 1;
    // left starts at reversals+1 with last at -1, so the first measurement uses up the extra count
    // and left reaches 0 after exactly `reversals` direction changes.
    int16_t step[2] = {0, 0}, left[2] = {0, 0}, last[2] = {-1, -1};
    step[c.own] = int16_t(initStep);
    // Without sub-channel 0 the other step is 0, so that input never moves; Measure gets initStep,
    // or twice it for a pair.
    step[c.other()] = c.ob() ? int16_t(initStep) : 0;
    uint16_t codes[2][10] = {};
    // Means start at twice the target, so unfilled slots lie `target` away and, with targets of
    // 100 or more, fail the 100-code test below.
    double means[2][10];
    for (auto &row : means)
        for (double &m : row) m = 2.0 * target;
    // Each pass divides the step by 20; steps of 1 and 5 both give 0, so only one pass runs.
    do {
        for (int k = 0; k < count; ++k) {
            left[inputs[k]] = int16_t(reversals + 1);
            last[inputs[k]] = -1;
        }
        do {
            ViStatus st = Measure(c, step[0] + step[1], gainFlag);
            if (st < 0) return st;
            for (int k = 0; k < count; ++k) {
                int i = inputs[k];
                for (int h = 0; h < 9; ++h) {
                    codes[i][h] = codes[i][h + 1];
                    means[i][h] = means[i][h + 1];
                }
                codes[i][9] = searched[i];
                means[i][9] = c.mean[i];
            }
            for (int k = 0; k < count; ++k) {
                int i = inputs[k];
                if (!left[i]) continue;
                int dir = target > c.mean[i] ? 1 : 0;
                if (dir != last[i]) --left[i];
                last[i] = int16_t(dir);
            }
            for (int k = 0; k < count; ++k) {
                int i = inputs[k];
                // The mean falls as codes rise, so a mean below target lowers the code: with
                // target 512, mean 509 and step 1, code 2040 becomes 2039.
                if (left[i]) searched[i] = uint16_t(target > c.mean[i] ? searched[i] - step[i] : searched[i] + step[i]);
                // Stepping below 0 wraps the unsigned code above 4095, so leaving the 12-bit range
                // at either end returns -1.
                if (searched[i] > 4095) return -1;
            }
            --budget;
        } while (step[0] + step[1] != 0 && left[0] + left[1] != 0 && int16_t(budget) > 0);
        step[0] = int16_t(step[0] / 20);
        step[1] = int16_t(step[1] / 20);
        --budget;
    } while (step[0] + step[1] != 0 && budget > 0);
    // If the own input still has reversals left, returns minus the counts left on both inputs.
    if (left[c.own] != 0) return -(left[0] + left[1]);
    int best = -1;
    // The closest recorded mean within 100 codes wins; on a tie the older entry stays.
    for (int h = 0; h < 10; ++h) {
        double d = std::fabs(means[c.own][h] - target);
        if (d < 100 && (best < 0 || d < std::fabs(means[c.own][best] - target))) best = h;
    }
    if (best < 0) return -2;
    searched[c.own] = codes[c.own][best];
    // Remeasures to load the chosen code, then restores its recorded mean, so c.mean matches that
    // code and not the new reading.
    ViStatus st = Measure(c, initStep, gainFlag);
    if (st < 0) return st;
    c.mean[c.own] = means[c.own][best];
    return 0;
}

// Shifts each measured zero code by the code error, for up to five passes: zero 2048, mean 500 and
// target 512 give 2036. Stops once every error rounds up to under 4; a failed ASSERT_EQ returns
// from this helper only.
void CoarseZero(Channel &c, int z)
{
    for (int pass = 0; pass < 5; ++pass) {
        ASSERT_EQ(Measure(c, 1, 0), VI_SUCCESS);
        bool done = true;
        for (int i : {c.own, c.other()}) {
            if (i != c.own && !c.ob()) continue;
            c.zero[i] = uint16_t(int(std::ceil(c.zero[i] - (z - c.mean[i]))));
            done = done && std::fabs(std::ceil(z - c.mean[i])) < 4.0;
        }
        if (done) return;
    }
}

// Scales each gain code by 1 - 11(f - mean)/(f - z): with f 1000, z 512 and mean 990, code 2048
// becomes ceil(1586.4) = 1587. Stopping early needs a mean in [f, f+1); otherwise all five passes
// run and Search refines.
void CoarseGain(Channel &c, int z, int f)
{
    for (int pass = 0; pass < 5; ++pass) {
        ASSERT_EQ(Measure(c, 1, 1), VI_SUCCESS);
        bool done = true;
        for (int i : {c.own, c.other()}) {
            if (i != c.own && !c.ob()) continue;
            c.gain[i] = uint16_t(int(std::ceil(c.gain[i] * (1 - 11.0 * (f - c.mean[i]) / (f - z)))));
            done = done && std::fabs(std::ceil(f - c.mean[i])) < 0.5;
        }
        if (done) return;
    }
}

struct CalCase {
    int input, sub, range;
    friend void PrintTo(const CalCase &c, std::ostream *os)
    {
        *os << "input " << c.input << " sub " << c.sub << " range " << c.range;
    }
};

}  // namespace

class Calibration : public BenchTest, public ::testing::WithParamInterface<CalCase> {};

TEST_P(Calibration, ZeroAndGainSearchesConverge)
{
    const CalCase p = GetParam();
    zorvex_sim_set_noise(0.35);
    Channel c{Open(), p.input, p.sub};
    // g is the generator range; z and f are the 0 V and full-scale targets for this sub-channel
    // and range.
    const int r = p.range, g = kGenRangeOfRange[r], z = kZero[p.sub], f = kFull[p.sub][r];
    const double u = kRangeVolts[r];
    ASSERT_EQ(zorvex_ConfigMode(c.vi, 2), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTime(c.vi, ViInt16(c.ob() ? 2 : c.own), 2e-5, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigG(c.vi, ViInt16(g), 2, 0, 0.0, nullptr), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigInput(c.vi, ViInt16(c.own), ViInt16(c.sub), 1, 0, ViInt16(r), 0.0, 1), VI_SUCCESS);
    if (c.ob()) {
        ASSERT_EQ(zorvex_CapCod(c.vi, 1, 1, ViInt16(c.other()), 0, 2048, 2048), VI_SUCCESS);
    }
    ASSERT_EQ(zorvex_CTTrigger(c.vi, ViInt16(c.ob() ? 2 : c.own)), VI_SUCCESS);

    // zero code
    ASSERT_EQ(zorvex_CapUG(c.vi, 0, ViInt16(g), 0.0), VI_SUCCESS);
    CoarseZero(c, z);
    ASSERT_EQ(Search(c, 1, c.zero, 4, z, 1000), 0);
    EXPECT_NEAR(c.mean[c.own], z, 1.0);
    // The gain search and the -u check run only for ranges 0 to 7; ranges 8 to 10 check the zero
    // code alone.
    if (r < 8) {
        // gain code at full scale, then the zero code once more
        ASSERT_EQ(zorvex_CapUG(c.vi, 0, ViInt16(g), u), VI_SUCCESS);
        CoarseGain(c, z, f);
        ASSERT_EQ(Search(c, 5, c.gain, 1, f, 2000), 0);
        ASSERT_EQ(Search(c, 1, c.gain, 1, f, 1000), 0);
        EXPECT_NEAR(c.mean[c.own], f, 1.5);
        ASSERT_EQ(zorvex_CapUG(c.vi, 0, ViInt16(g), 0.0), VI_SUCCESS);
        ASSERT_EQ(Search(c, 1, c.zero, 1, z, 100), 0);
        EXPECT_NEAR(c.mean[c.own], z, 1.0);
        // the negative test voltage answers on the other side of the zero code
        ASSERT_EQ(zorvex_CapUG(c.vi, 0, ViInt16(g), -u), VI_SUCCESS);
        ASSERT_EQ(Measure(c, 1, 1), VI_SUCCESS);
        // At -u the mean should lie as far below z as f lies above it: z 512, f 1000 and mean 24
        // give -488/488 = -1.
        double ratio = (c.mean[c.own] - z) / (f - z);
        EXPECT_NEAR(ratio, -1.0, 0.05);
    }
    double truthZero = 0, truthGain = 0;
    // The simulator's true codes for this path; the found zero code must be within 6 codes of it,
    // and the gain code within 3%.
    ASSERT_EQ(zorvex_sim_path_truth(0, c.own, c.sub, r, &truthZero, &truthGain), 0);
    EXPECT_NEAR(c.zero[c.own], truthZero, 6.0);
    if (r < 8) {
        EXPECT_NEAR(c.gain[c.own], truthGain, 0.03 * truthGain);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Calibration,
                         ::testing::Values(CalCase{0, 0, 0}, CalCase{1, 0, 3}, CalCase{0, 0, 5}, CalCase{1, 0, 7},
                                           CalCase{0, 1, 7}, CalCase{1, 1, 7}, CalCase{0, 0, 10}, CalCase{1, 1, 9}));
