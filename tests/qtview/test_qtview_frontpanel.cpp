// The program's own front panel through the real window: start-up with the
// Qt view on the simulated bench, then the operator's clicks on the selection
// dialog, a toolbar button and a menu item, a screenshot of the main window and
// one of a pulse-parameters result window.
#include "tests/qtview/frontpanel_fixture.h"

#include "app/strips.h"
#include "display/gp.h"
#include "display/gp_view.h"
#include "display/pulse_params.h"
#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/uil_qt.h"
#include "tests/qtview/scroll_bar_handle.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <vector>
#include <unistd.h>

namespace {

using frontpanel::FrontPanel;
using frontpanel::FrontPanelWithIcons;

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

// A cyclic run counted by the redraws it makes: every redraw gives channel 0
// a new trace handle. The heap in use is taken after `first` and after
// `last` records; the run is released after `last`.
struct CycleWatch {
    int first = 0, last = 0;
    int records = 0;
    int lastPlot = 0;
    size_t heapAtFirst = 0, heapAtLast = 0;
};
CycleWatch g_watch;

void WatchCycles(void) {
    CycleWatch &w = g_watch;
    const ChannelRec *ch = SelChannel(0);
    if (ch == nullptr || ch->plot == 0 || ch->plot == w.lastPlot || w.records >= w.last)
        return;
    w.lastPlot = ch->plot;
    ++w.records;
    if (w.records == w.first)
        w.heapAtFirst = mallinfo2().uordblks;
    if (w.records == w.last) {
        w.heapAtLast = mallinfo2().uordblks;
        UilFeedToolbarItem(pTools[kToolRun].toolbar, 1, 0);  // the operator releases "Запуск"
    }
}
double NeverDue(void) { return std::numeric_limits<double>::infinity(); }

// Every record of a cyclic run refreshes the toolbar buttons; the heap must
// not grow with the number of records.
TEST_F(FrontPanelWithIcons, CyclicRunInTheRealWindowKeepsTheHeapFlat) {
    OpenAndSelectAll();
    Pass();
    ASSERT_FALSE(UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->icon().isNull()) << "the icon files are found";
    zorvex_sim_journal_enable(0);  // the driver's journal would grow by itself
    g_watch = CycleWatch{.first = 1000, .last = 6000};
    UilAddEventSource(WatchCycles, NeverDue);
    UilQtToolbarButton(pTools[kToolCycle].toolbar, 1)->click();
    Pass();
    ASSERT_EQ(CycleFlag, 1);
    UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->click();
    for (int i = 0; i < 100 && (RunFlag || g_watch.records < g_watch.last); ++i)
        Pass();
    ASSERT_EQ(g_watch.records, g_watch.last);
    EXPECT_EQ(RunFlag, 0);
    const long growth = static_cast<long>(g_watch.heapAtLast) - static_cast<long>(g_watch.heapAtFirst);
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, 256 * 1024) << "heap grew by " << growth << " bytes over "
                                  << g_watch.last - g_watch.first << " records";
    // The last record with the toolbar's pictures, as the operator sees it.
    Pass();
    EXPECT_TRUE(UilQtSavePanelImage(MainPanel, PicturePath("qtview_cyclic_run.png").c_str()));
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

// The pulse dialog's OK button on the acquired pulse train opens a result
// window whose list lines put each value under its header column.
TEST_F(FrontPanel, ScreenshotOfAPulseResultWindow) {
    OpenAndSelectAll();
    int tb = UilTestFindToolbar("Запуск");
    ASSERT_GT(tb, 0);
    UilQtToolbarButton(tb, 1)->click();
    int gp = UilTestFindPanel("gp.uir", 1);
    for (int i = 0; i < 50 && UilTestPlots(gp, GP_GRAPH).empty(); ++i) Pass();
    ASSERT_FALSE(UilTestPlots(gp, GP_GRAPH).empty());
    const int pii = Panels[23];
    SetCtrlAttribute(pii, PII_POL, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pii, PII_OFF, ATTR_VISIBLE, 0);
    DisplayPanel(pii);
    Pass();
    Click(pii, PII_OKBUTTON);
    Pass();
    const std::vector<int> windows = UilTestFindPanels("gp.uir", IMPULS);
    ASSERT_EQ(windows.size(), 1u);
    auto *list = qobject_cast<QListWidget *>(UilQtCtrlWidget(windows[0], IMPULS_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->count(), 4);
    // Each header label ends over its column: the Russian labels near the
    // column's right edge, the English ones inside the column.
    const int edges[8] = {33, 90, 150, 210, 270, 330, 385, 450};
    const int itemLeft = list->x() + list->viewport()->x() + 2;
    for (int header : {IMPULS_TXTRUS, IMPULS_TEXTMSG}) {
        SCOPED_TRACE(header);
        auto *label = qobject_cast<QLabel *>(UilQtCtrlWidget(windows[0], header));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible());
        label->ensurePolished();
        const QFontMetrics fm(label->font());
        const QString text = label->text();
        std::vector<int> ends;
        for (int i = 0; i < text.size(); ++i)
            if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' '))
                ends.push_back(label->x() + fm.horizontalAdvance(text.left(i + 1)));
        if (header == IMPULS_TXTRUS)
            ends.erase(ends.begin());  // "N имп." heads the first column
        ASSERT_EQ(ends.size(), 8u);
        for (int c = 0; c < 8; ++c) {
            const int edge = itemLeft + edges[c];
            EXPECT_LE(ends[c], edge + 12) << "column " << c;
            EXPECT_GT(ends[c], header == IMPULS_TXTRUS ? edge - 12 : itemLeft + (c > 0 ? edges[c - 1] : 0))
                << "column " << c;
        }
    }
    const char *path = "qtview_pulse_results.png";
    ASSERT_TRUE(UilQtSavePanelImage(windows[0], path));
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 520);
    if (RunFlag) {
        UilQtToolbarButton(tb, 1)->click();
        Pass();
    }
}

