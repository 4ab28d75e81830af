// The calibration loop (technological mode).
#include "app/cal_loop.h"

#include <string>

#include "app/telvik.h"
#include "techmode/test.h"
#include "ui/telvik_uir.h"

static constexpr int kCalibration3 = 2;
static constexpr int kLastRange = kRanges - 1;
static const char kQuestionTitle[] = "Сообщение оператору";
static const char kQuestion[] = "\nЗавершить калибровку?";

// The range the run starts from and the ring of the technological strip that shows it.
static void StartRange(int kind, const ChannelRec *ch, int *range, int *ring)
{
    if (kind == kCalibration3) {
        *range = 8;
        *ring = KOB_DIAPAZON_3;
    } else if (ch->sub == 1) {
        *range = 7;
        *ring = KOB_DIAPAZON_2;
    } else {
        *range = 0;
        *ring = KOB_DIAPAZON;
    }
}

// The strip follows every range the loop sets: that range in the visible ring
// and that range's coefficients in the fields.
static void SetRange(ChannelRec *ch, int i, int ring, int range)
{
    ch->range = range;
    if (SelChannel(i) == ch) ShowStripRange(i, ring);
}

// The loop always ends with the start button up and the wait cursor off.
static void EndLoop(void)
{
    SetToolButton(kToolRun, 0);
    SetWaitCursor(0);
}

// Calibrates one channel over its ranges; false when the program is shutting down.
// *droveStripGenerator is set once a calibration has run on the module whose
// generator the strip CLBR adjusts.
static bool CalibrateChannel(int i, int kind, bool *droveStripGenerator)
{
    ChannelRec *ch = SelChannel(i);
    int start, ring;
    StartRange(kind, ch, &start, &ring);
    char text[256] = "";
    for (int j = CycleFlag ? start : ch->range;
         RunFlag && !ExitFlag && (CycleFlag ? j <= kLastRange : j == ch->range); ++j) {
        SetRange(ch, i, ring, j);
        const InstrumentRec *rec = ChannelInstrument(ch);
        const ViSession session = rec ? rec->session : 0;
        if (DrivesStripGenerator(ch)) *droveStripGenerator = true;
        Status = zorvex_Calibration(session, static_cast<short>(i), text);
        if (Status >= 0) continue;
        if (ExitFlag) return false;
        // A released "Запуск" or a module closed meanwhile is a stop, not a failure to ask about.
        if (!RunFlag || SelChannel(i) != ch || !ChannelInstrument(ch) || ChannelInstrument(ch)->session != session)
            return true;
        if (ConfirmPopup(kQuestionTitle, (std::string(text) + kQuestion).c_str()))
            return true;
    }
    return true;
}

// The operator edition only steps the ranges by the same rule.
static void StepRanges(int i, int kind)
{
    ChannelRec *ch = SelChannel(i);
    int start, ring;
    StartRange(kind, ch, &start, &ring);
    for (int j = CycleFlag ? start : ch->range; CycleFlag ? j <= kLastRange : j == ch->range; ++j)
        SetRange(ch, i, ring, j);
}

void Cal_Tst(void *)
{
    int kind = 0;
    GetCtrlVal(Panels[20], PP_RING, &kind);
    bool droveStripGenerator = false;
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (!ch || !ch->active) continue;
        if (!TELVIK_TECHNOLOGICAL) {
            StepRanges(i, kind);
        } else if (!CalibrateChannel(i, kind, &droveStripGenerator)) {
            RunFlag = 0;
            EndLoop();
            return;
        }
    }
    RunFlag = 0;
    // The calibrations drove the strip's generator: it goes back to what the
    // strip shows. A run ended by a change of mode leaves it as that mode's
    // reset left it.
    if (droveStripGenerator && DOSC.mode == 2) GeneratorToStrip(Panels[2]);
    EndLoop();
}
