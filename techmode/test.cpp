// The technological mode (module test): coefficient block and its display,
// calibration measurement and DAC search, calibration procedure, coefficient
// editing, generator adjustment and the EEPROM write.
#include "techmode/test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "display/gp.h"
#include "platform/sys/typed_number.h"
#include "ui/telvik_uir.h"

// ---- tables ------------------------------------------------------------------------------

const uint16_t GenRangeOfRange[kRanges] = {0, 0, 0, 1, 2, 3, 4, 5, 3, 4, 5};
const int16_t CalZeroCode[2] = {512, 128};
const int16_t CalFullScaleCode[2][kRanges] = {
    {1000, 1000, 1000, 1010, 1010, 985, 1010, 990, 1000, 1000, 1000},
    {1010, 1010, 1010, 1010, 1010, 940, 940, 245, 245, 245, 245}};
const double CalDivider[kRanges] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 5, 10};

int TestStatus = 0;
int KoeffSelector = 0;

static constexpr int kCalPoints = 1024;
static constexpr int kCodeMax = 4095;
static constexpr int kSignalZero = 512;
static constexpr int kStampCode = 1024;
static constexpr char kStampDate[9] = "23/07/02";

// ---- the block -----------------------------------------------------------------------------

int RangeKoeffIndex(int input, int sub, int range) { return (input * 2 + sub) * kRanges + range; }

uint8_t *InstrumentKoeff(const InstrumentRec *rec)
{
    return rec ? static_cast<uint8_t *>(ExternalOf(rec->koeff)) : nullptr;
}

static size_t RangeKoeffAt(int index)
{
    return offsetof(KoeffBlock, rangeKoeff) + sizeof(RangeKoeff) * static_cast<size_t>(index);
}

static size_t GenCodesAt(int genRange)
{
    return offsetof(KoeffBlock, genCodes) + sizeof(GenCodes) * static_cast<size_t>(genRange);
}

RangeKoeff ReadRangeKoeff(const uint8_t *block, int index)
{
    RangeKoeff r;
    std::memcpy(&r, block + RangeKoeffAt(index), sizeof r);
    return r;
}

void WriteRangeKoeff(uint8_t *block, int index, const RangeKoeff &record)
{
    std::memcpy(block + RangeKoeffAt(index), &record, sizeof record);
}

GenCodes ReadGenCodes(const uint8_t *block, int genRange)
{
    GenCodes g;
    std::memcpy(&g, block + GenCodesAt(genRange), sizeof g);
    return g;
}

void WriteGenCodes(uint8_t *block, int genRange, const GenCodes &codes)
{
    std::memcpy(block + GenCodesAt(genRange), &codes, sizeof codes);
}

static uint8_t *ChannelKoeff(const ChannelRec *ch) { return ch ? InstrumentKoeff(ChannelInstrument(ch)) : nullptr; }

static int ChannelRecordIndex(const ChannelRec *ch)
{
    return RangeKoeffIndex(ch->input, ch->sub, std::clamp(static_cast<int>(ch->range), 0, kRanges - 1));
}

// ---- display -------------------------------------------------------------------------------

int setKoeff(int index)
{
    ChannelRec *ch = SelChannel(index);
    uint8_t *block = ChannelKoeff(ch);
    if (!block || ch->strip <= 0) return -1;
    const RangeKoeff r = ReadRangeKoeff(block, ChannelRecordIndex(ch));
    const int s = KoeffSelector ? 1 : 0;
    SetCtrlVal(ch->strip, KOB_kK, r.Kd[s]);
    SetCtrlVal(ch->strip, KOB_N0, static_cast<int>(r.No[s]));
    SetCtrlVal(ch->strip, KOB_N, static_cast<int>(r.Nplus[s]));
    SetCtrlVal(ch->strip, KOB_kN, r.kNminus[s]);
    SetCtrlVal(ch->strip, KOB_Kpl, r.Kplus[s]);
    SetCtrlVal(ch->strip, KOB_Kmn, r.Kminus[s]);
    return 0;
}

void ShowStripRange(int index, int ring)
{
    const ChannelRec *ch = SelChannel(index);
    if (!ch || ch->strip <= 0) return;
    for (int r : {KOB_DIAPAZON, KOB_DIAPAZON_2, KOB_DIAPAZON_3})
        SetCtrlAttribute(ch->strip, r, ATTR_VISIBLE, r == ring ? 1 : 0);
    SetCtrlVal(ch->strip, ring, static_cast<int>(ch->range));
    if (TELVIK_TECHNOLOGICAL) setKoeff(index);
}

int KoeffCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    int value = 0;
    GetCtrlVal(panel, control, &value);
    KoeffSelector = value ? 1 : 0;
    setKoeff(DOSC.activeChannel);
    return 0;
}

// ---- calibration measurement -----------------------------------------------------------------

// Where a measurement puts the codes it reads: the channel's own buffer when it
// holds a whole measurement, else a scratch record (the graph then shows nothing new).
static double *MeasurementBuffer(const ChannelRec *ch)
{
    static std::vector<double> scratch(kCalPoints);
    double *own = ChannelBuffer(ch);
    return own && ChannelBufferLength(ch) >= static_cast<size_t>(kCalPoints) ? own : scratch.data();
}

// Events may run the shutdown or close the channel's module: then nothing more
// may reach the driver or the channel's buffer.
static bool ChannelGone(short index, ViSession session)
{
    if (ExitFlag) return true;
    const ChannelRec *ch = SelChannel(index);
    const InstrumentRec *rec = ch ? ChannelInstrument(ch) : nullptr;
    return !rec || rec->session != session;
}

static void ShowAndProcessEvents(void)
{
    gpRefresh();
    ProcessSystemEvents();
}

#define TEST_CALL(call)              \
    do {                             \
        TestStatus = (call);         \
        if (TestStatus < 0)          \
            return TestStatus;       \
    } while (0)

