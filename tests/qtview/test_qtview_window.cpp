// The real window as an operator finds it: resizing, the standard-output
// window, dialogs, captions, legible texts and Qt's Russian dialogs. Every
// test writes a picture of what it checked (qtview_window_*.png).
#include "tests/qtview/frontpanel_fixture.h"

#include "app/mainwin.h"
#include "display/fft.h"
#include "display/gp.h"
#include "platform/uil/qt/graph_widget.h"
#include "platform/uil/qt/qt_widgets.h"
#include "platform/uil/uil_view.h"
#include "ui/gp_uir.h"
#include "ui/telvik_uir.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {


QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

uilqt::PanelWidget *MainWidget() { return dynamic_cast<uilqt::PanelWidget *>(UilQtPanelWidget(MainPanel)); }

QString PictureFile(const QString &name) { return QString::fromStdString(frontpanel::PicturePath(name.toStdString())); }

bool Save(QWidget *w, const char *name) {
    return w && w->grab().toImage().save(PictureFile(QString::fromUtf8(name)), "PNG");
}

// Controls and captions (direct children of a panel's client area) that are
// shown, with their rectangle in global coordinates.
struct Shown {
    QWidget *widget;
    QRect rect;
};
std::vector<Shown> ShownControls(QWidget *window) {
    std::vector<Shown> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        bool control = w->property("uilCtrl").isValid();
        bool caption = qobject_cast<QLabel *>(w) && !w->property("uilCtrl").isValid() && w->parentWidget() &&
                       !w->parentWidget()->property("uilPanelWidget").isValid() &&
                       !static_cast<QLabel *>(w)->text().isEmpty();
        if ((!control && !caption) || !w->isVisible()) continue;
        out.push_back({w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size())});
    }
    return out;
}

// Whether the panel widget p scrolls its client area vertically (the strip
// container with more strips than rows): what lies below is reached by scrolling.
bool ScrollsVertically(QWidget *p) {
    for (QScrollArea *a : p->findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly))
        if (a->verticalScrollBar()->isVisible()) return true;
    return false;
}

bool Within(const QRect &outer, const QRect &inner, bool horizontallyOnly) {
    if (horizontallyOnly) return inner.left() >= outer.left() && inner.right() <= outer.right();
    return outer.contains(inner);
}

