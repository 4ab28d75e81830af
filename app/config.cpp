// Module configuration: channel mode, trigger routing, inputs, trigger and time
// base of every open module, and the built-in generator of the signal-generation
// mode, all from DOSC.
#include "app/config.h"

#include <cmath>

#include "app/telvik.h"
#include "platform/uil/uil.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

const double GenRanges[6] = {0.1, 0.25, 0.5, 1.0, 2.5, 5.0};

// Generator levels given to the driver; kept between calls, as a form that
// uses fewer levels leaves the rest as they were.
static double genLevels[4];

static bool Usable(const InstrumentRec *rec) { return rec != nullptr && rec->session > 1; }

static bool ChannelUsable(const ChannelRec *ch) {
    return ch != nullptr && ChannelInput(ch) != nullptr && Usable(ChannelInstrument(ch));
}

// Stores a driver result; a negative one is reported under the function's name.
static bool DriverOk(ViStatus status, const InstrumentRec *rec, const char *name) {
    Status = status;
    if (status < 0) {
        errMsg(rec->session, name);
        return false;
    }
    return true;
}

// The channel whose input carries the operator's trigger source: the source
// code modulo 100 when that is below nSel, else channel 0. So a channel source
// names its channel, a module's start line 600 + j channel j, a TTL line
// 500 + i channel i, and the program start (700) channel 0. A master whose
// module has no usable session could never be armed, so the first channel
// that has one takes its place; -1 when no selected channel has a usable session.
static int MasterChannelIndex(void) {
    const int source = DOSC.trigSource;
    int m = 0;
    if (source >= 0 && source % 100 < DOSC.nSel)
        m = source % 100;
    if (ChannelUsable(SelChannel(m)))
        return m;
    for (int j = 0; j < DOSC.nSel; ++j)
        if (ChannelUsable(SelChannel(j)))
            return j;
    return -1;
}

// Trigger routing: every input listens to the sync line; the master input gets
// the operator's source and slope and drives the sync line.
static void RouteTrigger(void) {
    const int syncLine = DOSC.syncLine;
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        InputState *inp = ChannelInput(ch);
        if (inp == nullptr)
            continue;
        inp->isTrigMaster = 0;
        if (!ChannelUsable(ch))
            continue;
        inp->started = 0;
        inp->trigSrcCode = static_cast<uint16_t>(syncLine / 10);
        inp->lineKind = 0;
        inp->slope = 0;
        inp->line = static_cast<uint16_t>(syncLine % 10);
    }

    const int m = MasterChannelIndex();
    if (m < 0)
        return;
    const ChannelRec *master = SelChannel(m);
    InputState *inp = ChannelInput(master);
    const int source = DOSC.trigSource;
    inp->isTrigMaster = 1;
    if (source >= 0 && source < 100)
        inp->trigSrcCode = static_cast<uint16_t>(master->sub + 1);
    else
        inp->trigSrcCode = static_cast<uint16_t>(source / 100);
    inp->lineKind = static_cast<uint16_t>(syncLine / 10 - 4);
    inp->slope = static_cast<uint16_t>(DOSC.slope);
    // The driver takes one line number: the TTL line a TTL source listens to,
    // otherwise the sync line the master drives. A TTL source is offered only
    // with the external sync line, which needs no number.
    if (source / 100 == 5)
        inp->line = static_cast<uint16_t>(source % 100);
    else
        inp->line = static_cast<uint16_t>(syncLine % 10);
}

// Generator set-up from the generation strip, sent to the first open module,
// which drives the generator. 0, -1 for levels in the wrong order, or the
// driver's negative status (reported).
static int ConfigGNRT(void) {
    if (DOSC.genForm == 0)
        DOSC.genForm = 1;
    const int strip = Panels[10 + 3];
    int output = 0;
    GetCtrlVal(strip, GNRT_GUM, &DOSC.genLow);
    GetCtrlVal(strip, GNRT_GUP, &DOSC.genHigh);
    GetCtrlVal(strip, GNRT_EXT, &output);
    if (DOSC.genForm > 1 && DOSC.genHigh <= DOSC.genLow) {
        MessagePopup("Ошибка задания параметров Ul, Uh", "Uh должен быть больше Ul");
        return -1;
    }
    GetCtrlVal(strip, GNRT_GT, &DOSC.genPeriod);

    const double peak = std::fmax(std::fabs(DOSC.genHigh), std::fabs(DOSC.genLow));
    int range = 5;
    for (int g = 0; g < 6; ++g) {
        if (peak <= GenRanges[g]) {
            range = g;
            break;
        }
    }
    switch (DOSC.genForm) {
    case 1:
        genLevels[0] = DOSC.genHigh;
        genLevels[1] = 0;
        break;
    case 2:
        genLevels[0] = DOSC.genLow;
        genLevels[1] = DOSC.genHigh;
        break;
    case 4:
        genLevels[0] = DOSC.genLow;
        genLevels[1] = 0;
        genLevels[2] = DOSC.genHigh;
        genLevels[3] = 0;
        break;
    default:
        break;
    }

    const InstrumentRec *gen = OpenInstrument(0);
    if (!Usable(gen))
        return 0;
    Status = zorvex_ConfigG(gen->session, static_cast<ViInt16>(range), static_cast<ViInt16>(output + 1),
                            static_cast<ViInt16>(DOSC.genForm), DOSC.genPeriod, genLevels);
    if (Status < 0) {
        errMsg(gen->session, "zorvex_ConfigG");
        return Status;
    }
    return 0;
}

