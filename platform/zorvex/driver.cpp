// The driver's exported operations: argument checks, the journal and status
// injection around the bench model.
#include "platform/zorvex/bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace zv;

namespace {

// ---- journal -----------------------------------------------------------------------

std::string Arg(int v) { return std::to_string(v); }
std::string Arg(unsigned v) { return std::to_string(v); }
std::string Arg(short v) { return std::to_string(v); }
std::string Arg(unsigned short v) { return std::to_string(v); }
// Doubles print with nine significant digits, so 1e-8 becomes "1e-08" and 0.5 becomes "0.5"; the
// 40-byte buffer is larger than any such output.
std::string Arg(double v)
{
    char t[40];
    std::snprintf(t, sizeof t, "%.9g", v);
    return t;
}
// Strings appear in quotes, and a null string is written as null instead of being read; the text
// is not escaped, so an embedded quote shows as is.
std::string Arg(const char *s) { return s ? std::string("\"") + s + "\"" : "null"; }
// Any other pointer, output buffers included, is journaled only as ptr or null, so the journal
// line never reads the memory behind it.
template <class T> std::string Arg(T *p) { return p ? "ptr" : "null"; }
// Trigger handlers are shown the same way, as ptr or null.
std::string Arg(zorvex_TriggerHandler h) { return h ? "ptr" : "null"; }

// The fold appends each argument in order and puts ", " before every one but the first, so Args(3,
// 0.5) gives "3, 0.5" and an empty pack gives an empty string.
template <class... A> std::string Args(const A &...a)
{
    std::string out;
    ((out += (out.empty() ? "" : ", ") + Arg(a)), ...);
    return out;
}

// has tells whether an injection fired on this call; status is the code to report and means
// nothing when has is false.
struct Injected {
    bool has = false;
    ViStatus status = 0;
};

// Looks up the injection armed for this operation name: passing counts the calls that still go
// through untouched, and remaining counts the firings left. With passing 2 and remaining 1, the
// first two calls get nothing, and the third gets the status and removes the entry.
Injected TakeInjection(const char *name)
{
    Bench &b = TheBench();
    auto it = b.injections.find(name);
    // With no entry for the name, the call runs normally.
    if (it == b.injections.end()) return {};
    if (it->second.passing > 0) {
        --it->second.passing;
        return {};
    }
    Injected r{true, it->second.status};
    // The entry is erased only when remaining drops from a positive value to zero, so an entry
    // whose remaining is zero or below fires on every later call.
    if (it->second.remaining > 0 && --it->second.remaining == 0) b.injections.erase(it);
    return r;
}

// Runs one driver operation: an injected error takes its place (unless the
// operation does its work despite it), an injected warning follows the work;
// the call goes into the journal either way.
template <class Work>
ViStatus Call(const char *name, const std::string &args, Work &&work, bool (*worksDespite)(ViStatus) = nullptr)
{
    // The injection is consumed before any work, so a call that later fails its argument checks
    // still uses up one pass or one firing.
    Injected inj = TakeInjection(name);
    ViStatus st;
    // An injected error replaces the work unless worksDespite accepts it; in that case the work
    // runs and must handle inj itself.
    if (inj.has && inj.status < 0 && !(worksDespite && worksDespite(inj.status))) {
        st = inj.status;
    } else {
        st = work(inj);
        // A successful result is overwritten by the injected status, so an injected warning, or an
        // error the work tolerated, is what the caller sees; a failing work status wins over the
        // injection.
        if (inj.has && st >= 0) st = inj.status;
    }
    Bench &b = TheBench();
    // Each call is journaled as name(args) = status whenever journalOn is set, whether the status
    // came from an injection or from the work.
    if (b.journalOn) b.journal.push_back(std::string(name) + "(" + args + ") = " + std::to_string(st));
    return st;
}

// Inclusive bounds; the long parameters take both ViInt16 and ViInt32 arguments without narrowing.
bool In(long v, long lo, long hi) { return v >= lo && v <= hi; }

// Inputs named by an input argument: 0, 1, or 2 for both.
int InputMask(int input) { return input == 2 ? 3 : (1 << input); }

// Chooses one of the two words that each line of the self-test report shows.
const char *Level(bool ok) { return ok ? "норма" : "ошибка"; }

}  // namespace

// Declares m and returns the invalid-session error from the enclosing lambda when vi names no
// module; because it returns from the lambda, the failure still goes through Call and is
// journaled.
#define ZV_SESSION(m, vi)                                         \
    Module *m = ModuleOfSession(vi);                              \
    if (!m) return ZORVEX_ERROR_INVALID_SESSION

