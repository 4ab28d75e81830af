// Speed of the analysis commands on records of 2,097,152 samples, headless
// (user-interface core without a view), as the Analysis menu runs them.
//
// Each figure of the spectrum window is a ratio to an anchor measured in the
// same run, alternating with it in every iteration so that both see the same
// load of the machine (medians over the repetitions, 9 unless
// --benchmark_repetitions says otherwise):
//   BM_SpectrumOverSamePlan: the window's spectra of 2 x 2M (PostFFT) over
//     two bare FFTW real-to-complex transforms by the same (estimated) plan,
//     with background measuring off: <= 1.15;
//   BM_FirstSpectrumOverBare: the first spectrum in a fresh process over bare
//     FFTW in a fresh process, plan and arrays included: <= 1.2;
//   BM_MeasuredSpectrumOverMeasuredBare: the spectra once the background
//     measurement has given its plan (the first repetition waits for it, up to
//     a minute) over two bare transforms by FFTW_MEASURE's plan: <= 1.3;
//   BM_FirstSpectrumKeptCacheOverNone: the first spectrum in a fresh process
//     with a sound cache that holds the measured plan of its length over the
//     first spectrum in a fresh process without a cache: <= 1.0.
// The program prints the median ratios at the end. Measured plans go to a
// temporary cache folder, removed at the end.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/telvik.h"
#include "display/fft.h"
#include "display/gp_analysis.h"
#include "platform/analysis/analysis.h"
#include "platform/uil/uil_test.h"
#include "ui/telvik_uir.h"

extern char **environ;

