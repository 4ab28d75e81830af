// Transform plans measured in the background and kept in the cache folder,
// and the two builds of the per-line loops.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"
#include "platform/analysis/planner_protocol.h"
#include "platform/sys/files.h"
#include "platform/sys/task_pool.h"
#include "tests/sys/unprivileged.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int kLength = 4096;
constexpr double kWaitSeconds = 60;

std::vector<double> Record(int n) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.37 * i) + 0.2 * std::cos(0.0011 * i * i) + 0.1;
    return x;
}

std::vector<double> Amplitudes(const std::vector<double> &x) {
    std::vector<double> amplitude(x.size() / 2);
    double df = 0;
    EXPECT_EQ(AmplitudeSpectrum(x.data(), static_cast<int>(x.size()), 1e-6, amplitude.data(), &df), kAnalysisOk);
    return amplitude;
}

void ExpectSameSpectrum(const std::vector<double> &a, const std::vector<double> &b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_NEAR(a[k], b[k], 1e-12) << k;
}

// Each test has a cache folder of its own and starts with no plan learnt
// (what earlier tests asked to measure is done before the folder changes).
class Plans : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
        char pattern[] = "/tmp/telvik-plans.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        if (const char *old = std::getenv("XDG_CACHE_HOME"))
            oldCache_ = old;
        setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
        AnalysisReleaseCaches();
        AnalysisMeasurePlans(1);
    }
    void TearDown() override {
        AnalysisWaitForPlans(kWaitSeconds);
        AnalysisUsePlanner({});
        AnalysisMeasurePlans(1);
        AnalysisReleaseCaches();
        if (oldCache_.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
        fs::remove_all(dir_);
    }
    fs::path WisdomFile() const { return fs::path(dir_) / "telvik" / "fftw-wisdom"; }

    // The wisdom file after the length was measured: a good cache.
    std::string MeasuredWisdom(const std::vector<double> &x) {
        Amplitudes(x);
        EXPECT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
        std::ostringstream text;
        text << std::ifstream(WisdomFile()).rdbuf();
        EXPECT_NE(text.str().find("fftw_wisdom"), std::string::npos);
        return text.str();
    }

    // A later run of the program (here: the caches forgotten), with measuring
    // on or off, whose start-up has checked the cache file by the time the
    // operator takes a spectrum.
    void StartLaterRun(bool measuring) {
        AnalysisReleaseCaches();
        AnalysisMeasurePlans(measuring ? 1 : 0);
        AnalysisPreparePlans();
        ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    }

    std::string dir_, oldCache_;
};

std::string FileText(const fs::path &file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// The planning program beside this test program, as the library finds it.
fs::path RealPlanner() { return fs::read_symlink("/proc/self/exe").parent_path() / planner::kProgramName; }

// A stand-in planning program: a shell script with this body.
fs::path WritePlannerScript(const fs::path &file, const std::string &body, fs::perms mode = fs::perms(0755)) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, mode);
    return file;
}

// A cache whose first entry has a bit beyond the flags field's width in its
// flags; FFTW's import aborts on it.
std::string WithAlteredFlagsField(const std::string &wisdom) {
    const std::string altered = std::regex_replace(wisdom, std::regex(R"((\n  \(\S+ \d+ #x))"), "$1f",
                                                   std::regex_constants::format_first_only);
    EXPECT_NE(altered, wisdom);
    return altered;
}

// The first transform of a length is estimated; a helper measures the length,
// the next transform uses the measured plan and gives the same lines, and the
// measured plan is kept in the cache folder (and only there).
TEST_F(Plans, ALengthIsMeasuredInTheBackgroundAndKeptInTheCacheFolder) {
    const std::vector<double> x = Record(kLength);
    const std::vector<double> estimated = Amplitudes(x);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    ASSERT_TRUE(fs::is_regular_file(WisdomFile()));
    EXPECT_GT(fs::file_size(WisdomFile()), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(WisdomFile().parent_path()), fs::directory_iterator{}), 1)
        << "no temporary file is left beside it";
    EXPECT_EQ(fs::status(WisdomFile().parent_path()).permissions() & fs::perms::others_all, fs::perms::none);
}

// A later run, whose start-up checked the file, plans the length measured
// from its first transform, from the file, with measuring off.
TEST_F(Plans, ALaterRunPlansFromTheCacheFolderAtOnce) {
    const std::vector<double> x = Record(kLength);
    const std::vector<double> first = Amplitudes(x);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    StartLaterRun(false);
    ExpectSameSpectrum(Amplitudes(x), first);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
}

