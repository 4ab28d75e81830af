// Acquisition end to end on the headless core and the simulated bench: "Запуск"
// in the real-time mode, "Цикл", a trigger that never comes, the polling wait,
// failures that end a run, and shutdown during a cyclic run.
#include <cmath>
#include <string>
#include <vector>

#include "app/acquire.h"
#include "app/mainwin.h"
#include "app/selection.h"
#include "app/startup.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// Fixture for acquisition runs on the simulated bench. The tests expect a run to be over once
// Press returns, so anything that must happen during a run is hung on the schedule's everyPoll
// hook or on At.
class AcqTest : public TelvikFixture {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        // The schedule is started after the base set-up; the tests use its clock (UilClockNow),
        // At, everyPoll and pollTimes.
        StartSchedule();
    }
    // Module 0 open, its four channels selected (OB1, CB1: the pulse train; OB2, CB2: the sine).
    void OneModuleFourChannels() {
        OpenModule(0);
        SelectAllChannels();
        // The loops below index selected channels 0 to 3, so four channels must be selected before
        // going on.
        ASSERT_EQ(DOSC.nSel, 4);
    }
    // Channel 0 (OB1, the pulse train) is the trigger source: level 1 V, rising.
    void TriggerOnPulses(double level, double pretrigSeconds) {
        // Source 0 is channel 0, the pulse train; the first test checks that trigSource comes out
        // as 0.
        UilTestSetValue(Panels[0], CNFG_SYNHRO, 0);
        UilTestSetValue(Panels[0], CNFG_LEVEL, level);
        // The pre-trigger is given in seconds: at 10 ns a sample, 1.6e-6 s gives the 160 samples
        // the first test asserts.
        UilTestSetValue(Panels[0], CNFG_PRESAMPLE, pretrigSeconds);
        // The values set above take effect only once the queued events are processed.
        UilTestDrain();
    }
    // Each journal entry is one read call, so the size of the result counts reads.
    std::vector<std::string> Reads() { return TelvikJournal("zorvex_ReadWaveform_Real("); }
    // Runs `action` `delay` seconds after the run has armed its first input.
    void AfterArming(double delay, std::function<void()> action) {
        pending_.push_back({delay, std::move(action)});
        // Every call installs the same hook, replacing the previous one.
        TheSchedule().everyPoll = [this] {
            // The hook waits until a run has armed input [0][0]; before that, and after the
            // pending actions have been scheduled, it does nothing.
            if (pending_.empty() || !DOSC.inputs[0][0].started)
                return;
            for (auto &p : pending_)
                At(UilClockNow() + p.first, std::move(p.second));
            pending_.clear();
        };
    }

private:
    // Delay in seconds after arming and the action to run then; filled by AfterArming and emptied
    // by the hook.
    std::vector<std::pair<double, std::function<void()>>> pending_;
};

