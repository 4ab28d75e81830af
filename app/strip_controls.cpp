// What the operator's actions on a channel strip do, the cursor markers of the
// strips, and the knob panel RCH.
#include "app/strip_controls.h"

#include <cmath>
#include <cstdio>

#include "app/telvik.h"
#include "display/gp.h"
#include "techmode/test.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

// ArmCallback writes this cell only when the knob's target control has no callback; otherwise the
// control's own callback decides what is stored.
double KnobValue = 0.0;

// The knob's target: the control it drives and the setting behind it.
static int knobPanel = 0;
static int knobControl = 0;
// Null means the knob drives nothing. ArmCallback then ignores commits, and it sets this back to
// null when the target control no longer exists.
static double *knobCell = nullptr;

static constexpr int kWhite = 0xFFFFFF;
// The knob panel's top goes this many pixels above the pointer, at the pointer's x.
static constexpr int kKnobAbovePointer = 135;

// A right click counts as an action so that the offset control can reach ShowKnobPanel, which
// opens the knob only while the right button is down.
static bool ActsOn(int event) { return event == EVENT_COMMIT || event == EVENT_RIGHT_CLICK; }

// The strip's title is its channel's index in selChannels; -1 when it names none.
static int StripChannelIndex(int panel)
{
    char title[64] = {};
    // BuildStrip writes the strip's title as the decimal index j. A failed read, text that is not
    // a number, or an index outside 0..nSel-1 all give -1.
    if (GetPanelAttribute(panel, ATTR_TITLE, title) < 0) return -1;
    int index = -1;
    if (std::sscanf(title, "%i", &index) != 1 || index < 0 || index >= DOSC.nSel) return -1;
    return index;
}

static void SetImpedance(int panel, ChannelRec *ch, int control)
{
    // OB_RES_50 and OB_RES_1 are stacked, and the one at z-plane 0 is the one seen. A click on the
    // seen 50 Ohm button asks for impedance 1. Whatever ImpedanceOnRange allows for the range
    // decides which button is brought forward, so the button seen matches the record. Nothing is
    // sent to the module here.
    ch->impedance = ImpedanceOnRange(control == OB_RES_50 ? 1 : 0, ch->range);
    SetCtrlAttribute(panel, ch->impedance ? OB_RES_1 : OB_RES_50, ATTR_ZPLANE_POSITION, 0);
    ChangeFlag = 1;
}

// The coupling goes to the module at once, with the rest of the input's set-up.
static int SetCoupling(int panel, ChannelRec *ch, int control)
{
    // Coupling uses the same stacked pair: a click on OB_MODE_O stores 0 and brings OB_MODE_C
    // forward.
    ch->coupling = control == OB_MODE_O ? 0 : 1;
    SetCtrlAttribute(panel, ch->coupling == 0 ? OB_MODE_C : OB_MODE_O, ATTR_ZPLANE_POSITION, 0);
    // Whatever the module answers, the record now differs from the module, so the
    // next configuration must send it.
    ChangeFlag = 1;
    const InstrumentRec *rec = ChannelInstrument(ch);
    // Sessions 0 and 1 get nothing sent; only the record and ChangeFlag change.
    if (!rec || rec->session <= 1) return 0;
    Status = zorvex_ConfigInput(rec->session, static_cast<ViInt16>(ch->input), static_cast<ViInt16>(ch->sub), 1,
                                static_cast<ViInt16>(ch->coupling), static_cast<ViInt16>(ch->range), ch->offset,
                                static_cast<ViInt16>(ch->impedance));
    if (Status < 0) {
        errMsg(rec->session, "zorvex_ConfigInput");
        return -1;
    }
    return 0;
}

int InputCallback(int panel, int control, int event, void *, int, int)
{
    if (!ActsOn(event)) return 0;
    int index = StripChannelIndex(panel);
    // Every action needs a strip whose title names a selected channel; otherwise it is ignored.
    ChannelRec *ch = SelChannel(index);
    if (!ch) return 0;
    switch (control) {
    case OB_RES_50:
    case OB_RES_1:
        SetImpedance(panel, ch, control);
        return 0;
    case OB_MODE_O:
    case OB_MODE_C:
        return SetCoupling(panel, ch, control);
    case OB_GRAFIC: {
        int shown = 1;
        GetCtrlVal(panel, control, &shown);
        ch->show = shown ? 1 : 0;
        gpRefresh();
        ChangeFlag = 1;
        return 0;
    }
    case OB_OFFSET:
        // The value is stored before the knob opens, so the knob starts from the control's current
        // value and its cell is ch->offset itself.
        GetCtrlVal(panel, control, &ch->offset);
        ShowKnobPanel(panel, OB_OFFSET, &ch->offset);
        ChangeFlag = 1;
        return 0;
    default:
        return 0;
    }
}

