#include "platform/uil/qt/qt_widgets.h"

#include "platform/sys/typed_number.h"
#include "platform/uil/qt/graph_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDial>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace uilqt {

namespace {

constexpr int kTitleHeight = 12;
constexpr char kPanelProp[] = "uilPanel";
constexpr char kCtrlProp[] = "uilCtrl";
constexpr char kKindProp[] = "uilKind";

QString Text(const std::string &s) { return QString::fromStdString(s); }
// Captions mark their mnemonic letter with "__" ("__OK"); Qt marks it with "&".
QString Caption(const std::string &s) {
    QString t = Text(s);
    t.replace(QLatin1Char('&'), QStringLiteral("&&"));
    t.replace(QStringLiteral("__"), QStringLiteral("&"));
    return t;
}
// Tool tips read a text that looks like markup as markup: one that does is
// given as markup that shows it as it is.
QString PlainToolTip(const std::string &s) {
    const QString t = Text(s);
    return Qt::mightBeRichText(t) ? Qt::convertFromPlainText(t, Qt::WhiteSpaceNoWrap) : t;
}
QString Hex(int rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

struct CtrlId {
    int panel = 0, ctrl = 0, kind = 0;
    explicit operator bool() const { return panel > 0; }
};

// The control widget a (possibly inner) widget belongs to, or null.
QObject *CtrlObjectOf(QObject *o) {
    for (; o; o = o->parent())
        if (o->property(kPanelProp).isValid()) return o;
    return nullptr;
}

// The control a (possibly inner) widget belongs to.
CtrlId IdOf(QObject *o) {
    QObject *c = CtrlObjectOf(o);
    if (!c) return {};
    return {c->property(kPanelProp).toInt(), c->property(kCtrlProp).toInt(), c->property(kKindProp).toInt()};
}

// A ring or numeric field without the keyboard focus leaves the wheel to the
// panel it lies in: passing over it while scrolling a list of strips must not
// change its setting. Once clicked it takes the wheel.
bool LeavesWheel(QObject *o) {
    QObject *c = CtrlObjectOf(o);
    if (!c || !c->isWidgetType()) return false;
    int kind = c->property(kKindProp).toInt();
    if (kind != VAL_KIND_RING && kind != VAL_KIND_NUMERIC) return false;
    auto *w = static_cast<QWidget *>(c);
    QWidget *focus = QApplication::focusWidget();
    return !focus || (focus != w && !w->isAncestorOf(focus));
}

int Modifiers(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

struct PointerState {
    int panel = 0, x = 0, y = 0, left = 0, right = 0, mods = 0;
};

// The pointer's screen position is where the screen shows the point: below
// the window's menu bar, with the scrolling of every area around it, in the
// coordinates a top-level panel is placed in (a knob opens at the pointer).
PointerState PointerAt(QWidget *w, int panel, QPoint local, Qt::MouseButtons buttons) {
    QPoint s = w->mapToGlobal(local);
    return {panel, s.x(), s.y(), buttons & Qt::LeftButton ? 1 : 0, buttons & Qt::RightButton ? 1 : 0,
            Modifiers(QApplication::keyboardModifiers())};
}

void FeedPointer(const PointerState &p) { UilFeedPointer(p.panel, p.x, p.y, p.left, p.right, p.mods); }

// Button releases reach the pointer state only after the events queued so far
// have run, so a callback of a right click still finds the button down.
PointerState g_pendingPointer;
void ApplyPendingPointer(void *) { FeedPointer(g_pendingPointer); }

void FeedRelease(QWidget *w, int panel, QPoint local, Qt::MouseButtons buttons) {
    g_pendingPointer = PointerAt(w, panel, local, buttons);
    PostDeferredCall(ApplyPendingPointer, nullptr);
}

void FeedEvent(const CtrlId &id, int event, int d1 = 0, int d2 = 0) { UilFeedCtrlEvent(id.panel, id.ctrl, event, d1, d2); }

// A value the operator chose: stored coerced by the core, then reported.
void FeedValue(const CtrlId &id, double v, bool commit = true) {
    UilFeedCtrlValue(id.panel, id.ctrl, v);
    FeedEvent(id, EVENT_VAL_CHANGED);
    if (commit) FeedEvent(id, EVENT_COMMIT);
}

// Mouse, keys and focus on any control become the core's events.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return mousePress(o, static_cast<QMouseEvent *>(e), e->type() == QEvent::MouseButtonDblClick);
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(e);
            CtrlId id = IdOf(o);
            if (id && o->isWidgetType()) FeedRelease(static_cast<QWidget *>(o), id.panel, me->position().toPoint(), me->buttons());
            return me->button() == Qt::RightButton;
        }
        case QEvent::ContextMenu:
            return true;  // right clicks are the system's, not Qt's context menus
        case QEvent::Wheel:
            if (!LeavesWheel(o)) return false;
            e->ignore();  // handled here, not accepted: the wheel goes on to the parents
            return true;
        case QEvent::KeyPress: {
            CtrlId id = IdOf(o);
            if (!id) return false;
            auto *ke = static_cast<QKeyEvent *>(e);
            int code = ke->text().size() == 1 && ke->text()[0].unicode() >= 0x20 ? ke->text()[0].unicode() : ke->key();
            FeedEvent(id, EVENT_KEYPRESS, code, Modifiers(ke->modifiers()));
            return false;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            if (!o->property(kPanelProp).isValid()) return false;  // the control itself, not its parts
            CtrlId id = IdOf(o);
            if (e->type() == QEvent::FocusIn) UilFeedActiveCtrl(id.panel, id.ctrl);
            FeedEvent(id, e->type() == QEvent::FocusIn ? EVENT_GOT_FOCUS : EVENT_LOST_FOCUS);
            return false;
        }
        default:
            return false;
        }
    }

