// The bench's records against its own signals: without noise every sample
// holds what the sub-channel reads for the input's signal at that sample's
// time, whatever the interval (whole, fractional or no repeat of the signal
// per sample), range, coupling, offset and generator form; with noise the
// samples scatter around those readings by the bench's noise, new in every
// record and every sub-channel.
#include "tests/zorvex/bench_fixture.h"

#include <algorithm>
#include <numeric>

using namespace benchtest;

namespace {

struct SignalCase {
    const char *what;
    int mode;       // channel mode (0 single input 0, 2 both)
    int input, sub, range, coupling;
    double offset, dt;
    int lengthK;
    int genForm;    // 0: the bench signal; otherwise the generator drives the inputs
    double genPeriod;
    double external;  // NaN: none
    friend void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.what; }
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class Signals : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        vi_ = Open();
    }

    void Configure(const SignalCase &c)
    {
        ASSERT_EQ(zorvex_ConfigMode(vi_, static_cast<ViInt16>(c.mode)), VI_SUCCESS);
        if (!std::isnan(c.external)) zorvex_sim_set_external_voltage(0, c.input, c.external);
        if (c.genForm) {
            double levels[4] = {-0.5, 0.75, 0.2, -0.1};
            ASSERT_EQ(zorvex_ConfigG(vi_, 3, 1, static_cast<ViInt16>(c.genForm), c.genPeriod, levels), VI_SUCCESS);
        }
        Setup(vi_, c.input, c.sub, c.range, c.dt, c.lengthK, 16, 7, 0, 0, c.coupling, c.offset);
    }

    // Arms at clock time `at` (bench time at - 100) and reads the record, in
    // volts or in codes.
    std::vector<double> RecordAt(const SignalCase &c, double at, bool codes)
    {
        g_now = at;
        EXPECT_EQ(zorvex_Trigger(vi_, static_cast<ViInt16>(c.input), nullptr), VI_SUCCESS);
        g_now = zorvex_sim_next_due();
        const int n = c.lengthK * 1024;
        std::vector<double> v(static_cast<size_t>(n));
        double *ob = c.sub == 0 ? v.data() : nullptr, *cb = c.sub == 1 ? v.data() : nullptr;
        ViStatus st = codes ? zorvex_ReadWaveform_Int(vi_, c.input, nullptr, nullptr, n, ob, cb, nullptr, nullptr)
                            : zorvex_ReadWaveform_Real(vi_, c.input, nullptr, nullptr, n, ob, cb);
        EXPECT_EQ(st, VI_SUCCESS);
        return v;
    }

    ViSession vi_ = 0;
};