namespace {

constexpr int kSamples = 2097152;
constexpr double kDt = 1e-8;
constexpr double kMeasureWaitSeconds = 900;
constexpr char kCacheFlag[] = "--cache=";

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

void OpenSpectrumWindow() {
    UilTestMenu(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    UilTestDrain();
}

void Medians(benchmark::internal::Benchmark *b) {
    b->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
}

double Milliseconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

double MedianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Ratios of every repetition by figure, for the summary at the end.
std::map<std::string, std::vector<double>> &AllRatios() {
    static std::map<std::string, std::vector<double>> ratios;
    return ratios;
}

// The medians of one repetition as counters, its ratio kept for the summary.
void Report(benchmark::State &state, const char *figure, const std::vector<double> &spectrumMs,
            const std::vector<double> &anchorMs, const std::vector<double> &ratios) {
    state.counters["spectrum_ms"] = MedianOf(spectrumMs);
    state.counters["anchor_ms"] = MedianOf(anchorMs);
    state.counters["ratio"] = MedianOf(ratios);
    AllRatios()[figure].push_back(MedianOf(ratios));
}

// Two records of 2M samples and a plan for them (made once, outside the
// timing), by the given planner flags.
struct BareTransforms {
    double *in = fftw_alloc_real(kSamples);
    fftw_complex *out = fftw_alloc_complex(kSamples / 2 + 1);
    fftw_plan plan = nullptr;
    double *records[2];
    explicit BareTransforms(unsigned flags) {
        plan = fftw_plan_dft_r2c_1d(kSamples, in, out, flags | FFTW_PRESERVE_INPUT);
        for (int j = 0; j < 2; ++j) {
            records[j] = fftw_alloc_real(kSamples);
            FillSignal(records[j], kSamples, 17u + j);
        }
    }
    ~BareTransforms() {
        for (double *r : records)
            fftw_free(r);
        if (plan != nullptr)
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

// Alternates the spectrum window and the bare transforms in every iteration.
void SpectrumAgainst(benchmark::State &state, BareTransforms &bare, const char *figure) {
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
    Report(state, figure, spectrumMs, bareMs, ratios);
}

void BM_BareR2C_2x2M(benchmark::State &state) {
    BareTransforms bare(FFTW_ESTIMATE);
    for (auto _ : state)
        bare.Run();
}
BENCHMARK(BM_BareR2C_2x2M)->Apply(Medians);

// The spectrum window's computation and plotting of two shown channels.
void BM_SpectrumWindow_2x2M(benchmark::State &state) {
    AnalysisMeasurePlans(0);
    SetUpProgram(2);
    OpenSpectrumWindow();   // plans and buffers made once
    for (auto _ : state)
        PostFFT(0);
    state.counters["lines"] = FftLineCount();
}
BENCHMARK(BM_SpectrumWindow_2x2M)->Apply(Medians);

void BM_SpectrumOverSamePlan_2x2M(benchmark::State &state) {
    AnalysisMeasurePlans(0);
    SetUpProgram(2);
    OpenSpectrumWindow();
    if (AnalysisPlanMeasured(kSamples) != 0) {
        state.SkipWithError("the window's plan is already a measured one");
        return;
    }
    BareTransforms bare(FFTW_ESTIMATE);
    SpectrumAgainst(state, bare, "spectrum / bare, same estimated plan (<= 1.15)");
}
BENCHMARK(BM_SpectrumOverSamePlan_2x2M)->Apply(Medians)->Iterations(8);

// One run of this program in a fresh process (first_child below), with the
// cache folder cacheDir when one is given, else an empty one of its own; its
// time in milliseconds, or a negative value when it failed.
double RunFreshProcess(const char *mode, const std::string &cacheDir = {}) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = std::string("--first-child=") + mode;
    std::string cache = kCacheFlag + cacheDir;
    char *argv[] = {self.data(), flag.data(), cacheDir.empty() ? nullptr : cache.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text.c_str());
}

// Pairs of fresh processes, the order alternating from pair to pair: the
// time of `measured` over that of `anchor` (each in milliseconds, negative
// when the process failed).
void FreshProcessPairs(benchmark::State &state, const char *figure, const std::function<double()> &measured,
                       const std::function<double()> &anchor) {
    std::vector<double> measuredMs, anchorMs, ratios;
    bool measuredFirst = false;
    for (auto _ : state) {
        double time = 0, anchorTime = 0;
        if (measuredFirst) {
            time = measured();
            anchorTime = anchor();
        } else {
            anchorTime = anchor();
            time = measured();
        }
        measuredFirst = !measuredFirst;
        if (time <= 0 || anchorTime <= 0) {
            state.SkipWithError("a fresh process failed");
            return;
        }
        measuredMs.push_back(time);
        anchorMs.push_back(anchorTime);
        ratios.push_back(time / anchorTime);
    }
    Report(state, figure, measuredMs, anchorMs, ratios);
}

void BM_FirstSpectrumOverBare_2x2M(benchmark::State &state) {
    FreshProcessPairs(state, "first spectrum / first bare FFTW, plan included (<= 1.2)",
                      [] { return RunFreshProcess("spectrum"); }, [] { return RunFreshProcess("bare"); });
}
BENCHMARK(BM_FirstSpectrumOverBare_2x2M)->Apply(Medians)->Iterations(3);

void BM_MeasuredSpectrumOverMeasuredBare_2x2M(benchmark::State &state) {
    AnalysisMeasurePlans(1);
    SetUpProgram(2);
    OpenSpectrumWindow();
    const bool settled = AnalysisWaitForPlans(kMeasureWaitSeconds) == 1;
    PostFFT(0);   // takes the measured plan
    if (!settled || AnalysisPlanMeasured(kSamples) != 1) {
        state.SkipWithError("no measured plan came");
        return;
    }
    // FFTW_MEASURE's plan of this length, from the wisdom the measurement left.
    BareTransforms bare(FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (bare.plan == nullptr) {
        state.SkipWithError("FFTW has no measured plan of this length");
        return;
    }
    SpectrumAgainst(state, bare, "spectrum / bare, FFTW_MEASURE plan (<= 1.3)");
}
BENCHMARK(BM_MeasuredSpectrumOverMeasuredBare_2x2M)->Apply(Medians)->Iterations(8);

// The cache folder of this run once it holds the measured plan of the
// records' length (measured here the first time, up to kMeasureWaitSeconds);
// empty when no measured plan came.
std::string CacheWithMeasuredPlan() {
    AnalysisMeasurePlans(1);
    std::vector<double> x(kSamples), amplitude(kSamples / 2);
    FillSignal(x.data(), kSamples, 17u);
    double df = 0;
    AmplitudeSpectrum(x.data(), kSamples, kDt, amplitude.data(), &df);
    const bool settled = AnalysisWaitForPlans(kMeasureWaitSeconds) == 1;
    AmplitudeSpectrum(x.data(), kSamples, kDt, amplitude.data(), &df);
    AnalysisMeasurePlans(0);
    const char *dir = std::getenv("XDG_CACHE_HOME");
    if (!settled || AnalysisPlanMeasured(kSamples) != 1 || dir == nullptr ||
        !std::filesystem::is_regular_file(std::string(dir) + "/telvik/fftw-wisdom"))
        return {};
    return dir;
}

// The first spectrum with the kept cache and without one, in fresh processes.
void BM_FirstSpectrumKeptCacheOverNone_2x2M(benchmark::State &state) {
    const std::string cacheDir = CacheWithMeasuredPlan();
    if (cacheDir.empty()) {
        state.SkipWithError("no measured plan came");
        return;
    }
    FreshProcessPairs(
        state, "first spectrum, kept cache / no cache (<= 1.0)",
        [&] { return RunFreshProcess("spectrum", cacheDir); }, [] { return RunFreshProcess("spectrum"); });
}
BENCHMARK(BM_FirstSpectrumKeptCacheOverNone_2x2M)->Apply(Medians)->Iterations(3);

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

// A fresh process's first spectrum ("spectrum": the menu command on two
// channels of 2M, with the program's own plans) or bare FFTW ("bare": arrays,
// estimated plan and two transforms of the same records); prints the time in
// milliseconds. Only the timed part differs: both make their records first.
int FirstChild(const std::string &mode) {
    if (mode == "bare") {
        std::vector<double *> records(2);
        for (int j = 0; j < 2; ++j) {
            records[j] = fftw_alloc_real(kSamples);
            FillSignal(records[j], kSamples, 17u + j);
        }
        const auto start = std::chrono::steady_clock::now();
        double *in = fftw_alloc_real(kSamples);
        fftw_complex *out = fftw_alloc_complex(kSamples / 2 + 1);
        fftw_plan plan = fftw_plan_dft_r2c_1d(kSamples, in, out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        for (double *r : records)
            fftw_execute_dft_r2c(plan, r, out);
        benchmark::DoNotOptimize(out[1][0]);
        std::printf("%.3f\n", Milliseconds(start));
        return 0;
    }
    if (mode != "spectrum")
        return 2;
    AnalysisPreparePlans();   // as the programs' start-up does
    SetUpProgram(2);
    const auto start = std::chrono::steady_clock::now();
    OpenSpectrumWindow();
    const double ms = Milliseconds(start);
    if (FftLineCount() != kSamples / 2)
        return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

// A cache folder of the run's own, so that no measured plan is read from or
// left in the user's.
struct TemporaryCache {
    std::string dir;
    TemporaryCache() {
        char pattern[] = "/tmp/telvik-bench-cache.XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            dir = pattern;
            setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        }
    }
    ~TemporaryCache() {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
};

void PrintRatios() {
    std::printf("\nMedian ratios over the repetitions:\n");
    for (const auto &[figure, ratios] : AllRatios())
        std::printf("  %-58s %.3f (%zu repetitions)\n", figure.c_str(), MedianOf(ratios), ratios.size());
}

}  // namespace

int main(int argc, char **argv) {
    TemporaryCache cache;
    if (cache.dir.empty())
        return 1;
    // A fresh process of the first spectrum, with the cache folder it is given.
    if ((argc == 2 || argc == 3) && std::strncmp(argv[1], "--first-child=", 14) == 0) {
        if (argc == 3 && std::strncmp(argv[2], kCacheFlag, std::strlen(kCacheFlag)) == 0)
            setenv("XDG_CACHE_HOME", argv[2] + std::strlen(kCacheFlag), 1);
        return FirstChild(argv[1] + 14);
    }
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; }))
        args.insert(args.begin() + 1, repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    AnalysisMeasurePlans(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    AnalysisReleaseCaches();
    return 0;
}
