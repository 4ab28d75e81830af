// Message boxes and the self-test's wait message as the operator reads them
// in the real window, on a screen of 1024 × 768: the Analysis results and the
// self-test's question show their whole title, a frequency of a hidden trace
// shows the title alone, a box naming a path of any length fits the screen,
// names that look like markup are shown as they are, and the wait message is painted before the self-test blocks. Each test
// writes a picture of what it checked (qtview_messages_*.png).
#include "tests/qtview/frontpanel_fixture.h"
#include "tests/qtview/plain_text.h"

#include "app/files.h"
#include "tests/sys/deep_folder.h"
#include "tests/sys/temp_dir.h"
#include "ui/telvik_uir.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

bool Save(QWidget *w, const char *name) {
    return w && w->grab().toImage().save(QString::fromStdString(frontpanel::PicturePath(name)), "PNG");
}

// Width a window frame needs for the whole title: the title in the bold face
// frames draw it in, plus at least the frame's icon and its three buttons
// (each about a line of the font wide).
int TitleFrameWidth(const QWidget *box) {
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    return fm.horizontalAdvance(box->windowTitle()) + 4 * fm.height();
}

// The smallest screen the program is used on.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

class Messages : public frontpanel::FrontPanelWithIcons {
protected:
    void BeforeStartUp() override {
        OffscreenApplicationOnScreen(kScreenWidth, kScreenHeight);
        FrontPanelWithIcons::BeforeStartUp();
    }
    // Module 0 open, its four channels selected and one record taken.
    void Acquire() {
        OpenModule(0);
        SelectAllChannels();
        ASSERT_EQ(DOSC.nSel, 4);
        UilTestToolbar(pTools[kToolRun].toolbar, 1);
        UilTestDrain();
        ASSERT_EQ(RunFlag, 0);
    }
    // Chooses a menu item through its action and waits until `done`.
    static void Choose(int item, const int &answered, int expected) {
        QAction *action = UilQtMenuAction(MainMenuBar, item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        for (int i = 0; i < 100 && answered < expected; ++i) {
            Pass();
            QTest::qWait(20);
        }
        Pass();
        ASSERT_EQ(answered, expected);
    }
    // Saves the panel to `path` and checks the box that follows (below).
    static void SaveAndCheckBox(const std::string &path, const std::string &named, const char *reason,
                                const char *picture);
    // What a message box showed when it came up.
    struct Seen {
        QString title, text;
        int width = 0, titleWidth = 0;
    };
    // Answers the next message box with OK, noting what it showed; the first
    // one of a test is saved as `picture`.
    static void AnswerOk(Seen *seen, int *answered, const char *picture) {
        frontpanel::g_answer = [seen, answered, picture](QWidget *m) {
            auto *box = qobject_cast<QMessageBox *>(m);
            ASSERT_NE(box, nullptr);
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->width = box->width();
            seen->titleWidth = TitleFrameWidth(box);
            if (picture) {
                EXPECT_TRUE(Save(box, picture));
            }
            box->accept();
            ++*answered;
        };
    }
};

// Every result box of the Analysis menu is wide enough for its whole title,
// the only text that says what was measured.
TEST_F(Messages, AnalysisResultBoxesAreAsWideAsTheirTitles) {
    Acquire();
    struct Command {
        int item;
        const char *title;
        const char *picture;
    };
    const Command commands[] = {
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN, "Среднее значение, В:", "qtview_messages_mean.png"},
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_MEDIAN, "Медиана, В:", nullptr},
        {MOSCR_ANALIZ_STATISTICS_SUBMENU_SDEV, "Стандартное отклонение:", "qtview_messages_stddev.png"},
        {MOSCR_ANALIZ_MEAS_SUBMENU_2_ESTIMATOR, "AC/DC составляющие, В:", "qtview_messages_acdc.png"},
        {MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, "Частота, Гц:", nullptr},
    };
    for (const Command &c : commands) {
        SCOPED_TRACE(c.title);
        Seen seen;
        int answered = 0;
        AnswerOk(&seen, &answered, c.picture);
        Choose(c.item, answered, 1);
        EXPECT_EQ(seen.title, Q(c.title));
        EXPECT_GE(seen.width, seen.titleWidth);
    }
}

