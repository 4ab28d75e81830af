// The operator edition in the technological mode (reached through a settings
// file): the loop only steps the ranges; no block is fetched, shown, edited or stored.
#include "tests/app/fixture.h"

#include "app/mainwin.h"
#include "app/strips.h"
#include "techmode/test.h"
#include "ui/telvik_uir.h"

namespace {

class OperTechModeTest : public TelvikFixture {
protected:
    // Opens module 0 in mode 2 with only channels 0 and 1 selected, rebuilds strips and toolbars
    // and drains the interface; clearing the journal last leaves each test only its own calls.
    void SetUp() override
    {
        TelvikFixture::SetUp();
        OpenModule(0);
        DOSC.mode = 2;
        for (int c = 0; c < DOSC.nChan; ++c) AllChannel(c)->selected = c < 2 ? 1 : 0;
        BuildChannelStrips();
        DiscardPanel(Panels[8]);
        ASSERT_EQ(BuildToolbars(), 0);
        UilTestDrain();
        zorvex_sim_journal_clear();
    }
};

static_assert(TELVIK_TECHNOLOGICAL == 0, "built as the operator edition");

// One loop run: the cycle button's state, which selected strip is made active, its starting range
// and the range expected after the run.
struct StepCase {
    bool cycle;
    int sub;
    int startRange, endRange;
};

class OperLoopTest : public OperTechModeTest, public ::testing::WithParamInterface<StepCase> {};

// With cycle on, the active strip steps from 4 or 7 to 10; with it off, range 4 stays; the field
// and the strip's control must agree, and the run ends with no instrument call, RunFlag 0 and no
// wait cursor.
TEST_P(OperLoopTest, TheLoopOnlyStepsTheRange)
{
    const StepCase p = GetParam();
    const int j = p.sub;   // strip 0 is OB, strip 1 CB of input 1
    for (int k = 0; k < 2; ++k) SelChannel(k)->active = k == j;
    SelChannel(j)->range = p.startRange;
    UilTestToolbar(pTools[kToolCycle].toolbar, p.cycle ? 1 : 0);
    UilTestToolbar(pTools[kToolRun].toolbar, 1);
    UilTestDrain();
    EXPECT_EQ(SelChannel(j)->range, p.endRange);
    EXPECT_EQ(UilTestValue(SelChannel(j)->strip, p.sub ? KOB_DIAPAZON_2 : KOB_DIAPAZON), p.endRange);
    EXPECT_TRUE(ZorvexSimJournal().empty());
    EXPECT_EQ(RunFlag, 0);
    EXPECT_EQ(UilTestWaitCursor(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cycle, OperLoopTest,
                         ::testing::Values(StepCase{true, 0, 4, 10}, StepCase{false, 0, 4, 4},
                                           StepCase{true, 1, 7, 10}));

// With koeff 0, setKoeff gives -1 and N0 reads 0; the coefficient edits, the Eeprom press and
// zorvex_Calibration, which gives below zero while RunFlag is 1, all leave the journal empty;
// RunFlag is reset for later tests.
TEST_F(OperTechModeTest, NothingTouchesABlockThatIsNotThere)
{
    EXPECT_EQ(DOSC.instruments[0].koeff, 0u);
    const int strip = SelChannel(0)->strip;
    EXPECT_EQ(setKoeff(0), -1);
    EXPECT_DOUBLE_EQ(UilTestValue(strip, KOB_N0), 0) << "no coefficients shown";
    UilTestSetValue(strip, KOB_kK, 1.1);
    UilTestSetValue(strip, KOB_N0, 2000);
    UilTestSetValue(strip, KOB_Kpl, 3.0);
    UilTestToggle(strip, KOB_BINARYSWITCH);
    UilTestToolbar(pTools[kToolEeprom].toolbar, 1);
    UilTestDrain();
    EXPECT_TRUE(ZorvexSimJournal().empty());
    char text[256] = "";
    RunFlag = 1;
    EXPECT_LT(zorvex_Calibration(OpenInstrument(0)->session, 0, text), 0);
    RunFlag = 0;
    EXPECT_TRUE(ZorvexSimJournal().empty());
}

}  // namespace
