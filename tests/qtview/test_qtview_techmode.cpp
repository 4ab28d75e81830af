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
#include <QLocale>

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

    // Each question is answered "9,0" and read as 9 V; while it is asked, the
    // strip's visible ring shows the range it asks about.
    static std::vector<std::string> asked;
    static std::vector<QString> ringShown;
    asked.clear();
    ringShown.clear();
    static std::function<void(QWidget *)> answer;
    answer = [](QWidget *m) {
        auto *dialog = qobject_cast<QInputDialog *>(m);
        if (!dialog) {
            ++frontpanel::g_unexpectedDialogs;
            m->close();
            return;
        }
        asked.push_back(dialog->labelText().toStdString());
        auto *shown = qobject_cast<QComboBox *>(UilQtCtrlWidget(SelChannel(1)->strip, KOB_DIAPAZON_3));
        ringShown.push_back(shown && shown->isVisible() ? shown->currentText() : QString());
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
    for (const std::string &message : asked) EXPECT_EQ(message, "Введите установленное значение напряжения...");
    EXPECT_EQ(ringShown, (std::vector<QString>{QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50")}));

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

// A coefficient typed into the strip's own field, key by key, then Enter: a
// comma and a point are both the decimal point under an English and a Russian
// locale, never a group separator; the field shows the stored value in the
// locale's notation; a text that is not one number leaves the value stored.
class TypedCoefficients : public TechnologicalStrips {
protected:
    void TearDown() override {
        QLocale::setDefault(saved_);
        TechnologicalStrips::TearDown();
    }
    // Channel OB of input 1 at 5 V with Kd 1 and K+ 5 stored, the strip redrawn in `locale`
    // (through other values first, so that every field is written again).
    void Reset(const QLocale &locale) {
        QLocale::setDefault(locale);
        for (float kd : {1.1f, 1.0f}) {
            RangeKoeff r = ReadRangeKoeff(Block(), RangeKoeffIndex(0, 0, 7));
            r.Kd[0] = r.Kd[1] = kd;
            r.Kplus[0] = r.Kplus[1] = 5.0f * kd;
            WriteRangeKoeff(Block(), RangeKoeffIndex(0, 0, 7), r);
            setKoeff(0);
            Pass();
        }
    }
    static void Type(int control, const char *keys) { TypeInto(SelChannel(0)->strip, control, keys); }
    static void TypeInto(int panel, int control, const char *keys) {
        QAbstractSpinBox *box = Box(panel, control);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(keys));
        QTest::keyClick(box, Qt::Key_Return);
        Pass();
    }
    static float Stored(int control) {
        const RangeKoeff r = ReadRangeKoeff(Block(), RangeKoeffIndex(0, 0, 7));
        return control == KOB_kK ? r.Kd[0] : r.Kplus[0];
    }
    static QString InLocale(const char *cNotation) {
        QString t = QString::fromLatin1(cNotation);
        if (QLocale().decimalPoint() == QStringLiteral(",")) t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    void SetUp() override {
        TechnologicalStrips::SetUp();
        EnterTechMode({{0, 0}});
        SelChannel(0)->range = 7;
    }
    QLocale saved_;
};

struct LocaleCase {
    const char *name;
    QLocale::Language language;
    QLocale::Territory territory;
};
const LocaleCase kLocales[] = {{"C", QLocale::C, QLocale::AnyTerritory},
                               {"English", QLocale::English, QLocale::UnitedStates},
                               {"Russian", QLocale::Russian, QLocale::Russia}};

TEST_F(TypedCoefficients, ACommaAndAPointAreTheDecimalPointInEveryLocale) {
    struct Case {
        int control;
        const char *typed;
        float stored;
        const char *shown;  // in C notation
    };
    const Case cases[] = {{KOB_kK, "0,9985", 0.9985f, "0.9985"}, {KOB_kK, "0.9985", 0.9985f, "0.9985"},
                          {KOB_Kpl, "81,25", 81.25f, "81.2500"},  {KOB_Kpl, "81.25", 81.25f, "81.2500"},
                          {KOB_Kpl, "1,5e2", 150.0f, "150.0000"}, {KOB_Kpl, "2.5E-1", 0.25f, "0.2500"}};
    for (const LocaleCase &l : kLocales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(l.name) + ": " + c.typed);
            Reset(QLocale(l.language, l.territory));
            EXPECT_EQ(Box(SelChannel(0)->strip, KOB_kK)->text(), InLocale("1.0000")) << "shown in the locale's notation";
            Type(c.control, c.typed);
            EXPECT_FLOAT_EQ(Stored(c.control), c.stored);
            EXPECT_EQ(Box(SelChannel(0)->strip, c.control)->text(), InLocale(c.shown));
            if (c.control == KOB_kK) {
                EXPECT_EQ(Box(SelChannel(0)->strip, KOB_Kpl)->text(), InLocale("5.0000"));
            }
            // What the field shows reads back as the value it shows.
            Type(c.control, Box(SelChannel(0)->strip, c.control)->text().toUtf8().constData());
            EXPECT_FLOAT_EQ(Stored(c.control), c.stored);
        }
    }
    Reset(QLocale(QLocale::Russian, QLocale::Russia));
    Type(KOB_kK, "0,9985");
    Save("qtview_technological_typed.png");
}

TEST_F(TypedCoefficients, ATextThatIsNotOneNumberLeavesTheStoredValue) {
    struct Case {
        int control;
        const char *typed;  // typed key by key, or put into the field whole
        bool whole;
    };
    const Case cases[] = {{KOB_kK, "1e", false},      {KOB_Kpl, "-", false},       {KOB_Kpl, ",", false},
                          {KOB_kK, "0,99,85", true},  {KOB_Kpl, "8 125", true},    {KOB_Kpl, "81,25 В", true},
                          {KOB_kK, "", true}};
    for (const LocaleCase &l : kLocales) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(l.name) + ": \"" + c.typed + "\"");
            Reset(QLocale(l.language, l.territory));
            const std::vector<uint8_t> before(Block(), Block() + sizeof(KoeffBlock));
            zorvex_sim_journal_clear();
            QAbstractSpinBox *box = Box(SelChannel(0)->strip, c.control);
            if (c.whole) {
                box->setFocus();
                box->findChild<QLineEdit *>()->setText(QString::fromUtf8(c.typed));
                QTest::keyClick(box, Qt::Key_Return);
                Pass();
            } else {
                Type(c.control, c.typed);
            }
            EXPECT_EQ(std::vector<uint8_t>(Block(), Block() + sizeof(KoeffBlock)), before);
            EXPECT_TRUE(TelvikJournal("zorvex_ReadWaveform_Real(").empty()) << "nothing committed";
            EXPECT_EQ(box->text(), InLocale(c.control == KOB_kK ? "1.0000" : "5.0000")) << "the stored value again";
        }
    }
}