// Channel mode of every open module with a usable session.
static bool ConfigModes(void) {
    for (int i = 0; i < DOSC.nOpen; ++i) {
        const InstrumentRec *rec = OpenInstrument(i);
        if (!Usable(rec))
            continue;
        if (!DriverOk(zorvex_ConfigMode(rec->session, static_cast<ViInt16>(DOSC.chanMode)), rec,
                      "zorvex_ConfigMode"))
            return false;
    }
    return true;
}

static bool ConfigInputOf(const ChannelRec *ch) {
    const InstrumentRec *rec = ChannelInstrument(ch);
    return DriverOk(zorvex_ConfigInput(rec->session, static_cast<ViInt16>(ch->input), static_cast<ViInt16>(ch->sub),
                                       1, static_cast<ViInt16>(ch->coupling), static_cast<ViInt16>(ch->range),
                                       ch->offset, static_cast<ViInt16>(ch->impedance)),
                    rec, "zorvex_ConfigInput");
}

static bool ConfigTriggerOf(const ChannelRec *ch) {
    const InstrumentRec *rec = ChannelInstrument(ch);
    const InputState *inp = ChannelInput(ch);
    return DriverOk(zorvex_ConfigTrigger(rec->session, static_cast<ViInt16>(ch->input),
                                         static_cast<ViInt16>(inp->trigSrcCode), DOSC.trigLevel,
                                         static_cast<ViInt16>(inp->slope), static_cast<ViInt16>(DOSC.trigFilter),
                                         static_cast<ViInt16>(inp->lineKind), static_cast<ViInt16>(inp->line)),
                    rec, "zorvex_ConfigTrigger");
}

static bool ConfigTimeOf(const ChannelRec *ch) {
    const InstrumentRec *rec = ChannelInstrument(ch);
    const int k = TimeSlot();
    return DriverOk(zorvex_ConfigTime(rec->session, static_cast<ViInt16>(ch->input), DOSC.dt[k],
                                      DOSC.npoints[k] / 1024, DOSC.pretrig[k]),
                    rec, "zorvex_ConfigTime");
}

static bool TimeBaseMode(void) { return DOSC.mode == 0 || DOSC.mode == 3; }

static void ClearStartedMarks(void) {
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        if (ChannelUsable(ch))
            ChannelInput(ch)->started = 0;
    }
}

int ConfigOSC(void) {
    if (DOSC.nSel == 0)
        return 0;
    if (DOSC.mode == 3) {
        const int result = ConfigGNRT();
        Status = result;
        if (result != 0)
            return result;
    }
    if (!ConfigModes())
        return -1;
    RouteTrigger();
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        if (!ChannelUsable(ch))
            continue;
        if (!ConfigInputOf(ch))
            return -1;
        InputState *inp = ChannelInput(ch);
        if (inp->started)
            continue;
        if (!ConfigTriggerOf(ch))
            return -1;
        if (TimeBaseMode() && !ConfigTimeOf(ch))
            return -1;
        inp->started = 1;
    }
    ClearStartedMarks();
    ChangeFlag = 0;
    return 0;
}

int ConfigStrob(void) {
    if (DOSC.nSel == 0)
        return 0;
    if (DOSC.mode == 3) {
        const int result = ConfigGNRT();
        Status = result;
        if (result != 0)
            return result;
    }
    for (int i = 0; i < DOSC.nOpen; ++i) {
        const InstrumentRec *rec = OpenInstrument(i);
        if (!Usable(rec))
            continue;
        DOSC.chanMode = 2;
        if (!DriverOk(zorvex_ConfigMode(rec->session, 2), rec, "zorvex_ConfigMode"))
            return -1;
    }
    RouteTrigger();
    // The measurement needs the active channel's module: without a usable
    // session there is nothing to measure, and the start must not pass as done.
    const ChannelRec *ch = SelChannel(DOSC.activeChannel);
    if (!ChannelUsable(ch))
        return -1;
    if (!ConfigInputOf(ch) || !ConfigTriggerOf(ch))
        return -1;
    if (TimeBaseMode() && !ConfigTimeOf(ch))
        return -1;
    ChannelInput(ch)->started = 0;
    ChangeFlag = 0;
    return 0;
}
