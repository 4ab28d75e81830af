// A cyclic run in the real window: the program started with its Qt view on
// the offscreen platform, "Цикл" and "Запуск" pressed, records acquired from
// the simulated bench (virtual clock) and each record painted by the graph
// widget. A record counts once its traces have been painted; the run is
// released after a number of them, beside one copy of a record's samples
// (the anchor). Targets: 4 channels x 1024 samples at least 60 painted
// records per second, 4 channels x 2,097,152 samples at least 25.
#include "bench/acquire/cyclic_run.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/uil_qt.h"
#include "ui/gp_uir.h"

namespace {

using namespace cyclic_run;

// Counts the paints of the graph that show a record not painted before (the
// first trace's plot handle identifies the record).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(uilqt::GraphWidget *graph) : graph_(graph) { graph->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == graph_ && event->type() == QEvent::Paint) {
            ++paints;
            const auto &plots = graph_->desc().plots;
            const std::uint64_t key = plots.empty() ? 0 : plots.front().dataKey;
            if (key != 0 && key != lastKey_) {
                lastKey_ = key;
                CountRecord();
            }
        }
        return false;
    }

private:
    uilqt::GraphWidget *graph_;
    std::uint64_t lastKey_ = 0;
};

int argcQt = 1;
char nameQt[] = "bench_cyclic_view";
char *argvQt[] = {nameQt, nullptr};

// The program in its window, on `modules` simulated modules.
uilqt::GraphWidget *StartInWindow(int modules, int chanMode, bool (*wanted)(int), bool longest) {
    UilQtShutdown();
    ResetCore(modules);
    if (UilQtInit(&argcQt, argvQt) < 0)
        return nullptr;
    if (!StartProgram(chanMode, wanted, longest, false))
        return nullptr;
    for (int i = 0; i < 20; ++i)  // the window laid out and shown
        ProcessSystemEvents();
    return UilQtGraphWidget(gpPanel, GP_GRAPH);
}

void RunInWindow(benchmark::State &state, int modules, int chanMode, bool (*wanted)(int), bool longest, int samples,
                 int records) {
    uilqt::GraphWidget *graph = StartInWindow(modules, chanMode, wanted, longest);
    if (graph == nullptr) {
        state.SkipWithError("start-up in the window failed");
        return;
    }
    if (DOSC.nSel != 4 || DOSC.npoints[TimeSlot()] != samples) {
        state.SkipWithError("unexpected set-up");
        return;
    }
    // A modal dialog would stop the run where no operator answers it.
    int dialogs = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&dialogs]() {
        if (QWidget *m = QApplication::activeModalWidget()) {
            ++dialogs;
            m->close();
        }
    });
    guard.start(100);
    PaintCounter counter(graph);
    RunCyclic(state, records);
    if (dialogs > 0)
        state.SkipWithError("a dialog popped up during the run");
    state.counters["graph_width"] = graph->width();
    state.counters["graph_height"] = graph->height();
    state.counters["paints"] = counter.paints;
}

// Two modules, the OB sub-channel of each input: 4 channels of 1024 samples.
void BM_WindowFourChannels1K(benchmark::State &state) {
    RunInWindow(state, 2, 2, EveryOther, false, 1024, 60);
}
BENCHMARK(BM_WindowFourChannels1K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Two modules in single-input mode, both sub-channels: 4 channels of 2,097,152 samples.
void BM_WindowFourChannels2M(benchmark::State &state) {
    RunInWindow(state, 2, 0, Every, true, 2097152, 10);
}
BENCHMARK(BM_WindowFourChannels2M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The start-up looks for the verification library in the working directory.
    if (chdir(TELVIK_PROGRAM_DIR) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UilQtShutdown();
    return 0;
}
