// The selection dialog and the relinking of the working lists.
#include "app/selection.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/discovery.h"
#include "app/menu.h"
#include "app/strips.h"
#include "app/telvik.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

// Colours of the channels of the modules at found positions 0 to 2, entry
// position * 4 + input * 2 + sub-channel.
static const int ChannelColors[12] = {
    0x800000, 0xFF0000, 0x008000, 0x00FF00,
    0x000080, 0x0000FF, 0x800080, 0xFF00FF,
    0x008080, 0x00FFFF, 0x800080, 0xFF00FF,
};

static constexpr int kGreyItem = 0xA0A0A0;
static constexpr int kBlackItem = 0x000000;

// Picks the colour by found position, input and sub-channel; a negative position counts as
// position 0. Example: position 4, input 1, sub 0 gives row 4 % 3 = 1 and entry 1 * 4 + 1 * 2 + 0
// = 6.
int ChannelColour(int foundPosition, int input, int sub)
{
    // The table covers three modules; further modules repeat its rows.
    int row = (foundPosition < 0 ? 0 : foundPosition) % 3;
    // Masking input and sub with 1 keeps the entry inside the four entries of its row, whatever
    // values the caller passes.
    return ChannelColors[row * 4 + (input & 1) * 2 + (sub & 1)];
}

// List item text: the item colour escape (grey for a module without a usable session) and the text.
std::string ListItemText(uint32_t session, const std::string &text)
{
    char escape[16];
    // The escape is ESC, "fg" and six hex digits, ten bytes with the terminator, so the 16-byte
    // buffer always holds it. Only session 1 gets the grey item colour; sessions 0 and above 1 are
    // black.
    std::snprintf(escape, sizeof escape, "\033fg%06X", session == 1 ? kGreyItem : kBlackItem);
    return escape + text;
}

// Appends one channel at allChannels[nChan] and links it to its module and input state. Its
// SI_LISTV item is inserted in the same step, so list index and allChannels index stay equal;
// OpenV relies on this when it maps the list index straight to AllChannel. nChan is raised last,
// so the slot written is the new one.
static void LinkChannel(InstrumentRec *rec, int pos, int input, int sub)
{
    ChannelRec *ch = &DOSC.channels[pos][input][sub];
    InputState *in = &DOSC.inputs[pos][input];
    DOSC.allChannels[DOSC.nChan] = RefOf(ch);
    ch->instr = RefOf(rec);
    ch->inp = RefOf(in);
    ch->input = input;
    ch->sub = sub;
    // The buffers stay owned by the strip building, which frees them all when it runs next.
    in->buf[0] = in->buf[1] = 0;
    ch->colour = ChannelColour(pos, input, sub);
    char name[sizeof ch->name];
    // Example: sub 0, input 0, intf 1, mainframeLA 0, slot 5 gives "OB1 (1,0,5)". Each number is
    // cut to 16 bits before printing.
    std::snprintf(name, sizeof name, "%s%d (%u,%u,%u)", sub == 0 ? "OB" : "CB", input + 1,
                  static_cast<unsigned>(uint16_t(rec->intf)), static_cast<unsigned>(uint16_t(rec->mainframeLA)),
                  static_cast<unsigned>(uint16_t(rec->slot)));
    RecordTextSet(ch->name, sizeof ch->name, name);
    InsertListItem(Panels[5], SI_LISTV, -1, ListItemText(rec->session, name).c_str(), 0);
    ++DOSC.nChan;
}

// Rebuilds the working lists from DOSC.instruments. SI_LISTSI items follow openList order, so
// CloseI can map the list index straight to OpenInstrument.
int setOSC(void)
{
    int si = Panels[5];
    ClearListCtrl(si, SI_LISTSI);
    DOSC.nOpen = 0;
    DOSC.maxRamK = 0;
    // nFound is capped at kMaxInstruments, so foundList and openList never run past their ends.
    int found = std::min(static_cast<int>(DOSC.nFound), kMaxInstruments);
    for (int i = 0; i < found; ++i) {
        InstrumentRec *rec = &DOSC.instruments[i];
        // Each found module records its found position, even when it is closed and left out of
        // openList.
        rec->index = static_cast<int16_t>(i);
        DOSC.foundList[i] = RefOf(rec);
        if (rec->isOpen == 0)
            continue;
        InsertListItem(si, SI_LISTSI, -1,
                       ListItemText(rec->session, RecordTextUtf8(rec->displayName, sizeof rec->displayName)).c_str(), 0);
        // maxRamK ends as the largest memory of the open modules, or 0 when none is open.
        // SetTimeLimits takes the record-length maximum from it.
        if (rec->ramK > DOSC.maxRamK)
            DOSC.maxRamK = rec->ramK;
        DOSC.openList[DOSC.nOpen++] = RefOf(rec);
    }

    ClearListCtrl(si, SI_LISTV);
    DOSC.nChan = 0;
    for (int m = 0; m < DOSC.nOpen; ++m) {
        InstrumentRec *rec = OpenInstrument(m);
        int pos = InstrumentPosition(rec);
        // Only sessions above 1 get the driver call; for sessions 0 and 1 the channels are linked
        // without touching the module.
        if (rec->session > 1) {
            Status = zorvex_ConfigMode(rec->session, static_cast<ViInt16>(DOSC.chanMode));
            if (Status < 0)
                errMsg(rec->session, "zorvex_ConfigMode");
        }
        for (int input = 0; input < 2; ++input) {
            // chanMode 0 or 1 links only that input and 2 links both. Example: chanMode 1 gives
            // two channels per open module, chanMode 2 gives four.
            if (input != DOSC.chanMode && DOSC.chanMode != 2)
                continue;
            for (int sub = 0; sub < 2; ++sub)
                LinkChannel(rec, pos, input, sub);
        }
    }
    BuildChannelStrips();
    return 0;
}