TEST_F(AcqTest, StartDrawsTheBenchSignalTriggeredAtThePretrigger) {
    OneModuleFourChannels();
    TriggerOnPulses(1.0, 1.6e-6);
    // Index into the per-slot arrays (dt, npoints, pretrig) for the current time base.
    const int k = TimeSlot();
    ASSERT_EQ(DOSC.pretrig[k], 160);
    ASSERT_EQ(DOSC.trigSource, 0);

    Press(kToolRun);

    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    int shown = -1;
    // Item value 0 means "Запуск" is shown released after a single record.
    Toolbar_GetItemVal(pTools[kToolRun].toolbar, 1, &shown);
    EXPECT_EQ(shown, 0) << "single record: the button comes up";

    const double dt = DOSC.dt[k];
    // The time axis starts 160 samples before the trigger, so the trigger sits at time 0: with dt
    // 1e-8 s, x0 is -1.6e-6 s.
    EXPECT_NEAR(DOSC.x0, -160 * dt, 1e-12) << "first sample 160 samples before the trigger";
    std::vector<UilPlotInfo> traces = Traces();
    ASSERT_EQ(traces.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const ChannelRec *ch = SelChannel(j);
        ASSERT_GT(ch->plot, 0);
        const UilPlotInfo *trace = nullptr;
        // Traces are matched to channels by plot handle rather than by their position in the list.
        for (const UilPlotInfo &t : traces)
            if (t.handle == ch->plot)
                trace = &t;
        ASSERT_NE(trace, nullptr);
        ASSERT_EQ(trace->count, 1024);
        EXPECT_NEAR(trace->x0, -160 * dt, 1e-12);
        EXPECT_DOUBLE_EQ(trace->dx, dt);
        EXPECT_EQ(trace->color, ch->colour);
        // Every 97th sample (indices 0, 97, … 970, eleven in all) must match the channel's buffer
        // exactly.
        for (int i = 0; i < 1024; i += 97)
            EXPECT_DOUBLE_EQ(trace->waveformValue(i), Buffer(j)[i]);
    }

    // Input 1: the pulse train, 0 to 2 V, one pulse every 2 us (200 samples),
    // its rising edge through 1 V at the pre-trigger index.
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const double *y = Buffer(j);
        EXPECT_NEAR(*std::max_element(y, y + 1024), 2.0, 0.02);
        EXPECT_NEAR(*std::min_element(y, y + 1024), 0.0, 0.02);
        // The first rising crossing of 1 V is expected at the pre-trigger index 160, and the next
        // ones 200 samples apart: 2 us at 10 ns a sample.
        std::vector<int> rises = RisingCrossings(y, 1024, 1.0);
        ASSERT_GE(rises.size(), 4u);
        EXPECT_NEAR(rises[0], 160, 1);
        for (size_t r = 1; r < rises.size(); ++r)
            EXPECT_NEAR(rises[r] - rises[r - 1], 200, 1);
    }
    // Input 2: the sine, 0.5 V +- 1.5 V at 1 MHz (100 samples a period).
    for (int j = 2; j < 4; ++j) {
        SCOPED_TRACE(j);
        const double *y = Buffer(j);
        EXPECT_NEAR(*std::max_element(y, y + 1024), 2.0, 0.03);
        EXPECT_NEAR(*std::min_element(y, y + 1024), -1.0, 0.03);
        // The sine is crossed at its mean, 0.5 V. At 100 samples a period, 1024 samples hold about
        // ten periods, hence at least nine rising crossings.
        std::vector<int> rises = RisingCrossings(y, 1024, 0.5);
        ASSERT_GE(rises.size(), 9u);
        for (size_t r = 1; r < rises.size(); ++r)
            EXPECT_NEAR(rises[r] - rises[r - 1], 100, 1);
    }
    // Each input armed once (the master last) and read once for both sub-channels.
    std::vector<std::string> arms = TelvikJournal("zorvex_Trigger(");
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_NE(arms[1].find(", 0, ptr)"), std::string::npos) << "the master input 0 is armed last: " << arms[1];
    std::vector<std::string> reads = Reads();
    // One read per input. Each reads 1024 samples into two buffers, one per sub-channel, and
    // returns status 0.
    ASSERT_EQ(reads.size(), 2u);
    for (const std::string &r : reads)
        EXPECT_NE(r.find(", 1024, ptr, ptr) = 0"), std::string::npos) << r;
}

TEST_F(AcqTest, EveryArmedInputOfEveryModuleIsReadAfterOneStart) {
    OpenAndSelectAll();
    // Two modules of four channels each: eight channels on four inputs, hence four reads.
    ASSERT_EQ(DOSC.nSel, 8);
    Press(kToolRun);
    std::vector<std::string> reads = Reads();
    ASSERT_EQ(reads.size(), 4u);
    for (const std::string &r : reads)
        EXPECT_NE(r.find(") = 0"), std::string::npos) << r;
    for (int j = 0; j < 8; ++j) {
        const double *y = Buffer(j);
        // Both bench signals reach 2 V, so a maximum above 1 V shows that the buffer was filled by
        // the read.
        EXPECT_GT(*std::max_element(y, y + 1024), 1.0) << "channel " << j << " holds a record";
    }
    EXPECT_EQ(Traces().size(), 8u);
}

