// Instrument driver of the TELVIK digitiser modules (libzorvex.so).
//
// Every operation returns a ViStatus: 0 success, negative error, positive
// warning; zorvex_error_message gives the Russian text of any status. The
// first argument is the session that zorvex_init handed out; sessions are
// always above 1, 0 means "no session".
//
// Modules: two inputs (0 and 1), each with two sub-channels, OB (0) and CB (1).
// Input ranges by index 0..10: 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25,
// 50 V. Sub-channel CB works on the ranges 5 V and above (7..10); 50 Ohm is
// available up to the 5 V range. Generator ranges by index 0..5: 0.1, 0.25,
// 0.5, 1, 2.5, 5 V.
//
// Completion handlers are called on the thread that runs the user interface's
// event processing, from inside it, never from another thread.
#pragma once

#include "platform/visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// VXI identity of the module: manufacturer identifier and model code (the
// low 12 bits of VI_ATTR_MODEL_CODE; the high bits carry the module's options).
#define ZORVEX_VXI_MANF_ID 0x0E5Au
#define ZORVEX_VXI_MODEL_CODE 0x0712u
#define ZORVEX_VXI_MODEL_MASK 0x0FFFu

// ---- status codes --------------------------------------------------------
// Warnings of zorvex_init: the session is open and usable; the caller decides
// whether to go on.
#define ZORVEX_WARN_EEPROM_DEFAULTS ((ViStatus)0x3FFC0801)   // EEPROM image unreadable, defaults loaded
#define ZORVEX_WARN_FIRMWARE ((ViStatus)0x3FFC0802)          // module firmware newer than the driver knows
// Warning of zorvex_MeasureF: no periodic signal, the frequency is 0.
#define ZORVEX_WARN_NO_SIGNAL ((ViStatus)0x3FFC0803)

#define ZORVEX_ERROR_RSRC_NOT_FOUND ((ViStatus)0xBFFC0801)   // no module behind the descriptor
#define ZORVEX_ERROR_ID_QUERY ((ViStatus)0xBFFC0802)         // the resource is not a TELVIK module
#define ZORVEX_ERROR_INVALID_SESSION ((ViStatus)0xBFFC0803)
#define ZORVEX_ERROR_NULL_POINTER ((ViStatus)0xBFFC0804)
#define ZORVEX_ERROR_IMPEDANCE_RANGE ((ViStatus)0xBFFC0805)  // 50 Ohm refused above the 5 V range
#define ZORVEX_ERROR_SUBCHANNEL_RANGE ((ViStatus)0xBFFC0806) // CB refused below the 5 V range
#define ZORVEX_ERROR_OFFSET_RANGE ((ViStatus)0xBFFC0807)     // offset beyond the range
#define ZORVEX_ERROR_NOT_READY ((ViStatus)0xBFFC0808)        // record not complete yet
#define ZORVEX_ERROR_NOT_ARMED ((ViStatus)0xBFFC0809)        // input never armed since its configuration
#define ZORVEX_ERROR_EEPROM_WRITE ((ViStatus)0xBFFC080A)
#define ZORVEX_ERROR_INPUT_MODE ((ViStatus)0xBFFC080B)       // input not available in the channel mode
#define ZORVEX_ERROR_MEMORY_DEPTH ((ViStatus)0xBFFC080C)     // record longer than the module's memory
#define ZORVEX_ERROR_PRETRIGGER ((ViStatus)0xBFFC080D)       // pre-trigger not inside the record
#define ZORVEX_ERROR_SELF_TEST ((ViStatus)0xBFFC080E)        // self-test found a fault; report written
#define ZORVEX_ERROR_GENERATOR_LEVELS ((ViStatus)0xBFFC080F) // levels missing or beyond the generator range
#define ZORVEX_ERROR_SAMPLE_INTERVAL ((ViStatus)0xBFFC0810)  // interval outside the time base
#define ZORVEX_ERROR_INPUT_DISABLED ((ViStatus)0xBFFC0811)   // sub-channel switched off
// Parameter n (1 = the first argument after the session) out of its range.
#define ZORVEX_ERROR_PARAMETER(n) ((ViStatus)(0xBFFC0820 + (n)))