int zorvex_Zapusk(ViSession session, short index, int step, int gain, uint16_t zeroCodes[2], uint16_t gainCodes[2],
                  double mean[2], double settle)
{
    const ChannelRec *ch = SelChannel(index);
    if (!ch) return -1;
    const int own = ch->input, other = 1 - own;
    const bool ob = ch->sub == 0;
    TEST_CALL(zorvex_CapCod(session, step, gain, static_cast<ViInt16>(own), static_cast<ViInt16>(ch->sub),
                            zeroCodes[own], gainCodes[own]));
    if (ob)
        TEST_CALL(zorvex_CapCod(session, step, gain, static_cast<ViInt16>(other), 0, zeroCodes[other],
                                gainCodes[other]));
    if (settle > 0) Delay(settle);
    TEST_CALL(zorvex_Trigger(session, static_cast<ViInt16>(ob ? 2 : own), nullptr));
    Delay(0.03);
    double *buffer = MeasurementBuffer(ch);
    TEST_CALL(zorvex_ReadWaveform_Int(session, static_cast<ViInt16>(own), nullptr, nullptr, kCalPoints,
                                      ob ? buffer : nullptr, ob ? nullptr : buffer, ob ? &mean[own] : nullptr,
                                      ob ? nullptr : &mean[own]));
    ShowAndProcessEvents();
    if (ChannelGone(index, session)) return -1;
    if (ob) {
        // The other input's codes go to a scratch record: the channel keeps its own.
        static std::vector<double> otherCodes(kCalPoints);
        TEST_CALL(zorvex_ReadWaveform_Int(session, static_cast<ViInt16>(other), nullptr, nullptr, kCalPoints,
                                          otherCodes.data(), nullptr, &mean[other], nullptr));
        ShowAndProcessEvents();
        if (ChannelGone(index, session)) return -1;
    }
    return 0;
}

// ---- DAC search --------------------------------------------------------------------------------

namespace {

constexpr int kHistory = 10;
constexpr double kNearTarget = 100.0;

struct SearchLane {
    int16_t step = 0;
    int16_t left = 0;
    uint16_t lastDirection = 0xFFFF;
    uint16_t codes[kHistory] = {};
    double means[kHistory] = {};
};

void Remember(SearchLane &lane, uint16_t code, double mean)
{
    std::copy(lane.codes + 1, lane.codes + kHistory, lane.codes);
    std::copy(lane.means + 1, lane.means + kHistory, lane.means);
    lane.codes[kHistory - 1] = code;
    lane.means[kHistory - 1] = mean;
}

// The entry nearest the target (the oldest among equals), -1 when none is near.
int BestEntry(const SearchLane &lane, double target)
{
    int best = -1;
    double bestDistance = kNearTarget;
    for (int h = 0; h < kHistory; ++h) {
        double d = std::fabs(lane.means[h] - target);
        if (d < bestDistance) {
            best = h;
            bestDistance = d;
        }
    }
    return best;
}

bool Going(void) { return RunFlag != 0 && ExitFlag == 0; }

}  // namespace

int zorvex_calibrate(ViSession session, short index, short initialStep, uint16_t zeroCodes[2], uint16_t gainCodes[2],
                     uint16_t *searched, double mean[2], int reversals, short target, int budget)
{
    const ChannelRec *ch = SelChannel(index);
    if (!ch) return -1;
    const int own = ch->input, other = 1 - own;
    const bool ob = ch->sub == 0;
    const int gainFlag = searched == gainCodes ? 1 : 0;
    SearchLane lane[2];
    lane[own].step = initialStep;
    lane[other].step = ob ? initialStep : 0;
    std::fill(lane[own].means, lane[own].means + kHistory, 2.0 * target);
    if (ob) std::fill(lane[other].means, lane[other].means + kHistory, 2.0 * target);
    const int inputs[2] = {own, other};
    const int lanes = ob ? 2 : 1;

    do {
        for (int k = 0; k < lanes; ++k) {
            lane[inputs[k]].left = static_cast<int16_t>(reversals + 1);
            lane[inputs[k]].lastDirection = 0xFFFF;
        }
        do {
            TEST_CALL(zorvex_Zapusk(session, index, lane[0].step + lane[1].step, gainFlag, zeroCodes, gainCodes, mean,
                                    0.0));
            for (int k = 0; k < lanes; ++k) Remember(lane[inputs[k]], searched[inputs[k]], mean[inputs[k]]);
            Delay(0.01);
            for (int k = 0; k < lanes; ++k) {
                SearchLane &l = lane[inputs[k]];
                if (l.left == 0) continue;
                uint16_t direction = target > mean[inputs[k]] ? 1 : 0;
                if (direction != l.lastDirection) --l.left;
                l.lastDirection = direction;
            }
            for (int k = 0; k < lanes; ++k) {
                SearchLane &l = lane[inputs[k]];
                if (l.left == 0) continue;
                uint16_t &code = searched[inputs[k]];
                code = static_cast<uint16_t>(target > mean[inputs[k]] ? code - l.step : code + l.step);
                if (code > kCodeMax) return -1;
            }
            --budget;
        } while (lane[0].step + lane[1].step != 0 && lane[0].left + lane[1].left != 0 && ExitFlag == 0 &&
                 static_cast<int16_t>(budget) > 0 && RunFlag != 0);
        for (SearchLane &l : lane) l.step = static_cast<int16_t>(l.step / 20);
        --budget;
    } while (lane[0].step + lane[1].step != 0 && ExitFlag == 0 && static_cast<int16_t>(budget) > 0 && RunFlag != 0);

    if (!Going()) return -1;
    // Applies the best recent code of one input and measures with it once more.
    auto apply = [&](int input) -> int {
        int best = BestEntry(lane[input], target);
        if (best < 0) return -1;
        searched[input] = lane[input].codes[best];
        TEST_CALL(zorvex_Zapusk(session, index, initialStep, gainFlag, zeroCodes, gainCodes, mean, 0.0));
        mean[input] = lane[input].means[best];
        return 0;
    };
    if (lane[own].left == 0) return apply(own);
    if (ob && lane[other].left == 0) {
        int result = apply(other);
        if (result < 0) return result;
    }
    return -(lane[own].left + lane[other].left);
}

// ---- calibration procedure --------------------------------------------------------------------