// `text` with each digit replaced by the font's widest one: the widest text of
// that form a value can print.
QString WithWidestDigits(const QString &text, const QFontMetrics &fm) {
    QChar widest = '0';
    for (QChar d = '0'; d <= '9'; d = QChar(d.unicode() + 1))
        if (fm.horizontalAdvance(d) > fm.horizontalAdvance(widest)) widest = d;
    QString out = text;
    for (QChar &ch : out)
        if (ch.isDigit()) ch = widest;
    return out;
}

// Pulse values of every sign and exponent stay inside their own column in the
// list's font: each column's text ends at its pixel stop and keeps at least a
// space clear of the stop before it, so no two values run together. The
// picture shows a window of negative values.
TEST_F(FrontPanel, PulseResultValuesOfEverySignAndExponentFitTheirColumns) {
    OpenAndSelectAll();
    Pass();
    const auto record = [](double volts, double seconds) {
        PulseRec r{};
        r.amplitude = r.overshootAmplitude = volts;
        r.duration = r.start = r.rise = r.fall = r.overshootTime = seconds;
        return r;
    };
    PulseRec measured{};   // a pulse found before the trigger: its start is negative
    measured.amplitude = 1.0;
    measured.duration = 6.0e-7;
    measured.start = -1.3e-6;
    measured.rise = measured.fall = 1.0e-7;
    // Levels reach a few hundred volts from the zero level; times take any exponent.
    const PulseRec records[] = {measured,
                                record(-199.9999, -1.30e-06),
                                record(-999.9999, -9.99e-99),
                                record(-999.9999, -1.30e-106),
                                record(999.9999, 9.99e+99),
                                record(0.0, 0.0)};
    const int count = static_cast<int>(std::size(records));
    ListPulses(SelChannel(0), "Параметры импульсов", records, count);
    Pass();
    const int panel = SelChannel(0)->pulsePanel;
    auto *list = qobject_cast<QListWidget *>(UilQtCtrlWidget(panel, IMPULS_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), count);
    const QFontMetrics fm(list->font());
    EXPECT_GE(QFontInfo(list->font()).pixelSize(), 10) << "a font the operator can read";
    const int space = fm.horizontalAdvance(' ');
    int capacity = 0;   // the largest pulse number a list can hold
    GetCtrlAttribute(Panels[23], PII_NUM, ATTR_MAX_VALUE, &capacity);
    ASSERT_GT(capacity, 0);
    UilCtrlInfo info;
    ASSERT_TRUE(UilViewCtrl(panel, IMPULS_LIST, &info));
    const int edges[8] = {33, 90, 150, 210, 270, 330, 385, 450};
    for (const UilListItemInfo &line : info.items) {
        SCOPED_TRACE(line.plainText);
        ASSERT_EQ(line.columns.size(), 8u);
        for (size_t c = 0; c < 8; ++c) {
            SCOPED_TRACE(line.columns[c].text);
            EXPECT_EQ(line.columns[c].rightEdge, edges[c]) << "the pixel stops stay";
            const QString text = c == 0 ? QString::number(capacity) : QString::fromStdString(line.columns[c].text);
            const int left = c == 0 ? 0 : edges[c - 1] + space;
            EXPECT_LE(fm.horizontalAdvance(WithWidestDigits(text, fm)), edges[c] - left) << "column " << c;
        }
    }
    EXPECT_TRUE(UilQtSavePanelImage(panel, frontpanel::PicturePath("qtview_pulse_results_negative.png").c_str()));
}