// Limits of the trigger level follow the range of the channel that triggers.
static void FollowTriggerRange(int index, double volts)
{
    // Only the channel that is the trigger source moves the level limits.
    if (DOSC.trigSource != index) return;
    // A level that is NaN or outside ±volts is reset to 0 V, so the control never holds a value
    // past its new limits.
    if (std::isnan(DOSC.trigLevel) || std::fabs(DOSC.trigLevel) > volts) DOSC.trigLevel = 0.0;
    // Mode 2 has no CNFG strip to update; only the stored level is corrected.
    if (DOSC.mode == 2) return;
    int strip = Panels[DOSC.mode];
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_MIN_VALUE, -volts);
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_MAX_VALUE, volts);
    // The level steps in 1/122 of the range, e.g. 5 V gives about 0.041 V per step.
    SetCtrlAttribute(strip, CNFG_LEVEL, ATTR_INCR_VALUE, volts / 122.0);
    SetCtrlVal(strip, CNFG_LEVEL, DOSC.trigLevel);
}

int RangeCallback(int panel, int control, int event, void *, int, int)
{
    if (!ActsOn(event)) return 0;
    int index = StripChannelIndex(panel);
    ChannelRec *ch = SelChannel(index);
    if (!ch) return 0;
    int range = ch->range;
    // If the read fails, range keeps the channel's current value; an index outside 0..kRanges-1
    // changes nothing.
    GetCtrlVal(panel, control, &range);
    if (range < 0 || range >= kRanges) return 0;
    ch->range = range;
    ch->offset = 0.0;
    // A new range always starts with offset 0 and impedance 1.
    ch->impedance = 1;
    double volts = diapU[range];
    FollowTriggerRange(index, volts);
    if (DOSC.mode != 2) {
        SetCtrlAttribute(panel, OB_OFFSET, ATTR_MIN_VALUE, -volts);
        SetCtrlAttribute(panel, OB_OFFSET, ATTR_MAX_VALUE, volts);
        // The offset steps in 1/2048 of the range, the same step BuildStrip uses: 5 V gives about
        // 0.00244 V.
        SetCtrlAttribute(panel, OB_OFFSET, ATTR_INCR_VALUE, volts / 2048.0);
        SetCtrlVal(panel, OB_OFFSET, 0.0);
        // This brings the 1 MOhm button forward to match the impedance 1 set above.
        SetCtrlAttribute(panel, OB_RES_1, ATTR_ZPLANE_POSITION, 0);
    } else if (TELVIK_TECHNOLOGICAL) {
        setKoeff(index);
    }
    gpSet();
    ChangeFlag = 1;
    return 0;
}

static int NameButton(void) { return DOSC.mode == 2 ? KOB_NAME : OB_NAME; }

int ColorCallback(int panel, int control, int event, void *, int, int)
{
    if (!ActsOn(event)) return 0;
    ChannelRec *ch = SelChannel(StripChannelIndex(panel));
    if (!ch) return 0;
    int colour = ch->colour;
    GetCtrlVal(panel, control, &colour);
    // Only the low 24 bits are kept as the colour.
    ch->colour = colour & 0xFFFFFF;
    // The active channel's name is white text on its own colour; the other channels' names are
    // drawn in their colour.
    SetCtrlAttribute(panel, NameButton(), ATTR_TEXT_COLOR, ch->active ? kWhite : ch->colour);
    SetCtrlAttribute(panel, NameButton(), ATTR_ON_COLOR, ch->colour);
    if (DOSC.mode != 2) SetCtrlAttribute(panel, OB_LINE, ATTR_TEXT_COLOR, ch->colour);
    gpRefreshAct();
    return 0;
}

int NameCallback(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int nameButton = NameButton();
    for (int i = 0; i < DOSC.nSel; ++i) {
        ChannelRec *ch = SelChannel(i);
        if (!ch) continue;
        // Exactly one channel, the one whose strip was clicked, becomes active. If no strip
        // matches, activeChannel keeps its old value.
        ch->active = ch->strip == panel ? 1 : 0;
        SetCtrlVal(ch->strip, nameButton, ch->active);
        // In mode 1 only the active channel's trace is shown.
        if (DOSC.mode == 1) ch->show = ch->active;
        if (DOSC.mode != 2) SetCtrlVal(ch->strip, OB_GRAFIC, ch->show);
        SetCtrlAttribute(ch->strip, nameButton, ATTR_TEXT_COLOR, ch->active ? kWhite : ch->colour);
        if (ch->active) DOSC.activeChannel = i;
    }
    if (DOSC.mode == 1) {
        const InstrumentRec *rec = ChannelInstrument(SelChannel(DOSC.activeChannel));
        // In mode 1, choosing a channel resets the module behind the new active channel.
        if (rec && rec->session > 1) zorvex_reset(rec->session);
    }
    gpActiv(0, 0, EVENT_COMMIT, nullptr, 0, 0);
    ChangeFlag = 1;
    return 0;
}

int SetCurCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int pressed = 0;
    GetCtrlVal(panel, control, &pressed);
    bool blue = control == OB_BCUR;
    for (int i = 0; i < DOSC.nSel; ++i) {
        ChannelRec *ch = SelChannel(i);
        if (!ch) continue;
        bool clicked = ch->strip == panel;
        // Only the clicked strip can own the cursor, and only while its button is pressed; every
        // other strip loses it.
        int owner = clicked ? (pressed ? 1 : 0) : 0;
        (blue ? ch->blueCursorOwner : ch->redCursorOwner) = owner;
        SetCtrlVal(ch->strip, control, owner);
        // "+" stays on the clicked strip's button even when it is released, marking the strip last
        // chosen.
        SetCtrlAttribute(ch->strip, control, ATTR_ON_TEXT, clicked ? "+" : "");
    }
    return 0;
}

