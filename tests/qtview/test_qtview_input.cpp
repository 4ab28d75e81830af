// The operator's input in the real window, on a screen of 1920 × 1080: Enter
// in numeric fields that show their value rounded, the knob opened from a
// scrolled list of strips, and the wheel over rings and fields passed over.
#include "tests/qtview/frontpanel_fixture.h"

#include "app/strips.h"
#include "platform/sys/typed_number.h"
#include "platform/uil/qt/uil_qt.h"
#include "ui/telvik_uir.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kKnobAbovePointer = 135;

class Input : public frontpanel::FrontPanelWithIcons {
protected:
    void BeforeStartUp() override {
        OffscreenApplicationOnScreen(kScreenWidth, kScreenHeight);
        FrontPanelWithIcons::BeforeStartUp();
    }
    static QDoubleSpinBox *Box(int panel, int control) {
        return qobject_cast<QDoubleSpinBox *>(UilQtCtrlWidget(panel, control));
    }
    static double Value(int panel, int control) {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    // The number the field's shown text reads as.
    static double Shown(QDoubleSpinBox *box) {
        double v = 0;
        EXPECT_TRUE(ReadTypedNumber(box->text().toUtf8().constData(), &v)) << box->text().toStdString();
        return v;
    }
    // The operator's clicks and keys go to the window in front.
    static void Activate(QWidget *w) {
        w->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
    }
    // The operator clicks the field, types (when typed is given) and presses Enter.
    static void Enter(QDoubleSpinBox *box, const char *typed = nullptr) {
        Activate(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_TRUE(box->hasFocus());
        if (typed) {
            box->selectAll();
            QTest::keyClicks(box, typed);
        }
        QTest::keyClick(box, Qt::Key_Return);
        Pass();
    }
    static QScrollArea *StripList() {
        QWidget *xy = UilQtPanelWidget(Panels[9]);
        return xy ? xy->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // One notch of the wheel over w's point at, as the window system delivers it.
    static void Wheel(QWidget *w, QPoint at) {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(w, &e);
        Pass();
    }
};

// A field shows its value rounded to its precision; Enter re-reads only a
// text the operator typed. Enter alone, or after a refused text, keeps the
// value the field holds, however its shown text reads.
TEST_F(Input, EnterInAFieldNobodyEditedKeepsTheValueItHolds) {
    OpenAndSelectAll();
    Pass();
    ASSERT_EQ(DOSC.mode, 0) << "the real-time mode";
    QDoubleSpinBox *period = Box(Panels[0], CNFG_dT);
    ASSERT_NE(period, nullptr);

    Enter(period, "1e308");
    EXPECT_EQ(period->text(), QStringLiteral("6.553e-04"));
    EXPECT_DOUBLE_EQ(Value(Panels[0], CNFG_dT), 0.00065535) << "the longest period, 65535 steps";

    // The knob moves the period to 32768 steps, shown 3.277e-04.
    QTest::mouseClick(period, Qt::RightButton, {}, QPoint(8, 8));
    Pass();
    QWidget *knob = UilQtCtrlWidget(RchPanel, RCH_RYCHAG);
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->isVisible());
    UilTestSetValue(RchPanel, RCH_RYCHAG, 0.00032768);
    Pass();
    const double knobbed = Value(Panels[0], CNFG_dT);
    EXPECT_DOUBLE_EQ(knobbed, 0.00032768);
    EXPECT_EQ(period->text(), QStringLiteral("3.277e-04"));

    // The 0.025 V range on channel 0, which is the trigger source: three Up
    // presses on its offset and on the trigger level give values their
    // fields show as 0.0000 and 0.001.
    const int strip = SelChannel(0)->strip;
    UilTestSetValue(Panels[0], CNFG_SYNHRO, 0);
    ASSERT_EQ(DOSC.trigSource, 0);
    auto *range = qobject_cast<QComboBox *>(UilQtCtrlWidget(strip, OB_DIAPAZON));
    ASSERT_NE(range, nullptr);
    range->activated(0);
    Pass();
    ASSERT_EQ(SelChannel(0)->range, 0);
    QDoubleSpinBox *offset = Box(strip, OB_OFFSET), *level = Box(Panels[0], CNFG_LEVEL);
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(level, nullptr);
    for (QDoubleSpinBox *box : {offset, level}) {
        Activate(box);
        box->setFocus();
        for (int i = 0; i < 3; ++i) QTest::keyClick(box, Qt::Key_Up);
        Pass();
    }
    EXPECT_NEAR(SelChannel(0)->offset, 3 * 0.025 / 2048, 1e-12);
    EXPECT_NEAR(DOSC.trigLevel, 3 * 0.025 / 122, 1e-12);
    EXPECT_EQ(offset->text(), QStringLiteral("0.0000"));
    EXPECT_EQ(level->text(), QStringLiteral("0.001"));

    struct Case {
        const char *what;
        int panel, control;
        const char *typed;  // null: Enter alone
        const double *setting;
    };
    const Case cases[] = {
        {"period after the knob", Panels[0], CNFG_dT, nullptr, nullptr},
        {"period, a refused text", Panels[0], CNFG_dT, "nan", nullptr},
        {"offset after Up", strip, OB_OFFSET, nullptr, &SelChannel(0)->offset},
        {"offset, a refused text", strip, OB_OFFSET, "inf", &SelChannel(0)->offset},
        {"level after Up", Panels[0], CNFG_LEVEL, nullptr, &DOSC.trigLevel},
        {"level, a refused text", Panels[0], CNFG_LEVEL, "text", &DOSC.trigLevel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDoubleSpinBox *box = Box(c.panel, c.control);
        const double held = Value(c.panel, c.control);
        ASSERT_NE(held, Shown(box)) << "the shown text reads as another number";
        Enter(box, c.typed);
        EXPECT_EQ(Value(c.panel, c.control), held);
        if (c.setting) {
            EXPECT_EQ(*c.setting, held);
        }
    }
    EXPECT_EQ(Value(Panels[0], CNFG_dT), knobbed);

    // The knob puts the offset between two shown values; Up steps from the
    // value held, not from the one shown.
    const double step = 0.025 / 2048;
    QTest::mouseClick(offset, Qt::RightButton, {}, QPoint(8, 8));
    Pass();
    UilTestSetValue(RchPanel, RCH_RYCHAG, 5 * step);
    Pass();
    EXPECT_EQ(offset->text(), QStringLiteral("0.0001"));
    Activate(offset);
    offset->setFocus();
    QTest::keyClick(offset, Qt::Key_Up);
    Pass();
    EXPECT_NEAR(SelChannel(0)->offset, 6 * step, 1e-12);

    // A typed text is read, even the one the field shows.
    Enter(level, "0,001");
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 0.001);
    Enter(level);
    EXPECT_DOUBLE_EQ(DOSC.trigLevel, 0.001);
}

// The knob opens with its top 135 px above the pointer and its left edge at
// it, wherever the strip list is scrolled, as on the acquisition strip.
TEST_F(Input, TheKnobOpensAtThePointerWhereverTheStripListIsScrolled) {
    OpenAndSelectAll();
    Pass();
    ASSERT_GT(DOSC.nSel, 4);
    QScrollArea *list = StripList();
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more strips than rows";
    const int last = DOSC.nSel - 1;
    struct Case {
        const char *what;
        int scroll;
        int panel, control;
    };
    const Case cases[] = {
        {"the acquisition strip's period", 0, Panels[0], CNFG_dT},
        {"the first strip, not scrolled", 0, SelChannel(0)->strip, OB_OFFSET},
        {"the fourth strip after one notch", 60, SelChannel(3)->strip, OB_OFFSET},
        {"the last strip, scrolled to the end", bar->maximum(), SelChannel(last)->strip, OB_OFFSET},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bar->setValue(c.scroll);
        Pass();
        ASSERT_EQ(bar->value(), c.scroll);
        QWidget *box = UilQtCtrlWidget(c.panel, c.control);
        ASSERT_NE(box, nullptr);
        const QPoint at(10, box->height() / 2);
        const QPoint pointer = box->mapToGlobal(at);
        if (c.panel != Panels[0]) {
            const QRect shown(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
            ASSERT_TRUE(shown.contains(pointer)) << "the field is in view";
        }
        QTest::mouseClick(box, Qt::RightButton, {}, at);
        Pass();
        QWidget *knob = UilQtPanelWidget(RchPanel);
        ASSERT_NE(knob, nullptr);
        ASSERT_TRUE(knob->isVisible());
        EXPECT_EQ(knob->geometry().topLeft(), pointer - QPoint(0, kKnobAbovePointer));
        HidePanel(RchPanel);
        Pass();
    }
}

// The knob opens above the pointer; with the field near the screen's top or
// right edge (the window moved there by the operator) it is kept on the screen.
TEST_F(Input, TheKnobStaysOnTheScreenNearItsEdges) {
    OpenAndSelectAll();
    Pass();
    QWidget *window = UilQtPanelWidget(MainPanel);
    QWidget *box = UilQtCtrlWidget(SelChannel(0)->strip, OB_OFFSET);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(box, nullptr);
    const QPoint at(10, box->height() / 2);
    struct Case {
        const char *what;
        QPoint pointer;  // about where the field's point is to lie on the screen
    };
    const Case cases[] = {
        {"near the top edge", {600, 40}},
        {"near the right edge", {kScreenWidth - 30, 600}},
        {"near the top right corner", {kScreenWidth - 30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window->move(window->pos() + c.pointer - box->mapToGlobal(at));
        Pass();
        QTest::mouseClick(box, Qt::RightButton, {}, at);
        Pass();
        QWidget *knob = UilQtPanelWidget(RchPanel);
        ASSERT_NE(knob, nullptr);
        ASSERT_TRUE(knob->isVisible());
        const QRect screen = knob->screen()->availableGeometry();
        const QRect atPointer(box->mapToGlobal(at) - QPoint(0, kKnobAbovePointer), knob->frameGeometry().size());
        ASSERT_FALSE(screen.contains(atPointer)) << "a knob at the pointer would leave the screen";
        EXPECT_TRUE(screen.contains(knob->frameGeometry()))
            << knob->frameGeometry().x() << "," << knob->frameGeometry().y();
        int top = 0, left = 0;
        GetPanelAttribute(RchPanel, ATTR_TOP, &top);
        GetPanelAttribute(RchPanel, ATTR_LEFT, &left);
        EXPECT_EQ(QPoint(left, top), knob->geometry().topLeft()) << "the panel's place is where it is shown";
    }
}

// Forty channels: the list scrolled to its last strips near the bottom of a
// 1080 px screen; the knob of the last strip's offset opens wholly on it.
class InputFortyChannels : public Input {
protected:
    void BuildBench() override { zorvex_sim_bench_default(10); }
};

TEST_F(InputFortyChannels, TheKnobOfTheLastStripOpensOnTheScreen) {
    OpenAndSelectAll();
    Pass();
    ASSERT_EQ(DOSC.nSel, 40);
    QScrollBar *bar = StripList()->verticalScrollBar();
    bar->setValue(bar->maximum());
    Pass();
    QWidget *box = UilQtCtrlWidget(SelChannel(39)->strip, OB_OFFSET);
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::RightButton, {}, QPoint(10, 10));
    Pass();
    QWidget *knob = UilQtPanelWidget(RchPanel);
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->isVisible());
    const QRect screen = knob->screen()->availableGeometry();
    EXPECT_EQ(screen.height(), kScreenHeight);
    EXPECT_TRUE(screen.contains(knob->frameGeometry()))
        << knob->frameGeometry().x() << "," << knob->frameGeometry().y();
    // The screen as the operator sees it: the main window, the knob over it.
    QImage shot(screen.size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter painter(&shot);
    for (QWidget *w : {UilQtPanelWidget(MainPanel), knob}) painter.drawPixmap(w->geometry().topLeft(), w->grab());
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(PicturePath("qtview_input_knob_strip40.png")), "PNG"));
}

// The wheel over a ring or a field the operator has not clicked scrolls the
// strip list and leaves the setting; once clicked, a notch steps it.
TEST_F(Input, TheWheelStepsOnlyAFocusedRingOrField) {
    OpenAndSelectAll();
    Pass();
    ASSERT_GT(DOSC.nSel, 4);
    ChannelRec *ch = SelChannel(2);
    const int strip = ch->strip;
    UilTestSetValue(strip, OB_DIAPAZON, 7);  // 5 V
    UilTestSetValue(strip, OB_OFFSET, 1.5);
    Pass();
    ASSERT_EQ(ch->range, 7);
    ASSERT_EQ(ch->offset, 1.5);
    auto *ring = qobject_cast<QComboBox *>(UilQtCtrlWidget(strip, OB_DIAPAZON));
    QDoubleSpinBox *offset = Box(strip, OB_OFFSET);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(offset, nullptr);
    QLineEdit *offsetText = offset->findChild<QLineEdit *>();
    ASSERT_NE(offsetText, nullptr);
    QScrollBar *bar = StripList()->verticalScrollBar();
    Activate(ring);

    for (QWidget *over : {static_cast<QWidget *>(ring), static_cast<QWidget *>(offsetText)}) {
        SCOPED_TRACE(over == ring ? "range ring" : "offset field");
        UilQtPanelWidget(MainPanel)->setFocus();
        bar->setValue(0);
        Pass();
        Wheel(over, over->rect().center());
        EXPECT_GT(bar->value(), 0) << "the strip list scrolled";
        EXPECT_FALSE(ring->hasFocus() || offset->hasFocus()) << "the wheel gave no focus";
        EXPECT_EQ(ch->range, 7);
        EXPECT_EQ(ch->offset, 1.5);
        EXPECT_EQ(ring->currentText(), QStringLiteral("5"));
    }

    bar->setValue(0);
    offset->setFocus(Qt::MouseFocusReason);
    Pass();
    Wheel(offsetText, offsetText->rect().center());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_DOUBLE_EQ(ch->offset, 1.5 - 5.0 / 2048) << "one step down";
    ring->setFocus(Qt::MouseFocusReason);
    Pass();
    Wheel(ring, ring->rect().center());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(ch->range, 8) << "the next range, 10 V";
    EXPECT_EQ(ch->offset, 0.0);
}

}  // namespace
