// Plans of FFTW 3 real-to-complex transforms, cached per length.
//
// A new length is planned at once by FFTW's estimate, which costs nothing. A
// measured plan runs a long transform two to three times faster but takes
// tens of seconds to find, so after the first transform of a length a helper
// thread has it measured, and the user-interface thread takes the measured
// plan at its next transform of that length. The measurement runs in a child
// process, this program started again for it: FFTW's planner is one global and not thread-safe, and
// measuring in this process would hold the planner for the whole measurement,
// so that a transform of a new length would wait for it. Every call into the
// planner in this process (making and destroying plans, wisdom, arrays) holds
// one lock, and none holds it for longer than a few milliseconds.
//
// What is measured is kept as FFTW wisdom in the user's cache folder
// ($XDG_CACHE_HOME/telvik/fftw-wisdom, else ~/.cache/telvik/fftw-wisdom), so
// that a later run plans a length measured from its first transform. That file
// is outside input: FFTW's parser aborts the process on some damaged entries
// and reads a device or a huge file without end. So it is read like every
// other file (without blocking, regular files only, bounded), and only a
// checking process, this program started again, imports it; the planner of
// this process takes nothing but the wisdom that process exports back. A cache
// that cannot be read so or that the checking process fails on is removed,
// and its lengths are measured again.
#include <fcntl.h>
#include <fftw3.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"
#include "platform/sys/files.h"

namespace {

constexpr unsigned kEstimatedFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;
constexpr unsigned kMeasuredFlags = FFTW_MEASURE | FFTW_PRESERVE_INPUT;

// Plans of the lengths used last, most recent first. A few lengths are in use
// at a time (the record length and the spectrum window's power of two).
constexpr size_t kPlansKept = 4;

// A long transform is measured a moment after its first use, so that the
// measurement does not share the memory bus with the rest of that spectrum.
constexpr int kLongTransform = 1 << 16;
constexpr auto kSettleTime = std::chrono::milliseconds(1000);

// A measurement that has not finished by then gives up (a length with large
// prime factors); the estimated plan stays.
constexpr double kMeasureLimitSeconds = 600;

// Wisdom of a handful of lengths takes a few kilobytes; a larger cache file
// is not one this program wrote.
constexpr size_t kWisdomLimit = size_t{1} << 20;

// Checking a cache takes milliseconds; the first transform waits for it, so
// a checking process that takes longer is ended and the cache removed.
constexpr auto kCheckLimit = std::chrono::seconds(5);

// One transform of a given length: its plan and the aligned arrays it was made for.
struct Plan {
    int n = 0;
    fftw_plan plan = nullptr;
    double *in = nullptr;
    fftw_complex *out = nullptr;
    bool measured = false;
};

// Arrays of a long transform lie on huge pages where the system gives them
// (transparent huge pages on request): a fresh array then takes a few page
// faults instead of thousands, which is much of the first transform's time.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSimdAlignment = 64;

void *AllocateArray(size_t bytes) {
    const size_t alignment = bytes >= kHugePage ? kHugePage : kSimdAlignment;
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void *p = std::aligned_alloc(alignment, rounded);
    if (p != nullptr && alignment == kHugePage)
        madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// Held by every call into FFTW's planner. Constant-initialised, so it outlives
// every cache that is destroyed at exit.
std::mutex gPlannerLock;

// Frees the plan and its arrays; the planner lock is held.
void DestroyLocked(Plan &p) {
    if (p.plan != nullptr)
        fftw_destroy_plan(p.plan);
    std::free(p.in);
    std::free(p.out);
    p = Plan{};
}

void Destroy(Plan &p) {
    std::lock_guard lock(gPlannerLock);
    DestroyLocked(p);
}

// A plan of length n made only from wisdom (measured) when wisdomOnly, else
// from wisdom or the estimate; no plan when neither gives one. The planner
// lock is held.
Plan MakeLocked(int n, bool wisdomOnly) {
    Plan p;
    p.n = n;
    p.in = static_cast<double *>(AllocateArray(sizeof(double) * static_cast<size_t>(n)));
    p.out = static_cast<fftw_complex *>(AllocateArray(sizeof(fftw_complex) * (static_cast<size_t>(n) / 2 + 1)));
    if (p.in != nullptr && p.out != nullptr) {
        p.plan = fftw_plan_dft_r2c_1d(n, p.in, p.out, kMeasuredFlags | FFTW_WISDOM_ONLY);
        p.measured = p.plan != nullptr;
        if (p.plan == nullptr && !wisdomOnly)
            p.plan = fftw_plan_dft_r2c_1d(n, p.in, p.out, kEstimatedFlags);
    }
    if (p.plan == nullptr)
        DestroyLocked(p);
    return p;
}

// The wisdom file of the user's cache folder; empty when there is no such folder.
std::string WisdomPathFromEnvironment() {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    std::string dir;
    if (cache != nullptr && cache[0] == '/')
        dir = cache;
    else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        dir = std::string(home) + "/.cache";
    else
        return {};
    return dir + "/telvik/fftw-wisdom";
}

bool MakeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::span<const std::uint8_t> TextBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// Replaces the wisdom file by `text` so that a reader never sees half a file;
// a failure leaves the old file, and the next run measures again.
void WriteWisdomFile(const std::string &path, const std::string &text) {
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || !MakeDirectories(path.substr(0, slash)))
        return;
    (void)ReplaceFile(path, TextBytes(text));
}

// A planning process is this program started again with this variable set
// ("length output-fd parent-pid wisdom-fd"): it measures the length, or,
// given a wisdom fd, checks that wisdom; it writes its wisdom to the output
// fd and ends before the program's main runs. A fresh image rather than a
// bare fork, because the forked copy of a process with several threads may
// find an allocator lock held by a thread that no longer exists, and then
// never ends.
constexpr const char *kMeasureVariable = "TELVIK_PLAN_MEASURE";

// Ends the planning process with the thread that waits for it.
void EndWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
}

