// A record of 2,097,152 samples in volts, side by side with a plain copy of a
// buffer of the same size. The bench digitises a record into volts when it
// completes, so the read alone is a copy of those volts (CopyOutCompletedRecord);
// CompleteAndReadVolts measures what a program waits for: the completion of
// an armed record and its read.
#include "platform/zorvex/zorvex.h"
#include "platform/zorvex/zorvex_sim.h"

#include <benchmark/benchmark.h>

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

void CopyOutCompletedRecord(benchmark::State &state)
{
    ViSession vi = PrepareRecord();
    std::vector<double> buf(kSamples);
    double x0 = 0;
    for (auto _ : state) {
        ViStatus st = zorvex_ReadWaveform_Real(vi, 0, &x0, nullptr, kSamples, buf.data(), nullptr);
        if (st != VI_SUCCESS) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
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
    for (auto _ : state) {
        zorvex_Trigger(vi, 0, nullptr);
        g_now = zorvex_sim_next_due();
        zorvex_sim_poll();
        zorvex_Ready_Q(vi, &word);
        if (!(word & 1) || zorvex_ReadWaveform_Real(vi, 0, &x0, nullptr, kSamples, buf.data(), nullptr) != VI_SUCCESS)
            state.SkipWithError("the record did not complete or the read failed");
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * kSamples * int64_t(sizeof(double)));
    zorvex_close(vi);
}

// The cost of completing a record: the bench digitises both sub-channels.
void CompleteRecord(benchmark::State &state)
{
    ViSession vi = PrepareRecord();
    zorvex_ConfigInput(vi, 0, 1, 1, 0, 7, 0.0, 1);
    ViInt16 word = 0;
    for (auto _ : state) {
        zorvex_Trigger(vi, 0, nullptr);
        g_now = zorvex_sim_next_due();
        zorvex_Ready_Q(vi, &word);
        benchmark::DoNotOptimize(word);
    }
    state.SetItemsProcessed(state.iterations() * kSamples * 2);
    zorvex_close(vi);
}

}  // namespace

BENCHMARK(CompleteRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(CompleteAndReadVolts)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyOutCompletedRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
