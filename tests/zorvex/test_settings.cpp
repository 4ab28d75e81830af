// The bench's numeric settings from the environment (TELVIK_BENCH_MODULES,
// TELVIK_BENCH_CALIBRATOR, TELVIK_BENCH_METER): a comma and a point alike under
// the C locale and a decimal-comma locale; a value that is not a number in its
// range is named in one line on standard error and the setting keeps its default.
#include "tests/zorvex/bench_fixture.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace benchtest;

namespace {

// LC_NUMERIC of the C library for one test: "C", or a decimal-comma locale
// (as the programs have it from a Russian desktop); the previous one afterwards.
class NumericLocale {
public:
    explicit NumericLocale(bool comma) : saved_(std::setlocale(LC_NUMERIC, nullptr))
    {
        if (!comma) {
            set_ = std::setlocale(LC_NUMERIC, "C") != nullptr;
            return;
        }
        for (const char *name : {"ru_RU.UTF-8", "ru_RU.utf8", "ru_RU"})
            if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
                set_ = true;
                return;
            }
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    bool set() const { return set_; }

private:
    std::string saved_;
    bool set_ = false;
};

constexpr double kNone = NAN;  // no calibrator connected

struct SettingCase {
    const char *variable;
    const char *value;
    double taken;      // modules built, calibrator volts (kNone) or meter connected (1 or 0)
    const char *line;  // what standard error says of the setting; "" for nothing
};

void PrintTo(const SettingCase &c, std::ostream *os) { *os << c.variable << "=\"" << c.value << "\""; }

const char kModules[] = "TELVIK_BENCH_MODULES";
const char kCalibrator[] = "TELVIK_BENCH_CALIBRATOR";
const char kMeter[] = "TELVIK_BENCH_METER";

const SettingCase kCases[] = {
    {kModules, "3", 3, ""},
    {kModules, "3,0", 3, ""},
    {kModules, "3.0", 3, ""},
    {kModules, " 4 ", 4, ""},
    {kModules, "0", 0, ""},
    {kModules, "11", 11, ""},
    {kModules, "", 2, ""},
    {kModules, "  ", 2, ""},
    {kModules, "zwei", 2, "TELVIK_BENCH_MODULES: \"zwei\" — не число; на стенде 2 модуля"},
    {kModules, "3 модуля", 2, "TELVIK_BENCH_MODULES: \"3 модуля\" — не число; на стенде 2 модуля"},
    {kModules, "2,5", 2, "TELVIK_BENCH_MODULES: \"2,5\" — не целое число; на стенде 2 модуля"},
    {kModules, "12", 2, "TELVIK_BENCH_MODULES: \"12\" — вне пределов 0..11; на стенде 2 модуля"},
    {kModules, "-1", 2, "TELVIK_BENCH_MODULES: \"-1\" — вне пределов 0..11; на стенде 2 модуля"},
    {kCalibrator, "9.5", 9.5, ""},
    {kCalibrator, "9,5", 9.5, ""},
    {kCalibrator, "-7,25", -7.25, ""},
    {kCalibrator, " 1e1 ", 10, ""},
    {kCalibrator, "", kNone, ""},
    {kCalibrator, " ", kNone, ""},
    {kCalibrator, "9,5x", kNone, "TELVIK_BENCH_CALIBRATOR: \"9,5x\" — не число; калибратор не подключён"},
    {kCalibrator, "9.5.1", kNone, "TELVIK_BENCH_CALIBRATOR: \"9.5.1\" — не число; калибратор не подключён"},
    {kCalibrator, "1e999", kNone, "TELVIK_BENCH_CALIBRATOR: \"1e999\" — не число; калибратор не подключён"},
    {kCalibrator, "nan", kNone, "TELVIK_BENCH_CALIBRATOR: \"nan\" — не число; калибратор не подключён"},
    {kMeter, "1", 1, ""},
    {kMeter, "1,0", 1, ""},
    {kMeter, "1.0", 1, ""},
    {kMeter, "0", 0, ""},
    {kMeter, "", 0, ""},
    {kMeter, "yes", 0, "TELVIK_BENCH_METER: \"yes\" — не число; вольтметр не подключён"},
    {kMeter, "0,5", 0, "TELVIK_BENCH_METER: \"0,5\" — не целое число; вольтметр не подключён"},
    {kMeter, "2", 0, "TELVIK_BENCH_METER: \"2\" — вне пределов 0..1; вольтметр не подключён"},
};

class SettingsTest : public BenchTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        BenchTest::SetUp();
        locale_ = std::make_unique<NumericLocale>(GetParam());
        if (!locale_->set()) GTEST_SKIP() << "no decimal-comma locale (ru_RU.UTF-8) can be set on this machine";
    }
    void TearDown() override
    {
        for (const char *v : {kModules, kCalibrator, kMeter}) unsetenv(v);
        locale_.reset();
        BenchTest::TearDown();
    }
    // The bench rebuilt from the environment, in the EEPROM directory of the test.
    void Rebuild()
    {
        zorvex_sim_reset_all();
        zorvex_sim_set_eeprom_dir(eepromDir_.c_str());
    }
    // Input 0 of module 0 on the calibration bus: what the bench puts there.
    double OnTheCalibrationBus()
    {
        const ViSession vi = Open();
        EXPECT_EQ(zorvex_ConfigG(vi, 3, 2, 0, 0.0, nullptr), VI_SUCCESS);
        EXPECT_EQ(zorvex_CTTrigger(vi, 0), VI_SUCCESS);
        const double volts = zorvex_sim_input_volts(0, 0, 0);
        zorvex_close(vi);
        return volts;
    }
    // Changes of the generator's codes of module 0 (its range, then a signal
    // code); true when the meter printed them, *printed all standard error said.
    bool MeterPrints(int code, std::string *printed)
    {
        const ViSession vi = Open();
        testing::internal::CaptureStderr();
        EXPECT_EQ(zorvex_ConfigG(vi, 3, 2, 0, 0.0, nullptr), VI_SUCCESS);
        EXPECT_EQ(zorvex_CapCodG(vi, code), VI_SUCCESS);
        *printed = testing::internal::GetCapturedStderr();
        zorvex_close(vi);
        return printed->find("Uвых") != std::string::npos;
    }
    // The lines of a text that name a setting of the bench.
    static std::vector<std::string> SettingLines(const std::string &text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("TELVIK_BENCH_", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::unique_ptr<NumericLocale> locale_;
};

TEST_P(SettingsTest, EachValueIsTakenOrNamedOnceOnStandardError)
{
    for (const SettingCase &c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c));
        setenv(c.variable, c.value, 1);
        testing::internal::CaptureStderr();
        Rebuild();
        std::string printed = testing::internal::GetCapturedStderr();
        double taken = 0;
        if (std::string(c.variable) == kModules) {
            taken = zorvex_sim_module_count();
        } else if (std::string(c.variable) == kCalibrator) {
            const double volts = OnTheCalibrationBus();
            taken = volts == ZORVEX_SIM_PULSE_LOW ? kNone : volts;
        } else {
            std::string meter;
            taken = MeterPrints(700, &meter) ? 1 : 0;
            printed += meter;
        }
        unsetenv(c.variable);
        if (std::isnan(c.taken))
            EXPECT_TRUE(std::isnan(taken)) << taken;
        else
            EXPECT_DOUBLE_EQ(taken, c.taken);
        const std::vector<std::string> lines = SettingLines(printed);
        if (*c.line)
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << printed;
        else
            EXPECT_TRUE(lines.empty()) << printed;
    }
}

