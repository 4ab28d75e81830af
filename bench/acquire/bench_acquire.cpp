// Cyclic acquisition speed: "Цикл" and "Запуск" pressed, records acquired from
// the simulated bench (virtual clock, so only the program's own work and the
// bench's signal synthesis take time) and every record fully redrawn on the
// headless user-interface core. Reported as records per second.
#include <benchmark/benchmark.h>


#include "app/acquire.h"
#include "app/startup.h"
#include "app/strips.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_glue.h"
#include "platform/zorvex/zorvex_sim.h"
#include "ui/telvik_uir.h"

namespace {

int recordsWanted;
int recordsSeen;
int lastPlot;

// Counts full redraws (every one gives the first trace a new plot handle) and
// releases "Запуск" after the wanted number, as the operator would.
void CountRecords(void) {
    const ChannelRec *ch = SelChannel(0);
    if (ch == nullptr || ch->plot == lastPlot || ch->plot <= 0)
        return;
    lastPlot = ch->plot;
    if (++recordsSeen == recordsWanted)
        UilFeedToolbarItem(pTools[kToolRun].toolbar, 1, 0);
}

double NothingDue(void) { return 1e300; }

// The program started on a two-module bench with both modules open, in the
// given channel mode, with the channels chosen by `wanted` (index into allChannels).
bool StartProgram(int chanMode, bool (*wanted)(int index)) {
    UilTestReset();
    UilTestFailOnUnexpectedPopup(false);
    zorvex_sim_reset_all();
    zorvex_sim_bench_clear();
    zorvex_sim_bench_default(2);
    ResetFrameState();
    BenchAttach();
    if (StartUp() != 0)
        return false;
    UilTestDrain();
    DOSC.chanMode = chanMode;
    UilTestCommit(Panels[5], SI_ALLI);
    UilTestDrain();
    for (int i = 0; i < DOSC.nChan; ++i)
        AllChannel(i)->selected = wanted(i) ? 1 : 0;
    BuildChannelStrips();
    UilTestDrain();
    UilAddEventSource(CountRecords, NothingDue);
    UilTestToolbar(pTools[kToolCycle].toolbar, 1);
    return DOSC.nSel > 0 && CycleFlag == 1;
}

void RunCyclic(benchmark::State &state, int recordsPerRun) {
    long total = 0;
    for (auto _ : state) {
        recordsWanted = recordsPerRun;
        recordsSeen = 0;
        UilTestToolbar(pTools[kToolRun].toolbar, 1);
        UilTestDrain();
        total += recordsSeen;
    }
    state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

// Two modules, the OB sub-channel of each of their four inputs: 4 channels of
// 1024 samples, interrupt mode.
void BM_CyclicFourChannels1K(benchmark::State &state) {
    if (!StartProgram(2, [](int i) { return i % 2 == 0; })) {
        state.SkipWithError("start-up failed");
        return;
    }
    if (DOSC.nSel != 4 || DOSC.npoints[TimeSlot()] != 1024 || DOSC.irqMode != 1) {
        state.SkipWithError("unexpected set-up");
        return;
    }
    RunCyclic(state, 50);
}
BENCHMARK(BM_CyclicFourChannels1K)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Single-input mode, one channel per module, records of 2,097,152 samples.
void BM_CyclicTwoChannels2M(benchmark::State &state) {
    if (!StartProgram(0, [](int i) { return i % 2 == 0; })) {
        state.SkipWithError("start-up failed");
        return;
    }
    UilTestSetValue(Panels[0], CNFG_SAMPLE, 1.0);   // coerced to the longest record
    UilTestDrain();
    if (DOSC.nSel != 2 || DOSC.npoints[TimeSlot()] != 2097152) {
        state.SkipWithError("unexpected set-up");
        return;
    }
    RunCyclic(state, 5);
}
BENCHMARK(BM_CyclicTwoChannels2M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