// The technological mode with two channels of module 0, after one run of
// "Калибровка 2" (the zero code only) started from the "Запуск" button.
class TechnologicalRun : public FrontPanel {
protected:
    void CalibrateTwoChannelsInTheTechnologicalMode() {
        OpenModule(0);
        UilTestMenu(MainMenuBar, MOSCR_REGIM_CLBR);
        Pass();
        for (int c = 0; c < DOSC.nChan; ++c) AllChannel(c)->selected = c < 2 ? 1 : 0;
        BuildChannelStrips();
        Pass();
        SetCtrlVal(Panels[20], PP_RING, 1);
        int tb = UilTestFindToolbar("Запуск");
        ASSERT_GT(tb, 0);
        UilQtToolbarButton(tb, 1)->click();
        for (int i = 0; i < 50 && RunFlag; ++i) Pass();
        EXPECT_EQ(RunFlag, 0);
        Pass();
    }
};

TEST_F(TechnologicalRun, ScreenshotOfTheTechnologicalStripsAfterACalibration) {
    CalibrateTwoChannelsInTheTechnologicalMode();
    // The strip shows the record's zero code in its own field.
    auto *zero = qobject_cast<QAbstractSpinBox *>(UilQtCtrlWidget(SelChannel(0)->strip, KOB_N0));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->text().toInt(), static_cast<int>(UilTestValue(SelChannel(0)->strip, KOB_N0)));
    EXPECT_GT(zero->text().toInt(), 1000);
    const char *path = "qtview_technological.png";
    ASSERT_TRUE(UilQtSavePanelImage(MainPanel, path));
    EXPECT_FALSE(QImage(path).isNull());
}

// --- the graph panel operated with the mouse in the real window -------------------------------