namespace {

const char kPromptTitle[] = "Напряжение, В:";
const char kPromptMessage[] = "Введите установленное значение напряжения...";
constexpr int kTextSize = 256;

// One calibration call: the channel, its records and the working pairs.
struct Calibration {
    ViSession session;
    short index;
    char *text;
    ChannelRec *ch;
    uint8_t *block;
    int own, other, sub, range;
    bool ob;
    double z, F, U;
    int g;
    RangeKoeff R;            // working copy of the channel's record
    uint16_t zero[2] = {0, 0};
    uint16_t gain[2] = {0, 0};
    double m[2] = {0, 0};
};

void SetText(Calibration &c, const char *text) { std::snprintf(c.text, kTextSize, "%s", text); }

// Working pairs from the record: element [own] from member 0, [other] from member 1 (OB).
void LoadPairs(Calibration &c)
{
    c.zero[c.own] = static_cast<uint16_t>(c.R.No[0]);
    c.gain[c.own] = static_cast<uint16_t>(c.R.Nplus[0]);
    if (c.ob) {
        c.zero[c.other] = static_cast<uint16_t>(c.R.No[1]);
        c.gain[c.other] = static_cast<uint16_t>(c.R.Nplus[1]);
    }
}

void StoreZeroCodes(Calibration &c)
{
    c.R.No[0] = static_cast<int16_t>(c.zero[c.own]);
    if (c.ob) c.R.No[1] = static_cast<int16_t>(c.zero[c.other]);
}

void StoreGainCodes(Calibration &c)
{
    c.R.Nplus[0] = static_cast<int16_t>(c.gain[c.own]);
    if (c.ob) c.R.Nplus[1] = static_cast<int16_t>(c.gain[c.other]);
}

void SetCalibrationTiming(void)
{
    const int k = TimeSlot();
    DOSC.npoints[k] = kCalPoints;
    DOSC.dt[k] = 2e-5;
    DOSC.pretrig[k] = 16;
}

int CommonSetUp(Calibration &c)
{
    SetText(c, "Ошибка калибровки 0");
    SetCalibrationTiming();
    gpCalibr(0);
    const ViInt16 inputs = static_cast<ViInt16>(c.ob ? 2 : c.own);
    TEST_CALL(zorvex_ConfigMode(c.session, 2));
    TEST_CALL(zorvex_ConfigTime(c.session, inputs, 2e-5, 1, 16));
    TEST_CALL(zorvex_ConfigG(c.session, static_cast<ViInt16>(c.g), 2, 0, 0.0, nullptr));
    TEST_CALL(zorvex_ConfigInput(c.session, static_cast<ViInt16>(c.own), static_cast<ViInt16>(c.sub), 1, 0,
                                 static_cast<ViInt16>(c.range), 0.0, 1));
    if (c.ob)
        TEST_CALL(zorvex_CapCod(c.session, 1, 1, static_cast<ViInt16>(c.other), 0, c.zero[c.other],
                                c.gain[c.other]));
    TEST_CALL(zorvex_CTTrigger(c.session, inputs));
    return 0;
}

int Measure(Calibration &c, int gainArgument, double settle, double mean[2])
{
    return zorvex_Zapusk(c.session, c.index, 1, gainArgument, c.zero, c.gain, mean, settle);
}

int Search(Calibration &c, short step, uint16_t *pair, int reversals, double target, int budget)
{
    return zorvex_calibrate(c.session, c.index, step, c.zero, c.gain, pair, c.m, reversals,
                            static_cast<short>(target), budget);
}

int Generator(Calibration &c, double volts)
{
    TEST_CALL(zorvex_CapUG(c.session, 0, static_cast<ViInt16>(c.g), volts));
    return 0;
}

int FlagsCheck(void) { return Going() ? 0 : -1; }

// A coarse-loop code, or -1 when it would leave 0..4095.
int CoarseCode(double code)
{
    double c = std::ceil(code);
    return c >= 0 && c <= kCodeMax ? static_cast<int>(c) : -1;
}

int CoarseZero(Calibration &c)
{
    for (int pass = 0; pass < 5; ++pass) {
        TEST_CALL(Measure(c, 0, 0.0, c.m));
        int inputs[2] = {c.own, c.other};
        for (int k = 0; k < (c.ob ? 2 : 1); ++k) {
            int code = CoarseCode(c.zero[inputs[k]] - (c.z - c.m[inputs[k]]));
            if (code < 0) return -1;
            c.zero[inputs[k]] = static_cast<uint16_t>(code);
        }
        bool near = std::fabs(std::ceil(c.z - c.m[c.own])) < 4.0 &&
                    (!c.ob || std::fabs(std::ceil(c.z - c.m[c.other])) < 4.0);
        if (near) break;
    }
    return 0;
}

int CoarseGain(Calibration &c)
{
    for (int pass = 0; pass < 5; ++pass) {
        TEST_CALL(Measure(c, 1, 0.0, c.m));
        int inputs[2] = {c.own, c.other};
        for (int k = 0; k < (c.ob ? 2 : 1); ++k) {
            int i = inputs[k];
            int code = CoarseCode(c.gain[i] * (1 - 11.0 * (c.F - c.m[i]) / (c.F - c.z)));
            if (code < 0) return -1;
            c.gain[i] = static_cast<uint16_t>(code);
        }
        bool near = std::fabs(std::ceil(c.F - c.m[c.own])) < 0.5 &&
                    (!c.ob || std::fabs(std::ceil(c.F - c.m[c.other])) < 0.5);
        if (near) break;
    }
    return 0;
}

int GainSearch(Calibration &c)
{
    TEST_CALL(CoarseGain(c));
    TEST_CALL(Search(c, 5, c.gain, 1, c.F, 2000));
    TEST_CALL(FlagsCheck());
    TEST_CALL(Search(c, 1, c.gain, 1, c.F, 1000));
    return FlagsCheck();
}

// Offset in volts that a mean shift of `codes` stands for; 0 is refused by the callers.
double OffsetVolts(const Calibration &c, double codes) { return std::fabs(c.U * codes / (c.F - c.z)); }

int ResponseRatio(Calibration &c)
{
    double minus[2] = {0, 0};
    TEST_CALL(Generator(c, c.U));
    TEST_CALL(Measure(c, 1, 0.0, c.m));
    TEST_CALL(Generator(c, -c.U));
    TEST_CALL(Measure(c, 1, 0.0, minus));
    int inputs[2] = {c.own, c.other};
    double ratio[2] = {0, 0};
    for (int k = 0; k < (c.ob ? 2 : 1); ++k) {
        int i = inputs[k];
        double plus = c.m[i] - c.z, neg = minus[i] - c.z;
        if (plus == 0) return -1;
        ratio[k] = neg / plus;
        // A negative test voltage that reads like the positive one: the input
        // does not follow the generator.
        if (std::fabs(1 - ratio[k]) < 0.05) return -1;
    }
    c.R.kNminus[0] = static_cast<float>(std::fabs(ratio[0]));
    if (c.ob) c.R.kNminus[1] = static_cast<float>(std::fabs(ratio[1]));
    return FlagsCheck();
}

// Steps 6 and 7: the zero code moved by `shift` with the generator at zero gives
// the coefficient (codes per volt) of one side for both members.
int SideCoefficient(Calibration &c, int shift, double out[2])
{
    TEST_CALL(zorvex_CapCodG(c.session, kSignalZero));
    c.zero[c.own] = static_cast<uint16_t>(c.R.No[0] + shift);
    if (c.ob) c.zero[c.other] = static_cast<uint16_t>(c.R.No[1] + shift);
    TEST_CALL(Measure(c, 0, 0.1, c.m));
    int inputs[2] = {c.own, c.other};
    for (int k = 0; k < (c.ob ? 2 : 1); ++k) {
        double volts = OffsetVolts(c, c.m[inputs[k]] - c.z);
        if (volts == 0) return -1;
        out[k] = 600.0 / volts;
    }
    return 0;
}

// Records the derivation of ranges 8..10 reads: S (own, lower range) and O (the
// other input's OB record three ranges lower).
int SourceRange(int sub, int range) { return sub == 0 ? range - 3 : 7; }
double RangeDivider(int sub, int range) { return sub == 0 ? 10.0 : CalDivider[range]; }

void DeriveHighRange(Calibration &c, double q, bool withKd)
{
    const int s = SourceRange(c.sub, c.range);
    const double W = RangeDivider(c.sub, c.range);
    const RangeKoeff S = ReadRangeKoeff(c.block, RangeKoeffIndex(c.own, c.sub, s));
    const double kd0 = withKd ? c.R.Kd[0] : 1.0;
    c.R.Kplus[0] = static_cast<float>(S.Kplus[0] / W * q / kd0);
    c.R.Kminus[0] = static_cast<float>(S.Kminus[0] / W * q / kd0);
    if (c.ob) {
        const RangeKoeff O = ReadRangeKoeff(c.block, RangeKoeffIndex(c.other, 0, c.range - 3));
        const double kd1 = withKd ? c.R.Kd[1] : 1.0;
        c.R.Kplus[1] = static_cast<float>(O.Kplus[1] / 10 * q / kd1);
        c.R.Kminus[1] = static_cast<float>(O.Kminus[1] / 10 * q / kd1);
    }
}

void CopyHighRangeCodes(Calibration &c)
{
    const RangeKoeff S = ReadRangeKoeff(c.block, RangeKoeffIndex(c.own, c.sub, SourceRange(c.sub, c.range)));
    c.R.kNminus[0] = S.kNminus[0];
    c.R.Nplus[0] = S.Nplus[0];
    if (c.ob) {
        const RangeKoeff O = ReadRangeKoeff(c.block, RangeKoeffIndex(c.other, 0, c.range - 3));
        c.R.kNminus[1] = O.kNminus[1];
        c.R.Nplus[1] = O.Nplus[1];
    }
}

int FullCalibration(Calibration &c)
{
    c.zero[c.own] = c.gain[c.own] = 2048;
    c.R.No[0] = c.R.Nplus[0] = 2048;
    if (c.ob) {
        c.zero[c.other] = c.gain[c.other] = 2048;
        c.R.No[1] = c.R.Nplus[1] = 2048;
    }
    c.R.Kplus[0] = c.R.Kplus[1] = 1.0f;
    TEST_CALL(CommonSetUp(c));

    SetText(c, "Ошибка калибровки 1");
    TEST_CALL(Generator(c, 0.0));
    TEST_CALL(CoarseZero(c));
    int result = Search(c, 1, c.zero, 4, c.z, 1000);
    if (result != 0) return TestStatus = result;
    if (c.range >= 8) {
        StoreZeroCodes(c);
        CopyHighRangeCodes(c);
        DeriveHighRange(c, 1.0, false);
        return 0;
    }

    SetText(c, "Ошибка калибровки 2");
    TEST_CALL(Generator(c, c.U));
    TEST_CALL(GainSearch(c));

    SetText(c, "Ошибка калибровки 3");
    TEST_CALL(Generator(c, 0.0));
    TEST_CALL(Search(c, 1, c.zero, 1, c.z, 100));
    TEST_CALL(FlagsCheck());
    StoreZeroCodes(c);

    SetText(c, "Ошибка калибровки 4");
    TEST_CALL(Generator(c, c.U));
    TEST_CALL(GainSearch(c));
    StoreGainCodes(c);

    SetText(c, "Ошибка калибровки 5");
    TEST_CALL(ResponseRatio(c));

    SetText(c, "Ошибка калибровки 6");
    double plus[2] = {0, 0};
    TEST_CALL(SideCoefficient(c, -600, plus));
    c.R.Kplus[0] = static_cast<float>(plus[0]);
    if (c.ob) c.R.Kplus[1] = static_cast<float>(plus[1]);

    SetText(c, "Ошибка калибровки 7");
    double minus[2] = {0, 0};
    TEST_CALL(SideCoefficient(c, 600, minus));
    c.R.Kminus[0] = static_cast<float>(minus[0] / c.R.kNminus[0]);
    if (c.ob) c.R.Kminus[1] = static_cast<float>(minus[1] / c.R.kNminus[1]);
    c.R.Kd[0] = 1.0f;
    if (c.ob) c.R.Kd[1] = 1.0f;
    return FlagsCheck();
}

int ZeroCalibration(Calibration &c)
{
    LoadPairs(c);
    TEST_CALL(CommonSetUp(c));
    SetText(c, "Ошибка калибровки нуля");
    TEST_CALL(Generator(c, 0.0));
    TEST_CALL(Search(c, 1, c.zero, 1, c.z, 10));
    StoreZeroCodes(c);
    return 0;
}

// Result of "Калибровка 3" when nothing is to be done: the strip shows the record again.
int NothingToDo(Calibration &c)
{
    ProcessSystemEvents();
    setKoeff(c.index);
    return 1;
}

int VoltageCalibration(Calibration &c)
{
    if (c.range < 8) return NothingToDo(c);
    char response[kTextSize] = "";
    PromptPopup(kPromptTitle, kPromptMessage, response, kTextSize - 1);
    if (TypedTextIsBlank(response)) return NothingToDo(c);
    SetText(c, "Ошибка калибровки 0");
    double Ue = 0;
    if (!ReadTypedNumber(response, &Ue) || Ue == 0) return -1;

    LoadPairs(c);
    TEST_CALL(CommonSetUp(c));
    TEST_CALL(zorvex_Trigger(c.session, static_cast<ViInt16>(c.ob ? 2 : c.own), nullptr));
    Delay(0.03);
    double *buffer = MeasurementBuffer(c.ch);
    TEST_CALL(zorvex_ReadWaveform_Real(c.session, static_cast<ViInt16>(c.own), nullptr, nullptr,
                                       DOSC.npoints[TimeSlot()], c.ob ? buffer : nullptr, c.ob ? nullptr : buffer));
    // The mean is taken before events run: they may rebuild the strips and their buffers.
    double sum = 0;
    for (int i = 0; i < kCalPoints; ++i) sum += buffer[i];
    const double mv = sum / kCalPoints;
    ShowAndProcessEvents();
    if (ChannelGone(c.index, c.session)) return -1;
    if (mv == 0) return -1;

    // A Kd the strip cannot show is a wrong voltage or no calibrator: refused
    // like any other failed step, the record as it was.
    const double kd = Ue / mv * c.R.Kd[0];
    if (!(kd >= kKdMin && kd <= kKdMax)) return -1;
    c.R.Kd[0] = static_cast<float>(kd);
    c.R.Kd[1] = c.R.Kd[0];
    const double q = (c.F - c.z) / (CalFullScaleCode[c.sub][SourceRange(c.sub, c.range)] - c.z);
    DeriveHighRange(c, q, true);
    return 0;
}

}  // namespace

