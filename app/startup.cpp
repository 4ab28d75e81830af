// Start-up, main loop, shutdown, the error box and the shared close handler.
#include "app/startup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "app/discovery.h"
#include "app/mainwin.h"
#include "app/telvik.h"
#include "display/fft.h"
#include "display/gp.h"
#include "ident/startup_ident.h"
#include "platform/analysis/analysis.h"
#include "platform/sys/cp1251.h"
#include "platform/sys/files.h"
#include "platform/visa/visa.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

int Panels[kPanelSlots];
int MainPanel;
int MainMenuBar;
int AboutPanel;
int MfPanel;
int RchPanel;

int ExitFlag;
int ChangeFlag;
int32_t Status;

static const char kPanelFile[] = "telvik.uir";

// The longest composed error text, in bytes of Windows-1251 (one byte per character).
static constexpr size_t kErrorTextMax = 255;

void ResetFrameState(void)
{
    FreeAllSampleBuffers();
    DOSC = DOSC_default;
    std::memset(Panels, 0, sizeof Panels);
    MainPanel = MainMenuBar = AboutPanel = MfPanel = RchPanel = 0;
    ExitFlag = ChangeFlag = 0;
    Status = 0;
    ResetMainToolbar();
}

// Loads one panel into *handle; false when the load failed.
static bool Load(int parent, int panelId, int *handle)
{
    *handle = LoadPanel(parent, kPanelFile, panelId);
    return *handle >= 0;
}

static bool LoadMainPanels(void)
{
    if (!Load(0, P, &MainPanel) || !Load(MainPanel, PP, &Panels[20]) || !Load(Panels[20], CNFG, &Panels[0]))
        return false;
    Panels[1] = Panels[3] = Panels[0];
    if (!Load(0, MF, &MfPanel))
        return false;
    Init_FFT();   // without it the spectrum window is unavailable; start-up goes on
    if (TELVIK_TECHNOLOGICAL && !Load(Panels[20], CLBR, &Panels[2]))
        return false;
    if (!Load(Panels[20], PUST, &Panels[10]) || !Load(Panels[20], STRB, &Panels[11]))
        return false;
    Panels[12] = Panels[10];
    if (!Load(Panels[20], GNRT, &Panels[13]) || !Load(Panels[20], XY, &Panels[9]) || !Load(0, SI, &Panels[5]))
        return false;
    MainMenuBar = LoadMenuBar(MainPanel, kPanelFile, MOSCR);
    return MainMenuBar >= 0;
}

static void SetRussianTexts(void)
{
    SetPanelAttribute(MainPanel, ATTR_TITLE, "ТЕЛВИК");
    SetCtrlAttribute(Panels[20], PP_TXTRUS, ATTR_VISIBLE, 1);
    SetCtrlAttribute(Panels[0], CNFG_TXTRUS, ATTR_VISIBLE, 1);
    SetCtrlAttribute(Panels[11], STRB_TXTRUS, ATTR_VISIBLE, 1);
    int si = Panels[5];
    SetPanelAttribute(si, ATTR_TITLE, "Выбор инструмента ТЕЛВИК");
    SetCtrlAttribute(si, SI_TXTRUS1, ATTR_VISIBLE, 1);
    SetCtrlAttribute(si, SI_TXTRUS2, ATTR_VISIBLE, 1);
    SetCtrlAttribute(si, SI_REGIM, ATTR_LABEL_TEXT, "Режим осциллографа");
    ClearListCtrl(si, SI_REGIM);
    InsertListItem(si, SI_REGIM, 0, "Одноканальный 1", 0);
    InsertListItem(si, SI_REGIM, 1, "Одноканальный 2", 1);
    InsertListItem(si, SI_REGIM, 2, "Двухканальный", 2);
}

static bool LoadDialogs(void)
{
    if (!Load(0, ABOUT, &AboutPanel) || !Load(0, RCH, &RchPanel) || !Load(0, MSG, &Panels[21]))
        return false;
    SetPanelAttribute(AboutPanel, ATTR_TITLE, "Версии");
    SetCtrlAttribute(AboutPanel, ABOUT_SOFT_VERSION, ATTR_LABEL_TEXT, "Версия панели");
    SetCtrlAttribute(AboutPanel, ABOUT_DRVR_VERSION, ATTR_LABEL_TEXT, "Версия драйвера");
    return true;
}

int StartUp(void)
{
    // A save past the file-size limit fails like one to a full disk and is
    // reported; the signal would end the program and leave the save unfinished.
    IgnoreFileSizeSignal();
    // The kept transform plans are checked in the background while the
    // operator sets up, so that the first spectrum can use them.
    AnalysisPreparePlans();
    if (!UilIsPanelFileRegistered(kPanelFile))
        UilRegisterEmbeddedPanelFiles();
    if (RegisterAllCallbacks() < 0)
        return -1;
    if (!LoadMainPanels())
        return -1;
    SetRussianTexts();
    if (!TELVIK_TECHNOLOGICAL) {
        DiscardMenuItem(MainMenuBar, MOSCR_REGIM_CLBR);
        DiscardMenuItem(MainMenuBar, MOSCR_REGIM_GNRT);
    }
    if (!LoadDialogs())
        return -1;

    gpNew(MainPanel);
    if (BuildToolbars() != 0)
        return -1;
    DisplayPanel(Panels[7]);

    DOSC = DOSC_default;
    // New items leave the ring on its first one: it is to show the program's channel mode.
    SetCtrlVal(Panels[5], SI_REGIM, static_cast<int>(DOSC.chanMode));
    FindInstruments();
    SetToolButton(kToolConfig, 1);
    ChangeFlag = 1;
    gpSet();
    PanelCallback(MainPanel, EVENT_PANEL_SIZE, nullptr, 0, 0);
    DisplayPanel(MainPanel);
    IdentifyVerificationLibrary(AboutPanel);
    if (DOSC.nFound != 0)
        DisplayPanel(Panels[5]);
    return 0;
}