// Every shown control lies inside the window's client area and inside every
// panel area around it (nothing cut off by its own panel).
void ExpectEveryControlInside(QWidget *window) {
    auto *pw = dynamic_cast<uilqt::PanelWidget *>(window);
    ASSERT_NE(pw, nullptr);
    QRect client(pw->content()->mapToGlobal(QPoint(0, 0)), pw->content()->size());
    client = client.intersected(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    std::vector<Shown> shown = ShownControls(window);
    ASSERT_FALSE(shown.empty());
    for (const Shown &s : shown) {
        QString what = s.widget->property("uilCtrl").isValid()
                           ? QStringLiteral("control %1 of panel %2")
                                 .arg(s.widget->property("uilCtrl").toInt())
                                 .arg(s.widget->property("uilPanel").toInt())
                           : QStringLiteral("caption \"%1\"").arg(static_cast<QLabel *>(s.widget)->text());
        bool scrolled = false;
        for (QWidget *p = s.widget->parentWidget(); p && p != window; p = p->parentWidget()) {
            if (!p->property("uilPanelWidget").isValid()) continue;
            QRect area(p->mapToGlobal(QPoint(0, 0)), p->size());
            EXPECT_TRUE(Within(area, s.rect, scrolled || ScrollsVertically(p)))
                << what.toStdString() << " cut off by panel " << p->property("uilPanelWidget").toInt();
            scrolled = scrolled || ScrollsVertically(p);
        }
        // The graph panel is laid out 32 px from the left and W − 30 px wide:
        // its last 2 px (the graph's frame) pass the window's right edge.
        QRect allowed = client;
        if (s.widget->property("uilPanel").toInt() == gpPanel) allowed.adjust(0, 0, 2, 0);
        EXPECT_TRUE(Within(allowed, s.rect, scrolled))
            << what.toStdString() << " at (" << s.rect.x() << "," << s.rect.y() << " " << s.rect.width() << "x"
            << s.rect.height() << ") outside (" << client.x() << "," << client.y() << " " << client.width() << "x"
            << client.height() << ")";
    }
}

// The shown captions of one panel are wide enough for their text and lie
// clear of every other shown control of that panel (markers included).
void ExpectCaptionsClear(QWidget *panel) {
    ASSERT_NE(panel, nullptr);
    auto *pw = dynamic_cast<uilqt::PanelWidget *>(panel);
    ASSERT_NE(pw, nullptr);
    std::vector<QWidget *> shown;
    for (QWidget *w : pw->content()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (w->property("uilCtrl").isValid() || qobject_cast<QLabel *>(w))) shown.push_back(w);
    for (QWidget *w : shown) {
        auto *caption = qobject_cast<QLabel *>(w);
        if (!caption || caption->property("uilCtrl").isValid() || caption->text().isEmpty()) continue;
        QRect glyphs = caption->geometry();
        int advance = caption->fontMetrics().horizontalAdvance(caption->text());
        EXPECT_GE(glyphs.width(), advance) << caption->text().toStdString();
        if (caption->alignment() & Qt::AlignRight) glyphs.setLeft(glyphs.right() - advance);
        for (QWidget *other : shown) {
            if (other == w || !other->property("uilCtrl").isValid()) continue;
            EXPECT_FALSE(glyphs.intersects(other->geometry()))
                << caption->text().toStdString() << " under control " << other->property("uilCtrl").toInt();
        }
    }
}

// Contrast ratio of the text and background colours a button's style gives.
double StyleContrast(const QString &css) {
    auto colour = [&](const char *property) {
        QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(^|;)\\s*%1:\\s*(#[0-9a-fA-F]{6})").arg(property)).match(css);
        return m.hasMatch() ? QColor(m.captured(2)) : QColor();
    };
    QColor text = colour("color"), back = colour("background-color");
    if (!text.isValid() || !back.isValid()) return 0.0;
    auto luminance = [](QColor c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    double a = luminance(text), b = luminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QLabel *CaptionNamed(QWidget *window, const QString &text) {
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->text() == text && !l->property("uilCtrl").isValid()) return l;
    return nullptr;
}

class Window : public frontpanel::FrontPanelWithIcons {
protected:
    // Resizes the main window's client area as the operator's drag does.
    static void ResizeClient(int width, int height) {
        uilqt::PanelWidget *main = MainWidget();
        main->resize(width, height + main->menuBarHeight());
        Pass();
    }
    // Both modules' channels selected and one record acquired with "Запуск".
    void AcquireOnce() {
        OpenAndSelectAll();
        Pass();
        UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->click();
        Pass();   // the run starts here
        for (int i = 0; i < 100 && (RunFlag || UilTestPlots(gpPanel, GP_GRAPH).empty()); ++i) Pass();
        ASSERT_EQ(RunFlag, 0) << "the record is complete";
        ASSERT_FALSE(UilTestPlots(gpPanel, GP_GRAPH).empty());
        const double *samples = ChannelBuffer(SelChannel(0));
        ASSERT_TRUE(std::any_of(samples, samples + 1000, [](double v) { return v != 0.0; })) << "the signal was read";
    }
    static int Attr(int panel, int attribute) {
        int v = 0;
        GetPanelAttribute(panel, attribute, &v);
        return v;
    }
};

TEST_F(Window, TheContentFollowsTheWindowAtEverySize) {
    OpenAndSelectAll();
    Pass();
    struct Size {
        int width, height;
        const char *picture;
    };
    const Size sizes[] = {{1600, 1000, "qtview_window_1600x1000.png"},
                          {Attr(MainPanel, ATTR_MIN_WIDTH), Attr(MainPanel, ATTR_MIN_HEIGHT), "qtview_window_minimum.png"},
                          {1310, 800, "qtview_window_default.png"}};
    for (const Size &s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        ResizeClient(s.width, s.height);
        EXPECT_EQ(Attr(MainPanel, ATTR_WIDTH), s.width);
        EXPECT_EQ(Attr(MainPanel, ATTR_HEIGHT), s.height);
        // The panel-size event reached the layout and the graph panel's own callback.
        EXPECT_EQ(Attr(gpPanel, ATTR_WIDTH), s.width - 30);
        int ppHeight = Attr(Panels[20], ATTR_HEIGHT);
        EXPECT_EQ(Attr(Panels[20], ATTR_TOP) + ppHeight, s.height);
        EXPECT_EQ(Attr(Panels[20], ATTR_WIDTH), s.width - 30);
        int graphHeight = 0, graphWidth = 0;
        GetCtrlAttribute(gpPanel, GP_GRAPH, ATTR_HEIGHT, &graphHeight);
        GetCtrlAttribute(gpPanel, GP_GRAPH, ATTR_WIDTH, &graphWidth);
        EXPECT_EQ(graphWidth, s.width - 30);
        EXPECT_EQ(graphHeight, Attr(gpPanel, ATTR_HEIGHT) - 16);
        QWidget *graph = UilQtCtrlWidget(gpPanel, GP_GRAPH);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->width(), s.width - 30);
        EXPECT_EQ(MainWidget()->content()->size(), QSize(s.width, s.height));
        QAbstractButton *run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->isVisible());
        ExpectEveryControlInside(MainWidget());
        EXPECT_TRUE(Save(MainWidget(), s.picture));
    }
}

TEST_F(Window, WithNoChannelSelectedTheStartButtonsAreHidden) {
    Pass();
    ASSERT_EQ(DOSC.nSel, 0);
    QAbstractButton *run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isVisible());
    EXPECT_FALSE(UilQtPanelWidget(Panels[8])->isVisible());
    EXPECT_TRUE(Save(MainWidget(), "qtview_window_no_channel.png"));
    OpenAndSelectAll();
    Pass();
    run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);   // the toolbars were built again
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisible());
}