TEST_F(AcqTest, CycleKeepsAcquiringUntilReleased) {
    OneModuleFourChannels();
    Press(kToolCycle);
    ASSERT_EQ(CycleFlag, 1);
    int redraws = 0;
    int polls = 0;
    // A change of channel 0's plot handle to a positive value is taken as one redraw, that is, one
    // record drawn.
    int lastPlot = SelChannel(0)->plot;
    TheSchedule().everyPoll = [&] {
        const ChannelRec *ch = SelChannel(0);
        if (ch->plot != lastPlot && ch->plot > 0) {
            lastPlot = ch->plot;
            if (++redraws == 5)
                FeedToolbar(kToolRun, 0);
        }
        if (++polls == 100000)
            FeedToolbar(kToolRun, 0);   // a safety net only
    };

    Press(kToolRun);

    EXPECT_EQ(redraws, 5);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_LT(polls, 100000);
    const int reads = static_cast<int>(Reads().size());
    // Two inputs times five records gives at least ten reads.
    EXPECT_GE(reads, 2 * 5) << "both inputs read for every record";
    // After the release the modules are stopped and nothing is armed or read again.
    std::vector<std::string> all = ZorvexSimJournal();
    // rfind with position 0 is a prefix test; the loop keeps the index of the last zorvex_Stop
    // call in the whole journal.
    int lastStop = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        if (all[i].rfind("zorvex_Stop(", 0) == 0)
            lastStop = i;
    ASSERT_GE(lastStop, 0) << "the armed inputs are stopped";
    // After the last stop no call may arm or read again.
    for (int i = lastStop + 1; i < static_cast<int>(all.size()); ++i) {
        EXPECT_NE(all[i].rfind("zorvex_Trigger(", 0), 0u) << all[i];
        EXPECT_NE(all[i].rfind("zorvex_ReadWaveform_Real(", 0), 0u) << all[i];
    }
    // Remaining events are processed; an unchanged read count shows that no cycle was still
    // queued.
    UilTestDrain();
    EXPECT_EQ(static_cast<int>(Reads().size()), reads) << "the loop has ended";
}

TEST_F(AcqTest, ASettingChangedDuringACyclicRunReconfiguresAndTheRunGoesOn) {
    OneModuleFourChannels();
    Press(kToolCycle);
    int redraws = 0;
    int lastPlot = SelChannel(0)->plot;
    int readsAtChange = -1;
    TheSchedule().everyPoll = [&] {
        const ChannelRec *ch = SelChannel(0);
        if (ch->plot == lastPlot || ch->plot <= 0)
            return;
        lastPlot = ch->plot;
        ++redraws;
        // The filter is changed at the second record, by a value and a commit event as an
        // operator's edit produces them; readsAtChange marks the read count at that moment.
        if (redraws == 2) {
            readsAtChange = static_cast<int>(Reads().size());
            UilFeedCtrlValue(Panels[0], CNFG_FILTR, 1);   // the operator switches the filter on
            UilFeedCtrlEvent(Panels[0], CNFG_FILTR, EVENT_COMMIT, 0, 0);
        }
        if (redraws == 5)
            FeedToolbar(kToolRun, 0);
    };
    Press(kToolRun);

    EXPECT_EQ(DOSC.trigFilter, 1);
    EXPECT_EQ(ChangeFlag, 0) << "the change was sent to the modules";
    std::vector<std::string> triggers = TelvikJournal("zorvex_ConfigTrigger(");
    // Two inputs configured at the start and again after the change: four calls.
    ASSERT_EQ(triggers.size(), 4u) << "configured at the start and once more after the change";
    for (int i = 0; i < 4; ++i)   // level 0, slope 0, then the filter
        EXPECT_NE(triggers[i].find(i < 2 ? ", 0, 0, 0, " : ", 0, 0, 1, "), std::string::npos) << triggers[i];
    // Redraws 3 to 5 come after the change: at least three more records of two reads each.
    EXPECT_GE(static_cast<int>(Reads().size()), readsAtChange + 2 * 3) << "records keep coming after the change";
    for (const std::string &r : Reads())
        EXPECT_NE(r.find(") = 0"), std::string::npos) << r;
}

