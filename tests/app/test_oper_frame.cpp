// The operator edition's frame: no calibration strip, no technological or
// generation mode in the menu, no coefficient block fetched at opening.
#include "tests/app/fixture.h"

#include "app/mainwin.h"
#include "app/startup.h"
#include "ui/telvik_uir.h"

namespace {

// Tests of the operator edition's frame: it loads no calibration strip, offers no technological or
// generation mode, and fetches no coefficient block when a module opens.
class OperFrameTest : public TelvikFixture {};

// Slot 2 of Panels and telvik.uir's CLBR panel are both empty, while slots 0 and 13 hold panels,
// so startup did load the rest.
TEST_F(OperFrameTest, CalibrationStripIsNotLoaded)
{
    EXPECT_EQ(Panels[2], 0);
    EXPECT_EQ(UilTestFindPanel("telvik.uir", CLBR), 0);
    EXPECT_GT(Panels[0], 0);
    EXPECT_GT(Panels[13], 0);
}

TEST_F(OperFrameTest, ModeMenuOffersOnlyRealTimeAndStroboscopic)
{
    EXPECT_TRUE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_WORK));
    EXPECT_TRUE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_STRB));
    EXPECT_FALSE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_CLBR));
    EXPECT_FALSE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_GNRT));
}

// Both modules open with no zorvex_getKoeff( call in the journal; koeff stays 0 while ramK still
// reads 1024.
TEST_F(OperFrameTest, OpeningFetchesNoCoefficientBlock)
{
    OpenAllModules();
    ASSERT_EQ(DOSC.nOpen, 2);
    EXPECT_TRUE(TelvikJournal("zorvex_getKoeff(").empty());
    EXPECT_EQ(DOSC.instruments[0].koeff, 0u);
    EXPECT_EQ(DOSC.instruments[0].ramK, 1024);
}

// Mode 2 is set by hand so the rebuilt toolbars show the Eeprom button; the journal is cleared
// right before the press, so an empty journal means the press reached no instrument.
TEST_F(OperFrameTest, EepromButtonDoesNothing)
{
    OpenAndSelectAll();
    DiscardPanel(Panels[8]);
    DOSC.mode = 2;
    ASSERT_EQ(BuildToolbars(), 0);
    ASSERT_EQ(UilTestPanel(pTools[kToolEeprom].panel).visible, 1);
    zorvex_sim_journal_clear();
    UilTestToolbar(pTools[kToolEeprom].toolbar, 1);
    UilTestDrain();
    EXPECT_TRUE(ZorvexSimJournal().empty());
}

}  // namespace
