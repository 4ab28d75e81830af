// Acquisition on the bench: timing and completion (interrupt and polling
// style) on a virtual clock, trigger alignment, lines, signals through the
// analog path.
#include "tests/zorvex/bench_fixture.h"

#include <algorithm>
#include <chrono>
#include <numeric>

using namespace benchtest;

namespace {

// Records one completion-handler call: the session it was called with, the ready word it received,
// and the virtual time of the call.
struct Delivery {
    ViSession vi;
    ViInt16 word;
    double at;
};
// Cleared in Acquisition::SetUp, so each test starts with an empty log.
std::vector<Delivery> g_deliveries;
bool g_insidePoll = false;

// The handler checks that it runs only inside PollMarked, that is, from zorvex_sim_poll. A call
// made from Trigger or Ready_Q therefore fails the test.
void Handler(ViSession vi, ViInt16 word)
{
    g_deliveries.push_back({vi, word, g_now});
    EXPECT_TRUE(g_insidePoll) << "completion handler called outside the poll";
}

// The fixture's Advance calls zorvex_sim_poll without setting this flag. Any handler delivered
// through Advance would trip the check in Handler, and the tests that use Advance expect no
// delivery at all.
void PollMarked()
{
    g_insidePoll = true;
    zorvex_sim_poll();
    g_insidePoll = false;
}

// An empty vector gives 0/0, which is NaN. All callers pass non-empty records.
double Mean(const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

}  // namespace

// Runs the base SetUp first so the virtual clock and the reset simulator are in place before the
// session is opened on the default descriptor.
class Acquisition : public BenchTest {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        g_deliveries.clear();
        vi_ = Open();
    }
    ViSession vi_ = 0;
};

TEST_F(Acquisition, ProgramStartCompletesAfterTheRecordsDurationInPollingStyle)
{
    Setup(vi_, 0, 0, 7, 1e-6, 2, 16);  // 2048 samples of 1 us
    const double duration = 2048 * 1e-6;
    ASSERT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    ViInt16 word = 0;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    // From these checks, bit 0 of the ready word is input 0 complete, bit 1 (value 2) is input 1
    // complete, and 0x100 marks an armed record.
    EXPECT_EQ(word & 1, 0);
    EXPECT_NE(word & 0x100, 0) << "armed bit";
    std::vector<double> buf(2048);
    // Reading before completion reports NOT_READY rather than returning a partial or stale record.
    EXPECT_EQ(zorvex_ReadWaveform_Real(vi_, 0, nullptr, nullptr, 2048, buf.data(), nullptr), ZORVEX_ERROR_NOT_READY);

    // 0.9 of 2048 us is about 1843 us, which is short of the record's end. The next step brings
    // the total to 2048 us plus 1 ms.
    g_now += duration * 0.9;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 1, 0) << "complete before its duration";

    // the program waits the duration plus 1 ms, then asks
    g_now += duration * 0.1 + 0.001;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 1, 1);
    EXPECT_EQ(word & 2, 0) << "input 1 was not armed";
    double x0 = 0, spare = 0;
    ASSERT_EQ(zorvex_ReadWaveform_Real(vi_, 0, &x0, &spare, 2048, buf.data(), nullptr), VI_SUCCESS);
    // The first sample's time is -pretrigger times dt, here -16 times 1 us. The second output
    // receives the sample interval.
    EXPECT_DOUBLE_EQ(x0, -16 * 1e-6);
    EXPECT_DOUBLE_EQ(spare, 1e-6);
}