class GraphInTheWindow : public FrontPanel {
protected:
    void SetUp() override {
        FrontPanel::SetUp();
        OpenAndSelectAll();
        UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->click();
        for (int i = 0; i < 50 && (RunFlag || acqTraces() == 0); ++i) Pass();
        ASSERT_GT(acqTraces(), 0);
        graph_ = UilQtGraphWidget(gpPanel, GP_GRAPH);
        ASSERT_NE(graph_, nullptr);
        area_ = graph_->plotArea();
        ASSERT_EQ(area_.width(), plotWidth) << "the model reads the plot area the view shows";
    }
    static int acqTraces() { return static_cast<int>(UilTestPlots(gpPanel, GP_GRAPH).size()); }
    static void Tool(int item) {
        UilQtToolbarButton(gpTools[item].toolbar, 1)->click();
        Pass();
    }
    // A point of the plot area, from its top left.
    QPoint At(int x, int y) const { return area_.topLeft() + QPoint(x, y); }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(graph_, Qt::LeftButton, {}, from);
        QTest::mouseMove(graph_, (from + to) / 2);
        QTest::mouseMove(graph_, to);
        QTest::mouseRelease(graph_, Qt::LeftButton, {}, to);
        Pass();
    }
    // Writes the main window beside the test and returns the graph as shown.
    QImage Screenshot(const char *path) const {
        EXPECT_TRUE(UilQtSavePanelImage(MainPanel, path));
        EXPECT_FALSE(QImage(path).isNull());
        return graph_->snapshot();
    }
    static int ColumnPixels(const QImage &img, int x, QRgb colour, const QRect &area) {
        int n = 0;
        for (int y = area.top(); y < area.top() + area.height(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }
    uilqt::GraphWidget *graph_ = nullptr;
    QRect area_;
};

TEST_F(GraphInTheWindow, TheRedCursorFollowsTheMouseAndFillsTheReadouts) {
    Tool(GPT_RED);
    ASSERT_EQ(gpTools[GPT_RED].value, 1);
    const int x = area_.width() / 3;
    Drag(At(area_.width() / 5, 40), At(x, 60));
    const int expected = static_cast<int>(static_cast<long long>(visibleSamples) * x / plotWidth);
    EXPECT_NEAR(cursorSample[0], expected, 2);
    double shown = 0;
    GetCtrlVal(Panels[20], PP_X1, &shown);
    EXPECT_DOUBLE_EQ(shown, cursorTime[0]);
    GetCtrlVal(SelChannel(1)->strip, OB_Y1, &shown);
    EXPECT_DOUBLE_EQ(shown, ChannelBuffer(SelChannel(1))[cursorSample[0]]);
    const QImage img = Screenshot("qtview_gp_cursor.png");
    const int column = static_cast<int>(std::lround(graph_->currentLayout().x.toPixel(cursorTime[0])));
    EXPECT_GT(ColumnPixels(img, column, 0xFF0000, area_), area_.height() / 3) << "a red line stands at the cursor";
}

TEST_F(GraphInTheWindow, AZoomClickHalvesTheWindowAroundTheClick) {
    Tool(GPT_ZOOMX);
    const int before = visibleSamples;
    const QPoint click = At(area_.width() / 2, area_.height() / 2);
    QTest::mouseClick(graph_, Qt::LeftButton, {}, click);
    Pass();
    EXPECT_EQ(visibleSamples, before / 2);
    EXPECT_EQ(firstSample, static_cast<int>(static_cast<long long>(visibleSamples) * (area_.width() / 2) / plotWidth));
    Screenshot("qtview_gp_zoom.png");
    const uilqt::GraphLayout g = graph_->currentLayout();
    const double dt = DOSC.dt[TimeSlot()];
    EXPECT_NEAR(g.x.hi - g.x.lo, dt * (visibleSamples - 1), dt) << "the time axis shows the new window";
    QTest::mouseClick(graph_, Qt::RightButton, {}, click);
    Pass();
    EXPECT_EQ(visibleSamples, before);
}

// The click moves the pointer cursor and defers the redraw of the new
// window: the graph is painted once, with the new window.
TEST_F(GraphInTheWindow, AZoomClickPaintsTheGraphOnceWithTheNewWindow) {
    Tool(GPT_ZOOMX);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    graph_->installEventFilter(&counter);
    const int before = visibleSamples;
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(area_.width() / 2, area_.height() / 2));
    Pass();
    graph_->removeEventFilter(&counter);
    ASSERT_EQ(visibleSamples, before / 2);
    EXPECT_EQ(counter.paints, 1);
    const QPoint origin = graph_->mapTo(graph_->window(), QPoint());
    const QImage shown = graph_->screen()
                             ->grabWindow(graph_->window()->winId(), origin.x(), origin.y(), graph_->width(),
                                          graph_->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // The plot area only: the vertical bar stands over the graph's right edge.
    const QImage drawn = graph_->snapshot().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(area_), drawn.copy(area_)) << "the window shows the zoomed graph";
}

