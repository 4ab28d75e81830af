// The planning program is not started when its child cannot be set up as it
// must be (its input, its output, the file-size signal at its default): no
// measurement, and a kept cache stays as it is. The program is linked with
// the calls that set up a child wrapped, so that a test can make one fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/analysis/analysis.h"
#include "platform/analysis/analysis_internal.h"
#include "platform/analysis/planner_protocol.h"
#include "tests/sys/spawn_faults.h"
#include "tests/sys/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLength = 4096;
constexpr double kWaitSeconds = 60;

std::string FileText(const fs::path &file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// A transform of kLength, which asks for its plan to be measured.
void Transform() {
    std::vector<double> x(kLength), amplitude(kLength / 2);
    for (int i = 0; i < kLength; ++i)
        x[i] = std::sin(0.37 * i) + 0.1;
    double df = 0;
    ASSERT_EQ(AmplitudeSpectrum(x.data(), kLength, 1e-6, amplitude.data(), &df), kAnalysisOk);
}

// A cache folder of its own and a stand-in planning program that notes each
// job it is started for in its log, then runs the real one beside this test.
class PlanSpawnFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
        setenv("XDG_CACHE_HOME", dir_.path().c_str(), 1);
        const fs::path real = fs::read_symlink("/proc/self/exe").parent_path() / planner::kProgramName;
        std::ofstream(planner_) << "#!/bin/sh\necho \"$1\" >> '" << log_ << "'\nexec '" << real.string()
                                << "' \"$@\"\n";
        fs::permissions(planner_, fs::perms(0755));
        AnalysisUsePlanner({planner_, 5});
        AnalysisMeasurePlans(1);
        AnalysisReleaseCaches();
    }
    void TearDown() override {
        spawn_faults::failing = SpawnFault::None;
        AnalysisWaitForPlans(kWaitSeconds);
        AnalysisUsePlanner({});
        AnalysisReleaseCaches();
        unsetenv("XDG_CACHE_HOME");
    }

    // Transforms with the fault on until the helper is idle again.
    void TransformWith(SpawnFault fault) {
        spawn_faults::ResetCounts();
        spawn_faults::failing = fault;
        Transform();
        ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
        spawn_faults::failing = SpawnFault::None;
    }

    fs::path WisdomFile() const { return fs::path(dir_.path()) / "telvik" / "fftw-wisdom"; }

    TempDir dir_;
    std::string planner_ = dir_ / "planner", log_ = dir_ / "planner.log";
};

struct SetUpFault {
    const char *what;
    SpawnFault fault;
    bool check;   // a step of the check too (which reads the cache, not /dev/null)
};

const SetUpFault kSetUpFaults[] = {
    {"the file actions cannot be set up", SpawnFault::ActionsInit, true},
    {"its input or output cannot be redirected", SpawnFault::ActionsDup, true},
    {"its input cannot be opened on /dev/null", SpawnFault::ActionsOpen, false},
    {"the spawn attributes cannot be set up", SpawnFault::Attributes, true},
};

// Without a cache: the measurement does not start, nothing is measured nor
// written; once the fault is gone, the same transform is measured as usual.
TEST_F(PlanSpawnFaults, AMeasurementThatCannotBeSetUpIsNotStarted) {
    for (const SetUpFault &c : kSetUpFaults) {
        SCOPED_TRACE(c.what);
        AnalysisReleaseCaches();
        TransformWith(c.fault);
        EXPECT_EQ(spawn_faults::spawns, 0);
        EXPECT_EQ(FileText(log_), "") << "no planning program ran";
        EXPECT_EQ(AnalysisPlanMeasured(kLength), 0);
        EXPECT_FALSE(fs::exists(WisdomFile()));
        EXPECT_EQ(spawn_faults::actionsDestroyed, spawn_faults::actionsSetUp);
    }
    AnalysisReleaseCaches();
    TransformWith(SpawnFault::None);
    Transform();
    EXPECT_EQ(AnalysisPlanMeasured(kLength), 1);
    EXPECT_EQ(FileText(log_), "measure\n");
    EXPECT_TRUE(fs::is_regular_file(WisdomFile()));
}

// With a kept cache: the check that cannot be set up gives no verdict, so
// the file stays byte for byte and this run plans without it.
TEST_F(PlanSpawnFaults, ACheckThatCannotBeSetUpKeepsTheCache) {
    TransformWith(SpawnFault::None);
    const std::string good = FileText(WisdomFile());
    ASSERT_NE(good.find("fftw_wisdom"), std::string::npos);
    for (const SetUpFault &c : kSetUpFaults) {
        if (!c.check)
            continue;
        SCOPED_TRACE(c.what);
        AnalysisReleaseCaches();
        AnalysisMeasurePlans(0);
        fs::remove(log_);
        spawn_faults::ResetCounts();
        spawn_faults::failing = c.fault;
        AnalysisPreparePlans();
        ASSERT_EQ(AnalysisWaitForPlans(kWaitSeconds), 1);
        spawn_faults::failing = SpawnFault::None;
        Transform();
        EXPECT_EQ(spawn_faults::spawns, 0);
        EXPECT_EQ(FileText(log_), "") << "no check ran";
        EXPECT_EQ(AnalysisPlanMeasured(kLength), 0) << "planned as without the cache";
        EXPECT_EQ(FileText(WisdomFile()), good);
        AnalysisMeasurePlans(1);
    }
}

}  // namespace
