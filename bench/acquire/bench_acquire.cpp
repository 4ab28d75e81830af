// Cyclic acquisition speed: "Цикл" and "Запуск" pressed, records acquired from
// the simulated bench (virtual clock, so only the program's own work and the
// bench's signal synthesis take time) and every record fully redrawn on the
// headless user-interface core. Reported as records per second and
// milliseconds per record, beside one copy of a record's samples (the
// anchor); target for 12 channels x 2,097,152 samples: at most 100 ms per record.
#include "bench/acquire/cyclic_run.h"

namespace {

using namespace cyclic_run;

// Two modules, the OB sub-channel of each of their four inputs: 4 channels of
// 1024 samples, interrupt mode.
void BM_CyclicFourChannels1K(benchmark::State &state) {
    ResetCore(2);
    if (!StartProgram(2, EveryOther, false, true)) {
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
    ResetCore(2);
    if (!StartProgram(0, EveryOther, true, true)) {
        state.SkipWithError("start-up failed");
        return;
    }
    if (DOSC.nSel != 2 || DOSC.npoints[TimeSlot()] != 2097152) {
        state.SkipWithError("unexpected set-up");
        return;
    }
    RunCyclic(state, 5);
}
BENCHMARK(BM_CyclicTwoChannels2M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Six modules in single-input mode, both sub-channels of each: 12 channels of
// 2,097,152 samples (the sample buffers alone hold 192 MiB).
void BM_CyclicTwelveChannels2M(benchmark::State &state) {
    ResetCore(6);
    if (!StartProgram(0, Every, true, true)) {
        state.SkipWithError("start-up failed");
        return;
    }
    if (DOSC.nSel != 12 || DOSC.npoints[TimeSlot()] != 2097152) {
        state.SkipWithError("unexpected set-up");
        return;
    }
    RunCyclic(state, 5);
}
BENCHMARK(BM_CyclicTwelveChannels2M)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