int zorvex_Calibration(ViSession session, short index, char *text)
{
    int kind = 0;
    GetCtrlVal(Panels[20], PP_RING, &kind);
    ChannelRec *ch = SelChannel(index);
    uint8_t *block = ChannelKoeff(ch);
    if (kind < 0 || kind > 2) {
        setKoeff(index);
        return 0;
    }
    if (!block) {
        // A module without a block has nothing to calibrate into.
        std::snprintf(text, kTextSize, "%s", "Ошибка калибровки 0");
        return -1;
    }
    Calibration c{session, index, text, ch, block, ch->input, 1 - ch->input, ch->sub,
                  std::clamp(static_cast<int>(ch->range), 0, kRanges - 1), ch->sub == 0, 0, 0, 0, 0, {}};
    c.z = CalZeroCode[c.sub];
    c.F = CalFullScaleCode[c.sub][c.range];
    c.U = diapU[c.range];
    c.g = GenRangeOfRange[c.range];
    const int record = RangeKoeffIndex(c.own, c.sub, c.range);
    c.R = ReadRangeKoeff(block, record);

    int result = kind == 0 ? FullCalibration(c) : kind == 1 ? ZeroCalibration(c) : VoltageCalibration(c);
    if (result > 0) return 0;   // nothing was to be done
    if (result < 0) return result;
    if (FlagsCheck() < 0) return -1;
    // Only a finished calibration reaches the block: a failed or stopped one leaves it as it was.
    WriteRangeKoeff(block, record, c.R);
    setKoeff(index);
    return 0;
}

