// The acquisition settings strips: CNFG (trigger, sync line, reference
// frequency, time base), STRB (stroboscopic step and result), GNRT (generator)
// and the empty PUST. Changes land in DOSC and mark the settings changed; the
// reference-frequency source alone goes to the modules at once.
#include "app/settings_strips.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/strip_controls.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

// The two-input time base steps in 10 ns; 5 ns is the single-input sampling period.
static constexpr double k10ns = 1e-8;
static constexpr double k5ns = 5e-9;

// The first strip of the current mode (CNFG in modes 0, 1 and 3).
static int FirstStrip(void) { return DOSC.mode >= 0 && DOSC.mode <= 3 ? Panels[DOSC.mode] : 0; }
static int SecondStrip(void) { return DOSC.mode >= 0 && DOSC.mode <= 3 ? Panels[10 + DOSC.mode] : 0; }

// chanMode 0 or 1 uses one input; 2 uses both.
static bool SingleInput(void) { return DOSC.chanMode < 2; }
static bool Stroboscopic(void) { return DOSC.mode == 1; }
// Only sessions above 1 get driver calls here.
static bool Usable(const InstrumentRec *rec) { return rec != nullptr && rec->session > 1; }

static bool IsCommit(int event) { return event == EVENT_COMMIT; }
// A right click is also accepted, so that TimeCallback and LevelCallback can open the knob panel.
static bool IsCommitOrRightClick(int event) { return event == EVENT_COMMIT || event == EVENT_RIGHT_CLICK; }

// Maximum, minimum, increment and value of a numeric control, in this order.
// A control may refuse a new maximum below its old minimum; then the
// minimum goes first.
static void SetLimits(int panel, int control, double max, double min, double inc, double value) {
    if (SetCtrlAttribute(panel, control, ATTR_MAX_VALUE, max) < 0) {
        SetCtrlAttribute(panel, control, ATTR_MIN_VALUE, min);
        SetCtrlAttribute(panel, control, ATTR_MAX_VALUE, max);
    }
    // The minimum is set again in every case, so it is right even when the maximum went in at the
    // first try.
    SetCtrlAttribute(panel, control, ATTR_MIN_VALUE, min);
    SetCtrlAttribute(panel, control, ATTR_INCR_VALUE, inc);
    // The value goes last, after the new limits are in place.
    SetCtrlVal(panel, control, value);
}

void SetPeriodLimits(void) {
    const int k = TimeSlot();
    // With one input the period is fixed at 5 ns (minimum 0 in the stroboscopic mode). With two
    // inputs it runs from 10 ns to 65535 * 10 ns, about 655 µs, in 10 ns steps.
    if (SingleInput()) {
        DOSC.dt[k] = k5ns;
        SetLimits(FirstStrip(), CNFG_dT, k5ns, Stroboscopic() ? 0.0 : k5ns, k5ns, DOSC.dt[k]);
    } else {
        SetLimits(FirstStrip(), CNFG_dT, 65535 * k10ns, Stroboscopic() ? 0.0 : k10ns, k10ns, DOSC.dt[k]);
    }
}

void SetTimeLimits(void) {
    const int k = TimeSlot();
    // One input holds twice the samples. Example: maxRamK 256 with one input gives 2 * 256 * 1024
    // = 524288 samples.
    const int f = SingleInput() ? 2 : 1;
    const int maxSamples = f * DOSC.maxRamK * 1024;
    // The record cannot be longer than the memory of the open modules; the
    // stored length follows what the control can show, so the modules are
    // never configured for more than they hold.
    if (DOSC.maxRamK > 0 && DOSC.npoints[k] > maxSamples)
        DOSC.npoints[k] = maxSamples;
    // Outside the stroboscopic mode a record has at least 1024 samples.
    if (DOSC.npoints[k] < 1024 && !Stroboscopic())
        DOSC.npoints[k] = 1024;
    const double dt = DOSC.dt[k];
    // Limits are in seconds, in 1024-sample steps. Example: dt 10 ns gives a step of 10.24 µs.
    SetLimits(FirstStrip(), CNFG_SAMPLE, maxSamples * dt, Stroboscopic() ? 0.0 : 1024 * dt, 1024 * dt,
              DOSC.npoints[k] * dt);
}

