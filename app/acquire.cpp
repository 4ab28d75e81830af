// Acquisition control. "Запуск" starts the acquisition loop (real-time and
// signal-generation modes) or one stroboscopic measurement; "Цикл" makes the
// loop repeat. The loop runs as a deferred call and keeps the window alive by
// processing events while it waits for the modules.
#include "app/acquire.h"
#include "app/cal_loop.h"

#include <algorithm>
#include <cstddef>

#include "app/config.h"
#include "app/settings_strips.h"
#include "app/telvik.h"
#include "display/gp.h"
#include "ui/telvik_uir.h"

// Longest idle wait between two passes of event processing: short enough for
// the window to answer at once, long enough not to spin while a trigger
// never comes. Completions wake the wait earlier (they are due events).
static constexpr double kIdleSlice = 0.02;
// Polling the ready word: the driver announces nothing, so look often.
static constexpr double kPollSlice = 0.001;
// A ready query or a read that fails this many times in a row is a fault of
// the module, not a passing hitch: it is reported and the run ends.
static constexpr int kDriverAttempts = 3;

// Set while a deferred acquisition loop runs, so a second start (the menu
// command "Пуск" while "Запуск" is pressed) does not nest a second loop.
static bool loopRunning;

static bool Usable(const InstrumentRec *rec) { return rec != nullptr && rec->session > 1; }

static bool ChannelUsable(const ChannelRec *ch) {
    return ch != nullptr && ChannelInput(ch) != nullptr && Usable(ChannelInstrument(ch));
}

// Selected channel j when its module has a usable session and its input is
// armed; null otherwise. Every wait, read and stop walks these channels.
static const ChannelRec *ArmedChannel(int j) {
    const ChannelRec *ch = SelChannel(j);
    return ChannelUsable(ch) && ChannelInput(ch)->started ? ch : nullptr;
}

static bool SingleInput(void) { return DOSC.chanMode < 2; }

// Ends a run: "Запуск" released, wait cursor off.
static void EndRun(void) {
    SetToolButton(kToolRun, 0);
    SetWaitCursor(0);
}

// Clears the ready word and arms one input. False after a driver failure (reported).
static bool ArmInput(const ChannelRec *ch) {
    const InstrumentRec *rec = ChannelInstrument(ch);
    InputState *inp = ChannelInput(ch);
    inp->status = 0;
    Status = zorvex_Trigger(rec->session, static_cast<ViInt16>(ch->input), DOSC.irqMode ? TrigIntCallback : nullptr);
    if (Status < 0) {
        errMsg(rec->session, "zorvex_Trigger");
        return false;
    }
    inp->started = 1;
    return true;
}

int StartOSC(void) {
    if (DOSC.nSel == 0)
        return 0;
    const ChannelRec *master = nullptr;
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = SelChannel(j);
        if (!ChannelUsable(ch))
            continue;
        const InputState *inp = ChannelInput(ch);
        if (inp->isTrigMaster) {
            master = ch;
            continue;
        }
        if (!inp->started && !ArmInput(ch))
            return -1;
    }
    // The trigger master is armed last, after every input that listens to it.
    if (master != nullptr && !ArmInput(master))
        return -1;
    SetToolButton(kToolRun, 1);
    return 0;
}

static bool RecordComplete(const ChannelRec *ch) {
    const int mask = ch->input + 1;
    return (ChannelInput(ch)->status & mask) == mask;
}

// True when every armed input of the selection has its record (also when
// nothing is armed: then there is nothing to wait for).
static bool ArmedRecordsComplete(void) {
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = ArmedChannel(j);
        if (ch != nullptr && !RecordComplete(ch))
            return false;
    }
    return true;
}

// Ends a run that a driver fault has broken: one error box, the armed
// inputs stopped, "Запуск" released and the wait cursor off. With RunFlag
// cleared the loop reads nothing more and asks for no redraw.
static void AbandonRun(uint32_t session, const char *function) {
    errMsg(session, function);
    StopOSC();
}

// Consecutive failed ready queries of the current wait.
static int readyFailures;

// Asks every armed input for its ready word. False when the queries keep
// failing: the run has then been abandoned.
static bool QueryReadyWords(void) {
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = ArmedChannel(j);
        if (ch == nullptr)
            continue;
        const ViSession session = ChannelInstrument(ch)->session;
        const ViStatus status = zorvex_Ready_Q(session, &ChannelInput(ch)->status);
        if (status >= 0)
            continue;
        if (++readyFailures < kDriverAttempts)
            return true;  // asked again on the next pass
        Status = status;
        AbandonRun(session, "zorvex_Ready_Q");
        return false;
    }
    readyFailures = 0;
    return true;
}

