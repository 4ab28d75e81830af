#include "platform/uil/qt/qt_popups.h"

#include "platform/uil/qt/graph_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <unistd.h>

namespace uilqt {

namespace {

QString Text(const std::string &s) { return QString::fromStdString(s); }

// Room beside a window's title for the frame's icon and buttons, in lines of
// the title font (a button is about a line high and wide).
constexpr int kTitleFrameLines = 6;

// A box's text comes from data (paths, names, driver texts): it is shown as
// it is, never read as markup.
void ShowPlain(QMessageBox &box) { box.setTextFormat(Qt::PlainText); }

// A message box is at least as wide as its whole title with the window
// frame's buttons beside it, since the title may be all that says what the
// box is about. The frame's title font is taken as the box's own, in bold.
void FitTitle(QMessageBox &box) {
    QFont font = box.font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(box.windowTitle()) + kTitleFrameLines * fm.height();
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
}

UilPopupAnswer Message(const UilPopupRequest &r, QWidget *parent) {
    QMessageBox box(QMessageBox::NoIcon, Text(r.title), Text(r.message), QMessageBox::Ok, parent);
    ShowPlain(box);
    FitTitle(box);
    box.exec();
    return {};
}

UilPopupAnswer Confirm(const UilPopupRequest &r, QWidget *parent) {
    QMessageBox box(QMessageBox::Question, Text(r.title), Text(r.message), QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    ShowPlain(box);
    FitTitle(box);
    box.exec();
    UilPopupAnswer a;
    a.result = box.clickedButton() == yes ? 1 : 0;
    return a;
}

UilPopupAnswer Prompt(const UilPopupRequest &r, QWidget *parent) {
    QInputDialog dlg(parent);
    dlg.setWindowTitle(Text(r.title));
    dlg.setLabelText(Text(r.message));
    if (auto *label = dlg.findChild<QLabel *>()) label->setTextFormat(Qt::PlainText);
    dlg.setInputMode(QInputDialog::TextInput);
    if (auto *edit = dlg.findChild<QLineEdit *>(); edit && r.maxResponseLength > 0)
        edit->setMaxLength(r.maxResponseLength);
    UilPopupAnswer a;
    if (dlg.exec() != QDialog::Accepted) {
        a.result = -1;
        return a;
    }
    // The answer is bounded in bytes: cut at a whole character that fits.
    QString s = dlg.textValue();
    std::string utf8 = s.toStdString();
    while (r.maxResponseLength >= 0 && int(utf8.size()) > r.maxResponseLength && !s.isEmpty()) {
        s.chop(1);
        utf8 = s.toStdString();
    }
    a.text = utf8;
    return a;
}

// "*.osc;*.wfm" or "*.osc" into name filters, the default spec's first.
QStringList NameFilters(const UilPopupRequest &r) {
    QStringList filters;
    QString spec = Text(r.defaultFileSpec);
    if (spec.contains('*') || spec.contains('?')) filters << spec;
    for (const QString &t : Text(r.fileTypeList).split(';', Qt::SkipEmptyParts))
        if (!filters.contains(t.trimmed())) filters << t.trimmed();
    if (filters.isEmpty()) filters << QStringLiteral("*");
    return filters;
}

// The dialog refuses a new name longer than its folder's file system takes by
// greying its save button, which says nothing of why. This one lets such a
// name through, so that the save that follows says why in its message.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, const QString &title) : QFileDialog(parent, title) {}

    // Once in the save mode: the save button stays enabled for such a name.
    void keepSaveButtonForLongNames() {
        auto *buttons = findChild<QDialogButtonBox *>();
        saveButton_ = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (saveButton_) saveButton_->installEventFilter(this);
    }

protected:
    // The dialog's own boxes (a file that exists, one that does not) name the
    // file as the operator typed it: shown as it is, never read as markup.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ChildPolished)
            if (auto *box = qobject_cast<QMessageBox *>(static_cast<QChildEvent *>(e)->child())) ShowPlain(*box);
        return QFileDialog::event(e);
    }
    void accept() override {
        if (saveButton_ && NameTooLong()) QDialog::accept();
        else QFileDialog::accept();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == saveButton_ && event->type() == QEvent::EnabledChange && !saveButton_->isEnabled() &&
            NameTooLong())
            saveButton_->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

private:
    // A new file whose name has more bytes than its folder's file system takes.
    bool NameTooLong() const {
        const QString path = selectedFiles().value(0);
        const QFileInfo info(path);
        if (path.isEmpty() || info.exists()) return false;
        const long longest = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
        return longest >= 0 && info.fileName().toUtf8().size() > longest;
    }

    QPushButton *saveButton_ = nullptr;
};

UilPopupAnswer FileSelect(const UilPopupRequest &r, QWidget *parent) {
    FileDialog dlg(parent, Text(r.title));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    bool save = r.buttonLabel == VAL_SAVE_BUTTON;
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) dlg.keepSaveButtonForLongNames();
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString dir = Text(r.defaultDirectory);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::currentPath();
    dlg.setDirectory(dir);
    QStringList filters = NameFilters(r);
    dlg.setNameFilters(filters);
    QString spec = Text(r.defaultFileSpec);
    if (!spec.isEmpty() && !spec.contains('*') && !spec.contains('?')) dlg.selectFile(spec);
    // A save adds the pattern's extension to a name typed without one; the
    // dialog does it itself, so that its overwrite question names that file.
    const QString suffix = filters[0].startsWith(QStringLiteral("*.")) ? filters[0].mid(2) : QString();
    if ((save || r.restrictExtension) && !suffix.isEmpty() && !suffix.contains('*') && !suffix.contains('?'))
        dlg.setDefaultSuffix(suffix);
    UilPopupAnswer a;
    a.result = VAL_NO_FILE_SELECTED;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return a;
    // Given whole, however long: FileSelectPopup tells the caller of one that does not fit.
    QString path = dlg.selectedFiles().first();
    a.text = path.toStdString();
    a.result = QFileInfo::exists(path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    return a;
}

UilPopupAnswer Graph(const UilPopupRequest &r, QWidget *parent) {
    QDialog dlg(parent);
    dlg.setWindowTitle(Text(r.title));
    auto *layout = new QVBoxLayout(&dlg);
    auto *graph = new GraphWidget(&dlg);
    graph->setMinimumSize(480, 300);
    GraphDesc d;
    d.x.autoscale = true;
    d.yLeft.autoscale = true;
    PlotDesc p;
    p.kind = PlotKind::Waveform;
    p.y = r.y.data();
    p.count = r.y.size();
    p.x0 = r.initialX;
    p.dx = r.xIncrement;
    p.color = 0xFFFF00;
    d.plots.push_back(p);
    graph->setDesc(d);
    layout->addWidget(graph);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);  // Enter takes it, Esc closes the dialog
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    dlg.resize(640, 420);
    dlg.exec();
    return {};
}

}  // namespace

UilPopupAnswer RunPopup(const UilPopupRequest &r, QWidget *parent) {
    if (parent) parent = parent->window();
    switch (r.kind) {
    case UilPopupKind::Message: return Message(r, parent);
    case UilPopupKind::Confirm: return Confirm(r, parent);
    case UilPopupKind::Prompt: return Prompt(r, parent);
    case UilPopupKind::FileSelect: return FileSelect(r, parent);
    case UilPopupKind::WaveformGraph: return Graph(r, parent);
    case UilPopupKind::Menu: break;
    }
    return {};
}

}  // namespace uilqt