[[noreturn]] void ExitWithWisdom(int fd) {
    char *wisdom = fftw_export_wisdom_to_string();
    _exit(wisdom != nullptr && WriteAll(fd, TextBytes(wisdom)) == 0 ? 0 : 1);
}

// The child process of a measurement: measures the plan of length n and
// writes the wisdom that holds it to fd.
[[noreturn]] void RunMeasuringChild(int n, int fd) {
    // A long measurement yields to the program; a short one is over in milliseconds.
    if (n >= kLongTransform) {
        [[maybe_unused]] const int niceness = nice(10);
    }
    fftw_set_timelimit(kMeasureLimitSeconds);
    double *in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n) / 2 + 1);
    if (in == nullptr || out == nullptr || fftw_plan_dft_r2c_1d(n, in, out, kMeasuredFlags) == nullptr)
        _exit(1);
    ExitWithWisdom(fd);
}

// The child process of a check: imports the wisdom of the file wisdomFd
// (nothing else: no system wisdom), plans length n as the program would plan
// it from that wisdom, and writes what it then holds to fd. A cache that
// FFTW refuses ends it with a failure, one that FFTW aborts on by the abort.
[[noreturn]] void RunCheckingChild(int n, int wisdomFd, int fd) {
    // The abort of a bad cache leaves neither a message nor a core dump.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0)
        dup2(quiet, STDERR_FILENO);
    prctl(PR_SET_DUMPABLE, 0);
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile("/proc/self/fd/" + std::to_string(wisdomFd), kWisdomLimit, bytes).ok())
        _exit(1);
    const std::string text(bytes.begin(), bytes.end());
    if (fftw_import_wisdom_from_string(text.c_str()) == 0)
        _exit(1);
    MakeLocked(n, false);
    ExitWithWisdom(fd);
}

// Runs at load, before main: a process started to plan does that alone.
__attribute__((constructor)) void PlanIfStartedToPlan() {
    const char *request = std::getenv(kMeasureVariable);
    if (request == nullptr)
        return;
    int n = 0, fd = -1, wisdomFd = -1;
    long parent = 0;
    if (std::sscanf(request, "%d %d %ld %d", &n, &fd, &parent, &wisdomFd) != 4 || n < 2 || fd < 0)
        _exit(1);
    EndWithParent(static_cast<pid_t>(parent));
    if (wisdomFd >= 0)
        RunCheckingChild(n, wisdomFd, fd);
    RunMeasuringChild(n, fd);
}