// A short text does not make a narrow box: the operator edition's self-test
// report of a module, titled with the module's name, shows all of the name.
TEST_F(Messages, ABoxWithAShortTextIsAsWideAsItsTitle) {
    const char *picture = "qtview_messages_short_text.png";
    for (const char *title : {"ТЕЛВИК (0,0,2)", "Стандартное отклонение:"}) {
        SCOPED_TRACE(title);
        Seen seen;
        int answered = 0;
        AnswerOk(&seen, &answered, std::exchange(picture, nullptr));
        EXPECT_EQ(MessagePopup(title, "Итог: исправен"), 0);
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(seen.title, Q(title));
        EXPECT_GE(seen.width, seen.titleWidth);
    }
}

// With the active channel's trace hidden, "Определение частоты" has no line:
// the box shows its title over an empty text, and is as wide as the title.
TEST_F(Messages, FrequencyOfAHiddenActiveTraceShowsTheTitleAlone) {
    Acquire();
    for (int j = 0; j < DOSC.nSel; ++j) {
        SelChannel(j)->active = j == 2;
        SelChannel(j)->show = j != 2;
    }
    Seen seen;
    int answered = 0;
    AnswerOk(&seen, &answered, "qtview_messages_frequency_hidden.png");
    Choose(MOSCR_ANALIZ_MEAS_SUBMENU_2_Spectrum, answered, 1);
    EXPECT_EQ(seen.title, Q("Частота, Гц:"));
    EXPECT_TRUE(seen.text.isEmpty()) << seen.text.toStdString();
    EXPECT_GE(seen.width, seen.titleWidth);
}

// What a box that names a path showed: its frame, and whether all of its
// text (every line whole, down to the reason) and its OK button lie inside it.
struct PathBox {
    QString text;
    QSize frame;
    int lines = 0;
    bool textInside = false, okInside = false, asText = false;
};

// Types `path` into the save dialog, then measures the box that follows and
// answers it with OK; `picture` is its picture.
void SaveAndMeasure(const std::string &path, PathBox *seen, int *answered, const char *picture) {
    frontpanel::g_answer = [=](QWidget *m) {
        auto *edit = m->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(path));
        frontpanel::g_answer = [=](QWidget *shown) {
            auto *box = qobject_cast<QMessageBox *>(shown);
            ASSERT_NE(box, nullptr);
            QLabel *label = nullptr;
            for (QLabel *l : box->findChildren<QLabel *>())
                if (l->text() == box->text()) label = l;
            ASSERT_NE(label, nullptr);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            // The rectangle the text needs at the label's width: a name too
            // long to wrap makes it wider than the label, and the label cuts it.
            const QFontMetrics fm(label->font());
            const QRect needed = fm.boundingRect(label->contentsRect(), Qt::TextWordWrap | int(label->alignment()),
                                                 label->text());
            seen->text = box->text();
            seen->asText = ShowsAsText(label, box->text());
            seen->frame = box->frameGeometry().size();
            seen->lines = needed.height() / fm.lineSpacing();
            seen->textInside = label->contentsRect().contains(needed) &&
                               box->rect().contains(QRect(label->mapTo(box, needed.topLeft()), needed.size()));
            seen->okInside = ok->isVisible() && box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size()));
            EXPECT_TRUE(Save(box, picture));
            box->accept();
            ++*answered;
        };
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// The box names `named` as boxes name paths, as text, over `reason`, in a
// few lines, every line whole, with the reason and the OK button inside a box
// that fits the screen; `picture` is its picture.
void Messages::SaveAndCheckBox(const std::string &path, const std::string &named, const char *reason,
                               const char *picture) {
    PathBox seen;
    int answered = 0;
    SaveAndMeasure(path, &seen, &answered, picture);
    Choose(MOSCR_FILE_SAVE, answered, 1);
    EXPECT_EQ(seen.text.toStdString(), PathForBox(named) + "\n" + reason);
    EXPECT_TRUE(seen.asText);
    EXPECT_LE(seen.lines, 6) << seen.text.toStdString();
    EXPECT_LE(seen.frame.width(), kScreenWidth);
    EXPECT_LE(seen.frame.height(), kScreenHeight);
    EXPECT_TRUE(seen.textInside);
    EXPECT_TRUE(seen.okInside);
}