private:
    bool mousePress(QObject *o, QMouseEvent *me, bool dbl) {
        CtrlId id = IdOf(o);
        if (!id || !o->isWidgetType()) return false;
        auto *w = static_cast<QWidget *>(o);
        QPoint local = me->position().toPoint();
        FeedPointerFor(w, id.panel, local, me->buttons());
        QPoint pp = PanelPos(w, id.panel, local);
        if (me->button() == Qt::LeftButton) {
            FeedEvent(id, dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK, pp.y(), pp.x());
            return false;
        }
        if (me->button() == Qt::RightButton) {
            FeedEvent(id, dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK, pp.y(), pp.x());
            return true;
        }
        return false;
    }
};

InputFilter *Filter() {
    static InputFilter *f = new InputFilter;
    return f;
}

void InstallFilter(QWidget *w) {
    w->installEventFilter(Filter());
    for (QWidget *child : w->findChildren<QWidget *>()) child->installEventFilter(Filter());
}

// ---------------------------------------------------------------- numeric

class NumericBox : public QDoubleSpinBox {
public:
    explicit NumericBox(QWidget *parent) : QDoubleSpinBox(parent) {
        setKeyboardTracking(false);
        setAccelerated(true);
        // The core coerces to the control's limits, so the box takes any number.
        setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        // A text is the operator's from the first key typed until it is read
        // (Enter, focus out, a step) or the value shown again.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this]() { typed_ = true; });
        connect(this, &QAbstractSpinBox::editingFinished, this, [this]() { typed_ = false; });
    }
    void showValue(double v) {
        setValue(v);
        typed_ = false;
    }
    void stepBy(int steps) override {
        QDoubleSpinBox::stepBy(steps);
        typed_ = false;
    }
    void configure(const UilCtrlInfo &c) {
        format_ = c.format;
        integer_ = c.dataType != VAL_DOUBLE && c.dataType != VAL_FLOAT;
        precision_ = integer_ ? 0 : std::clamp(c.precision, 0, 15);
        // The spin box rounds its value to decimals() places, but the field
        // holds its value at full precision and only shows it rounded: the box
        // keeps every place (1e-08 at precision 3 must stay 1e-08, not become
        // 0) and textFromValue rounds to the precision.
        // setDecimals re-rounds the range through text: only on a change,
        // so a readout written on every redraw stays cheap.
        const int decimals = integer_ ? 0 : kAllDecimals;
        if (decimals != this->decimals()) setDecimals(decimals);
        setSingleStep(c.increment > 0 ? c.increment : 1.0);
        bool indicator = c.mode == VAL_INDICATOR;
        setReadOnly(indicator);
        setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
    }
    // The number in C notation, with the locale's decimal comma where that is
    // the operator's: ReadTypedNumber reads either, so what is shown reads back.
    QString textFromValue(double v) const override {
        if (format_ == VAL_HEX_FORMAT) return QString::number(qlonglong(std::llround(v)), 16).toUpper();
        QString t = QString::number(v, format_ == VAL_ENGINEERING_FORMAT ? 'e' : 'f', precision_);
        if (QLocale().decimalPoint() == QStringLiteral(",")) t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    }
    // A comma and a point are both the decimal point, in every locale; a text
    // that is not wholly one number keeps the value the box had. Only a text
    // the operator typed is read: the shown one is the value rounded, so Enter
    // on a field nobody edited keeps what the field holds.
    double valueFromText(const QString &t) const override {
        if (!typed_) return value();
        if (format_ == VAL_HEX_FORMAT) {
            bool ok = false;
            qlonglong v = t.trimmed().toLongLong(&ok, 16);
            return ok ? double(v) : value();
        }
        double v = value();
        ReadNumber(t, &v);
        return v;
    }
    // Acceptable: one number. Intermediate: a start that more characters make
    // one ("", "-", "1e", "1e-", ","). Anything else is not taken.
    QValidator::State validate(QString &input, int &) const override {
        QString t = input.trimmed();
        if (t.isEmpty()) return QValidator::Intermediate;
        double v = 0;
        if (format_ == VAL_HEX_FORMAT) {
            bool ok = false;
            t.toLongLong(&ok, 16);
            return ok ? QValidator::Acceptable : (t == "-" || t == "+") ? QValidator::Intermediate : QValidator::Invalid;
        }
        if (ReadNumber(t, &v)) return QValidator::Acceptable;
        return ReadNumber(t + QLatin1Char('1'), &v) ? QValidator::Intermediate : QValidator::Invalid;
    }
    // Qt's own fixup drops the locale's group separator, which would turn
    // "0,9985" into another number: an unfinished text is left as typed.
    void fixup(QString &) const override {}

private:
    static bool ReadNumber(const QString &t, double *v) { return ReadTypedNumber(t.trimmed().toUtf8().constData(), v); }
    static constexpr int kAllDecimals = 323;  // the most a QDoubleSpinBox keeps
    int format_ = VAL_DECIMAL_FORMAT;
    int precision_ = 0;
    bool integer_ = false;
    bool typed_ = false;
};

