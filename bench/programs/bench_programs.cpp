// CPU use of the program while it waits.
//
// BM_IdleProgram starts the real T_Telvik as a child process on Qt's offscreen
// platform (it comes up with the selection dialog shown: the bench has two
// modules) and reads the child's own CPU time and wake-ups from /proc over
// 20 s of wall time. Target: under 0.1 % of one core (the main loop sleeps
// until input or a due event, with no periodic wake-up).
//
// BM_RunArmedOnATriggerThatNeverComes runs the program's start-up in this
// process with the Qt view installed and the bench on the real clock, opens
// both modules, selects every channel, makes channel 0 the trigger source with
// its level at the top of the channel's range (the bench signal never reaches
// it), presses "Запуск" and keeps the run armed for 5 s. A probe every 50 ms
// (a Qt timer that posts a deferred call, as the view posts the operator's
// input) measures how late the window answers. Targets: under 10 % of one
// core, no answer later than 200 ms, and the run ends within a second of
// releasing "Запуск".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "app/telvik.h"
#include "platform/uil/qt/uil_qt.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_glue.h"
#include "platform/zorvex/zorvex_sim.h"
#include "ui/telvik_uir.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A fresh directory for HOME and the bench's EEPROM images, removed at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/telvik-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// ---------------------------------------------------------------------------
// The program as a child process

// utime + stime of a process in seconds (all its threads), or a negative value
// when the process is gone.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The command name in parentheses may hold spaces: fields count from its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Fields after the name: state(3) ... utime(14) stime(15).
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 3 && field == "Z")
            return -1;
        if (n == 14)
            utime = std::stoull(field);
        if (n == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Voluntary context switches of every thread of the process: how often it wakes.
long long ProcessWakeups(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// SIGTERM, up to 3 s to go, then SIGKILL; the child is always reaped.
void EndChild(pid_t pid) {
    if (Exited(pid))
        return;
    kill(pid, SIGTERM);
    const auto limit = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < limit) {
        if (Exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Starts the program in its own directory with the given environment overrides;
// its output goes to logPath. Returns the pid, or -1.
pid_t SpawnProgram(const std::vector<std::pair<std::string, std::string>> &overrides, const std::string &logPath) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto &o) { return o.first == name; });
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto &[name, value] : overrides)
        env.push_back(name + "=" + value);
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = TELVIK_PROGRAM_PATH;
    char *argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, TELVIK_PROGRAM_DIR);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string Tail(const std::string &path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    return text.size() > 300 ? text.substr(text.size() - 300) : text;
}

void BM_IdleProgram(benchmark::State &state) {
    constexpr double kSettle = 2.0;
    constexpr double kWindow = 20.0;
    for (auto _ : state) {
        TempDir home;
        if (home.path().empty()) {
            state.SkipWithError("no temporary directory");
            return;
        }
        const std::string log = home.path() + "/T_Telvik.log";
        const pid_t pid = SpawnProgram({{"QT_QPA_PLATFORM", "offscreen"},
                                        {"HOME", home.path()},
                                        {"TELVIK_BENCH_EEPROM_DIR", home.path() + "/eeprom"}},
                                       log);
        if (pid < 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
        const double settleCpu = ProcessCpuSeconds(pid);
        const long long wakeups0 = ProcessWakeups(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindow));
        const double cpu1 = ProcessCpuSeconds(pid);
        const long long wakeups1 = ProcessWakeups(pid);
        const double wall = Seconds(t0, Clock::now());
        const bool alive = settleCpu >= 0 && cpu1 >= 0 && !Exited(pid);
        EndChild(pid);
        if (!alive) {
            state.SkipWithError(("the program ended early: " + Tail(log)).c_str());
            return;
        }
        const double percent = 100.0 * (cpu1 - settleCpu) / wall;
        state.counters["cpu_percent"] = percent;
        state.counters["startup_cpu_s"] = settleCpu;
        state.counters["wakeups_per_s"] = static_cast<double>(wakeups1 - wakeups0) / wall;
        if (percent >= 0.1) {
            char why[120];
            std::snprintf(why, sizeof why, "idle T_Telvik used %.3f %% of one core (target < 0.1 %%)", percent);
            state.SkipWithError(why);
            return;
        }
    }
}
BENCHMARK(BM_IdleProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---------------------------------------------------------------------------
// A run armed on a trigger that never comes, in this process

double ProcessCpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The responsiveness probe: a single-shot Qt timer of 50 ms posts a deferred
// call to the user-interface core; the lateness of that call against the
// timer's due time is the window's answer time. The call re-arms the timer.
struct Probe {
    static constexpr double kPeriod = 0.05;
    QTimer timer;
    Clock::time_point due;
    double worst = 0;
    int answered = 0;
    bool running = false;

    Probe() {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this]() { PostDeferredCall(Answer, this); });
    }
    void Arm() {
        due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPeriod));
        timer.start(static_cast<int>(kPeriod * 1000));
    }
    static void Answer(void *data) {
        auto *p = static_cast<Probe *>(data);
        p->worst = std::max(p->worst, Seconds(p->due, Clock::now()));
        ++p->answered;
        if (p->running)
            p->Arm();
    }
};