// --- Instrument buttons ------------------------------------------------------------------

static int CurrentIndex(int control)
{
    // -1 when the list has no current item or the query fails; each caller checks the record it
    // gets for null.
    int index = -1;
    if (GetCtrlIndex(Panels[5], control, &index) < 0)
        return -1;
    return index;
}

// Opens one found module; false when the opening was refused or failed.
static bool OpenModule(InstrumentRec *rec)
{
    // Only a module without a session is initialised. A module with any session, including 1, is
    // marked open without a driver call.
    if (rec->session == 0 && InitInstrument(rec) != 0)
        return false;
    rec->isOpen = 1;
    return true;
}

static void CloseModule(InstrumentRec *rec)
{
    // Only sessions above 1 are closed and reset to 0; a module with session 1 keeps it and is
    // only marked closed.
    if (rec->session > 1) {
        zorvex_close(rec->session);
        rec->session = 0;
    }
    rec->isOpen = 0;
    DoscRef ref = RefOf(rec);
    // Its channels are deselected so that no selection is left pointing at a closed module.
    for (int c = 0; c < DOSC.nChan; ++c) {
        ChannelRec *ch = AllChannel(c);
        if (ch && ch->instr == ref)
            ch->selected = 0;
    }
}

int OpenListI(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    for (int i = 0; i < DOSC.nFound; ++i)
        if (InstrumentRec *rec = FoundInstrument(i))
            OpenModule(rec);
    // The failure of any single module is not reported here; the modules that did open are applied
    // together.
    ApplyMode(nullptr);
    return 0;
}

int OpenI(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    InstrumentRec *rec = FoundInstrument(CurrentIndex(SI_LISTI));
    if (!rec || !OpenModule(rec))
        return 0;
    ApplyMode(nullptr);
    return 0;
}

int CloseListI(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // CloseModule changes neither nOpen nor openList, so this loop visits every open module.
    for (int i = 0; i < DOSC.nOpen; ++i)
        if (InstrumentRec *rec = OpenInstrument(i))
            CloseModule(rec);
    ApplyMode(nullptr);
    return 0;
}

int CloseI(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    InstrumentRec *rec = OpenInstrument(CurrentIndex(SI_LISTSI));
    if (!rec)
        return 0;
    CloseModule(rec);
    ApplyMode(nullptr);
    return 0;
}

// --- Channel buttons -----------------------------------------------------------------------

// Deselects a channel and switches its sub-channel off in its module. When the module
// refuses, the channel stays selected (it is still on in the module) and false is returned.
static bool DeselectChannel(ChannelRec *ch)
{
    // The flag is cleared first, so a channel without a usable module is simply deselected.
    ch->selected = 0;
    InstrumentRec *rec = ChannelInstrument(ch);
    if (!rec || rec->session <= 1)
        return true;
    // The fourth argument 0 switches the sub-channel off. Coupling, range, offset and impedance
    // are sent again from the channel record.
    Status = zorvex_ConfigInput(rec->session, static_cast<ViInt16>(ch->input), static_cast<ViInt16>(ch->sub), 0,
                                static_cast<ViInt16>(ch->coupling), static_cast<ViInt16>(ch->range), ch->offset,
                                static_cast<ViInt16>(ch->impedance));
    if (Status >= 0)
        return true;
    errMsg(rec->session, "zorvex_ConfigInput");
    ch->selected = 1;
    return false;
}

int OpenListV(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    ClearListCtrl(Panels[5], SI_LISTSV);
    for (int c = 0; c < DOSC.nChan; ++c)
        if (ChannelRec *ch = AllChannel(c))
            ch->selected = 1;
    BuildChannelStrips();
    return 0;
}

int OpenV(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    ChannelRec *ch = AllChannel(CurrentIndex(SI_LISTV));
    if (!ch)
        return 0;
    ch->selected = 1;
    BuildChannelStrips();
    return 0;
}

// A failed deselection still rebuilds the strips, so that the strips, the selected list
// and the buffers follow the selection as it now stands.
int CloseListV(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    int result = 0;
    // Stops at the first channel its module refuses and returns -1; the channels after it stay
    // selected.
    for (int j = 0; j < DOSC.nSel && result == 0; ++j)
        if (ChannelRec *ch = SelChannel(j))
            result = DeselectChannel(ch) ? 0 : -1;
    BuildChannelStrips();
    return result;
}

int CloseV(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    ChannelRec *ch = SelChannel(CurrentIndex(SI_LISTSV));
    if (!ch)
        return 0;
    int result = DeselectChannel(ch) ? 0 : -1;
    BuildChannelStrips();
    return result;
}

int RegimCallback(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    int value = 0;
    GetCtrlVal(panel, control, &value);
    // The control value is taken as the channel mode (0, 1 or 2, as setOSC reads it).
    DOSC.chanMode = value;
    ApplyMode(nullptr);
    return 0;
}

const UilCallbackEntry kSelectionCallbacks[] = {
    {"OpenListI", OpenListI, nullptr, nullptr},   {"OpenI", OpenI, nullptr, nullptr},
    {"CloseListI", CloseListI, nullptr, nullptr}, {"CloseI", CloseI, nullptr, nullptr},
    {"OpenListV", OpenListV, nullptr, nullptr},   {"OpenV", OpenV, nullptr, nullptr},
    {"CloseListV", CloseListV, nullptr, nullptr}, {"CloseV", CloseV, nullptr, nullptr},
    {"RegimCallback", RegimCallback, nullptr, nullptr},
};
const int kSelectionCallbackCount = sizeof kSelectionCallbacks / sizeof kSelectionCallbacks[0];