TEST_F(Acquisition, HandlerIsDeliveredOnceFromThePollAtTheCompletionTime)
{
    Setup(vi_, 1, 0, 7, 1e-6, 1, 16);
    const double armedAt = g_now;
    ASSERT_EQ(zorvex_Trigger(vi_, 1, Handler), VI_SUCCESS);
    double due = zorvex_sim_next_due();
    // With 1024 samples and an immediate trigger, completion falls 1023 sample intervals after
    // arming. The first sample is at the arming time and the last one 1023 dt later.
    EXPECT_NEAR(due, armedAt + 1023 * 1e-6, 1e-9);

    // One microsecond before the due time, a poll must deliver nothing.
    g_now = due - 1e-6;
    PollMarked();
    EXPECT_TRUE(g_deliveries.empty());
    // asking the ready word at the completion time completes the record but
    // leaves the handler to the poll
    g_now = due;
    ViInt16 word = 0;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 2, 2);
    EXPECT_TRUE(g_deliveries.empty());

    PollMarked();
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].vi, vi_);
    EXPECT_EQ(g_deliveries[0].word & 2, 2);
    // After a second poll the handler has still been called once, and an infinite next-due time
    // shows nothing is pending.
    PollMarked();
    EXPECT_EQ(g_deliveries.size(), 1u) << "delivered twice";
    EXPECT_TRUE(std::isinf(zorvex_sim_next_due()));
}

TEST_F(Acquisition, BothInputsArmedTogetherEachReportTheirCompletion)
{
    // Input 2 addresses both inputs in one call for the time base and the arming. The triggers are
    // still set per input.
    ASSERT_EQ(zorvex_ConfigTime(vi_, 2, 1e-8, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(vi_, 0, 7, 0, 0, 0, 0, 0), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(vi_, 1, 7, 0, 0, 0, 0, 0), VI_SUCCESS);
    ASSERT_EQ(zorvex_Trigger(vi_, 2, Handler), VI_SUCCESS);
    g_now += 1e-3;
    PollMarked();
    // One delivery is made per input. The ready word of the second delivery has both completion
    // bits set, because by then both records are done. 1 ms is far past the 1023 times 10 ns
    // record.
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[1].word & 3, 3);
}

TEST_F(Acquisition, StopDropsThePendingRecordAndItsHandler)
{
    Setup(vi_, 0, 0, 7, 1e-6, 1, 16);
    ASSERT_EQ(zorvex_Trigger(vi_, 0, Handler), VI_SUCCESS);
    ASSERT_EQ(zorvex_Stop(vi_, 0), VI_SUCCESS);
    EXPECT_TRUE(std::isinf(zorvex_sim_next_due()));
    Advance(1.0);
    EXPECT_TRUE(g_deliveries.empty());
    std::vector<double> buf(1024);
    // After Stop the read reports NOT_ARMED, which is distinct from NOT_READY.
    EXPECT_EQ(zorvex_ReadWaveform_Real(vi_, 0, nullptr, nullptr, 1024, buf.data(), nullptr), ZORVEX_ERROR_NOT_ARMED);
}

TEST_F(Acquisition, ClosedSessionGetsNoHandler)
{
    Setup(vi_, 0, 0, 7, 1e-6, 1, 16);
    ASSERT_EQ(zorvex_Trigger(vi_, 0, Handler), VI_SUCCESS);
    ASSERT_EQ(zorvex_close(vi_), VI_SUCCESS);
    Advance(1.0);
    EXPECT_TRUE(g_deliveries.empty());
    // Opening again after the close also checks that the descriptor accepts a new session.
    vi_ = Open();
}

// range is a range code, level is in volts, slope 0 is rising and slope 1 falling, and dt is the
// sample interval.
struct CrossingCase {
    int input;
    int sub;
    int range;
    double level;
    int slope;
    double dt;
    // Gives readable names to the parameters in gtest output.
    friend void PrintTo(const CrossingCase &c, std::ostream *os)
    {
        *os << "input " << c.input << " sub " << c.sub << " range " << c.range << " level " << c.level << " slope "
            << c.slope;
    }
};

class Crossing : public Acquisition, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(Crossing, TriggerPointLandsAtThePretriggerIndex)
{
    const CrossingCase c = GetParam();
    const int pretrig = 100;
    // The trigger source is sub + 1, so the crossing is detected on the same sub-channel that is
    // read back.
    Setup(vi_, c.input, c.sub, c.range, c.dt, 1, pretrig, c.sub + 1, c.level, c.slope);
    // arm at an odd moment so the crossing is not at the start of a period
    g_now += 0.37e-6;
    std::vector<double> v = Acquire(vi_, c.input, c.sub, 1024);
    // The crossing must fall between samples pretrig-1 and pretrig. On a rising edge the earlier
    // sample is below the level and the later at or above it; on a falling edge the reverse holds.
    if (c.slope == 0) {
        EXPECT_LT(v[pretrig - 1], c.level);
        EXPECT_GE(v[pretrig], c.level);
    } else {
        EXPECT_GT(v[pretrig - 1], c.level);
        EXPECT_LE(v[pretrig], c.level);
    }
}