// With measuring off nothing is measured nor written; a damaged wisdom file
// is ignored, and measuring replaces it by a sound one.
TEST_F(Plans, MeasuringOffKeepsTheEstimateAndADamagedFileIsIgnored) {
    AnalysisMeasurePlans(0);
    const std::vector<double> x = Record(kLength);
    const std::vector<double> estimated = Amplitudes(x);
    EXPECT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    EXPECT_FALSE(fs::exists(WisdomFile()));

    fs::create_directories(WisdomFile().parent_path());
    std::ofstream(WisdomFile()) << "(fftw-3.3.10 fftw_wisdom #x0 (garbage";
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(1);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    StartLaterRun(false);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1) << "the damaged file was replaced";
}

// FFTW itself aborts the process that imports the altered cache of the tests
// below (so the case is a real one).
TEST_F(Plans, TheAlteredFlagsFieldAbortsAnImportInThisProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string altered = WithAlteredFlagsField(MeasuredWisdom(Record(kLength)));
    EXPECT_DEATH(fftw_import_wisdom_from_string(altered.c_str()), "flags.l == l");
}

// A cache file that is no sound one, made in place of the good one.
struct BadCache {
    const char *name;
    void (*make)(const fs::path &file, const std::string &goodWisdom);
};

void WriteText(const fs::path &file, const std::string &text) { std::ofstream(file, std::ios::binary) << text; }

const BadCache kBadCaches[] = {
    {"AlteredFlagsField",
     [](const fs::path &file, const std::string &good) { WriteText(file, WithAlteredFlagsField(good)); }},
    {"NamedPipe", [](const fs::path &file, const std::string &) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    {"LinkToDevZero", [](const fs::path &file, const std::string &) { fs::create_symlink("/dev/zero", file); }},
    {"RandomBytes",
     [](const fs::path &file, const std::string &) {
         std::mt19937 random(7);
         std::string bytes(4096, '\0');
         for (char &c : bytes)
             c = static_cast<char>(random());
         WriteText(file, bytes);
     }},
    {"HugeSparseFile",
     [](const fs::path &file, const std::string &) {
         WriteText(file, "");
         fs::resize_file(file, std::uintmax_t{64} << 30);
     }},
};

void PrintTo(const BadCache &cache, std::ostream *os) { *os << cache.name; }

class BadCacheFiles : public Plans, public ::testing::WithParamInterface<BadCache> {};

// With a bad cache the first transform (which starts the check) and the
// check neither hang nor abort (a hang ends the test by the alarm); the
// transforms give the lines they give without a cache, and the check removes
// the file; measuring then writes a good cache, which a later run uses.
TEST_P(BadCacheFiles, AreRemovedAndMeasuredAgain) {
    const std::vector<double> x = Record(kLength);
    const std::string good = MeasuredWisdom(x);
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
    fs::remove(WisdomFile());
    const std::vector<double> withoutCache = Amplitudes(x);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);   // that run's check is over before the file is made
    ASSERT_EQ(AnalysisPlanMeasured(kLength), 0);

    GetParam().make(WisdomFile(), good);
    AnalysisReleaseCaches();
    alarm(30);
    const std::vector<double> withBadCache = Amplitudes(x);
    const int checked = AnalysisWaitForPlans(kWaitSeconds);
    alarm(0);
    ASSERT_EQ(checked, 1);
    ExpectSameSpectrum(withBadCache, withoutCache);
    ExpectSameSpectrum(Amplitudes(x), withoutCache);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(WisdomFile()))) << "the bad cache is removed";
    EXPECT_TRUE(fs::exists("/dev/zero")) << "a link is removed, not what it names";

    AnalysisMeasurePlans(1);
    ExpectSameSpectrum(Amplitudes(x), withoutCache);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(WisdomFile())));
    StartLaterRun(false);
    ExpectSameSpectrum(Amplitudes(x), withoutCache);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1) << "the cache written again is used";
}

INSTANTIATE_TEST_SUITE_P(Plans, BadCacheFiles, ::testing::ValuesIn(kBadCaches),
                         [](const ::testing::TestParamInfo<BadCache> &info) { return std::string(info.param.name); });

// A bad cache that another run left while this one runs is found when a new
// measurement is merged with the file: it is replaced by this run's wisdom,
// which holds both lengths.
TEST_F(Plans, ABadCacheMetWhenMergingIsReplaced) {
    const std::vector<double> x = Record(kLength), y = Record(2048);
    const std::string good = MeasuredWisdom(x);
    WriteText(WisdomFile(), WithAlteredFlagsField(good));
    const std::vector<double> first = Amplitudes(y);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(2048), 1);

    StartLaterRun(false);
    Amplitudes(x);
    ExpectSameSpectrum(Amplitudes(y), first);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    EXPECT_EQ(AnalysisPlanMeasured(2048), 1);
}

