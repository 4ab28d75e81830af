// Main window layout and the main toolbar.
#include "app/mainwin.h"

#include <algorithm>

#include "app/acquire.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "techmode/test.h"
#include "ui/telvik_uir.h"

// Four buttons, each put on a toolbar of its own by BuildToolbars; the EEPROM button gets a
// callback only in the technological build and is otherwise inserted with nullptr.
ToolItem pTools[kMainTools] = {
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, TELVIK_TECHNOLOGICAL ? WriteECallback : nullptr, "EEPROM", "buttons/eprom.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, CicklOSCallback, "Цикл", "buttons/cikl.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, ZapuskOSCallback, "Запуск", "buttons/trigg.ico"},
    {0, 0, 0, 0, VAL_TB_TOGGLE_BUTTON, ConfigCallback, "Конфигурация", "buttons/cnfg.ico"},
};

// These flags alias the buttons' value fields, so a value written by SetToolButton or
// Toolbar_GetItemVal is read through the flag, and a write to the flag changes the button's stored
// state.
int &CycleFlag = pTools[kToolCycle].value;
int &RunFlag = pTools[kToolRun].value;
int &ConfigFlag = pTools[kToolConfig].value;

static constexpr int kStripHeight = 20;

// The operating mode as an index of the per-mode tables (a damaged settings file
// can bring any number).
static int ModeIndex(void)
{
    // A value of 7 gives 3 and -2 gives 0, so Panels[mode] and Panels[10 + mode] stay within their
    // four slots.
    return std::clamp(static_cast<int>(DOSC.mode), 0, 3);
}

void SetToolButton(int item, int value)
{
    if (item < 0 || item >= kMainTools)
        return;
    pTools[item].value = value;
    // Toolbar 0 means not built (after ResetMainToolbar or a failed Toolbar_New), so only the
    // stored value changes; BuildToolbars shows it when the toolbar is made.
    if (pTools[item].toolbar > 0)
        Toolbar_SetItemVal(pTools[item].toolbar, 1, value);
}

void ResetMainToolbar(void)
{
    for (ToolItem &t : pTools) {
        t.toolbar = t.panel = t.ctrl = 0;
        t.value = 0;
    }
}

static bool ShownInMode(int item, int mode)
{
    switch (item) {
    // EEPROM is shown only in mode 2 and Cycle in every mode but 1; a toolbar not shown is still
    // built and keeps its value.
    case kToolEeprom: return mode == 2;
    case kToolCycle: return mode != 1;
    default: return true;
    }
}

int BuildToolbars(void)
{
    Panels[8] = LoadPanel(Panels[7], "telvik.uir", ARM1);
    if (Panels[8] < 0)
        return -1;
    int mode = ModeIndex();
    for (int i = 0; i < kMainTools; ++i) {
        ToolItem &t = pTools[i];
        t.toolbar = t.panel = t.ctrl = 0;
        int toolbar = 0;
        // On failure the slot stays zeroed, so later SetToolButton calls only record the value.
        if (Toolbar_New(Panels[8], 0, "", i, 0, 1, 0, &toolbar) < 0)
            continue;
        t.toolbar = toolbar;
        Toolbar_InsertItem(toolbar, 0, t.kind, 1, t.description, VAL_TB_CALL_FUNCTION, 0, t.callback, nullptr,
                           t.image);
        Toolbar_GetCtrlFromDescription(toolbar, t.description, &t.panel, &t.ctrl);
        if (ShownInMode(i, mode)) {
            Toolbar_SetItemVal(toolbar, 1, t.value);
            Toolbar_Display(toolbar);
        }
    }
    DisplayPanel(Panels[8]);
    return 0;
}

int ConfigCallback(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2)
{
    (void)position;
    (void)event;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    // The toggle state goes straight into ConfigFlag, and the window is laid out again only when
    // channels are selected.
    Toolbar_GetItemVal(toolbar, 1, &ConfigFlag);
    if (DOSC.nSel != 0)
        PanelCallback(MainPanel, EVENT_PANEL_SIZE, nullptr, 0, 0);
    return 0;
}

static void LayOut(void)
{
    int height = 0, width = 0;
    GetPanelAttribute(MainPanel, ATTR_HEIGHT, &height);
    GetPanelAttribute(MainPanel, ATTR_WIDTH, &width);
    if (DOSC.nSel <= 0) {
        HidePanel(Panels[8]);
        gpSize(MainPanel);
        return;
    }
    int mode = ModeIndex();
    int n = std::min(static_cast<int>(DOSC.nSel), 4);
    int f = (mode == 1 || mode == 3) ? 1 : 0;
    // With n = 2 selected channels, mode 1 gives 20 * (2 + 2 + 3) = 140 and mode 0 gives 20 * 5 =
    // 100.
    int ppHeight = kStripHeight * (n + 2 * f + 3);
    int pp = Panels[20], xy = Panels[9];
    SetPanelAttribute(pp, ATTR_TOP, height - ppHeight);
    SetPanelAttribute(pp, ATTR_HEIGHT, ppHeight);
    SetPanelAttribute(Panels[8], ATTR_TOP, height - 156);
    SetPanelAttribute(Panels[mode], ATTR_TOP, kStripHeight * n + 23);
    SetPanelAttribute(Panels[10 + mode], ATTR_TOP, kStripHeight * n + 60);
    SetPanelAttribute(pp, ATTR_WIDTH, width - 30);
    SetPanelAttribute(xy, ATTR_HEIGHT, kStripHeight * n);
    SetPanelAttribute(xy, ATTR_WIDTH, width - 30);
    // The xy panel is at most four strips high, so a fifth selected channel needs the vertical
    // scroll bar.
    SetPanelAttribute(xy, ATTR_SCROLL_BARS, DOSC.nSel <= 4 ? VAL_NO_SCROLL_BARS : VAL_VERT_SCROLL_BAR);
    DisplayPanel(Panels[8]);
    DisplayPanel(Panels[mode]);
    DisplayPanel(xy);
    DisplayPanel(Panels[10 + mode]);
    gpSize(MainPanel);
}

int PanelCallback(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    (void)panel;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_CLOSE)
        QuitApp();
    else if (event == EVENT_PANEL_SIZE)
        LayOut();
    return 0;
}

const UilCallbackEntry kMainwinCallbacks[] = {
    {"PanelCallback", nullptr, PanelCallback, nullptr},
};
// The number of entries, taken from the array's size so it follows any entry added.
const int kMainwinCallbackCount = sizeof kMainwinCallbacks / sizeof kMainwinCallbacks[0];