TEST_F(GraphInTheWindow, ALensDragBecomesTheWindow) {
    Tool(GPT_LENS);
    const int x0 = area_.width() / 4, x1 = area_.width() / 2, y0 = area_.height() / 4, y1 = area_.height() / 2;
    const long long samples = visibleSamples, units = visibleUnits;
    Drag(At(x1, y1), At(x0, y0));   // from lower right to upper left
    EXPECT_EQ(firstSample, static_cast<int>(samples * x0 / plotWidth));
    EXPECT_EQ(visibleSamples, static_cast<int>(samples * x1 / plotWidth - samples * x0 / plotWidth));
    EXPECT_EQ(vScroll, static_cast<int>(units * y0 / plotHeight));
    EXPECT_EQ(visibleUnits, static_cast<int>(units * y1 / plotHeight - units * y0 / plotHeight));
    const QImage img = Screenshot("qtview_gp_lens.png");
    EXPECT_TRUE(graph_->desc().plots.size() == static_cast<size_t>(DOSC.nSel)) << "the lens rectangle is gone";
    EXPECT_NEAR(graph_->currentLayout().yLeft.hi, voltsPerUnit * (512 - vScroll), 1e-9);
    (void)img;
}

// The operator's lens during a cyclic run, watched record by record: pressed
// and moved after the first record, looked at two records later (two redraws
// after the last move), released after the fourth record; the run is
// released after the sixth.
struct LensDuringRun {
    uilqt::GraphWidget *graph = nullptr;
    QPoint from, to;
    int records = 0, lastPlot = 0;
    QImage shown;        // the graph two records after the last move
    int lensPlots = 0;   // rectangles it held beyond the map's window mark
    int lensPlotsAfterRelease = -1;
};
LensDuringRun g_lens;

void SendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

int Rectangles(const uilqt::GraphWidget *graph) {
    int n = 0;
    for (const uilqt::PlotDesc &p : graph->desc().plots) n += p.kind == uilqt::PlotKind::Rectangle;
    return n;
}

