// The graph view operated with the mouse in the real window: the program
// started with its Qt view on the offscreen platform, the main window at
// 1280 x 720, one record of 4 channels x 2,097,152 samples acquired from the
// simulated bench. Each measurement runs from the operator's event to the
// graph's finished repaint. The anchor is a repaint of the view as it stands
// (BM_CachedRepaint): a zoom click and a lens commit redraw a window of
// records the graph already holds, so each takes at most twice as long
// (medians of the same run, 9 repetitions unless --benchmark_repetitions
// says otherwise). Also shown: a continuous scroll over the record
// (steps_per_s; one step takes 1000 / steps_per_s ms).
#include "bench/acquire/cyclic_run.h"
#include "bench/anchor.h"

#include <QApplication>
#include <QTest>

#include <filesystem>

#include "display/gp.h"
#include "display/gp_view.h"
#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/uil_qt.h"
#include "ui/gp_uir.h"

namespace {

using namespace cyclic_run;

int argcQt = 1;
char nameQt[] = "bench_zoom";
char *argvQt[] = {nameQt, nullptr};

constexpr int kSamples = 2097152;

// Paints of the graph: a left click also moves the pointer cursor, which is
// painted before the redraw runs.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
} paintCounter;

// Runs what the event queued (callbacks, the deferred redraw), then the
// paints still due, as the event loop would: a graph painted meanwhile is
// not painted a second time.
void Settle(uilqt::GraphWidget *) {
    for (int i = 0; i < 4 && (i == 0 || UilPendingCount() > 0); ++i)
        ProcessSystemEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// The program in its window with one record of 4 x 2 M samples on the graph.
uilqt::GraphWidget *Prepare(benchmark::State &state) {
    UilQtShutdown();
    ResetCore(2);
    if (UilQtInit(&argcQt, argvQt) < 0 || !StartProgram(0, Every, true, false)) {
        state.SkipWithError("start-up in the window failed");
        return nullptr;
    }
    UilTestToolbar(pTools[kToolCycle].toolbar, 0);   // one record only
    SetPanelSize(MainPanel, 720, 1280);
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    gpSize(MainPanel);
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    for (int i = 0; i < 200 && RunFlag; ++i)
        ProcessSystemEvents();
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    uilqt::GraphWidget *graph = UilQtGraphWidget(gpPanel, GP_GRAPH);
    if (graph == nullptr || DOSC.nSel != 4 || DOSC.npoints[TimeSlot()] != kSamples ||
        UilTestPlots(gpPanel, GP_GRAPH).size() != 4) {
        state.SkipWithError("unexpected set-up");
        return nullptr;
    }
    state.counters["plot_width"] = plotWidth;
    return graph;
}

// Samples read again to build block summaries, per measured step: none
// while the records stay as they were acquired.
void CountSummarised(benchmark::State &state, const uilqt::GraphWidget *graph, std::size_t before) {
    state.counters["summarised_per_step"] =
        double(graph->summarisedSamples() - before) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void Tool(int item, uilqt::GraphWidget *graph) {
    UilFeedToolbarItem(gpTools[item].toolbar, 1, 1);
    Settle(graph);
}

QPoint PlotPoint(uilqt::GraphWidget *graph, double fx, double fy) {
    const QRect a = graph->plotArea();
    return a.topLeft() + QPoint(int(a.width() * fx), int(a.height() * fy));
}

// Zoom X clicks around the middle: in with the left button, then out with
// the right, alternately (each is one measured click).
void BM_ZoomClick(benchmark::State &state) {
    uilqt::GraphWidget *graph = Prepare(state);
    if (graph == nullptr)
        return;
    Tool(GPT_ZOOMX, graph);
    const QPoint at = PlotPoint(graph, 0.5, 0.5);
    bool in = true;
    const std::size_t summarised = graph->summarisedSamples();
    graph->installEventFilter(&paintCounter);
    paintCounter.paints = 0;
    for (auto _ : state) {
        QTest::mouseClick(graph, in ? Qt::LeftButton : Qt::RightButton, {}, at);
        Settle(graph);
        in = !in;
    }
    state.counters["visible_samples"] = visibleSamples;
    state.counters["paints_per_click"] = double(paintCounter.paints) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    CountSummarised(state, graph, summarised);
}
BENCHMARK(BM_ZoomClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40)->ReportAggregatesOnly(true);

// The anchor: a repaint of the views the clicks land on (the whole record
// and its middle half), with nothing new to plot.
void BM_CachedRepaint(benchmark::State &state) {
    uilqt::GraphWidget *graph = Prepare(state);
    if (graph == nullptr)
        return;
    Tool(GPT_ZOOMX, graph);
    const QPoint at = PlotPoint(graph, 0.5, 0.5);
    bool in = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::mouseClick(graph, in ? Qt::LeftButton : Qt::RightButton, {}, at);
        Settle(graph);
        in = !in;
        state.ResumeTiming();
        graph->repaint();
    }
}
BENCHMARK(BM_CachedRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40)->ReportAggregatesOnly(true);

// A lens dragged over the middle of the full view; the release is measured.
void BM_LensCommit(benchmark::State &state) {
    uilqt::GraphWidget *graph = Prepare(state);
    if (graph == nullptr)
        return;
    Tool(GPT_LENS, graph);
    const QPoint from = PlotPoint(graph, 0.25, 0.25), to = PlotPoint(graph, 0.75, 0.75);
    const std::size_t summarised = graph->summarisedSamples();
    for (auto _ : state) {
        state.PauseTiming();
        gpSet();
        Settle(graph);
        QTest::mousePress(graph, Qt::LeftButton, {}, from);
        QTest::mouseMove(graph, to);
        Settle(graph);
        state.ResumeTiming();
        QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
        Settle(graph);
    }
    state.counters["visible_samples"] = visibleSamples;
    CountSummarised(state, graph, summarised);
}
BENCHMARK(BM_LensCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->ReportAggregatesOnly(true);

// Steps of a running continuous scroll, counted where each step processes
// events; the operator releases the toggle after `stepsWanted` steps.
int stepsWanted, stepsSeen, lastFirst;
void CountStep(void) {
    if (!scrollMoving || firstSample == lastFirst)
        return;
    lastFirst = firstSample;
    if (++stepsSeen == stepsWanted) {
        UilFeedCtrlValue(gpPanel, GP_ENDW_2, 0);
        UilFeedCtrlEvent(gpPanel, GP_ENDW_2, EVENT_COMMIT, 0, 0);
    }
}

// The right move toggle held on a window of a quarter of the record: each
// step moves about one pixel and redraws and repaints the graph.
void BM_ContinuousScroll(benchmark::State &state) {
    uilqt::GraphWidget *graph = Prepare(state);
    if (graph == nullptr)
        return;
    UilAddEventSource(CountStep, NothingDue);
    long steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        visibleSamples = kSamples / 4;
        firstSample = 0;
        gpSetHorizontalBar(visibleSamples);
        gpRefresh();
        Settle(graph);
        stepsWanted = 50;
        stepsSeen = 0;
        lastFirst = -1;
        state.ResumeTiming();
        UilFeedCtrlValue(gpPanel, GP_ENDW_2, 1);
        UilFeedCtrlEvent(gpPanel, GP_ENDW_2, EVENT_COMMIT, 0, 0);
        while (UilPendingCount() > 0 || scrollMoving)
            ProcessSystemEvents();
        graph->repaint();
        steps += stepsSeen;
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    state.counters["samples_per_step"] = std::max(1, visibleSamples / std::max(1, plotWidth));
}
BENCHMARK(BM_ContinuousScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program keeps its settings and the bench its EEPROM images under
    // HOME: a scratch one, removed at the end.
    bench_anchor::ScratchDir home;
    if (!home.path().empty()) {
        setenv("HOME", home.path().c_str(), 1);
        setenv("TELVIK_BENCH_EEPROM_DIR", (home.path() + "/eeprom").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    // Started in the programs' directory, as the programs are, so that the
    // start-up finds the verification library and asks nothing.
    const std::filesystem::path programs =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    std::error_code ignored;
    std::filesystem::current_path(programs, ignored);
    bench_anchor::Arguments args(argc, argv, 9);
    benchmark::Initialize(&args.argc(), args.argv());
    bench_anchor::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    UilQtShutdown();
    bool ok = bench_anchor::PrintRatio(reporter, "BM_ZoomClick", "BM_CachedRepaint", "zoom click, 4 x 2M", 2.0);
    ok &= bench_anchor::PrintRatio(reporter, "BM_LensCommit", "BM_CachedRepaint", "lens commit, 4 x 2M", 2.0);
    // The verdict is printed; the program itself ends normally either way.
    std::printf("speed targets: %s\n", ok ? "all met" : "NOT all met");
    return 0;
}