// ---- records shared with the caller --------------------------------------
// The coefficient block of a module (zorvex_getKoeff): at least
// ZORVEX_KOEFF_BLOCK_SIZE bytes, little-endian, owned by the driver for the
// life of the module's sessions; the caller edits it in place and stores it
// with zorvex_WriteFlash.
//   offset 2    u16      format stamp
//   offset 4    char[9]  format date
//   offset 34   6 x {u16 offsetCode, u16 plusCode, u16 minusCode}  generator DAC codes per generator range
//   offset 72   44 x 40-byte records, record (input * 2 + sub) * 11 + range:
//               i16 Nplus[2], i16 No[2], f32 kNminus[2], f32 Kplus[2], f32 Kminus[2], f32 Kd[2]
//               (member 0 serves the record's own input)
// Configuring an input loads member 0 of its record: No (zero DAC code, shifted
// by offset x Kplus) and Nplus (gain DAC code); readings in volts use Kd and
// kNminus (below the zero code).
#define ZORVEX_KOEFF_BLOCK_SIZE 2048
#define ZORVEX_KOEFF_GEN_OFFSET 34
#define ZORVEX_KOEFF_RANGE_OFFSET 72
#define ZORVEX_KOEFF_RANGE_RECORD_SIZE 40

// The pulse record that zorvex_AnalizImpuls fills: 136 bytes, natural
// alignment: f64 amplitude, frontLevel, backLevel, duration, start, end, rise,
// fall, overshootTime, overshootAmplitude (offsets 0..72), i32 marks[13]
// (offset 80, sample indices into the analysed array), 4 bytes padding. The
// caller's program defines the struct with this layout.
struct PulseRec;
#define ZORVEX_PULSE_RECORD_SIZE 136
#define ZORVEX_PULSE_MARKS 13

// Completion handler of zorvex_Trigger: the session and the module's ready
// word (see zorvex_Ready_Q) at the completion of the armed input.
typedef void (*zorvex_TriggerHandler)(ViSession vi, ViInt16 readyWord);

// ---- module ----------------------------------------------------------------
// Opens a session to the module behind the VISA descriptor. idQuery 1 checks
// that the resource is a TELVIK module; reset 1 resets it. The session is
// written also with the two warnings; it is 0 after an error.
ViStatus zorvex_init(ViConstRsrc descriptor, ViBoolean idQuery, ViBoolean reset, ViSession *vi);
// Closes the session; the module's coefficient block stays valid while other
// sessions to the module are open.
ViStatus zorvex_close(ViSession vi);
// Stops acquisition, switches the generator off and restores the default
// configuration (every sub-channel off until zorvex_ConfigInput switches it
// on; 5 V range, 1 MOhm, open; 10 ns, 1 K samples, pre-trigger 16, program
// start); the coefficient block keeps its contents.
ViStatus zorvex_reset(ViSession vi);
// Tests the module (takes about 1.5 s). result: 0 pass, otherwise the number
// of faults. report: at most 255 characters. A fault gives
// ZORVEX_ERROR_SELF_TEST with the report still written.
ViStatus zorvex_self_test(ViSession vi, ViInt16 *result, ViChar report[256]);
// Driver and module revision texts; session 0 gives the driver's revision and
// "нет сеанса" for the module. Either pointer may be null.
ViStatus zorvex_revision_query(ViSession vi, ViChar driverRevision[256], ViChar moduleRevision[256]);
// Text of a status, in Russian; session may be 0.
ViStatus zorvex_error_message(ViSession vi, ViStatus status, ViChar text[256]);
// Memory depth per input in units of 1024 samples (two-input mode).
ViStatus zorvex_SizeRAM_Q(ViSession vi, ViInt16 *depthK);
// Language of the driver's texts: 1 Russian (the only language of this driver; 0 is accepted).
ViStatus zorvex_language_support(ViSession vi, ViInt16 language);
// Address of the module's coefficient block.
ViStatus zorvex_getKoeff(ViSession vi, ViAddr *block);