// ---------------------------------------------------------------- list box

enum { kItemInfoRole = Qt::UserRole + 1 };

// Paints an item with its colour escape and its right-aligned columns.
class ListItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override {
        QStyleOptionViewItem o(opt);
        initStyleOption(&o, index);
        QString whole = o.text;
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        QVariantList cols = index.data(kItemInfoRole).toList();
        QColor color = (o.state & QStyle::State_Selected) ? o.palette.highlightedText().color()
                                                           : index.data(Qt::ForegroundRole).value<QColor>();
        if (!color.isValid()) color = o.palette.text().color();
        p->save();
        p->setPen(color);
        QRect r = o.rect.adjusted(2, 0, -2, 0);
        if (cols.isEmpty()) {
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, whole);
        } else {
            for (const QVariant &v : cols) {
                QVariantList c = v.toList();
                int edge = c[0].toInt();
                QString s = c[1].toString();
                if (edge < 0)
                    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, s);
                else
                    p->drawText(QRect(r.left(), r.top(), edge, r.height()), Qt::AlignRight | Qt::AlignVCenter, s);
            }
        }
        p->restore();
    }
};

void FillListItem(QListWidgetItem *item, const UilListItemInfo &info, int textColor) {
    item->setText(Text(info.plainText));
    int color = info.color != VAL_TRANSPARENT ? info.color : textColor;
    item->setForeground(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    QVariantList cols;
    for (const UilEscapeColumn &c : info.columns) cols << QVariant(QVariantList{c.rightEdge, Text(c.text)});
    item->setData(kItemInfoRole, cols);
}

// ---------------------------------------------------------------- knob

class Knob : public QDial {
public:
    explicit Knob(QWidget *parent) : QDial(parent) {
        setNotchesVisible(true);
        setWrapping(false);
    }
    void configure(double mn, double mx, double inc) {
        min_ = mn;
        max_ = mx > mn ? mx : mn + 1.0;
        double steps = inc > 0 ? std::round((max_ - min_) / inc) : 100.0;
        steps_ = int(std::clamp(steps, 1.0, 100000.0));
        setRange(0, steps_);
        setSingleStep(1);
        setPageStep(std::max(1, steps_ / 10));
    }
    double toValue(int pos) const { return min_ + (max_ - min_) * pos / steps_; }
    int toPos(double v) const { return int(std::lround((std::clamp(v, min_, max_) - min_) / (max_ - min_) * steps_)); }

private:
    double min_ = 0, max_ = 1;
    int steps_ = 100;
};

class TextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> committed;

protected:
    void focusOutEvent(QFocusEvent *e) override {
        if (document()->isModified() && committed) committed();
        document()->setModified(false);
        QPlainTextEdit::focusOutEvent(e);
    }
};

// One icon per image file for the life of the view. Building a QIcon from
// the file on every refresh decodes it again and leaves a new key in Qt's
// pixmap cache each time, so a cyclic run would grow without limit.
std::unordered_map<std::string, QIcon> &IconCache() {
    static std::unordered_map<std::string, QIcon> cache;
    return cache;
}

const QIcon &IconFor(const std::string &file) {
    auto &cache = IconCache();
    auto it = cache.find(file);
    if (it == cache.end()) {
        QString path = ResolveImageFile(file);
        it = cache.emplace(file, path.isEmpty() ? QIcon() : QIcon(path)).first;
    }
    return it->second;
}

// Style sheets are parsed on every change: set them only when they differ.
void SetStyle(QWidget *w, const QString &css) {
    if (w->styleSheet() != css) w->setStyleSheet(css);
}

// Relative luminance and contrast ratio of two colours (as for readable text).
double Luminance(int rgb) {
    auto channel = [](int v) {
        double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}
double Contrast(int a, int b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool Neutral(int rgb) { return ((rgb >> 16) & 0xFF) == ((rgb >> 8) & 0xFF) && ((rgb >> 8) & 0xFF) == (rgb & 0xFF); }
int Better(int against, int dark, int light) { return Contrast(against, dark) >= Contrast(against, light) ? dark : light; }

// A caption in a bright trace colour on grey (or white on a bright trace
// colour) cannot be read: when the two are too close the neutral one gives way
// to black or white, so a coloured text or background keeps its colour.
void Legible(int &back, int &text) {
    constexpr double kReadable = 3.0;
    if (Contrast(back, text) >= kReadable) return;
    if (!Neutral(text) && Neutral(back))
        back = Better(text, 0x202020, 0xF0F0F0);
    else
        text = Better(back, 0x000000, 0xFFFFFF);
}

void SetButtonColors(QAbstractButton *b, int back, int text) {
    text &= 0xFFFFFF;
    bool own = back != VAL_TRANSPARENT;
    int shown = own ? back & 0xFFFFFF : int(QApplication::palette().button().color().rgb() & 0xFFFFFF);
    int before = shown;
    Legible(shown, text);
    QString css = QStringLiteral("color: %1;").arg(Hex(text));
    if (own || shown != before) css += QStringLiteral("background-color: %1;").arg(Hex(shown));
    SetStyle(b, css);
}

}  // namespace

// ---------------------------------------------------------------- title bar

class TitleBar : public QLabel {
public:
    explicit TitleBar(PanelWidget *panel) : QLabel(panel), panel_(panel) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x30, 0x50, 0x90));
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
        QFont f = font();
        f.setPixelSize(10);
        setFont(f);
        setCursor(Qt::SizeAllCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) start_ = e->globalPosition().toPoint(), dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!dragging_) return;
        QPoint now = e->globalPosition().toPoint();
        panel_->titleDragged(now - start_, false);
        start_ = now;
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        panel_->titleDragged(QPoint(), true);
    }

