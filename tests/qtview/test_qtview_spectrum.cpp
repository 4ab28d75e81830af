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
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Fixture that starts a fresh Qt interface before the application starts up and shuts it down
// after the base teardown; the alarm set in BeforeStartUp spans the whole test and is cancelled in
// TearDown.
class SpectrumWindow : public TelvikFixture {
protected:
    void BeforeStartUp() override {
        alarm(60);  // a dialog nobody answers must not hang the run
        qtview_test::App();
        UilQtShutdown();
        // Static, so argc and argv stay valid after this function returns, since the initialiser
        // may keep pointers to them.
        static int argc = 1;
        static char name[] = "qtview_spectrum";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(UilQtInit(&argc, argv), 0);
    }
    void TearDown() override {
        // Base teardown first, while the interface still exists; only then is it shut down.
        TelvikFixture::TearDown();
        UilQtShutdown();
        // Cancels the pending alarm, so a test that ended in time is not killed later.
        alarm(0);
    }
    // Ten rounds of system events, then a drain of the test queue, so that work posted by a click
    // or a menu action is done.
    static void Pass() {
        for (int i = 0; i < 10; ++i)
            ProcessSystemEvents();
        UilTestDrain();
    }
    // One record on the sine channels of module 0, with 8192 samples.
    void AcquireSine() {
        OpenModule(0);
        SelectAllChannels();
        // Asks for a sample length of 8192 sample intervals of the current time slot: with a dt of
        // 1e-8 s, the value is 8.192e-5 s.
        UilTestSetValue(Panels[0], CNFG_SAMPLE, 8192 * DOSC.dt[TimeSlot()]);
        for (int j = 0; j < DOSC.nSel; ++j)
            SelChannel(j)->show = j == 2;
        QAbstractButton *run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);
        ASSERT_NE(run, nullptr);
        run->click();
        // Waits at most 50 passes for the run to end; RunFlag still set afterwards fails the test.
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
    // The spectrum resolves frequency only to one line spacing, so the 1 MHz readout may be off by
    // up to df.
    EXPECT_NEAR(UilTestValue(fftCtrlPanel, FFTCTRL2_F_1), 1e6, df);
    EXPECT_TRUE(UilQtPanelWidget(fftCtrlPanel)->isVisible());

    const char *path = "qtview_spectrum_window.png";
    ASSERT_TRUE(UilQtSavePanelImage(fftPanel, path));
    // Reloads the written file to check that it exists and has the window's width.
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), window->width());
}

// "Новая панель" with the window open: the window stays, and neither its
// graph nor its readouts show anything of the discarded record, also after
// the spectrum is chosen again.
TEST_F(SpectrumWindow, NewPanelLeavesTheWindowOpenAndEmpty) {
    const int readouts[] = {FFTCTRL2_X1, FFTCTRL2_Y1, FFTCTRL2_X2, FFTCTRL2_Y2,
                            FFTCTRL2_DX, FFTCTRL2_DY, FFTCTRL2_F_1};
    auto shownTexts = [&] {
        std::vector<QString> texts;
        for (int control : readouts) {
            auto *box = qobject_cast<QAbstractSpinBox *>(UilQtCtrlWidget(fftCtrlPanel, control));
            // A control that is not a spin box reads as "?", so it still takes part in the
            // comparison.
            texts.push_back(box ? box->text() : QString("?"));
        }
        return texts;
    };
    // Readouts before any record: the state the window must return to after "Новая панель".
    const std::vector<QString> fresh = shownTexts();
    AcquireSine();
    QAction *spectra = UilQtMenuAction(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    ASSERT_NE(spectra, nullptr);
    spectra->trigger();
    Pass();
    uilqt::GraphWidget *graph = UilQtGraphWidget(fftPanel, FFT_GRAPH);
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->desc().plots.empty());
    // The record must change the readouts, or the later equality with fresh would prove nothing.
    ASSERT_NE(shownTexts(), fresh) << "the readouts show the record";

    QAction *newPanel = UilQtMenuAction(MainMenuBar, MOSCR_FILE_NEW);
    ASSERT_NE(newPanel, nullptr);
    newPanel->trigger();
    Pass();
    EXPECT_TRUE(UilQtPanelWidget(fftPanel)->isVisible());
    EXPECT_TRUE(graph->desc().plots.empty()) << "no spectrum of the discarded record";
    EXPECT_EQ(shownTexts(), fresh);
    spectra->trigger();
    Pass();
    EXPECT_TRUE(graph->desc().plots.empty());
    EXPECT_EQ(shownTexts(), fresh) << "choosing the spectrum again shows nothing old";
    const char *path = "qtview_spectrum_after_new_panel.png";
    ASSERT_TRUE(UilQtSavePanelImage(fftPanel, path));
    EXPECT_FALSE(QImage(path).isNull());
}

}  // namespace
