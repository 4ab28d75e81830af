// Plans of FFTW 3 real-to-complex transforms, cached per length.
//
// A new length is planned at once by FFTW's estimate, which costs nothing. A
// measured plan runs a long transform two to three times faster but takes
// tens of seconds to find, so after the first transform of a length a helper
// thread has it measured, and the user-interface thread takes the measured
// plan at its next transform of that length. The measurement runs in a child
// process, the planning program beside the running one (planner_main.cpp):
// FFTW's planner is one global and not thread-safe, and measuring in this
// process would hold the planner for the whole measurement, so that a
// transform of a new length would wait for it. Every call into the planner in
// this process (making and destroying plans, wisdom, arrays) holds one lock.
// What holds it longest is the helper making the plan of a long length from
// wisdom: a few hundred milliseconds for 2M samples on a loaded machine. The
// user-interface thread takes the lock to plan a length it has no plan for
// and to free a plan a measured one replaces, so such a transform can wait
// that long; a transform of a length already planned takes no lock.
//
// What is measured is kept as FFTW wisdom in the user's cache folder
// ($XDG_CACHE_HOME/telvik/fftw-wisdom, else ~/.cache/telvik/fftw-wisdom), so
// that a later run plans a length measured from wisdom. That file is outside
// input: FFTW's parser aborts the process on some damaged entries and reads a
// device or a huge file without end. So it is read like every other file
// (without blocking, regular files only, bounded), and only the planning
// program, started to check it, imports it; the planner of this process takes
// nothing but the wisdom that program exports back. The check runs on the
// helper thread from start-up (AnalysisPreparePlans) or at the latest from
// the first transform; until its wisdom is back, new lengths are planned by
// estimate, and the lengths so planned then get their plans from that wisdom
// without being measured. A cache that cannot be read so or that the check
// rejects (FFTW fails, crashes or aborts on it) is removed, and its lengths
// are measured again. A check that does not run or gives no verdict (the
// program missing, no thread or process to be had, its deadline passed, the
// program short of memory) leaves the file as it is, and this run plans as
// without it; where no thread or process can be started nothing is measured.
#include <fcntl.h>
#include <fftw3.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
#include <system_error>
#include <thread>
#include <vector>

#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"
#include "platform/analysis/planner_protocol.h"
#include "platform/sys/child_process.h"
#include "platform/sys/files.h"

namespace {

using planner::kEstimatedFlags;
using planner::kLongTransform;
using planner::kMeasuredFlags;
using planner::kWisdomLimit;

// Plans of the lengths used last, most recent first. A few lengths are in use
// at a time (the record length and the spectrum window's power of two).
constexpr size_t kPlansKept = 4;

// A long transform is measured a moment after its first use, so that the
// measurement does not share the memory bus with the rest of that spectrum.
constexpr auto kSettleTime = std::chrono::milliseconds(1000);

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

// The planning program beside the running one (the test and bench programs
// have a copy beside them); empty when the running program is not found.
std::string PlannerBesideProgram() {
    const std::string dir = ProgramDirectory();
    return dir.empty() ? std::string() : dir + "/" + planner::kProgramName;
}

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

// How a run of the planning program ended: with its wisdom; with a verdict
// against the wisdom it was given (FFTW refused it, or the program crashed or
// aborted on it); or with neither (it could not be started, gave up for a
// reason of its own, passed its deadline or was killed from outside).
enum class PlannerEnd { Done, Rejected, NoVerdict };

PlannerEnd EndOf(int status, bool complete, const std::string &wisdom) {
    if (!complete)
        return PlannerEnd::NoVerdict;
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == planner::kDone)
            return wisdom.empty() ? PlannerEnd::NoVerdict : PlannerEnd::Done;
        return WEXITSTATUS(status) == planner::kRejected ? PlannerEnd::Rejected : PlannerEnd::NoVerdict;
    }
    if (!WIFSIGNALED(status))
        return PlannerEnd::NoVerdict;
    switch (WTERMSIG(status)) {
    case SIGABRT:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
        return PlannerEnd::Rejected;
    default:   // SIGKILL: the deadline, a stop of the helper, the system short of memory
        return PlannerEnd::NoVerdict;
    }
}

