// The simulated bench behind libzorvex.so: modules, their analog paths and
// generators, the signals at their inputs, acquisition on the shared clock.
// Internal to the library; the driver exports in driver.cpp and the test
// interface in sim.cpp work on it.
#pragma once

#include "platform/zorvex/zorvex.h"
#include "platform/zorvex/zorvex_sim.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

inline constexpr int kInputs = 2;
inline constexpr int kSubs = 2;
inline constexpr int kRanges = 11;
inline constexpr int kGenRanges = 6;
inline constexpr int kAdcMax = 1023;
inline constexpr int kDacMax = 4095;
inline constexpr int kSignalDacMax = 1023;
inline constexpr int kSignalDacZero = 512;
inline constexpr int kLines = 9;            // TTL lines 0..7 and the external line
inline constexpr int kExternalLine = 8;
inline constexpr int kBlockSize = ZORVEX_KOEFF_BLOCK_SIZE;

inline constexpr double kRangeVolts[kRanges] = {0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50};
inline constexpr double kGenRangeVolts[kGenRanges] = {0.1, 0.25, 0.5, 1, 2.5, 5};
// ADC code of zero volts and of full scale per sub-channel and range.
inline constexpr int kZeroCode[kSubs] = {512, 128};
inline constexpr int kFullScaleCode[kSubs][kRanges] = {
    {1000, 1000, 1000, 1010, 1010, 985, 1010, 990, 1000, 1000, 1000},
    {1010, 1010, 1010, 1010, 1010, 940, 940, 245, 245, 245, 245}};
// ADC codes moved by one zero-DAC code (the mean falls as the code rises).
inline constexpr double kZeroDacSlope[kSubs] = {0.6, 0.18};
inline constexpr int kFirstCbRange = 7;     // CB works from the 5 V range up
inline constexpr int kLast50OhmRange = 7;   // 50 Ohm up to the 5 V range
inline constexpr double kFrontEndClip = 1.1; // the input amplifier saturates at 1.1 x range

// Range whose gain DAC setting a high range shares (the ranges above 5 V are
// the range three below (OB) or the 5 V range (CB) behind a divider).
int BaseRange(int sub, int range);

// Hidden properties of one analog path (input, sub-channel, range).
struct PathTruth {
    double zeroCode;   // zero-DAC code that puts zero volts at the zero ADC code
    double gainCode;   // gain-DAC code that puts full scale at the full-scale code
    double asym;       // negative-side response relative to the positive side
    double divider;    // relative error of the high-range divider (0 below 10 V)
};

struct GeneratorTruth {
    double plusCode;   // signal-DAC code of +range volts
    double minusCode;  // signal-DAC code of -range volts
    double offsetCode; // offset-DAC code of zero volts
};

// One sub-channel of an input: its settings, its DAC codes, and the readings
// table that turns ADC codes into volts.
struct SubChannel {
    bool enabled = false;
    int coupling = 0;
    int range = 7;
    int impedance = 1;
    double offset = 0;
    int zeroCode = 2048;
    int gainCode = 2048;
    double kd = 1;
    double kNminus = 1;
    std::array<double, kAdcMax + 1> volts{};
};

enum class AcqState { Idle, Armed, Complete };

// Record storage that only grows and is not zero-filled: every record
// writes all its samples before anything reads them.
template <class T> class SampleStore {
public:
    T *Reserve(size_t n)
    {
        if (n > capacity_) {
            data_.reset(new T[n]);
            capacity_ = n;
        }
        return data_.get();
    }
    const T *data() const { return data_.get(); }
    const T &operator[](size_t i) const { return data_[i]; }
    size_t bytes() const { return capacity_ * sizeof(T); }

private:
    std::unique_ptr<T[]> data_;
    size_t capacity_ = 0;
};

