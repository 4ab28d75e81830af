// Test interface of the simulated bench inside libzorvex.so.
//
// Builds benches in code, reads the call journal of the driver, injects
// statuses per driver function, reads the generator's true output, connects
// an external voltage to an input, and hooks the bench to a clock and to an
// event loop. The programs use only zorvex_sim_set_clock / set_wait and
// zorvex_sim_poll / next_due (through BenchAttach, platform/zorvex/zorvex_glue.h).
//
// Bench time is the hooked clock's seconds. Completion handlers are called
// only from inside zorvex_sim_poll.
#pragma once

#include "platform/zorvex/zorvex.h"

#include <stddef.h>

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

// ---- bench construction ----------------------------------------------------
typedef struct ZorvexSimModuleSpec {
    const char *descriptor;  // VISA descriptor; null gives "VXI<intf>::<logicalAddress>::INSTR"
    ViUInt16 intf;           // VXI interface (board) number
    ViUInt16 logicalAddress; // the module's logical address
    ViUInt16 mainframeLA;    // VI_ATTR_MAINFRAME_LA (0xFFFF: not known)
    ViUInt16 slot;           // VI_ATTR_SLOT (0xFFFF: not known)
    ViUInt16 manfId;         // 0 gives ZORVEX_VXI_MANF_ID
    ViUInt16 modelCode;      // 0 gives 0x5000 | ZORVEX_VXI_MODEL_CODE
    ViInt16 memoryK;         // memory depth per input in K samples; 0 gives 1024
    ViStatus initWarning;    // status zorvex_init returns for this module (0 or a warning)
    ViInt16 selfTestFaults;  // faults the self-test finds
} ZorvexSimModuleSpec;

// Empties the bench (every session is closed, all settings dropped).
void zorvex_sim_bench_clear(void);
// Adds a module; returns its index, or -1 for more than 16 modules.
int zorvex_sim_bench_add(const ZorvexSimModuleSpec *spec);
// The default bench: `count` TELVIK modules (0..11) at interface 0, mainframe
// 0, slots and logical addresses 2, 3, ...; count -1 reads TELVIK_BENCH_MODULES.
void zorvex_sim_bench_default(int count);
int zorvex_sim_module_count(void);
// The record module `index` was built from and its descriptor (256 characters); 0 or -1.
int zorvex_sim_module_info(int index, ZorvexSimModuleSpec *spec, ViChar descriptor[256]);
// Index of the module a session belongs to, -1 for none.
int zorvex_sim_module_of_session(ViSession vi);
// Number of open driver sessions.
int zorvex_sim_open_sessions(void);
// Bytes the bench holds for the last records of every input (what a module's
// memory would hold), so that measurements of the program can leave them out.
size_t zorvex_sim_record_bytes(void);
// Everything back to the start: default bench from the environment, no
// injections, journal off and empty, default noise, lines idle, no external
// voltages, the calibrator from the environment, clock and wait hooks kept.
void zorvex_sim_reset_all(void);

// ---- EEPROM images -------------------------------------------------------------
// Directory of the image files (default: TELVIK_BENCH_EEPROM_DIR, else
// $XDG_DATA_HOME/telvik/eeprom, else ~/.local/share/telvik/eeprom).
void zorvex_sim_set_eeprom_dir(const char *dir);
void zorvex_sim_eeprom_dir(ViChar dir[1024]);
// Path of the image file of module `index` (1024 characters); 0 or -1.
int zorvex_sim_eeprom_path(int index, ViChar path[1024]);

// ---- clock and event loop ------------------------------------------------------
typedef double (*ZorvexSimClock)(void);       // seconds, monotonic
typedef void (*ZorvexSimWait)(double seconds); // blocks (or advances a virtual clock)
// Null restores the defaults (the steady clock; sleeping). Bench time goes on
// across a change of clock, except that the first clock hooked after
// zorvex_sim_reset_all starts it at 0.
void zorvex_sim_set_clock(ZorvexSimClock clock);
void zorvex_sim_set_wait(ZorvexSimWait wait);
// Delivers every completion that is due by the clock; handlers run here.
void zorvex_sim_poll(void);
// Clock time of the next completion, +infinity when none is pending.
double zorvex_sim_next_due(void);