// Processes events until the clock reaches `until`. False when the run was
// released or the program is exiting before that.
static bool ProcessEventsUntil(double until) {
    while (RunFlag && !ExitFlag) {
        const double now = UilClockNow();
        if (now >= until)
            return true;
        UilWaitForEvents(std::min(until - now, kIdleSlice));
        ProcessSystemEvents();
    }
    return false;
}

// Zeroes samples [from, record) of each of the input's buffers, within its length.
static void ClearRecordTail(const InputState *inp, double *const buffers[2], size_t from, size_t record) {
    for (int s = 0; s < 2; ++s) {
        const size_t end = buffers[s] ? std::min(record, SampleBufferLength(inp->buf[s])) : 0;
        if (from < end)
            std::fill(buffers[s] + from, buffers[s] + end, 0.0);
    }
}

// Reads one input's record; only the result 0 is a complete read. A failed
// read is tried again at once, up to kDriverAttempts times.
static bool ReadInput(const ChannelRec *ch, ViInt32 count, double *const buffers[2]) {
    const ViSession session = ChannelInstrument(ch)->session;
    for (int attempt = 0; attempt < kDriverAttempts; ++attempt) {
        double spare = 0;
        Status = zorvex_ReadWaveform_Real(session, static_cast<ViInt16>(ch->input), &DOSC.x0, &spare, count,
                                          buffers[0], buffers[1]);
        if (Status == 0)
            return true;
    }
    return false;
}

// Reads the record of every armed input into the input's sample buffers.
// A module with less memory than the record fills only its part; the rest of
// the buffer stays zero. Nothing is ever written past a buffer.
static void ReadArmedRecords(void) {
    const int k = TimeSlot();
    const long perModule = (SingleInput() ? 2L : 1L) * 1024;
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = ArmedChannel(j);
        if (ch == nullptr)
            continue;
        InputState *inp = ChannelInput(ch);
        const InstrumentRec *rec = ChannelInstrument(ch);
        double *buffers[2] = {SampleBuffer(inp->buf[0]), SampleBuffer(inp->buf[1])};
        const size_t record = DOSC.npoints[k] > 0 ? static_cast<size_t>(DOSC.npoints[k]) : 0;
        size_t count = std::min(record, static_cast<size_t>(std::max(0L, perModule * rec->ramK)));
        bool any = false;
        for (int s = 0; s < 2; ++s) {
            if (buffers[s] == nullptr)
                continue;
            count = std::min(count, SampleBufferLength(inp->buf[s]));
            any = true;
        }
        if (!any || count == 0) {
            ClearRecordTail(inp, buffers, 0, record);
            inp->started = 0;
            continue;
        }
        // A complete read has overwritten the first `count` samples; of a
        // failed one nothing in the buffers is trusted.
        if (!ReadInput(ch, static_cast<ViInt32>(count), buffers)) {
            ClearRecordTail(inp, buffers, 0, record);
            AbandonRun(rec->session, "zorvex_ReadWaveform_Real");
            return;
        }
        ClearRecordTail(inp, buffers, count, record);
        inp->started = 0;
    }
}

void WaitOSC(void) {
    if (DOSC.nSel == 0)
        return;
    if (RunFlag) {
        const bool polling = DOSC.irqMode == 0;
        readyFailures = 0;
        if (polling) {
            const int k = TimeSlot();
            // The record cannot be complete before its duration: wait for it
            // with the window alive, then ask the modules.
            if (ProcessEventsUntil(UilClockNow() + DOSC.npoints[k] * DOSC.dt[k] + 0.001))
                QueryReadyWords();
        }
        while (RunFlag) {
            if (ArmedRecordsComplete())
                break;
            if (ExitFlag) {
                RunFlag = 0;
                return;
            }
            UilWaitForEvents(polling ? kPollSlice : kIdleSlice);
            if (polling && !QueryReadyWords())
                return;
            ProcessSystemEvents();
        }
    }
    if (ExitFlag) {
        RunFlag = 0;
        return;
    }
    if (RunFlag)
        ReadArmedRecords();
}

void StopOSC(void) {
    EndRun();
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = ArmedChannel(j);
        if (ch == nullptr)
            continue;
        InputState *inp = ChannelInput(ch);
        const InstrumentRec *rec = ChannelInstrument(ch);
        Status = zorvex_Stop(rec->session, static_cast<ViInt16>(ch->input));
        if (Status < 0)
            errMsg(rec->session, "zorvex_Stop");
        inp->started = 0;
    }
}

// Configuration inside the loop; false when it failed and the run has ended.
static bool Reconfigure(void) {
    if (ConfigOSC() != 0) {
        EndRun();
        return false;
    }
    return true;
}

// Arming; a failure stops what was armed and ends the run.
static bool Arm(void) {
    if (StartOSC() < 0) {
        StopOSC();
        return false;
    }
    return true;
}