TEST_F(AcqTest, AFailingStopIsReportedAndTheOtherInputsAreStillStopped) {
    OneModuleFourChannels();
    // A 4 V level is above the pulses' 2 V, so the run waits for a trigger until it is released
    // 0.5 s after arming.
    TriggerOnPulses(4.0, 1.6e-6);   // never triggers
    // Only the first zorvex_Stop fails; the expected box must name it under the module's title.
    zorvex_sim_inject_status("zorvex_Stop", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_Stop");
    AfterArming(0.5, [] { FeedToolbar(kToolRun, 0); });
    Press(kToolRun);
    // Two stop calls show that the failing stop did not keep the second input from being stopped;
    // both inputs are then marked not started.
    EXPECT_EQ(TelvikJournal("zorvex_Stop(").size(), 2u);
    EXPECT_EQ(DOSC.inputs[0][0].started, 0);
    EXPECT_EQ(DOSC.inputs[0][1].started, 0);
    EXPECT_EQ(RunFlag, 0);
}

TEST_F(AcqTest, ShutdownDuringACyclicRunEndsItCleanly) {
    OpenAndSelectAll();
    Press(kToolCycle);
    int redraws = 0;
    int lastPlot = SelChannel(0)->plot;
    TheSchedule().everyPoll = [&] {
        const ChannelRec *ch = SelChannel(0);
        // The selection may be empty by then, so the channel pointer is checked before use.
        if (ch != nullptr && ch->plot != lastPlot && ch->plot > 0) {
            lastPlot = ch->plot;
            if (++redraws == 3)
                UilFeedPanelEvent(MainPanel, EVENT_CLOSE, 0, 0);
        }
    };
    Press(kToolRun);

    EXPECT_EQ(ExitFlag, 1);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilQuitRequested(), 1);
    // After shutdown no session may remain open and every sample buffer must be released.
    EXPECT_EQ(zorvex_sim_open_sessions(), 0);
    EXPECT_EQ(SampleBufferCount(), 0);
    // Nothing touches a module after it was closed.
    std::vector<std::string> all = ZorvexSimJournal();
    // Finds the first zorvex_close call; from there on only close and reset calls are allowed, so
    // no module is armed or read after being closed.
    int firstClose = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        if (firstClose < 0 && all[i].rfind("zorvex_close(", 0) == 0)
            firstClose = i;
    ASSERT_GE(firstClose, 0);
    for (int i = firstClose; i < static_cast<int>(all.size()); ++i)
        EXPECT_TRUE(all[i].rfind("zorvex_close(", 0) == 0 || all[i].rfind("zorvex_reset(", 0) == 0) << all[i];
}

TEST_F(AcqTest, ATriggerThatNeverComesKeepsTheWindowResponsive) {
    OneModuleFourChannels();
    TriggerOnPulses(4.0, 1.6e-6);   // the pulses never reach 4 V
    int cycleSeenAt = 0;
    // Cycle is pressed at 0.3 s, its flag is sampled at 0.6 s and the run is released at 1.0 s,
    // all counted from arming.
    AfterArming(0.3, [] { FeedToolbar(kToolCycle, 1); });
    AfterArming(0.6, [&] { cycleSeenAt = CycleFlag; });
    AfterArming(1.0, [] { FeedToolbar(kToolRun, 0); });

    Press(kToolRun);

    EXPECT_EQ(cycleSeenAt, 1) << "the operator's button was handled during the wait";
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    // Released before any trigger: no read and no trace, but both armed inputs are still stopped.
    EXPECT_TRUE(Reads().empty()) << "released during the wait: nothing is read";
    EXPECT_EQ(TelvikJournal("zorvex_Stop(").size(), 2u);
    EXPECT_TRUE(Traces().empty());
    // The wait sleeps between passes instead of spinning.
    EXPECT_LT(TheSchedule().pollTimes.size(), 1000u);
    // Releases the Cycle button pressed during the wait and processes the events that follow.
    FeedToolbar(kToolCycle, 0);
    UilTestDrain();
}