void WatchLensDuringRun(void) {
    LensDuringRun &w = g_lens;
    const ChannelRec *ch = SelChannel(0);
    if (ch == nullptr || ch->plot == 0 || ch->plot == w.lastPlot || w.records >= 6)
        return;
    w.lastPlot = ch->plot;
    ++w.records;
    const int marks = w.graph == UilQtGraphWidget(hsPanel, HS_GRAPH) ? 2 : 0;
    if (w.records == 1) {
        SendMouse(w.graph, QEvent::MouseButtonPress, w.from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w.graph, QEvent::MouseMove, (w.from + w.to) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(w.graph, QEvent::MouseMove, w.to, Qt::NoButton, Qt::LeftButton);
    } else if (w.records == 3) {
        w.shown = w.graph->snapshot();
        w.lensPlots = Rectangles(w.graph) - marks;
    } else if (w.records == 4) {
        SendMouse(w.graph, QEvent::MouseButtonRelease, w.to, Qt::LeftButton, Qt::NoButton);
    } else if (w.records == 6) {
        w.lensPlotsAfterRelease = Rectangles(w.graph) - marks;
        UilFeedToolbarItem(pTools[kToolRun].toolbar, 1, 0);  // the operator releases "Запуск"
    }
}

class LensInACyclicRun : public GraphInTheWindow {
protected:
    // Drags a lens over `graph` from a quarter to a half of its plot area
    // during a cyclic run; returns the graph as shown two records after the
    // last move and writes it to `picture`.
    QImage DragDuringCyclicRun(uilqt::GraphWidget *graph, const char *picture) {
        const QRect area = graph->plotArea();
        g_lens = LensDuringRun{};
        g_lens.graph = graph;
        g_lens.from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
        g_lens.to = area.topLeft() + QPoint(area.width() / 2, area.height() / 2);
        g_lens.lastPlot = SelChannel(0)->plot;   // the record on view before the run
        UilQtToolbarButton(pTools[kToolCycle].toolbar, 1)->click();
        Pass();
        EXPECT_EQ(CycleFlag, 1);
        const int source = UilAddEventSource(WatchLensDuringRun, NeverDue);
        UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->click();
        for (int i = 0; i < 100 && (RunFlag || g_lens.records < 6); ++i) Pass();
        UilRemoveEventSource(source);
        EXPECT_EQ(g_lens.records, 6);
        EXPECT_EQ(RunFlag, 0);
        EXPECT_EQ(g_lens.lensPlots, 1) << "the lens rectangle is on the graph two records after the move";
        EXPECT_EQ(g_lens.lensPlotsAfterRelease, 0) << "and gone after the release";
        EXPECT_FALSE(g_lens.shown.isNull());
        EXPECT_TRUE(g_lens.shown.save(picture));
        return g_lens.shown;
    }
    // Pixels of the lens's grey frame along its left edge, between its corners.
    static int FramePixels(const QImage &img) {
        int n = 0;
        for (int y = g_lens.from.y() + 2; y < g_lens.to.y() - 2; ++y)
            for (int x = g_lens.from.x() - 1; x <= g_lens.from.x() + 1; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == VAL_GRAY) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(LensInACyclicRun, TheLensFrameStaysInViewOnTheGraphWhileNewRecordsComeIn) {
    Tool(GPT_LENS);
    const QImage shown = DragDuringCyclicRun(graph_, "qtview_gp_lens_cyclic.png");
    EXPECT_GT(FramePixels(shown), (g_lens.to.y() - g_lens.from.y()) * 3 / 4) << "the frame shows";
    EXPECT_LT(visibleSamples, DOSC.npoints[TimeSlot()]) << "the release made the lens the window";
}

TEST_F(LensInACyclicRun, TheLensFrameStaysInViewOnTheMapWhileNewRecordsComeIn) {
    Tool(GPT_MAP);
    uilqt::GraphWidget *map = UilQtGraphWidget(hsPanel, HS_GRAPH);
    ASSERT_NE(map, nullptr);
    const QImage shown = DragDuringCyclicRun(map, "qtview_gp_map_lens_cyclic.png");
    EXPECT_GT(FramePixels(shown), (g_lens.to.y() - g_lens.from.y()) * 3 / 4) << "the frame shows";
    EXPECT_LT(visibleSamples, DOSC.npoints[TimeSlot()]) << "the release made the lens the window";
}

// "Карта" opens the map window on top: the whole record on its time axis,
// every trace plotted, the visible window marked by its two rectangles.
TEST_F(GraphInTheWindow, TheMapButtonShowsTheWholeRecordWithTheWindowMarked) {
    Tool(GPT_ZOOMX);
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(area_.width() / 2, 10));
    Pass();
    ASSERT_GT(firstSample, 0);
    Tool(GPT_MAP);
    EXPECT_EQ(gpTools[GPT_MAP].value, 1);
    QWidget *window = UilQtPanelWidget(hsPanel);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    uilqt::GraphWidget *map = UilQtGraphWidget(hsPanel, HS_GRAPH);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->isVisible());
    EXPECT_GT(map->plotArea().width(), 100);
    EXPECT_GT(map->plotArea().height(), 100);
    int traces = 0, rectangles = 0;
    for (const uilqt::PlotDesc &p : map->desc().plots) {
        traces += p.kind == uilqt::PlotKind::Waveform;
        rectangles += p.kind == uilqt::PlotKind::Rectangle;
    }
    EXPECT_EQ(traces, DOSC.nSel);
    EXPECT_EQ(rectangles, 2);
    const double dt = DOSC.dt[TimeSlot()];
    const double t0 = dt * static_cast<double>(gpFirstSampleIndex());
    const uilqt::GraphLayout g = map->currentLayout();
    EXPECT_NEAR(g.x.lo, t0, dt);
    EXPECT_NEAR(g.x.hi, t0 + dt * (DOSC.npoints[TimeSlot()] - 1), dt) << "the whole record";
    const char *path = "qtview_gp_map.png";
    ASSERT_TRUE(UilQtSavePanelImage(hsPanel, path));
    const QImage img(path);
    ASSERT_FALSE(img.isNull());
    // The window's white frame stands where the visible window starts.
    const QImage shown = map->snapshot();
    const int column = static_cast<int>(std::lround(g.x.toPixel(gpWindowStartTime())));
    int white = 0;
    for (int y = map->plotArea().top(); y <= map->plotArea().bottom(); ++y)
        for (int x = column - 1; x <= column + 1; ++x)
            white += (shown.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, map->plotArea().height() / 2) << "the visible window is marked";
}

TEST_F(GraphInTheWindow, DraggingTheHorizontalBarMovesTheWindowOnRelease) {
    Tool(GPT_ZOOMX);
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(0, 10));
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(0, 10));
    Pass();
    ASSERT_EQ(firstSample, 0);
    auto *bar = qobject_cast<QScrollBar *>(UilQtCtrlWidget(gpPanel, horizontalBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->maximum(), DOSC.npoints[TimeSlot()] - visibleSamples);
    const QRect handle = ScrollBarHandle(bar);
    const QPoint from = handle.center(), to = from + QPoint(bar->width() / 3, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, to);
    Pass();
    EXPECT_EQ(firstSample, 0) << "the horizontal view follows when the drag ends";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    Pass();
    EXPECT_GT(firstSample, 0);
    EXPECT_EQ(firstSample, bar->value());
    Screenshot("qtview_gp_scroll.png");
    const double dt = DOSC.dt[TimeSlot()];
    const double t0 = dt * std::trunc(DOSC.x0 / dt + (DOSC.x0 < 0 ? -1e-6 : 1e-6));
    EXPECT_NEAR(graph_->currentLayout().x.lo, t0 + dt * firstSample, dt);
}

