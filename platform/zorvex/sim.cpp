// The bench's test interface (zorvex_sim.h).
#include "platform/zorvex/bench.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace zv;

namespace {

// Returns null for any index outside the bench's module list; each caller turns that into -1, NaN
// or a silent no-op.
Module *ModuleAt(int index)
{
    Bench &b = TheBench();
    if (index < 0 || index >= static_cast<int>(b.modules.size())) return nullptr;
    return b.modules[static_cast<size_t>(index)].get();
}

// Copies at most size - 1 bytes and always terminates when size is nonzero; a null destination or
// zero size writes nothing.
void CopyOut(ViChar *dst, size_t size, const std::string &s)
{
    if (!dst || size == 0) return;
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

}  // namespace

extern "C" {

void zorvex_sim_bench_clear(void) { ClearBench(); }

// A null spec is refused with -1 and adds nothing.
int zorvex_sim_bench_add(const ZorvexSimModuleSpec *spec) { return spec ? AddModule(*spec) : -1; }

void zorvex_sim_bench_default(int count) { BuildDefaultBench(count); }

int zorvex_sim_module_count(void) { return static_cast<int>(TheBench().modules.size()); }

// Returns -1 only for a bad index; spec and descriptor are each filled only when given.
int zorvex_sim_module_info(int index, ZorvexSimModuleSpec *spec, ViChar descriptor[256])
{
    Module *m = ModuleAt(index);
    if (!m) return -1;
    if (spec) *spec = m->spec;
    CopyOut(descriptor, 256, m->descriptor);
    return 0;
}

int zorvex_sim_module_of_session(ViSession vi) { return ModuleIndexOfSession(vi); }

int zorvex_sim_open_sessions(void) { return static_cast<int>(TheBench().sessions.size()); }

// Sums, over every module, input and sub-channel, the code buffer's bytes plus the fixed size of
// the readings member.
size_t zorvex_sim_record_bytes(void)
{
    size_t total = 0;
    for (const auto &m : TheBench().modules)
        for (const Input &in : m->in)
            for (int s = 0; s < kSubs; ++s) total += in.recordCodes[s].bytes() + sizeof in.recordReadings[s];
    return total;
}

// Set by zorvex_sim_reset_all: the next hooked clock restarts bench time at 0.
static bool g_restartTime = false;

// Restores the bench-wide settings to their defaults and rebuilds the default set of modules.
void zorvex_sim_reset_all(void)
{
    Bench &b = TheBench();
    b.injections.clear();
    b.journal.clear();
    b.journalOn = false;
    b.noiseRms = 0.35;
    b.eepromDir = DefaultEepromDir();
    b.calibrator = DefaultCalibrator();
    b.meterSetting.clear();
    b.meterConnected = false;
    BuildDefaultBench(DefaultModuleCount());
    // Bench time starts again at 0 with the next clock hooked, so a test's
    // signals have the same phase on every run, whatever real time passed
    // before its clock was hooked.
    g_restartTime = true;
}

// A null dir restores the default directory rather than clearing it.
void zorvex_sim_set_eeprom_dir(const char *dir) { TheBench().eepromDir = dir ? dir : DefaultEepromDir(); }

void zorvex_sim_eeprom_dir(ViChar dir[1024]) { CopyOut(dir, 1024, TheBench().eepromDir); }

int zorvex_sim_eeprom_path(int index, ViChar path[1024])
{
    Module *m = ModuleAt(index);
    if (!m) return -1;
    CopyOut(path, 1024, EepromPath(*m));
    return 0;
}

void zorvex_sim_set_clock(ZorvexSimClock clock)
{
    // Bench time goes on without a jump, so pending records keep their times
    // (after a reset of everything it starts again at 0).
    const double now = g_restartTime ? 0.0 : Now();
    g_restartTime = false;
    g_clockHook = clock;
    TheBench().epoch = ClockSeconds() - now;
}

void zorvex_sim_set_wait(ZorvexSimWait wait) { TheBench().wait = wait; }

void zorvex_sim_poll(void) { Poll(); }

double zorvex_sim_next_due(void) { return NextDue(); }

void zorvex_sim_journal_enable(int on) { TheBench().journalOn = on != 0; }

void zorvex_sim_journal_clear(void) { TheBench().journal.clear(); }

int zorvex_sim_journal_count(void) { return static_cast<int>(TheBench().journal.size()); }

// Returns the full entry length even when text is null or too small, so a caller can size its
// buffer; a bad index gives -1.
int zorvex_sim_journal_entry(int i, ViChar *text, int size)
{
    Bench &b = TheBench();
    if (i < 0 || i >= static_cast<int>(b.journal.size())) return -1;
    const std::string &s = b.journal[static_cast<size_t>(i)];
    if (text && size > 0) CopyOut(text, static_cast<size_t>(size), s);
    return static_cast<int>(s.size());
}

void zorvex_sim_inject_status(const char *function, ViStatus status, int times)
{
    // Same as the delayed form with no passing calls first.
    zorvex_sim_inject_status_after(function, 0, status, times);
}

void zorvex_sim_inject_status_after(const char *function, int passing, ViStatus status, int times)
{
    // times 0 or a null name installs nothing. Any negative times is stored as -1, and negative
    // passing counts become 0.
    if (!function || times == 0) return;
    // One injection per function name: a new one replaces the earlier one for that function.
    TheBench().injections[function] = Injection{status, times < 0 ? -1 : times, passing > 0 ? passing : 0};
}

void zorvex_sim_clear_injections(void) { TheBench().injections.clear(); }

// NaN, infinities, zero and negative values all switch noise off (0).
void zorvex_sim_set_noise(double rmsCodes) { TheBench().noiseRms = std::isfinite(rmsCodes) && rmsCodes > 0 ? rmsCodes : 0; }

void zorvex_sim_set_external_voltage(int index, int input, double volts)
{
    Module *m = ModuleAt(index);
    // A bad module index or input number is ignored silently.
    if (m && input >= 0 && input < kInputs) m->external[input] = volts;
}

void zorvex_sim_set_calibrator(double volts) { TheBench().calibrator = volts; }

void zorvex_sim_clear_calibrator(void) { TheBench().calibrator.reset(); }

void zorvex_sim_clear_external_voltage(int index, int input)
{
    Module *m = ModuleAt(index);
    if (m && input >= 0 && input < kInputs) m->external[input].reset();
}

double zorvex_sim_input_volts(int index, int input, double t)
{
    Module *m = ModuleAt(index);
    // Bad arguments give NaN, which a caller can tell from any real voltage.
    if (!m || input < 0 || input >= kInputs) return std::numeric_limits<double>::quiet_NaN();
    return InputSignal(*m, input).Eval(t);
}

double zorvex_sim_reading_at(int index, int input, int sub, double t)
{
    Module *m = ModuleAt(index);
    // NoiseFreeReading is used here, so the result does not depend on the bench's noise setting.
    if (!m || input < 0 || input >= kInputs || sub < 0 || sub >= kSubs) return std::numeric_limits<double>::quiet_NaN();
    return NoiseFreeReading(*m, input, sub, t);
}

void zorvex_sim_set_line_at_once(int line, int atOnce)
{
    if (line >= 0 && line < kLines) TheBench().lines[line].atOnce = atOnce != 0;
}

int zorvex_sim_generator_state(int index, ZorvexSimGenerator *state)
{
    Module *m = ModuleAt(index);
    // A null state is refused with -1 as well, unlike the other queries with optional outputs.
    if (!m || !state) return -1;
    const Generator &g = m->gen;
    state->engaged = g.engaged;
    state->range = g.range;
    state->output = g.output;
    state->form = g.form;
    state->period = g.period;
    for (int k = 0; k < 4; ++k) state->levels[k] = g.levels[k];
    state->signalCode = g.signalCode;
    state->offsetCode = g.offsetCode;
    return 0;
}

double zorvex_sim_generator_volts(int index, double t)
{
    Module *m = ModuleAt(index);
    if (!m) return std::numeric_limits<double>::quiet_NaN();
    // A generator that is not engaged reads 0 V without evaluating its signal.
    if (!m->gen.engaged) return 0;
    return GeneratorSignal(*m).Eval(t);
}

// Gives the module's hidden per-path truth values as doubles; either output pointer may be null.
int zorvex_sim_path_truth(int index, int input, int sub, int range, double *zeroCode, double *gainCode)
{
    Module *m = ModuleAt(index);
    if (!m || input < 0 || input >= kInputs || sub < 0 || sub >= kSubs || range < 0 || range >= kRanges) return -1;
    if (zeroCode) *zeroCode = m->truth[input][sub][range].zeroCode;
    if (gainCode) *gainCode = m->truth[input][sub][range].gainCode;
    return 0;
}

// Unlike the truth query, these are the integer codes currently loaded into the input's
// sub-channel; there is no range argument.
int zorvex_sim_path_codes(int index, int input, int sub, int *zeroCode, int *gainCode)
{
    Module *m = ModuleAt(index);
    if (!m || input < 0 || input >= kInputs || sub < 0 || sub >= kSubs) return -1;
    if (zeroCode) *zeroCode = m->in[input].sub[sub].zeroCode;
    if (gainCode) *gainCode = m->in[input].sub[sub].gainCode;
    return 0;
}

}  // extern "C"
