// The Analysis menu on the simulated bench: the five measurements (one line
// per shown channel, in the channels' order, "нет данных" where a record
// cannot be measured), the spectrum and pulse commands, and the edges of the
// result text.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/fft.h"
#include "display/gp_analysis.h"
#include "platform/sys/cp1251.h"
#include "tests/app/test_acq_support.h"
#include "ui/fft_uir.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

constexpr double kSineMean = ZORVEX_SIM_SINE_OFFSET;
constexpr double kSineRms = ZORVEX_SIM_SINE_AMPLITUDE / 1.4142135623730951;
constexpr double kDuty = ZORVEX_SIM_PULSE_WIDTH / ZORVEX_SIM_PULSE_PERIOD;
constexpr double kPulseMean = ZORVEX_SIM_PULSE_HIGH * kDuty;

struct Line {
    std::string name;
    std::vector<double> values;
    bool noData = false;
};

class AnalysisMenuTest : public TelvikFixture {
protected:
    // Module 0 open, its four channels selected (0, 1 the pulse train; 2, 3
    // the sine) and one record acquired with `samples` samples.
    void Acquire(int samples = 1024) {
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        if (samples != DOSC.npoints[TimeSlot()]) {
            UilTestSetValue(Panels[0], CNFG_SAMPLE, samples * DOSC.dt[TimeSlot()]);
            UilTestDrain();
            ASSERT_EQ(DOSC.npoints[TimeSlot()], samples);
        }
        Press(kToolRun);
        ASSERT_EQ(RunFlag, 0);
    }
    static void SetActive(int channel) {
        for (int j = 0; j < DOSC.nSel; ++j)
            SelChannel(j)->active = j == channel;
    }
    // Runs one menu command that answers with a message popup; returns its
    // lines, read from the right: `values` numbers in fields of `width`.
    std::vector<Line> Run(int item, const std::string &title, int values = 1, int width = 10) {
        UilTestExpectMessage(title);
        Menu(item);
        EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
        const std::string text = UilTestPopupLog().back().request.message;
        EXPECT_EQ(Cp1251ToUtf8(MgrResultText()), text);
        return Parse(MgrResultText(), values, width);
    }
    // Lines of a result text (Windows-1251).
    static std::vector<Line> Parse(const std::string &text, int values, int width) {
        std::vector<Line> lines;
        std::istringstream in(text);
        std::string row;
        while (std::getline(in, row)) {
            Line l;
            const size_t tail = static_cast<size_t>(values * width);
            EXPECT_GE(row.size(), tail + 10) << row;
            if (row.size() < tail)
                continue;
            const std::string head = row.substr(0, row.size() - tail);
            l.name = Cp1251ToUtf8(head.substr(head.find_first_not_of(' ')));
            for (int v = 0; v < values; ++v) {
                const std::string field = Cp1251ToUtf8(row.substr(head.size() + v * width, width));
                if (field.find("нет данных") != std::string::npos)
                    l.noData = true;
                else
                    l.values.push_back(std::stod(field));
            }
            lines.push_back(l);
        }
        return lines;
    }
    static std::string Name(int channel) {
        const ChannelRec *ch = SelChannel(channel);
        return RecordTextUtf8(ch->name, sizeof ch->name);
    }
};

struct StatCase {
    int item;
    const char *title;
    int values;
    double pulse[2], sine[2], tolerance;
};

// Every shown channel, active or not, in the selected-channel order; the
// values against the bench signal over a record of 256 µs, a whole number of
// periods of both signals (128 pulses, 256 sine cycles).
TEST_F(AnalysisMenuTest, StatisticsOfEveryShownChannelMatchTheBenchSignals) {
    Acquire(25 * 1024);
    SetActive(2);
    const double pulseRms = ZORVEX_SIM_PULSE_HIGH * std::sqrt(kDuty * (1 - kDuty));
    const std::vector<StatCase> cases = {
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, "Среднее значение, В:", 1, {kPulseMean}, {kSineMean}, 0.02},
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEDIAN, "Медиана, В:", 1, {0.0}, {kSineMean}, 0.02},
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_SDEV, "Стандартное отклонение:", 1, {pulseRms}, {kSineRms}, 0.02},
        {MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, "AC/DC составляющие, В:", 2, {pulseRms, kPulseMean},
         {kSineRms, kSineMean}, 0.02},
    };
    for (const StatCase &c : cases) {
        SCOPED_TRACE(c.title);
        const std::vector<Line> lines = Run(c.item, c.title, c.values);
        ASSERT_EQ(lines.size(), 4u);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(lines[j].name, Name(j));
            ASSERT_EQ(static_cast<int>(lines[j].values.size()), c.values);
            const double *expected = j < 2 ? c.pulse : c.sine;
            for (int v = 0; v < c.values; ++v)
                EXPECT_NEAR(lines[j].values[v], expected[v], c.tolerance) << "channel " << j;
        }
    }
}

