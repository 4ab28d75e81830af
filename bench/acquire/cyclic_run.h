// The operator's road to a cyclic run, shared by the acquisition benchmarks:
// the program started on a bench of simulated modules, every module opened,
// the chosen channels selected, "Цикл" pressed; then runs of "Запуск" that
// the operator releases after a number of records.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "app/strips.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_glue.h"
#include "platform/zorvex/zorvex_sim.h"
#include "ui/telvik_uir.h"

namespace cyclic_run {

// Records counted so far in the current run, and the count that ends it.
inline int recordsWanted;
inline int recordsSeen;

// Counts one record and releases "Запуск" after the wanted number, as the
// operator would.
inline void CountRecord(void) {
    if (++recordsSeen == recordsWanted)
        UilFeedToolbarItem(pTools[kToolRun].toolbar, 1, 0);
}

inline int lastPlot;

// A full redraw gives the first trace a new plot handle: one record redrawn.
inline void CountRedraws(void) {
    const ChannelRec *ch = SelChannel(0);
    if (ch == nullptr || ch->plot == lastPlot || ch->plot <= 0)
        return;
    lastPlot = ch->plot;
    CountRecord();
}

inline double NothingDue(void) { return 1e300; }

// The core reset to the virtual clock with a bench of `modules` modules; a
// view may be installed before StartProgram.
inline void ResetCore(int modules) {
    UilTestReset();
    UilTestFailOnUnexpectedPopup(false);
    zorvex_sim_reset_all();
    zorvex_sim_bench_clear();
    zorvex_sim_bench_default(modules);
}

// Start-up, every module opened in the given channel mode, the channels
// chosen by `wanted` (index into allChannels) selected, the longest record
// when `longest`, and "Цикл" pressed. Redraws are counted when `countRedraws`.
inline bool StartProgram(int chanMode, bool (*wanted)(int index), bool longest, bool countRedraws) {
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
    if (longest) {
        UilTestSetValue(Panels[0], CNFG_SAMPLE, 1.0);  // coerced to the longest record
        UilTestDrain();
    }
    if (countRedraws)
        UilAddEventSource(CountRedraws, NothingDue);
    UilTestToolbar(pTools[kToolCycle].toolbar, 1);
    return DOSC.nSel > 0 && CycleFlag == 1;
}

// One run of `records` records.
inline int RunRecords(int records) {
    recordsWanted = records;
    recordsSeen = 0;
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    UilTestDrain();
    while (RunFlag && !ExitFlag)  // a view may leave the run going between drains
        ProcessSystemEvents();
    return recordsSeen;
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Runs of `recordsPerRun` records each, after one untimed run that touches
// every buffer for the first time; records per second and milliseconds per
// record as counters. The anchor, timed after each run (outside the
// benchmark's time): one copy of a record's samples, every selected channel's
// points as doubles, the least a program that takes the record must do;
// ratio_to_copy is the median over the runs of a record's time over it.
inline void RunCyclic(benchmark::State &state, int recordsPerRun) {
    RunRecords(2);
    const size_t samples = static_cast<size_t>(DOSC.nSel) * static_cast<size_t>(DOSC.npoints[TimeSlot()]);
    std::vector<double> copyFrom(samples, 1.0), copyTo(samples, 0.0);
    std::vector<double> copyMs, ratios;
    long total = 0;
    double runMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int records = RunRecords(recordsPerRun);
        const double ms = MillisecondsSince(start);
        state.PauseTiming();
        const auto copyStart = std::chrono::steady_clock::now();
        std::memcpy(copyTo.data(), copyFrom.data(), samples * sizeof(double));
        benchmark::DoNotOptimize(copyTo.data());
        benchmark::ClobberMemory();
        copyMs.push_back(MillisecondsSince(copyStart));
        if (records > 0)
            ratios.push_back(ms / records / copyMs.back());
        total += records;
        runMs += ms;
        state.ResumeTiming();
    }
    state.counters["records_per_s"] = runMs > 0 ? 1000.0 * total / runMs : 0.0;
    state.counters["ms_per_record"] = total > 0 ? runMs / total : 0.0;
    state.counters["anchor_copy_ms"] = Median(copyMs);
    state.counters["ratio_to_copy"] = Median(ratios);
}

inline bool EveryOther(int i) { return i % 2 == 0; }
inline bool Every(int) { return true; }

}  // namespace cyclic_run