// ---- coefficient editing ------------------------------------------------------------------------

namespace {

const char kOperatorTitle[] = "Сообщение оператору";
const char kKplusRefused[] = "Коэффициент K+ должен быть положительным числом";
const char kKminusRefused[] = "Коэффициент K- должен быть положительным числом";

// The strip's title is its channel's index in selChannels; -1 when it names none.
int StripIndex(int panel)
{
    char title[64] = {};
    if (GetPanelAttribute(panel, ATTR_TITLE, title) < 0) return -1;
    int index = -1;
    if (std::sscanf(title, "%i", &index) != 1 || index < 0 || index >= DOSC.nSel) return -1;
    return index;
}

// The channel's record is re-measured so that the graph shows the edit; a driver
// failure ends it silently with the status in TestStatus.
int ReMeasure(const ChannelRec *ch)
{
    const InstrumentRec *rec = ChannelInstrument(ch);
    const ViSession session = rec ? rec->session : 0;
    const ViInt16 input = static_cast<ViInt16>(ch->input);
    const ViInt16 range = static_cast<ViInt16>(std::clamp(static_cast<int>(ch->range), 0, kRanges - 1));
    SetCalibrationTiming();
    gpCalibr(0);
    TEST_CALL(zorvex_ConfigMode(session, 2));
    TEST_CALL(zorvex_ConfigTime(session, input, 2e-5, 1, 16));
    TEST_CALL(zorvex_ConfigG(session, static_cast<ViInt16>(GenRangeOfRange[range]), 2, 0, 0.0, nullptr));
    TEST_CALL(zorvex_ConfigInput(session, input, static_cast<ViInt16>(ch->sub), 1, 0, range, 0.0, 1));
    TEST_CALL(zorvex_CTTrigger(session, input));
    TEST_CALL(zorvex_Trigger(session, input, nullptr));
    Delay(0.03);
    double *buffer = MeasurementBuffer(ch);
    const bool ob = ch->sub == 0;
    TEST_CALL(zorvex_ReadWaveform_Real(session, input, nullptr, nullptr, kCalPoints, ob ? buffer : nullptr,
                                       ob ? nullptr : buffer));
    gpRefresh();
    return 0;
}

// The re-measurement after an edit configures the generator of the channel's
// module for the channel's range: once it has ended without a failure, the
// generator CLBR adjusts goes back to what its strip shows, as after a
// calibration run, if it was that one. A failure ends the edit there,
// silently, with its status in TestStatus and the module as the steps left it.
void ReMeasureEdit(const ChannelRec *ch)
{
    if (ReMeasure(ch) < 0) return;
    if (DrivesStripGenerator(ch)) GeneratorToStrip(Panels[2]);
}

// One coefficient edit: the strip's channel, its block and a copy of its
// record at the current range, written back by Store.
struct Edit {
    int index;
    ChannelRec *ch;
    uint8_t *block;
    int record;
    RangeKoeff R;
    void Store() const { WriteRangeKoeff(block, record, R); }
};

// False for any event but the commit, and when the strip's channel or its block is missing.
bool BeginEdit(int panel, int event, Edit *e)
{
    if (event != EVENT_COMMIT) return false;
    e->index = StripIndex(panel);
    e->ch = SelChannel(e->index);
    e->block = ChannelKoeff(e->ch);
    if (!e->block) return false;
    e->record = ChannelRecordIndex(e->ch);
    e->R = ReadRangeKoeff(e->block, e->record);
    return true;
}

// Ranges 8..10 take K+ and K- from their source range with the new Kd.
void RecomputeHighRange(Edit &e)
{
    const int range = std::clamp(static_cast<int>(e.ch->range), 0, kRanges - 1);
    if (range < 8) return;
    const int sub = e.ch->sub, own = e.ch->input, src = SourceRange(sub, range);
    const double w = RangeDivider(sub, range);
    const double r = double(CalFullScaleCode[sub][range] - CalZeroCode[sub]) /
                     double(CalFullScaleCode[sub][src] - CalZeroCode[sub]);
    const RangeKoeff S = ReadRangeKoeff(e.block, RangeKoeffIndex(own, sub, src));
    // K- of the source range already holds its division by kN-: it is not divided again.
    e.R.Kplus[0] = static_cast<float>(r * S.Kplus[0] / w / e.R.Kd[0]);
    e.R.Kminus[0] = static_cast<float>(r * S.Kminus[0] / w / e.R.Kd[0]);
    if (sub == 0) {
        const RangeKoeff O = ReadRangeKoeff(e.block, RangeKoeffIndex(1 - own, 0, src));
        e.R.Kplus[1] = static_cast<float>(r * O.Kplus[1] / 10 / e.R.Kd[1]);
        e.R.Kminus[1] = static_cast<float>(r * O.Kminus[1] / 10 / e.R.Kd[1]);
    }
}

// True when the field shows the value as zero: nothing is left at its precision.
bool ShownAsZero(int panel, int control, double value)
{
    int digits = 4;
    GetCtrlAttribute(panel, control, ATTR_PRECISION, &digits);
    return std::round(std::fabs(value) * std::pow(10.0, std::clamp(digits, 0, 15))) == 0;
}

}  // namespace

