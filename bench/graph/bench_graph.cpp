// Painting speed of the waveform graph on the offscreen platform.
//
// Figures checked at the end of the run (medians over repetitions), at
// 1280 x 720:
//   the first paint of new plots (as after every acquisition: the block
//   summaries of the records are built, spread over the cores, and the traces
//   drawn from them): 4 traces x 2,097,152 samples <= 8 ms, 12 traces x
//   2,097,152 samples <= 25 ms, and at least 20x faster than drawing every
//   sample of the 4 traces as a QPainter polyline (measured side by side here);
//   40 traces x 1024 samples: <= 5 ms.
// Also shown, not checked: a repaint of plots already shown (expose, cursor
// drag: the summaries are kept), and the axes alone.
#include "platform/uil/qt/graph_widget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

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

const Traces &LongTraces() {
    static Traces t = MakeTraces(4, 2097152);
    return t;
}
const Traces &TwelveLongTraces() {
    static Traces t = MakeTraces(12, 2097152);
    return t;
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
// records are read in full once more to build their summaries.
void RunFirstPaint(benchmark::State &state, const Traces &t) {
    uilqt::GraphWidget w;
    w.resize(kWidth, kHeight);
    uilqt::GraphDesc descs[2] = {DescFor(t), DescFor(t)};
    for (auto &p : descs[1].plots) p.dataKey += 100;
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    int k = 0;
    for (auto _ : state) {
        w.setDesc(descs[k ^= 1]);
        PaintOnce(w, img);
    }
}
void BM_FirstPaint4x2M(benchmark::State &s) { RunFirstPaint(s, LongTraces()); }
void BM_FirstPaint12x2M(benchmark::State &s) { RunFirstPaint(s, TwelveLongTraces()); }
void BM_Paint4x2M_EverySample(benchmark::State &s) {
    RunPaint(s, LongTraces(), uilqt::WaveformDrawing::EverySample);
}
// The frame, axes and grid alone: the part of every paint that no trace adds.
void BM_PaintAxesOnly(benchmark::State &s) { RunPaint(s, Traces{}, uilqt::WaveformDrawing::Decimated); }
void BM_Paint40x1K(benchmark::State &s) { RunPaint(s, ShortTraces(), uilqt::WaveformDrawing::Decimated); }

BENCHMARK(BM_FirstPaint4x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_FirstPaint12x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_Repaint4x2M)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);
BENCHMARK(BM_Paint4x2M_EverySample)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_PaintAxesOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.1);
BENCHMARK(BM_Paint40x1K)->Unit(benchmark::kMillisecond)->Repetitions(9)->MinTime(0.2);

// Console output plus the medians, for the verdict after the run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianMs;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianMs[r.run_name.function_name] = r.GetAdjustedRealTime();  // unit: ms
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto has = [&](const char *n) { return reporter.medianMs.count(n) != 0; };
    bool ok = true;
    auto check = [&](const char *name, const char *what, double limitMs) {
        if (!has(name)) return;
        double t = reporter.medianMs[name];
        bool pass = t <= limitMs;
        ok &= pass;
        std::printf("%s: median %.2f ms (limit %.0f ms) %s\n", what, t, limitMs, pass ? "PASS" : "FAIL");
    };
    check("BM_FirstPaint4x2M", "first paint, 4 x 2M samples", 8.0);
    check("BM_FirstPaint12x2M", "first paint, 12 x 2M samples", 25.0);
    check("BM_Paint40x1K", "40 x 1024 samples", 5.0);
    if (has("BM_FirstPaint4x2M") && has("BM_Paint4x2M_EverySample")) {
        double ratio = reporter.medianMs["BM_Paint4x2M_EverySample"] / reporter.medianMs["BM_FirstPaint4x2M"];
        bool pass = ratio >= 20.0;
        ok &= pass;
        std::printf("every-sample polyline / first paint, 4 x 2M: %.1fx (at least 20x) %s\n", ratio,
                    pass ? "PASS" : "FAIL");
    }
    // The verdict is printed; the program itself ends normally either way.
    std::printf("speed targets: %s\n", ok ? "all met" : "NOT all met");
    return 0;
}
