// The pulse-parameters dialog PII and its result windows IMPULS.
#include "display/pulse_params.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "app/telvik.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "display/pelq_analys.h"
#include "platform/zorvex/zorvex.h"
#include "ui/gp_uir.h"

namespace {

// The dialog's settings, read when OK is pressed.
struct PulseSettings {
    int capacity = 1;   // PII_NUM
    int kind = 0;       // PII_IMP: 0 positive, 1 negative, 2 both
    double threshold = 1.0;  // PII_PU, volts
    short width = 3;    // PII_PT, samples
    int polarity = 0;   // PII_POL (own analysis only)
    double zero = 0.0;  // PII_OFF (own analysis only)
};

PulseSettings ReadSettings(bool own) {
    const int pii = Panels[23];
    PulseSettings s;
    GetCtrlVal(pii, PII_NUM, &s.capacity);
    GetCtrlVal(pii, PII_IMP, &s.kind);
    GetCtrlVal(pii, PII_PU, &s.threshold);
    GetCtrlVal(pii, PII_PT, &s.width);
    if (own) {
        GetCtrlVal(pii, PII_POL, &s.polarity);
        GetCtrlVal(pii, PII_OFF, &s.zero);
    }
    return s;
}

// The visible window of a channel's record: its first sample, its length
// (never past the buffer) and the time at which the graph draws that sample.
struct Window {
    const double *samples = nullptr;
    int count = 0;
    double dt = 0, t0 = 0;
};

Window VisibleWindow(const ChannelRec *ch) {
    Window w;
    w.dt = DOSC.dt[TimeSlot()];
    w.t0 = gpWindowStartTime();
    const double *buffer = ChannelSamples(ch);
    const long length = static_cast<long>(ChannelBufferLength(ch));
    if (buffer == nullptr || firstSample < 0 || firstSample >= length || visibleSamples <= 0)
        return w;
    w.samples = buffer + firstSample;
    w.count = static_cast<int>(std::min<long>(visibleSamples, length - firstSample));
    return w;
}

int DriverAnalysis(const PulseSettings &s, const Window &w, PulseRec *records) {
    ViInt32 count = s.capacity;
    const ViStatus status = zorvex_AnalizImpuls(s.kind, w.samples, w.count, w.t0, w.dt, w.dt * s.width, s.threshold,
                                                -s.threshold, records, &count);
    // A failed analysis leaves nothing to list, whatever the count says.
    if (status < 0)
        return 0;
    return std::clamp<int>(count, 0, s.capacity);
}

int OwnAnalysis(const PulseSettings &s, const Window &w, PulseRec *records) {
    return pelq_AnalysPulse(s.kind, s.polarity, w.samples, w.count, w.dt, w.t0, w.dt * s.width, s.zero, s.threshold,
                            records, s.capacity);
}

// Both paths: analyse the visible window of channel i, mark the pulses on
// the graph, then list them in a new result window (or say there are none).
void AnalyseChannel(int i, bool own) {
    ChannelRec *ch = SelChannel(i);
    if (ch == nullptr)
        return;
    const PulseSettings s = ReadSettings(own);
    if (s.capacity < 1)
        return;
    std::unique_ptr<PulseRec[]> records(new (std::nothrow) PulseRec[static_cast<size_t>(s.capacity)]());
    if (!records)
        return;
    const Window w = VisibleWindow(ch);
    int count = 0;
    if (w.samples != nullptr)
        count = own ? OwnAnalysis(s, w, records.get()) : DriverAnalysis(s, w, records.get());
    pelq_graphPulse(gpPanel, GP_GRAPH, w.samples, w.dt, w.t0, records.get(), count);
    const std::string title = "Параметры импульсов " + RecordTextUtf8(ch->name, sizeof ch->name);
    if (count == 0)
        MessagePopup(title.c_str(), "Импульсов не обнаружено.");
    else
        ListPulses(ch, title, records.get(), count);
}

}  // namespace

void ListPulses(ChannelRec *ch, const std::string &title, const PulseRec *records, int count) {
    const int panel = LoadPanel(0, "gp.uir", IMPULS);
    if (panel < 0)
        return;
    ch->pulsePanel = panel;
    SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
    SetCtrlAttribute(panel, IMPULS_TXTRUS, ATTR_VISIBLE, 1);
    char line[512];
    for (int j = 0; j < count; ++j) {
        const PulseRec &r = records[j];
        std::snprintf(line, sizeof line,
                      "\033p33r%i\033p90r%.4f\033p150r%.2e\033p210r%.2e\033p270r%.2e\033p330r%.2e\033p385r%.4f"
                      "\033p450r%.2e",
                      j + 1, r.amplitude, r.duration, r.start, r.rise, r.fall, r.overshootAmplitude, r.overshootTime);
        InsertListItem(panel, IMPULS_LIST, -1, line, j);
    }
    DisplayPanel(panel);
}

int ParamImpuls1(int i) {
    AnalyseChannel(i, false);
    return 0;
}

int ParamImpuls2(int i) {
    AnalyseChannel(i, true);
    return 0;
}

int PIICallback(int panel, int, int event, void *, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // The polarity control is shown only where the own analysis is wanted.
    int ownPath = 0;
    GetCtrlAttribute(panel, PII_POL, ATTR_VISIBLE, &ownPath);
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch == nullptr || !ch->active || !ch->show)
            continue;
        if (ownPath)
            ParamImpuls2(i);
        else
            ParamImpuls1(i);
    }
    HidePanel(panel);
    return 0;
}

int ClosePanelImp(int panel, int event, void *, int, int) {
    if (event == EVENT_CLOSE)
        HidePanel(panel);
    return 0;
}

int ClosePanelImpuls(int panel, int event, void *, int, int) {
    if (event == EVENT_CLOSE)
        DiscardPanel(panel);
    return 0;
}

const UilCallbackEntry kPulseParamsCallbacks[] = {
    {"PIICallback", PIICallback, nullptr, nullptr},
    {"ClosePanelImp", nullptr, ClosePanelImp, nullptr},
    {"ClosePanelImpuls", nullptr, ClosePanelImpuls, nullptr},
};
const int kPulseParamsCallbackCount = sizeof kPulseParamsCallbacks / sizeof kPulseParamsCallbacks[0];
