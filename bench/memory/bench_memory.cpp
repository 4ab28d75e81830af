// Memory of the program with deep records: the program started with its Qt
// view on the offscreen platform, every channel of 2 or 6 simulated modules
// selected (4 or 12 channels) at the longest record, 2,097,152 samples, and a
// cyclic run of 3 records in the window, released; then a second run of 2.
// Each configuration runs in a fresh process (this program started again
// with --memory-child=<modules>), so its peak resident set is its own.
//
// Reported per configuration: the peak resident set (peak_MiB), the bench's
// own record storage (bench_MiB, what a module's memory would hold; the
// scratch record each of the bench's synthesis threads keeps is not in it,
// so it counts as the program's), the
// program's own memory per sample (peak less the bench's storage, divided
// by channels x samples: program_B_per_sample), the resident set once the
// first run has stopped (after_stop_MiB) and whether the second run grew the
// peak (second_run_growth_MiB). The anchor is one double per sample, 8 B:
// the program's own memory for 12 x 2M stays within twice that.
#include "bench/acquire/cyclic_run.h"
#include "bench/anchor.h"

#include <QApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <cstring>

#include "platform/uil/qt/uil_qt.h"

extern char **environ;

namespace {

using namespace cyclic_run;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kAnchorBytesPerSample = 8.0;  // one double
constexpr double kMaxRatio = 2.0;

// A field of /proc/self/status in bytes (given there in kB), 0 when absent.
double StatusBytes(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return 1024.0 * std::stod(line.substr(key.size()));
    return 0;
}

int argcQt = 1;
char nameQt[] = "bench_memory";
char *argvQt[] = {nameQt, nullptr};

// The child: the program in its window, the runs, and one line of figures
// "samples peak benchBytes afterStop secondPeak beforeStart" on standard output.
int RunChild(int modules) {
    ResetCore(modules);
    if (UilQtInit(&argcQt, argvQt) < 0)
        return 1;
    const double beforeStart = StatusBytes("VmRSS");
    if (!StartProgram(0, Every, true, true))
        return 1;
    SetPanelSize(MainPanel, 720, 1280);
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    gpSize(MainPanel);
    const double samples = double(DOSC.nSel) * double(DOSC.npoints[TimeSlot()]);
    if (RunRecords(3) < 3)
        return 2;
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    const double peak = StatusBytes("VmHWM");
    const double afterStop = StatusBytes("VmRSS");
    if (RunRecords(2) < 2)
        return 2;
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    const double secondPeak = StatusBytes("VmHWM");
    const double bench = double(zorvex_sim_record_bytes());
    std::printf("%.0f %.0f %.0f %.0f %.0f %.0f\n", samples, peak, bench, afterStop, secondPeak, beforeStart);
    std::fflush(stdout);
    UilQtShutdown();
    return 0;
}

// Starts this program as a child for `modules` modules; its figures land in `out`.
bool RunInChild(int modules, const std::string &home, const std::string &out) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string flag = "--memory-child=" + std::to_string(modules);
    char *argv[] = {const_cast<char *>(self.c_str()), flag.data(), nullptr};
    setenv("HOME", home.c_str(), 1);
    setenv("TELVIK_BENCH_EEPROM_DIR", (home + "/eeprom").c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Figures {
    int channels;
    double samples, peak, bench, afterStop, secondPeak, beforeStart;
};
std::vector<Figures> results;

void BM_PeakMemory(benchmark::State &state) {
    const int modules = int(state.range(0));
    double samples = 0, peak = 0, bench = 0, afterStop = 0, secondPeak = 0, beforeStart = 0;
    for (auto _ : state) {
        bench_anchor::ScratchDir home;
        const std::string out = home.path() + "/figures.txt";
        if (home.path().empty() || !RunInChild(modules, home.path(), out)) {
            state.SkipWithError("the program's run in the child failed");
            return;
        }
        std::ifstream in(out);
        if (!(in >> samples >> peak >> bench >> afterStop >> secondPeak >> beforeStart) || samples <= 0) {
            state.SkipWithError("no figures from the child");
            return;
        }
    }
    const double perSample = (peak - bench) / samples;
    state.counters["channels"] = double(2 * modules);
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["bench_MiB"] = bench / kMiB;
    state.counters["after_stop_MiB"] = afterStop / kMiB;
    state.counters["before_start_MiB"] = beforeStart / kMiB;
    state.counters["second_run_growth_MiB"] = (secondPeak - peak) / kMiB;
    state.counters["program_B_per_sample"] = perSample;
    state.counters["ratio_to_8B"] = perSample / kAnchorBytesPerSample;
    results.push_back({2 * modules, samples, peak, bench, afterStop, secondPeak, beforeStart});
}
BENCHMARK(BM_PeakMemory)->Arg(2)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Started in the programs' directory, as the programs are, so that the
    // start-up finds the verification library and asks nothing.
    const std::filesystem::path programs =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
    std::error_code ignored;
    std::filesystem::current_path(programs, ignored);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--memory-child=", 15) == 0)
            return RunChild(std::atoi(argv[i] + 15));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool ok = true;
    for (const Figures &f : results) {
        const double perSample = (f.peak - f.bench) / f.samples;
        const double ratio = perSample / kAnchorBytesPerSample;
        // The limit holds for the deep set; for fewer channels the process's
        // fixed part (libraries, the window) weighs more per sample.
        const bool checked = f.channels == 12;
        const bool pass = !checked || ratio <= kMaxRatio;
        ok &= pass;
        char verdict[48] = "";
        if (checked)
            std::snprintf(verdict, sizeof verdict, " (at most %.2f) %s", kMaxRatio, pass ? "PASS" : "FAIL");
        std::printf("memory, %d x 2M: peak %.0f MiB, bench %.0f MiB, before the start-up %.0f MiB, program %.2f B "
                    "per sample, anchor one double %.0f B, ratio %.2f%s; after the stop %.0f MiB, a second run grew "
                    "the peak by %.0f MiB; %s\n",
                    f.channels, f.peak / kMiB, f.bench / kMiB, f.beforeStart / kMiB, perSample, kAnchorBytesPerSample,
                    ratio, verdict, f.afterStop / kMiB, (f.secondPeak - f.peak) / kMiB,
                    bench_anchor::LoadText().c_str());
    }
    std::printf("memory targets: %s\n", ok ? "all met" : "NOT all met");
    return 0;
}
