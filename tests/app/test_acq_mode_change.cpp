// A change of operating mode during a cyclic run, on the headless core and the
// simulated bench: a mode item, a loaded panel of another mode and "Новая
// панель" end the run first, as releasing "Запуск" does, and the deferred loop
// leaves; choosing the running mode again keeps the run going.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/menu.h"
#include "platform/sys/files.h"
#include "tests/app/test_acq_support.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

// What the operator does while the cycle runs.
enum class Change { ModeItem, LoadPanel, NewPanel };

struct ModeChangeCase {
    const char *name;
    int startMode;   // the mode of the cyclic run
    Change change;
    int target;      // the mode the item or the loaded file brings
    bool ends;       // the run ends with the change
};

class ModeChangeTest : public TelvikFixture, public ::testing::WithParamInterface<ModeChangeCase> {
protected:
    void SetUp() override {
        TelvikFixture::SetUp();
        StartSchedule();
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        file_ = std::filesystem::temp_directory_path() / ("telvik_mode_change_" + std::to_string(getpid()) + ".osc");
    }
    void TearDown() override {
        std::filesystem::remove(file_);
        TelvikFixture::TearDown();
    }

    // A panel-settings file of the program as it is, in operating mode `mode`.
    void WritePanelFile(int mode) {
        DoscRecord image = DOSC;
        image.mode = mode;
        const auto *bytes = reinterpret_cast<const uint8_t *>(&image);
        ASSERT_TRUE(ReplaceFile(file_.string(), std::span(bytes, kOscFileSize)).ok());
    }

    // Queues the operator's change; it is handled inside the loop's event processing.
    void FeedChange(const ModeChangeCase &p) {
        switch (p.change) {
        case Change::ModeItem: UilFeedMenuItem(MainMenuBar, MOSCR_REGIM_WORK + p.target); break;
        case Change::LoadPanel:
            UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, file_.string());
            UilFeedMenuItem(MainMenuBar, MOSCR_FILE_OPEN);
            break;
        case Change::NewPanel: UilFeedMenuItem(MainMenuBar, MOSCR_FILE_NEW); break;
        }
    }

    std::filesystem::path file_;
};

// Index of the first journal line at or after `from` that starts with one of `prefixes`; -1 when none.
int FirstCall(const std::vector<std::string> &journal, size_t from, std::initializer_list<const char *> prefixes) {
    for (size_t i = from; i < journal.size(); ++i)
        for (const char *prefix : prefixes)
            if (journal[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
    return -1;
}

TEST_P(ModeChangeTest, AChangeOfModeEndsTheCyclicRun) {
    const ModeChangeCase p = GetParam();
    if (p.startMode != 0) {
        Menu(MOSCR_REGIM_WORK + p.startMode);
        ASSERT_EQ(DOSC.nSel, 4);
    }
    if (p.change == Change::LoadPanel)
        WritePanelFile(p.target);
    Press(kToolCycle);
    ASSERT_EQ(CycleFlag, 1);

    // Two records drawn, then the change; the release after many passes is
    // only a safety net for a run that goes on.
    constexpr int kSafetyPolls = 20000;
    int redraws = 0;
    int pollsAfterChange = -1;
    size_t journalAtChange = 0;
    int lastPlot = SelChannel(0)->plot;
    TheSchedule().everyPoll = [&] {
        if (pollsAfterChange >= 0) {
            if (++pollsAfterChange == kSafetyPolls)
                FeedToolbar(kToolRun, 0);
            return;
        }
        const ChannelRec *ch = SelChannel(0);
        if (ch->plot == lastPlot || ch->plot <= 0)
            return;
        lastPlot = ch->plot;
        if (++redraws == 2) {
            pollsAfterChange = 0;
            journalAtChange = ZorvexSimJournal().size();
            FeedChange(p);
        }
    };

    Press(kToolRun);

    ASSERT_EQ(redraws, 2);
    ASSERT_GE(pollsAfterChange, 0);
    EXPECT_EQ(DOSC.mode, p.target);
    // The change resets the modules (a new panel closes them): what the run
    // does after that shows whether it went on.
    const std::vector<std::string> journal = ZorvexSimJournal();
    const int changed = FirstCall(journal, journalAtChange, {"zorvex_reset(", "zorvex_close("});
    ASSERT_GE(changed, 0);
    const int nextRecord = FirstCall(journal, static_cast<size_t>(changed), {"zorvex_Trigger(", "zorvex_ReadWaveform_Real("});
    if (!p.ends) {
        EXPECT_GE(nextRecord, 0) << "the run goes on in its mode";
        EXPECT_EQ(pollsAfterChange, kSafetyPolls) << "released by the safety net";
        return;
    }
    EXPECT_EQ(nextRecord, -1) << "nothing is armed or read after the change: " << journal[static_cast<size_t>(nextRecord)];
    const int stop = FirstCall(journal, journalAtChange, {"zorvex_Stop("});
    ASSERT_GE(stop, 0) << "the armed inputs are stopped";
    EXPECT_LT(stop, changed) << "stopped before the modules are reset or closed";
    EXPECT_LT(pollsAfterChange, 100) << "the loop has left without spinning";
    EXPECT_EQ(RunFlag, 0);
    int shown = -1;
    Toolbar_GetItemVal(pTools[kToolRun].toolbar, 1, &shown);
    EXPECT_EQ(shown, 0) << "\"Запуск\" is released";
    EXPECT_EQ(UilTestWaitCursor(), 0);
    const size_t lines = ZorvexSimJournal().size();
    UilTestDrain();
    EXPECT_EQ(ZorvexSimJournal().size(), lines) << "no loop is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ModeChangeTest,
    ::testing::Values(ModeChangeCase{"RealTimeToStroboscopic", 0, Change::ModeItem, 1, true},
                      ModeChangeCase{"RealTimeToTechnological", 0, Change::ModeItem, 2, true},
                      ModeChangeCase{"GenerationToRealTime", 3, Change::ModeItem, 0, true},
                      ModeChangeCase{"PanelOfTheStroboscopicMode", 0, Change::LoadPanel, 1, true},
                      ModeChangeCase{"NewPanelFromGeneration", 3, Change::NewPanel, 0, true},
                      ModeChangeCase{"NewPanelInRealTime", 0, Change::NewPanel, 0, true},
                      ModeChangeCase{"RealTimeChosenAgain", 0, Change::ModeItem, 0, false},
                      ModeChangeCase{"PanelOfTheSameMode", 0, Change::LoadPanel, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