// Several lengths asked for at once are all measured, each keeping its own
// lines, while the lengths go on being transformed.
TEST_F(Plans, SeveralLengthsAreMeasuredWhileTransformsGoOn) {
    const std::vector<int> lengths = {1024, 1500, 2048, 4096};
    std::vector<std::vector<double>> first;
    for (int n : lengths)
        first.push_back(Amplitudes(Record(n)));
    for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < lengths.size(); ++i)
            ExpectSameSpectrum(Amplitudes(Record(lengths[i])), first[i]);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    for (size_t i = 0; i < lengths.size(); ++i) {
        ExpectSameSpectrum(Amplitudes(Record(lengths[i])), first[i]);
        EXPECT_EQ(AnalysisPlanMeasured(lengths[i]), 1) << lengths[i];
    }
}

// How a check of a sound cache ends, played by a stand-in planning program
// (`real` stands for the planning program beside the tests), and whether
// that is a verdict against the file.
struct CheckOutcome {
    const char *name;
    const char *script;   // the stand-in's body; none: the stand-in is not there
    fs::perms mode;
    double checkLimitSeconds;
    bool removesTheFile;
};

const CheckOutcome kCheckOutcomes[] = {
    {"RefusesTheWisdom", "exit 1", fs::perms(0755), 5, true},
    {"AbortsOnIt", "ulimit -c 0; kill -ABRT $$", fs::perms(0755), 5, true},
    {"CrashesOnIt", "ulimit -c 0; kill -SEGV $$", fs::perms(0755), 5, true},
    {"CannotReadItsInput", "exec \"$real\" \"$@\" < /", fs::perms(0755), 5, false},
    {"IsKilledFromOutside", "kill -KILL $$", fs::perms(0755), 5, false},
    {"PassesItsDeadline", "exec sleep 20", fs::perms(0755), 0.2, false},
    {"IsNotExecutable", "exec \"$real\" \"$@\"", fs::perms(0644), 5, false},
    {"IsMissing", nullptr, fs::perms(0755), 5, false},
};

void PrintTo(const CheckOutcome &outcome, std::ostream *os) { *os << outcome.name; }

class CheckOutcomes : public Plans, public ::testing::WithParamInterface<CheckOutcome> {};