// The cases cover both inputs, both sub-channels, both slopes, ranges 6, 7 and 8, and sample
// intervals from 10 to 50 ns.
INSTANTIATE_TEST_SUITE_P(Levels, Crossing,
                         ::testing::Values(CrossingCase{0, 0, 7, 0.1, 0, 1e-8}, CrossingCase{0, 0, 7, 1.0, 0, 1e-8}, CrossingCase{0, 0, 7, 1.0, 1, 1e-8},
                                           CrossingCase{0, 1, 7, 0.5, 0, 1e-8}, CrossingCase{1, 0, 7, 1.2, 0, 1e-8},
                                           CrossingCase{1, 0, 7, -0.5, 1, 2e-8}, CrossingCase{1, 1, 8, 0.0, 0, 1e-8},
                                           CrossingCase{0, 0, 6, 1.5, 0, 5e-8}));

TEST_F(Acquisition, LevelBeyondTheSignalNeverTriggers)
{
    Setup(vi_, 0, 0, 7, 1e-8, 1, 16, 1, 3.0, 0);  // the pulses reach 2 V only
    ASSERT_EQ(zorvex_Trigger(vi_, 0, Handler), VI_SUCCESS);
    // A level that is never crossed gives no due time. Ten seconds of polling deliver nothing, and
    // bits 0 and 4 (mask 0x11) of the ready word stay clear.
    EXPECT_TRUE(std::isinf(zorvex_sim_next_due()));
    Advance(10.0);
    EXPECT_TRUE(g_deliveries.empty());
    ViInt16 word = 0;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &word), VI_SUCCESS);
    EXPECT_EQ(word & 0x11, 0);
}