void SetPretrigLimits(void) {
    const int k = TimeSlot();
    // Pre-trigger steps are 32 samples with one input and 16 with two. Example: 1024 points with
    // two inputs keep the pre-trigger within 16 to 1008 samples.
    const int step = SingleInput() ? 32 : 16;
    // A shorter record must not keep a pre-trigger that no longer fits in it.
    const int highest = DOSC.npoints[k] - step;
    if (DOSC.pretrig[k] > highest)
        DOSC.pretrig[k] = highest;
    // The lower bound is applied last, so it decides when the record is shorter than two steps.
    if (DOSC.pretrig[k] < step)
        DOSC.pretrig[k] = step;
    const double dt = DOSC.dt[k];
    SetLimits(FirstStrip(), CNFG_PRESAMPLE, highest * dt, step * dt, step * dt, DOSC.pretrig[k] * dt);
}

static void SetTimeBaseMode(int ctrlMode) {
    const int strip = FirstStrip();
    SetCtrlAttribute(strip, CNFG_dT, ATTR_CTRL_MODE, ctrlMode);
    SetCtrlAttribute(strip, CNFG_SAMPLE, ATTR_CTRL_MODE, ctrlMode);
    SetCtrlAttribute(strip, CNFG_PRESAMPLE, ATTR_CTRL_MODE, ctrlMode);
}

static void SetAllTimeLimits(void) {
    SetPeriodLimits();
    SetTimeLimits();
    SetPretrigLimits();
}

// Modes 0 and 3 make the three time controls editable; mode 1 shows them only and fixes the
// pre-trigger at 16.
void UpdateTimeBase(void) {
    const int k = TimeSlot();
    switch (DOSC.mode) {
    case 0:
    case 3:
        SetTimeBaseMode(VAL_HOT);
        SetAllTimeLimits();
        break;
    case 1:
        SetTimeBaseMode(VAL_INDICATOR);
        DOSC.pretrig[k] = 16;
        SetAllTimeLimits();
        break;
    case 2:
        // Mode 2 sets fixed values (20 ns, 1024 points, 16 pre-trigger samples) without touching
        // the controls.
        DOSC.dt[k] = 2e-8;
        DOSC.npoints[k] = 1024;
        DOSC.pretrig[k] = 16;
        break;
    default:
        break;
    }
}

int TimeCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommitOrRightClick(event))
        return 0;
    const int k = TimeSlot();
    double value = 0;
    GetCtrlVal(panel, control, &value);
    // The knob panel edits a copy in KnobValue. Only for the period does it point at DOSC.dt
    // itself.
    double *cell = &KnobValue;
    if (control == CNFG_SAMPLE) {
        // Rounds to whole 1024-sample blocks, at least one. Example: 25 µs at 10 ns gives 2.44,
        // rounded to 2 blocks, so 2048 points and 20.48 µs shown.
        const long blocks = std::lround(value / (DOSC.dt[k] * 1024));
        DOSC.npoints[k] = static_cast<int>(blocks > 1 ? blocks : 1) * 1024;
        SetCtrlVal(panel, control, DOSC.npoints[k] * DOSC.dt[k]);
        // A shorter record must refit the pre-trigger.
        SetPretrigLimits();
    } else if (control == CNFG_dT) {
        if (SingleInput() && !Stroboscopic()) {
            DOSC.dt[k] = k5ns;
        } else {
            // Rounds to a multiple of 10 ns; a result of 0 becomes 10 ns. Examples: 27 ns gives 30
            // ns, 3 ns gives 10 ns.
            DOSC.dt[k] = static_cast<double>(std::lround(value / k10ns)) * k10ns;
            if (DOSC.dt[k] < k5ns)
                DOSC.dt[k] = k10ns;
        }
        SetCtrlVal(panel, control, DOSC.dt[k]);
        // A new period moves the limits of both the record length and the pre-trigger, which are
        // shown in seconds.
        SetTimeLimits();
        SetPretrigLimits();
        cell = &DOSC.dt[k];
    } else if (control == CNFG_PRESAMPLE) {
        // Rounds to a multiple of 16 samples without clamping. Example: 1 µs at 10 ns gives 6.25,
        // rounded to 6, so 96 samples and 0.96 µs shown.
        DOSC.pretrig[k] = static_cast<int>(std::lround(value / (DOSC.dt[k] * 16))) * 16;
        SetCtrlVal(panel, control, DOSC.pretrig[k] * DOSC.dt[k]);
    }
    if (cell == &KnobValue)
        KnobValue = value;
    ShowKnobPanel(panel, control, cell);
    gpSet();
    // ChangeFlag marks the settings changed; the modules get the new time base later, not here.
    ChangeFlag = 1;
    return 0;
}

// --- Trigger source, level, slope, sync line -----------------------------------------