int KKCallback(int panel, int control, int event, void *, int, int)
{
    Edit e;
    if (!BeginEdit(panel, event, &e)) return 0;
    float kd = 1.0f;
    GetCtrlVal(panel, control, &kd);
    e.R.Kd[0] = e.R.Kd[1] = kd;
    RecomputeHighRange(e);
    e.Store();
    setKoeff(e.index);
    ReMeasureEdit(e.ch);
    return 0;
}

int dNCallback(int panel, int control, int event, void *, int, int)
{
    Edit e;
    if (!BeginEdit(panel, event, &e)) return 0;
    int code = 0;
    GetCtrlVal(panel, control, &code);
    if (code < 0 || code > kCodeMax) {
        // Not a DAC code: the field shows the stored code again and nothing is sent.
        SetCtrlVal(panel, control, static_cast<int>(e.R.No[KoeffSelector ? 1 : 0]));
        return 0;
    }
    e.R.No[0] = e.R.No[1] = static_cast<int16_t>(code);
    e.Store();
    ReMeasureEdit(e.ch);
    return 0;
}

int Kp_mCallback(int panel, int control, int event, void *, int, int)
{
    Edit e;
    if (!BeginEdit(panel, event, &e)) return 0;
    float value = 0;
    GetCtrlVal(panel, control, &value);
    float *coefficient = control == KOB_Kpl ? e.R.Kplus : e.R.Kminus;
    if (!(value > 0 && std::isfinite(value)) || ShownAsZero(panel, control, value)) {
        // Codes per volt are positive: anything else would make every reading wrong,
        // and a value the field shows as zero would hide the one in use.
        SetCtrlVal(panel, control, coefficient[KoeffSelector ? 1 : 0]);
        MessagePopup(kOperatorTitle, control == KOB_Kpl ? kKplusRefused : kKminusRefused);
        return 0;
    }
    coefficient[0] = value;
    e.Store();
    ReMeasureEdit(e.ch);
    return 0;
}

int CalibrCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int index = -1;
    for (int i = 0; i < DOSC.nSel && index < 0; ++i)
        if (SelChannel(i) && SelChannel(i)->active) index = i;
    ChannelRec *ch = SelChannel(index);
    if (!ch || ch->strip <= 0) return 0;
    int kind = 0;
    GetCtrlVal(panel, control, &kind);
    const int ring = kind == 2 ? KOB_DIAPAZON_3 : ch->sub == 0 ? KOB_DIAPAZON : KOB_DIAPAZON_2;
    if (kind == 2) ch->range = std::max(static_cast<int>(ch->range), 8);
    ShowStripRange(index, ring);
    return 0;
}

// ---- generator adjustment ----------------------------------------------------------------------