// A check that rejects the file removes it; one that gives no verdict keeps
// it byte for byte. Either way the run plans as without the file.
TEST_P(CheckOutcomes, RemoveTheCacheOnlyOnAVerdict) {
    const CheckOutcome &outcome = GetParam();
    const std::vector<double> x = Record(kLength);
    const std::vector<double> estimated = Amplitudes(x);
    const std::string good = MeasuredWisdom(x);
    const fs::path planner = fs::path(dir_) / "planner";
    if (outcome.script != nullptr)
        WritePlannerScript(planner, "real='" + RealPlanner().string() + "'\n" + outcome.script, outcome.mode);
    AnalysisUsePlanner({planner.string(), outcome.checkLimitSeconds});

    StartLaterRun(false);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    if (outcome.removesTheFile) {
        EXPECT_FALSE(fs::exists(WisdomFile()));
    } else {
        ASSERT_TRUE(fs::is_regular_file(WisdomFile()));
        EXPECT_EQ(FileText(WisdomFile()), good);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, CheckOutcomes, ::testing::ValuesIn(kCheckOutcomes),
                         [](const ::testing::TestParamInfo<CheckOutcome> &info) {
                             return std::string(info.param.name);
                         });

// The exit status of the planning program checking the wisdom in `input`
// (planning one length), or -1 when it did not end normally.
int CheckWith(const std::string &input) {
    const std::string planner = RealPlanner().string(), parent = std::to_string(getpid());
    const char *const argv[] = {planner.c_str(), planner::kCheck, parent.c_str(), "4096", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, planner.c_str(), &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The planning program itself: input it cannot read is no verdict, wisdom
// FFTW refuses is one, and sound wisdom is taken.
TEST_F(Plans, ThePlannerTellsAnUnreadableInputFromRefusedWisdom) {
    EXPECT_EQ(CheckWith("/"), planner::kCouldNot);
    const fs::path input = fs::path(dir_) / "input";
    WriteText(input, "(fftw-3.3.10 fftw_wisdom #x0 (garbage");
    EXPECT_EQ(CheckWith(input), planner::kRejected);
    WriteText(input, MeasuredWisdom(Record(kLength)));
    EXPECT_EQ(CheckWith(input), planner::kDone);
}

// A stand-in planning program that notes each start ("check" or "measure")
// in `log`, and its process id in the file "<job>.pid" of `dir`, and waits
// until the file `gate` is there before it runs the real one (in its place).
fs::path WriteHeldUpPlanner(const fs::path &dir, const fs::path &log, const fs::path &gate) {
    const std::string body = "echo \"$1\" >> '" + log.string() + "'\n" + "echo $$ > '" + dir.string() +
                             "/'\"$1\".pid\n" + "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n" +
                             "exec '" + RealPlanner().string() + "' \"$@\"";
    return WritePlannerScript(dir / "held-up-planner", body);
}

// The process id a held-up planner wrote; -1 when none came within seconds.
pid_t WrittenPid(const fs::path &file, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const std::string text = FileText(file);
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stol(text));
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The first transform with a cache does not wait for the check: it returns,
// planned by estimate, while the check is held up. Once the check is done the
// length gets its plan from the cache without being measured again.
TEST_F(Plans, TheFirstTransformDoesNotWaitForTheCheck) {
    const std::vector<double> x = Record(kLength);
    const std::vector<double> estimated = Amplitudes(x);
    MeasuredWisdom(x);
    const fs::path log = fs::path(dir_) / "planner.log", gate = fs::path(dir_) / "gate";
    AnalysisUsePlanner({WriteHeldUpPlanner(dir_, log, gate).string(), 3});

    AnalysisReleaseCaches();
    AnalysisMeasurePlans(1);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    const pid_t check = WrittenPid(fs::path(dir_) / "check.pid", 10);
    ASSERT_GT(check, 0) << "the check has started";
    EXPECT_EQ(kill(check, 0), 0) << "the transform has returned while the check is still held up";
    std::ofstream(gate).close();
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    ExpectSameSpectrum(Amplitudes(x), estimated);
    EXPECT_EQ(FileText(log), "check\n") << "the length is not measured again";
}

// The programs ignore the file-size signal; the planning processes start
// with it at its default, whether they measure or check.
TEST_F(Plans, PlanningProcessesStartWithTheFileSizeSignalAtItsDefault) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &before), 0);
    IgnoreFileSizeSignal();
    const fs::path log = fs::path(dir_) / "planner.log";
    AnalysisUsePlanner({WritePlannerScript(fs::path(dir_) / "planner",
                                           "echo \"$1 $(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)\" >> '" +
                                               log.string() + "'\nexec '" + RealPlanner().string() + "' \"$@\"")
                            .string()});
    const std::vector<double> x = Record(kLength);
    MeasuredWisdom(x);
    StartLaterRun(false);
    Amplitudes(x);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    sigaction(SIGXFSZ, &before, nullptr);

    std::istringstream lines(FileText(log));
    std::vector<std::string> started;
    std::string job, mask;
    while (lines >> job >> mask) {
        started.push_back(job);
        EXPECT_EQ(std::stoull(mask, nullptr, 16) >> (SIGXFSZ - 1) & 1, 0u) << job;
    }
    EXPECT_EQ(started, (std::vector<std::string>{"measure", "check"}));
}

// A sum per task of the work shared out below.
std::vector<double> TaskSums(bool parallel) {
    std::vector<double> sums(64);
    const auto work = [&](std::size_t t) {
        for (int i = 0; i < 10000; ++i)
            sums[t] += std::sin(0.001 * i * static_cast<double>(t + 1));
    };
    if (parallel)
        RunParallel(sums.size(), work);
    else
        for (std::size_t t = 0; t < sums.size(); ++t)
            work(t);
    return sums;
}

bool SameLines(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::fabs(a[k] - b[k]) > 1e-12)
            return false;
    return true;
}