// "Самоконтроль" in the technological edition writes its report to the
// standard-output window, which opens with it.
// The stacking order the view asks of the window system: every window it
// raises goes to the top (the offscreen platform keeps no order of its own).
class Stacking : public QObject {
public:
    Stacking() { qApp->installEventFilter(this); }
    ~Stacking() override { qApp->removeEventFilter(this); }
    QWidget *top() const { return order_.empty() ? nullptr : order_.back(); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        auto *w = qobject_cast<QWidget *>(o);
        if (e->type() == QEvent::ZOrderChange && w && w->isWindow()) {
            order_.erase(std::remove(order_.begin(), order_.end(), w), order_.end());
            order_.push_back(w);
        }
        return false;
    }

private:
    std::vector<QWidget *> order_;
};

// A panel chosen again after the operator went back to the main window comes
// to the front with the focus.
TEST_F(Window, APanelChosenAgainComesToTheFrontWithTheFocus) {
    OpenAndSelectAll();
    Pass();
    struct Case {
        const char *name;
        std::function<int()> panel;
        std::function<void()> choose;
    } cases[] = {
        {"map", [] { return hsPanel; }, [] { UilQtToolbarButton(gpTools[GPT_MAP].toolbar, 1)->click(); }},
        {"spectrum", [] { return fftPanel; },
         [] { UilQtMenuAction(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA)->trigger(); }},
        {"pulse dialog", [] { return Panels[23]; },
         [] { UilQtMenuAction(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_IMPULS1)->trigger(); }},
    };
    QWidget *main = MainWidget();
    Stacking stacking;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        Pass();
        QWidget *panel = UilQtPanelWidget(c.panel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(stacking.top(), panel) << "opened on top";
        // The operator clicks the main window: it comes over the panel.
        main->raise();
        main->activateWindow();
        Pass();
        QTest::qWait(20);
        ASSERT_TRUE(main->isActiveWindow());
        ASSERT_EQ(stacking.top(), main);
        c.choose();
        Pass();
        QTest::qWait(20);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->isActiveWindow());
        EXPECT_FALSE(main->isActiveWindow());
        EXPECT_EQ(stacking.top(), panel) << "in front of the main window";
        EXPECT_EQ(GetActivePanel(), c.panel());
    }
}

