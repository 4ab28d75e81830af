// The technological strips in the real window: every coefficient field shows the
// widest value its range allows, under its column header, and after a "Цикл" of
// "Калибровка 3" the strip shows the range reached with that range's record.
// Each test writes a picture of what it checked (qtview_technological_*.png).
#include "tests/qtview/frontpanel_fixture.h"

#include "app/strips.h"
#include "techmode/test.h"
#include "ui/telvik_uir.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using frontpanel::FrontPanel;

class TechnologicalStrips : public FrontPanel {
protected:
    // Module 0 open in the technological mode with channels {input, sub} selected.
    void EnterTechMode(const std::vector<std::pair<int, int>> &channels) {
        OpenModule(0);
        UilTestMenu(MainMenuBar, MOSCR_REGIM_CLBR);
        Pass();
        for (int c = 0; c < DOSC.nChan; ++c) {
            ChannelRec *ch = AllChannel(c);
            ch->selected = 0;
            for (auto [input, sub] : channels)
                if (ch->input == input && ch->sub == sub && ChannelInstrument(ch) == OpenInstrument(0)) ch->selected = 1;
        }
        BuildChannelStrips();
        Pass();
        ASSERT_EQ(DOSC.nSel, static_cast<int>(channels.size()));
    }
    void TearDown() override {
        zorvex_sim_clear_calibrator();
        FrontPanel::TearDown();
    }
    static uint8_t *Block() { return InstrumentKoeff(OpenInstrument(0)); }
    static QAbstractSpinBox *Box(int strip, int control) {
        return qobject_cast<QAbstractSpinBox *>(UilQtCtrlWidget(strip, control));
    }
    // The width the box's text needs beyond what its line edit offers; <= 0 when it fits.
    static int Overflow(QAbstractSpinBox *box) {
        QLineEdit *edit = box->findChild<QLineEdit *>();
        if (!edit) return 1000;
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 4;  // the edit's own margins
        return needed - edit->contentsRect().width();
    }
    static void Save(const char *path) {
        ASSERT_TRUE(UilQtSavePanelImage(MainPanel, path));
        EXPECT_FALSE(QImage(path).isNull());
    }
};

const int kCoefficientFields[] = {KOB_kK, KOB_N0, KOB_N, KOB_kN, KOB_Kpl, KOB_Kmn};

TEST_F(TechnologicalStrips, EveryCoefficientFieldShowsTheWidestValueOfItsRangeUnderItsHeader) {
    EnterTechMode({{0, 0}, {0, 1}});
    // The widest values a calibration gives: K+ and K- of the low ranges, a five-digit zero code.
    RangeKoeff r = ReadRangeKoeff(Block(), RangeKoeffIndex(0, 0, 7));
    r.Kd[0] = 1.3f;
    r.No[0] = 32767;
    r.Nplus[0] = 4095;
    r.kNminus[0] = 1.0044f;
    r.Kplus[0] = 32765.693f;
    r.Kminus[0] = 32765.693f;
    WriteRangeKoeff(Block(), RangeKoeffIndex(0, 0, 7), r);
    SelChannel(0)->range = 7;
    setKoeff(0);
    Pass();
    const int strip = SelChannel(0)->strip;
    EXPECT_EQ(Box(strip, KOB_Kpl)->text(), QStringLiteral("32765.6934"));
    EXPECT_EQ(Box(strip, KOB_N0)->text(), QStringLiteral("32767"));
    for (int control : kCoefficientFields) EXPECT_LE(Overflow(Box(strip, control)), 0) << Box(strip, control)->text().toStdString();
    Save("qtview_technological_fields.png");

    // Both ends of every field's range fit as well.
    for (int control : kCoefficientFields) {
        for (int attribute : {ATTR_MIN_VALUE, ATTR_MAX_VALUE}) {
            SetCtrlVal(strip, control, UilTestAttrDouble(strip, control, attribute));
            Pass();
            EXPECT_LE(Overflow(Box(strip, control)), 0) << control << ": " << Box(strip, control)->text().toStdString();
        }
    }

    // Each column name of the header stands over the start of its field's text.
    auto *header = qobject_cast<QLabel *>(UilQtCtrlWidget(Panels[20], PP_TEXTCLBR));
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isVisible());
    const QString text = header->text();
    const QFontMetrics metrics(header->font());
    const char *names[] = {"Kd", "No", "N+", "kN-", "K+", "K-"};
    int from = 0;
    for (int k = 0; k < 6; ++k) {
        const int at = text.indexOf(QString::fromUtf8(names[k]), from);
        ASSERT_GE(at, 0) << names[k];
        from = at + 1;
        const int nameX = header->mapTo(UilQtPanelWidget(MainPanel), QPoint(metrics.horizontalAdvance(text.left(at)), 0)).x();
        QLineEdit *edit = Box(strip, kCoefficientFields[k])->findChild<QLineEdit *>();
        const int fieldX = edit->mapTo(UilQtPanelWidget(MainPanel), QPoint(0, 0)).x();
        EXPECT_NEAR(nameX, fieldX, 8) << names[k];
    }
}

