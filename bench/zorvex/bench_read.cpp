// A record of 2,097,152 samples: its synthesis by the bench, its read in
// volts, and both as a program waits for them, each beside its anchor timed
// in the same iteration: a plain copy of as many doubles as the record has
// samples (ratio_to_copy, the median over the iterations). The bench keeps a
// record's ADC codes, so the read in volts looks each code up in the record's
// readings table (CopyOutCompletedRecord); CompleteRecord is the synthesis
// alone (both sub-channels); CompleteAndReadVolts is the completion of an
// armed record and its read. PlainCopy is the anchor on its own.
#include "platform/zorvex/zorvex.h"
#include "platform/zorvex/zorvex_sim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSamples = 2048 * 1024;
double g_now = 10.0;
double Now() { return g_now; }

// One module in single-input mode with a complete record of kSamples.
ViSession PrepareRecord()
{
    zorvex_sim_set_clock(Now);
    zorvex_sim_bench_default(1);
    ViSession vi = 0;
    if (zorvex_init("VXI0::2::INSTR", 1, 1, &vi) != VI_SUCCESS) return 0;
    zorvex_ConfigMode(vi, 0);
    zorvex_ConfigInput(vi, 0, 0, 1, 0, 7, 0.0, 1);
    zorvex_ConfigInput(vi, 0, 1, 0, 0, 7, 0.0, 1);
    zorvex_ConfigTime(vi, 0, 5e-9, kSamples / 1024, 16);
    zorvex_ConfigTrigger(vi, 0, 7, 0.0, 0, 0, 0, 0);
    zorvex_Trigger(vi, 0, nullptr);
    g_now = zorvex_sim_next_due();
    zorvex_sim_poll();
    return vi;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Times `work` as the benchmark's iteration and, outside the benchmark's
// time, a copy of `anchorSamples` doubles after each; the medians of both and
// of their ratio as counters.
template <class Work> void AgainstCopy(benchmark::State &state, size_t anchorSamples, Work work)
{
    std::vector<double> from(anchorSamples, 1.25), to(anchorSamples, 0.0);
    std::vector<double> workMs, copyMs, ratios;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const auto done = Clock::now();
        state.PauseTiming();
        const auto copyStart = Clock::now();
        std::memcpy(to.data(), from.data(), anchorSamples * sizeof(double));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto copyDone = Clock::now();
        workMs.push_back(ms(start, done));
        copyMs.push_back(ms(copyStart, copyDone));
        ratios.push_back(workMs.back() / copyMs.back());
        state.ResumeTiming();
    }
    state.counters["median_ms"] = Median(workMs);
    state.counters["anchor_copy_ms"] = Median(copyMs);
    state.counters["ratio_to_copy"] = Median(ratios);
}

void CopyOutCompletedRecord(benchmark::State &state)
{
    ViSession vi = PrepareRecord();
    std::vector<double> buf(kSamples);
    double x0 = 0;
    AgainstCopy(state, kSamples, [&] {
        ViStatus st = zorvex_ReadWaveform_Real(vi, 0, &x0, nullptr, kSamples, buf.data(), nullptr);
        if (st != VI_SUCCESS) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    });
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * kSamples * int64_t(sizeof(double)));
    zorvex_close(vi);
}

void PlainCopy(benchmark::State &state)
{
    std::vector<double> src(kSamples, 1.25), dst(kSamples);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kSamples * sizeof(double));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * kSamples * int64_t(sizeof(double)));
}

// Arming, completion (the bench digitises the record) and the read in volts.
void CompleteAndReadVolts(benchmark::State &state)
{
    ViSession vi = PrepareRecord();
    std::vector<double> buf(kSamples);
    double x0 = 0;
    ViInt16 word = 0;
    AgainstCopy(state, kSamples, [&] {
        zorvex_Trigger(vi, 0, nullptr);
        g_now = zorvex_sim_next_due();
        zorvex_sim_poll();
        zorvex_Ready_Q(vi, &word);
        if (!(word & 1) || zorvex_ReadWaveform_Real(vi, 0, &x0, nullptr, kSamples, buf.data(), nullptr) != VI_SUCCESS)
            state.SkipWithError("the record did not complete or the read failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    });
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * kSamples * int64_t(sizeof(double)));
    zorvex_close(vi);
}

// The cost of completing a record: the bench digitises both sub-channels
// (the anchor copies as many doubles as both hold samples).
void CompleteRecord(benchmark::State &state)
{
    ViSession vi = PrepareRecord();
    zorvex_ConfigInput(vi, 0, 1, 1, 0, 7, 0.0, 1);
    ViInt16 word = 0;
    AgainstCopy(state, 2 * size_t(kSamples), [&] {
        zorvex_Trigger(vi, 0, nullptr);
        g_now = zorvex_sim_next_due();
        zorvex_Ready_Q(vi, &word);
        benchmark::DoNotOptimize(word);
    });
    state.SetItemsProcessed(state.iterations() * kSamples * 2);
    zorvex_close(vi);
}

}  // namespace

BENCHMARK(CompleteRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(CompleteAndReadVolts)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOutCompletedRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