TEST_F(Acquisition, MasterDrivesTheSyncLineOfAnInputOnAnotherModule)
{
    ViSession other = Open("VXI0::3::INSTR");
    // slave: module 2, input 1, waits for TTL line 3
    ASSERT_EQ(zorvex_ConfigTime(other, 1, 1e-8, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(other, 1, 5, 0, 0, 0, 0, 3), VI_SUCCESS);
    ASSERT_EQ(zorvex_Trigger(other, 1, nullptr), VI_SUCCESS);
    EXPECT_TRUE(std::isinf(zorvex_sim_next_due())) << "a slave alone waits";
    // master: module 1, input 0, level crossing, drives TTL line 3
    ASSERT_EQ(zorvex_ConfigTime(vi_, 0, 1e-8, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(vi_, 0, 1, 1.0, 0, 0, 1, 3), VI_SUCCESS);
    g_now += 1e-6;
    ASSERT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    // No poll runs here. Ready_Q alone must report both records complete: input 0 in bit 0 of the
    // master and input 1 in bit 1 of the slave.
    g_now += 1.0;
    ViInt16 a = 0, b = 0;
    ASSERT_EQ(zorvex_Ready_Q(vi_, &a), VI_SUCCESS);
    ASSERT_EQ(zorvex_Ready_Q(other, &b), VI_SUCCESS);
    EXPECT_EQ(a & 1, 1);
    EXPECT_EQ(b & 2, 2);
    ASSERT_EQ(zorvex_close(other), VI_SUCCESS);
}

TEST_F(Acquisition, LinesFireAtOnceOnlyWhenSoConfigured)
{
    ASSERT_EQ(zorvex_ConfigTime(vi_, 0, 1e-8, 1, 16), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(vi_, 0, 6, 0, 0, 0, 0, 0), VI_SUCCESS);
    ASSERT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    EXPECT_TRUE(std::isinf(zorvex_sim_next_due()));
    // Before this call, arming with source 6 gives no due time. After it, the same arming becomes
    // due.
    zorvex_sim_set_line_at_once(8, 1);
    ASSERT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    EXPECT_TRUE(std::isfinite(zorvex_sim_next_due()));
}

TEST_F(Acquisition, PulseAmplitudeAndPeriodAsTheBenchMakesThem)
{
    Setup(vi_, 0, 0, 7, 1e-8, 1, 16);
    std::vector<double> v = Acquire(vi_, 0, 0, 1024);
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    EXPECT_NEAR(*hi, ZORVEX_SIM_PULSE_HIGH, 0.03);
    EXPECT_NEAR(*lo, ZORVEX_SIM_PULSE_LOW, 0.03);
    // rising crossings of 1 V are one period (200 samples) apart
    std::vector<int> rises;
    // This counts upward crossings of 1 V. At 10 ns per sample, 200 samples is 2 us, and a
    // one-sample tolerance allows for where the edges fall. At least four rises give three
    // intervals within the 1024 samples.
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 1.0 && v[i] >= 1.0) rises.push_back(int(i));
    ASSERT_GE(rises.size(), 4u);
    for (size_t k = 1; k < rises.size(); ++k) EXPECT_NEAR(rises[k] - rises[k - 1], 200, 1);
}

TEST_F(Acquisition, ClippingAtTheRangeLimits)
{
    Setup(vi_, 0, 0, 4, 1e-8, 1, 16);  // 2 V pulses on the 0.5 V range
    std::vector<double> v = Acquire(vi_, 0, 0, 1024);
    double hi = *std::max_element(v.begin(), v.end());
    // The clipped maximum sits just above the 0.5 V range, below 0.56 V. More than 200 samples
    // exactly equal to it show a flat plateau rather than a peak.
    EXPECT_GT(hi, 0.5);
    EXPECT_LT(hi, 0.56);
    long atTop = std::count(v.begin(), v.end(), hi);
    EXPECT_GT(atTop, 200) << "the plateau is flat at the clip level";
}

TEST_F(Acquisition, ClosedCouplingRemovesTheDirectComponent)
{
    for (int input : {0, 1}) {
        // The eleventh argument is the coupling: 0 here and 1 in the next Setup. Resetting the
        // clock to 200 s before each record makes both start at the same phase of the bench
        // signal, so the gap between the means comes only from the coupling.
        Setup(vi_, input, 0, 7, 1e-8, 1, 16, 7, 0, 0, 0);
        g_now = 200.0;
        std::vector<double> open = Acquire(vi_, input, 0, 1024);
        Setup(vi_, input, 0, 7, 1e-8, 1, 16, 7, 0, 0, 1);
        g_now = 200.0;
        std::vector<double> closed = Acquire(vi_, input, 0, 1024);
        // For the pulse input the direct component is the duty-cycle mean. For example, a low of 0
        // V, a high of 2 V and a width of a quarter of the period give 0 + 2 times 0.25 = 0.5 V.
        // For the other input it is the sine offset.
        double dc = input == 0 ? ZORVEX_SIM_PULSE_LOW + (ZORVEX_SIM_PULSE_HIGH - ZORVEX_SIM_PULSE_LOW) *
                                                            ZORVEX_SIM_PULSE_WIDTH / ZORVEX_SIM_PULSE_PERIOD
                               : ZORVEX_SIM_SINE_OFFSET;
        EXPECT_NEAR(Mean(open) - Mean(closed), dc, 0.02) << "input " << input;
    }
}

TEST_F(Acquisition, OffsetShiftsTheReading)
{
    // Both records start at 300 s on the same range, so their means should differ by the -0.75 V
    // offset, give or take 0.03.
    Setup(vi_, 1, 0, 6, 1e-8, 1, 16, 7, 0, 0, 0, 0.0);
    g_now = 300.0;
    double plain = Mean(Acquire(vi_, 1, 0, 1000));
    Setup(vi_, 1, 0, 6, 1e-8, 1, 16, 7, 0, 0, 0, -0.75);
    g_now = 300.0;
    double shifted = Mean(Acquire(vi_, 1, 0, 1000));
    EXPECT_NEAR(shifted - plain, -0.75, 0.03);
}

TEST_F(Acquisition, NoiseIsSmallButPresent)
{
    // With the external voltage set to 0 V the signal read is flat, so any spread comes only from
    // the noise. The noise must be present but below 0.1 V peak to peak.
    zorvex_sim_set_external_voltage(0, 0, 0.0);
    zorvex_sim_set_noise(0.35);
    Setup(vi_, 0, 0, 7, 1e-8, 1, 16);
    std::vector<double> v = Acquire(vi_, 0, 0, 1024);
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    EXPECT_LT(*lo, *hi) << "no noise at all";
    EXPECT_LT(*hi - *lo, 0.1);
}

TEST_F(Acquisition, ReadsInCodesGiveTheirMeans)
{
    zorvex_sim_set_external_voltage(0, 0, 0.0);
    Setup(vi_, 0, 0, 7, 2e-5, 1, 16);
    ASSERT_EQ(zorvex_Trigger(vi_, 0, nullptr), VI_SUCCESS);
    // 1024 samples of 20 us take 20.48 ms, so 30 ms later the record is due and the read completes
    // it without a poll.
    g_now += 0.03;
    std::vector<double> codes(1024);
    double mean = -1;
    ASSERT_EQ(zorvex_ReadWaveform_Int(vi_, 0, nullptr, nullptr, 1024, codes.data(), nullptr, &mean, nullptr),
              VI_SUCCESS);
    // The returned mean must be exactly the average of the codes returned, and at zero volts it
    // must lie within 1.5 codes of 512.
    EXPECT_NEAR(mean, 512, 1.5) << "zero volts on a calibrated path";
    EXPECT_DOUBLE_EQ(mean, Mean(codes));
}

TEST_F(Acquisition, SingleInputModeDoublesTheRecord)
{
    ASSERT_EQ(zorvex_ConfigMode(vi_, 0), VI_SUCCESS);
    // In mode 0, a record of 2049 K is too deep but 2048 K fits, and input 1 cannot be armed.
    // Switching to mode 2 leaves the existing 2048 K record too long, so arming fails.
    EXPECT_EQ(zorvex_ConfigTime(vi_, 0, 5e-9, 2049, 16), ZORVEX_ERROR_MEMORY_DEPTH);
    Setup(vi_, 0, 0, 7, 5e-9, 2048, 16);
    EXPECT_EQ(zorvex_Trigger(vi_, 1, nullptr), ZORVEX_ERROR_INPUT_MODE);
    std::vector<double> v = Acquire(vi_, 0, 0, 2048 * 1024);
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 2.0, 0.03);
    ASSERT_EQ(zorvex_ConfigMode(vi_, 2), VI_SUCCESS);
    EXPECT_EQ(zorvex_Trigger(vi_, 0, nullptr), ZORVEX_ERROR_MEMORY_DEPTH) << "record no longer fits";
}

