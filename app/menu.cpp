// The main menu MOSCR, the application of the operating and channel modes,
// the panel-settings and signal files, the versions dialog and help.
#include "app/menu.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "app/acquire.h"
#include "app/discovery.h"
#include "app/files.h"
#include "app/mainwin.h"
#include "app/selection.h"
#include "app/selftest.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "platform/sys/desktop_open.h"
#include "platform/sys/files.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

std::string RememberedPath;

static const char *const kModeNames[4] = {"Режим реального времени", "Стрбоскопический режим",
                                          "Технологический режим", "Генерация сигнала"};
static const char *const kChanModeTexts[3] = {"(Одноканальный 1) ", "(Одноканальный 2)", "(Двухканальный)"};
static const char kSoftwareVersion[] = "3.0.0";
static const char kReadErrorTitle[] = "Ошибка чтения из файла!";
static const char kWriteErrorTitle[] = "Ошибка записи в файл!";
static const char kBadPanelFile[] = "Данные в файле не соответствуют текущему состоянию панели.";

// --- Help -----------------------------------------------------------------------------

// How often a started opener is looked at: it ends when its viewer closes, or
// with a failure status when it found no viewer, however long it looked.
static constexpr double kOpenerPollSeconds = 0.2;
// How often the desktop's query for its HTML viewer is looked at while it
// runs: soon enough that its answer is acted on at once.
static constexpr double kQueryPollSeconds = 0.05;

// Nothing waits for the query, so the limit is generous: a few times the
// longest it takes on a loaded machine.
double HelpQuerySeconds = 5.0;

// An opener may take a few seconds to find a viewer or fail; once it found
// one it may stay as long as the viewer does, which says nothing of whether
// the guide is still in view. So a request is served by an opener started
// this long ago at most, and a later one starts an opener of its own. It is
// the opener's real age, timed on the system's clock, not on the interface
// clock, which need not follow real time (a simulated one runs ahead).
double HelpOpenerServesSeconds = 5.0;

struct HelpOpener {
    pid_t pid;
    bool viewerFound;   // started because a viewer was found, not to let the opener decide
    std::chrono::steady_clock::time_point started;
};

static std::vector<HelpOpener> RunningOpeners;      // started and not yet ended, the newest last
static std::optional<HtmlDefaultQuery> HelpQuery;   // the desktop being asked for its viewer
static std::string HelpQueryPath;                   // what the opener is to open once it answers
static int HelpSource;                              // the event source that looks at them, 0 none

static std::string HelpFilePath(void)
{
    return ProgramDirectory() + "/help/telvik.html";
}

static void TellHelpFailure(const char *reason)
{
    std::string text =
        std::string("Не удалось открыть справку: ") + reason + "\nФайл справки: " + PathForBox(HelpFilePath());
    MessagePopup("Справка", text.c_str());
}

static void TellNoHelpViewer(void *callbackData)
{
    (void)callbackData;
    TellHelpFailure("нет программы просмотра HTML.");
}

static void TellHelpViewerFailed(void *callbackData)
{
    (void)callbackData;
    TellHelpFailure("программа просмотра HTML не смогла открыть руководство.");
}

static void TellHelpViewerNotStarted(void *callbackData)
{
    (void)callbackData;
    TellHelpFailure("не удалось запустить программу просмотра HTML.");
}

// The boxes are shown from the event queue, never from inside the poll. An
// opener let decide on its own that fails has found no viewer.
static void TellOpenerFailed(bool viewerFound)
{
    PostDeferredCall(viewerFound ? TellHelpViewerFailed : TellNoHelpViewer, nullptr);
}

// An opener that cannot be started at all (no process to be had) says
// nothing about the viewer: its own box tells so.
static void StartHelpOpener(const std::string &path, bool viewerFound)
{
    pid_t opener = StartDesktopOpener(path);
    if (opener < 0) PostDeferredCall(TellHelpViewerNotStarted, nullptr);
    else RunningOpeners.push_back(HelpOpener{opener, viewerFound, std::chrono::steady_clock::now()});
}

