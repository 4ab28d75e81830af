// The planning program of the plan cache (plans.cpp): measures the plan of a
// length, or checks the wisdom of the cache file, in a process of its own
// (planner_protocol.h says how it is started). It links nothing but FFTW and
// the file helpers, so that it starts in a few milliseconds. FFTW's planner
// is one global and not thread-safe: measuring in the program would hold the
// planner for the whole measurement, and FFTW's parser aborts the process on
// some damaged wisdom.
#include <fcntl.h>
#include <fftw3.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/analysis/planner_protocol.h"
#include "platform/sys/files.h"

namespace {

using namespace planner;

// A measurement that has not finished by then gives up (a length with large
// prime factors); the estimated plan stays.
constexpr double kMeasureLimitSeconds = 600;

// The number of argument `text`, or -1 when it is none.
long Number(const char *text) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0 ? value : -1;
}

// Ends this process with the thread that waits for it.
bool EndWithParent(long parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return parent > 0 && getppid() == static_cast<pid_t>(parent);
}

// The standard input to its end, at most kWisdomLimit bytes; false when it
// cannot be read or is longer.
bool ReadInput(std::string *text) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text->append(chunk, static_cast<size_t>(got));
        if (text->size() > kWisdomLimit)
            return false;
    }
}

Exit WriteWisdom() {
    char *wisdom = fftw_export_wisdom_to_string();
    const bool written =
        wisdom != nullptr &&
        WriteAll(STDOUT_FILENO, {reinterpret_cast<const std::uint8_t *>(wisdom), std::strlen(wisdom)}) == 0;
    std::free(wisdom);
    return written ? kDone : kCouldNot;
}

// Plans length n by `flags`; arrays that cannot be had are no verdict.
Exit Plan(int n, unsigned flags, bool fallBackToEstimate) {
    double *in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(n) / 2 + 1);
    Exit planned = kCouldNot;
    if (in != nullptr && out != nullptr) {
        fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, flags);
        if (plan == nullptr && fallBackToEstimate)
            plan = fftw_plan_dft_r2c_1d(n, in, out, kEstimatedFlags);
        planned = plan != nullptr ? kDone : kRejected;
        if (plan != nullptr)
            fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);
    return planned;
}

// A long measurement yields to the program.
Exit Measure(int n) {
    if (n >= kLongTransform) {
        [[maybe_unused]] const int niceness = nice(10);
    }
    fftw_set_timelimit(kMeasureLimitSeconds);
    const Exit planned = Plan(n, kMeasuredFlags, false);
    return planned == kDone ? WriteWisdom() : kCouldNot;
}

// A cache that FFTW refuses ends the check with kRejected, one that FFTW
// aborts on by the abort; each length is planned from wisdom where it holds
// it, else by estimate, as the program plans it.
Exit Check(const std::vector<int> &lengths) {
    // The abort of a bad cache leaves neither a message nor a core dump.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0)
        dup2(quiet, STDERR_FILENO);
    prctl(PR_SET_DUMPABLE, 0);
    std::string text;
    if (!ReadInput(&text))
        return kCouldNot;
    if (fftw_import_wisdom_from_string(text.c_str()) == 0)
        return kRejected;
    for (int n : lengths)
        if (const Exit planned = Plan(n, kMeasuredFlags | FFTW_WISDOM_ONLY, true); planned != kDone)
            return planned;
    return WriteWisdom();
}

Exit Run(int argc, char **argv) {
    if (argc < 3 || !EndWithParent(Number(argv[2])))
        return kCouldNot;
    std::vector<int> lengths;
    for (int i = 3; i < argc; ++i) {
        const long n = Number(argv[i]);
        if (n < 2 || n > (1L << 30))
            return kCouldNot;
        lengths.push_back(static_cast<int>(n));
    }
    if (std::strcmp(argv[1], kMeasure) == 0 && lengths.size() == 1)
        return Measure(lengths[0]);
    if (std::strcmp(argv[1], kCheck) == 0)
        return Check(lengths);
    return kCouldNot;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        _exit(Run(argc, argv));
    } catch (const std::bad_alloc &) {
        _exit(kCouldNot);
    }
}