// The vertical bar is created inside the graph's rectangle: it lies over the
// graph, shows between its two arrow buttons and scrolls the view by step,
// page and thumb after a Zoom Y in.
TEST_F(GraphInTheWindow, TheVerticalBarShowsOverTheGraphAndScrollsAfterAZoomYIn) {
    Tool(GPT_ZOOMY);
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(area_.width() / 2, area_.height() / 4));
    QTest::mouseClick(graph_, Qt::LeftButton, {}, At(area_.width() / 2, area_.height() / 4));
    Pass();
    ASSERT_LT(visibleUnits, totalUnits);
    auto *bar = qobject_cast<QScrollBar *>(UilQtCtrlWidget(gpPanel, verticalBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), totalUnits - visibleUnits);
    EXPECT_GT(bar->height(), 100);
    QWidget *content = bar->parentWidget();
    for (QPoint at : {QPoint(bar->width() / 2, 2), bar->rect().center(), QPoint(bar->width() / 2, bar->height() - 3)})
        EXPECT_EQ(content->childAt(bar->mapTo(content, at)), bar) << "nothing covers the bar at " << at.y();

    const int first = vScroll;
    QTest::mouseClick(bar, Qt::LeftButton, {}, ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    Pass();
    EXPECT_EQ(vScroll, first + 1) << "one step";
    EXPECT_EQ(bar->value(), vScroll);

    const int stepped = vScroll;
    const QRect handle = ScrollBarHandle(bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, handle.bottom() + 4));
    Pass();
    EXPECT_EQ(vScroll, std::min(stepped + bar->pageStep(), totalUnits - visibleUnits)) << "one page";

    const int paged = vScroll;
    const QPoint from = ScrollBarHandle(bar).center(), to = from - QPoint(0, bar->height() / 4);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, to);
    Pass();
    EXPECT_LT(vScroll, paged) << "the vertical view follows the thumb during the drag";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    Pass();
    EXPECT_EQ(bar->value(), vScroll);
    EXPECT_NEAR(graph_->currentLayout().yLeft.hi, gpVisibleTop(), voltsPerUnit)
        << "the graph shows the scrolled window";

    // In the picture of the window the bar's pixels are the bar's own (the
    // graph panel, and so the bar, passes the window's right edge by 2 px).
    Screenshot("qtview_gp_vertical_bar.png");
    const QImage window = UilQtPanelWidget(MainPanel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = bar->mapTo(UilQtPanelWidget(MainPanel), QPoint(0, 0));
    const int columns = std::min(own.width(), window.width() - origin.x());
    ASSERT_GE(columns, own.width() - 2);
    int same = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < columns; ++x)
            same += window.pixel(origin.x() + x, origin.y() + y) == own.pixel(x, y);
    EXPECT_GT(same, columns * own.height() * 9 / 10);
}