// A modal dialog would stop the run where no operator answers it: close it and
// count it.
int unexpectedDialogs = 0;

bool StartProgramInProcess(const std::string &home) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HOME", home.c_str(), 1);
    const std::string eeprom = home + "/eeprom";
    setenv("TELVIK_BENCH_EEPROM_DIR", eeprom.c_str(), 1);
    // The start-up looks for the verification library in the working directory.
    if (chdir(TELVIK_PROGRAM_DIR) != 0)
        return false;
    static int argc = 1;
    static char name[] = "T_Telvik";
    static char *argv[] = {name, nullptr};
    if (UilQtInit(&argc, argv) < 0)
        return false;
    zorvex_sim_set_eeprom_dir(eeprom.c_str());
    auto *guard = new QTimer(qApp);
    QObject::connect(guard, &QTimer::timeout, []() {
        if (QWidget *m = QApplication::activeModalWidget()) {
            ++unexpectedDialogs;
            m->close();
        }
    });
    guard->start(100);
    BenchAttach();
    return StartUp() == 0;
}

// The main loop's pass, for a while.
void RunMainLoopFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end && !ExitFlag) {
        ProcessSystemEvents();
        UilWaitForEvents(0.05);
    }
}

// The operator's road to an armed run: both modules opened, every channel
// selected, channel 0 the trigger source with its level out of the signal's reach.
std::string PrepareArmedRun(double *level) {
    const int si = Panels[5];
    UilTestCommit(si, SI_ALLI);
    UilTestDrain();
    UilTestCommit(si, SI_ALLV);
    UilTestDrain();
    RunMainLoopFor(0.3);
    if (DOSC.nOpen != 2 || DOSC.nSel == 0)
        return "the modules did not open or no channel was selected";
    const int strip = Panels[0];
    UilTestSetValue(strip, CNFG_SYNHRO, 0);
    UilTestDrain();
    if (DOSC.trigSource != 0)
        return "channel 0 did not become the trigger source";
    double top = 0;
    GetCtrlAttribute(strip, CNFG_LEVEL, ATTR_MAX_VALUE, &top);
    if (!(top > 1.1 * ZORVEX_SIM_PULSE_HIGH))
        return "the channel's range does not reach above the bench signal";
    UilTestSetValue(strip, CNFG_LEVEL, top);
    UilTestDrain();
    *level = DOSC.trigLevel;
    if (!(DOSC.trigLevel > 1.1 * ZORVEX_SIM_PULSE_HIGH))
        return "the trigger level was not taken";
    return "";
}