TEST_F(Window, TheSelfTestReportOpensTheStandardOutputWindow) {
    OpenAndSelectAll();
    Pass();
    int answered = 0;
    std::function<void(QWidget *)> answer = [&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(box, nullptr);
        ++answered;
        // Yes for the first module, no for the second.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == Q(answered == 1 ? "Да" : "Нет")) b->click();
        if (answered == 1) frontpanel::g_answer = answer;
    };
    frontpanel::g_answer = answer;
    Stacking stacking;
    UilTestMenu(MainMenuBar, MOSCR_INSTR_SELFTEST);
    for (int i = 0; i < 50 && answered < 2; ++i) {
        Pass();
        QTest::qWait(50);
    }
    Pass();
    EXPECT_EQ(answered, 2);
    auto *out = qobject_cast<QPlainTextEdit *>(UilQtStdoutWindow());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isVisible());
    EXPECT_TRUE(out->toPlainText().contains(Q("Итог: исправен"))) << out->toPlainText().toStdString();
    EXPECT_TRUE(Save(out, "qtview_window_stdout.png"));
    // Wholly on the screen, in front of the main window and kept there by the
    // window system (it belongs to the main window).
    const QRect screen = out->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(out->frameGeometry()))
        << out->frameGeometry().x() << "," << out->frameGeometry().y() << " " << out->frameGeometry().width() << "x"
        << out->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_EQ(out->parentWidget(), MainWidget());
    EXPECT_TRUE(out->isWindow());
    ASSERT_NE(out->windowHandle(), nullptr);
    EXPECT_EQ(out->windowHandle()->transientParent(), MainWidget()->windowHandle());
    EXPECT_EQ(stacking.top(), out);

    // Closed, it keeps its text; the next write opens it again with all of it.
    out->close();
    Pass();
    EXPECT_FALSE(out->isVisible());
    EXPECT_EQ(UilViewStdoutShown(), 0);
    UilStdoutWrite("\nещё строка");
    EXPECT_TRUE(out->isVisible());
    EXPECT_TRUE(out->toPlainText().contains(Q("Итог: исправен")));
    EXPECT_TRUE(out->toPlainText().endsWith(Q("ещё строка")));
}

// The colour dialog of a trace's swatch belongs to the main window and keeps
// the normal palette: it is not drawn in the trace colour.
TEST_F(Window, TheColourDialogIsReadable) {
    OpenAndSelectAll();
    Pass();
    int strip = SelChannel(0)->strip;
    int traceColour = SelChannel(0)->colour;
    auto *swatch = qobject_cast<QAbstractButton *>(UilQtCtrlWidget(strip, OB_COLOR));
    ASSERT_NE(swatch, nullptr);
    bool seen = false;
    frontpanel::g_answer = [&](QWidget *m) {
        seen = true;
        auto *dlg = qobject_cast<QColorDialog *>(m);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->parentWidget(), MainWidget());
        EXPECT_EQ(dlg->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        QImage img = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        img.save(PictureFile(QStringLiteral("qtview_window_colour_dialog.png")), "PNG");
        long inTrace = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inTrace += (img.pixel(x, y) & 0xFFFFFF) == unsigned(traceColour);
        EXPECT_LT(double(inTrace) / (double(img.width()) * img.height()), 0.1) << "drawn in the trace colour";
        // Its buttons speak Russian.
        bool russian = false;
        for (QPushButton *b : dlg->findChildren<QPushButton *>()) russian |= b->text().contains(Q("Отмена"));
        EXPECT_TRUE(russian);
        dlg->reject();
    };
    swatch->click();
    Pass();
    EXPECT_TRUE(seen);
    EXPECT_EQ(SelChannel(0)->colour, traceColour) << "a cancelled dialog changes nothing";
}

// Check boxes and binary switches show the label the panel file gives them.
TEST_F(Window, CheckBoxesAndSwitchesShowTheirCaptions) {
    DisplayPanel(MfPanel);
    Pass();
    QWidget *mf = UilQtPanelWidget(MfPanel);
    ASSERT_NE(mf, nullptr);
    QLabel *fast = CaptionNamed(mf, QStringLiteral("Fast measure"));
    ASSERT_NE(fast, nullptr);
    EXPECT_TRUE(fast->isVisible());
    ExpectEveryControlInside(mf);
    EXPECT_TRUE(Save(mf, "qtview_window_frequency_meter.png"));

    OpenAndSelectAll();
    UilTestMenu(MainMenuBar, MOSCR_REGIM_GNRT);
    UilTestDrain();
    Pass();
    ASSERT_EQ(DOSC.mode, 3);
    QLabel *output = CaptionNamed(MainWidget(), Q("Выход \"SIGNAL CALIBR\""));
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->isVisible());
    auto *sw = qobject_cast<QPushButton *>(UilQtCtrlWidget(Panels[13], GNRT_EXT));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->text(), Q("Откл."));
    ExpectEveryControlInside(MainWidget());
    EXPECT_TRUE(Save(MainWidget(), "qtview_window_generation.png"));
}