private:
    PanelWidget *panel_;
    QPoint start_;
    bool dragging_ = false;
};

// ---------------------------------------------------------------- panels

PanelWidget::PanelWidget(int handle, QWidget *parentContent, int toolbar)
    : QFrame(parentContent), handle_(handle), topLevel_(parentContent == nullptr) {
    setProperty("uilPanelWidget", handle);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(toolbar == 0);
    scroll_->setWidget(content_);
    if (topLevel_) {
        setWindowFlags(Qt::Window);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        layout_->addWidget(scroll_);
    } else if (toolbar == 0) {
        title_ = new TitleBar(this);
        title_->hide();
    }
    hide();
}

int PanelWidget::menuBarHeight() const { return menuBar_ ? menuBar_->sizeHint().height() : 0; }

void PanelWidget::setMenuBar(QMenuBar *bar) {
    if (menuBar_ == bar) return;
    delete menuBar_;
    menuBar_ = bar;
    if (layout_) layout_->setMenuBar(bar);
    else if (bar) bar->setParent(this), bar->hide();  // child panels have no menu bar of their own
    if (!last_.handle) return;
    UilPanelInfo info = last_;
    apply(info);
}

void PanelWidget::apply(const UilPanelInfo &info) {
    Guard g(this);
    last_ = info;
    scroll_->setVerticalScrollBarPolicy(info.scrollBars == VAL_VERT_SCROLL_BAR ? Qt::ScrollBarAsNeeded
                                                                               : Qt::ScrollBarAlwaysOff);
    if (info.backColor != VAL_TRANSPARENT) {
        QPalette pal = content_->palette();
        pal.setColor(QPalette::Window, QColor((info.backColor >> 16) & 0xFF, (info.backColor >> 8) & 0xFF,
                                              info.backColor & 0xFF));
        content_->setPalette(pal);
    }
    // A window shown, or placed by the program while shown (the knob at the
    // pointer), is kept on the screen as at its first showing.
    bool placedByProgram = false;
    if (topLevel_) {
        placedByProgram = geometry().topLeft() != QPoint(info.left, info.top);
        setWindowTitle(Text(info.title));
        int mh = menuBarHeight();
        int w = std::max(1, info.width), h = std::max(1, info.height) + mh;
        if (info.sizable) {
            setMinimumSize(std::max(0, info.minWidth), std::max(0, info.minHeight) + mh);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            setFixedSize(w, h);  // the program may still size it
        }
        setGeometry(info.left, info.top, w, h);
    } else {
        setFrameStyle(info.frameVisible ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
        layoutChild();
    }
    fitContent();
    // isHidden, not isVisible: a child panel hidden while its window is not
    // shown yet must stay hidden when the window appears.
    const bool showing = info.visible && isHidden();
    if (showing) {
        show();
        if (topLevel_) raise();
    } else if (!info.visible && !isHidden()) {
        hide();
    }
    if (!topLevel_ || !isVisible() || !(showing || placedByProgram)) return;
    if (placed_)
        fitIntoScreen();
    else
        openOnScreen();
}

void PanelWidget::layoutChild() {
    bool titled = title_ && !last_.title.empty() && last_.frameVisible;
    int th = titled ? kTitleHeight : 0;
    int w = std::max(1, last_.width), h = std::max(1, last_.height);
    setGeometry(last_.left, last_.top, w, h + th);
    if (title_) {
        title_->setText(Text(last_.title));
        title_->setGeometry(0, 0, w, th);
        title_->setVisible(titled);
    }
    int fw = frameWidth();
    scroll_->setGeometry(fw, th + fw, std::max(1, w - 2 * fw), std::max(1, h - 2 * fw));
}

void PanelWidget::fitContent() {
    int w = std::max(1, last_.width), h = std::max(1, last_.height);
    if (!topLevel_) w -= 2 * frameWidth(), h -= 2 * frameWidth();
    if (last_.scrollBars == VAL_VERT_SCROLL_BAR) {
        int bottom = 0;
        for (QWidget *c : content_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!c->isHidden()) bottom = std::max(bottom, c->geometry().bottom() + 1);
        if (bottom > h) w -= scroll_->verticalScrollBar()->sizeHint().width();
        h = std::max(h, bottom);
    }
    content_->resize(std::max(1, w), std::max(1, h));
}

void PanelWidget::titleDragged(QPoint delta, bool finished) {
    if (!finished) {
        move(pos() + delta);
        return;
    }
    last_.top = y();
    last_.left = x();
    UilFeedPanelGeometry(handle_, last_.top, last_.left, last_.width, last_.height);
}

// The panel file's place may lie partly off a small screen: at its first
// showing the window is fitted into the screen now, with what is known of its
// frame, and again once the window system has framed and shown it.
void PanelWidget::openOnScreen() {
    placed_ = true;
    fitIntoScreen();
    if (QWindow *w = windowHandle()) w->installEventFilter(this);
}

bool PanelWidget::eventFilter(QObject *watched, QEvent *e) {
    QWindow *w = windowHandle();
    if (watched == w && e->type() == QEvent::Expose && w->isExposed()) {
        w->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &PanelWidget::fitIntoScreen, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, e);
}

// Up and shorter as far as needed for the whole window, frame included, to
// lie in the screen's free area; never shorter than the panel's minimum, and
// never with its title bar above the area's top.
void PanelWidget::fitIntoScreen() {
    const QScreen *s = screen();
    if (!s || !isVisible()) return;
    const QRect room = s->availableGeometry().marginsRemoved(FrameMargins(this));
    QRect g = geometry();
    if (g.height() > room.height()) g.setHeight(std::max(minimumHeight(), room.height()));
    g.moveTop(std::max(room.top(), std::min(g.top(), room.bottom() + 1 - g.height())));
    g.moveLeft(std::max(room.left(), std::min(g.left(), room.right() + 1 - g.width())));
    if (g == geometry()) return;
    setGeometry(g);
    feedGeometry();  // also while the program is setting the window up
}

void PanelWidget::reportGeometry() {
    if (applying_ || !topLevel_ || !last_.handle) return;
    feedGeometry();
}

void PanelWidget::feedGeometry() {
    QRect g = geometry();
    int top = g.y(), left = g.x(), w = g.width(), h = g.height() - menuBarHeight();
    if (top == last_.top && left == last_.left && w == last_.width && h == last_.height) return;
    bool sized = w != last_.width || h != last_.height;
    last_.top = top, last_.left = left, last_.width = w, last_.height = h;
    // The client area follows the window at once; the system's panel-size
    // callback then lays the child panels out for the new size.
    if (sized) fitContent();
    UilFeedPanelGeometry(handle_, top, left, w, h);
}

void PanelWidget::closeEvent(QCloseEvent *e) {
    e->ignore();  // the system decides what a close does
    UilFeedPanelEvent(handle_, EVENT_CLOSE, 0, 0);
}

void PanelWidget::moveEvent(QMoveEvent *e) {
    QFrame::moveEvent(e);
    if (isVisible()) reportGeometry();
}

void PanelWidget::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    if (isVisible()) reportGeometry();
}