extern "C" {

// ---- module ------------------------------------------------------------------------

ViStatus zorvex_init(ViConstRsrc descriptor, ViBoolean idQuery, ViBoolean reset, ViSession *vi)
{
    // worksDespite accepts every status, so the work always runs; an injected error is returned
    // from inside the work after *vi is zeroed, leaving the caller with a cleared handle.
    return Call("zorvex_init", Args(descriptor, idQuery, reset, vi), [&](const Injected &inj) -> ViStatus {
        // vi is checked first because every later failure path relies on *vi having been set to 0.
        if (!vi) return ZORVEX_ERROR_NULL_POINTER;
        *vi = 0;
        if (inj.has && inj.status < 0) return inj.status;
        // A null descriptor is reported the same way as a descriptor that matches no module.
        if (!descriptor) return ZORVEX_ERROR_RSRC_NOT_FOUND;
        Bench &b = TheBench();
        int index = -1;
        // The match ignores case, and the loop does not stop at the first hit, so if two modules
        // share a descriptor the last one is opened.
        for (size_t k = 0; k < b.modules.size(); ++k)
            if (strcasecmp(b.modules[k]->descriptor.c_str(), descriptor) == 0) index = static_cast<int>(k);
        if (index < 0) return ZORVEX_ERROR_RSRC_NOT_FOUND;
        Module &m = *b.modules[static_cast<size_t>(index)];
        // A module that is found but marked foreign fails identification, and *vi stays 0.
        if (m.foreign) return ZORVEX_ERROR_ID_QUERY;
        bool damaged = false;
        // The EEPROM load and the reset happen only for the first session; a later session keeps
        // the state that other sessions set unless reset is requested.
        if (m.openSessions == 0) {
            // A first session reads the module's EEPROM into the block.
            LoadBlockFromEeprom(m, &damaged);
            ResetModule(m);
        } else if (reset) {
            ResetModule(m);
        }
        *vi = OpenSession(index);
        (void)idQuery;
        // A damaged EEPROM warning takes precedence over the spec's initWarning; in both cases the
        // session stays open.
        if (damaged) return ZORVEX_WARN_EEPROM_DEFAULTS;
        return m.spec.initWarning;
    }, [](ViStatus) { return true; });
}

ViStatus zorvex_close(ViSession vi)
{
    // The inputs are stopped only when this is the module's last open session, so closing one of
    // several sessions leaves acquisitions running.
    return Call("zorvex_close", Args(vi), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (m->openSessions == 1)
            for (int i = 0; i < kInputs; ++i) StopInput(*m, i);
        // The session is closed after the inputs are stopped, while vi still maps to its module.
        CloseSession(vi);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_reset(ViSession vi)
{
    return Call("zorvex_reset", Args(vi), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        ResetModule(*m);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_self_test(ViSession vi, ViInt16 *result, ViChar report[256])
{
    // The report and result are filled in even when the test fails; worksDespite lets an injected
    // self-test error through to the work so that the report matches the returned error.
    return Call(
        "zorvex_self_test", Args(vi, result, report),
        [&](const Injected &inj) -> ViStatus {
            ZV_SESSION(m, vi);
            if (!result || !report) return ZORVEX_ERROR_NULL_POINTER;
            WaitSeconds(1.5);
            // A negative fault count from the spec counts as zero.
            int faults = std::max<int>(m->spec.selfTestFaults, 0);
            // An injected self-test error raises the count to at least one instead of replacing
            // the call. With spec faults 0 the count becomes 1, and only bad[1], the memory 2
            // line, is marked.
            if (inj.has && inj.status == ZORVEX_ERROR_SELF_TEST) faults = std::max(faults, 1);
            // The faults show in this order: memory 2, ADC 2, generator, memory 1, ADC 1.
            bool bad[5] = {faults > 3, faults > 0, faults > 4, faults > 1, faults > 2};
            char text[512];
            // The header carries the spec's interface, mainframe LA and slot numbers. With faults
            // 3, bad is {false, true, false, true, true}, so memory 2, ADC 2 and the generator are
            // marked and memory 1 and ADC 1 stay good.
            std::snprintf(text, sizeof text,
                          "Модуль ТЕЛВИК (%u,%u,%u)\nОЗУ 1: %s\nОЗУ 2: %s\nАЦП 1: %s\nАЦП 2: %s\nГенератор: %s\n"
                          "Итог: %s",
                          unsigned(m->spec.intf), unsigned(m->spec.mainframeLA), unsigned(m->spec.slot),
                          Level(!bad[0]), Level(!bad[1]), Level(!bad[2]), Level(!bad[3]), Level(!bad[4]),
                          faults ? "неисправен" : "исправен");
            CopyText(report, text);
            *result = static_cast<ViInt16>(faults);
            // Any nonzero fault count gives the self-test error, after *result has been set to
            // that count.
            return faults ? ZORVEX_ERROR_SELF_TEST : VI_SUCCESS;
        },
        [](ViStatus s) { return s == ZORVEX_ERROR_SELF_TEST; });
}

ViStatus zorvex_revision_query(ViSession vi, ViChar driverRevision[256], ViChar moduleRevision[256])
{
    return Call("zorvex_revision_query", Args(vi, driverRevision, moduleRevision), [&](const Injected &) -> ViStatus {
        // A zero session is allowed and yields the driver text with a no-session module text; a
        // nonzero vi must name a live session.
        Module *m = vi ? ModuleOfSession(vi) : nullptr;
        if (vi && !m) return ZORVEX_ERROR_INVALID_SESSION;
        // The module text carries memoryK from the spec, so a 256K module reports "ОЗУ 256K".
        CopyText(driverRevision, "ТЕЛВИК, драйвер 1.3.0 (имитатор стенда)");
        if (m)
            CopyText(moduleRevision, "Микропрограмма 2.1, ПЛИС 1.4, ОЗУ " + std::to_string(m->spec.memoryK) + "K");
        else
            CopyText(moduleRevision, "нет сеанса");
        return VI_SUCCESS;
    });
}

ViStatus zorvex_error_message(ViSession vi, ViStatus status, ViChar text[256])
{
    // No session is needed; vi appears only in the journal, and the text comes from StatusText for
    // any status value.
    return Call("zorvex_error_message", Args(vi, status, text), [&](const Injected &) -> ViStatus {
        if (!text) return ZORVEX_ERROR_NULL_POINTER;
        CopyText(text, StatusText(status));
        return VI_SUCCESS;
    });
}

ViStatus zorvex_SizeRAM_Q(ViSession vi, ViInt16 *depthK)
{
    // The depth comes straight from the module spec, in K, and does not depend on the channel
    // mode.
    return Call("zorvex_SizeRAM_Q", Args(vi, depthK), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!depthK) return ZORVEX_ERROR_NULL_POINTER;
        *depthK = m->spec.memoryK;
        return VI_SUCCESS;
    });
}

ViStatus zorvex_language_support(ViSession vi, ViInt16 language)
{
    // PARAMETER(n) numbers the arguments after vi, so language is parameter 1; only 0 and 1 are
    // stored.
    return Call("zorvex_language_support", Args(vi, language), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(language, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
        m->language = language;
        return VI_SUCCESS;
    });
}

ViStatus zorvex_getKoeff(ViSession vi, ViAddr *block)
{
    // Returns the address of the module's own coefficient block, not a copy, so writes through it
    // reach the same storage that ReadRangeCoeffs and ReadGenCodes read in the calls below.
    return Call("zorvex_getKoeff", Args(vi, block), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!block) return ZORVEX_ERROR_NULL_POINTER;
        *block = m->block.data();
        return VI_SUCCESS;
    });
}

// ---- configuration -----------------------------------------------------------------

ViStatus zorvex_ConfigMode(ViSession vi, ViInt16 channelMode)
{
    // A change of mode stops both inputs before the new mode is stored; setting the current mode
    // again leaves acquisitions alone. Mode 2 also raises the shortest interval ConfigTime
    // accepts.
    return Call("zorvex_ConfigMode", Args(vi, channelMode), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(channelMode, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        if (m->channelMode != channelMode)
            for (int i = 0; i < kInputs; ++i) StopInput(*m, i);
        m->channelMode = channelMode;
        return VI_SUCCESS;
    });
}

ViStatus zorvex_ConfigInput(ViSession vi, ViInt16 input, ViInt16 sub, ViInt16 enable, ViInt16 coupling,
                            ViInt16 range, ViReal64 offset, ViInt16 impedance)
{
    return Call("zorvex_ConfigInput", Args(vi, input, sub, enable, coupling, range, offset, impedance),
                [&](const Injected &) -> ViStatus {
                    // The arguments are checked in order and the first bad one is reported by its
                    // position; the cross checks between range, sub-channel, impedance and offset
                    // follow only after every single value is valid.
                    ZV_SESSION(m, vi);
                    if (!In(input, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
                    if (!In(sub, 0, 1)) return ZORVEX_ERROR_PARAMETER(2);
                    if (!In(enable, 0, 1)) return ZORVEX_ERROR_PARAMETER(3);
                    if (!In(coupling, 0, 1)) return ZORVEX_ERROR_PARAMETER(4);
                    if (!In(range, 0, kRanges - 1)) return ZORVEX_ERROR_PARAMETER(5);
                    if (!std::isfinite(offset)) return ZORVEX_ERROR_PARAMETER(6);
                    if (!In(impedance, 0, 1)) return ZORVEX_ERROR_PARAMETER(7);
                    // Sub-channel 1 accepts only ranges from kFirstCbRange upward.
                    if (sub == 1 && range < kFirstCbRange) return ZORVEX_ERROR_SUBCHANNEL_RANGE;
                    // Impedance 0 allows ranges only up to kLast50OhmRange.
                    if (impedance == 0 && range > kLast50OhmRange) return ZORVEX_ERROR_IMPEDANCE_RANGE;
                    // The offset may reach the range's full scale, with a relative slack of 1e-9
                    // so that a full-scale value with rounding error still passes.
                    if (std::fabs(offset) > kRangeVolts[range] * (1 + 1e-9)) return ZORVEX_ERROR_OFFSET_RANGE;
                    // Nothing is stored until every check has passed, so a rejected call leaves
                    // the sub-channel unchanged.
                    SubChannel &sc = m->in[input].sub[sub];
                    sc.enabled = enable;
                    sc.coupling = coupling;
                    sc.range = range;
                    sc.offset = offset;
                    sc.impedance = impedance;
                    // Refreshes the sub-channel from the coefficient block for its new settings,
                    // so it must come after the assignments.
                    LoadSubFromBlock(*m, input, sub);
                    // Records which input's OB path (sub 0) was configured last; CTTrigger for
                    // both inputs copies that path to the other input.
                    if (sub == 0) m->lastConfiguredOB = input;
                    return VI_SUCCESS;
                });
}

ViStatus zorvex_ConfigTrigger(ViSession vi, ViInt16 input, ViInt16 source, ViReal64 level, ViInt16 slope,
                              ViInt16 filter, ViInt16 lineKind, ViInt16 line)
{
    return Call("zorvex_ConfigTrigger", Args(vi, input, source, level, slope, filter, lineKind, line),
                [&](const Injected &) -> ViStatus {
                    ZV_SESSION(m, vi);
                    // Input 2 stands for both inputs, as InputMask turns it into mask 3.
                    if (!In(input, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
                    // Only the source codes 1, 2, 5, 6 and 7 are accepted; 7 is also the code
                    // CTTrigger sets.
                    if (source != 1 && source != 2 && source != 5 && source != 6 && source != 7)
                        return ZORVEX_ERROR_PARAMETER(2);
                    if (!std::isfinite(level)) return ZORVEX_ERROR_PARAMETER(3);
                    if (!In(slope, 0, 1)) return ZORVEX_ERROR_PARAMETER(4);
                    if (!In(filter, 0, 1)) return ZORVEX_ERROR_PARAMETER(5);
                    if (!In(lineKind, 0, 2)) return ZORVEX_ERROR_PARAMETER(6);
                    if (!In(line, 0, 7)) return ZORVEX_ERROR_PARAMETER(7);
                    // The same trigger settings go to each input in the mask.
                    for (int i = 0; i < kInputs; ++i) {
                        if (!(InputMask(input) & (1 << i))) continue;
                        Input &in = m->in[i];
                        in.source = source;
                        in.level = level;
                        in.slope = slope;
                        in.filter = filter;
                        in.lineKind = lineKind;
                        in.line = line;
                        // Any ordinary trigger configuration ends the calibration routing that
                        // CTTrigger sets.
                        in.calibrationRouting = false;
                    }
                    return VI_SUCCESS;
                });
}

ViStatus zorvex_ConfigTime(ViSession vi, ViInt16 input, ViReal64 interval, ViInt32 lengthK, ViInt32 pretrigger)
{
    return Call("zorvex_ConfigTime", Args(vi, input, interval, lengthK, pretrigger), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(input, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        if (!std::isfinite(interval)) return ZORVEX_ERROR_PARAMETER(2);
        if (lengthK < 1) return ZORVEX_ERROR_PARAMETER(3);
        if (pretrigger < 0) return ZORVEX_ERROR_PARAMETER(4);
        // Every mode except 2 counts as single here and allows the 5 ns step.
        bool single = m->channelMode != 2;
        double lowest = single ? 5e-9 : 10e-9;
        // Limits are 5 ns (10 ns in mode 2) up to 655.35 µs, with 1e-6 relative slack. The stored
        // interval is quantized: 7e-9 in single mode becomes 5e-9, 8e-9 rounds to 10e-9, and 23e-9
        // rounds to 20e-9.
        if (interval < lowest * (1 - 1e-6) || interval > 655.35e-6 * (1 + 1e-6)) return ZORVEX_ERROR_SAMPLE_INTERVAL;
        // The time base counts in 10 ns steps; the interleaved single-input mode also has 5 ns.
        double q = (single && interval < 7.5e-9) ? 5e-9 : std::max(1.0, std::round(interval / 10e-9)) * 10e-9;
        // The product is taken in long long so that a large lengthK cannot overflow; lengthK 64
        // asks for 65536 samples, which must not exceed MaxRecordLength.
        if (static_cast<long long>(lengthK) * 1024 > MaxRecordLength(*m)) return ZORVEX_ERROR_MEMORY_DEPTH;
        // The pretrigger must lie inside the record, so lengthK 1 allows a pretrigger of at most
        // 1023.
        if (static_cast<long long>(pretrigger) >= static_cast<long long>(lengthK) * 1024) return ZORVEX_ERROR_PRETRIGGER;
        // The quantized interval q is stored rather than the requested one; each input in the mask
        // gets the same time base.
        for (int i = 0; i < kInputs; ++i) {
            if (!(InputMask(input) & (1 << i))) continue;
            m->in[i].interval = q;
            m->in[i].lengthK = lengthK;
            m->in[i].pretrigger = pretrigger;
        }
        return VI_SUCCESS;
    });
}

ViStatus zorvex_ConfigGenerator(ViSession vi, ViInt32 source)
{
    return Call("zorvex_ConfigGenerator", Args(vi, source), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        // Only values 0 to 2 are accepted and stored; nothing else in the module changes here.
        if (!In(source, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        m->referenceSource = source;
        return VI_SUCCESS;
    });
}

ViStatus zorvex_ConfigG(ViSession vi, ViInt16 range, ViInt16 output, ViInt16 form, ViReal64 period,
                        ViReal64 levels[4])
{
    // Forms 0, 1, 2 and 4 are accepted, and each form fixes how many levels are read from the
    // array.
    return Call("zorvex_ConfigG", Args(vi, range, output, form, period, levels), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(range, 0, kGenRanges - 1)) return ZORVEX_ERROR_PARAMETER(1);
        if (!In(output, 1, 2)) return ZORVEX_ERROR_PARAMETER(2);
        if (form != 0 && form != 1 && form != 2 && form != 4) return ZORVEX_ERROR_PARAMETER(3);
        // The number of levels used is 0 for form 0, 1 for form 1 and otherwise equal to the form,
        // so 2 or 4.
        int used = form == 0 ? 0 : (form == 1 ? 1 : form);
        // The period matters only for forms 2 and 4 and must lie in (0, 1000].
        if (form >= 2 && !(std::isfinite(period) && period > 0 && period <= 1000)) return ZORVEX_ERROR_PARAMETER(4);
        // levels may be null only for form 0.
        if (used > 0 && !levels) return ZORVEX_ERROR_GENERATOR_LEVELS;
        // Each used level must be finite and within the generator range's full scale, with 1e-9
        // relative slack.
        for (int k = 0; k < used; ++k)
            if (!std::isfinite(levels[k]) || std::fabs(levels[k]) > kGenRangeVolts[range] * (1 + 1e-9))
                return ZORVEX_ERROR_GENERATOR_LEVELS;
        Generator &g = m->gen;
        // The codes from before the change are kept for MeterGeneratorChange to compare against.
        const int signalBefore = g.signalCode, offsetBefore = g.offsetCode;
        g.configured = true;
        g.range = range;
        g.output = output;
        g.form = form;
        // Forms 0 and 1 keep the period from the previous configuration.
        g.period = form >= 2 ? period : g.period;
        // Unused level slots are zeroed so that stale levels from an earlier form do not remain.
        for (int k = 0; k < 4; ++k) g.levels[k] = k < used ? levels[k] : 0.0;
        uint16_t off, plus, minus;
        ReadGenCodes(m->block.data(), range, &off, &plus, &minus);
        // The offset code comes from the block for this range, clamped to kDacMax, and the signal
        // code returns to kSignalDacZero.
        g.offsetCode = std::min<int>(off, kDacMax);
        g.signalCode = kSignalDacZero;
        // A DC generator drives the inputs once its DACs are set.
        g.engaged = form != 0;
        // MeterGeneratorChange is called only for form 0, with the codes that were in place before
        // this call.
        if (form == 0) MeterGeneratorChange(*m, signalBefore, offsetBefore);
        return VI_SUCCESS;
    });
}

// ---- acquisition -------------------------------------------------------------------

ViStatus zorvex_Trigger(ViSession vi, ViInt16 input, zorvex_TriggerHandler handler)
{
    // A single input returns Arm's status as is. For both inputs, those not available in the
    // current mode are skipped, and the input-mode error results only when none could be armed.
    return Call("zorvex_Trigger", Args(vi, input, handler), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(input, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        int index = ModuleIndexOfSession(vi);
        if (input != 2) return Arm(index, input, handler, vi);
        int armed = 0;
        for (int i = 0; i < kInputs; ++i) {
            if (!InputAvailable(*m, i)) continue;
            ViStatus st = Arm(index, i, handler, vi);
            // The first failure is returned at once, and an input armed earlier in the loop stays
            // armed.
            if (st < 0) return st;
            ++armed;
        }
        return armed ? VI_SUCCESS : ZORVEX_ERROR_INPUT_MODE;
    });
}

ViStatus zorvex_Stop(ViSession vi, ViInt16 input)
{
    return Call("zorvex_Stop", Args(vi, input), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(input, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        // Each input in the mask is stopped; input 2 stops both.
        for (int i = 0; i < kInputs; ++i)
            if (InputMask(input) & (1 << i)) StopInput(*m, i);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_Ready_Q(ViSession vi, ViInt16 *readyWord)
{
    return Call("zorvex_Ready_Q", Args(vi, readyWord), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!readyWord) return ZORVEX_ERROR_NULL_POINTER;
        // Completion is brought up to date for both inputs before the word is built, so the word
        // reflects acquisitions that have finished by now.
        for (int i = 0; i < kInputs; ++i) UpdateCompletion(*m, i);
        *readyWord = ReadyWord(*m);
        return VI_SUCCESS;
    });
}

namespace {

// Common checks of the two reads: the input's record must be complete and
// hold at least `count` samples of every sub-channel asked for.
ViStatus CheckRead(Module &m, int input, int count, const void *ob, const void *cb)
{
    // The input is checked before UpdateCompletion, because m.in[input] is used only after it.
    if (!In(input, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
    UpdateCompletion(m, input);
    Input &in = m.in[input];
    // A record still armed gives not-ready; any other state that is not complete gives not-armed.
    if (in.state == AcqState::Armed) return ZORVEX_ERROR_NOT_READY;
    if (in.state != AcqState::Complete) return ZORVEX_ERROR_NOT_ARMED;
    // count is parameter 4 in both reads and is bounded by the completed record's length, not by
    // the current configuration.
    if (count < 1 || count > in.recordLength) return ZORVEX_ERROR_PARAMETER(4);
    // A buffer requested for a sub-channel that the record does not hold fails the whole read.
    if ((ob && !in.recordHas[0]) || (cb && !in.recordHas[1])) return ZORVEX_ERROR_INPUT_DISABLED;
    return VI_SUCCESS;
}

// The first sample lies pretrigger samples before the trigger, so a pretrigger of 100 at 10 ns
// gives -1e-6 s; spare receives the record's interval. Either pointer may be null.
void ReadTimes(const Input &in, ViReal64 *firstSampleTime, ViReal64 *spare)
{
    if (firstSampleTime) *firstSampleTime = -in.recordPretrigger * in.recordInterval;
    if (spare) *spare = in.recordInterval;
}

}  // namespace

ViStatus zorvex_ReadWaveform_Real(ViSession vi, ViInt16 input, ViReal64 *firstSampleTime, ViReal64 *spare,
                                  ViInt32 count, ViReal64 *bufferOB, ViReal64 *bufferCB)
{
    return Call("zorvex_ReadWaveform_Real", Args(vi, input, firstSampleTime, spare, count, bufferOB, bufferCB),
                [&](const Injected &) -> ViStatus {
                    ZV_SESSION(m, vi);
                    // CheckRead also validates input, so m->in[input] below is in range.
                    ViStatus st = CheckRead(*m, input, count, bufferOB, bufferCB);
                    if (st < 0) return st;
                    const Input &in = m->in[input];
                    ViReal64 *out[kSubs] = {bufferOB, bufferCB};
                    for (int s = 0; s < kSubs; ++s) {
                        if (!out[s]) continue;
                        const uint16_t *codes = in.recordCodes[s].data();
                        const double *readings = in.recordReadings[s].data();
                        // Each stored code indexes the record's readings table, so values are
                        // converted with the table saved alongside the record.
                        for (int i = 0; i < count; ++i) out[s][i] = readings[codes[i]];
                    }
                    ReadTimes(in, firstSampleTime, spare);
                    return VI_SUCCESS;
                });
}

ViStatus zorvex_ReadWaveform_Int(ViSession vi, ViInt16 input, ViReal64 *firstSampleTime, ViReal64 *spare,
                                 ViInt32 count, ViReal64 *bufferOB, ViReal64 *bufferCB, ViReal64 *meanOB,
                                 ViReal64 *meanCB)
{
    return Call("zorvex_ReadWaveform_Int",
                Args(vi, input, firstSampleTime, spare, count, bufferOB, bufferCB, meanOB, meanCB),
                [&](const Injected &) -> ViStatus {
                    ZV_SESSION(m, vi);
                    // Either a buffer or a mean makes a sub-channel requested, so a mean alone
                    // still requires that sub-channel to have been recorded.
                    ViStatus st = CheckRead(*m, input, count, bufferOB ? bufferOB : meanOB,
                                            bufferCB ? bufferCB : meanCB);
                    if (st < 0) return st;
                    const Input &in = m->in[input];
                    ViReal64 *out[kSubs] = {bufferOB, bufferCB};
                    ViReal64 *mean[kSubs] = {meanOB, meanCB};
                    for (int s = 0; s < kSubs; ++s) {
                        if (!out[s] && !mean[s]) continue;
                        double sum = 0;
                        for (int i = 0; i < count; ++i) {
                            // Raw codes are returned as doubles. The mean is the plain average of
                            // the first count codes, so codes 100 and 102 give 101; CheckRead
                            // guarantees count ≥ 1, so the division never divides by zero.
                            double c = in.recordCodes[s][size_t(i)];
                            sum += c;
                            if (out[s]) out[s][i] = c;
                        }
                        if (mean[s]) *mean[s] = sum / count;
                    }
                    ReadTimes(in, firstSampleTime, spare);
                    return VI_SUCCESS;
                });
}

ViStatus zorvex_StrobMeasure(ViSession vi, ViInt16 input, ViInt16 sub, ViReal64 timeUnit, ViReal64 *buffer,
                             ViInt32 *points, ViReal64 *interval, ViReal64 *samplingFrequency)
{
    return Call("zorvex_StrobMeasure", Args(vi, input, sub, timeUnit, buffer, points, interval, samplingFrequency),
                [&](const Injected &) -> ViStatus {
                    ZV_SESSION(m, vi);
                    if (!In(input, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
                    if (!In(sub, 0, 1)) return ZORVEX_ERROR_PARAMETER(2);
                    if (!(std::isfinite(timeUnit) && timeUnit > 0)) return ZORVEX_ERROR_PARAMETER(3);
                    if (!buffer || !points || !interval || !samplingFrequency) return ZORVEX_ERROR_NULL_POINTER;
                    // *points carries the buffer capacity in and the number of samples written
                    // out.
                    if (*points < 1) return ZORVEX_ERROR_PARAMETER(5);
                    if (!InputAvailable(*m, input)) return ZORVEX_ERROR_INPUT_MODE;
                    if (!m->in[input].sub[sub].enabled) return ZORVEX_ERROR_INPUT_DISABLED;
                    // Never more samples than the caller's buffer holds.
                    int n = std::min<int>(*points, MaxRecordLength(*m));
                    // The requested interval is rounded to a whole number of time units, at least
                    // one; with timeUnit 1e-9, 3.4e-9 becomes 3e-9. A missing or non-positive
                    // interval falls back to one time unit.
                    double step = std::isfinite(*interval) && *interval > 0
                                      ? std::max(1.0, std::round(*interval / timeUnit)) * timeUnit
                                      : timeUnit;
                    const Input &in = m->in[input];
                    double period = InputSignal(*m, input).Period();
                    double now = Now();
                    // Sampling starts at the next whole period after Now, or at Now itself when
                    // the signal has no period.
                    double base = period > 0 ? std::ceil(now / period) * period : now;
                    long long first = 0;
                    // For sources 1 and 2 the first sample index is taken from the level crossing;
                    // a result of zero or below keeps index 0.
                    if (in.source == 1 || in.source == 2) {
                        long long k = FindLevelCrossing(*m, input, base, step, 1);
                        if (k > 0) first = k;
                    }
                    // The second-to-last rendering argument depends on the input's armCount, so it
                    // changes each time the input is armed.
                    RenderSamples(*m, input, sub, base, first, step, n, m->in[input].armCount * 7919u + 17u, buffer,
                                  nullptr);
                    // The real sampling interval: whole periods plus the step, at least 10 ns.
                    double real = step;
                    // Below 10 ns on a periodic signal, whole periods are added until the spacing
                    // reaches 10 ns: with period 4e-9 and step 1e-9, ceil(9/4) = 3 gives 13e-9,
                    // about 76.9 MHz.
                    if (period > 0 && step < 10e-9) real = std::ceil((10e-9 - step) / period) * period + step;
                    *points = n;
                    *interval = step;
                    *samplingFrequency = 1 / real;
                    return VI_SUCCESS;
                });
}

ViStatus zorvex_MeasureF(ViSession vi, ViInt16 input, ViInt16 sub, ViReal64 upperFrequency, ViInt16 fast,
                         ViReal64 *frequency)
{
    return Call("zorvex_MeasureF", Args(vi, input, sub, upperFrequency, fast, frequency),
                [&](const Injected &) -> ViStatus {
                    ZV_SESSION(m, vi);
                    if (!In(input, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
                    if (!In(sub, 0, 1)) return ZORVEX_ERROR_PARAMETER(2);
                    if (!(std::isfinite(upperFrequency) && upperFrequency >= 0)) return ZORVEX_ERROR_PARAMETER(3);
                    if (!In(fast, 0, 1)) return ZORVEX_ERROR_PARAMETER(4);
                    if (!frequency) return ZORVEX_ERROR_NULL_POINTER;
                    if (!InputAvailable(*m, input)) return ZORVEX_ERROR_INPUT_MODE;
                    // Resolution of the meter in the fast mode per expected range
                    // (>= 10 MHz, >= 1 MHz, >= 100 kHz, >= 10 kHz, below); the slow mode is 16 times finer.
                    static const double fastStep[5] = {100e6 / 32768, 12.5e6 / 32768, 2e6 / 32768, 200e3 / 32768,
                                                       20e3 / 32768};
                    // The expected upper frequency chooses the resolution: 5e6 gives k = 1, a fast
                    // step of 12.5e6/32768 ≈ 381.47 Hz, and a slow step of about 23.84 Hz.
                    int k = upperFrequency >= 10e6 ? 0
                            : upperFrequency >= 1e6 ? 1
                            : upperFrequency >= 100e3 ? 2
                            : upperFrequency >= 10e3 ? 3
                                                     : 4;
                    double res = fast ? fastStep[k] : fastStep[k] / 16;
                    double f = SignalFrequency(*m, input);
                    *frequency = std::round(f / res) * res;
                    // With no signal, 0 is still written and the no-signal warning is returned.
                    return f > 0 ? VI_SUCCESS : ZORVEX_WARN_NO_SIGNAL;
                });
}

// ---- calibration -------------------------------------------------------------------

ViStatus zorvex_CTTrigger(ViSession vi, ViInt16 input)
{
    return Call("zorvex_CTTrigger", Args(vi, input), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(input, 0, 2)) return ZORVEX_ERROR_PARAMETER(1);
        // Each input in the mask gets source 7 and line kind 0 and is marked as routed to
        // calibration; ConfigTrigger clears that mark.
        for (int i = 0; i < kInputs; ++i) {
            if (!(InputMask(input) & (1 << i))) continue;
            m->in[i].source = 7;
            m->in[i].lineKind = 0;
            m->in[i].calibrationRouting = true;
        }
        // Only the both-inputs case changes sub-channel settings, and it uses the input recorded
        // by ConfigInput.
        if (input == 2) {
            // Both inputs on the calibration bus: the other input's OB path
            // follows the range of the OB path configured last.
            const SubChannel &from = m->in[m->lastConfiguredOB].sub[0];
            // 1 - lastConfiguredOB picks the other input of the two.
            SubChannel &to = m->in[1 - m->lastConfiguredOB].sub[0];
            to.enabled = true;
            to.coupling = from.coupling;
            to.range = from.range;
            to.impedance = from.impedance;
            // The copied path gets zero offset rather than the source path's offset.
            to.offset = 0;
            // The coefficients are read for the copied range on the target input, not on the
            // source input.
            RangeCoeffs c = ReadRangeCoeffs(m->block.data(), 1 - m->lastConfiguredOB, 0, to.range);
            // A coefficient that is not finite or not positive falls back to 1.0, so a blank or
            // damaged block still yields usable readings.
            to.kd = (std::isfinite(c.kd[0]) && c.kd[0] > 0) ? c.kd[0] : 1.0;
            to.kNminus = (std::isfinite(c.kNminus[0]) && c.kNminus[0] > 0) ? c.kNminus[0] : 1.0;
            // The readings are recomputed after kd and kNminus change, so later records use the
            // new coefficients.
            UpdateReadings(*m, 1 - m->lastConfiguredOB, 0);
        }
        return VI_SUCCESS;
    });
}

ViStatus zorvex_CapCod(ViSession vi, ViInt32 step, ViInt32 gain, ViInt16 input, ViInt16 sub, ViInt32 zeroCode,
                       ViInt32 gainCode)
{
    // step must be non-negative and gain 0 or 1; the zero and gain DAC codes, each 0 to kDacMax,
    // go into the chosen sub-channel.
    return Call("zorvex_CapCod", Args(vi, step, gain, input, sub, zeroCode, gainCode), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (step < 0) return ZORVEX_ERROR_PARAMETER(1);
        if (!In(gain, 0, 1)) return ZORVEX_ERROR_PARAMETER(2);
        if (!In(input, 0, 1)) return ZORVEX_ERROR_PARAMETER(3);
        if (!In(sub, 0, 1)) return ZORVEX_ERROR_PARAMETER(4);
        if (!In(zeroCode, 0, kDacMax)) return ZORVEX_ERROR_PARAMETER(5);
        if (!In(gainCode, 0, kDacMax)) return ZORVEX_ERROR_PARAMETER(6);
        SubChannel &sc = m->in[input].sub[sub];
        sc.zeroCode = zeroCode;
        sc.gainCode = gainCode;
        return VI_SUCCESS;
    });
}

ViStatus zorvex_CapUG(ViSession vi, ViInt16 output, ViInt16 range, ViReal64 volts)
{
    // output accepts 0 or 1 here. The offset code comes from the block for the range, the signal
    // code from GeneratorCodeFor, and the generator is switched to form 0 and engaged.
    return Call("zorvex_CapUG", Args(vi, output, range, volts), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        if (!In(output, 0, 1)) return ZORVEX_ERROR_PARAMETER(1);
        if (!In(range, 0, kGenRanges - 1)) return ZORVEX_ERROR_PARAMETER(2);
        // The voltage limit is the range's full scale with 1e-9 relative slack, as in ConfigG.
        if (!std::isfinite(volts) || std::fabs(volts) > kGenRangeVolts[range] * (1 + 1e-9))
            return ZORVEX_ERROR_GENERATOR_LEVELS;
        Generator &g = m->gen;
        const int signalBefore = g.signalCode, offsetBefore = g.offsetCode;
        uint16_t off, plus, minus;
        ReadGenCodes(m->block.data(), range, &off, &plus, &minus);
        g.range = range;
        g.form = 0;
        g.offsetCode = std::min<int>(off, kDacMax);
        g.signalCode = GeneratorCodeFor(*m, range, volts);
        g.engaged = true;
        // The change is metered against both codes from before the call.
        MeterGeneratorChange(*m, signalBefore, offsetBefore);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_CapCodG(ViSession vi, ViInt32 code)
{
    return Call("zorvex_CapCodG", Args(vi, code), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        // A raw signal code from 0 to kSignalDacMax is set directly, and the offset code is left
        // unchanged.
        if (!In(code, 0, kSignalDacMax)) return ZORVEX_ERROR_PARAMETER(1);
        const int signalBefore = m->gen.signalCode;
        m->gen.form = 0;
        m->gen.signalCode = code;
        m->gen.engaged = true;
        MeterGeneratorChange(*m, signalBefore, m->gen.offsetCode);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_CapOffG(ViSession vi, ViInt32 code)
{
    return Call("zorvex_CapOffG", Args(vi, code), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        // A raw offset code from 0 to kDacMax is set directly; the signal code is passed unchanged
        // to MeterGeneratorChange.
        if (!In(code, 0, kDacMax)) return ZORVEX_ERROR_PARAMETER(1);
        const int offsetBefore = m->gen.offsetCode;
        m->gen.offsetCode = code;
        m->gen.engaged = true;
        MeterGeneratorChange(*m, m->gen.signalCode, offsetBefore);
        return VI_SUCCESS;
    });
}

ViStatus zorvex_WriteFlash(ViSession vi, ViInt16 parts)
{
    return Call("zorvex_WriteFlash", Args(vi, parts), [&](const Injected &) -> ViStatus {
        ZV_SESSION(m, vi);
        // parts must be 1 to 3; StoreBlockToEeprom's status is returned as is.
        if (!In(parts, 1, 3)) return ZORVEX_ERROR_PARAMETER(1);
        return StoreBlockToEeprom(*m, parts);
    });
}

// ---- pulse analysis (no session) -------------------------------------------------------

ViStatus zorvex_AnalizImpuls(ViInt32 kind, const ViReal64 *samples, ViInt32 sampleCount, ViReal64 firstSampleTime,
                             ViReal64 interval, ViReal64 minWidth, ViReal64 positiveThreshold,
                             ViReal64 negativeThreshold, struct PulseRec *records, ViInt32 *count)
{
    // No session is involved, and only the first six arguments are journaled; the thresholds,
    // records and count are left out. The call still goes through Call, so injections apply, and
    // all other checks are left to AnalysePulseTrain.
    return Call("zorvex_AnalizImpuls", Args(kind, samples, sampleCount, firstSampleTime, interval, minWidth),
                [&](const Injected &) {
                    return AnalysePulseTrain(kind, samples, sampleCount, firstSampleTime, interval, minWidth,
                                             positiveThreshold, negativeThreshold, records, count);
                });
}

}  // extern "C"
