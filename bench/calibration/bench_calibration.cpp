// Full "Калибровка 1" of one OB channel through all eleven ranges with "Цикл":
// the simulated time the operator waits (the delays of the measurements and
// searches on the virtual clock) and the processor time the program and the
// bench spend, in total and per calibration measurement.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "app/mainwin.h"
#include "app/startup.h"
#include "app/strips.h"
#include "app/telvik.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_glue.h"
#include "platform/zorvex/zorvex_sim.h"
#include "ui/telvik_uir.h"

namespace {

// The program started on the default bench, module 1 open, the technological
// mode, the OB channel of input 1 selected and active, "Калибровка 1", "Цикл" down.
bool StartProgram(const std::string &eepromDir) {
    UilTestReset();
    UilTestFailOnUnexpectedPopup(false);
    zorvex_sim_reset_all();
    zorvex_sim_set_eeprom_dir(eepromDir.c_str());
    zorvex_sim_bench_clear();
    zorvex_sim_bench_default(2);
    ResetFrameState();
    BenchAttach();
    if (StartUp() != 0)
        return false;
    UilTestDrain();
    UilTestCommit(Panels[5], SI_ALLI);
    UilTestDrain();
    UilTestMenu(MainMenuBar, MOSCR_REGIM_CLBR);
    UilTestDrain();
    for (int i = 0; i < DOSC.nChan; ++i)
        AllChannel(i)->selected = i == 0 ? 1 : 0;
    BuildChannelStrips();
    UilTestDrain();
    SetCtrlVal(Panels[20], PP_RING, 0);
    UilTestToolbar(pTools[kToolCycle].toolbar, 1);
    return DOSC.nSel == 1 && SelChannel(0)->sub == 0 && CycleFlag == 1;
}

// Each measurement arms the module once.
int Measurements(void) {
    int n = 0;
    for (const std::string &line : ZorvexSimJournal())
        n += line.rfind("zorvex_Trigger(", 0) == 0;
    return n;
}

void BM_CalibrationOneAllRanges(benchmark::State &state) {
    char pattern[] = "/tmp/telvik-bench-calibration-XXXXXX";
    if (!mkdtemp(pattern) || !StartProgram(pattern)) {
        state.SkipWithError("start-up failed");
        return;
    }
    double simulated = 0, processor = 0;
    long measurements = 0;
    for (auto _ : state) {
        zorvex_sim_journal_enable(1);
        zorvex_sim_journal_clear();
        const double t0 = UilClockNow();
        const std::clock_t c0 = std::clock();
        UilTestToolbar(pTools[kToolRun].toolbar, 1);
        UilTestDrain();
        processor += double(std::clock() - c0) / CLOCKS_PER_SEC;
        simulated += UilClockNow() - t0;
        measurements += Measurements();
        if (SelChannel(0)->range != 10 || RunFlag != 0)
            state.SkipWithError("the run did not reach 50 V");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["simulated_s_per_run"] = simulated / runs;
    state.counters["processor_s_per_run"] = processor / runs;
    state.counters["measurements_per_run"] = static_cast<double>(measurements) / runs;
    state.counters["processor_ms_per_measurement"] = 1e3 * processor / static_cast<double>(measurements);
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}
BENCHMARK(BM_CalibrationOneAllRanges)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
