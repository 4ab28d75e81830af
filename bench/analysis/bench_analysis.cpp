// Speed of the analysis commands on records of 2,097,152 samples, headless
// (user-interface core without a view), as the Analysis menu runs them.
//
// Figures (medians over repetitions; see the closing notes of the work):
//   spectrum window, 2 channels x 2M, compute and plot: <= 120 ms, and within
//     1.5x two bare FFTW real-to-complex transforms of 2M measured in the
//     same run (BM_SpectrumWindowOverBare alternates the two in each iteration);
//   "Определение частоты", 4 channels x 2M: <= 250 ms;
//   mean, median, standard deviation and AC/DC of one 2M record: <= 40 ms together.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "app/startup.h"
#include "app/telvik.h"
#include "display/fft.h"
#include "display/gp_analysis.h"
#include "platform/analysis/analysis.h"
#include "platform/uil/uil_test.h"
#include "ui/telvik_uir.h"

namespace {

constexpr int kSamples = 2097152;
constexpr double kDt = 1e-8;

// A 1 MHz sine on an offset with a little noise.
void FillSignal(double *y, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (int i = 0; i < n; ++i)
        y[i] = 0.5 + 1.5 * std::sin(2 * std::numbers::pi * 1e6 * kDt * i) + noise(rng);
}

// The program's panels loaded on the headless core, and `channels` selected
// channels of 2M samples each, shown and active.
void SetUpProgram(int channels) {
    static bool registered = false;
    UilTestReset();
    UilTestFailOnUnexpectedPopup(false);
    if (!registered) {
        UilRegisterEmbeddedPanelFiles();
        RegisterAllCallbacks();
        registered = true;
    }
    ResetFrameState();
    MainPanel = LoadPanel(0, "telvik.uir", P);
    MainMenuBar = LoadMenuBar(MainPanel, "telvik.uir", MOSCR);
    Init_FFT();
    DOSC.npoints[TimeSlot()] = kSamples;
    DOSC.dt[TimeSlot()] = kDt;
    DOSC.nSel = channels;
    for (int j = 0; j < channels; ++j) {
        InputState *in = &DOSC.inputs[j / 2][j % 2];
        ChannelRec *ch = &DOSC.channels[j / 2][j % 2][0];
        ch->inp = RefOf(in);
        ch->sub = 0;
        ch->show = ch->active = 1;
        ch->colour = 0xffff00;
        in->buf[0] = NewSampleBuffer(kSamples);
        FillSignal(SampleBuffer(in->buf[0]), kSamples, 17u + j);
        DOSC.selChannels[j] = RefOf(ch);
    }
}

void Medians(benchmark::internal::Benchmark *b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
}

// Two bare transforms of 2M samples (plan made once, outside the timing).
struct BareTransforms {
    double *in = fftw_alloc_real(kSamples);
    fftw_complex *out = fftw_alloc_complex(kSamples / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kSamples, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    double *records[2];
    BareTransforms() {
        for (int j = 0; j < 2; ++j) {
            records[j] = fftw_alloc_real(kSamples);
            FillSignal(records[j], kSamples, 17u + j);
        }
    }
    ~BareTransforms() {
        for (double *r : records)
            fftw_free(r);
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    void Run() {
        for (double *r : records)
            fftw_execute_dft_r2c(plan, r, out);
        benchmark::DoNotOptimize(out[1][0]);
    }
};

void BM_BareR2C_2x2M(benchmark::State &state) {
    BareTransforms bare;
    for (auto _ : state)
        bare.Run();
}
BENCHMARK(BM_BareR2C_2x2M)->Apply(Medians);

double Milliseconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The spectrum window against the bare transforms, alternating in every
// iteration so that both see the same load of the machine; the counters are
// the medians of both and of their ratio over the iterations.
void BM_SpectrumWindowOverBare_2x2M(benchmark::State &state) {
    SetUpProgram(2);
    UilTestMenu(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    BareTransforms bare;
    std::vector<double> spectrumMs, bareMs, ratios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bare.Run();
        bareMs.push_back(Milliseconds(start));
        start = std::chrono::steady_clock::now();
        PostFFT(0);
        spectrumMs.push_back(Milliseconds(start));
        ratios.push_back(spectrumMs.back() / bareMs.back());
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["spectrum_ms"] = median(spectrumMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_SpectrumWindowOverBare_2x2M)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The spectrum window's computation and plotting of two shown channels.
void BM_SpectrumWindow_2x2M(benchmark::State &state) {
    SetUpProgram(2);
    UilTestMenu(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);   // plans and buffers made once
    for (auto _ : state)
        PostFFT(0);
    state.counters["lines"] = FftLineCount();
}
BENCHMARK(BM_SpectrumWindow_2x2M)->Apply(Medians);

// "Определение частоты" on four active shown channels, popup included.
void BM_Frequency_4x2M(benchmark::State &state) {
    SetUpProgram(4);
    MGRCallback(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, nullptr, MainPanel);
    for (auto _ : state)
        MGRCallback(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, nullptr, MainPanel);
}
BENCHMARK(BM_Frequency_4x2M)->Apply(Medians);

// Mean, median, standard deviation and AC/DC of one record, as the four menu
// commands compute them.
void BM_Statistics_1x2M(benchmark::State &state) {
    std::vector<double> y(kSamples);
    FillSignal(y.data(), kSamples, 5);
    double a = 0, b = 0;
    Median(y.data(), kSamples, &a);   // the scratch copy made once
    for (auto _ : state) {
        Mean(y.data(), kSamples, &a);
        Median(y.data(), kSamples, &a);
        StdDev(y.data(), kSamples, &a, &b);
        ACDCEstimator(y.data(), kSamples, &a, &b);
        benchmark::DoNotOptimize(a + b);
    }
}
BENCHMARK(BM_Statistics_1x2M)->Apply(Medians);

}  // namespace

BENCHMARK_MAIN();