TEST_F(AcqTest, PollingWaitsForTheRecordWithTheWindowAlive) {
    OneModuleFourChannels();
    // 0 selects polling, so the run asks for the ready word instead of waiting for the completion
    // handler.
    DOSC.irqMode = 0;
    // 1024 samples × 6.5e-4 s = 0.6656 s, long enough for an event at 0.2 s to fall inside the
    // record.
    UilTestSetValue(Panels[0], CNFG_dT, 6.5e-4);   // 1024 samples: 0.67 s
    UilTestDrain();
    const int k = TimeSlot();
    ASSERT_NEAR(DOSC.dt[k], 6.5e-4, 1e-12);
    const double start = UilClockNow();
    const double duration = DOSC.npoints[k] * DOSC.dt[k];
    double handledAt = -1;
    bool stillWaiting = false;
    At(start + 0.2, [&] {
        handledAt = UilClockNow();
        // At 0.2 s the run must still be going with nothing read yet, which proves that the event
        // was handled during the wait.
        stillWaiting = RunFlag == 1 && Reads().empty();
    });

    Press(kToolRun);

    EXPECT_NEAR(handledAt, start + 0.2, 0.03) << "events are processed while the record is taken";
    EXPECT_TRUE(stillWaiting);
    std::vector<std::string> reads = Reads();
    ASSERT_EQ(reads.size(), 2u);
    for (const std::string &r : reads)
        EXPECT_NE(r.find(") = 0"), std::string::npos) << r;
    // The run cannot end before the record's full duration has passed on the simulated clock.
    EXPECT_GE(UilClockNow() - start, duration);
    EXPECT_FALSE(TelvikJournal("zorvex_Ready_Q(").empty());
    EXPECT_EQ(RunFlag, 0);
}

