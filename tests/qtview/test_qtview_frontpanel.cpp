// The program's own front panel through the real window: start-up with the
// Qt view on the simulated bench, then the operator's clicks on the selection
// dialog, a toolbar button and a menu item, and a screenshot of the main window.
#include "tests/qtview/frontpanel_fixture.h"

#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/uil_qt.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace {

using frontpanel::FrontPanel;

TEST_F(FrontPanel, MainWindowAndSelectionDialogOpenWithTheirControls) {
    Pass();
    QWidget *main = UilQtPanelWidget(MainPanel);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isWindow());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QString::fromUtf8("ТЕЛВИК"));
    auto *bar = main->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->actions().size(), 4);
    // The waveform graph lives in the graph panel inside the main window.
    int gp = UilTestFindPanel("gp.uir", 1);
    ASSERT_GT(gp, 0);
    uilqt::GraphWidget *graph = UilQtGraphWidget(gp, GP_GRAPH);
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(main->isAncestorOf(graph));
    EXPECT_TRUE(graph->isVisible());

    QWidget *si = UilQtPanelWidget(Si());
    ASSERT_NE(si, nullptr);
    EXPECT_TRUE(si->isWindow());
    EXPECT_TRUE(si->isVisible());
    auto *found = qobject_cast<QListWidget *>(UilQtCtrlWidget(Si(), SI_LISTI));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->count(), 2);  // the two modules of the default bench
    for (int c : {SI_OPENI, SI_ALLI, SI_CLOSEI, SI_ALLSI, SI_OPENV, SI_ALLV, SI_CLOSEV, SI_ALLSV})
        EXPECT_NE(UilQtCtrlWidget(Si(), c), nullptr) << c;
    EXPECT_EQ(qobject_cast<QPushButton *>(UilQtCtrlWidget(Si(), SI_OPENI))->text(), ">>");
}

TEST_F(FrontPanel, ListButtonsOpenAModuleAndSelectItsChannels) {
    Pass();
    ClickListItem(Si(), SI_LISTI, 1);
    Click(Si(), SI_OPENI);
    Pass();
    auto *open = qobject_cast<QListWidget *>(UilQtCtrlWidget(Si(), SI_LISTSI));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->count(), 1);
    EXPECT_EQ(DOSC.nOpen, 1);
    auto *channels = qobject_cast<QListWidget *>(UilQtCtrlWidget(Si(), SI_LISTV));
    ASSERT_NE(channels, nullptr);
    EXPECT_GT(channels->count(), 0);
    Click(Si(), SI_ALLV);
    Pass();
    EXPECT_EQ(DOSC.nSel, channels->count());
    EXPECT_EQ(qobject_cast<QListWidget *>(UilQtCtrlWidget(Si(), SI_LISTSV))->count(), DOSC.nSel);
}

TEST_F(FrontPanel, ToolbarButtonAndMenuItemReachTheirCallbacks) {
    OpenAndSelectAll();
    Pass();
    int tb = UilTestFindToolbar("Конфигурация");
    ASSERT_GT(tb, 0);
    QAbstractButton *config = UilQtToolbarButton(tb, 1);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(ConfigFlag, 1);
    EXPECT_TRUE(config->isChecked());
    EXPECT_TRUE(config->isVisible());
    config->click();
    Pass();
    EXPECT_EQ(ConfigFlag, 0);  // ConfigCallback read the released toggle
    EXPECT_FALSE(UilQtPanelWidget(Panels[20])->isVisible());  // the parameter area gave way to the graph
    config->click();
    Pass();
    EXPECT_EQ(ConfigFlag, 1);
    EXPECT_TRUE(UilQtPanelWidget(Panels[20])->isVisible());

    int menuBar = UilTestFindMenuBar("telvik.uir", MOSCR);
    ASSERT_GT(menuBar, 0);
    QAction *irq = UilQtMenuAction(menuBar, MOSCR_INSTR_IRQ);
    ASSERT_NE(irq, nullptr);
    int before = UilTestMenuChecked(menuBar, MOSCR_INSTR_IRQ);
    EXPECT_EQ(irq->isChecked(), before == 1);
    irq->trigger();
    Pass();
    EXPECT_EQ(UilTestMenuChecked(menuBar, MOSCR_INSTR_IRQ), 1 - before);
    EXPECT_EQ(irq->isChecked(), before == 0);
}

// Small engineering-format values (sample interval, generator period) must
// be shown as they are, not rounded to the precision's decimal places.
TEST_F(FrontPanel, EngineeringNumericsKeepAndShowSmallValues) {
    struct Case { int panel; int ctrl; };
    for (Case c : {Case{Panels[0], CNFG_dT}, Case{Panels[13], GNRT_GT}}) {
        double core = 0.0;
        ASSERT_EQ(GetCtrlVal(c.panel, c.ctrl, &core), 0);
        ASSERT_GT(core, 0.0);
        ASSERT_LT(core, 1e-3);
        auto *box = qobject_cast<QDoubleSpinBox *>(UilQtCtrlWidget(c.panel, c.ctrl));
        ASSERT_NE(box, nullptr);
        EXPECT_DOUBLE_EQ(box->value(), core);
        EXPECT_EQ(box->text(), QString::number(core, 'e', 3));
    }
}

TEST_F(FrontPanel, ScreenshotOfTheMainWindowWithTraces) {
    OpenAndSelectAll();
    int tb = UilTestFindToolbar("Запуск");
    ASSERT_GT(tb, 0);
    UilQtToolbarButton(tb, 1)->click();
    for (int i = 0; i < 50 && !UilTestPlots(UilTestFindPanel("gp.uir", 1), GP_GRAPH).size(); ++i) Pass();
    int gp = UilTestFindPanel("gp.uir", 1);
    EXPECT_FALSE(UilTestPlots(gp, GP_GRAPH).empty());
    Pass();
    const char *path = "qtview_main_window.png";
    ASSERT_TRUE(UilQtSavePanelImage(MainPanel, path));
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    int w = 0;
    GetPanelAttribute(MainPanel, ATTR_WIDTH, &w);
    EXPECT_EQ(img.width(), w);
    if (RunFlag) {
        UilQtToolbarButton(tb, 1)->click();
        Pass();
    }
}

}  // namespace