// "Калибровка 3" chosen with the OB channel active, then the CB channel made
// active, which is still on its 5 V ring: a "Цикл" run calibrates 10, 25 and
// 50 V and the strip shows each of them in its visible ring, with the record.
TEST_F(TechnologicalStrips, ACycleOfCalibrationThreeShowsTheRangeItReachedWithItsRecord) {
    EnterTechMode({{0, 0}, {0, 1}});
    // Member 1 of a CB record serves no measurement: it marks each range, and the strips show it.
    for (int range = 7; range < kRanges; ++range) {
        RangeKoeff r = ReadRangeKoeff(Block(), RangeKoeffIndex(0, 1, range));
        r.No[1] = static_cast<int16_t>(1000 + range);
        WriteRangeKoeff(Block(), RangeKoeffIndex(0, 1, range), r);
    }
    Click(SelChannel(1)->strip, KOB_BINARYSWITCH);
    Pass();
    ASSERT_EQ(KoeffSelector, 1);
    SetCtrlVal(Panels[20], PP_RING, 2);
    CalibrCallback(Panels[20], PP_RING, EVENT_COMMIT, nullptr, 0, 0);
    Click(SelChannel(1)->strip, KOB_NAME);
    Pass();
    ASSERT_EQ(SelChannel(1)->active, 1);
    zorvex_sim_set_calibrator(9.0);

    // Each question is answered "9,0" and read as 9 V.
    static std::vector<std::string> asked;
    asked.clear();
    static std::function<void(QWidget *)> answer;
    answer = [](QWidget *m) {
        auto *dialog = qobject_cast<QInputDialog *>(m);
        if (!dialog) {
            ++frontpanel::g_unexpectedDialogs;
            m->close();
            return;
        }
        asked.push_back(dialog->labelText().toStdString());
        dialog->setTextValue(QStringLiteral("9,0"));
        if (asked.size() < 3) frontpanel::g_answer = answer;
        dialog->accept();
    };
    frontpanel::g_answer = answer;
    UilQtToolbarButton(pTools[kToolCycle].toolbar, 1)->click();
    Pass();
    UilQtToolbarButton(pTools[kToolRun].toolbar, 1)->click();
    for (int i = 0; i < 400 && RunFlag; ++i) Pass();
    ASSERT_EQ(RunFlag, 0);
    Pass();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[0].find("диапазон 10 В"), std::string::npos) << asked[0];
    EXPECT_NE(asked[2].find("диапазон 50 В"), std::string::npos) << asked[2];

    const int strip = SelChannel(1)->strip;
    auto *ring = qobject_cast<QComboBox *>(UilQtCtrlWidget(strip, KOB_DIAPAZON_3));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_FALSE(UilQtCtrlWidget(strip, KOB_DIAPAZON_2)->isVisible());
    EXPECT_EQ(ring->currentText(), QStringLiteral("50"));
    const RangeKoeff r = ReadRangeKoeff(Block(), RangeKoeffIndex(0, 1, 10));
    EXPECT_EQ(Box(strip, KOB_N0)->text().toInt(), 1010) << "the 50 V record";
    EXPECT_NEAR(Box(strip, KOB_kK)->text().toDouble(), r.Kd[1], 1e-4);
    EXPECT_NEAR(r.Kd[1], 1.0, 0.3);
    Save("qtview_technological_range.png");
    UilQtToolbarButton(pTools[kToolCycle].toolbar, 1)->click();
    Click(SelChannel(1)->strip, KOB_BINARYSWITCH);
    Pass();
}

}  // namespace