TEST_F(Acquisition, GeneratorReplacesTheBenchSignal)
{
    double levels[4] = {-0.5, 0.75, 0, 0};
    ASSERT_EQ(zorvex_ConfigG(vi_, 3, 1, 2, 4e-6, levels), VI_SUCCESS);
    ZorvexSimGenerator g{};
    ASSERT_EQ(zorvex_sim_generator_state(0, &g), 0);
    EXPECT_TRUE(g.engaged);
    // Sampling the generator at 0.5 us and 2.5 us must give the first and second levels. Input 1
    // then reads exactly those two levels instead of the bench signal.
    EXPECT_NEAR(zorvex_sim_generator_volts(0, 0.5e-6), -0.5, 0.01);
    EXPECT_NEAR(zorvex_sim_generator_volts(0, 2.5e-6), 0.75, 0.01);
    Setup(vi_, 1, 0, 5, 1e-8, 1, 16);
    std::vector<double> v = Acquire(vi_, 1, 0, 1024);
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    EXPECT_NEAR(*lo, -0.5, 0.02);
    EXPECT_NEAR(*hi, 0.75, 0.02);
    ASSERT_EQ(zorvex_reset(vi_), VI_SUCCESS);
    ASSERT_EQ(zorvex_sim_generator_state(0, &g), 0);
    EXPECT_FALSE(g.engaged) << "reset switches the generator off";
}