// Texts the operator reads in full: the library line of "Версии", the
// readouts of the strips with their markers, the pictures of the inputs.
TEST_F(Window, TextsAndPicturesAreFullyReadable) {
    UilTestMenu(MainMenuBar, MOSCR_ABOUT_VERS);
    UilTestDrain();
    Pass();
    QWidget *about = UilQtPanelWidget(AboutPanel);
    ASSERT_NE(about, nullptr);
    auto *line = qobject_cast<QLineEdit *>(UilQtCtrlWidget(AboutPanel, ABOUT_CERT_MSG));
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->text().isEmpty());
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width() - 8)
        << line->text().toStdString();
    EXPECT_EQ(line->cursorPosition(), 0) << "shown from its start";
    ExpectEveryControlInside(about);
    EXPECT_TRUE(Save(about, "qtview_window_versions.png"));

    OpenAndSelectAll();
    Pass();
    for (int j = 0; j < std::min(4, int(DOSC.nSel)); ++j) {
        SCOPED_TRACE(j);
        int strip = SelChannel(j)->strip;
        // The longest readout captions, those of channels 37 to 40.
        SetCtrlAttribute(strip, OB_Y1, ATTR_LABEL_TEXT, ("Y" + std::to_string(37 + j)).c_str());
        SetCtrlAttribute(strip, OB_Y2, ATTR_LABEL_TEXT, ("Y" + std::to_string(37 + j)).c_str());
        SetCtrlAttribute(strip, OB_dY, ATTR_LABEL_TEXT, ("dY" + std::to_string(37 + j)).c_str());
        Pass();
        ExpectCaptionsClear(UilQtPanelWidget(strip));
        // The impedance picture fills its button.
        auto *res = qobject_cast<QToolButton *>(UilQtCtrlWidget(strip, OB_RES_50));
        ASSERT_NE(res, nullptr);
        QSize pic = res->icon().actualSize(res->iconSize());
        EXPECT_GE(pic.height(), res->height() - 6);
    }
    // Every channel's name reads against its button, active or not.
    for (int j = 0; j < DOSC.nSel; ++j) {
        SCOPED_TRACE(j);
        auto *name = qobject_cast<QPushButton *>(UilQtCtrlWidget(SelChannel(j)->strip, OB_NAME));
        ASSERT_NE(name, nullptr);
        EXPECT_FALSE(name->text().isEmpty());
        EXPECT_GE(StyleContrast(name->styleSheet()), 3.0) << name->styleSheet().toStdString();
        EXPECT_TRUE(name->grab().toImage().save(PictureFile(QStringLiteral("qtview_window_name_%1.png").arg(j)), "PNG"));
    }
    ExpectCaptionsClear(UilQtPanelWidget(Panels[20]));
    EXPECT_TRUE(Save(UilQtPanelWidget(Panels[20]), "qtview_window_parameters.png"));
}

// Every choice of the pulse dialog's rings reads whole in its box.
TEST_F(Window, ThePulseDialogShowsItsChoicesWhole) {
    OpenAndSelectAll();
    Pass();
    UilQtMenuAction(MainMenuBar, MOSCR_ANALIZ_MEAS_SUBMENU_2_IMPULS1)->trigger();
    Pass();
    QWidget *dialog = UilQtPanelWidget(Panels[23]);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    for (int control : {PII_POL, PII_IMP}) {
        auto *ring = qobject_cast<QComboBox *>(UilQtCtrlWidget(Panels[23], control));
        ASSERT_NE(ring, nullptr);
        QStyleOptionComboBox opt;
        opt.initFrom(ring);
        const QRect field = ring->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, ring);
        for (int i = 0; i < ring->count(); ++i)
            EXPECT_LE(ring->fontMetrics().horizontalAdvance(ring->itemText(i)), field.width())
                << ring->itemText(i).toStdString() << " cut";
    }
    SetCtrlVal(Panels[23], PII_IMP, 1);   // "Отрицательные", the longest
    Pass();
    ExpectEveryControlInside(dialog);
    ExpectCaptionsClear(dialog);
    EXPECT_TRUE(Save(dialog, "qtview_window_pulse_dialog.png"));
}