namespace {

// The first open module and its block; false when there is none.
bool GeneratorModule(ViSession *session, uint8_t **block)
{
    const InstrumentRec *rec = OpenInstrument(0);
    *block = InstrumentKoeff(rec);
    *session = rec ? rec->session : 0;
    return *block != nullptr;
}

// A driver call of the generator: a failure is shown; true when it passed.
bool GenCall(ViSession session, ViStatus status, const char *name)
{
    TestStatus = status;
    if (status >= 0) return true;
    Status = status;
    errMsg(session, name);
    return false;
}

int GenRange(int panel)
{
    int g = 0;
    GetCtrlVal(panel, CLBR_DIAPAZON, &g);
    return std::clamp(g, 0, kGenRangeCount - 1);
}

unsigned short FieldCode(int panel, int control)
{
    unsigned short v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// CLBR_U reaches as far as the signal codes 0..1023 do with the range's scale
// codes (beyond +-range when they lie inside the code span) and shows the
// voltage of the code in CLBR_KOD, also while it is dimmed.
void ShowVoltageOfCode(int panel, int g, const GenCodes &codes)
{
    int digits = 4;
    GetCtrlAttribute(panel, CLBR_U, ATTR_PRECISION, &digits);
    double low = -GenRanges[g], high = GenRanges[g];
    for (int code = 0; code <= 1023; ++code) {
        const double u = GenVoltsOfCode(code, codes.plusCode, codes.minusCode, GenRanges[g], digits);
        low = std::min(low, u);
        high = std::max(high, u);
    }
    SetCtrlAttribute(panel, CLBR_U, ATTR_MIN_VALUE, low);
    SetCtrlAttribute(panel, CLBR_U, ATTR_MAX_VALUE, high);
    const unsigned short code = FieldCode(panel, CLBR_KOD);
    SetCtrlVal(panel, CLBR_U, GenVoltsOfCode(code, codes.plusCode, codes.minusCode, GenRanges[g], digits));
}

bool ConfigGenerator(ViSession session, int g)
{
    return GenCall(session, zorvex_ConfigG(session, static_cast<ViInt16>(g), 2, 0, 0.0, nullptr), "zorvex_ConfigG");
}

bool SignalCode(ViSession session, int code)
{
    return GenCall(session, zorvex_CapCodG(session, code), "zorvex_CapCodG");
}

// Stores a code of range g from its field and sends it: the offset code (signal
// DAC at zero first) or one of the two scale codes.
void StoreAndSend(int panel, int control, ViSession session, uint8_t *block, int g)
{
    GenCodes codes = ReadGenCodes(block, g);
    const unsigned short v = FieldCode(panel, control);
    if (control == CLBR_KODUo) {
        SignalCode(session, kSignalZero);
        codes.offsetCode = v;
        WriteGenCodes(block, g, codes);
        GenCall(session, zorvex_CapOffG(session, v), "zorvex_CapOffG");
        return;
    }
    (control == CLBR_KODUmax ? codes.plusCode : codes.minusCode) = v;
    WriteGenCodes(block, g, codes);
    ShowVoltageOfCode(panel, g, codes);
    SignalCode(session, v);
}

}  // namespace

uint16_t GenCodeOfVolts(double volts, int plusCode, int minusCode, double rangeVolts)
{
    const int s = volts >= 0 ? plusCode : minusCode;
    return static_cast<uint16_t>(static_cast<long>(std::fabs(volts) * (s - kSignalZero) / rangeVolts + kSignalZero));
}

namespace {

// The exact voltage of a code on the side of one scale code, or false when that
// side gives no such code.
bool ExactVolts(int code, int scaleCode, bool plusSide, double rangeVolts, double *volts)
{
    if (scaleCode == kSignalZero) return false;
    const double u = (plusSide ? 1.0 : -1.0) * double(code - kSignalZero) / (scaleCode - kSignalZero) * rangeVolts;
    if (plusSide ? u < 0 : u >= 0) return false;
    *volts = u;
    return true;
}

// The voltage with `digits` decimals nearest `exact` that still converts to
// `code`, so the field shows a voltage that gives the code when typed again.
bool ShownVolts(double exact, int code, int plusCode, int minusCode, double rangeVolts, int digits, double *volts)
{
    const double scale = std::pow(10.0, std::clamp(digits, 0, 15));
    const double nearest = std::round(exact * scale);
    for (int k = 0; k <= 64; ++k) {
        const double n = nearest + ((k & 1) ? (k + 1) / 2 : -(k / 2));
        const double v = n / scale;
        if (GenCodeOfVolts(v, plusCode, minusCode, rangeVolts) == code) {
            *volts = v;
            return true;
        }
    }
    return false;
}

}  // namespace

double GenVoltsOfCode(int code, int plusCode, int minusCode, double rangeVolts, int digits)
{
    if (code == kSignalZero) return 0.0;
    // The plus code converts the voltages >= 0 and the minus code the others
    // (from |U|): the side whose inverse lands on that side gives this code.
    double exact = 0, shown = 0;
    for (bool plusSide : {true, false})
        if (ExactVolts(code, plusSide ? plusCode : minusCode, plusSide, rangeVolts, &exact) &&
            ShownVolts(exact, code, plusCode, minusCode, rangeVolts, digits, &shown))
            return shown;
    return 0.0;
}

int GDiapCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    ViSession session;
    uint8_t *block;
    if (!GeneratorModule(&session, &block)) return 0;
    const int g = GenRange(panel);
    SetCtrlAttribute(panel, CLBR_U, ATTR_INCR_VALUE, GenRanges[g] / 1024);
    const GenCodes codes = ReadGenCodes(block, g);
    SetCtrlVal(panel, CLBR_KODUo, codes.offsetCode);
    SetCtrlVal(panel, CLBR_KODUmax, codes.plusCode);
    SetCtrlVal(panel, CLBR_KODUmin, codes.minusCode);
    ConfigGenerator(session, g);
    NastrCallback(panel, CLBR_Uo, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int NastrCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    ViSession session;
    uint8_t *block;
    if (!GeneratorModule(&session, &block)) return 0;
    for (int b : {CLBR_PROVERKA, CLBR_Uo, CLBR_Umax, CLBR_Umin}) SetCtrlVal(panel, b, b == control ? 1 : 0);
    for (int f : {CLBR_KODUo, CLBR_KODUmax, CLBR_KODUmin, CLBR_KOD, CLBR_U}) SetCtrlAttribute(panel, f, ATTR_DIMMED, 1);
    const int g = GenRange(panel);
    // The dimmed voltage field shows the voltage of its code with this range's codes.
    ShowVoltageOfCode(panel, g, ReadGenCodes(block, g));
    ConfigGenerator(session, g);
    switch (control) {
    case CLBR_PROVERKA:
        SetCtrlAttribute(panel, CLBR_KOD, ATTR_DIMMED, 0);
        SetCtrlAttribute(panel, CLBR_U, ATTR_DIMMED, 0);
        SWKodCallback(panel, CLBR_KOD, EVENT_VAL_CHANGED, nullptr, 0, 0);
        break;
    case CLBR_Uo:
        SetCtrlAttribute(panel, CLBR_KODUo, ATTR_DIMMED, 0);
        StoreAndSend(panel, CLBR_KODUo, session, block, g);
        break;
    case CLBR_Umax:
    case CLBR_Umin: {
        const int field = control == CLBR_Umax ? CLBR_KODUmax : CLBR_KODUmin;
        SetCtrlAttribute(panel, field, ATTR_DIMMED, 0);
        StoreAndSend(panel, field, session, block, g);
        break;
    }
    default:
        break;
    }
    return 0;
}

int SWKodCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    ViSession session;
    uint8_t *block;
    if (!GeneratorModule(&session, &block)) return 0;
    const int g = GenRange(panel);
    const GenCodes codes = ReadGenCodes(block, g);
    switch (control) {
    case CLBR_U: {
        double u = 0;
        GetCtrlVal(panel, CLBR_U, &u);
        const uint16_t code = GenCodeOfVolts(u, codes.plusCode, codes.minusCode, GenRanges[g]);
        SetCtrlVal(panel, CLBR_KOD, code);
        SignalCode(session, code);
        break;
    }
    case CLBR_KOD: {
        ShowVoltageOfCode(panel, g, codes);
        SignalCode(session, FieldCode(panel, CLBR_KOD));
        break;
    }
    case CLBR_KODUmin:
    case CLBR_KODUmax:
    case CLBR_KODUo:
        StoreAndSend(panel, control, session, block, g);
        break;
    default:
        break;
    }
    return 0;
}

int SwCalCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) return 0;
    int on = 0;
    GetCtrlVal(panel, control, &on);
    if (on) {
        GDiapCallback(Panels[2], CLBR_DIAPAZON, EVENT_VAL_CHANGED, nullptr, 0, 0);
        DisplayPanel(Panels[2]);
    } else {
        HidePanel(Panels[2]);
    }
    return 0;
}

bool DrivesStripGenerator(const ChannelRec *ch)
{
    const InstrumentRec *own = ChannelInstrument(ch);
    return own && own == OpenInstrument(0);
}

void GeneratorToStrip(int panel)
{
    const InstrumentRec *rec = OpenInstrument(0);
    if (!rec || rec->session <= 0) return;
    for (int button : {CLBR_PROVERKA, CLBR_Uo, CLBR_Umax, CLBR_Umin}) {
        int on = 0;
        if (GetCtrlVal(panel, button, &on) < 0) return;
        if (on) {
            // The mode's own path: the range configured, then the mode's code sent.
            NastrCallback(panel, button, EVENT_COMMIT, nullptr, 0, 0);
            return;
        }
    }
}

// ---- EEPROM ------------------------------------------------------------------------------------

static void ShowEepromButton(int toolbar, int pressed)
{
    pTools[kToolEeprom].value = pressed;
    Toolbar_SetItemVal(toolbar, 1, pressed);
}

int WriteECallback(int toolbar, int, int, void *, int, int)
{
    const InstrumentRec *rec = OpenInstrument(0);
    uint8_t *block = InstrumentKoeff(rec);
    if (!block) {
        // No open module, or one without a block: nothing to store.
        ShowEepromButton(toolbar, 0);
        return 0;
    }
    const ViSession session = rec->session;
    ShowEepromButton(toolbar, 1);
    SetWaitCursor(1);
    const uint16_t stamp = kStampCode;
    std::memcpy(block + offsetof(KoeffBlock, stampCode), &stamp, sizeof stamp);
    std::memcpy(block + offsetof(KoeffBlock, stampDate), kStampDate, sizeof kStampDate);
    TestStatus = zorvex_WriteFlash(session, 3);
    if (TestStatus < 0) {
        Status = TestStatus;
        errMsg(session, "Ошибка записи в EEPROM1");
    }
    zorvex_reset(session);
    ShowEepromButton(toolbar, 0);
    SetWaitCursor(0);
    return 0;
}

void SetListNew(int ringPanel, int ringControl, int listPanel, int listControl, int count)
{
    for (int i = 0; i < count; ++i) {
        // The label is read whole, however long it is.
        int length = 0;
        if (GetLabelLengthFromIndex(ringPanel, ringControl, i, &length) < 0) continue;
        std::string label(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
        GetLabelFromIndex(ringPanel, ringControl, i, label.data());
        InsertListItem(listPanel, listControl, i, label.c_str(), i);
    }
}

const UilCallbackEntry kTestCallbacks[] = {
    {"KoeffCallback", KoeffCallback, nullptr, nullptr},
    {"KKCallback", KKCallback, nullptr, nullptr},
    {"dNCallback", dNCallback, nullptr, nullptr},
    {"Kp_mCallback", Kp_mCallback, nullptr, nullptr},
    {"CalibrCallback", CalibrCallback, nullptr, nullptr},
    {"GDiapCallback", GDiapCallback, nullptr, nullptr},
    {"NastrCallback", NastrCallback, nullptr, nullptr},
    {"SWKodCallback", SWKodCallback, nullptr, nullptr},
    {"SwCalCallback", SwCalCallback, nullptr, nullptr},
};
const int kTestCallbackCount = sizeof kTestCallbacks / sizeof kTestCallbacks[0];
