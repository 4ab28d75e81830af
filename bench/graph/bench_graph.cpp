// Painting speed of the waveform graph on the offscreen platform.
//
// Figures checked at the end of the run (medians over repetitions), at
// 1280 x 720:
//   the first paint of new plots (as after every acquisition: the block
//   summaries of the records are built, spread over the cores, and the traces
//   drawn from them): 4 traces x 2,097,152 samples <= 8 ms, 12 traces x
//   2,097,152 samples <= 25 ms, each printed as a ratio to its anchor, the
//   time to read every sample of the same records once over the cores (the
//   memory's limit); 40 traces x 1024 samples: <= 5 ms.
// Every first-paint and read iteration gets freshly written records, as an
// acquisition leaves them, so neither starts from a warm cache.
// Also shown, not checked: a repaint of plots already shown (expose, cursor
// drag: the summaries are kept), drawing every sample of the 4 traces as a
// QPainter polyline, and the axes alone.
#include "platform/uil/qt/graph_widget.h"
#include "platform/sys/task_pool.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench/anchor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Traces {
    std::vector<std::vector<double>> data;
};

// A sine with a pulse train and a little noise, different per trace.
Traces MakeTraces(int count, std::size_t samples) {
    Traces t;
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (int k = 0; k < count; ++k) {
        std::vector<double> v(samples);
        double period = 5000.0 + 977.0 * k;
        for (std::size_t i = 0; i < samples; ++i) {
            double s = std::sin(2 * M_PI * double(i) / period);
            double pulse = (i / 700 + k) % 9 == 0 ? 0.5 : 0.0;
            v[i] = s + pulse + noise(rng);
        }
        t.data.push_back(std::move(v));
    }
    return t;
}

Traces &LongTraces() {
    static Traces t = MakeTraces(4, 2097152);
    return t;
}
Traces &TwelveLongTraces() {
    static Traces t = MakeTraces(12, 2097152);
    return t;
}

// Writes every sample anew (a step too small to see), as an acquisition
// rewrites the records: what is read next comes from memory, not a warm cache.
void Rewrite(Traces &t, int round) {
    const double step = round % 2 ? 1e-12 : -1e-12;
    for (auto &v : t.data)
        for (double &x : v) x += step;
}
const Traces &ShortTraces() {
    static Traces t = MakeTraces(40, 1024);
    return t;
}

uilqt::GraphDesc DescFor(const Traces &t) {
    static const uilqt::Rgb kColors[] = {0xFFFF00, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFF8000, 0xFFFFFF};
    uilqt::GraphDesc d;
    d.x.autoscale = true;
    d.yLeft = {-2.0, 2.0, false, uilqt::AxisMapping::Linear, "U, В", true};
    d.yRight = {-2.0, 2.0, false, uilqt::AxisMapping::Linear, {}, true};
    d.x.name = "t, с";
    int k = 0;
    for (const auto &v : t.data) {
        uilqt::PlotDesc p;
        p.kind = uilqt::PlotKind::Waveform;
        p.y = v.data();
        p.count = v.size();
        p.dx = 1e-8;
        p.x0 = -1e-6;
        p.gain = 1.0;
        p.offset = 0.05 * k;
        p.color = kColors[k % 6];
        p.dataKey = std::uint64_t(k + 1);
        d.plots.push_back(p);
        ++k;
    }
    d.cursors.resize(3);
    d.cursors[0].color = 0xFF0000;
    d.cursors[1].color = 0x0000FF;
    d.cursors[2].crossHair = uilqt::CrossHair::None;
    return d;
}

void PaintOnce(uilqt::GraphWidget &w, QImage &img) {
    w.render(&img);
    benchmark::DoNotOptimize(img.constBits());
}

void RunPaint(benchmark::State &state, const Traces &t, uilqt::WaveformDrawing drawing) {
    uilqt::GraphWidget w;
    w.resize(kWidth, kHeight);
    w.setDesc(DescFor(t));
    w.setDrawing(drawing);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) PaintOnce(w, img);
}

// A repaint of plots already shown: their summaries are kept.
void BM_Repaint4x2M(benchmark::State &s) { RunPaint(s, LongTraces(), uilqt::WaveformDrawing::Decimated); }