// True when the newest opener still runs and is young enough to serve a new request.
static bool RecentOpenerRuns(void)
{
    if (RunningOpeners.empty()) return false;
    const std::chrono::duration<double> age = std::chrono::steady_clock::now() - RunningOpeners.back().started;
    return age.count() <= HelpOpenerServesSeconds;
}

// The desktop's answer starts the opener or tells that there is no viewer;
// without an answer in time the opener decides.
static void PollHelpQuery(void)
{
    if (!HelpQuery) return;
    HtmlDefault answer = HelpQuery->Poll();
    if (answer == HtmlDefault::Asking) return;
    HelpQuery.reset();
    if (answer == HtmlDefault::None) PostDeferredCall(TellNoHelpViewer, nullptr);
    else StartHelpOpener(HelpQueryPath, answer == HtmlDefault::Present);
}

// Reaps each opener once it ended and forgets it; one that failed has its box shown.
static void PollHelpOpeners(void)
{
    std::erase_if(RunningOpeners, [](const HelpOpener &opener) {
        OpenerState state = PollDesktopOpener(opener.pid);
        if (state == OpenerState::Failed) TellOpenerFailed(opener.viewerFound);
        return state != OpenerState::Running;
    });
}

// Event source: the query first, so that the opener its answer starts is
// looked at in the same pass.
static void PollHelp(void)
{
    PollHelpQuery();
    PollHelpOpeners();
    if (!HelpQuery && RunningOpeners.empty() && HelpSource != 0) {
        UilRemoveEventSource(HelpSource);
        HelpSource = 0;
    }
}

static double NextHelpPoll(void)
{
    if (HelpQuery) return UilClockNow() + kQueryPollSeconds;
    return RunningOpeners.empty() ? HUGE_VAL : UilClockNow() + kOpenerPollSeconds;
}

static void WatchHelp(void)
{
    // Registered anew each time: a reset of the user interface drops sources.
    if (HelpSource != 0) UilRemoveEventSource(HelpSource);
    HelpSource = UilAddEventSource(PollHelp, NextHelpPoll);
}

// Opens the guide in the desktop's viewer without waiting for the viewer or
// the desktop. A viewer known at once starts the opener now; else the
// desktop is asked for its default, and its answer, looked at by the event
// source, starts the opener or shows the box. A request made while the
// desktop is being asked is served by that answer, one made within seconds
// of the start of an opener that still runs by that opener, which may still
// be looking and ends with the one box; any later request starts a new
// opener, the earlier ones still looked at until they end. 0 when under way
// (a failure shows the box then), -1 when the desktop has no opener.
static int StartDesktopViewer(const char *path)
{
    if (!CommandOnSearchPath("xdg-open")) return -1;
    if (!HelpQuery && !RecentOpenerRuns()) {
        if (BrowserCommandAvailable()) {
            StartHelpOpener(path, true);
        } else {
            HelpQuery.emplace(std::chrono::duration<double>(HelpQuerySeconds));
            HelpQueryPath = path;
        }
    }
    WatchHelp();
    return 0;
}

int (*OpenHelpFile)(const char *path) = StartDesktopViewer;

static void ShowHelp(void)
{
    if (OpenHelpFile(HelpFilePath().c_str()) != 0) TellNoHelpViewer(nullptr);
}

// --- File dialogs ---------------------------------------------------------------------

// The directory of the last chosen file, else the program's own.
static std::string DialogDirectory(void)
{
    if (RememberedPath.empty()) return ProgramDirectory();
    size_t cut = RememberedPath.find_last_of('/');
    return cut == std::string::npos ? std::string() : RememberedPath.substr(0, cut);
}

// --- File faults ----------------------------------------------------------------------

// A box with the title, the path (shortened to fit the box) and, below it, why.
static void ReportFileFault(const char *title, const std::string &path, const std::string &reason)
{
    std::string text = PathForBox(path) + "\n" + reason;
    MessagePopup(title, text.c_str());
}