TEST_F(AcqTest, AnArmingFailureEndsTheRun) {
    OneModuleFourChannels();
    // Arming fails once; the run must end with one box, the button up and no read.
    zorvex_sim_inject_status("zorvex_Trigger", ZORVEX_ERROR_NOT_ARMED, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_Trigger");
    Press(kToolRun);
    EXPECT_EQ(RunFlag, 0);
    int shown = -1;
    Toolbar_GetItemVal(pTools[kToolRun].toolbar, 1, &shown);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_TRUE(Reads().empty());
}

TEST_F(AcqTest, AConfigurationFailureEndsTheRun) {
    OneModuleFourChannels();
    zorvex_sim_inject_status("zorvex_ConfigTime", ZORVEX_ERROR_SAMPLE_INTERVAL, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_ConfigTime");
    Press(kToolRun);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    // ChangeFlag stays 1 after the failed configuration, so the next start configures again;
    // nothing was armed.
    EXPECT_EQ(ChangeFlag, 1) << "the next start configures again";
    EXPECT_TRUE(TelvikJournal("zorvex_Trigger(").empty());
}

TEST_F(AcqTest, WithNoChannelAStartOnlyReleasesTheButton) {
    OpenModule(0);
    ASSERT_EQ(DOSC.nSel, 0);
    // Module 0 is open but no channel is selected, so the start arms nothing and only releases the
    // button.
    DisplayPanel(Panels[8]);
    Press(kToolRun);
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
    EXPECT_TRUE(TelvikJournal("zorvex_Trigger(").empty());
}

TEST_F(AcqTest, TheCompletionHandlerMarksOnlyTheReportingModulesArmedInputs) {
    OpenAndSelectAll();
    // Every selected input is marked armed with a zero status word before the handler is called
    // directly.
    for (int j = 0; j < DOSC.nSel; ++j) {
        InputState *inp = ChannelInput(SelChannel(j));
        inp->status = 0;
        inp->started = 1;
    }
    // Input [1][1] is unarmed so the test can check that the handler leaves it alone.
    DOSC.inputs[1][1].started = 0;
    const ViSession second = DOSC.instruments[1].session;
    // The handler is given the second module's session, so the first module's inputs keep status
    // 0.
    TrigIntCallback(second, 0x0003);
    EXPECT_EQ(DOSC.inputs[0][0].status, 0);
    EXPECT_EQ(DOSC.inputs[0][1].status, 0);
    EXPECT_EQ(DOSC.inputs[1][0].status, 3);
    EXPECT_EQ(DOSC.inputs[1][1].status, 0) << "an input that is not armed keeps its word";
    // Clears the started marks set above, so no input is left marked armed.
    for (int j = 0; j < DOSC.nSel; ++j)
        ChannelInput(SelChannel(j))->started = 0;
}

// A module with little memory, so single-input records of twice its depth stay small.
class AcqSmallMemoryTest : public AcqTest {
protected:
    // One module whose memory (16 × 1024 = 16384 samples an input) gives a single-input buffer of
    // 32768 samples.
    void BuildBench() override {
        ZorvexSimModuleSpec module = ZorvexSimTelvik(0, 2);
        module.memoryK = 16;
        zorvex_sim_bench_add(&module);
    }
};

TEST_F(AcqSmallMemoryTest, ASingleInputRecordUsesTheMemoryOfBothInputs) {
    OpenModule(0);
    // chanMode is set directly and setOSC applies it; the events that follow are processed before
    // channels are selected.
    DOSC.chanMode = 1;   // "Одноканальный 2", as the mode switch sets it
    setOSC();
    UilTestDrain();
    SelectAllChannels();
    ASSERT_EQ(DOSC.nSel, 2);
    // In this mode the channel's buffer holds twice one input's depth: 2 × 16384 = 32768.
    ASSERT_EQ(ChannelBufferLength(SelChannel(0)), 32768u);
    // Asking for 1 s of samples is coerced to the longest record, 32768 points.
    UilTestSetValue(Panels[0], CNFG_SAMPLE, 1.0);   // coerced to the longest record
    UilTestDrain();
    const int k = TimeSlot();
    ASSERT_EQ(DOSC.npoints[k], 32768);

    Press(kToolRun);

    std::vector<std::string> reads = Reads();
    ASSERT_EQ(reads.size(), 1u);
    // One read covers the whole 32768-sample record, both halves.
    EXPECT_NE(reads[0].find(", 32768, ptr, ptr) = 0"), std::string::npos) << reads[0];
    const double *y = Buffer(0);
    int zeros = 0;
    // Counts exact zeros in the second half; fewer than 100 shows that this half was filled by the
    // read.
    for (int i = 16384; i < 32768; ++i)
        zeros += y[i] == 0.0;
    EXPECT_LT(zeros, 100) << "the second half of the record is read too";
}

}  // namespace

// Buffers are reused from record to record, and the driver overwrites the
// whole record: whatever a buffer held before, every sample of the record is
// the new record's, in every sub-channel, and the samples behind the record
// are left as they were.
TEST_F(AcqTest, ARecordLeavesNothingOfWhatTheBufferHeldBefore) {
    OneModuleFourChannels();
    const int record = DOSC.npoints[TimeSlot()];
    for (int j = 0; j < 4; ++j) {
        double *y = ChannelBuffer(SelChannel(j));
        // Filling the whole buffer, tail included, with 7.0 makes any sample left from before easy
        // to spot.
        std::fill(y, y + ChannelBufferLength(SelChannel(j)), 7.0);   // an earlier record's samples
    }
    Press(kToolRun);
    for (int j = 0; j < 4; ++j) {
        const double *y = Buffer(j);
        const int length = static_cast<int>(ChannelBufferLength(SelChannel(j)));
        ASSERT_GT(length, record);
        // No 7.0 may remain within the record, while every sample past it must still be 7.0.
        EXPECT_EQ(std::count(y, y + record, 7.0), 0) << "channel " << j;
        EXPECT_EQ(std::count(y + record, y + length, 7.0), length - record) << "channel " << j;
    }
}
