// Transform plans measured in the background and kept in the cache folder,
// and the two builds of the per-line loops.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"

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

    std::string dir_, oldCache_;
};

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

// A later run (here: the caches forgotten) plans the length measured from its
// first transform, from the file, with measuring off.
TEST_F(Plans, ALaterRunPlansFromTheCacheFolderAtOnce) {
    const std::vector<double> x = Record(kLength);
    const std::vector<double> first = Amplitudes(x);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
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
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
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

// With a bad cache the first transform neither hangs nor aborts (a hang ends
// the test by the alarm), gives the lines it gives without a cache, and
// removes the file; measuring then writes a good cache, which a later run uses.
TEST_P(BadCacheFiles, AreRemovedAndMeasuredAgain) {
    const std::vector<double> x = Record(kLength);
    const std::string good = MeasuredWisdom(x);
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
    fs::remove(WisdomFile());
    const std::vector<double> withoutCache = Amplitudes(x);
    ASSERT_EQ(AnalysisPlanMeasured(kLength), 0);

    GetParam().make(WisdomFile(), good);
    AnalysisReleaseCaches();
    alarm(30);
    const std::vector<double> withBadCache = Amplitudes(x);
    alarm(0);
    ExpectSameSpectrum(withBadCache, withoutCache);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(WisdomFile()))) << "the bad cache is removed";
    EXPECT_TRUE(fs::exists("/dev/zero")) << "a link is removed, not what it names";

    AnalysisMeasurePlans(1);
    ExpectSameSpectrum(Amplitudes(x), withoutCache);
    ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(WisdomFile())));
    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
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

    AnalysisReleaseCaches();
    AnalysisMeasurePlans(0);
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