// True when a file was chosen; its path is then the remembered path. A path
// longer than the system takes is named by its beginning in a box saying why.
static bool ChooseFile(const char *pattern, const char *title, bool save)
{
    char path[UIL_MAX_PATHNAME_LEN] = {};
    int chosen = FileSelectPopup(DialogDirectory().c_str(), pattern, pattern, title,
                                 save ? VAL_SAVE_BUTTON : VAL_LOAD_BUTTON, 0, 0, 1, 0, path);
    if (chosen == UIL_ERR_PATH_TOO_LONG) {
        FileResult tooLong{FileFault::PathTooLong, ENAMETOOLONG, 0};
        ReportFileFault(save ? kWriteErrorTitle : kReadErrorTitle, std::string(path) + "…", FileFaultText(tooLong));
    }
    if (chosen <= 0) return false;
    RememberedPath = path;
    return true;
}

// Saves bytes to the remembered path; a failure leaves any old file as it was.
static void SaveToChosenFile(std::span<const uint8_t> bytes)
{
    FileResult saved = ReplaceFile(RememberedPath, bytes);
    if (!saved.ok()) ReportFileFault(kWriteErrorTitle, RememberedPath, FileFaultText(saved));
}

// Reads at most maxBytes of the remembered path; false (after the box) when it cannot be read.
static bool ReadChosenFile(size_t maxBytes, std::vector<uint8_t> &bytes)
{
    FileResult read = ReadRegularFile(RememberedPath, maxBytes, bytes);
    if (!read.ok()) ReportFileFault(kReadErrorTitle, RememberedPath, FileFaultText(read));
    return read.ok();
}

// --- Panel-settings files ---------------------------------------------------------------

// A run belongs to the operating mode it was started in: a change of mode ends
// it first, as releasing "Запуск" does, while its inputs are still the armed
// ones. The deferred loop then leaves at its next look at RunFlag.
static void EndRunOfAnotherMode(int mode)
{
    if (RunFlag && mode != DOSC.mode) StopOSC();
}

static void SavePanel(void)
{
    if (!ChooseFile("*.osc", "Сохранить панель", true)) return;
    const auto *bytes = reinterpret_cast<const uint8_t *>(&DOSC);
    SaveToChosenFile(std::span(bytes, kOscFileSize));
}

// The checked image of the chosen panel-settings file with its links dropped;
// false (after the message) when the file cannot be read or is not a sound
// image of this program. One byte more than an image is read, so that a
// longer file shows as one.
static bool ReadPanelFile(DoscRecord &image)
{
    std::vector<uint8_t> bytes;
    if (!ReadChosenFile(kOscFileSize + 1, bytes)) return false;
    if (!OscImageFromBytes(bytes, image) || OscImageFault(image, TELVIK_TECHNOLOGICAL) != nullptr) {
        MessagePopup(kReadErrorTitle, kBadPanelFile);
        return false;
    }
    OscImageDropLinks(image);
    return true;
}

static void OpenPanel(void)
{
    if (ChooseFile("*.osc", "Открыть панель", false)) {
        DoscRecord image;
        if (ReadPanelFile(image)) {
            EndRunOfAnotherMode(image.mode);
            ApplyMode(&image);
        }
    }
    if (DOSC.nFound != 0) DisplayPanel(Panels[5]);
}

static void ReleaseSelectedBuffers(void)
{
    for (int i = 0; i < DOSC.nSel; ++i) {
        ChannelRec *ch = SelChannel(i);
        InputState *in = ChannelInput(ch);
        if (in && ch->sub >= 0 && ch->sub <= 1) FreeSampleBuffer(in->buf[ch->sub]);
    }
}

static unsigned IdentityKey(const InstrumentRec &r)
{
    return static_cast<uint16_t>(r.intf) * 130u + (static_cast<uint16_t>(r.mainframeLA) >> 4) * 13u +
           static_cast<uint16_t>(r.slot);
}

// Copies a stored channel over a live one; the handles (strip, trace, pulse
// window) and links are the live program's and stay.
static void TakeStoredChannel(ChannelRec &live, const ChannelRec &stored)
{
    ChannelRec kept = live;
    live = stored;
    live.plot = kept.plot;
    live.strip = kept.strip;
    live.pulsePanel = kept.pulsePanel;
    live.inp = kept.inp;
    live.instr = kept.instr;
}

static void TakeStoredInput(InputState &live, const InputState &stored)
{
    DoscRef buf0 = live.buf[0], buf1 = live.buf[1];
    live = stored;
    live.buf[0] = buf0;
    live.buf[1] = buf1;
}

