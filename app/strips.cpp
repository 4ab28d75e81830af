// Channel strips and their sample buffers.
#include "app/strips.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/mainwin.h"
#include "app/selection.h"
#include "app/settings_strips.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "techmode/test.h"
#include "ui/telvik_uir.h"

static constexpr int kStripHeight = 20;
static constexpr int kFirstRange = 7;      // 5 V, for a channel never set up
static constexpr int kCalibration3 = 2;    // calibration kind "Калибровка 3"
static constexpr int kCalibration3Range = 8;

long SampleBufferSize(void)
{
    long factor = DOSC.chanMode == 2 ? 1 : 2;
    return factor * std::max(0, static_cast<int>(DOSC.maxRamK)) * 1024L;
}

static void ListSelectedChannels(void)
{
    int si = Panels[5];
    ClearListCtrl(si, SI_LISTSV);
    DOSC.nSel = 0;
    for (int c = 0; c < DOSC.nChan; ++c) {
        ChannelRec *ch = AllChannel(c);
        if (!ch || ch->selected == 0)
            continue;
        DOSC.selChannels[DOSC.nSel++] = RefOf(ch);
        InstrumentRec *rec = ChannelInstrument(ch);
        InsertListItem(si, SI_LISTSV, -1,
                       ListItemText(rec ? rec->session : 0, RecordTextUtf8(ch->name, sizeof ch->name)).c_str(), 0);
    }
}

// Every buffer of the previous building goes, and with it every slot that named one.
static void ReleaseBuffers(void)
{
    for (auto &module : DOSC.inputs)
        for (InputState &in : module)
            for (DoscRef &slot : in.buf)
                FreeSampleBuffer(slot);
    FreeAllSampleBuffers();
}

static void RebuildContainer(void)
{
    if (Panels[9] > 0)
        DiscardPanel(Panels[9]);
    Panels[9] = 0;
    if (DOSC.nSel > 0) {
        int xy = LoadPanel(Panels[20], "telvik.uir", XY);
        Panels[9] = xy > 0 ? xy : 0;
    }
}

// Range ring of a technological strip; returns the ring shown.
static int SetUpCalibrationRange(int strip, ChannelRec *ch)
{
    SetCtrlAttribute(strip, KOB_DIAPAZON, ATTR_VISIBLE, 0);
    SetCtrlAttribute(strip, KOB_DIAPAZON_2, ATTR_VISIBLE, 0);
    SetCtrlAttribute(strip, KOB_DIAPAZON_3, ATTR_VISIBLE, 0);
    int kind = 0;
    GetCtrlVal(Panels[20], PP_RING, &kind);
    int ring;
    if (kind == kCalibration3) {
        ch->range = kCalibration3Range;
        ring = KOB_DIAPAZON_3;
    } else {
        if (ch->initialised == 0)
            ch->range = kFirstRange;
        ring = ch->sub == 0 ? KOB_DIAPAZON : KOB_DIAPAZON_2;
    }
    SetCtrlAttribute(strip, ring, ATTR_VISIBLE, 1);
    return ring;
}

static int SetUpRange(int strip, ChannelRec *ch)
{
    SetCtrlAttribute(strip, ch->sub == 0 ? OB_DIAPAZON_2 : OB_DIAPAZON, ATTR_VISIBLE, 0);
    if (ch->initialised == 0)
        ch->range = kFirstRange;
    return ch->sub == 0 ? OB_DIAPAZON : OB_DIAPAZON_2;
}

// Controls of an OB strip that drive the module: coupling, impedance, offset; cursor owners,
// trace switch, colour line and readout labels.
static void SetUpInputControls(int strip, ChannelRec *ch, int j, bool noSession)
{
    int coupling = ch->coupling == 0 ? OB_MODE_C : OB_MODE_O;
    int impedance = ch->impedance == 0 ? OB_RES_50 : OB_RES_1;
    SetCtrlAttribute(strip, coupling, ATTR_ZPLANE_POSITION, 0);
    SetCtrlAttribute(strip, impedance, ATTR_ZPLANE_POSITION, 0);

    // The offset shown is the offset the module gets: one outside the range is brought inside.
    double u = diapU[ch->range];
    ch->offset = std::clamp(ch->offset, -u, u);
    SetCtrlAttribute(strip, OB_OFFSET, ATTR_MIN_VALUE, -u);
    SetCtrlAttribute(strip, OB_OFFSET, ATTR_MAX_VALUE, u);
    SetCtrlAttribute(strip, OB_OFFSET, ATTR_INCR_VALUE, u * 0.00048828125);
    SetCtrlVal(strip, OB_OFFSET, ch->offset);
    if (noSession) {
        SetCtrlAttribute(strip, coupling, ATTR_DIMMED, 1);
        SetCtrlAttribute(strip, impedance, ATTR_DIMMED, 1);
        SetCtrlAttribute(strip, OB_OFFSET, ATTR_DIMMED, 1);
    }

    ch->redCursorOwner = ch->blueCursorOwner = ch->active ? 1 : 0;
    SetCtrlVal(strip, OB_RCUR, ch->redCursorOwner);
    SetCtrlVal(strip, OB_BCUR, ch->blueCursorOwner);
    SetCtrlAttribute(strip, OB_RCUR, ATTR_ON_TEXT, ch->active ? "+" : "");
    SetCtrlAttribute(strip, OB_BCUR, ATTR_ON_TEXT, ch->active ? "+" : "");
    SetCtrlVal(strip, OB_GRAFIC, ch->show);
    SetCtrlAttribute(strip, OB_LINE, ATTR_TEXT_COLOR, ch->colour);

    char label[16];
    std::snprintf(label, sizeof label, "Y%i", j + 1);
    SetCtrlAttribute(strip, OB_Y1, ATTR_LABEL_TEXT, label);
    SetCtrlAttribute(strip, OB_Y2, ATTR_LABEL_TEXT, label);
    std::snprintf(label, sizeof label, "dY%i", j + 1);
    SetCtrlAttribute(strip, OB_dY, ATTR_LABEL_TEXT, label);
}