void xyCursor(int cursor, int on)
{
    if (DOSC.mode == 2) return;   // KOB strips have no markers
    int marker = cursor == 0 ? OB_TEXTMSG : OB_TEXTMSG_2;
    for (int i = 0; i < DOSC.nSel; ++i)
        if (const ChannelRec *ch = SelChannel(i))
            SetCtrlAttribute(ch->strip, marker, ATTR_DIMMED, on ? 0 : 1);
}

void ShowKnobPanel(int panel, int control, double *cell)
{
    int pointerPanel = 0, x = 0, y = 0, left = 0, right = 0, keys = 0;
    // The knob opens only if the pointer state can be read and the right button is down at this
    // moment.
    if (GetGlobalMouseState(&pointerPanel, &x, &y, &left, &right, &keys) < 0 || !right) return;

    double minimum = 0, maximum = 0, increment = 0;
    int precision = 0, format = 0;
    // The knob takes over the target's limits, step, precision and format, so each knob step
    // matches a step of the control.
    GetCtrlAttribute(panel, control, ATTR_PRECISION, &precision);
    GetCtrlAttribute(panel, control, ATTR_FORMAT, &format);
    GetCtrlAttribute(panel, control, ATTR_MIN_VALUE, &minimum);
    GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &maximum);
    GetCtrlAttribute(panel, control, ATTR_INCR_VALUE, &increment);
    SetCtrlAttribute(RchPanel, RCH_RYCHAG, ATTR_MIN_VALUE, minimum);
    SetCtrlAttribute(RchPanel, RCH_RYCHAG, ATTR_MAX_VALUE, maximum);
    SetCtrlAttribute(RchPanel, RCH_RYCHAG, ATTR_INCR_VALUE, increment);
    SetCtrlAttribute(RchPanel, RCH_RYCHAG, ATTR_PRECISION, precision);
    SetCtrlAttribute(RchPanel, RCH_RYCHAG, ATTR_FORMAT, format);
    SetCtrlVal(RchPanel, RCH_RYCHAG, *cell);

    // The target is remembered for ArmCallback until the next ShowKnobPanel call or until the
    // target disappears.
    knobPanel = panel;
    knobControl = control;
    knobCell = cell;
    SetPanelPos(RchPanel, y - kKnobAbovePointer, x);
    DisplayPanel(RchPanel);
}

// A knob step is a commit of the target control: the control's own callback
// stores the value, applies its rounding and limits and marks the settings changed.
int ArmCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || !knobCell) return 0;
    double value = 0.0;
    GetCtrlVal(panel, control, &value);
    // A failed set means the target control no longer exists.
    if (SetCtrlVal(knobPanel, knobControl, value) < 0) {
        // The target went with a rebuild of the strips; the knob has nothing to drive.
        knobCell = nullptr;
        HidePanel(panel);
        return 0;
    }
    void *function = nullptr;
    void *data = nullptr;
    // The target's own callback and callback data are fetched and called with EVENT_COMMIT, so a
    // knob step takes the same path as the operator's commit. For OB_OFFSET that path calls
    // ShowKnobPanel again, which reopens the knob only while the right button is down.
    GetCtrlAttribute(knobPanel, knobControl, ATTR_CALLBACK_FUNCTION_POINTER, &function);
    GetCtrlAttribute(knobPanel, knobControl, ATTR_CALLBACK_DATA, &data);
    if (auto callback = reinterpret_cast<CtrlCallbackPtr>(function))
        callback(knobPanel, knobControl, EVENT_COMMIT, data, 0, 0);
    else
        *knobCell = value;
    // Redrawing now lets the control's new value be seen while the knob is turned.
    ProcessDrawEvents();
    return 0;
}

int ArmPCallback(int panel, int event, void *, int, int)
{
    // The knob closes as soon as it loses focus.
    if (event == EVENT_LOST_FOCUS) HidePanel(panel);
    return 0;
}

// Names are bound from telvik.uir. Control callbacks go in the second field and panel callbacks,
// such as ArmPCallback, in the third.
const UilCallbackEntry kStripControlsCallbacks[] = {
    {"InputCallback", InputCallback, nullptr, nullptr},
    {"RangeCallback", RangeCallback, nullptr, nullptr},
    {"ColorCallback", ColorCallback, nullptr, nullptr},
    {"NameCallback", NameCallback, nullptr, nullptr},
    {"SetCurCallback", SetCurCallback, nullptr, nullptr},
    {"ArmCallback", ArmCallback, nullptr, nullptr},
    {"ArmPCallback", nullptr, ArmPCallback, nullptr},
};
const int kStripControlsCallbackCount = sizeof kStripControlsCallbacks / sizeof kStripControlsCallbacks[0];