void PanelWidget::changeEvent(QEvent *e) {
    QFrame::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !topLevel_ || !last_.handle) return;
    if (isActiveWindow()) {
        UilFeedActivePanel(handle_);
        UilFeedPanelEvent(handle_, EVENT_GOT_FOCUS, 0, 0);
    } else {
        UilFeedPanelEvent(handle_, EVENT_LOST_FOCUS, 0, 0);
    }
}

// ---------------------------------------------------------------- helpers

QPoint PanelPos(QWidget *w, int, QPoint local) {
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *pw = dynamic_cast<PanelWidget *>(p)) return w->mapTo(pw->content(), local);
    }
    return local;
}

void FeedPointerFor(QWidget *w, int panel, QPoint local, Qt::MouseButtons buttons) {
    FeedPointer(PointerAt(w, panel, local, buttons));
}

void ForgetIcons() { IconCache().clear(); }

QString ResolveImageFile(const std::string &file) {
    if (file.empty()) return {};
    QString f = Text(file);
    if (QFileInfo(f).isAbsolute()) return QFileInfo::exists(f) ? f : QString();
    for (const QString &dir : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        QString p = QDir(dir).filePath(f);
        if (QFileInfo::exists(p)) return p;
    }
    return {};
}

QMargins FrameMargins(const QWidget *window) {
    const QRect g = window->geometry(), f = window->frameGeometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

QLabel *NewPlainLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// ---------------------------------------------------------------- controls

QWidget *CreateCtrlWidget(const UilCtrlInfo &c, QWidget *parent) {
    QWidget *w = nullptr;
    switch (c.kind) {
    case VAL_KIND_NUMERIC: w = new NumericBox(parent); break;
    case VAL_KIND_STRING: w = new QLineEdit(parent); break;
    case VAL_KIND_TEXT_MSG: w = NewPlainLabel(parent); break;
    case VAL_KIND_TEXT_BOX: w = new TextBox(parent); break;
    case VAL_KIND_COMMAND_BUTTON: w = new QPushButton(parent); break;
    case VAL_KIND_TOGGLE_BUTTON:
    case VAL_KIND_BINARY_SWITCH: {
        auto *b = new QPushButton(parent);
        b->setCheckable(true);
        w = b;
        break;
    }
    case VAL_KIND_PICTURE_BUTTON:
    case VAL_KIND_PICTURE_TOGGLE:
    case VAL_KIND_TOOLBAR_BUTTON: {
        auto *b = new QToolButton(parent);
        b->setCheckable(c.kind == VAL_KIND_PICTURE_TOGGLE ||
                        (c.kind == VAL_KIND_TOOLBAR_BUTTON && c.toolbarItemType == VAL_TB_TOGGLE_BUTTON));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(c.kind == VAL_KIND_TOOLBAR_BUTTON);
        w = b;
        break;
    }
    case VAL_KIND_CHECK_BOX: w = new QCheckBox(parent); break;
    case VAL_KIND_RING: {
        // A wheel must not give a ring the focus (Qt's default for a combo
        // box): an unfocused ring leaves the wheel to its panel.
        w = new QComboBox(parent);
        w->setFocusPolicy(Qt::StrongFocus);
        break;
    }
    case VAL_KIND_LIST_BOX: {
        auto *l = new QListWidget(parent);
        l->setItemDelegate(new ListItemDelegate(l));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        w = l;
        break;
    }
    case VAL_KIND_COLOR_NUMERIC: w = new QPushButton(parent); break;
    case VAL_KIND_KNOB: w = new Knob(parent); break;
    case VAL_KIND_DECORATION: {
        auto *f = new QFrame(parent);
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        w = f;
        break;
    }
    case VAL_KIND_GRAPH: w = new GraphWidget(parent); break;
    case VAL_KIND_SCROLL_BAR:
        w = new QScrollBar(c.sbOrientation == VAL_SB_VERTICAL ? Qt::Vertical : Qt::Horizontal, parent);
        break;
    default: return nullptr;
    }
    w->setProperty(kPanelProp, c.panel);
    w->setProperty(kCtrlProp, c.id);
    w->setProperty(kKindProp, c.kind);
    return w;
}

void ConnectCtrlInput(QWidget *w, const UilCtrlInfo &c) {
    CtrlId id{c.panel, c.id, c.kind};
    if (c.kind != VAL_KIND_GRAPH && c.kind != VAL_KIND_SCROLL_BAR && c.kind != VAL_KIND_TOOLBAR_BUTTON)
        InstallFilter(w);
    switch (c.kind) {
    case VAL_KIND_NUMERIC: {
        auto *b = static_cast<NumericBox *>(w);
        QObject::connect(b, &QDoubleSpinBox::valueChanged, b, [id](double v) { FeedValue(id, v); });
        break;
    }
    case VAL_KIND_STRING: {
        auto *e = static_cast<QLineEdit *>(w);
        QObject::connect(e, &QLineEdit::editingFinished, e, [id, e]() {
            UilCtrlInfo now;
            if (!UilViewCtrl(id.panel, id.ctrl, &now) || Text(now.text) == e->text()) return;
            UilFeedCtrlText(id.panel, id.ctrl, e->text().toStdString().c_str());
            FeedEvent(id, EVENT_VAL_CHANGED);
            FeedEvent(id, EVENT_COMMIT);
        });
        break;
    }
    case VAL_KIND_TEXT_BOX: {
        auto *t = static_cast<TextBox *>(w);
        t->committed = [id, t]() {
            UilFeedCtrlText(id.panel, id.ctrl, t->toPlainText().toStdString().c_str());
            FeedEvent(id, EVENT_VAL_CHANGED);
            FeedEvent(id, EVENT_COMMIT);
        };
        break;
    }
    case VAL_KIND_COMMAND_BUTTON:
    case VAL_KIND_PICTURE_BUTTON: {
        auto *b = static_cast<QAbstractButton *>(w);
        QObject::connect(b, &QAbstractButton::clicked, b, [id]() { FeedEvent(id, EVENT_COMMIT); });
        break;
    }
    case VAL_KIND_TOGGLE_BUTTON:
    case VAL_KIND_BINARY_SWITCH:
    case VAL_KIND_PICTURE_TOGGLE:
    case VAL_KIND_CHECK_BOX: {
        auto *b = static_cast<QAbstractButton *>(w);
        QObject::connect(b, &QAbstractButton::clicked, b, [id](bool on) { FeedValue(id, on ? 1.0 : 0.0); });
        break;
    }
    case VAL_KIND_TOOLBAR_BUTTON: {
        auto *b = static_cast<QAbstractButton *>(w);
        int toolbar = c.toolbar, position = c.toolbarPosition;
        QObject::connect(b, &QAbstractButton::clicked, b, [toolbar, position, b](bool on) {
            UilFeedToolbarItem(toolbar, position, b->isCheckable() && on ? 1 : 0);
        });
        break;
    }
    case VAL_KIND_RING: {
        auto *r = static_cast<QComboBox *>(w);
        QObject::connect(r, &QComboBox::activated, r, [id](int index) {
            UilFeedCtrlIndex(id.panel, id.ctrl, index);
            FeedEvent(id, EVENT_VAL_CHANGED);
            FeedEvent(id, EVENT_COMMIT);
        });
        break;
    }
    case VAL_KIND_LIST_BOX: {
        auto *l = static_cast<QListWidget *>(w);
        QObject::connect(l, &QListWidget::currentRowChanged, l, [id](int row) {
            if (row < 0) return;
            UilFeedCtrlIndex(id.panel, id.ctrl, row);
            FeedEvent(id, EVENT_VAL_CHANGED);
        });
        QObject::connect(l, &QListWidget::itemActivated, l, [id]() { FeedEvent(id, EVENT_COMMIT); });
        break;
    }
    case VAL_KIND_COLOR_NUMERIC: {
        auto *b = static_cast<QPushButton *>(w);
        QObject::connect(b, &QPushButton::clicked, b, [id, b]() {
            UilCtrlInfo now;
            if (!UilViewCtrl(id.panel, id.ctrl, &now)) return;
            int rgb = int(now.numericValue);
            // The swatch's own style would cascade into a dialog parented to it:
            // the dialog belongs to the panel window and keeps the normal palette.
            QColorDialog dlg(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF), b->window());
            dlg.setPalette(QApplication::palette());
            if (dlg.exec() != QDialog::Accepted) return;
            QColor chosen = dlg.selectedColor();
            if (chosen.isValid()) FeedValue(id, double(chosen.rgb() & 0xFFFFFF));
        });
        break;
    }
    case VAL_KIND_KNOB: {
        auto *k = static_cast<Knob *>(w);
        QObject::connect(k, &QDial::sliderMoved, k, [id, k](int pos) { FeedValue(id, k->toValue(pos), false); });
        QObject::connect(k, &QDial::sliderReleased, k, [id]() { FeedEvent(id, EVENT_COMMIT); });
        QObject::connect(k, &QDial::valueChanged, k, [id, k](int pos) {
            if (!k->isSliderDown()) FeedValue(id, k->toValue(pos));  // keys and wheel commit each step
        });
        break;
    }
    case VAL_KIND_SCROLL_BAR: {
        auto *s = static_cast<QScrollBar *>(w);
        QObject::connect(s, &QAbstractSlider::actionTriggered, s, [id, s](int action) {
            int n = 0;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: n = SB_EVENT_LINE_BACK; break;
            case QAbstractSlider::SliderSingleStepAdd: n = SB_EVENT_LINE_FORWARD; break;
            case QAbstractSlider::SliderPageStepSub: n = SB_EVENT_PAGE_BACK; break;
            case QAbstractSlider::SliderPageStepAdd: n = SB_EVENT_PAGE_FORWARD; break;
            case QAbstractSlider::SliderMove: n = SB_EVENT_THUMB; break;
            case QAbstractSlider::SliderToMinimum:
            case QAbstractSlider::SliderToMaximum:
                // A jump to an end is a completed change: the thumb
                // notification, then the value-changed one.
                UilFeedScrollBar(id.panel, id.ctrl, SB_EVENT_THUMB, s->sliderPosition());
                UilFeedScrollBar(id.panel, id.ctrl, SB_EVENT_VALUE_CHANGED, s->sliderPosition());
                return;
            default: return;
            }
            UilFeedScrollBar(id.panel, id.ctrl, n, s->sliderPosition());
        });
        // A thumb drag is completed when the thumb is released.
        QObject::connect(s, &QAbstractSlider::sliderReleased, s, [id, s]() {
            UilFeedScrollBar(id.panel, id.ctrl, SB_EVENT_VALUE_CHANGED, s->sliderPosition());
        });
        break;
    }
    default:
        break;
    }
}