TEST_F(AnalysisMenuTest, LinesKeepThePartsFixedWidthFormats) {
    Acquire();
    SetActive(2);
    for (int j = 0; j < 4; ++j)
        RecordTextSet(SelChannel(j)->name, sizeof SelChannel(j)->name, "K" + std::to_string(j));
    for (int item : {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR,
                     MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum}) {
        UilTestExpectMessage();
        Menu(item);
        const std::string text = MgrResultText();
        const size_t width = item == MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN ? 20 : 30;
        std::istringstream in(text);
        std::string row;
        while (std::getline(in, row)) {
            EXPECT_EQ(row.size(), width) << row;
            EXPECT_EQ(row.find('.'), width - 5 - (item == MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR ? 10 : 0)) << row;
        }
    }
}

// "Определение частоты" measures the active shown channels only; the 1 MHz
// sine is found to better than 1 % of a line (df = 1 / 10.24 µs), the same
// twice in a row, and the record is left as it was.
TEST_F(AnalysisMenuTest, FrequencyOfTheActiveChannelIsTheBenchSine) {
    for (int samples : {1024, 4096}) {
        SCOPED_TRACE(samples);
        if (samples != 1024) {
            TearDown();
            SetUp();
        }
        Acquire(samples);
        SetActive(3);
        const std::vector<double> before(Buffer(3), Buffer(3) + samples);
        const double df = 1.0 / (samples * DOSC.dt[TimeSlot()]);
        const std::vector<Line> first = Run(MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", 1, 20);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].name, Name(3));
        ASSERT_EQ(first[0].values.size(), 1u);
        EXPECT_NEAR(first[0].values[0], ZORVEX_SIM_SINE_FREQUENCY, 0.01 * df);
        const std::vector<Line> second = Run(MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", 1, 20);
        EXPECT_EQ(second[0].values, first[0].values);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), Buffer(3)));
    }
}