// The environment of a planning process: this one's, and the request.
struct PlanningEnvironment {
    std::vector<std::string> texts;
    std::vector<char *> pointers;
    PlanningEnvironment(int n, int fd, pid_t parent, int wisdomFd) {
        for (char **e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, kMeasureVariable, std::strlen(kMeasureVariable)) != 0)
                texts.emplace_back(*e);
        texts.push_back(std::string(kMeasureVariable) + "=" + std::to_string(n) + " " + std::to_string(fd) + " " +
                        std::to_string(parent) + " " + std::to_string(wisdomFd));
        for (std::string &t : texts)
            pointers.push_back(t.data());
        pointers.push_back(nullptr);
    }
};

// Told the id of a planning process when it starts and -1 when it has ended,
// so that it can be ended from another thread.
using ChildTracker = std::function<void(pid_t)>;

using Deadline = std::chrono::steady_clock::time_point;

// Reads the planning process's wisdom until it closes the pipe; false when
// the deadline passes first or the wisdom exceeds the limit.
bool ReadWisdomUntilEnd(int fd, const Deadline *deadline, std::string *wisdom) {
    char chunk[4096];
    for (;;) {
        int timeout = -1;
        if (deadline != nullptr) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            timeout = static_cast<int>(left.count());
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        wisdom->append(chunk, static_cast<size_t>(got));
        if (wisdom->size() > kWisdomLimit)
            return false;
    }
}

// How a planning process ended: with its wisdom; failing (an error, a crash,
// an abort, or still running at the deadline); or killed from outside (a
// stop of the helper thread, or the system short of memory).
enum class ChildEnd { Done, Failed, Killed };

// Runs a planning process for length n (a check of the wisdom in the file
// wisdomFd when that is not -1) and takes its wisdom through a pipe. A
// process still running at the deadline is ended.
ChildEnd RunPlanningChild(int n, int wisdomFd, const Deadline *deadline, const ChildTracker &track,
                          std::string *wisdom) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ChildEnd::Failed;
    // Everything the child needs is made before the fork: between fork and
    // exec it calls only what is safe there.
    PlanningEnvironment environment(n, fds[1], getpid(), wisdomFd);
    char name[] = "telvik-plan-measure";
    char *argv[] = {name, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        fcntl(fds[1], F_SETFD, 0);   // the write end stays open across exec
        if (wisdomFd >= 0)
            fcntl(wisdomFd, F_SETFD, 0);
        execve("/proc/self/exe", argv, environment.pointers.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return ChildEnd::Failed;
    }
    if (track)
        track(pid);
    const bool complete = ReadWisdomUntilEnd(fds[0], deadline, wisdom);
    close(fds[0]);
    if (!complete)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (track)
        track(-1);
    if (complete && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ChildEnd::Killed;
    return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !wisdom->empty() ? ChildEnd::Done
                                                                                          : ChildEnd::Failed;
}

// The text of the wisdom file as a checking process hands it back after
// planning length n from it; empty when there is no file or it is bad, none
// when the check was killed from outside. A bad one (not a regular file, too
// large, empty, or failing the check) is removed, so that its lengths are
// measured and written again. A file that cannot be read for another reason
// (no permission) is left alone.
std::optional<std::string> CheckedWisdom(const std::string &path, int n, const ChildTracker &track) {
    if (path.empty())
        return std::string();
    std::vector<std::uint8_t> bytes;
    const FileResult read = ReadRegularFile(path, kWisdomLimit, bytes);
    bool bad = read.fault == FileFault::NotRegular ||
               (read.ok() && (read.size > static_cast<std::int64_t>(kWisdomLimit) || bytes.empty()));
    std::string checked;
    if (read.ok() && !bad) {
        const int wisdomFd = memfd_create("telvik-plan-wisdom", MFD_CLOEXEC);
        if (wisdomFd < 0 || WriteAll(wisdomFd, bytes) != 0) {
            if (wisdomFd >= 0)
                close(wisdomFd);
            return std::string();
        }
        const Deadline deadline = std::chrono::steady_clock::now() + kCheckLimit;
        const ChildEnd end = RunPlanningChild(n, wisdomFd, &deadline, track, &checked);
        close(wisdomFd);
        if (end == ChildEnd::Killed)
            return std::nullopt;
        bad = end == ChildEnd::Failed;
    }
    if (bad) {
        unlink(path.c_str());
        return std::string();
    }
    return checked;
}

// The helper thread that measures the lengths asked for, one at a time.
class Measurer {
public:
    ~Measurer() { Stop(); }

    // Asks for a measured plan of length n, once per length.
    void Request(int n, const std::string &wisdomPath) {
        std::lock_guard lock(mutex_);
        if (!enabled_ || stopping_ || !asked_.insert(n).second)
            return;
        wisdomPath_ = wisdomPath;
        pending_.push_back(n);
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }

    // The plans measured since the last call.
    std::vector<Plan> TakeMeasured() {
        std::lock_guard lock(mutex_);
        std::vector<Plan> plans;
        plans.swap(measured_);
        return plans;
    }

    bool WaitIdle(double seconds) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return pending_.empty() && !busy_; });
    }

    void SetEnabled(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
        if (!enabled) {
            for (int n : pending_)
                asked_.erase(n);
            pending_.clear();
            wake_.notify_all();
        }
    }

    // Forgets which lengths were measured (their plans and wisdom are gone),
    // so that they are measured again; those waiting or in progress stay.
    void ForgetMeasured() {
        std::lock_guard lock(mutex_);
        asked_.clear();
        asked_.insert(pending_.begin(), pending_.end());
        if (busy_)
            asked_.insert(current_);
    }

    // Ends a running measurement and the thread.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (child_ > 0)
                kill(child_, SIGKILL);
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        for (Plan &p : TakeMeasured())
            Destroy(p);
    }

