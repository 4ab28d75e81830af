// The spectrum window through the real window: opened from the Analysis menu
// after an acquisition on the simulated bench, with a screenshot in which the
// bench's 1 MHz line stands out.
#include "tests/app/fixture.h"
#include "tests/qtview/qtview_support.h"

#include "display/fft.h"
#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/uil_qt.h"
#include "ui/fft_uir.h"
#include "ui/telvik_uir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace {

class SpectrumWindow : public TelvikFixture {
protected:
    void BeforeStartUp() override {
        alarm(60);  // a dialog nobody answers must not hang the run
        qtview_test::App();
        UilQtShutdown();
        static int argc = 1;
        static char name[] = "qtview_spectrum";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(UilQtInit(&argc, argv), 0);
    }
    void TearDown() override {
        TelvikFixture::TearDown();
        UilQtShutdown();
        alarm(0);
    }
    static void Pass() {
        for (int i = 0; i < 10; ++i)
            ProcessSystemEvents();
        UilTestDrain();
    }
    // One record on the sine channels of module 0, with 8192 samples.
    void AcquireSine() {
        OpenModule(0);
        SelectAllChannels();
        UilTestSetValue(Panels[0], CNFG_SAMPLE, 8192 * DOSC.dt[TimeSlot()]);
        for (int j = 0; j < DOSC.nSel; ++j)
            SelChannel(j)->show = j == 2;
        QAbstractButton *run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);
        ASSERT_NE(run, nullptr);
        run->click();
        for (int i = 0; i < 50 && RunFlag; ++i)
            Pass();
        ASSERT_EQ(RunFlag, 0);
    }
};

TEST_F(SpectrumWindow, OpensFromTheMenuAndShowsTheOneMegahertzLine) {
    AcquireSine();
    QAction *spectra = UilQtMenuAction(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    ASSERT_NE(spectra, nullptr);
    spectra->trigger();
    Pass();
    QWidget *window = UilQtPanelWidget(fftPanel);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString("FFT"));
    uilqt::GraphWidget *graph = UilQtGraphWidget(fftPanel, FFT_GRAPH);
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    const double df = FftLineSpacing();
    EXPECT_NEAR(UilTestValue(fftCtrlPanel, FFTCTRL2_F_1), 1e6, df);
    EXPECT_TRUE(UilQtPanelWidget(fftCtrlPanel)->isVisible());

    const char *path = "qtview_spectrum_window.png";
    ASSERT_TRUE(UilQtSavePanelImage(fftPanel, path));
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), window->width());
}

}  // namespace