// In the technological mode every active trace carries its mean label near
// the record's start; a lens far from it must still give a time axis over
// the lens's window alone.
TEST_F(TechnologicalRun, ALensInTheTechnologicalModeGivesTheTimeAxisOfItsWindow) {
    CalibrateTwoChannelsInTheTechnologicalMode();
    ASSERT_EQ(RunFlag, 0);
    uilqt::GraphWidget *graph = UilQtGraphWidget(gpPanel, GP_GRAPH);
    ASSERT_NE(graph, nullptr);
    bool labelled = false;
    for (const uilqt::PlotDesc &p : graph->desc().plots) labelled |= p.kind == uilqt::PlotKind::Text;
    ASSERT_TRUE(labelled) << "the mean label is plotted";
    UilQtToolbarButton(gpTools[GPT_LENS].toolbar, 1)->click();
    Pass();
    const QRect area = graph->plotArea();
    const QPoint from = area.topLeft() + QPoint(area.width() / 2, area.height() / 4);
    const QPoint to = area.topLeft() + QPoint(3 * area.width() / 4, 3 * area.height() / 4);
    QTest::mousePress(graph, Qt::LeftButton, {}, from);
    QTest::mouseMove(graph, (from + to) / 2);
    QTest::mouseMove(graph, to);
    Pass();
    const QImage dragging = graph->snapshot();
    EXPECT_TRUE(dragging.save("qtview_technological_lens_drag.png"));
    // The operator sees the lens while dragging: its left edge stands out
    // from the black plot area over the lens's height.
    int frame = 0;
    for (int y = from.y() + 2; y < to.y() - 2; ++y) {
        const QRgb c = dragging.pixel(from.x(), y) & 0xFFFFFF;
        frame += qGray(c) > 0x40;
    }
    EXPECT_GT(frame, (to.y() - from.y()) / 2) << "the lens rectangle is visible while it is dragged";
    QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
    Pass();
    ASSERT_GT(firstSample, 0);
    const double dt = DOSC.dt[TimeSlot()];
    const uilqt::GraphLayout g = graph->currentLayout();
    EXPECT_NEAR(g.x.lo, gpWindowStartTime(), dt) << "the axis starts where the lens started";
    EXPECT_NEAR(g.x.hi, gpWindowStartTime() + dt * (visibleSamples - 1), dt);
    const char *path = "qtview_technological_lens.png";
    ASSERT_TRUE(UilQtSavePanelImage(MainPanel, path));
    EXPECT_FALSE(QImage(path).isNull());
}

}  // namespace