// Every paint with plots new to the widget, as after each acquisition: the
// records, freshly written, are read in full once more to build their summaries.
void RunFirstPaint(benchmark::State &state, Traces &t) {
    uilqt::GraphWidget w;
    w.resize(kWidth, kHeight);
    uilqt::GraphDesc desc = DescFor(t);
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Rewrite(t, ++round);
        for (auto &p : desc.plots) p.dataKey += 100;
        state.ResumeTiming();
        w.setDesc(desc);
        PaintOnce(w, img);
    }
}
void BM_FirstPaint4x2M(benchmark::State &s) { RunFirstPaint(s, LongTraces()); }
void BM_FirstPaint12x2M(benchmark::State &s) { RunFirstPaint(s, TwelveLongTraces()); }

// The anchor of a first paint: every sample of the freshly written records
// read once, in 2 MiB pieces over the same task pool as the summaries (the
// memory's limit; eight sums per piece so the reads are not one long chain).
void RunReadOnce(benchmark::State &state, Traces &t) {
    constexpr std::size_t kPiece = std::size_t(1) << 18;
    struct Piece {
        const double *y;
        std::size_t n;
    };
    std::vector<Piece> pieces;
    for (const auto &v : t.data)
        for (std::size_t i = 0; i < v.size(); i += kPiece) pieces.push_back({v.data() + i, std::min(kPiece, v.size() - i)});
    std::vector<double> sums(pieces.size());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Rewrite(t, ++round);
        state.ResumeTiming();
        RunParallel(pieces.size(), [&](std::size_t k) {
            double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            const Piece &p = pieces[k];
            for (std::size_t i = 0; i + 8 <= p.n; i += 8)
                for (int l = 0; l < 8; ++l) acc[l] += p.y[i + std::size_t(l)];
            sums[k] = acc[0] + acc[1] + acc[2] + acc[3] + acc[4] + acc[5] + acc[6] + acc[7];
        });
        benchmark::DoNotOptimize(sums.data());
    }
}
void BM_ReadOnce4x2M(benchmark::State &s) { RunReadOnce(s, LongTraces()); }
void BM_ReadOnce12x2M(benchmark::State &s) { RunReadOnce(s, TwelveLongTraces()); }
void BM_Paint4x2M_EverySample(benchmark::State &s) {
    RunPaint(s, LongTraces(), uilqt::WaveformDrawing::EverySample);
}
// The frame, axes and grid alone: the part of every paint that no trace adds.
void BM_PaintAxesOnly(benchmark::State &s) { RunPaint(s, Traces{}, uilqt::WaveformDrawing::Decimated); }
void BM_Paint40x1K(benchmark::State &s) { RunPaint(s, ShortTraces(), uilqt::WaveformDrawing::Decimated); }

BENCHMARK(BM_FirstPaint4x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_FirstPaint12x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_ReadOnce4x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_ReadOnce12x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_Repaint4x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_Paint4x2M_EverySample)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_PaintAxesOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.1);
BENCHMARK(BM_Paint40x1K)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_anchor::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = true;
    auto check = [&](const char *name, const char *what, double limitMs) {
        if (!reporter.has(name)) return;
        double t = reporter.median[name];
        bool pass = t <= limitMs;
        ok &= pass;
        std::printf("%s: median %.2f ms (limit %.0f ms) %s\n", what, t, limitMs, pass ? "PASS" : "FAIL");
    };
    check("BM_FirstPaint4x2M", "first paint, 4 x 2M samples", 8.0);
    check("BM_FirstPaint12x2M", "first paint, 12 x 2M samples", 25.0);
    check("BM_Paint40x1K", "40 x 1024 samples", 5.0);
    // Shown beside the limits above: how far a first paint is from reading the records once.
    bench_anchor::PrintRatio(reporter, "BM_FirstPaint4x2M", "BM_ReadOnce4x2M", "first paint, 4 x 2M", 0);
    bench_anchor::PrintRatio(reporter, "BM_FirstPaint12x2M", "BM_ReadOnce12x2M", "first paint, 12 x 2M", 0);
    // The verdict is printed; the program itself ends normally either way.
    std::printf("speed targets: %s\n", ok ? "all met" : "NOT all met");
    return 0;
}