void ApplyCtrlState(QWidget *w, const UilCtrlInfo &c) {
    QSignalBlocker block(w);
    w->setEnabled(!c.dimmed);
    switch (c.kind) {
    case VAL_KIND_NUMERIC: {
        auto *b = static_cast<NumericBox *>(w);
        b->configure(c);
        if (b->value() != c.numericValue || b->text() != b->textFromValue(c.numericValue)) b->showValue(c.numericValue);
        SetStyle(b, QStringLiteral("color: %1;").arg(Hex(c.textColor)));
        break;
    }
    case VAL_KIND_STRING: {
        auto *e = static_cast<QLineEdit *>(w);
        e->setReadOnly(c.mode == VAL_INDICATOR);
        e->setMaxLength(std::max(1, c.maxEntryLength));
        if (e->text() != Text(c.text)) {
            e->setText(Text(c.text));
            // An indicator reads from its start; an entry keeps the cursor at the end.
            if (c.mode == VAL_INDICATOR) e->setCursorPosition(0);
        }
        break;
    }
    case VAL_KIND_TEXT_MSG: {
        auto *l = static_cast<QLabel *>(w);
        l->setText(Text(c.text));
        QString css = QStringLiteral("color: %1;").arg(Hex(c.textColor));
        if (c.backColor != VAL_TRANSPARENT) css += QStringLiteral("background-color: %1;").arg(Hex(c.backColor));
        if (c.fontSize > 0) css += QStringLiteral("font-size: %1px;").arg(c.fontSize);
        SetStyle(l, css);
        break;
    }
    case VAL_KIND_TEXT_BOX: {
        auto *t = static_cast<TextBox *>(w);
        t->setReadOnly(c.mode == VAL_INDICATOR);
        if (t->toPlainText() != Text(c.text)) t->setPlainText(Text(c.text)), t->document()->setModified(false);
        break;
    }
    case VAL_KIND_COMMAND_BUTTON: {
        auto *b = static_cast<QPushButton *>(w);
        b->setText(Caption(c.text.empty() ? c.label : c.text));
        SetButtonColors(b, c.backColor, c.textColor);
        break;
    }
    case VAL_KIND_TOGGLE_BUTTON:
    case VAL_KIND_BINARY_SWITCH: {
        auto *b = static_cast<QPushButton *>(w);
        bool on = c.numericValue != 0;
        b->setChecked(on);
        // A switch's label is its caption beside it; the button shows its state.
        const std::string &t = on ? c.onText : c.offText;
        b->setText(Caption(t.empty() && c.kind == VAL_KIND_TOGGLE_BUTTON ? c.label : t));
        SetButtonColors(b, on ? c.onColor : c.offColor, c.textColor);
        break;
    }
    case VAL_KIND_PICTURE_BUTTON:
    case VAL_KIND_PICTURE_TOGGLE:
    case VAL_KIND_TOOLBAR_BUTTON: {
        auto *b = static_cast<QToolButton *>(w);
        const QIcon &icon = IconFor(c.imageFile);
        if (b->icon().cacheKey() != icon.cacheKey()) b->setIcon(icon);
        // Toolbar icons are square; a picture button's picture fills the button
        // (its pictures are drawn to the button's own shape, often wide and low).
        bool tool = c.kind == VAL_KIND_TOOLBAR_BUTTON;
        b->setIconSize(tool ? QSize(18, 18) : QSize(std::max(8, c.width - 4), std::max(8, c.height - 4)));
        b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        b->setText(Text(c.label.empty() ? c.text : c.label));
        if (const QString tip = PlainToolTip(c.label); b->toolTip() != tip) b->setToolTip(tip);
        if (b->isCheckable()) b->setChecked(c.numericValue != 0);
        break;
    }
    case VAL_KIND_CHECK_BOX: {
        auto *b = static_cast<QCheckBox *>(w);
        b->setChecked(c.numericValue != 0);  // the label is the caption beside the box
        SetStyle(b, QStringLiteral("color: %1;").arg(Hex(c.textColor)));
        break;
    }
    case VAL_KIND_RING: {
        auto *r = static_cast<QComboBox *>(w);
        bool same = r->count() == int(c.items.size());
        for (int i = 0; same && i < r->count(); ++i) same = r->itemText(i) == Text(c.items[i].plainText);
        if (!same) {
            r->clear();
            for (const UilListItemInfo &it : c.items) r->addItem(Text(it.plainText));
        }
        for (int i = 0; i < r->count(); ++i) {
            int col = c.items[i].color != VAL_TRANSPARENT ? c.items[i].color : c.textColor;
            r->setItemData(i, QColor((col >> 16) & 0xFF, (col >> 8) & 0xFF, col & 0xFF), Qt::ForegroundRole);
        }
        r->setCurrentIndex(c.index);
        r->setEnabled(!c.dimmed && c.mode != VAL_INDICATOR);
        break;
    }
    case VAL_KIND_LIST_BOX: {
        auto *l = static_cast<QListWidget *>(w);
        bool same = l->count() == int(c.items.size());
        for (int i = 0; same && i < l->count(); ++i) same = l->item(i)->data(Qt::UserRole).toString() == Text(c.items[i].label);
        if (!same) {
            l->clear();
            for (const UilListItemInfo &it : c.items) {
                auto *item = new QListWidgetItem;
                item->setData(Qt::UserRole, Text(it.label));
                FillListItem(item, it, c.textColor);
                l->addItem(item);
            }
        }
        if (l->currentRow() != c.index) l->setCurrentRow(c.index);
        // A list of columns at fixed pixel stops names the size its widest values fit.
        if (c.fontSize > 0 && l->font().pixelSize() != c.fontSize) {
            QFont f = l->font();
            f.setPixelSize(c.fontSize);
            l->setFont(f);
        }
        break;
    }
    case VAL_KIND_COLOR_NUMERIC: {
        auto *b = static_cast<QPushButton *>(w);
        int rgb = int(c.numericValue) & 0xFFFFFF;
        QString css = QStringLiteral("background-color: %1; border: 1px solid black;").arg(Hex(rgb));
        SetStyle(b, css);
        break;
    }
    case VAL_KIND_KNOB: {
        auto *k = static_cast<Knob *>(w);
        k->configure(c.minValue, c.maxValue, c.increment);
        if (!k->isSliderDown()) k->setValue(k->toPos(c.numericValue));
        k->setToolTip(QString::number(c.numericValue, 'f', std::clamp(c.precision, 0, 10)));
        k->setEnabled(!c.dimmed && c.mode != VAL_INDICATOR);
        break;
    }
    case VAL_KIND_SCROLL_BAR: {
        auto *s = static_cast<QScrollBar *>(w);
        s->setOrientation(c.sbOrientation == VAL_SB_VERTICAL ? Qt::Vertical : Qt::Horizontal);
        s->setRange(c.sbMin, std::max(c.sbMin, c.sbMax));
        s->setPageStep(std::max(1, c.sbPage));
        s->setSingleStep(std::max(1, c.sbStep));
        if (!s->isSliderDown()) s->setValue(c.sbValue);
        break;
    }
    case VAL_KIND_DECORATION: {
        auto *f = static_cast<QFrame *>(w);
        if (c.backColor != VAL_TRANSPARENT)
            SetStyle(f, QStringLiteral("background-color: %1;").arg(Hex(c.backColor)));
        break;
    }
    default:
        break;
    }
}

}  // namespace uilqt