// How the planning program is run: `program` (the one beside the running
// program when empty) and the time a check may take.
PlannerChoice Resolved(PlannerChoice choice) {
    if (choice.program.empty())
        choice.program = PlannerBesideProgram();
    return choice;
}

// Runs the planning program with `arguments` after its name and the file
// `input` (none when -1) as its standard input, and takes its wisdom through
// a pipe. A process still running at the deadline is ended.
PlannerEnd RunPlanner(const std::string &program, const std::vector<std::string> &arguments, int input,
                      const Deadline *deadline, const ChildTracker &track, std::string *wisdom) {
    int fds[2];
    if (program.empty() || pipe2(fds, O_CLOEXEC) != 0)
        return PlannerEnd::NoVerdict;
    std::vector<const char *> argv = {program.c_str()};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const ChildStream in =
        input >= 0 ? ChildStream{STDIN_FILENO, input} : ChildStream{STDIN_FILENO, -1, "/dev/null", O_RDONLY};
    const pid_t pid = StartChild(argv.data(), ProgramLookup::AsGiven, {in, {STDOUT_FILENO, fds[1]}});
    ClosePipeWriteEnd(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return PlannerEnd::NoVerdict;
    }
    if (track)
        track(pid);
    const bool complete = ReadWisdomUntilEnd(fds[0], deadline, wisdom);
    close(fds[0]);
    if (!complete)
        kill(pid, SIGKILL);
    // The id is let go of before the process is reaped, so that a stop never
    // signals an id that another process may have taken by then.
    const std::optional<int> status = ReapChild(pid, [&] {
        if (track)
            track(-1);
    });
    return status ? EndOf(*status, complete, *wisdom) : PlannerEnd::NoVerdict;
}

// The wisdom of the cache file as a check hands it back after planning
// `lengths` from it; empty when there is no file or it is bad, none when the
// check gave no verdict (the file then stays as it is). A bad one (not a
// regular file, too large, empty, or rejected by the check) is removed, so
// that its lengths are measured and written again. A file that cannot be
// read for another reason (no permission) is left alone.
std::optional<std::string> CheckedWisdom(const std::string &path, const std::vector<int> &lengths,
                                         const PlannerChoice &choice, const ChildTracker &track) {
    if (path.empty())
        return std::string();
    std::vector<std::uint8_t> bytes;
    const FileResult read = ReadRegularFile(path, kWisdomLimit, bytes);
    bool bad = read.fault == FileFault::NotRegular ||
               (read.ok() && (read.size > static_cast<std::int64_t>(kWisdomLimit) || bytes.empty()));
    std::string checked;
    if (read.ok() && !bad) {
        const int wisdomFd = memfd_create("telvik-plan-wisdom", MFD_CLOEXEC);
        if (wisdomFd < 0 || WriteAll(wisdomFd, bytes) != 0 || lseek(wisdomFd, 0, SEEK_SET) != 0) {
            if (wisdomFd >= 0)
                close(wisdomFd);
            return std::nullopt;
        }
        std::vector<std::string> arguments = {planner::kCheck, std::to_string(getpid())};
        for (int n : lengths)
            arguments.push_back(std::to_string(n));
        const Deadline deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(choice.checkLimitSeconds));
        const PlannerEnd end = RunPlanner(choice.program, arguments, wisdomFd, &deadline, track, &checked);
        close(wisdomFd);
        if (end == PlannerEnd::NoVerdict)
            return std::nullopt;
        bad = end == PlannerEnd::Rejected;
    }
    if (bad) {
        unlink(path.c_str());
        return std::string();
    }
    return checked;
}

// The helper thread: checks the cache file and measures the lengths asked
// for, one job at a time. It runs while there is work and ends when there is
// none, and is joined once it has ended, so that a process forked from this
// one while it is idle has no helper to miss and starts one of its own.
class Measurer {
public:
    ~Measurer() { Stop(); }

    // Has the cache file checked and its wisdom taken into the planner; the
    // lengths planned by estimate until then get their plans from it.
    void CheckCache(const std::string &wisdomPath) {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        wisdomPath_ = wisdomPath;
        checkWanted_ = awaitingCache_ = true;
        StartLocked();
    }