struct Input {
    SubChannel sub[kSubs];
    // time base
    double interval = 1e-8;
    int lengthK = 1;
    int pretrigger = 16;
    // trigger
    int source = 7;
    double level = 0;
    int slope = 0;
    int filter = 0;
    int lineKind = 0;
    int line = 0;
    // acquisition
    AcqState state = AcqState::Idle;
    double armTime = 0;        // bench time of the arming
    long long trigIndex = -1;  // sample index (from the arming) of the trigger point; -1 waiting
    double completeTime = 0;
    bool triggered = false;
    bool rendered = false;
    bool handlerPending = false;
    zorvex_TriggerHandler handler = nullptr;
    ViSession handlerSession = 0;
    unsigned armCount = 0;
    // the last record, as the acquisition saw it: its ADC codes and the
    // readings table of its sub-channels at the time (a read in volts looks
    // its codes up there, so a later configuration does not change it)
    int recordLength = 0;
    double recordInterval = 0;
    int recordPretrigger = 0;
    SampleStore<uint16_t> recordCodes[kSubs];
    std::array<double, kAdcMax + 1> recordReadings[kSubs]{};
    bool recordHas[kSubs] = {false, false};
    // On the calibration bus (zorvex_CTTrigger) until the next trigger set-up or reset.
    bool calibrationRouting = false;
};

struct Generator {
    bool configured = false;   // zorvex_ConfigG seen since the last reset
    bool engaged = false;      // drives the inputs
    int range = 0;
    int output = 1;
    int form = 0;
    double period = 1e-3;
    double levels[4] = {0, 0, 0, 0};
    int signalCode = kSignalDacZero;
    int offsetCode = 2048;
};

struct Module {
    ZorvexSimModuleSpec spec{};
    std::string descriptor;
    bool foreign = false;
    std::array<uint8_t, kBlockSize> block{};
    PathTruth truth[kInputs][kSubs][kRanges]{};
    GeneratorTruth genTruth[kGenRanges]{};
    int channelMode = 2;
    int referenceSource = 0;
    int language = 1;
    int lastConfiguredOB = 0;
    Input in[kInputs];
    Generator gen;
    std::optional<double> external[kInputs];
    int openSessions = 0;
};

// The bench's signal at one input, through the module's routing.
struct Signal {
    enum Kind { Pulse, Sine, Dc, Steps } kind = Dc;
    double dc = 0;
    // pulse train: low, high, period, 50 % width, edge (10-90 %)
    double low = 0, high = 0, period = 0, width = 0, edge = 0;
    // sine: offset + amplitude x sin(2 pi f t)
    double offset = 0, amplitude = 0, frequency = 0;
    // steps: levels per equal part of the period
    int stepCount = 0;
    double steps[4] = {0, 0, 0, 0};
    double Eval(double t) const;
    double Mean() const;
    double Min() const;
    double Max() const;
    double Period() const;  // 0 when not periodic
};

struct Line {
    bool atOnce = false;
    bool fired = false;
    double lastFire = 0;
};

struct Injection {
    ViStatus status;
    int remaining;  // -1 until cleared
    int passing = 0;  // calls that still pass before the first injected one
};

struct Bench {
    std::vector<std::unique_ptr<Module>> modules;
    std::map<ViSession, int> sessions;
    ViSession nextSession = 0x1001;
    ZorvexSimWait wait = nullptr;
    double epoch = 0;
    double noiseRms = 0.35;
    Line lines[kLines];
    bool journalOn = false;
    std::vector<std::string> journal;
    std::map<std::string, Injection> injections;
    std::string eepromDir;
    // A DC calibrator at every input that is on the calibration bus
    // (TELVIK_BENCH_CALIBRATOR, volts); the generator, when it drives the inputs, wins.
    std::optional<double> calibrator;
    // TELVIK_BENCH_METER as last read ("" when unset) and whether it connects the meter.
    std::string meterSetting;
    bool meterConnected = false;
};

extern ZorvexSimClock g_clockHook;  // null: the steady clock

Bench &TheBench();
double Now();                  // bench time: clock seconds since the bench's epoch
double ClockSeconds();         // the clock itself
void WaitSeconds(double seconds);