private:
    void Run() {
        for (;;) {
            int n = 0;
            std::string wisdomPath;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
                if (stopping_)
                    return;
                n = current_ = pending_.front();
                pending_.pop_front();
                busy_ = true;
                wisdomPath = wisdomPath_;
                if (n >= kLongTransform && wake_.wait_for(lock, kSettleTime, [this] { return stopping_; }))
                    return;
            }
            Plan p = Measure(n, wisdomPath);
            {
                std::lock_guard lock(mutex_);
                if (p.plan != nullptr)
                    measured_.push_back(p);
                busy_ = false;
            }
            wake_.notify_all();
        }
    }

    // The measured plan of length n, or none when the measurement failed.
    Plan Measure(int n, const std::string &wisdomPath) {
        const ChildTracker track = [this](pid_t pid) { Track(pid); };
        std::string wisdom;
        if (RunPlanningChild(n, -1, nullptr, track, &wisdom) != ChildEnd::Done)
            return {};
        // The file may have gained other lengths from other runs since it was
        // read. A stop during the check leaves it as it is.
        const std::optional<std::string> cached = CheckedWisdom(wisdomPath, n, track);
        if (!cached)
            return {};
        Plan p;
        std::string merged;
        {
            std::lock_guard lock(gPlannerLock);
            if (!cached->empty())
                fftw_import_wisdom_from_string(cached->c_str());
            if (fftw_import_wisdom_from_string(wisdom.c_str()) == 0)
                return {};
            p = MakeLocked(n, true);
            if (char *all = fftw_export_wisdom_to_string()) {
                merged = all;
                std::free(all);
            }
        }
        if (p.plan != nullptr && !merged.empty())
            WriteWisdomFile(wisdomPath, merged);
        return p;
    }

    // Keeps the planning process's id, so that Stop can end it.
    void Track(pid_t pid) {
        std::lock_guard lock(mutex_);
        child_ = pid;
        if (pid > 0 && stopping_)
            kill(pid, SIGKILL);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int> pending_;
    std::set<int> asked_;
    std::vector<Plan> measured_;
    std::string wisdomPath_;
    int current_ = 0;   // the length being measured while busy_
    bool busy_ = false;
    bool stopping_ = false;
    bool enabled_ = true;
    pid_t child_ = -1;
    std::thread thread_;
};