    // Notes a length just planned by estimate. The planner lock is held, so
    // the length was either planned after the cache's wisdom came in or is
    // planned from it when it comes.
    void NoteEstimatedLocked(int n) {
        std::lock_guard lock(mutex_);
        if (awaitingCache_)
            estimatedBeforeCache_.insert(n);
    }

    // Asks for a measured plan of length n, once per length.
    void Request(int n) {
        std::lock_guard lock(mutex_);
        if (!enabled_ || stopping_ || !asked_.insert(n).second)
            return;
        pending_.push_back(n);
        StartLocked();
    }

    // The plans measured or made from the cache since the last call.
    std::vector<Plan> TakeMeasured() {
        std::lock_guard lock(mutex_);
        std::vector<Plan> plans;
        plans.swap(measured_);
        return plans;
    }

    bool WaitIdle(double seconds) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !running_; }))
            return false;
        ReclaimEndedLocked();
        return true;
    }

    void SetEnabled(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
        if (!enabled) {
            for (int n : pending_)
                asked_.erase(n);
            pending_.clear();
        }
    }

    void Use(const PlannerChoice &choice) {
        std::lock_guard lock(mutex_);
        choice_ = choice;
    }

    // Forgets which lengths were measured (their plans and wisdom are gone),
    // so that they are measured again; those waiting or in progress stay.
    void ForgetMeasured() {
        std::lock_guard lock(mutex_);
        asked_.clear();
        asked_.insert(pending_.begin(), pending_.end());
        if (current_ != 0)
            asked_.insert(current_);
        estimatedBeforeCache_.clear();
        awaitingCache_ = checkWanted_;
    }

    // Ends a running planning process and waits for the helper to end.
    void Stop() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        if (child_ > 0)
            kill(child_, SIGKILL);
        wake_.notify_all();
        wake_.wait(lock, [this] { return !running_; });
        ReclaimEndedLocked();
        std::vector<Plan> plans;
        plans.swap(measured_);
        lock.unlock();
        for (Plan &p : plans)
            Destroy(p);
    }