// Where no thread or process can be started (a user at the limit of its
// processes), the spectra and the shared work give the same results and the
// program goes on; nothing is measured, and the sound cache, which could not
// be checked, is kept. The limited part runs in a fresh copy of this test
// program (a death test of the thread-safe style runs this test alone in a
// new process), so that the task pool is first made there under the limit,
// whatever tests ran before in this process.
TEST_F(Plans, WithoutThreadsOrProcessesTheResultsAreTheSameAndTheCacheIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<double> x = Record(kLength);
    const std::vector<double> estimated = Amplitudes(x);
    const std::string good = MeasuredWisdom(x);
    const std::vector<double> sums = TaskSums(false);
    for (const fs::path &path : {fs::path(dir_), WisdomFile().parent_path(), WisdomFile()})
        ASSERT_TRUE(GiveToUnprivileged(path)) << path;
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(1);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);   // the helper has ended: no thread to copy

    const auto limited = [&] {
        const rlimit one{1, 1};
        if (setrlimit(RLIMIT_NPROC, &one) != 0)
            return false;
        try {
            std::thread([] {}).join();
            std::fprintf(stderr, "a thread started under the limit\n");
            return false;
        } catch (const std::system_error &) {
        }
        std::vector<double> first(kLength / 2), second(kLength / 2);
        double df = 0;
        const bool transformed = AmplitudeSpectrum(x.data(), kLength, 1e-6, first.data(), &df) == kAnalysisOk &&
                                 AnalysisWaitForPlans(kWaitSeconds) == 1 &&
                                 AmplitudeSpectrum(x.data(), kLength, 1e-6, second.data(), &df) == kAnalysisOk;
        const bool same = transformed && SameLines(first, estimated) && SameLines(second, estimated);
        const bool unmeasured = AnalysisPlanMeasured(kLength) == 0;
        const bool shared = TaskSums(true) == sums;
        const bool kept = FileText(WisdomFile()) == good;
        std::fprintf(stderr, "same %d, unmeasured %d, shared %d, kept %d\n", same, unmeasured, shared, kept);
        return same && unmeasured && shared && kept;
    };
    // An exception out of the transforms or the pool would end the program.
    const auto inFreshProgram = [&] {
        const int result = RunUnprivileged([&] {
            try {
                return limited();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
                return false;
            }
        });
        const bool kept = FileText(WisdomFile()) == good;
        std::fprintf(stderr, "limited run %d, kept afterwards %d\n", result, kept);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        _exit(result == 0 && kept ? 0 : 1);
    };
    EXPECT_EXIT(inFreshProgram(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(FileText(WisdomFile()), good);
}

// A process forked after the task pool started its helpers has none of them:
// its rounds run on its own thread instead of waiting for ever (the alarm).
TEST(TaskPool, AProcessForkedAfterThePoolStartedDoesItsOwnRounds) {
    const std::vector<double> sums = TaskSums(false);
    ASSERT_EQ(TaskSums(true), sums);
    const int result = RunUnprivileged([&] {
        alarm(20);
        return TaskSums(true) == sums;
    });
    EXPECT_EQ(result, 0);
}

// The processor's build is the one that runs, and the AVX2 build gives the
// baseline's lines.
TEST(Kernels, TheAvx2BuildGivesTheBaselineLines) {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(analysis_kernels::KernelsUseAvx2(), avx2);
    if (!avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    const int lines = 1001;
    std::vector<double> X(2 * lines);
    for (int i = 0; i < 2 * lines; ++i)
        X[i] = std::sin(0.3 * i) * (i % 7 - 3);
    std::vector<double> a0(lines), p0(lines), w0(lines), a1(lines), p1(lines), w1(lines), m0(lines), m1(lines);
    analysis_kernels::baseline::AmplitudePhaseLines(X.data(), lines, 0.5, 2.0, a0.data(), p0.data());
    analysis_kernels::avx2::AmplitudePhaseLines(X.data(), lines, 0.5, 2.0, a1.data(), p1.data());
    analysis_kernels::baseline::PowerLines(X.data(), lines, 0.5, 2.0, w0.data());
    analysis_kernels::avx2::PowerLines(X.data(), lines, 0.5, 2.0, w1.data());
    analysis_kernels::baseline::AmplitudeLines(X.data(), lines, 0.5, 2.0, m0.data());
    analysis_kernels::avx2::AmplitudeLines(X.data(), lines, 0.5, 2.0, m1.data());
    for (int k = 0; k < lines; ++k) {
        EXPECT_NEAR(a1[k], a0[k], 1e-14 * (1 + a0[k])) << k;
        EXPECT_NEAR(p1[k], p0[k], 1e-14) << k;
        EXPECT_NEAR(w1[k], w0[k], 1e-14 * (1 + w0[k])) << k;
        EXPECT_NEAR(m1[k], a0[k], 1e-14 * (1 + a0[k])) << k;
        EXPECT_DOUBLE_EQ(m0[k], a0[k]) << k;
    }
    EXPECT_DOUBLE_EQ(a0[0], 0.5 * std::hypot(X[0], X[1]));
}

}  // namespace