struct LiveModules {
    int nFound;
    InstrumentRec instruments[kMaxInstruments];
    InputState inputs[kMaxInstruments][2];
    ChannelRec channels[kMaxInstruments][2][2];
};

// Modules the file marks closed are closed here too.
static void CloseModulesClosedInFile(LiveModules &live)
{
    for (int i = 0; i < live.nFound; ++i) {
        InstrumentRec &rec = live.instruments[i];
        if (!rec.isOpen) continue;
        for (int j = 0; j < DOSC.nFound; ++j) {
            const InstrumentRec &stored = DOSC.instruments[j];
            if (IdentityKey(stored) != IdentityKey(rec) || stored.isOpen) continue;
            if (rec.session > 1) {
                zorvex_close(rec.session);
                rec.session = 0;
            }
            rec.isOpen = 0;
        }
    }
}

// Modules the file marks open take the file's inputs and channels, and are opened
// when they are present but not open.
static void OpenModulesOpenInFile(LiveModules &live)
{
    for (int i = 0; i < DOSC.nFound; ++i) {
        InstrumentRec &stored = DOSC.instruments[i];
        if (!stored.isOpen) continue;
        int j = 0;
        while (j < live.nFound && IdentityKey(live.instruments[j]) != IdentityKey(stored)) ++j;
        if (j == live.nFound) continue;
        for (int in = 0; in < 2; ++in) {
            TakeStoredInput(live.inputs[j][in], DOSC.inputs[i][in]);
            for (int sub = 0; sub < 2; ++sub)
                TakeStoredChannel(live.channels[j][in][sub], DOSC.channels[i][in][sub]);
        }
        InstrumentRec &rec = live.instruments[j];
        if (rec.isOpen) continue;
        if (rec.session != 0)
            rec.isOpen = 1;
        else if (InitInstrument(&stored) == 0)
            rec = stored;
    }
}

void setSI_fromFile(const DoscRecord *file)
{
    if (DOSC.nFound == 0) {
        MessagePopup("ТЕЛ-ВИК", "Нет инициализированных иструментов.\nВосстановление панели невозможно.");
        return;
    }
    ReleaseSelectedBuffers();
    LiveModules live;
    live.nFound = DOSC.nFound;
    std::memcpy(live.instruments, DOSC.instruments, sizeof live.instruments);
    std::memcpy(live.inputs, DOSC.inputs, sizeof live.inputs);
    std::memcpy(live.channels, DOSC.channels, sizeof live.channels);

    DOSC = *file;
    CloseModulesClosedInFile(live);
    OpenModulesOpenInFile(live);

    std::memcpy(DOSC.instruments, live.instruments, sizeof live.instruments);
    std::memcpy(DOSC.inputs, live.inputs, sizeof live.inputs);
    std::memcpy(DOSC.channels, live.channels, sizeof live.channels);
    DOSC.nFound = live.nFound;
}

// --- Signal files ---------------------------------------------------------------------

static void SaveSignal(const ChannelRec *ch)
{
    // A channel without a buffer (no memory depth) has no signal to save.
    const double *samples = ChannelSamples(ch);
    if (!samples) return;
    if (!ChooseFile("*.wfm", "Сохранить сигнал активного входа", true)) return;
    // Never more than the channel's buffer holds, whatever the record length says.
    size_t count = std::min<size_t>(std::max(0, static_cast<int>(DOSC.npoints[TimeSlot()])),
                                    ChannelBufferLength(ch));
    SaveToChosenFile(WfmEncode(std::span(samples, count)));
}