// The modules and the calibrator are read when the bench is built (at the
// first use and at every reset), the meter at every change of the generator.
TEST_P(SettingsTest, TheBenchReadsTheModulesAndTheCalibratorWhenBuiltAndTheMeterAtEveryChange)
{
    setenv(kCalibrator, "7,5", 1);
    setenv(kModules, "3", 1);
    Rebuild();
    setenv(kCalibrator, "2,5", 1);
    setenv(kModules, "4", 1);
    EXPECT_DOUBLE_EQ(OnTheCalibrationBus(), 7.5);
    EXPECT_EQ(zorvex_sim_module_count(), 3);
    Rebuild();
    EXPECT_DOUBLE_EQ(OnTheCalibrationBus(), 2.5);
    EXPECT_EQ(zorvex_sim_module_count(), 4);

    std::string printed;
    EXPECT_FALSE(MeterPrints(600, &printed)) << printed;
    setenv(kMeter, "1", 1);
    EXPECT_TRUE(MeterPrints(700, &printed));
    unsetenv(kMeter);
    EXPECT_FALSE(MeterPrints(600, &printed)) << printed;
}

// A meter setting that is not 0 or 1 is named at the first change of the
// generator, not at every one; a new value is read (and named) again.
TEST_P(SettingsTest, ABadMeterSettingIsNamedOnceForEachValue)
{
    setenv(kMeter, "ja", 1);
    std::string all, printed;
    for (int code : {600, 700, 800}) {
        EXPECT_FALSE(MeterPrints(code, &printed));
        all += printed;
    }
    EXPECT_EQ(SettingLines(all),
              std::vector<std::string>{"TELVIK_BENCH_METER: \"ja\" — не число; вольтметр не подключён"});
    setenv(kMeter, "3", 1);
    EXPECT_FALSE(MeterPrints(600, &printed));
    EXPECT_EQ(SettingLines(printed),
              std::vector<std::string>{"TELVIK_BENCH_METER: \"3\" — вне пределов 0..1; вольтметр не подключён"});
    setenv(kMeter, "1,0", 1);
    EXPECT_TRUE(MeterPrints(700, &printed));
    EXPECT_TRUE(SettingLines(printed).empty()) << printed;
}

INSTANTIATE_TEST_SUITE_P(Locales, SettingsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "DecimalComma" : "C"; });

}  // namespace