// ---- configuration ---------------------------------------------------------
// Channel mode: 0 input 0 only, 1 input 1 only (each with twice the memory), 2 both.
ViStatus zorvex_ConfigMode(ViSession vi, ViInt16 channelMode);
// input 0/1, sub 0 OB / 1 CB, enable 0/1, coupling 0 open / 1 closed (DC
// removed), range 0..10, offset in volts (|offset| <= range), impedance 0 50 Ohm / 1 1 MOhm.
ViStatus zorvex_ConfigInput(ViSession vi, ViInt16 input, ViInt16 sub, ViInt16 enable, ViInt16 coupling,
                            ViInt16 range, ViReal64 offset, ViInt16 impedance);
// Trigger of an input. source: 1 the input's OB, 2 its CB (level in volts and
// slope 0 rising / 1 falling on that sub-channel's reading), 5 TTL line
// `line`, 6 the start / external line, 7 the program start. lineKind: 0 none,
// 1 the input drives TTL line `line` when it triggers, 2 it drives the external
// line. filter 0..3 (trigger noise filter). line 0..7.
ViStatus zorvex_ConfigTrigger(ViSession vi, ViInt16 input, ViInt16 source, ViReal64 level, ViInt16 slope,
                              ViInt16 filter, ViInt16 lineKind, ViInt16 line);
// Time base of input 0, 1 or 2 (both): sample interval in seconds (two-input
// mode 10 ns to 655.35 us in steps of 10 ns; single-input mode also 5 ns),
// record length in units of 1024 samples (at most the memory depth, twice it
// in single-input mode), pre-trigger in samples (below the record length).
ViStatus zorvex_ConfigTime(ViSession vi, ViInt16 input, ViReal64 interval, ViInt32 lengthK, ViInt32 pretrigger);
// Reference-frequency source: 0 internal, 1 internal and driven to the other
// modules, 2 external (taken from the module that drives it).
ViStatus zorvex_ConfigGenerator(ViSession vi, ViInt32 source);
// Built-in generator, routed to both inputs of the module. range 0..5; output
// 1 inputs only, 2 inputs and the front connector; form 0 DC set by
// zorvex_CapUG / zorvex_CapCodG, 1 level levels[0], 2 square levels[0] /
// levels[1], 4 three-level levels[0], levels[1], levels[2], levels[3] per
// quarter period; period in seconds (forms 2 and 4); levels may be null for form 0.
ViStatus zorvex_ConfigG(ViSession vi, ViInt16 range, ViInt16 output, ViInt16 form, ViReal64 period,
                        ViReal64 levels[4]);

// ---- acquisition -----------------------------------------------------------
// Arms input 0, 1 or 2 (both). The handler, when not null, is called once per
// armed input when its record is complete.
ViStatus zorvex_Trigger(ViSession vi, ViInt16 input, zorvex_TriggerHandler handler);
// Stops input 0, 1 or 2; a pending record is dropped.
ViStatus zorvex_Stop(ViSession vi, ViInt16 input);
// Ready word of the module: bit 0 / bit 1 the record of input 0 / 1 is
// complete; bits 4 / 5 the input has triggered; bits 8 / 9 it is armed.
ViStatus zorvex_Ready_Q(ViSession vi, ViInt16 *readyWord);
// Reads `count` samples (1 to the record length) of the complete record of
// an input, in volts, into each buffer that is not null (each such
// sub-channel must have been switched on); *firstSampleTime (if not null)
// gets the time of sample 0 relative to the trigger point (so -pretrigger x
// interval), *spare (if not null) the sample interval. The record stays
// readable until the input is armed again. ZORVEX_ERROR_NOT_READY while the
// record is not complete.
ViStatus zorvex_ReadWaveform_Real(ViSession vi, ViInt16 input, ViReal64 *firstSampleTime, ViReal64 *spare,
                                  ViInt32 count, ViReal64 *bufferOB, ViReal64 *bufferCB);