// The map and the pulse-result windows lay their content out at the size of
// the file: the operator cannot enlarge them past it (the main window, which
// lays itself out anew, still resizes).
TEST_F(Window, TheMapAndPulseResultWindowsKeepTheirSize) {
    AcquireOnce();
    UilQtToolbarButton(gpTools[GPT_MAP].toolbar, 1)->click();
    Pass();
    SetCtrlAttribute(Panels[23], PII_POL, ATTR_VISIBLE, 0);
    SetCtrlAttribute(Panels[23], PII_OFF, ATTR_VISIBLE, 0);
    DisplayPanel(Panels[23]);
    Pass();
    Click(Panels[23], PII_OKBUTTON);
    Pass();
    const std::vector<int> results = UilTestFindPanels("gp.uir", IMPULS);
    ASSERT_EQ(results.size(), 1u);
    const struct {
        const char *name;
        int panel, content;
    } windows[] = {{"map", hsPanel, HS_GRAPH}, {"pulse results", results[0], IMPULS_LIST}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        QWidget *window = UilQtPanelWidget(w.panel);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        const QSize before = window->size();
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "no resize handles";
        window->resize(before + QSize(200, 150));   // as the operator's drag would
        Pass();
        EXPECT_EQ(window->size(), before);
        EXPECT_EQ(Attr(w.panel, ATTR_WIDTH), before.width());
        QWidget *content = UilQtCtrlWidget(w.panel, w.content);
        ASSERT_NE(content, nullptr);
        EXPECT_LE(content->geometry().right(), window->width()) << "the content still fills the window";
        EXPECT_TRUE(Save(window, w.panel == hsPanel ? "qtview_window_map.png" : "qtview_window_pulse_results.png"));
    }
    EXPECT_LT(MainWidget()->minimumWidth(), MainWidget()->maximumWidth());
}

// "Печать сигнала" shows the visible window of each active channel in a
// modal graph: Esc closes it, Enter takes its default button, from the
// keyboard focus it opens with.
TEST_F(Window, ThePrintedSignalClosesOnEscAndTakesItsDefaultOnEnter) {
    AcquireOnce();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        int shown = 0, closed = 0, accepted = 0;
        std::function<void(QWidget *)> answer = [&](QWidget *m) {
            auto *dialog = qobject_cast<QDialog *>(m);
            ASSERT_NE(dialog, nullptr);
            ++shown;
            ASSERT_NE(dialog->findChild<uilqt::GraphWidget *>(), nullptr);
            if (shown == 1 && key == Qt::Key_Escape) {
                EXPECT_TRUE(Save(dialog, "qtview_window_print.png"));
            }
            // The dialog takes the focus as it becomes the active window.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 2000))
                << "the focus is inside the dialog";
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key);
            closed += !dialog->isVisible();
            accepted += dialog->result() == QDialog::Accepted;
            if (dialog->isVisible()) dialog->reject();   // would hang the menu otherwise
            frontpanel::g_answer = answer;              // the next channel's window
        };
        frontpanel::g_answer = answer;
        UilQtMenuAction(MainMenuBar, MOSCR_FILE_PRINT)->trigger();
        Pass();
        frontpanel::g_answer = nullptr;
        ASSERT_GE(shown, 1);
        EXPECT_EQ(closed, shown);
        EXPECT_EQ(accepted, key == Qt::Key_Return ? shown : 0);
    }
}

TEST_F(Window, QtsOwnDialogsSpeakRussian) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Q("Отмена"));
    bool seen = false;
    frontpanel::g_answer = [&](QWidget *m) {
        seen = true;
        auto *dlg = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), Q("Открыть панель"));
        EXPECT_TRUE(dlg->findChild<QLabel *>() != nullptr);
        bool russian = false;
        for (QLabel *l : dlg->findChildren<QLabel *>()) russian |= l->text().contains(Q("Папка")) || l->text().contains(Q("Имя"));
        EXPECT_TRUE(russian);
        EXPECT_TRUE(Save(dlg, "qtview_window_file_dialog.png"));
        dlg->reject();
    };
    UilTestMenu(MainMenuBar, MOSCR_FILE_OPEN);
    Pass();
    EXPECT_TRUE(seen);
}

}  // namespace
