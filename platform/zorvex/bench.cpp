// The bench model: modules and sessions, signals, analog paths, acquisition.
#include "platform/zorvex/bench.h"

#include "platform/sys/task_pool.h"
#include "platform/sys/typed_number.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

namespace zv {

namespace {

double Frac(double x) { return x - std::floor(x); }

// sin(2 pi x) for x in [0, 1), by table with linear interpolation: fast and
// the same value for the same argument wherever it is evaluated.
constexpr int kSinTable = 4096;
const std::array<double, kSinTable + 1> &SinTable()
{
    static const std::array<double, kSinTable + 1> table = [] {
        std::array<double, kSinTable + 1> t{};
        for (int i = 0; i <= kSinTable; ++i)
            t[i] = std::sin(2 * M_PI * i / kSinTable);
        return t;
    }();
    return table;
}

double SinTurn(double x)
{
    const auto &t = SinTable();
    double p = x * kSinTable;
    int i = static_cast<int>(p);
    if (i < 0) i = 0;
    if (i >= kSinTable) i = kSinTable - 1;
    double f = p - i;
    return t[i] + (t[i + 1] - t[i]) * f;
}

// Standard normal values drawn once, scaled to a mean of exactly 0 and an rms
// of exactly 1. A record reads them in runs of kNoiseRun samples, each run
// from a random start, so its noise does not repeat within the record and
// costs no random draw per sample.
constexpr int kNoiseStarts = 1 << 16;
constexpr int kNoiseRun = 2048;
const std::vector<float> &NoiseTable()
{
    static const std::vector<float> table = [] {
        std::vector<double> v(kNoiseStarts + kNoiseRun);
        std::mt19937 gen(12345);
        std::normal_distribution<double> nd(0.0, 1.0);
        for (auto &x : v) x = nd(gen);
        double mean = 0, square = 0;
        for (double x : v) mean += x;
        mean /= double(v.size());
        for (double x : v) square += (x - mean) * (x - mean);
        const double rms = std::sqrt(square / double(v.size()));
        std::vector<float> t(v.size());
        for (size_t i = 0; i < v.size(); ++i) t[i] = static_cast<float>((v[i] - mean) / rms);
        return t;
    }();
    return table;
}

uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x ? x : 0x9e3779b9U;
}

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- bench, clock --------------------------------------------------------------

Bench &TheBench()
{
    static Bench bench;
    static bool ready = false;
    if (!ready) {
        ready = true;
        bench.epoch = ClockSeconds();
        bench.eepromDir = DefaultEepromDir();
        bench.calibrator = DefaultCalibrator();
        BuildDefaultBench(DefaultModuleCount());
    }
    return bench;
}

ZorvexSimClock g_clockHook = nullptr;

// Called while TheBench() initialises, so it must not call it.
double ClockSeconds() { return g_clockHook ? g_clockHook() : SteadySeconds(); }

double Now() { return ClockSeconds() - TheBench().epoch; }

void WaitSeconds(double seconds)
{
    Bench &b = TheBench();
    if (seconds <= 0) return;
    if (b.wait) {
        b.wait(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

namespace {

// A numeric setting of the bench from the environment, read alike in every
// locale (a comma or a point): a number from low to high, a whole one when
// asked. Unset or blank it is nothing, silently; any other text is nothing
// too, named on standard error with what the bench does instead.
std::optional<double> NumericSetting(const char *name, const char *text, double low, double high, bool whole,
                                     const char *instead)
{
    if (TypedTextIsBlank(text)) return std::nullopt;
    double value = 0;
    std::string fault;
    if (!ReadTypedNumber(text, &value)) {
        fault = "не число";
    } else if (whole && value != std::floor(value)) {
        fault = "не целое число";
    } else if (value < low || value > high) {
        char limits[64];
        std::snprintf(limits, sizeof limits, "вне пределов %g..%g", low, high);
        fault = limits;
    } else {
        return value;
    }
    std::fprintf(stderr, "%s: \"%s\" — %s; %s\n", name, text, fault.c_str(), instead);
    return std::nullopt;
}

constexpr int kDefaultModules = 2;
constexpr int kMostModules = 11;

}  // namespace

int DefaultModuleCount()
{
    const char *name = "TELVIK_BENCH_MODULES";
    const auto count = NumericSetting(name, std::getenv(name), 0, kMostModules, true, "на стенде 2 модуля");
    return count ? static_cast<int>(*count) : kDefaultModules;
}

std::string DefaultEepromDir()
{
    if (const char *d = std::getenv("TELVIK_BENCH_EEPROM_DIR"); d && *d) return d;
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/telvik/eeprom";
    if (const char *h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/telvik/eeprom";
    return "telvik-eeprom";
}

std::optional<double> DefaultCalibrator()
{
    const char *name = "TELVIK_BENCH_CALIBRATOR";
    constexpr double kAny = std::numeric_limits<double>::max();
    return NumericSetting(name, std::getenv(name), -kAny, kAny, false, "калибратор не подключён");
}

// ---- modules -----------------------------------------------------------------------

int BaseRange(int sub, int range)
{
    if (range < 8) return range;
    return sub == 0 ? range - 3 : 7;
}

static void MakeTruth(Module &m)
{
    // The same module (interface, mainframe, slot) always has the same hidden
    // calibration, so coefficients stored in its EEPROM stay right after a restart.
    uint32_t seed = Mix(0x5eed0000u ^ (uint32_t(m.spec.intf) << 20) ^ (uint32_t(m.spec.mainframeLA) << 8) ^
                        uint32_t(m.spec.slot));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> zero(1850, 2250), gain(1500, 2700), asym(0.985, 1.015),
        divider(-0.006, 0.006);
    for (int i = 0; i < kInputs; ++i)
        for (int s = 0; s < kSubs; ++s)
            for (int r = 0; r < kRanges; ++r) {
                PathTruth &t = m.truth[i][s][r];
                t.zeroCode = zero(gen);
                t.gainCode = gain(gen);
                t.asym = asym(gen);
                t.divider = r >= 8 ? divider(gen) : 0.0;
            }
    // A high range shares the gain stage and its asymmetry with its base range.
    for (int i = 0; i < kInputs; ++i)
        for (int s = 0; s < kSubs; ++s)
            for (int r = 8; r < kRanges; ++r) {
                const PathTruth &base = m.truth[i][s][BaseRange(s, r)];
                m.truth[i][s][r].gainCode = base.gainCode;
                m.truth[i][s][r].asym = base.asym;
            }
    std::uniform_real_distribution<double> plus(995, 1006), minus(18, 29), offset(1990, 2100);
    for (int g = 0; g < kGenRanges; ++g) {
        m.genTruth[g].plusCode = plus(gen);
        m.genTruth[g].minusCode = minus(gen);
        m.genTruth[g].offsetCode = offset(gen);
    }
}

void ClearBench()
{
    Bench &b = TheBench();
    b.sessions.clear();
    b.modules.clear();
    for (auto &l : b.lines) l = Line{};
}

int AddModule(const ZorvexSimModuleSpec &specIn)
{
    Bench &b = TheBench();
    if (b.modules.size() >= 16) return -1;
    auto m = std::make_unique<Module>();
    m->spec = specIn;
    if (m->spec.manfId == 0) m->spec.manfId = ZORVEX_VXI_MANF_ID;
    if (m->spec.modelCode == 0) m->spec.modelCode = 0x5000 | ZORVEX_VXI_MODEL_CODE;
    if (m->spec.memoryK <= 0) m->spec.memoryK = 1024;
    m->descriptor = specIn.descriptor ? specIn.descriptor
                                      : "VXI" + std::to_string(m->spec.intf) + "::" +
                                            std::to_string(m->spec.logicalAddress) + "::INSTR";
    m->spec.descriptor = nullptr;  // the copy above owns the text
    m->foreign = m->spec.manfId != ZORVEX_VXI_MANF_ID ||
                 (m->spec.modelCode & ZORVEX_VXI_MODEL_MASK) != ZORVEX_VXI_MODEL_CODE;
    MakeTruth(*m);
    MakeFactoryBlock(*m, m->block.data());
    ResetModule(*m);
    b.modules.push_back(std::move(m));
    return static_cast<int>(b.modules.size()) - 1;
}

void BuildDefaultBench(int count)
{
    ClearBench();
    if (count < 0 || count > 11) count = DefaultModuleCount();
    for (int k = 0; k < count; ++k) {
        ZorvexSimModuleSpec s{};
        s.intf = 0;
        s.mainframeLA = 0;
        s.slot = static_cast<ViUInt16>(2 + k);
        s.logicalAddress = static_cast<ViUInt16>(2 + k);
        AddModule(s);
    }
}

// ---- sessions ----------------------------------------------------------------------

int ModuleIndexOfSession(ViSession vi)
{
    Bench &b = TheBench();
    auto it = b.sessions.find(vi);
    if (it == b.sessions.end()) return -1;
    return it->second;
}

Module *ModuleOfSession(ViSession vi)
{
    int i = ModuleIndexOfSession(vi);
    return i < 0 ? nullptr : TheBench().modules[static_cast<size_t>(i)].get();
}

ViSession OpenSession(int moduleIndex)
{
    Bench &b = TheBench();
    ViSession vi = b.nextSession++;
    if (b.nextSession < 2) b.nextSession = 0x1001;
    b.sessions[vi] = moduleIndex;
    b.modules[static_cast<size_t>(moduleIndex)]->openSessions++;
    return vi;
}

void CloseSession(ViSession vi)
{
    Bench &b = TheBench();
    auto it = b.sessions.find(vi);
    if (it == b.sessions.end()) return;
    Module &m = *b.modules[static_cast<size_t>(it->second)];
    m.openSessions--;
    for (auto &in : m.in)
        if (in.handlerSession == vi) {
            in.handler = nullptr;
            in.handlerPending = false;
        }
    b.sessions.erase(it);
}

void ResetModule(Module &m)
{
    for (int i = 0; i < kInputs; ++i) {
        Input &in = m.in[i];
        StopInput(m, i);
        in.interval = 1e-8;
        in.lengthK = 1;
        in.pretrigger = 16;
        in.source = 7;
        in.level = 0;
        in.slope = 0;
        in.filter = 0;
        in.lineKind = 0;
        in.line = 0;
        in.calibrationRouting = false;
        for (int s = 0; s < kSubs; ++s) {
            SubChannel &sc = in.sub[s];
            sc.enabled = false;  // a sub-channel digitises once it is configured
            sc.coupling = 0;
            sc.range = 7;
            sc.impedance = 1;
            sc.offset = 0;
            LoadSubFromBlock(m, i, s);
        }
    }
    m.channelMode = 2;
    m.referenceSource = 0;
    m.gen = Generator{};
    uint16_t off, plus, minus;
    ReadGenCodes(m.block.data(), 0, &off, &plus, &minus);
    m.gen.offsetCode = std::min<int>(off, kDacMax);
}

// ---- analog paths ------------------------------------------------------------------

void UpdateReadings(Module &m, int input, int sub)
{
    SubChannel &sc = m.in[input].sub[sub];
    int z = kZeroCode[sub];
    int f = kFullScaleCode[sub][sc.range];
    double u = kRangeVolts[sc.range];
    for (int c = 0; c <= kAdcMax; ++c) {
        double v = double(c - z) / double(f - z) * u * sc.kd;
        sc.volts[c] = c >= z ? v : v / sc.kNminus;
    }
}

void LoadSubFromBlock(Module &m, int input, int sub)
{
    SubChannel &sc = m.in[input].sub[sub];
    RangeCoeffs c = ReadRangeCoeffs(m.block.data(), input, sub, sc.range);
    double kplus = std::isfinite(c.kplus[0]) ? c.kplus[0] : 0.0;
    long zero = std::lround(c.no[0] - sc.offset * kplus);
    sc.zeroCode = static_cast<int>(std::clamp<long>(zero, 0, kDacMax));
    sc.gainCode = std::clamp<int>(c.nplus[0], 0, kDacMax);
    sc.kd = (std::isfinite(c.kd[0]) && c.kd[0] > 0) ? c.kd[0] : 1.0;
    sc.kNminus = (std::isfinite(c.kNminus[0]) && c.kNminus[0] > 0) ? c.kNminus[0] : 1.0;
    UpdateReadings(m, input, sub);
}

namespace {

// The path of a sub-channel as a few numbers: the ADC code before
// quantisation is z + x (x >= 0) or z + x * asym, x = a * volts + b.
struct PathModel {
    double z, a, b, asym, clip;
};

PathModel ModelOf(const Module &m, int input, int sub)
{
    const SubChannel &sc = m.in[input].sub[sub];
    const PathTruth &t = m.truth[input][sub][sc.range];
    int z = kZeroCode[sub];
    double span = (kFullScaleCode[sub][sc.range] - z) * (1 + t.divider) *
                  std::pow(t.gainCode / std::max(sc.gainCode, 1), 1.0 / 11.0);
    double u = kRangeVolts[sc.range];
    return {double(z), span / u, -kZeroDacSlope[sub] * (sc.zeroCode - t.zeroCode), t.asym, kFrontEndClip * u};
}

// The ADC's input before quantisation, plus half a code: the code of a
// sample is this level plus its noise, truncated.
inline double LevelOf(const PathModel &p, double volts)
{
    double v = volts > p.clip ? p.clip : (volts < -p.clip ? -p.clip : volts);
    double x = p.a * v + p.b;
    return p.z + (x >= 0 ? x : x * p.asym) + 0.5;
}

inline int CodeAt(double level)
{
    level = level < 0 ? 0 : (level > kAdcMax ? kAdcMax : level);
    return static_cast<int>(level);  // level + 0.5 truncated: the nearest code
}

inline int CodeOf(const PathModel &p, double volts, double noise) { return CodeAt(LevelOf(p, volts) + noise); }

}  // namespace

int SampleCode(const Module &m, int input, int sub, double volts, double noise)
{
    return CodeOf(ModelOf(m, input, sub), volts, noise);
}

// ---- signals -----------------------------------------------------------------------

double Signal::Eval(double t) const
{
    switch (kind) {
    case Dc:
        return dc;
    case Sine:
        return offset + amplitude * SinTurn(Frac(t * frequency));
    case Pulse: {
        // Written as the record's sampling computes it, so both agree to the bit.
        const double full = edge / 0.8, rise = (high - low) / full;  // 0-100 % ramp of a 10-90 % edge
        double p = Frac(t * (1 / period)) * period;
        double shape = p < full ? p * rise
                       : p < width ? high - low
                       : p < width + full ? (high - low) - (p - width) * rise
                                          : 0.0;
        return low + shape;
    }
    case Steps: {
        int i = static_cast<int>(Frac(t / period) * stepCount);
        if (i >= stepCount) i = stepCount - 1;
        return steps[i];
    }
    }
    return 0;
}

double Signal::Mean() const
{
    switch (kind) {
    case Dc: return dc;
    case Sine: return offset;
    case Pulse: return low + (high - low) * width / period;
    case Steps: {
        double s = 0;
        for (int i = 0; i < stepCount; ++i) s += steps[i];
        return s / stepCount;
    }
    }
    return 0;
}

double Signal::Min() const
{
    switch (kind) {
    case Dc: return dc;
    case Sine: return offset - std::fabs(amplitude);
    case Pulse: return std::min(low, high);
    case Steps: return *std::min_element(steps, steps + stepCount);
    }
    return 0;
}

double Signal::Max() const
{
    switch (kind) {
    case Dc: return dc;
    case Sine: return offset + std::fabs(amplitude);
    case Pulse: return std::max(low, high);
    case Steps: return *std::max_element(steps, steps + stepCount);
    }
    return 0;
}

double Signal::Period() const
{
    switch (kind) {
    case Dc: return 0;
    case Sine: return frequency > 0 && amplitude != 0 ? 1 / frequency : 0;
    case Pulse: return high != low ? period : 0;
    case Steps: return Max() != Min() ? period : 0;
    }
    return 0;
}

double GeneratorVolts(const Module &m, int code)
{
    const Generator &g = m.gen;
    const GeneratorTruth &t = m.genTruth[g.range];
    double r = kGenRangeVolts[g.range];
    double v = code >= kSignalDacZero ? r * (code - kSignalDacZero) / (t.plusCode - kSignalDacZero)
                                      : r * (code - kSignalDacZero) / (kSignalDacZero - t.minusCode);
    v += (t.offsetCode - g.offsetCode) * r / 2000.0;
    return std::clamp(v, -1.2 * r, 1.2 * r);
}

int GeneratorCodeFor(const Module &m, int range, double volts)
{
    uint16_t off, plus, minus;
    ReadGenCodes(m.block.data(), range, &off, &plus, &minus);
    int s = volts >= 0 ? plus : minus;
    double c = std::fabs(volts) * (s - kSignalDacZero) / kGenRangeVolts[range] + kSignalDacZero;
    long code = static_cast<long>(c);  // toward zero, as the codes are worked out everywhere
    return static_cast<int>(std::clamp<long>(code, 0, kSignalDacMax));
}

Signal GeneratorSignal(const Module &m)
{
    const Generator &g = m.gen;
    Signal s;
    auto level = [&](double v) { return GeneratorVolts(m, GeneratorCodeFor(m, g.range, v)); };
    switch (g.form) {
    case 1:
        s.kind = Signal::Dc;
        s.dc = level(g.levels[0]);
        break;
    case 2:
    case 4:
        s.kind = Signal::Steps;
        s.stepCount = g.form;
        s.period = g.period;
        for (int i = 0; i < g.form; ++i) s.steps[i] = level(g.levels[i]);
        break;
    default:
        s.kind = Signal::Dc;
        s.dc = GeneratorVolts(m, g.signalCode);
        break;
    }
    return s;
}

// TELVIK_BENCH_METER is looked at on every DAC change, so that the meter can be
// connected while the bench runs; each new text is read, and a bad one named, once.
static bool MeterConnected()
{
    const char *name = "TELVIK_BENCH_METER";
    const char *env = std::getenv(name);
    const std::string text = env ? env : "";
    Bench &b = TheBench();
    if (b.meterSetting != text) {
        b.meterSetting = text;
        b.meterConnected = NumericSetting(name, env, 0, 1, true, "вольтметр не подключён").value_or(0) == 1;
    }
    return b.meterConnected;
}

void MeterGeneratorChange(const Module &m, int signalCodeBefore, int offsetCodeBefore)
{
    if (!MeterConnected()) return;
    if (m.gen.signalCode == signalCodeBefore && m.gen.offsetCode == offsetCodeBefore) return;
    std::fprintf(stderr, "%s: Uвых %+.6f В (код %d, смещение %d)\n", m.descriptor.c_str(),
                 GeneratorVolts(m, m.gen.signalCode), m.gen.signalCode, m.gen.offsetCode);
}

Signal InputSignal(const Module &m, int input)
{
    if (m.gen.engaged) return GeneratorSignal(m);
    Signal s;
    if (m.in[input].calibrationRouting && TheBench().calibrator) {
        s.kind = Signal::Dc;
        s.dc = *TheBench().calibrator;
        return s;
    }
    if (m.external[input]) {
        s.kind = Signal::Dc;
        s.dc = *m.external[input];
        return s;
    }
    if (input == 0) {
        s.kind = Signal::Pulse;
        s.low = ZORVEX_SIM_PULSE_LOW;
        s.high = ZORVEX_SIM_PULSE_HIGH;
        s.period = ZORVEX_SIM_PULSE_PERIOD;
        s.width = ZORVEX_SIM_PULSE_WIDTH;
        s.edge = ZORVEX_SIM_PULSE_EDGE;
    } else {
        s.kind = Signal::Sine;
        s.offset = ZORVEX_SIM_SINE_OFFSET;
        s.amplitude = ZORVEX_SIM_SINE_AMPLITUDE;
        s.frequency = ZORVEX_SIM_SINE_FREQUENCY;
    }
    return s;
}

double SignalFrequency(const Module &m, int input)
{
    double p = InputSignal(m, input).Period();
    return p > 0 ? 1 / p : 0;
}

namespace {

// sig.Eval over the grid, with the signal's kind decided once; the values
// are exactly those of sig.Eval at the same times.
void SampleSignal(const Signal &sig, double base, long long first, double interval, int count, double *out)
{
    switch (sig.kind) {
    case Signal::Dc:
        std::fill(out, out + count, sig.dc);
        return;
    case Signal::Sine:
        for (int i = 0; i < count; ++i)
            out[i] = sig.offset + sig.amplitude * SinTurn(Frac((base + double(first + i) * interval) * sig.frequency));
        return;
    case Signal::Pulse: {
        const double full = sig.edge / 0.8, rise = (sig.high - sig.low) / full, inv = 1 / sig.period;
        for (int i = 0; i < count; ++i) {
            double t = base + double(first + i) * interval;
            double p = Frac(t * inv) * sig.period;
            double shape = p < full ? p * rise
                           : p < sig.width ? sig.high - sig.low
                           : p < sig.width + full ? (sig.high - sig.low) - (p - sig.width) * rise
                                                  : 0.0;
            out[i] = sig.low + shape;
        }
        return;
    }
    default:
        for (int i = 0; i < count; ++i) out[i] = sig.Eval(base + double(first + i) * interval);
        return;
    }
}

}  // namespace

namespace {

// Samples after which the grid base + n x interval meets the signal at the
// same phase again, to within a ten-thousandth of a sample over `count`
// samples: 1 for a signal that does not change, 0 when the grid takes more
// than a quarter of the record (or a million samples) to repeat, or never
// does. The repeat is the denominator of the first convergent of
// interval / period that is close enough.
long long GridRepeat(const Signal &sig, double interval, int count)
{
    const double period = sig.Period();
    if (period <= 0) return 1;
    const double perSample = interval / period;  // periods per sample
    if (!std::isfinite(perSample) || perSample <= 0 || perSample > 1e12) return 0;
    const long long limit = std::min(count / 4, 1 << 20);
    double x = perSample;
    long long h1 = 1, h2 = 0, k1 = 0, k2 = 1;  // the last two convergents h / k
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(x);
        const long long whole = static_cast<long long>(a);
        const long long h = whole * h1 + h2, k = whole * k1 + k2;
        if (k > limit) return 0;
        // phase error of one repeat, in samples, times the repeats in the record
        const double driftSamples = std::fabs(double(k) * perSample - double(h)) / perSample * (double(count) / double(k));
        if (driftSamples <= 1e-4) return k;
        if (x - a <= 0) return 0;
        x = 1 / (x - a);
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    return 0;
}

// Scratch of n values; one much larger than needed is given back first.
void Fit(std::vector<double> &v, size_t n)
{
    if (v.capacity() > 2 * n + 65536) std::vector<double>().swap(v);
    v.resize(n);
}

// Codes (and their readings, when asked for) of `count` samples: the
// noise-free levels plus noise scaled by `rms`.
void Quantise(const double *__restrict level, const float *__restrict noise, double rms, int count,
              const double *readings, uint16_t *__restrict codes, double *__restrict volts)
{
    if (!volts) {  // a record keeps its codes only: this loop is vectorised
        for (int i = 0; i < count; ++i) codes[i] = static_cast<uint16_t>(CodeAt(level[i] + rms * double(noise[i])));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int c = CodeAt(level[i] + rms * double(noise[i]));
        if (codes) codes[i] = static_cast<uint16_t>(c);
        volts[i] = readings[c];
    }
}

}  // namespace

// The signal is periodic, so when the sampling grid repeats within the record
// (the usual case: whole or simple fractions of periods per sample), the
// noise-free levels of one repeat are computed once, at the exact times of the
// record's first samples, and the record reads them again and again; only the
// noise is new for every sample. A grid that does not repeat soon enough (a
// stroboscopic step, a slow signal) has its levels computed sample by sample.
void RenderRecord(const Module &m, int input, double base, long long firstIndex, double interval, int count,
                  const unsigned seeds[kSubs], double *const volts[kSubs], uint16_t *const codes[kSubs])
{
    Signal sig = InputSignal(m, input);
    const double rms = TheBench().noiseRms;
    const float *noise = NoiseTable().data();
    struct Lane {
        bool on;
        PathModel p;
        double dcCut;
        const double *readings;
        double *volts;
        uint16_t *codes;
        uint32_t state;
    } lanes[kSubs];
    int active = 0;
    for (int s = 0; s < kSubs; ++s) {
        const SubChannel &sc = m.in[input].sub[s];
        Lane &l = lanes[s];
        l.on = volts[s] || codes[s];
        l.p = ModelOf(m, input, s);
        l.dcCut = sc.coupling == 1 ? sig.Mean() : 0.0;
        l.readings = sc.volts.data();
        l.volts = volts[s];
        l.codes = codes[s];
        l.state = Mix(seeds[s]);
        if (l.on) ++active;
    }
    if (!active || count <= 0) return;
    const long long repeat = GridRepeat(sig, interval, count);
    // The input's voltage and each lane's levels: one repeat plus a run of
    // samples (so a run never wraps), or one run at a time.
    const size_t span = static_cast<size_t>(repeat > 0 ? std::min<long long>(repeat + kNoiseRun, count) : kNoiseRun);
    static thread_local std::vector<double> seen, levels[kSubs];
    Fit(seen, span);
    for (int s = 0; s < kSubs; ++s) Fit(levels[s], lanes[s].on ? span : 0);
    auto fillLevels = [&](size_t n) {
        for (int s = 0; s < kSubs; ++s) {
            if (!lanes[s].on) continue;
            for (size_t i = 0; i < n; ++i) levels[s][i] = LevelOf(lanes[s].p, seen[i] - lanes[s].dcCut);
        }
    };
    if (repeat > 0) {
        SampleSignal(sig, base, firstIndex, interval, static_cast<int>(span), seen.data());
        fillLevels(span);
    }
    for (int start = 0; start < count; start += kNoiseRun) {
        const int n = std::min(kNoiseRun, count - start);
        size_t at = 0;
        if (repeat > 0) {
            at = static_cast<size_t>(start % repeat);
        } else {
            SampleSignal(sig, base, firstIndex + start, interval, n, seen.data());
            fillLevels(static_cast<size_t>(n));
        }
        for (int s = 0; s < kSubs; ++s) {
            Lane &l = lanes[s];
            if (!l.on) continue;
            l.state ^= l.state << 13;
            l.state ^= l.state >> 17;
            l.state ^= l.state << 5;
            const float *runNoise = noise + (l.state >> 16) % kNoiseStarts;
            Quantise(levels[s].data() + at, runNoise, rms, n, l.readings, l.codes ? l.codes + start : nullptr,
                     l.volts ? l.volts + start : nullptr);
        }
    }
}

void RenderSamples(const Module &m, int input, int sub, double base, long long firstIndex, double interval,
                   int count, unsigned seed, double *volts, uint16_t *codes)
{
    unsigned seeds[kSubs] = {seed, seed};
    double *v[kSubs] = {nullptr, nullptr};
    uint16_t *c[kSubs] = {nullptr, nullptr};
    v[sub] = volts;
    c[sub] = codes;
    RenderRecord(m, input, base, firstIndex, interval, count, seeds, v, c);
}

// ---- acquisition -------------------------------------------------------------------

int RecordLength(const Input &in) { return in.lengthK * 1024; }

int MaxRecordLength(const Module &m)
{
    return (m.channelMode == 2 ? 1 : 2) * m.spec.memoryK * 1024;
}

bool InputAvailable(const Module &m, int input) { return m.channelMode == 2 || m.channelMode == input; }

namespace {

int ListenedLine(const Input &in)
{
    if (in.source == 5) return std::clamp(in.line, 0, 7);
    if (in.source == 6) return kExternalLine;
    return -1;
}

int DrivenLine(const Input &in)
{
    if (in.lineKind == 1) return std::clamp(in.line, 0, 7);
    if (in.lineKind == 2) return kExternalLine;
    return -1;
}

void FireLine(int line, double when);

void SetTriggered(Module &m, int input, long long index)
{
    Input &in = m.in[input];
    in.trigIndex = index;
    in.triggered = true;
    in.completeTime = in.armTime + double(index - in.pretrigger + RecordLength(in) - 1) * in.interval;
    int driven = DrivenLine(in);
    if (driven >= 0) FireLine(driven, in.armTime + double(index) * in.interval);
}

// A line event reaches every armed input that waits on the line and whose
// pre-trigger is full by then, on any module of the bench.
void FireLine(int line, double when)
{
    Bench &b = TheBench();
    b.lines[line].fired = true;
    b.lines[line].lastFire = when;
    for (auto &mp : b.modules)
        for (int i = 0; i < kInputs; ++i) {
            Input &in = mp->in[i];
            if (in.state != AcqState::Armed || in.triggered || ListenedLine(in) != line) continue;
            double ready = in.armTime + in.pretrigger * in.interval;
            if (when < ready - 1e-15) continue;
            long long idx = static_cast<long long>(std::ceil((when - in.armTime) / in.interval - 1e-9));
            SetTriggered(*mp, i, std::max<long long>(idx, in.pretrigger));
        }
}

}  // namespace

// First index n >= start of the grid base + n x interval where the trigger
// sub-channel's reading crosses the level with the slope; -1 when it never does.
long long FindLevelCrossing(const Module &m, int input, double base, double interval, long long start)
{
    const Input &in = m.in[input];
    int sub = in.source - 1;
    const SubChannel &sc = in.sub[sub];
    Signal sig = InputSignal(m, input);
    double dcCut = sc.coupling == 1 ? sig.Mean() : 0.0;
    PathModel p = ModelOf(m, input, sub);
    double lo = sc.volts[static_cast<size_t>(CodeOf(p, sig.Min() - dcCut, 0))];
    double hi = sc.volts[static_cast<size_t>(CodeOf(p, sig.Max() - dcCut, 0))];
    if (lo > hi) std::swap(lo, hi);
    bool rising = in.slope == 0;
    if (rising ? !(lo < in.level && in.level <= hi) : !(hi > in.level && in.level >= lo)) return -1;
    auto reading = [&](long long n) {
        double t = base + double(n) * interval;
        return sc.volts[static_cast<size_t>(CodeOf(p, sig.Eval(t) - dcCut, 0))];
    };
    const long long limit = start + 4'000'000;
    double prev = reading(start - 1);
    for (long long n = start; n < limit; ++n) {
        double cur = reading(n);
        if (rising ? (prev < in.level && in.level <= cur) : (prev > in.level && in.level >= cur)) return n;
        prev = cur;
    }
    return -1;
}

double NoiseFreeReading(const Module &m, int input, int sub, double t)
{
    const SubChannel &sc = m.in[input].sub[sub];
    const Signal sig = InputSignal(m, input);
    const double dcCut = sc.coupling == 1 ? sig.Mean() : 0.0;
    return sc.volts[static_cast<size_t>(CodeOf(ModelOf(m, input, sub), sig.Eval(t) - dcCut, 0))];
}

namespace {

void ResolveTrigger(Module &m, int input)
{
    Bench &b = TheBench();
    Input &in = m.in[input];
    long long index = -1;
    if (in.source == 7) {
        index = in.pretrigger;
    } else if (in.source == 1 || in.source == 2) {
        index = FindLevelCrossing(m, input, in.armTime, in.interval, std::max(in.pretrigger, 1));
    } else {
        int line = ListenedLine(in);
        const Line &l = b.lines[line];
        double ready = in.armTime + in.pretrigger * in.interval;
        if (l.atOnce)
            index = in.pretrigger;
        else if (l.fired && l.lastFire >= ready)
            index = static_cast<long long>(std::ceil((l.lastFire - in.armTime) / in.interval - 1e-9));
    }
    if (index >= 0) SetTriggered(m, input, index);
}

}  // namespace

ViStatus Arm(int moduleIndex, int input, zorvex_TriggerHandler handler, ViSession vi)
{
    Module &m = *TheBench().modules[static_cast<size_t>(moduleIndex)];
    Input &in = m.in[input];
    if (!InputAvailable(m, input)) return ZORVEX_ERROR_INPUT_MODE;
    if (RecordLength(in) > MaxRecordLength(m)) return ZORVEX_ERROR_MEMORY_DEPTH;
    if (in.pretrigger >= RecordLength(in)) return ZORVEX_ERROR_PRETRIGGER;
    if (m.channelMode == 2 && in.interval < 10e-9 * (1 - 1e-9)) return ZORVEX_ERROR_SAMPLE_INTERVAL;
    in.state = AcqState::Armed;
    in.armTime = Now();
    in.trigIndex = -1;
    in.triggered = false;
    in.rendered = false;
    in.handler = handler;
    in.handlerSession = vi;
    in.handlerPending = handler != nullptr;
    in.armCount++;
    ResolveTrigger(m, input);
    return VI_SUCCESS;
}

void StopInput(Module &m, int input)
{
    Input &in = m.in[input];
    in.state = AcqState::Idle;
    in.triggered = false;
    in.trigIndex = -1;
    in.handlerPending = false;
    in.handler = nullptr;
}

// Whether bench time `t` has come. Compared on the clock itself, exactly as
// NextDue reports it, so a clock set to a reported time finds it due.
static bool Reached(double t) { return ClockSeconds() >= t + TheBench().epoch; }

namespace {

bool RecordDue(const Input &in)
{
    return in.state == AcqState::Armed && in.triggered && Reached(in.completeTime);
}

// Digitises the record of an input whose time has come (once per arming).
void RenderDueRecord(Module &m, int input)
{
    Input &in = m.in[input];
    if (in.rendered || !RecordDue(in)) return;
    int n = RecordLength(in);
    in.recordLength = n;
    in.recordInterval = in.interval;
    in.recordPretrigger = in.pretrigger;
    long long first = in.trigIndex - in.pretrigger;
    int moduleIndex = 0;
    for (size_t k = 0; k < TheBench().modules.size(); ++k)
        if (TheBench().modules[k].get() == &m) moduleIndex = static_cast<int>(k);
    unsigned seeds[kSubs];
    double *volts[kSubs] = {nullptr, nullptr};
    uint16_t *codes[kSubs] = {nullptr, nullptr};
    for (int s = 0; s < kSubs; ++s) {
        seeds[s] = (unsigned(moduleIndex) << 24) ^ (unsigned(input) << 20) ^ (unsigned(s) << 16) ^ in.armCount;
        in.recordHas[s] = in.sub[s].enabled;
        if (!in.recordHas[s]) continue;
        codes[s] = in.recordCodes[s].Reserve(static_cast<size_t>(n));
        in.recordReadings[s] = in.sub[s].volts;
    }
    RenderRecord(m, input, in.armTime, first, in.interval, n, seeds, volts, codes);
    in.rendered = true;
}

}  // namespace

void UpdateCompletion(Module &m, int input)
{
    Input &in = m.in[input];
    if (!RecordDue(in)) return;
    RenderDueRecord(m, input);
    in.state = AcqState::Complete;
}

int16_t ReadyWord(const Module &m)
{
    int w = 0;
    for (int i = 0; i < kInputs; ++i) {
        const Input &in = m.in[i];
        if (in.state == AcqState::Complete) w |= 1 << i;
        if (in.state != AcqState::Idle && in.triggered) w |= 0x10 << i;
        if (in.state == AcqState::Armed) w |= 0x100 << i;
    }
    return static_cast<int16_t>(w);
}

void Poll()
{
    Bench &b = TheBench();
    struct Due {
        double when;
        size_t module;
        int input;
    };
    std::vector<Due> due;
    for (size_t k = 0; k < b.modules.size(); ++k)
        for (int i = 0; i < kInputs; ++i) {
            const Input &in = b.modules[k]->in[i];
            bool timeUp = in.state == AcqState::Armed && in.triggered && Reached(in.completeTime);
            bool waiting = in.state == AcqState::Complete && in.handlerPending;
            if (timeUp || waiting) due.push_back({in.completeTime, k, i});
        }
    std::sort(due.begin(), due.end(), [](const Due &a, const Due &c) { return a.when < c.when; });
    // The modules digitise side by side, as the instrument's do: every record
    // due now is rendered across the cores first (each from its own seeds, so
    // the samples do not depend on the order), then completed in time order.
    // Short records are not worth waking the helpers for.
    long long samples = 0;
    for (const Due &d : due) samples += RecordLength(b.modules[d.module]->in[d.input]);
    if (samples >= (1 << 18))
        RunParallel(due.size(), [&](size_t k) { RenderDueRecord(*b.modules[due[k].module], due[k].input); });
    for (const Due &d : due) {
        if (d.module >= b.modules.size()) break;  // a handler rebuilt the bench
        Module &m = *b.modules[d.module];
        UpdateCompletion(m, d.input);
        Input &in = m.in[d.input];
        if (in.state != AcqState::Complete || !in.handlerPending) continue;
        in.handlerPending = false;
        zorvex_TriggerHandler h = in.handler;
        ViSession vi = in.handlerSession;
        if (h && b.sessions.count(vi)) h(vi, ReadyWord(m));
    }
}

double NextDue()
{
    Bench &b = TheBench();
    double best = std::numeric_limits<double>::infinity();
    for (auto &mp : b.modules)
        for (const Input &in : mp->in) {
            if (in.state == AcqState::Armed && in.triggered) best = std::min(best, in.completeTime);
            if (in.state == AcqState::Complete && in.handlerPending) best = std::min(best, in.completeTime);
        }
    return std::isinf(best) ? best : best + b.epoch;
}

}  // namespace zv