class NoiseFree : public Signals, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(NoiseFree, EverySampleIsTheReadingOfTheSignalAtItsTime)
{
    const SignalCase c = GetParam();
    Configure(c);
    // an odd moment, so the record does not start at the start of a period
    const double at = 100.0 + 0.37e-6 + 1.3e-9;
    const double armTime = at - 100.0;
    std::vector<double> v = RecordAt(c, at, false);
    double lo = v[0], hi = v[0], worst = 0;
    long mismatches = 0;
    for (size_t n = 0; n < v.size(); ++n) {
        const double want = zorvex_sim_reading_at(0, c.input, c.sub, armTime + double(n) * c.dt);
        if (v[n] != want) {
            ++mismatches;
            worst = std::max(worst, std::fabs(v[n] - want));
        }
        lo = std::min(lo, v[n]);
        hi = std::max(hi, v[n]);
    }
    // A sample right at a code boundary may fall on the other side; nothing more.
    EXPECT_LE(mismatches, long(v.size() / 10000)) << "of " << v.size();
    EXPECT_LE(worst, 0.02 * (hi - lo) + 1e-12);
    if (std::isnan(c.external)) {
        EXPECT_LT(lo, hi) << "the signal should change over the record";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NoiseFree,
    ::testing::Values(
        SignalCase{"pulse, 200 samples a period", 2, 0, 0, 7, 0, 0.0, 1e-8, 64, 0, 0, kNone},
        SignalCase{"pulse clipped on the 0.25 V range, 3/200 period a sample", 2, 0, 0, 3, 0, 0.0, 3e-8, 64, 0, 0, kNone},
        SignalCase{"pulse, CB closed, 7/200 period a sample", 2, 0, 1, 8, 1, 0.0, 7e-8, 64, 0, 0, kNone},
        SignalCase{"sine with offset, 13/100 period a sample", 2, 1, 0, 7, 0, 0.3, 1.3e-7, 64, 0, 0, kNone},
        SignalCase{"sine, CB closed", 2, 1, 1, 7, 1, 0.0, 2e-8, 64, 0, 0, kNone},
        SignalCase{"sine clipped on the 1 V range, longest interval", 2, 1, 0, 5, 0, 0.0, 655.35e-6, 64, 0, 0, kNone},
        SignalCase{"generator three-level, period with no repeat of the grid", 2, 1, 0, 5, 0, 0.0, 1e-8, 64, 4,
                   1e-6 * 1.4142135623730951, kNone},
        SignalCase{"generator square, short record", 2, 0, 1, 7, 0, 0.0, 1e-8, 1, 2, 4e-6, kNone},
        SignalCase{"pulse in single-input mode, 2 M samples at 5 ns", 0, 0, 0, 7, 0, 0.0, 5e-9, 2048, 0, 0, kNone},
        SignalCase{"external DC", 2, 1, 1, 8, 0, 0.0, 1e-8, 16, 0, 0, 1.234}));

// Noise-free and noisy records of the same grid (armed at the same bench time).
TEST_F(Signals, NoiseScattersTheCodesAndIsNewInEveryRecordAndSubChannel)
{
    const SignalCase c{"pulse", 2, 0, 0, 7, 0, 0.0, 1e-8, 1024, 0, 0, kNone};
    Configure(c);
    ASSERT_EQ(zorvex_ConfigInput(vi_, 0, 1, 1, 0, 7, 0.0, 1), VI_SUCCESS);
    const double at = 100.0 + 0.41e-6;
    const std::vector<double> clean = RecordAt(c, at, true);
    zorvex_sim_set_noise(0.35);
    const std::vector<double> first = RecordAt(c, at, true);
    const std::vector<double> second = RecordAt(c, at, true);
    const int n = c.lengthK * 1024;
    std::vector<double> other(static_cast<size_t>(n));  // the CB sub-channel of the second record
    ASSERT_EQ(zorvex_ReadWaveform_Int(vi_, 0, nullptr, nullptr, n, nullptr, other.data(), nullptr, nullptr), VI_SUCCESS);
    zorvex_sim_set_noise(0);
    const std::vector<double> otherClean = RecordAt(SignalCase{"", 2, 0, 1, 7, 0, 0.0, 1e-8, 1024, 0, 0, kNone}, at, true);

    auto deviation = [](const std::vector<double> &noisy, const std::vector<double> &exact) {
        std::vector<int> d(noisy.size());
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<int>(noisy[i] - exact[i]);
        return d;
    };
    const std::vector<int> d1 = deviation(first, clean), d2 = deviation(second, clean),
                           d3 = deviation(other, otherClean);
    for (const auto *d : {&d1, &d2, &d3}) {
        double sum = 0, square = 0;
        for (int x : *d) {
            sum += x;
            square += double(x) * x;
        }
        const double mean = sum / double(d->size()), rms = std::sqrt(square / double(d->size()));
        EXPECT_LT(std::fabs(mean), 0.5);
        EXPECT_GT(rms, 0.25) << "noise of 0.35 codes rms should show";
        EXPECT_LT(rms, 0.7);
        auto [lo, hi] = std::minmax_element(d->begin(), d->end());
        EXPECT_GE(*lo, -3);
        EXPECT_LE(*hi, 3);
    }
    // The same deviations at the same place twice is what a repeating noise
    // shows; independent noise gives equal deviations about half of the time.
    auto sameShare = [](const std::vector<int> &a, const std::vector<int> &b, size_t lag) {
        size_t same = 0, total = a.size() - lag;
        for (size_t i = 0; i < total; ++i) same += a[i + lag] == b[i];
        return double(same) / double(total);
    };
    for (size_t lag : {size_t(200), size_t(2048), size_t(4096), size_t(65536), size_t(131072), size_t(1) << 19})
        EXPECT_LT(sameShare(d1, d1, lag), 0.8) << "the noise repeats after " << lag << " samples";
    EXPECT_LT(sameShare(d1, d2, 0), 0.8) << "two records have the same noise";
    EXPECT_LT(sameShare(d2, d3, 0), 0.8) << "two sub-channels have the same noise";
}

TEST_F(Signals, NoiseAveragesOutOnADirectVoltage)
{
    const SignalCase c{"external DC", 2, 1, 0, 7, 0, 0.0, 1e-8, 1024, 0, 0, 1.0};
    Configure(c);
    zorvex_sim_set_noise(0.35);
    std::vector<double> means;
    for (int k = 0; k < 3; ++k) {
        std::vector<double> v = RecordAt(c, g_now + 1e-3, true);
        means.push_back(std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()));
    }
    auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    EXPECT_LT(*hi - *lo, 0.005) << "the mean of a million noisy codes should not wander";
}

}  // namespace