// As zorvex_ReadWaveform_Real but the raw ADC codes (0..1023, as doubles) and,
// for each mean pointer that is not null, the mean code of that sub-channel.
ViStatus zorvex_ReadWaveform_Int(ViSession vi, ViInt16 input, ViReal64 *firstSampleTime, ViReal64 *spare,
                                 ViInt32 count, ViReal64 *bufferOB, ViReal64 *bufferCB, ViReal64 *meanOB,
                                 ViReal64 *meanCB);
// Stroboscopic (equivalent-time) measurement of a repetitive signal on one
// sub-channel. timeUnit: resolution of the interval (1e-9 s). On entry
// *points is the capacity of `buffer` and *interval the wanted equivalent
// interval; on return *points samples (never more than on entry) are written,
// *interval is the interval used and *samplingFrequency the real sampling rate.
ViStatus zorvex_StrobMeasure(ViSession vi, ViInt16 input, ViInt16 sub, ViReal64 timeUnit, ViReal64 *buffer,
                             ViInt32 *points, ViReal64 *interval, ViReal64 *samplingFrequency);
// Frequency of the signal on a sub-channel, quantised to the meter's
// resolution for the expected upper frequency (>= 10 MHz, >= 1 MHz, >= 100 kHz,
// >= 10 kHz, below) in the fast (1) or slow (0) mode.
ViStatus zorvex_MeasureF(ViSession vi, ViInt16 input, ViInt16 sub, ViReal64 upperFrequency, ViInt16 fast,
                         ViReal64 *frequency);
// Pulse analysis of an array of samples (no session). kind 0 positive, 1
// negative, 2 both; pulses narrower than minWidth seconds or below the
// thresholds are skipped. *count: capacity on entry, records written on return.
ViStatus zorvex_AnalizImpuls(ViInt32 kind, const ViReal64 *samples, ViInt32 sampleCount, ViReal64 firstSampleTime,
                             ViReal64 interval, ViReal64 minWidth, ViReal64 positiveThreshold,
                             ViReal64 negativeThreshold, struct PulseRec *records, ViInt32 *count);

// ---- calibration -----------------------------------------------------------
// Calibration trigger of input 0, 1 or 2: the input(s) take the generator's
// signal and trigger at the program start.
ViStatus zorvex_CTTrigger(ViSession vi, ViInt16 input);
// Loads the zero and gain DAC codes (0..4095) of an input's sub-channel path;
// step and gain are settling hints (the number of code steps since the last
// load, 1 when the gain code moved).
ViStatus zorvex_CapCod(ViSession vi, ViInt32 step, ViInt32 gain, ViInt16 input, ViInt16 sub, ViInt32 zeroCode,
                       ViInt32 gainCode);
// Generator DC voltage through the coefficient block's codes of generator
// range `range`; output 0 (the calibration bus).
ViStatus zorvex_CapUG(ViSession vi, ViInt16 output, ViInt16 range, ViReal64 volts);
// Generator signal DAC code 0..1023 (512 is zero).
ViStatus zorvex_CapCodG(ViSession vi, ViInt32 code);
// Generator offset DAC code 0..4095.
ViStatus zorvex_CapOffG(ViSession vi, ViInt32 code);
// Stores the coefficient block into the module's EEPROM. parts: 1 the input
// coefficients, 2 the header and generator codes, 3 both.
ViStatus zorvex_WriteFlash(ViSession vi, ViInt16 parts);

#ifdef __cplusplus
}
#endif