static void AcquisitionLoop(void) {
    ProcessSystemEvents();
    if (ExitFlag) {
        RunFlag = 0;
        return;
    }
    if (!RunFlag)
        return;   // released meanwhile: StopOSC has ended the run
    if (ChangeFlag && !Reconfigure())
        return;
    if (!Arm())
        return;
    while (RunFlag) {
        if (ExitFlag) {
            RunFlag = 0;
            return;
        }
        ProcessSystemEvents();
        if (ExitFlag) {
            RunFlag = 0;
            return;
        }
        if (!RunFlag)
            break;
        if (ChangeFlag) {
            // A new configuration disarms every input: arm again at once, so
            // this pass waits for a record taken with the new settings.
            if (!Reconfigure() || !Arm())
                return;
        }
        WaitOSC();
        if (ExitFlag) {
            RunFlag = 0;
            return;
        }
        if (!CycleFlag) {
            if (RunFlag)
                gpRefresh();
            // The wait cursor goes off before the redraw runs, which a showing
            // wait cursor would postpone.
            EndRun();
        } else if (RunFlag) {
            if (!Arm())
                return;
            gpRefresh();
        }
        ProcessSystemEvents();
    }
    if (ExitFlag)
        RunFlag = 0;
}

void Start_WaitOSC(void *) {
    if (!RunFlag || ExitFlag || loopRunning)
        return;
    loopRunning = true;
    AcquisitionLoop();
    loopRunning = false;
}

// One stroboscopic measurement of the active channel.
static void StrobMeasurement(void) {
    gpDelete();
    if (ChangeFlag && ConfigStrob() != 0) {
        EndRun();
        return;
    }
    if (ExitFlag) {
        RunFlag = 0;
        return;
    }
    const ChannelRec *ch = SelChannel(DOSC.activeChannel);
    double *buffer = ChannelUsable(ch) ? ChannelBuffer(ch) : nullptr;
    if (buffer == nullptr) {
        EndRun();
        return;
    }
    const int k = TimeSlot();
    const int strip = Panels[10 + 1];
    // The measurement writes into the active sub-channel's own buffer, never
    // more samples than the buffer holds.
    const size_t capacity = ChannelBufferLength(ch);
    if (DOSC.npoints[k] < 0 || static_cast<size_t>(DOSC.npoints[k]) > capacity)
        DOSC.npoints[k] = static_cast<int>(capacity);
    std::fill(buffer, buffer + DOSC.npoints[k], 0.0);
    DOSC.x0 = 0;
    double step = 0;
    GetCtrlVal(strip, STRB_K, &step);
    DOSC.dt[k] = step * 1e-9;
    double frequency = 0;
    const ViSession session = ChannelInstrument(ch)->session;
    const ViStatus status = zorvex_StrobMeasure(session, static_cast<ViInt16>(ch->input), static_cast<ViInt16>(ch->sub),
                                                1e-9, buffer, &DOSC.npoints[k], &DOSC.dt[k], &frequency);
    if (status < 0) {
        // Nothing was measured: say so instead of drawing the cleared buffer.
        Status = status;
        errMsg(session, "zorvex_StrobMeasure");
        EndRun();
        return;
    }
    if (DOSC.npoints[k] < 0 || static_cast<size_t>(DOSC.npoints[k]) > capacity)
        DOSC.npoints[k] = static_cast<int>(capacity);
    SetCtrlVal(strip, STRB_F, frequency);
    SetPeriodLimits();
    SetTimeLimits();
    gpSet();
    EndRun();
}

int ZapuskOSCallback(int toolbar, int, int, void *, int, int) {
    Toolbar_GetItemVal(toolbar, 1, &RunFlag);
    if (!RunFlag) {
        StopOSC();
        return 0;
    }
    SetWaitCursor(1);
    switch (DOSC.mode) {
    case 0:
    case 3:
        gpDelete();
        ProcessSystemEvents();
        ChangeFlag = 1;
        PostDeferredCall(Start_WaitOSC, nullptr);
        break;
    case 1:
        StrobMeasurement();
        break;
    case 2:
        PostDeferredCall(Cal_Tst, nullptr);
        break;
    default:
        EndRun();
        break;
    }
    return 0;
}

int CicklOSCallback(int toolbar, int, int, void *, int, int) {
    Toolbar_GetItemVal(toolbar, 1, &CycleFlag);
    return 0;
}

// The waiting loop reads the ready word of every armed input, so the word is
// stored into each armed input of the module that reports it.
void TrigIntCallback(ViSession session, ViInt16 status) {
    for (int j = 0; j < DOSC.nSel; ++j) {
        const ChannelRec *ch = ArmedChannel(j);
        if (ch != nullptr && ChannelInstrument(ch)->session == session)
            ChannelInput(ch)->status = status;
    }
}

int IntCallback(int, ViInt16 status) {
    for (int j = 0; j < DOSC.nSel; ++j) {
        InputState *inp = ChannelInput(SelChannel(j));
        if (inp != nullptr)
            inp->status = status;
    }
    return Status;
}