// bench construction
void BuildDefaultBench(int count);
int AddModule(const ZorvexSimModuleSpec &spec);
void ClearBench();
// Numeric settings of the environment, a comma or a point alike; a value that
// is not a number in its range is named on standard error and the default holds.
int DefaultModuleCount();      // from TELVIK_BENCH_MODULES, 2 by default
std::string DefaultEepromDir();
std::optional<double> DefaultCalibrator();   // from TELVIK_BENCH_CALIBRATOR

// sessions
Module *ModuleOfSession(ViSession vi);
int ModuleIndexOfSession(ViSession vi);
ViSession OpenSession(int moduleIndex);
void CloseSession(ViSession vi);

// module state
void ResetModule(Module &m);
void LoadBlockFromEeprom(Module &m, bool *damaged);
ViStatus StoreBlockToEeprom(Module &m, int parts);
std::string EepromPath(const Module &m);
void MakeFactoryBlock(Module &m, uint8_t *block);

// coefficient block access
struct RangeCoeffs {
    int16_t nplus[2], no[2];
    float kNminus[2], kplus[2], kminus[2], kd[2];
};
RangeCoeffs ReadRangeCoeffs(const uint8_t *block, int input, int sub, int range);
void WriteRangeCoeffs(uint8_t *block, int input, int sub, int range, const RangeCoeffs &c);
void ReadGenCodes(const uint8_t *block, int range, uint16_t *offsetCode, uint16_t *plusCode, uint16_t *minusCode);
void WriteGenCodes(uint8_t *block, int range, uint16_t offsetCode, uint16_t plusCode, uint16_t minusCode);

// analog paths
void LoadSubFromBlock(Module &m, int input, int sub);   // DAC codes and readings table from the block
void UpdateReadings(Module &m, int input, int sub);
int SampleCode(const Module &m, int input, int sub, double volts, double noise);
Signal InputSignal(const Module &m, int input);
double GeneratorVolts(const Module &m, int code);        // true output of a signal-DAC code
Signal GeneratorSignal(const Module &m);
// With TELVIK_BENCH_METER=1: the generator's output voltage to standard error, as
// an outside meter at its output shows it, whenever one of its DAC codes changed.
void MeterGeneratorChange(const Module &m, int signalCodeBefore, int offsetCodeBefore);
int GeneratorCodeFor(const Module &m, int range, double volts); // through the block's codes

// acquisition
int RecordLength(const Input &in);
int MaxRecordLength(const Module &m);
bool InputAvailable(const Module &m, int input);
ViStatus Arm(int moduleIndex, int input, zorvex_TriggerHandler handler, ViSession vi);
void StopInput(Module &m, int input);
void UpdateCompletion(Module &m, int input);   // renders a record whose time has come
int16_t ReadyWord(const Module &m);
void Poll();
double NextDue();

// measurements
long long FindLevelCrossing(const Module &m, int input, double base, double interval, long long start);
double SignalFrequency(const Module &m, int input);
// The sub-channel's reading of the input's signal at bench time t, without noise.
double NoiseFreeReading(const Module &m, int input, int sub, double t);
// Samples firstIndex .. firstIndex + count - 1 of the grid base + n x interval
// (bench time), as the sub-channel digitises them; either output may be null.
void RenderSamples(const Module &m, int input, int sub, double base, long long firstIndex, double interval,
                   int count, unsigned seed, double *volts, uint16_t *codes);

// texts
std::string StatusText(ViStatus status);
void CopyText(ViChar *dst, const std::string &text);  // 256 bytes, cut at a character boundary

// The driver's pulse analysis (zorvex_AnalizImpuls without its journal and
// status injection): *count holds the capacity on entry and the number of
// records written on return.
ViStatus AnalysePulseTrain(ViInt32 kind, const ViReal64 *samples, ViInt32 sampleCount, ViReal64 firstSampleTime,
                           ViReal64 interval, ViReal64 minWidth, ViReal64 positiveThreshold,
                           ViReal64 negativeThreshold, struct PulseRec *records, ViInt32 *count);

}  // namespace zv