static void OpenSignal(const ChannelRec *ch)
{
    if (!ChannelSamples(ch)) return;
    if (!ChooseFile("*.wfm", "Открыть сигнал активного входа", false)) return;
    size_t room = std::min<size_t>(static_cast<size_t>(std::max(0, static_cast<int>(DOSC.maxRamK))) * 1024,
                                   ChannelBufferLength(ch));
    // One byte past the most that room samples can need tells a longer file.
    std::vector<uint8_t> bytes;
    if (!ReadChosenFile(WfmMaxBytes(room) + 1, bytes)) return;
    const bool complete = bytes.size() <= WfmMaxBytes(room);
    // Fetched for the write itself, after the dialog: the graph learns of the
    // change from it, and paints during the dialog may have moved the buffer.
    double *samples = ChannelBuffer(ch);
    if (!samples || ChannelBufferLength(ch) < room) return;
    WfmFault fault = WfmLoad(bytes, complete, std::span(samples, room));
    if (fault != WfmFault::None) {
        ReportFileFault(kReadErrorTitle, RememberedPath, WfmFaultText(fault));
        return;
    }
    gpRefresh();
}

// --- Modes ----------------------------------------------------------------------------

static void CheckModeItems(void)
{
    SetMenuBarAttribute(MainMenuBar, MOSCR_INSTR_IRQ, ATTR_CHECKED, DOSC.irqMode ? 1 : 0);
    int items = TELVIK_TECHNOLOGICAL ? 4 : 2;
    for (int m = 0; m < items; ++m)
        SetMenuBarAttribute(MainMenuBar, MOSCR_REGIM_WORK + m, ATTR_CHECKED, DOSC.mode == m ? 1 : 0);
}

static void ShowCalibrationKind(void)
{
    int shown = DOSC.mode == 2 ? 1 : 0;
    SetCtrlAttribute(Panels[20], PP_TEXTCLBR, ATTR_VISIBLE, shown);
    SetCtrlAttribute(Panels[20], PP_RING, ATTR_VISIBLE, shown);
    if (shown) SetCtrlVal(Panels[20], PP_RING, 0);
}

static void ShowChannelModeRing(void)
{
    if (DOSC.mode == 1) {
        SetCtrlAttribute(Panels[5], SI_REGIM, ATTR_VISIBLE, 0);
        DOSC.chanMode = 2;
    } else {
        SetCtrlAttribute(Panels[5], SI_REGIM, ATTR_VISIBLE, 1);
        SetCtrlVal(Panels[5], SI_REGIM, static_cast<int>(DOSC.chanMode));
    }
}

static void HideSettingsStrips(void)
{
    for (int slot : {0, 1, 2, 3, 10, 11, 12, 13})
        if (Panels[slot] > 0) HidePanel(Panels[slot]);
}

static void SetWindowTitle(void)
{
    if (DOSC.nFound == 0) {
        SetPanelAttribute(MainPanel, ATTR_TITLE, "ТЕЛ-ВИК");
        return;
    }
    char memory[32];
    std::snprintf(memory, sizeof memory, "%dK", static_cast<int>(DOSC.maxRamK));
    int mode = std::clamp(static_cast<int>(DOSC.mode), 0, 3);
    int chanMode = std::clamp(static_cast<int>(DOSC.chanMode), 0, 2);
    char title[256];
    std::snprintf(title, sizeof title, " %s -%s %s  %s", "ТЕЛВИК", memory, kModeNames[mode],
                  mode == 0 ? kChanModeTexts[chanMode] : "");
    SetPanelAttribute(MainPanel, ATTR_TITLE, title);
}

static void ResetOpenModules(bool report)
{
    for (int i = 0; i < DOSC.nOpen; ++i) {
        InstrumentRec *rec = OpenInstrument(i);
        // Session 1 marks a listed module without a usable session: nothing to reset.
        if (!rec || rec->session <= 1) continue;
        ViStatus status = zorvex_reset(rec->session);
        if (!report) continue;
        Status = status;
        if (Status < 0) errMsg(rec->session, "zorvex_reset");
    }
}

void ApplyMode(const DoscRecord *file)
{
    if (file) {
        setSI_fromFile(file);
        SetCtrlVal(Panels[5], SI_REGIM, static_cast<int>(DOSC.chanMode));
    }
    CheckModeItems();
    ShowCalibrationKind();
    ShowChannelModeRing();
    if (Panels[8] > 0) DiscardPanel(Panels[8]);
    Panels[8] = 0;
    BuildToolbars();
    HideSettingsStrips();
    setOSC();
    SetWindowTitle();
    ResetOpenModules(false);
    ChangeFlag = 1;
}