TEST_F(Acquisition, ExternalVoltageReachesTheInput)
{
    zorvex_sim_set_external_voltage(0, 1, 7.5);
    Setup(vi_, 1, 1, 8, 1e-8, 1, 16);
    std::vector<double> v = Acquire(vi_, 1, 1, 1024);
    EXPECT_NEAR(Mean(v), 7.5, 0.15);
}

TEST_F(Acquisition, FrequencyIsQuantisedToTheMetersResolution)
{
    struct Case {
        int input;
        double fmax;
        int fast;
        double truth;
    };
    for (Case c : {Case{0, 5e5, 1, 5e5}, Case{1, 5e6, 1, 1e6}, Case{1, 5e6, 0, 1e6}, Case{0, 1e8, 1, 5e5},
                   Case{1, 0.0, 0, 1e6}}) {
        double f = -1;
        ASSERT_EQ(zorvex_MeasureF(vi_, c.input, 0, c.fmax, ViInt16(c.fast), &f), VI_SUCCESS);
        // The fast resolution is a reference divided by 32768, with the reference picked by the
        // fmax band, and the slow resolution is 1/16 of that. For example, fmax 5e6 gives
        // 12.5e6/32768, about 381.5 Hz fast or 23.8 Hz slow, and fmax 0 falls into the lowest
        // band, about 0.61 Hz.
        double fast = c.fmax >= 10e6 ? 100e6 / 32768 : c.fmax >= 1e6 ? 12.5e6 / 32768 : c.fmax >= 1e5 ? 2e6 / 32768 : c.fmax >= 1e4 ? 200e3 / 32768 : 20e3 / 32768;
        double res = c.fast ? fast : fast / 16;
        EXPECT_NEAR(f, c.truth, res / 2 + 1e-9);
        // The reading must lie within half a step of the truth and be a whole multiple of the
        // step.
        EXPECT_NEAR(std::remainder(f, res), 0.0, 1e-6 * res);
    }
    zorvex_sim_set_external_voltage(0, 0, 1.0);
    double f = -1;
    // A constant 1 V carries no frequency, so the measurement warns NO_SIGNAL and sets the result
    // to 0.
    EXPECT_EQ(zorvex_MeasureF(vi_, 0, 0, 5e5, 1, &f), ZORVEX_WARN_NO_SIGNAL);
    EXPECT_EQ(f, 0.0);
}

TEST_F(Acquisition, StroboscopicMeasurementNeverWritesPastTheBuffer)
{
    ASSERT_EQ(zorvex_ConfigInput(vi_, 0, 0, 1, 0, 7, 0.0, 1), VI_SUCCESS);
    ASSERT_EQ(zorvex_ConfigTrigger(vi_, 0, 1, 1.0, 0, 0, 0, 0), VI_SUCCESS);
    // The buffer holds 300 elements filled with -99, but only 256 points are requested, so
    // anything written past index 255 shows up. The requested 2.4 ns interval comes back as 2 ns,
    // and the returned fs must lie in (0, 1e8].
    std::vector<double> buf(300, -99.0);
    ViInt32 points = 256;
    double dt = 2.4e-9, fs = 0;
    ASSERT_EQ(zorvex_StrobMeasure(vi_, 0, 0, 1e-9, buf.data(), &points, &dt, &fs), VI_SUCCESS);
    EXPECT_EQ(points, 256);
    EXPECT_DOUBLE_EQ(dt, 2e-9);
    EXPECT_GT(fs, 0.0);
    EXPECT_LE(fs, 1e8);
    for (size_t i = 256; i < buf.size(); ++i) ASSERT_EQ(buf[i], -99.0) << "written past the buffer at " << i;
    EXPECT_NEAR(*std::max_element(buf.begin(), buf.begin() + 256), 2.0, 0.03);
}