// Typing goes through the states on the way to a number: a sign, a bare
// comma, an exponent without its digits; a letter is not taken at all.
TEST_F(TypedCoefficients, TheWayToANumberCanBeTypedInEveryLocale) {
    for (const LocaleCase &l : kLocales) {
        SCOPED_TRACE(l.name);
        Reset(QLocale(l.language, l.territory));
        Type(KOB_Kpl, ",5e+2x");
        EXPECT_FLOAT_EQ(Stored(KOB_Kpl), 50.0f) << "the x was refused, ,5e+2 read";
        Type(KOB_Kpl, "1e-1");
        EXPECT_FLOAT_EQ(Stored(KOB_Kpl), 0.1f);
        Type(KOB_Kpl, "+12.,");
        EXPECT_FLOAT_EQ(Stored(KOB_Kpl), 12.0f) << "the second separator was refused";
    }
}

// The generator strip on 100 mV with code 756 sent ("kU"), then K+ typed on the
// 10 V range, whose re-measurement sets the generator to 1 V at zero: once it
// ends, the generator is back on 100 mV with code 756, as its strip still shows.
TEST_F(TypedCoefficients, AfterAnEditTheGeneratorIsBackOnWhatItsStripShows) {
    Reset(QLocale(QLocale::Russian, QLocale::Russia));
    const int clbr = Panels[2];
    auto *range = qobject_cast<QComboBox *>(UilQtCtrlWidget(clbr, CLBR_DIAPAZON));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(range->isVisible());
    range->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        QTest::keyClick(range, key);
        Pass();
    }
    ASSERT_EQ(range->currentIndex(), 0);
    Click(clbr, CLBR_PROVERKA);
    Pass();
    TypeInto(clbr, CLBR_KOD, "756");
    const GenCodes codes = ReadGenCodes(Block(), 0);
    ZorvexSimGenerator before{};
    ASSERT_EQ(zorvex_sim_generator_state(0, &before), 0);
    ASSERT_EQ(before.range, 0);
    ASSERT_EQ(before.signalCode, 756);
    const QString shown = Box(clbr, CLBR_U)->text();

    auto *channelRange = qobject_cast<QComboBox *>(UilQtCtrlWidget(SelChannel(0)->strip, KOB_DIAPAZON));
    ASSERT_NE(channelRange, nullptr);
    channelRange->setFocus();
    QTest::keyClick(channelRange, Qt::Key_Down);  // from 5 V to 10 V
    Pass();
    ASSERT_EQ(SelChannel(0)->range, 8);
    zorvex_sim_journal_clear();
    Type(KOB_Kpl, "81,44");
    EXPECT_FLOAT_EQ(ReadRangeKoeff(Block(), RangeKoeffIndex(0, 0, 8)).Kplus[0], 81.44f);
    ASSERT_EQ(TelvikJournal("zorvex_ReadWaveform_Real(").size(), 1u) << "the edit is measured again";
    ZorvexSimGenerator after{};
    ASSERT_EQ(zorvex_sim_generator_state(0, &after), 0);
    EXPECT_EQ(after.range, 0);
    EXPECT_EQ(after.signalCode, 756);
    EXPECT_EQ(after.offsetCode, codes.offsetCode);
    EXPECT_EQ(range->currentIndex(), 0);
    EXPECT_EQ(Box(clbr, CLBR_KOD)->text(), QStringLiteral("756"));
    EXPECT_EQ(Box(clbr, CLBR_U)->text(), shown);
    double volts = 0;
    GetCtrlVal(clbr, CLBR_U, &volts);
    EXPECT_NEAR(volts, 0.0499, 0.0001);
    EXPECT_NEAR(zorvex_sim_generator_volts(0, 0), volts, 0.002) << "what the meter at the output reads";
    Save("qtview_technological_generator.png");
}

}  // namespace