// The cache of the user-interface thread and the helper. The helper is stopped
// first at exit, so that nothing it made is lost.
struct PlanState {
    std::list<Plan> plans;
    std::string wisdomPath;
    bool wisdomRead = false;
    Measurer measurer;
    ~PlanState() {
        measurer.Stop();
        for (Plan &p : plans)
            Destroy(p);
    }
};

PlanState &State() {
    static PlanState state;
    return state;
}

// Swaps in the measured plans of lengths still cached; the others are freed.
void InstallMeasured() {
    PlanState &s = State();
    for (Plan &measured : s.measurer.TakeMeasured()) {
        Plan *slot = nullptr;
        for (Plan &p : s.plans)
            if (p.n == measured.n && !p.measured)
                slot = &p;
        if (slot != nullptr)
            std::swap(*slot, measured);
        Destroy(measured);
    }
}

Plan *PlanFor(int n) {
    PlanState &s = State();
    for (auto it = s.plans.begin(); it != s.plans.end(); ++it) {
        if (it->n == n) {
            s.plans.splice(s.plans.begin(), s.plans, it);
            return &s.plans.front();
        }
    }
    if (!s.wisdomRead) {
        s.wisdomPath = WisdomPathFromEnvironment();
        const std::optional<std::string> cached = CheckedWisdom(s.wisdomPath, n, nullptr);
        std::lock_guard lock(gPlannerLock);
        if (cached && !cached->empty())
            fftw_import_wisdom_from_string(cached->c_str());
        s.wisdomRead = true;
    }
    Plan p;
    {
        std::lock_guard lock(gPlannerLock);
        p = MakeLocked(n, false);
        if (p.plan == nullptr)
            return nullptr;
        while (s.plans.size() >= kPlansKept) {
            DestroyLocked(s.plans.back());
            s.plans.pop_back();
        }
    }
    s.plans.push_front(p);
    return &s.plans.front();
}

}  // namespace

double *AnalysisAllocArray(size_t count) {
    return count <= SIZE_MAX / sizeof(double) ? static_cast<double *>(AllocateArray(sizeof(double) * count)) : nullptr;
}

void AnalysisFreeArray(double *array) { std::free(array); }

const double *TransformLines(const double *x, int n) {
    InstallMeasured();
    Plan *p = PlanFor(n);
    if (p == nullptr)
        return nullptr;
    // Asked once per length; a length used while measuring was off is asked
    // for at its first transform after measuring is turned on.
    if (!p->measured)
        State().measurer.Request(n, State().wisdomPath);
    if (fftw_alignment_of(const_cast<double *>(x)) == fftw_alignment_of(p->in)) {
        fftw_execute_dft_r2c(p->plan, const_cast<double *>(x), p->out);
    } else {
        std::memcpy(p->in, x, sizeof(double) * static_cast<size_t>(n));
        fftw_execute(p->plan);
    }
    return reinterpret_cast<const double *>(p->out);
}

void AnalysisReleasePlanCache(void) {
    PlanState &s = State();
    {
        std::lock_guard lock(gPlannerLock);
        for (Plan &p : s.plans)
            DestroyLocked(p);
        s.plans.clear();
        fftw_forget_wisdom();
        s.wisdomRead = false;
    }
    s.measurer.ForgetMeasured();
}

void AnalysisMeasurePlans(int enabled) { State().measurer.SetEnabled(enabled != 0); }

int AnalysisWaitForPlans(double seconds) {
    const bool idle = State().measurer.WaitIdle(seconds);
    InstallMeasured();
    return idle ? 1 : 0;
}

int AnalysisPlanMeasured(int n) {
    for (const Plan &p : State().plans)
        if (p.n == n)
            return p.measured ? 1 : 0;
    return 0;
}
