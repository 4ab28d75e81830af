// Shared fixture of the application tests: a fresh user-interface core on the
// virtual clock, a fresh simulated bench wired to it, the application core back
// in its program-load state, and the program's start-up run up to (not into)
// its main loop. Tests then act as the operator through the headless driver
// (platform/uil/uil_test.h) and the helpers below.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/telvik.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_sim.h"

// Resets the user-interface core (virtual clock at 0, empty popup script), the
// bench (empty, no injections, journal on and empty, noise off, no VISA faults) and the
// application core (ResetFrameState). The bench is then built by the caller.
void TelvikResetAll(void);
// Attaches the bench to the core's clock and event sources and runs the start-up
// steps of the program (everything WinMain does before its main loop). Returns
// the start-up's result: 0, or -1 when the program would end.
int TelvikStartUp(void);

// Journal lines of the driver calls whose text starts with `prefix` (e.g. "zorvex_init(").
std::vector<std::string> TelvikJournal(const std::string &prefix = "");

class TelvikFixture : public ::testing::Test {
protected:
    // The bench the test starts with; the default is the program's default bench.
    virtual void BuildBench() { zorvex_sim_bench_default(2); }
    // Runs before start-up (e.g. to script popups that start-up shows).
    virtual void BeforeStartUp() {}

    void SetUp() override;
    void TearDown() override;

    // --- operator actions on the selection dialog SI ---------------------------------------
    void OpenAllModules();            // ">>>" between the found and the open lists
    void OpenModule(int foundIndex);  // choose it in the found list, then ">>"
    void CloseAllModules();           // "<<<"
    void SelectAllChannels();         // ">>>" between the channel lists
    void SelectChannel(int index);    // choose it in the channel list, then ">>"
    void DeselectChannel(int index);  // choose it in the selected list, then "<<"
    void OpenAndSelectAll();          // both ">>>"

    // --- operator actions on the main menu -------------------------------------------------
    static void Menu(int item)        // chooses the item and runs what it queued
    {
        UilTestMenu(MainMenuBar, item);
        UilTestDrain();
    }

    // --- reading back --------------------------------------------------------------------
    int Si() const { return Panels[5]; }
    std::vector<std::string> ListTexts(int panel, int control) const;  // escapes removed
    int StartUpResult() const { return startUpResult_; }

private:
    int startUpResult_ = 0;
};