TEST_F(Acquisition, SelfTestTakesBenchTimeNotRealTime)
{
    ViInt16 result = -1;
    char report[256] = "";
    double before = g_now;
    auto real0 = std::chrono::steady_clock::now();
    ASSERT_EQ(zorvex_self_test(vi_, &result, report), VI_SUCCESS);
    // The self test waits through the wait hook, so the virtual clock moves by 1 to 2 s while less
    // than half a real second passes.
    EXPECT_GE(g_now - before, 1.0);
    EXPECT_LE(g_now - before, 2.0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count(), 0.5);
    EXPECT_EQ(result, 0);
    EXPECT_NE(std::string(report).find("исправен"), std::string::npos) << report;

    // An injected self-test error must still fill the report with the faulty wording and leave a
    // positive result.
    zorvex_sim_inject_status("zorvex_self_test", ZORVEX_ERROR_SELF_TEST, 1);
    report[0] = '\0';
    EXPECT_EQ(zorvex_self_test(vi_, &result, report), ZORVEX_ERROR_SELF_TEST);
    EXPECT_NE(std::string(report).find("неисправен"), std::string::npos) << "the report still comes";
    EXPECT_GT(result, 0);
}

TEST_F(Acquisition, PulseAnalysisFindsTheBenchPulses)
{
    Setup(vi_, 0, 0, 7, 1e-8, 1, 16);
    std::vector<double> v = Acquire(vi_, 0, 0, 1024);
    struct Rec {
        double amplitude, frontLevel, backLevel, duration, start, end, rise, fall, overshootTime, overshootAmplitude;
        int32_t marks[13];
    };
    // Rec mirrors the library's pulse-record layout, and the static_assert keeps its size matching
    // so the reinterpret_cast reads whole records.
    static_assert(sizeof(Rec) == ZORVEX_PULSE_RECORD_SIZE);
    std::vector<Rec> recs(10);
    ViInt32 count = 10;
    EXPECT_EQ(zorvex_AnalizImpuls(0, v.data(), 1024, 0.0, 1e-8, 1e-7, 1.0, -1.0,
                                  reinterpret_cast<struct PulseRec *>(recs.data()), &count),
              VI_SUCCESS);
    // On entry count is the capacity, and on exit it is the number of pulses found. Every mark is
    // a sample index inside the record, and marks 0 to 2 and 6 to 8 must be non-decreasing.
    ASSERT_GE(count, 4);
    for (int k = 0; k < count; ++k) {
        const Rec &r = recs[size_t(k)];
        EXPECT_NEAR(r.amplitude, 2.0, 0.03);
        EXPECT_NEAR(r.duration, ZORVEX_SIM_PULSE_WIDTH, 2e-8);
        EXPECT_NEAR(r.rise, ZORVEX_SIM_PULSE_EDGE, 2e-8);
        for (int m : r.marks) {
            EXPECT_GE(m, 0);
            EXPECT_LT(m, 1024);
        }
        EXPECT_LE(r.marks[0], r.marks[1]);
        EXPECT_LE(r.marks[1], r.marks[2]);
        EXPECT_LE(r.marks[6], r.marks[7]);
        EXPECT_LE(r.marks[7], r.marks[8]);
    }
    ViInt32 one = 1;
    EXPECT_EQ(zorvex_AnalizImpuls(0, v.data(), 1024, 0.0, 1e-8, 1e-7, 1.0, -1.0,
                                  reinterpret_cast<struct PulseRec *>(recs.data()), &one),
              VI_SUCCESS);
    EXPECT_EQ(one, 1) << "capacity respected";
    ViInt32 none = 10;
    // A first argument of 1 looks for negative pulses, and the bench signal has none.
    EXPECT_EQ(zorvex_AnalizImpuls(1, v.data(), 1024, 0.0, 1e-8, 1e-7, 1.0, -1.0,
                                  reinterpret_cast<struct PulseRec *>(recs.data()), &none),
              VI_SUCCESS);
    EXPECT_EQ(none, 0) << "no negative pulses";
}
