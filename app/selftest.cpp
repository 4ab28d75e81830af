// Self-test of the open modules ("Самоконтроль") and the frequency meter MF.
#include "app/selftest.h"

#include <cstdio>
#include <string>

#include "app/config.h"
#include "app/telvik.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

// Wait message first, then the driver's report.
static char selfTestText[256];

static bool SessionUsable(const InstrumentRec *rec) { return rec && rec->session > 1; }

static void ShowWaitMessage(const InstrumentRec *rec)
{
    std::string name = RecordTextUtf8(rec->displayName, sizeof rec->displayName);
    std::snprintf(selfTestText, sizeof selfTestText, "Идет самоконтроль %s. Ждите...", name.c_str());
    SetCtrlVal(Panels[21], MSG_MSG, selfTestText);
    DisplayPanel(Panels[21]);
    ProcessDrawEvents();
}

// The driver's report says what was found; the error box follows only when the
// driver could not complete the test (any error but the self-test's own).
static void ReportSelfTest(const InstrumentRec *rec, ViStatus status)
{
    bool completed = status >= 0 || status == ZORVEX_ERROR_SELF_TEST;
    if (!completed) {
        if (TELVIK_TECHNOLOGICAL) UilStdoutWrite("\n\nСамоконтроль прерван.");
        errMsg(rec->session, "zorvex_self_test");
        return;
    }
    std::string report = DriverTextUtf8(selfTestText);
    if (TELVIK_TECHNOLOGICAL)
        UilPrintf("\n\n%s", report.c_str());
    else
        MessagePopup(RecordTextUtf8(rec->displayName, sizeof rec->displayName).c_str(), report.c_str());
}

void SelfTest(void *)
{
    // Testing a module resets it; not while a record is being taken.
    if (RunFlag) return;
    for (int i = 0; i < DOSC.nOpen; ++i) {
        InstrumentRec *rec = OpenInstrument(i);
        if (!SessionUsable(rec)) continue;
        if (!ConfirmPopup(RecordTextUtf8(rec->displayName, sizeof rec->displayName).c_str(),
                          "Произвести самоконтроль?"))
            continue;
        ShowWaitMessage(rec);
        ViInt16 result = 0;  // the driver's fault count; the report already names the faults
        Status = zorvex_self_test(rec->session, &result, selfTestText);
        ReportSelfTest(rec, Status);
        HidePanel(Panels[21]);
    }
}

void mnuMeasFreq(int, int, void *, int)
{
    DisplayPanel(MfPanel);
}

static bool MeasureChannel(const ChannelRec *ch)
{
    const InstrumentRec *rec = ChannelInstrument(ch);
    if (!SessionUsable(rec)) return true;
    SetWaitCursor(1);
    if (ConfigOSC() < 0) {
        SetWaitCursor(0);
        return false;
    }
    double upper = 0.0;
    int fast = 0;
    GetCtrlVal(MfPanel, MF_FMAX, &upper);
    GetCtrlVal(MfPanel, MF_FAST, &fast);
    double frequency = 0.0;
    Status = zorvex_MeasureF(rec->session, static_cast<ViInt16>(ch->input), static_cast<ViInt16>(ch->sub),
                             upper, static_cast<ViInt16>(fast), &frequency);
    SetWaitCursor(0);
    if (Status < 0) {
        errMsg(rec->session, "zorvex_MeasureF");
        return false;
    }
    SetCtrlVal(MfPanel, MF_F, frequency);
    return true;
}

int mfMeasF(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Configuring for a measurement would change the modules under a running record.
    if (RunFlag) return 0;
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch && ch->active && !MeasureChannel(ch)) break;
    }
    return 0;
}

int mfClose(int panel, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) HidePanel(panel);
    return 0;
}

const UilCallbackEntry kSelfTestCallbacks[] = {
    {"mnuMeasFreq", nullptr, nullptr, mnuMeasFreq},
    {"mfMeasF", mfMeasF, nullptr, nullptr},
    {"mfClose", mfClose, nullptr, nullptr},
};
const int kSelfTestCallbackCount = sizeof kSelfTestCallbacks / sizeof kSelfTestCallbacks[0];