int FillSyncSourceList(void) {
    const int strip = FirstStrip();
    ClearListCtrl(strip, CNFG_SYNHRO);
    // Item values encode the source kind: 700 the program, 600 + j a module's "Запуск" input, 500
    // + i TTL line i, and 0 to nSel - 1 a selected channel. FillSyncList decodes them by value /
    // 100.
    InsertListItem(strip, CNFG_SYNHRO, -1, "Программа", 700);
    for (int i = 0; i < DOSC.nOpen; ++i) {
        const InstrumentRec *rec = OpenInstrument(i);
        if (!Usable(rec))
            continue;
        // j is the first selected channel of the module; a module with no selected channel gets no
        // "Запуск" item.
        for (int j = 0; j < DOSC.nSel; ++j) {
            if (ChannelInstrument(SelChannel(j)) != rec)
                continue;
            const std::string label =
                RecordTextUtf8(rec->displayName, sizeof rec->displayName) + "\"Запуск\"";
            InsertListItem(strip, CNFG_SYNHRO, -1, label.c_str(), 600 + j);
            break;
        }
    }
    for (int i = 0; i < 8; ++i) {
        char label[8];
        std::snprintf(label, sizeof label, "TTL%i", i);
        InsertListItem(strip, CNFG_SYNHRO, -1, label, 500 + i);
    }
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        InsertListItem(strip, CNFG_SYNHRO, -1, RecordTextUtf8(ch->name, sizeof ch->name).c_str(), j);
    }
    SetCtrlVal(strip, CNFG_SYNHRO, DOSC.trigSource);
    return 0;
}

void ShowSlope(int panel) {
    // The button that selects the stored slope goes behind; the other one,
    // which shows that slope, comes to the front.
    const bool falling = DOSC.slope == 1;
    SetCtrlAttribute(panel, falling ? CNFG_FALL : CNFG_RISE, ATTR_ZPLANE_POSITION, 1);
    SetCtrlAttribute(panel, falling ? CNFG_RISE : CNFG_FALL, ATTR_ZPLANE_POSITION, 0);
}

// Limits of the trigger level from the range of the channel that is the source.
// A source index left from a larger selection takes channel 0, the channel the
// trigger routing then makes the master.
static void SetLevelLimits(int strip) {
    const ChannelRec *source = SelChannel(DOSC.trigSource < DOSC.nSel ? DOSC.trigSource : 0);
    if (source == nullptr)
        return;
    // The level runs over ±range in 244 steps, r / 122 each.
    const double r = RangeVolts(source->range);
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_MIN_VALUE, -r);
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_MAX_VALUE, r);
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_INCR_VALUE, r / 122);
    // The negated test also resets a NaN level to 0, not just one outside the range.
    if (!(std::fabs(DOSC.trigLevel) <= r))
        DOSC.trigLevel = 0;
    SetCtrlVal(strip, CNFG_LEVEL, DOSC.trigLevel);
}

void FillSyncList(void) {
    const int strip = FirstStrip();
    const int source = DOSC.trigSource;
    // Only values 0 to 99 are channel sources; only these show level and slope.
    const bool channelSource = source >= 0 && source < 100;
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_VISIBLE, channelSource ? 1 : 0);
    SetCtrlAttribute(strip, CNFG_RISE, ATTR_VISIBLE, channelSource ? 1 : 0);
    SetCtrlAttribute(strip, CNFG_FALL, ATTR_VISIBLE, channelSource ? 1 : 0);
    // The pre-trigger is hidden only for the program source 700.
    SetCtrlAttribute(strip, CNFG_PRESAMPLE, ATTR_VISIBLE, source != 700 ? 1 : 0);
    if (channelSource) {
        SetLevelLimits(strip);
        ShowSlope(strip);
        ChangeFlag = 1;
    }

    // Module-start sources (class 6) drop "Внешний" (60), and TTL sources (class 5) drop the TTL
    // lines (50 + i). Example: source 503 leaves only "Внешний"; a channel source leaves all nine
    // lines.
    const int sourceClass = source / 100;
    ClearListCtrl(strip, CNFG_SYNHROLINE);
    if (sourceClass != 6)
        InsertListItem(strip, CNFG_SYNHROLINE, -1, "Внешний", 60);
    if (sourceClass != 5) {
        for (int i = 0; i < 8; ++i) {
            char label[8];
            std::snprintf(label, sizeof label, "TTL%i", i);
            InsertListItem(strip, CNFG_SYNHROLINE, -1, label, 50 + i);
        }
    }
    SetCtrlVal(strip, CNFG_SYNHROLINE, DOSC.syncLine);
    ChangeFlag = 1;
}

int SynhroCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    // The list value goes straight into trigSource, and the sync controls are then refilled for
    // it.
    GetCtrlVal(panel, control, &DOSC.trigSource);
    FillSyncList();
    return 0;
}

int SLCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    GetCtrlVal(panel, control, &DOSC.syncLine);
    ChangeFlag = 1;
    return 0;
}

int SlopeCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    // slope 1 means falling and 0 rising; ShowSlope reads it the same way.
    DOSC.slope = control == CNFG_FALL ? 1 : 0;
    ShowSlope(panel);
    ChangeFlag = 1;
    return 0;
}

int FiltrCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    GetCtrlVal(panel, control, &DOSC.trigFilter);
    ChangeFlag = 1;
    return 0;
}

int LevelCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommitOrRightClick(event))
        return 0;
    GetCtrlVal(panel, control, &DOSC.trigLevel);
    ShowKnobPanel(panel, control, &DOSC.trigLevel);
    ChangeFlag = 1;
    return 0;
}

// --- Reference frequency ---------------------------------------------------------------

static void TellReferenceSource(const InstrumentRec *rec, int source) {
    if (!Usable(rec))
        return;
    Status = zorvex_ConfigGenerator(rec->session, source);
    if (Status < 0)
        errMsg(rec->session, "zorvex_ConfigGenerator");
}

int GenerCallback(int panel, int control, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    int index = -1;
    int value = 0;
    GetCtrlIndex(panel, control, &index);
    if (index < 0 || GetValueFromIndex(panel, control, index, &value) < 0)
        return 0;
    // The list index, not the value, is stored, and FillGenList restores it by index; the value
    // then depends on the list order built there.
    DOSC.genSourceIdx = index;
    // Values below 10 (0 internal, 2 external) go to every module. Otherwise every module gets 2
    // and open module value % 10 gets 1. Example: 21 makes open module 1 the source.
    if (value < 10) {
        for (int i = 0; i < DOSC.nOpen; ++i)
            TellReferenceSource(OpenInstrument(i), value);
    } else {
        for (int i = 0; i < DOSC.nOpen; ++i)
            TellReferenceSource(OpenInstrument(i), 2);
        TellReferenceSource(OpenInstrument(value % 10), 1);
    }
    return 0;
}

void FillGenList(void) {
    const int strip = FirstStrip();
    ClearListCtrl(strip, CNFG_GENER);
    InsertListItem(strip, CNFG_GENER, -1, "Внутрен.", 0);
    InsertListItem(strip, CNFG_GENER, -1, "Внешн.", 2);
    for (int i = 0; i < DOSC.nOpen; ++i) {
        const InstrumentRec *rec = OpenInstrument(i);
        if (Usable(rec))
            InsertListItem(strip, CNFG_GENER, -1,
                           RecordTextUtf8(rec->displayName, sizeof rec->displayName).c_str(), 20 + i);
    }
    SetCtrlIndex(strip, CNFG_GENER, DOSC.genSourceIdx);
    // Refilling the list also sends the restored source to the modules again.
    GenerCallback(strip, CNFG_GENER, EVENT_COMMIT, nullptr, 0, 0);
}

// --- Generator form --------------------------------------------------------------------

void ShowGeneratorForm(int strip) {
    // genForm above 1 shows GNRT_GUM and GNRT_GT.
    const int twoLevels = DOSC.genForm > 1 ? 1 : 0;
    SetCtrlAttribute(strip, GNRT_GUM, ATTR_VISIBLE, twoLevels);
    SetCtrlAttribute(strip, GNRT_GT, ATTR_VISIBLE, twoLevels);
}

int GFORMACallback(int, int, int event, void *, int, int) {
    if (!IsCommit(event))
        return 0;
    const int strip = SecondStrip();
    // The form is read from the second strip of the current mode, not from the panel passed in.
    if (GetCtrlVal(strip, GNRT_GFORMA, &DOSC.genForm) < 0)
        return 0;
    ShowGeneratorForm(strip);
    return 0;
}

const UilCallbackEntry kSettingsStripsCallbacks[] = {
    {"SynhroCallback", SynhroCallback, nullptr, nullptr}, {"SLCallback", SLCallback, nullptr, nullptr},
    {"SlopeCallback", SlopeCallback, nullptr, nullptr},   {"FiltrCallback", FiltrCallback, nullptr, nullptr},
    {"LevelCallback", LevelCallback, nullptr, nullptr},   {"TimeCallback", TimeCallback, nullptr, nullptr},
    {"GenerCallback", GenerCallback, nullptr, nullptr},   {"GFORMACallback", GFORMACallback, nullptr, nullptr},
};
const int kSettingsStripsCallbackCount = sizeof kSettingsStripsCallbacks / sizeof kSettingsStripsCallbacks[0];