// The pulse train's strongest line above the first two is its fundamental
// (1 / 2 µs), even though its DC part is larger.
TEST_F(AnalysisMenuTest, FrequencySkipsTheDcAndFirstLines) {
    Acquire(4096);
    SetActive(0);
    const double df = 1.0 / (4096 * DOSC.dt[TimeSlot()]);
    const std::vector<Line> lines = Run(MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", 1, 20);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].values[0], 1.0 / ZORVEX_SIM_PULSE_PERIOD, 0.05 * df);
}

struct VisibilityCase {
    const char *what;
    int show[4], active[4];
    int item;
    std::vector<int> measured;
};

// The statistics measure the shown channels, "Определение частоты" the shown
// active ones: a hidden channel has no line even when it is active, and a
// command without a line shows its box with the title and an empty text.
TEST_F(AnalysisMenuTest, OnlyShownChannelsAndForFrequencyOnlyActiveOnesGiveLines) {
    Acquire();
    struct Titled {
        int item;
        const char *title;
    };
    const Titled titles[] = {{MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, "Среднее значение, В:"},
                             {MOSCR_ANALIZ_STATISTICS_SUBMENU_SDEV, "Стандартное отклонение:"},
                             {MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, "AC/DC составляющие, В:"},
                             {MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:"}};
    const std::vector<VisibilityCase> cases = {
        {"hidden active channel", {1, 0, 1, 1}, {0, 1, 0, 0}, MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, {0, 2, 3}},
        {"hidden active, frequency", {1, 0, 1, 1}, {0, 1, 0, 0}, MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, {}},
        {"shown inactive, frequency", {1, 1, 1, 1}, {0, 0, 1, 0}, MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, {2}},
        {"nothing shown", {0, 0, 0, 0}, {1, 0, 0, 0}, MOSCR_ANALIZ_STATISTICS_SUBMENU_SDEV, {}},
        {"two shown, in list order", {0, 1, 0, 1}, {0, 1, 0, 1}, MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, {1, 3}},
    };
    for (const VisibilityCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (int j = 0; j < 4; ++j) {
            SelChannel(j)->show = c.show[j];
            SelChannel(j)->active = c.active[j];
        }
        UilTestExpectMessage();
        Menu(c.item);
        ASSERT_EQ(UilTestExpectedPopupsLeft(), 0) << "the popup shows even when empty";
        const UilPopupRequest &box = UilTestPopupLog().back().request;
        for (const Titled &t : titles) {
            if (t.item == c.item) {
                EXPECT_EQ(box.title, t.title);
            }
        }
        if (c.measured.empty()) {
            EXPECT_EQ(box.message, "") << "no line at all";
        }
        const int values = c.item == MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR ? 2 : 1;
        const int width = c.item == MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum ? 20 : 10;
        std::vector<std::string> names;
        for (const Line &l : Parse(MgrResultText(), values, width)) {
            names.push_back(l.name);
            EXPECT_FALSE(l.noData) << l.name << ": a shown trace of a record is measured";
        }
        std::vector<std::string> expected;
        for (int j : c.measured)
            expected.push_back(Name(j));
        EXPECT_EQ(names, expected);
    }
}

// A channel whose record cannot be measured gets its line with "нет данных"
// in place of each number, never NaN or a stale value.
TEST_F(AnalysisMenuTest, ARecordThatCannotBeMeasuredSaysSo) {
    Acquire();
    SetActive(2);
    double *sine = ChannelBuffer(SelChannel(2));
    std::fill(sine, sine + DOSC.npoints[TimeSlot()], 0.0);   // a spectrum that is all zero
    const std::vector<Line> frequency = Run(MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", 1, 20);
    ASSERT_EQ(frequency.size(), 1u);
    EXPECT_TRUE(frequency[0].noData);
    EXPECT_TRUE(frequency[0].values.empty());

    // Channel 1 without a buffer: its line only says so.
    ChannelRec *ch1 = SelChannel(1);
    FreeSampleBuffer(ChannelInput(ch1)->buf[ch1->sub]);
    std::vector<Line> lines = Run(MOSCR_ANALIZ_STATISTICS_SUBMENU_MEDIAN, "", 1);
    ASSERT_EQ(lines.size(), 4u);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(lines[j].noData, j == 1) << j;

    // A record length beyond what the buffers hold: no channel is measured.
    DOSC.npoints[TimeSlot()] = static_cast<int>(ChannelBufferLength(SelChannel(0))) + 1024;
    for (int item : {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR}) {
        lines = Run(item, "", item == MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR ? 2 : 1);
        ASSERT_EQ(lines.size(), 4u);
        for (const Line &l : lines) {
            EXPECT_TRUE(l.noData) << l.name;
            EXPECT_TRUE(l.values.empty()) << l.name;
        }
        EXPECT_EQ(std::string(MgrResultText()).find("nan"), std::string::npos);
    }
}

// Forty channels (the most that can be selected) with names of 51
// characters fill 2880 of the 3000 characters: every line is there, whole.
TEST_F(AnalysisMenuTest, FortyChannelsWithLongestNamesAllFitTheResultText) {
    Acquire();
    for (int j = 0; j < 4; ++j)
        RecordTextSet(SelChannel(j)->name, sizeof SelChannel(j)->name, std::string(51, 'A' + j));
    // The four channels listed ten times over.
    const int realSel = DOSC.nSel;
    std::vector<DoscRef> saved(DOSC.selChannels, DOSC.selChannels + realSel);
    for (int j = 0; j < kMaxChannels; ++j)
        DOSC.selChannels[j] = saved[j % 4];
    DOSC.nSel = kMaxChannels;
    const std::vector<Line> lines = Run(MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, "", 2);
    DOSC.nSel = realSel;
    std::copy(saved.begin(), saved.end(), DOSC.selChannels);
    const size_t lineLength = 51 + 20 + 1;
    ASSERT_EQ(kMaxChannels, 40);
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(std::strlen(MgrResultText()), 40 * lineLength);
    for (const Line &l : lines)
        EXPECT_EQ(l.values.size(), 2u);
}

TEST_F(AnalysisMenuTest, TheSpectrumCommandOpensTheWindowAndComputesAtOnce) {
    Acquire();
    ASSERT_EQ(DisplayFFT, 0);
    UilTestMenu(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    EXPECT_EQ(DisplayFFT, 1);
    EXPECT_TRUE(UilTestPanel(fftPanel).visible);
    EXPECT_EQ(UilTestPlots(fftPanel, FFT_GRAPH).size(), 4u);
}

struct PulseCommandCase {
    const char *what;
    int show[4], active[4];
    bool dialogShown;
};

TEST_F(AnalysisMenuTest, ThePulseCommandShowsTheDialogWithoutPolarityAndZeroLevel) {
    Acquire();
    const std::vector<PulseCommandCase> cases = {
        {"no active shown channel", {1, 1, 1, 1}, {0, 0, 0, 0}, false},
        {"active but hidden", {1, 0, 1, 1}, {0, 1, 0, 0}, false},
        {"active and shown", {1, 1, 1, 1}, {0, 1, 0, 0}, true},
    };
    for (const PulseCommandCase &c : cases) {
        SCOPED_TRACE(c.what);
        HidePanel(Panels[23]);
        SetCtrlAttribute(Panels[23], PII_POL, ATTR_VISIBLE, 1);
        SetCtrlAttribute(Panels[23], PII_OFF, ATTR_VISIBLE, 1);
        for (int j = 0; j < 4; ++j) {
            SelChannel(j)->show = c.show[j];
            SelChannel(j)->active = c.active[j];
        }
        Menu(MOSCR_ANALIZ_MEAS_SUBMENU_2_IMPULS1);
        EXPECT_EQ(UilTestPanel(Panels[23]).visible, c.dialogShown);
        EXPECT_EQ(UilTestAttr(Panels[23], PII_POL, ATTR_VISIBLE), c.dialogShown ? 0 : 1);
        EXPECT_EQ(UilTestAttr(Panels[23], PII_OFF, ATTR_VISIBLE), c.dialogShown ? 0 : 1);
    }
}

TEST_F(AnalysisMenuTest, TheSubmenuCarriersDoNothing) {
    Acquire();
    for (int item : {MOSCR_ANALIZ_STATISTICS, MOSCR_ANALIZ_MEAS}) {
        MGRCallback(MainMenuBar, item, nullptr, MainPanel);
        UilTestDrain();
    }
    EXPECT_TRUE(UilTestPopupLog().empty());
    EXPECT_EQ(DisplayFFT, 0);
    EXPECT_FALSE(UilTestPanel(Panels[23]).visible);
}

struct EngCase {
    double value;
    const char *text;
};

TEST(EngFstr, MovesThePointToAnExponentThatIsAMultipleOfThree) {
    const std::vector<EngCase> cases = {
        {12345.0, "12.3450e+03"},   // +04: one place
        {123450.0, "123.450e+03"}, // +05: two places
        {1234.5, "1.23450e+03"},     // a multiple of 3: as printed
        {1.5e-4, "150.000e-06"},   // -04: two places, exponent -06
        {2.5e-5, "25.0000e-06"},    // -05: one place
        {0.25, "250.000e-03"},     // -01
        {-4.75e7, "-47.5000e+06"},
        {0.0, "0.00000e+00"},
        {1e100, "10.0000e+99"},
    };
    for (const EngCase &c : cases)
        EXPECT_STREQ(EngFstr(c.value), c.text) << c.value;
}

// The readout panel SP: cursor 1's position, each coordinate in its own text
// (not twice the last one converted).
TEST_F(AnalysisMenuTest, TheSpectrumReadoutShowsBothCoordinatesOfCursorOne) {
    int sp = UilTestFindPanel("gp.uir", SP);
    ASSERT_GT(sp, 0);
    SetAxisScalingMode(sp, SP_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1e7);
    SetAxisScalingMode(sp, SP_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 2);
    UilTestMoveGraphCursor(sp, SP_GRAPH, 1, 12345.0, 0.25);
    EXPECT_EQ(UilTestText(sp, SP_XY), "F=12.3450e+03, U=250.000e-03");
}

}  // namespace