static void BuildStrip(int j, ChannelRec *ch)
{
    int mode = DOSC.mode;
    bool calibration = mode == 2;
    InputState *in = ChannelInput(ch);
    long samples = SampleBufferSize();
    if (in)
        in->buf[ch->sub] = samples > 0 ? NewSampleBuffer(static_cast<size_t>(samples)) : 0;

    int strip = LoadPanel(Panels[9], "telvik.uir", calibration ? KOB : OB);
    ch->strip = strip > 0 ? strip : 0;
    if (strip <= 0)
        return;
    char title[16];
    std::snprintf(title, sizeof title, "%i", j);
    SetPanelAttribute(strip, ATTR_TITLE, title);
    SetPanelAttribute(strip, ATTR_TOP, kStripHeight * j);

    DOSC.activeChannel = 0;
    ch->active = j == 0 ? 1 : 0;
    int nameButton = calibration ? KOB_NAME : OB_NAME;
    SetCtrlVal(strip, nameButton, ch->active);

    // A damaged settings file can bring any range index; the strip and the module get a valid one.
    ch->range = std::clamp(static_cast<int>(ch->range), 0, kRanges - 1);
    int ring = calibration ? SetUpCalibrationRange(strip, ch) : SetUpRange(strip, ch);
    SetCtrlVal(strip, ring, ch->range);
    InstrumentRec *rec = ChannelInstrument(ch);
    bool noSession = !rec || rec->session == 0;
    if (noSession)
        SetCtrlAttribute(strip, ring, ATTR_DIMMED, 1);
    // A channel never set up starts on 1 MOhm, on whichever strip it first gets; a
    // range above 5 V (the calibration kind's or a settings file's) takes 1 MOhm.
    if (ch->initialised == 0)
        ch->impedance = 1;
    ch->impedance = ImpedanceOnRange(ch->impedance, ch->range);

    std::string name = RecordTextUtf8(ch->name, sizeof ch->name);
    SetCtrlAttribute(strip, nameButton, ATTR_TEXT_COLOR, ch->active ? 0xFFFFFF : ch->colour);
    SetCtrlAttribute(strip, nameButton, ATTR_ON_COLOR, ch->colour);
    SetCtrlAttribute(strip, nameButton, ATTR_ON_TEXT, name.c_str());
    SetCtrlAttribute(strip, nameButton, ATTR_OFF_TEXT, name.c_str());
    SetCtrlVal(strip, calibration ? KOB_COLOR : OB_COLOR, ch->colour);

    ch->show = mode == 1 ? ch->active : 1;
    if (!calibration)
        SetUpInputControls(strip, ch, j, noSession);
    else if (TELVIK_TECHNOLOGICAL)
        setKoeff(j);

    SetPanelAttribute(Panels[9], ATTR_HEIGHT, kStripHeight * std::min(static_cast<int>(DOSC.nSel), 4));
    DisplayPanel(strip);
    ch->initialised = 1;
}

// The acquisition strip of the mode follows the new set of channels.
static void RefreshAcquisitionStrip(void)
{
    int mode = DOSC.mode;
    if (mode == 0 || mode == 1 || mode == 3) {
        FillSyncSourceList();
        FillSyncList();
        FillGenList();
        DOSC.slope = DOSC.slope == 1 ? 1 : 0;
        ShowSlope(Panels[mode]);
        ChangeFlag = 1;
        SetCtrlVal(Panels[mode], CNFG_FILTR, static_cast<int>(DOSC.trigFilter));
        if (mode == 3) {
            int gnrt = Panels[13];
            // Form 0 is the level form, as the configuration takes it.
            SetCtrlVal(gnrt, GNRT_GFORMA, DOSC.genForm == 0 ? 1 : static_cast<int>(DOSC.genForm));
            SetCtrlVal(gnrt, GNRT_GT, DOSC.genPeriod);
            SetCtrlVal(gnrt, GNRT_GUP, DOSC.genHigh);
            SetCtrlVal(gnrt, GNRT_GUM, DOSC.genLow);
            ShowGeneratorForm(gnrt);
        }
    } else if (mode == 2 && TELVIK_TECHNOLOGICAL && Panels[2] > 0) {
        GDiapCallback(Panels[2], CLBR_DIAPAZON, EVENT_VAL_CHANGED, nullptr, 0, 0);
        SetCtrlVal(Panels[2], CLBR_SRAM, static_cast<int>(DOSC.maxRamK));
    }
    SetToolButton(kToolConfig, 1);
}

int BuildChannelStrips(void)
{
    ListSelectedChannels();
    ReleaseBuffers();
    RebuildContainer();
    if (Panels[9] > 0)
        for (int j = 0; j < DOSC.nSel; ++j)
            if (ChannelRec *ch = SelChannel(j))
                BuildStrip(j, ch);
    if (DOSC.nSel > 0)
        RefreshAcquisitionStrip();
    UpdateTimeBase();
    gpSet();
    // With no channel left the traces on the graph drew buffers that are gone.
    if (DOSC.nSel == 0)
        gpDelete();
    PanelCallback(MainPanel, EVENT_PANEL_SIZE, nullptr, 0, 0);
    return 0;
}