// ---- journal and status injection ---------------------------------------------
// Each driver call is journalled as "name(arguments) = status" with the
// session first, numbers in decimal (%.9g for reals), pointers as "null" or "ptr".
void zorvex_sim_journal_enable(int on);
void zorvex_sim_journal_clear(void);
int zorvex_sim_journal_count(void);
// Entry i into text (size bytes); returns its full length, -1 for no entry.
int zorvex_sim_journal_entry(int i, ViChar *text, int size);
// The next `times` calls (-1: every call) of the named driver function return
// `status`. A negative status makes the call do nothing (zorvex_init then
// gives session 0), except that zorvex_self_test with ZORVEX_ERROR_SELF_TEST
// still writes its report. A positive status is returned after the work is done.
void zorvex_sim_inject_status(const char *function, ViStatus status, int times);
// The same after the next `passing` calls of the function have gone through
// as usual: reaches one call site among several that call the function in turn.
void zorvex_sim_inject_status_after(const char *function, int passing, ViStatus status, int times);
void zorvex_sim_clear_injections(void);

// ---- signals ---------------------------------------------------------------------
// The bench signals: input 0 a pulse train, input 1 a sine (volts, seconds).
#define ZORVEX_SIM_PULSE_LOW 0.0
#define ZORVEX_SIM_PULSE_HIGH 2.0
#define ZORVEX_SIM_PULSE_PERIOD 2e-6
#define ZORVEX_SIM_PULSE_WIDTH 0.6e-6   // between the 50 % points
#define ZORVEX_SIM_PULSE_EDGE 20e-9     // 10-90 % rise and fall
#define ZORVEX_SIM_SINE_OFFSET 0.5
#define ZORVEX_SIM_SINE_AMPLITUDE 1.5
#define ZORVEX_SIM_SINE_FREQUENCY 1e6

// ADC noise, rms in codes (default 0.35); 0 makes records exact.
void zorvex_sim_set_noise(double rmsCodes);
// An external source of `volts` connected to an input of module `index`
// (replaces the bench signal; the generator, when it drives the inputs, wins).
void zorvex_sim_set_external_voltage(int index, int input, double volts);
void zorvex_sim_clear_external_voltage(int index, int input);
// A DC calibrator of `volts` at every input of every module while the input is on
// the calibration bus (from zorvex_CTTrigger to its next trigger set-up or reset);
// the generator, when it drives the inputs, wins. TELVIK_BENCH_CALIBRATOR (volts)
// connects one when the bench is built and at zorvex_sim_reset_all.
void zorvex_sim_set_calibrator(double volts);
void zorvex_sim_clear_calibrator(void);
// The voltage at the input connector side of the path (after routing, before
// coupling) at bench time t.
double zorvex_sim_input_volts(int index, int input, double t);
// The reading in volts that sub-channel `sub` of an input gives without noise,
// through its present configuration, for the input's signal at bench time t:
// what every sample of a noise-free record taken at that time holds.
double zorvex_sim_reading_at(int index, int input, int sub, double t);
// Lines: 0..7 TTL, 8 the external / start line. atOnce 1: the line fires for
// every input armed on it as soon as its pre-trigger is full; 0: it fires only
// when a triggering input drives it (default).
void zorvex_sim_set_line_at_once(int line, int atOnce);

typedef struct ZorvexSimGenerator {
    int engaged;       // drives the module's inputs
    int range, output, form;
    double period;
    double levels[4];
    int signalCode, offsetCode;
} ZorvexSimGenerator;
// The generator of module `index`: its state and its true output at bench time t.
int zorvex_sim_generator_state(int index, ZorvexSimGenerator *state);
double zorvex_sim_generator_volts(int index, double t);

// The hidden calibration of an analog path: the zero-DAC code that gives the
// zero ADC code and the gain-DAC code that gives the full-scale code.
int zorvex_sim_path_truth(int index, int input, int sub, int range, double *zeroCode, double *gainCode);
// DAC codes an input's sub-channel holds now.
int zorvex_sim_path_codes(int index, int input, int sub, int *zeroCode, int *gainCode);

#ifdef __cplusplus
}

// C++ conveniences for tests.
inline std::vector<std::string> ZorvexSimJournal()
{
    std::vector<std::string> lines;
    int n = zorvex_sim_journal_count();
    for (int i = 0; i < n; ++i) {
        int len = zorvex_sim_journal_entry(i, nullptr, 0);
        std::string s(static_cast<size_t>(len) + 1, '\0');
        zorvex_sim_journal_entry(i, s.data(), len + 1);
        s.resize(static_cast<size_t>(len));
        lines.push_back(s);
    }
    return lines;
}

inline ZorvexSimModuleSpec ZorvexSimTelvik(ViUInt16 intf, ViUInt16 slot)
{
    ZorvexSimModuleSpec s{};
    s.intf = intf;
    s.logicalAddress = slot;
    s.mainframeLA = 0;
    s.slot = slot;
    return s;
}
#endif