// A path of exactly `bytes` bytes below `base`: a folder of 'x' as long as
// makes up the length, folders named `folder`, then `name`.
std::string PathOfLength(const std::string &base, const std::string &folder, const std::string &name, size_t bytes) {
    std::string folders;
    while (base.size() + folders.size() + 1 + folder.size() + name.size() + 3 <= bytes) folders += "/" + folder;
    const size_t padding = bytes - base.size() - folders.size() - name.size() - 2;
    return base + "/" + std::string(padding, 'x') + folders + "/" + name;
}

// Every box that names a path fits the screen however long the path. A save
// to a path of short folders past the system's limit, a failed save to a
// path of some 4000 bytes of short folders and a 255-byte name (its folders
// do not exist), and one to a path shown whole with names of the widest
// letters each give a box as SaveAndCheckBox checks it.
TEST_F(Messages, ABoxNamingALongPathFitsTheScreen) {
    TempDir dir;
    const std::string tooLong = PathOfLength(dir.path(), "data", "signal.osc", PATH_MAX + 13);
    const std::string longName = Repeat("Ж", 125) + "1.osc";
    const std::string missing = PathOfLength(dir.path(), "d123456", longName, 4000);
    const std::string wide = dir.path() + "/" + Repeat("Ж", 48) + "/" + Repeat("Ш", 20) + ".osc";
    ASSERT_EQ(tooLong.size(), 4109u);
    ASSERT_EQ(longName.size(), 255u);
    const struct {
        std::string path;
        std::string named;   // what the box is to name: the dialog gives only the beginning of a path too long
        const char *reason;
        const char *picture;
    } cases[] = {
        {tooLong, tooLong.substr(0, PATH_MAX - 1) + "…", "Слишком длинный путь к файлу.",
         "qtview_messages_path_too_long.png"},
        {missing, missing, "Нет такого файла или папки.", "qtview_messages_path_long_name.png"},
        {wide, wide, "Нет такого файла или папки.", "qtview_messages_path_wide_letters.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture);
        SaveAndCheckBox(c.path, c.named, c.reason, c.picture);
    }
}

// A name that looks like markup is shown as it is: a failed save of such a
// name to a folder that does not exist gives a box that names the path as
// typed, with the reason and OK inside a box that fits 1024 × 768.
TEST_F(Messages, ANameThatLooksLikeMarkupIsShownAsItIs) {
    TempDir dir;
    int picture = 0;
    for (const char *name : kMarkupTexts) {
        SCOPED_TRACE(name);
        const std::string path = dir.path() + "/нет/" + name;
        const std::string file = "qtview_messages_markup_" + std::to_string(picture++) + ".png";
        SaveAndCheckBox(path, path, "Нет такого файла или папки.", file.c_str());
    }
}

// The save dialog's own question on a file that exists names it as it is.
TEST_F(Messages, TheQuestionOnAnExistingFileNamesItAsItIs) {
    TempDir dir;
    const std::string path = dir.Write("<b>x.osc", "old");
    QString text;
    bool asText = false;
    int answered = 0;
    frontpanel::g_answer = [&](QWidget *m) {
        auto *edit = m->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(path));
        frontpanel::g_answer = [&](QWidget *shown) {
            auto *box = qobject_cast<QMessageBox *>(shown);
            ASSERT_NE(box, nullptr);
            text = box->text();
            for (QLabel *l : box->findChildren<QLabel *>())
                if (l->text() == text) asText = ShowsAsText(l, text);
            EXPECT_TRUE(Save(box, "qtview_messages_markup_exists.png"));
            frontpanel::g_answer = [&](QWidget *dialog) {  // back in the dialog: cancelled
                ASSERT_NE(qobject_cast<QFileDialog *>(dialog), nullptr);
                static_cast<QDialog *>(dialog)->reject();
                ++answered;
            };
            box->button(QMessageBox::No)->click();
        };
        // The question runs its own loop: from outside this answer, so that it is answered too.
        QTimer::singleShot(0, edit, [edit]() { QTest::keyClick(edit, Qt::Key_Return); });
    };
    Choose(MOSCR_FILE_SAVE, answered, 1);
    EXPECT_TRUE(text.startsWith(Q("<b>x.osc"))) << text.toStdString();
    EXPECT_TRUE(asText) << text.toStdString();
}

