// Speed of the program's own pulse analysis (pelq_AnalysPulse).
//
// Figure checked at the end of the run (median over repetitions): positive
// pulses in 2,097,152 samples holding 1000 pulses with a little noise,
// >= 100 M samples/s. Also shown, not checked: both kinds (two scans and a
// merge) on the same record.
#include "display/pelq_analys.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 2097152;
constexpr int kPulses = 1000;
constexpr double kDt = 1e-8;

// 1000 pulses of 2 V, 900 samples between their 50 % points, 20-sample edges,
// one every 2097 samples, with 5 mV rms of noise.
const std::vector<double> &Record() {
    static const std::vector<double> x = [] {
        std::vector<double> v(kSamples);
        std::mt19937 rng(2026);
        std::normal_distribution<double> noise(0.0, 0.005);
        const int period = kSamples / kPulses, edge = 20, plateau = 880;
        for (int k = 0; k < kSamples; ++k) {
            const int p = k % period - 100;  // each pulse rises 100 samples into its period
            double level = 0.0;
            if (p >= 0 && p < edge)
                level = 2.0 * p / edge;
            else if (p >= edge && p < edge + plateau)
                level = 2.0;
            else if (p >= edge + plateau && p < 2 * edge + plateau)
                level = 2.0 * (2 * edge + plateau - p) / edge;
            v[static_cast<size_t>(k)] = level + noise(rng);
        }
        return v;
    }();
    return x;
}

void Analyse(benchmark::State &state, int kind) {
    const std::vector<double> &x = Record();
    std::vector<PulseRec> records(2 * kPulses);
    int count = 0;
    for (auto _ : state) {
        count = pelq_AnalysPulse(kind, 0, x.data(), kSamples, kDt, 0.0, 10 * kDt, 0.0, 1.0, records.data(),
                                 static_cast<int>(records.size()));
        benchmark::DoNotOptimize(records.data());
    }
    if (count != kPulses)
        state.SkipWithError(("found " + std::to_string(count) + " pulses, not 1000").c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
}

void BM_OwnPulseAnalysis2M(benchmark::State &state) { Analyse(state, 0); }
void BM_OwnPulseAnalysis2M_BothKinds(benchmark::State &state) { Analyse(state, 2); }

BENCHMARK(BM_OwnPulseAnalysis2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_OwnPulseAnalysis2M_BothKinds)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Console output plus the median rate of the checked benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    double medianRealMs = 0;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                r.run_name.function_name == "BM_OwnPulseAnalysis2M")
                medianRealMs = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.medianRealMs <= 0)
        return 0;
    const double rate = kSamples / (reporter.medianRealMs * 1e-3) / 1e6;
    const bool pass = rate >= 100.0;
    std::printf("own pulse analysis, 2M samples, 1000 pulses: median %.2f ms = %.0f M samples/s (limit 100) %s\n",
                reporter.medianRealMs, rate, pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