void MainLoop(void)
{
    ProcessSystemEvents();
    while (ExitFlag == 0) {
        ProcessSystemEvents();
        // Sleeps until input arrives or an event source is due; the flag
        // changes only inside event processing, so nothing is missed.
        if (ExitFlag == 0)
            UilWaitForEvents(UIL_WAIT_FOREVER);
    }
}

int WinMain(void *instance, void *prevInstance, char *cmdLine, int showCmd)
{
    (void)instance;
    (void)prevInstance;
    (void)cmdLine;
    (void)showCmd;
    if (StartUp() < 0)
        return -1;
    MainLoop();
    Delete_FFT();
    return 0;
}

// Frees the sample buffer of every selected channel, clearing its slot.
static void FreeSelectedBuffers(void)
{
    for (int j = 0; j < DOSC.nSel; ++j) {
        ChannelRec *ch = SelChannel(j);
        InputState *in = ChannelInput(ch);
        if (in && ch->sub >= 0 && ch->sub <= 1)
            FreeSampleBuffer(in->buf[ch->sub]);
    }
}

void QuitApp(void)
{
    ExitFlag = 1;
    ProcessSystemEvents();
    // A run still active here is suspended below this call in its own event
    // processing; it cannot clear RunFlag before we return. End it: release
    // "Запуск", and the loop stops at its next ExitFlag test.
    if (RunFlag != 0)
        SetToolButton(kToolRun, 0);
    for (int i = 0; i < DOSC.nOpen; ++i) {
        InstrumentRec *rec = OpenInstrument(i);
        if (rec && rec->session != 0) {
            zorvex_reset(rec->session);
            zorvex_close(rec->session);
        }
    }
    FreeSelectedBuffers();
    FreeAllSampleBuffers();
    QuitUserInterface(0);
}

// True when text is well-formed UTF-8 (ASCII included).
static bool IsUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size())
            return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

static std::string DriverTextCp1251(const char *text)
{
    std::string_view t = text ? std::string_view(text) : std::string_view();
    return IsUtf8(t) ? Utf8ToCp1251(t) : std::string(t);
}

std::string DriverTextUtf8(const char *text)
{
    std::string_view t = text ? std::string_view(text) : std::string_view();
    return IsUtf8(t) ? std::string(t) : Cp1251ToUtf8(t);
}

std::string RecordTextUtf8(const char *field, size_t size)
{
    return Cp1251ToUtf8(std::string_view(field, strnlen(field, size)));
}

void RecordTextSet(char *field, size_t size, const std::string &utf8)
{
    std::string bytes = Utf8ToCp1251(utf8);
    size_t n = std::min(bytes.size(), size - 1);
    std::memcpy(field, bytes.data(), n);
    std::memset(field + n, 0, size - n);
}

// Shows "<function>   <driver text for Status>" titled `title`; the driver is asked
// with `session`. The text is composed in Windows-1251, where a byte is a character,
// so the cut at kErrorTextMax never splits a character.
static void ShowDriverError(uint32_t session, const std::string &title, const char *functionName)
{
    ViChar text[256] = {};
    zorvex_error_message(session, Status, text);
    text[sizeof text - 1] = '\0';
    std::string message = Utf8ToCp1251(functionName ? functionName : "");
    message += "   ";
    message += DriverTextCp1251(text);
    if (message.size() > kErrorTextMax)
        message.resize(kErrorTextMax);
    MessagePopup(title.c_str(), Cp1251ToUtf8(message).c_str());
}

void errMsg(uint32_t session, const char *functionName)
{
    // Session 0 is no session: it names no instrument, even one listed open without one.
    for (int i = 0; i < DOSC.nOpen && session != 0; ++i) {
        const InstrumentRec *rec = OpenInstrument(i);
        if (rec && rec->session == session) {
            errMsgFor(rec, functionName);
            return;
        }
    }
    ShowDriverError(0, "TELVIK", functionName);
}

void errMsgFor(const InstrumentRec *rec, const char *functionName)
{
    if (!rec) {
        ShowDriverError(0, "TELVIK", functionName);
        return;
    }
    ShowDriverError(rec->session, RecordTextUtf8(rec->displayName, sizeof rec->displayName), functionName);
}

int ClosePanel(int panel, int event, void *callbackData, int eventData1, int eventData2)
{
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_CLOSE)
        HidePanel(panel);
    return 0;
}

void CloseAllInstrss(void)
{
    for (int j = 0; j < DOSC.nSel; ++j) {
        ChannelRec *ch = SelChannel(j);
        InputState *in = ChannelInput(ch);
        if (in && ch->sub >= 0 && ch->sub <= 1 && in->buf[ch->sub] != 0)
            FreeSampleBuffer(in->buf[ch->sub]);
    }
    for (int i = 0; i < DOSC.nOpen; ++i) {
        InstrumentRec *rec = OpenInstrument(i);
        if (rec) {
            viClose(rec->session);
            rec->session = 0;
        }
    }
    DOSC.nOpen = 0;
}

const UilCallbackEntry kStartupCallbacks[] = {
    {"ClosePanel", nullptr, ClosePanel, nullptr},
};
const int kStartupCallbackCount = sizeof kStartupCallbacks / sizeof kStartupCallbacks[0];