// Whether the wait message had been painted with its text when the
// self-test's first report reached the standard-output window.
class PaintLog : public QObject {
public:
    bool painted = false, reported = false, paintedBeforeReport = false;
    // The first report: notes what was painted before it; true only once.
    bool Report() {
        if (reported) return false;
        reported = true;
        paintedBeforeReport = painted;
        return true;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        auto *label = qobject_cast<QLabel *>(o);
        if (e->type() == QEvent::Paint && label && label->text().contains(Q("Ждите"))) painted = true;
        return false;
    }
};

// "Самоконтроль": the question for each module shows the module's whole name
// in its title; the wait message is on the screen before the module's test
// blocks, so it is painted before the report arrives.
TEST_F(Messages, TheSelfTestWaitMessageIsPaintedBeforeTheTestBlocks) {
    OpenAndSelectAll();
    Pass();
    auto *message = qobject_cast<QLabel *>(UilQtCtrlWidget(Panels[21], MSG_MSG));
    ASSERT_NE(message, nullptr);
    PaintLog log;
    message->installEventFilter(&log);
    UilShowStdoutWindow(1);
    Pass();
    auto *out = qobject_cast<QPlainTextEdit *>(UilQtStdoutWindow());
    ASSERT_NE(out, nullptr);
    QObject::connect(out, &QPlainTextEdit::textChanged, &log, [&]() {
        if (out->toPlainText().contains(Q("Итог")) && log.Report()) {
            EXPECT_TRUE(Save(UilQtPanelWidget(Panels[21]), "qtview_messages_selftest_wait.png"));
        }
    });

    int answered = 0;
    std::vector<std::pair<QString, bool>> titles;   // title, whether the box is wide enough
    std::function<void(QWidget *)> answer = [&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(box, nullptr);
        titles.emplace_back(box->windowTitle(), box->width() >= TitleFrameWidth(box));
        if (answered == 0) {
            EXPECT_TRUE(Save(box, "qtview_messages_selftest_question.png"));
        }
        ++answered;
        // Yes for the first module, no for the second.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == Q(answered == 1 ? "Да" : "Нет")) b->click();
        if (answered == 1) frontpanel::g_answer = answer;
    };
    frontpanel::g_answer = answer;
    Choose(MOSCR_INSTR_SELFTEST, answered, 2);
    message->removeEventFilter(&log);

    ASSERT_EQ(titles.size(), 2u);
    for (const auto &[title, wide] : titles) {
        EXPECT_TRUE(title.startsWith(Q("ТЕЛВИК ("))) << title.toStdString();
        EXPECT_TRUE(wide) << title.toStdString();
    }
    EXPECT_TRUE(log.reported);
    EXPECT_TRUE(log.paintedBeforeReport);
    EXPECT_FALSE(UilQtPanelWidget(Panels[21])->isVisible());
}

}  // namespace