void BM_RunArmedOnATriggerThatNeverComes(benchmark::State &state) {
    constexpr double kSettle = 0.5;   // after the press: configuration and arming
    constexpr double kWindow = 5.0;   // measured while the run waits
    constexpr double kStopLimit = 1.0;
    // The program is started and prepared once; each case then chooses how the
    // run waits: interrupt (the driver's completion handler) or polling.
    static TempDir home;
    static double level = 0;
    static const std::string problem = [] {
        if (home.path().empty() || !StartProgramInProcess(home.path()))
            return std::string("start-up failed");
        RunMainLoopFor(0.5);
        return PrepareArmedRun(&level);
    }();
    const int irqMode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
        if (DOSC.irqMode != irqMode)
            UilTestMenu(MainMenuBar, MOSCR_INSTR_IRQ);
        UilTestDrain();
        if (DOSC.irqMode != irqMode) {
            state.SkipWithError("the menu did not switch the waiting mode");
            return;
        }
        const int toolbar = pTools[kToolRun].toolbar;

        Probe probe;
        double cpuStart = 0, cpuEnd = 0, wallStart = 0, wallEnd = 0;
        double nextDueAtStart = 0;
        int runFlagAtEnd = 0;
        bool released = false;
        bool forcedExit = false;
        Clock::time_point releaseTime;
        // Owned here, so none of them can fire once this run is over.
        QTimer windowStart, windowEnd, watchdog;
        for (QTimer *t : {&windowStart, &windowEnd, &watchdog}) {
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
        }
        QObject::connect(&windowStart, &QTimer::timeout, [&]() {
            nextDueAtStart = zorvex_sim_next_due();
            cpuStart = ProcessCpuNow();
            wallStart = Seconds(Clock::time_point(), Clock::now());
            probe.worst = 0;
            probe.answered = 0;
        });
        QObject::connect(&windowEnd, &QTimer::timeout, [&]() {
            cpuEnd = ProcessCpuNow();
            wallEnd = Seconds(Clock::time_point(), Clock::now());
            runFlagAtEnd = RunFlag;
            probe.running = false;
            // Released as the operator does: a click on the pressed button.
            released = true;
            releaseTime = Clock::now();
            if (QAbstractButton *button = UilQtToolbarButton(toolbar, 1))
                button->click();
            else
                UilFeedToolbarItem(toolbar, 1, 0);
        });
        // Should the run not end, the program is told to exit so the loop returns.
        QObject::connect(&watchdog, &QTimer::timeout, [&]() {
            if (RunFlag) {
                forcedExit = true;
                ExitFlag = 1;
            }
        });
        windowStart.start(static_cast<int>(kSettle * 1000));
        windowEnd.start(static_cast<int>((kSettle + kWindow) * 1000));
        watchdog.start(static_cast<int>((kSettle + kWindow + 3 * kStopLimit) * 1000));

        probe.running = true;
        probe.Arm();
        UilTestToolbar(toolbar, 1);   // "Запуск": the acquisition loop runs as a deferred call
        const bool pressed = RunFlag == 1;
        double stopSeconds = -1;
        const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(kSettle + kWindow + 4 * kStopLimit));
        while (Clock::now() < limit) {
            ProcessSystemEvents();
            if (released && RunFlag == 0) {
                stopSeconds = Seconds(releaseTime, Clock::now());
                break;
            }
            UilWaitForEvents(0.05);
        }
        probe.running = false;
        probe.timer.stop();

        if (!pressed || wallEnd <= wallStart) {
            state.SkipWithError("the run did not start");
            return;
        }
        const double percent = 100.0 * (cpuEnd - cpuStart) / (wallEnd - wallStart);
        state.counters["cpu_percent"] = percent;
        state.counters["worst_latency_ms"] = probe.worst * 1000;
        state.counters["probes_answered"] = probe.answered;
        state.counters["stop_ms"] = stopSeconds * 1000;
        state.counters["trigger_level_V"] = level;
        std::string failure;
        if (std::isfinite(nextDueAtStart) || runFlagAtEnd != 1)
            failure += "the trigger fired or the run ended on its own; ";
        if (unexpectedDialogs > 0)
            failure += "a dialog popped up; ";
        if (percent >= 10.0)
            failure += "CPU >= 10 % of one core; ";
        const int expectedProbes = static_cast<int>(kWindow / Probe::kPeriod);
        if (probe.worst > 0.2 || probe.answered < expectedProbes / 2)
            failure += "the window answered later than 200 ms; ";
        if (forcedExit || stopSeconds < 0 || stopSeconds > kStopLimit)
            failure += "the run did not end within a second of the release; ";
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}
BENCHMARK(BM_RunArmedOnATriggerThatNeverComes)->ArgName("irqMode")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The Qt view of the in-process run is shut down before the program ends, as
// the program's own main does, so nothing of it outlives the application.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UilQtShutdown();
    return 0;
}
