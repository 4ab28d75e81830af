// The shared fixture of the application tests.
#include "tests/app/fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "platform/visa/visa_sim.h"
#include "platform/zorvex/zorvex_glue.h"
#include "ui/telvik_uir.h"

namespace {

// The verification library lies in the build's bin directory; the start-up looks
// for it along PATH too, so the tests put that directory on PATH once.
void PutProgramDirectoryOnPath(void)
{
    // The flag limits the change to once per process, so repeated SetUp calls do not prepend the
    // directory again; it is set before readlink, so a failed lookup is not retried either.
    static bool done = false;
    if (done)
        return;
    done = true;
    char self[PATH_MAX] = {};
    // readlink does not add a terminator, so only its n bytes are used; on failure PATH is left as
    // it was.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    std::string dir(self, static_cast<size_t>(n));
    // The executable's name is cut off, then its directory: a program at /x/tests/run gives
    // /x/tests and then /x/bin.
    dir = dir.substr(0, dir.rfind('/'));
    std::string bin = dir.substr(0, dir.rfind('/')) + "/bin";
    const char *path = std::getenv("PATH");
    // The colon and the old PATH follow only when PATH is set and not empty.
    std::string value = bin + (path && *path ? std::string(":") + path : std::string());
    setenv("PATH", value.c_str(), 1);
}

}  // namespace

void TelvikResetAll(void)
{
    PutProgramDirectoryOnPath();
    UilTestReset();
    zorvex_sim_reset_all();
    VisaSimClearFaults();
    VisaSimSetAvailable(1);
    zorvex_sim_bench_clear();
    zorvex_sim_set_noise(0);
    zorvex_sim_journal_enable(1);
    zorvex_sim_journal_clear();
    ResetFrameState();
}

int TelvikStartUp(void)
{
    // The bench must be attached to the core's clock and event sources before the start-up steps
    // look for it.
    BenchAttach();
    return StartUp();
}

std::vector<std::string> TelvikJournal(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &line : ZorvexSimJournal())
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

void TelvikFixture::SetUp()
{
    TelvikResetAll();
    BuildBench();
    // The hook runs after the bench is built but before start-up, so popups it scripts are waiting
    // when start-up shows them.
    BeforeStartUp();
    startUpResult_ = TelvikStartUp();
    // A failing ASSERT in SetUp stops the test before its body runs.
    ASSERT_EQ(startUpResult_, 0) << "start-up failed";
    UilTestDrain();
}

void TelvikFixture::TearDown()
{
    // Popups still scripted at the end mean a dialog the test expected was never shown.
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0) << "scripted popups that never came";
    // Leaves no sessions or buffers behind for the next test.
    for (int i = 0; i < DOSC.nOpen; ++i) {
        // Sessions are read from the open records before ResetFrameState clears them.
        InstrumentRec *rec = OpenInstrument(i);
        if (rec && rec->session > 1)
            zorvex_close(rec->session);
    }
    ResetFrameState();
}

// A button of the selection dialog, and a list item chosen before the button.
static void Press(int button)
{
    // Panels[5] is the selection dialog; the drain runs what the button queued before the helper
    // returns.
    UilTestCommit(Panels[5], button);
    UilTestDrain();
}

static void ChooseThenPress(int list, int index, int button)
{
    // The list index is set first so the button acts on that chosen item.
    SetCtrlIndex(Panels[5], list, index);
    Press(button);
}

void TelvikFixture::OpenAllModules() { Press(SI_ALLI); }
void TelvikFixture::OpenModule(int foundIndex) { ChooseThenPress(SI_LISTI, foundIndex, SI_OPENI); }
void TelvikFixture::CloseAllModules() { Press(SI_ALLSI); }
void TelvikFixture::SelectAllChannels() { Press(SI_ALLV); }
void TelvikFixture::SelectChannel(int index) { ChooseThenPress(SI_LISTV, index, SI_OPENV); }
void TelvikFixture::DeselectChannel(int index) { ChooseThenPress(SI_LISTSV, index, SI_CLOSEV); }

void TelvikFixture::OpenAndSelectAll()
{
    OpenAllModules();
    SelectAllChannels();
}

std::vector<std::string> TelvikFixture::ListTexts(int panel, int control) const
{
    std::vector<std::string> out;
    for (const UilListItemInfo &item : UilTestListItems(panel, control))
        out.push_back(item.plainText);
    return out;
}