private:
    // Starts the helper unless it runs. Where no thread can be started (a
    // limit of processes) the work is dropped: the cache is not read and
    // nothing is measured; the lengths stay asked, so that their transforms
    // do not try again.
    void StartLocked() {
        if (running_)
            return;
        ReclaimEndedLocked();
        try {
            thread_ = std::thread([this] { Run(); });
            threadOwner_ = getpid();
            running_ = true;
        } catch (const std::system_error &) {
            checkWanted_ = awaitingCache_ = false;
            estimatedBeforeCache_.clear();
            pending_.clear();
        }
    }

    // Joins the helper once it has ended (running_ is false: it holds the
    // lock no more); a forked copy of this process lets go of the handle of a
    // thread it does not have.
    void ReclaimEndedLocked() {
        if (!thread_.joinable())
            return;
        if (getpid() == threadOwner_)
            thread_.join();
        else
            thread_.detach();
    }

    // The helper, until it has no work left.
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_ || (!checkWanted_ && pending_.empty())) {
                running_ = false;
                wake_.notify_all();
                return;
            }
            const std::string wisdomPath = wisdomPath_;
            const PlannerChoice choice = Resolved(choice_);
            if (checkWanted_) {
                checkWanted_ = false;
                const std::vector<int> lengths(estimatedBeforeCache_.begin(), estimatedBeforeCache_.end());
                lock.unlock();
                TakeCache(wisdomPath, lengths, choice);
                lock.lock();
                continue;
            }
            const int n = current_ = pending_.front();
            pending_.pop_front();
            if (n >= kLongTransform && wake_.wait_for(lock, kSettleTime, [this] { return stopping_; }))
                continue;
            lock.unlock();
            Plan p = Measure(n, wisdomPath, choice);
            lock.lock();
            if (p.plan != nullptr)
                measured_.push_back(p);
            current_ = 0;
        }
    }

    // Checks the cache file, takes its wisdom into the planner and makes the
    // plans of the lengths planned by estimate meanwhile that it holds; those
    // are not measured.
    void TakeCache(const std::string &wisdomPath, const std::vector<int> &lengths, const PlannerChoice &choice) {
        const std::optional<std::string> wisdom =
            CheckedWisdom(wisdomPath, lengths, choice, [this](pid_t pid) { Track(pid); });
        const bool some = wisdom && !wisdom->empty();
        std::set<int> estimated;
        {
            std::lock_guard planning(gPlannerLock);
            if (some)
                fftw_import_wisdom_from_string(wisdom->c_str());
            std::lock_guard lock(mutex_);
            estimated.swap(estimatedBeforeCache_);
            awaitingCache_ = checkWanted_;
        }
        if (!some)
            return;
        for (int n : estimated) {
            Plan p;
            {
                std::lock_guard planning(gPlannerLock);
                p = MakeLocked(n, true);
            }
            if (p.plan == nullptr)
                continue;
            std::lock_guard lock(mutex_);
            measured_.push_back(p);
            asked_.insert(n);
            std::erase(pending_, n);
        }
    }

    // The measured plan of length n, or none when the measurement failed.
    Plan Measure(int n, const std::string &wisdomPath, const PlannerChoice &choice) {
        const ChildTracker track = [this](pid_t pid) { Track(pid); };
        std::string wisdom;
        if (RunPlanner(choice.program, {planner::kMeasure, std::to_string(getpid()), std::to_string(n)}, -1,
                       nullptr, track, &wisdom) != PlannerEnd::Done)
            return {};
        // The file may have gained other lengths from other runs since it was
        // read. A stop during the check leaves it as it is, and so does a
        // check that gave no verdict.
        const std::optional<std::string> cached = CheckedWisdom(wisdomPath, {n}, choice, track);
        if (Stopping())
            return {};
        Plan p;
        std::string merged;
        {
            std::lock_guard lock(gPlannerLock);
            if (cached && !cached->empty())
                fftw_import_wisdom_from_string(cached->c_str());
            if (fftw_import_wisdom_from_string(wisdom.c_str()) == 0)
                return {};
            p = MakeLocked(n, true);
            char *all = cached ? fftw_export_wisdom_to_string() : nullptr;
            if (all != nullptr) {
                merged = all;
                std::free(all);
            }
        }
        if (p.plan != nullptr && !merged.empty())
            WriteWisdomFile(wisdomPath, merged);
        return p;
    }

    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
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
    std::set<int> estimatedBeforeCache_;   // planned by estimate while awaitingCache_
    std::vector<Plan> measured_;
    std::string wisdomPath_;
    PlannerChoice choice_;
    int current_ = 0;   // the length being measured, 0 when none
    bool checkWanted_ = false;
    bool awaitingCache_ = false;   // a check of the cache is wanted or under way
    bool running_ = false;
    bool stopping_ = false;
    bool enabled_ = true;
    pid_t child_ = -1;
    std::thread thread_;
    pid_t threadOwner_ = -1;   // the process that started thread_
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

// Has the cache file of the user's cache folder checked, once per run (or
// after the caches were released); the check runs on the helper thread.
void PrepareCache() {
    PlanState &s = State();
    if (s.wisdomRead)
        return;
    s.wisdomPath = WisdomPathFromEnvironment();
    s.measurer.CheckCache(s.wisdomPath);
    s.wisdomRead = true;
}

Plan *PlanFor(int n) {
    PlanState &s = State();
    for (auto it = s.plans.begin(); it != s.plans.end(); ++it) {
        if (it->n == n) {
            s.plans.splice(s.plans.begin(), s.plans, it);
            return &s.plans.front();
        }
    }
    PrepareCache();
    Plan p;
    {
        std::lock_guard lock(gPlannerLock);
        p = MakeLocked(n, false);
        if (p.plan == nullptr)
            return nullptr;
        if (!p.measured)
            s.measurer.NoteEstimatedLocked(n);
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
        State().measurer.Request(n);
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

void AnalysisPreparePlans(void) { PrepareCache(); }

void AnalysisUsePlanner(const PlannerChoice &choice) { State().measurer.Use(choice); }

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