// --- Menu items -----------------------------------------------------------------------

static void NewPanel(void)
{
    // The new panel closes every module a run works with.
    if (RunFlag) StopOSC();
    for (int i = 0; i < DOSC.nOpen; ++i) {
        InstrumentRec *rec = OpenInstrument(i);
        if (rec && rec->session > 1) {
            zorvex_close(rec->session);
            rec->session = 0;
        }
    }
    ReleaseSelectedBuffers();
    DOSC = DOSC_default;
    ClearListCtrl(Panels[5], SI_LISTI);
    FindInstruments();
    ApplyMode(nullptr);
    gpForgetRecord();
    if (DOSC.nFound != 0) DisplayPanel(Panels[5]);
}

// Runs action on every selected channel that is active, in channel order.
template <typename Action>
static void ForEachActiveChannel(Action action)
{
    for (int i = 0; i < DOSC.nSel; ++i) {
        const ChannelRec *ch = SelChannel(i);
        if (ch && ch->active) action(i, ch);
    }
}

static void StartAcquisition(void)
{
    // While "Запуск" is pressed a run is under way; a second one would arm the inputs twice.
    if (RunFlag) return;
    SetToolButton(kToolRun, 1);
    ZapuskOSCallback(pTools[kToolRun].toolbar, 1, EVENT_COMMIT, nullptr, 0, 0);
}

static void ShowVersions(void)
{
    char driver[256] = {}, module[256] = {};
    zorvex_revision_query(0, driver, module);
    SetCtrlVal(AboutPanel, ABOUT_DRVR_VERSION, DriverTextUtf8(driver).c_str());
    SetCtrlVal(AboutPanel, ABOUT_SOFT_VERSION, kSoftwareVersion);
    DisplayPanel(AboutPanel);
}

static void SetMode(int mode)
{
    if (!TELVIK_TECHNOLOGICAL && mode >= 2) return;
    EndRunOfAnotherMode(mode);
    DOSC.mode = mode;
    ApplyMode(nullptr);
}

void MOSCallback(int menuBar, int menuItem, void *, int)
{
    switch (menuItem) {
    case MOSCR_FILE_NEW: NewPanel(); break;
    case MOSCR_FILE_OPEN: OpenPanel(); break;
    case MOSCR_FILE_SAVE: SavePanel(); break;
    case MOSCR_FILE_OPENW: ForEachActiveChannel([](int, const ChannelRec *ch) { OpenSignal(ch); }); break;
    case MOSCR_FILE_SAVEW: ForEachActiveChannel([](int, const ChannelRec *ch) { SaveSignal(ch); }); break;
    case MOSCR_FILE_PRINT: ForEachActiveChannel([](int i, const ChannelRec *) { gpPrint(i); }); break;
    case MOSCR_FILE_CLOSE: QuitApp(); break;
    case MOSCR_REGIM_WORK:
    case MOSCR_REGIM_STRB:
    case MOSCR_REGIM_CLBR:
    case MOSCR_REGIM_GNRT: SetMode(menuItem - MOSCR_REGIM_WORK); break;
    case MOSCR_INSTR_SELECT: DisplayPanel(Panels[5]); break;
    case MOSCR_INSTR_RESET:
        ResetOpenModules(true);
        ChangeFlag = 1;
        break;
    case MOSCR_INSTR_SELFTEST: PostDeferredCall(SelfTest, nullptr); break;
    case MOSCR_INSTR_TRIGG: StartAcquisition(); break;
    case MOSCR_INSTR_IRQ:
        DOSC.irqMode = 1 - DOSC.irqMode;
        SetMenuBarAttribute(menuBar, MOSCR_INSTR_IRQ, ATTR_CHECKED, DOSC.irqMode ? 1 : 0);
        break;
    case MOSCR_ABOUT_PANEL: ShowHelp(); break;
    case MOSCR_ABOUT_VERS: ShowVersions(); break;
    default: break;
    }
}

const UilCallbackEntry kMenuCallbacks[] = {
    {"MOSCallback", nullptr, nullptr, MOSCallback},
};
const int kMenuCallbackCount = sizeof kMenuCallbacks / sizeof kMenuCallbacks[0];
