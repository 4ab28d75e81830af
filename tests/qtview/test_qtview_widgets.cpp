// The Qt view over a small panel file of our own: widgets at the file's
// places, operator input reaching the callbacks with the core's semantics.
#include "tests/qtview/qtview_support.h"
#include "tests/qtview/plain_text.h"

#include "platform/uil/qt/graph_widget.h"
#include "tests/qtview/scroll_bar_handle.h"
#include "tests/sys/deep_folder.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QDir>
#include <QFile>
#include <functional>

#include <climits>
#include <cmath>
#include <cstring>

using namespace qtview_test;

namespace {

// The panel file the fixture registers as "qtview_fixture.uir". Its panel ids 1 to 4 and MAIN's
// control ids 1 to 11 are the numbers the enums below use, and its places are the rects the tests
// expect, so a change here must be matched there. For example, NUM's "left": 10, "top": 20,
// "width": 90, "height": 22 is checked as QRect(10, 20, 90, 22). Callback names are looked up in
// kCallbacks.
const char kFixture[] = R"json({
  "file": "qtview_fixture.uir",
  "panels": [
    { "id": 1, "const": "MAIN", "title": "Окно", "parent": null, "top": 40, "left": 60, "width": 640, "height": 400,
      "callback": "RecordPanel", "scrollBars": "none",
      "controls": [
        { "id": 1, "const": "MAIN_NUM", "kind": "numeric", "label": "Число", "top": 20, "left": 10, "width": 90, "height": 22,
          "callback": "RecordCtrl", "dataType": "int", "value": 5, "min": 0, "max": 100, "inc": 1, "mode": "hot" },
        { "id": 2, "const": "MAIN_LIST", "kind": "listBox", "label": "Список", "top": 70, "left": 10, "width": 150, "height": 100,
          "callback": "RecordCtrl" },
        { "id": 3, "const": "MAIN_OPEN", "kind": "commandButton", "text": ">>", "top": 180, "left": 10, "width": 40, "height": 22,
          "callback": "RecordCtrl" },
        { "id": 4, "const": "MAIN_GRAPH", "kind": "graph", "label": "", "top": 10, "left": 200, "width": 420, "height": 240,
          "callback": "RecordCtrl", "cursors": 3, "xMin": 0, "xMax": 100, "yMin": -10, "yMax": 10, "xName": "t", "yName": "U" },
        { "id": 5, "const": "MAIN_RING", "kind": "ring", "label": "Диапазон", "top": 230, "left": 10, "width": 90, "height": 22,
          "callback": "RecordCtrl", "dataType": "double",
          "items": [ { "label": "1 В", "value": 1.0 }, { "label": "2 В", "value": 2.0 }, { "label": "5 В", "value": 5.0 } ] },
        { "id": 6, "const": "MAIN_TOG", "kind": "toggleButton", "top": 270, "left": 10, "width": 70, "height": 22,
          "callback": "RecordCtrl", "onText": "Вкл", "offText": "Выкл", "onColor": "0xFF0000", "offColor": "0x808080" },
        { "id": 7, "const": "MAIN_DBL", "kind": "numeric", "label": "Уровень", "top": 320, "left": 10, "width": 90, "height": 22,
          "callback": "RecordCtrl", "dataType": "double", "value": 1.5, "min": -5, "max": 5, "inc": 0.5, "precision": 2, "mode": "hot" },
        { "id": 8, "const": "MAIN_KNOB", "kind": "knob", "label": "Ручка", "top": 270, "left": 110, "width": 70, "height": 70,
          "callback": "RecordCtrl", "dataType": "double", "value": 0, "min": -10, "max": 10, "inc": 1, "mode": "hot" },
        { "id": 9, "const": "MAIN_IND", "kind": "numeric", "label": "Инд", "labelPos": "left", "top": 360, "left": 60, "width": 90, "height": 22,
          "callback": null, "dataType": "double", "value": 2, "min": 0, "max": 10, "precision": 3, "mode": "indicator" },
        { "id": 10, "const": "MAIN_COLOR", "kind": "colorNumeric", "label": "Цвет", "top": 230, "left": 110, "width": 30, "height": 20,
          "callback": "RecordCtrl", "value": 16711680, "mode": "hot" },
        { "id": 11, "const": "MAIN_MSG", "kind": "textMessage", "label": "", "top": 376, "left": 200, "width": 300, "height": 18,
          "callback": null, "text": "" }
      ] },
    { "id": 2, "const": "SEL", "title": "Выбор", "parent": null, "top": 100, "left": 100, "width": 300, "height": 200,
      "callback": null, "controls": [
        { "id": 1, "const": "SEL_LIST", "kind": "listBox", "top": 10, "left": 10, "width": 120, "height": 150, "callback": "RecordCtrl" }
      ] },
    { "id": 3, "const": "CHILD", "title": "", "parent": "MAIN", "top": 260, "left": 200, "width": 300, "height": 120,
      "callback": "RecordPanel", "frame": true, "controls": [
        { "id": 1, "const": "CHILD_NAME", "kind": "string", "label": "Имя", "top": 20, "left": 10, "width": 120, "height": 22,
          "callback": "RecordCtrl", "text": "abc" }
      ] },
    { "id": 4, "const": "DOCK", "title": ">>", "parent": "MAIN", "top": 48, "left": 0, "width": 30, "height": 200,
      "callback": "RecordPanel", "frame": true, "controls": [] }
  ],
  "menubars": [
    { "id": 1, "const": "MB",
      "menus": [ { "id": 1, "const": "MB_FILE", "label": "Файл",
                   "items": [ { "id": 2, "const": "MB_FILE_NEW", "label": "Новая панель", "callback": "RecordMenu", "accelerator": "Ctrl+N" },
                              { "id": 3, "const": "MB_FILE_SEP", "separator": true },
                              { "id": 4, "const": "MB_FILE_CHK", "label": "Прерывания", "callback": "RecordMenu", "checked": true } ] } ] }
  ]
})json";

// Each callback name in kFixture, with its function in the slot for its kind: control, panel or
// menu. SetUp passes the count 3, which must match the number of entries here.
const UilCallbackEntry kCallbacks[] = {
    {"RecordCtrl", RecordCtrl, nullptr, nullptr},
    {"RecordPanel", nullptr, RecordPanel, nullptr},
    {"RecordMenu", nullptr, nullptr, RecordMenu},
};

// Panel ids as written in kFixture's "id" fields; LoadPanel takes these, while the tests keep the
// handles it returns.
enum { MAIN = 1, SEL = 2, CHILD = 3, DOCK = 4 };
// MAIN's control ids in kFixture. CHILD's only control is addressed as 1 directly.
enum { NUM = 1, LIST = 2, OPEN = 3, GRAPH = 4, RING = 5, TOG = 6, DBL = 7, KNOB = 8, IND = 9, COLOR = 10, MSG = 11 };

// Each test starts with MAIN loaded and displayed, the callbacks registered and the call journal
// empty, so everything a test reads from Journal comes from its own actions.
class Widgets : public QtViewTest {
protected:
    // Callbacks are registered before the file and the file before LoadPanel. The Pass after
    // DisplayPanel lets the showing events run before the journal is cleared, so focus or size
    // calls from showing the window do not reach a test's first assertions.
    void SetUp() override {
        QtViewTest::SetUp();
        UilRegisterCallbacks(kCallbacks, 3);
        // 0 means the file was taken; a failure ends SetUp here and leaves main_ at 0.
        ASSERT_EQ(UilRegisterPanelFile("qtview_fixture.uir", kFixture), 0);
        main_ = LoadPanel(0, "qtview_fixture.uir", MAIN);
        ASSERT_GT(main_, 0);
        DisplayPanel(main_);
        Pass();
        Journal().clear();
    }
    // Fetches the Qt widget of `control` on `panel`, using MAIN's handle when panel is 0, and
    // casts it with dynamic_cast, so asking for the wrong widget type yields nullptr.
    template <class T> T *W(int control, int panel = 0) {
        return dynamic_cast<T *>(UilQtCtrlWidget(panel ? panel : main_, control));
    }
    // Handle LoadPanel gave for MAIN, and the panel W uses when none is given.
    int main_ = 0;
};

// A top-level window titled from the file, with each checked control at its file rect and visible,
// and captions placed by their labelPos.
TEST_F(Widgets, PanelIsAWindowWithControlsWhereTheFileSaysWithTitleAndCaptions) {
    QWidget *win = UilQtPanelWidget(main_);
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isWindow());
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->windowTitle(), QString::fromUtf8("Окно"));
    // Rects are written in QRect's x, y, width, height order, which is the file's left, top,
    // width, height.
    struct Expect { int ctrl; QRect rect; };
    // The rects match the file's numbers directly, so control coordinates are relative to the
    // panel's content, not the window frame.
    for (Expect e : {Expect{NUM, {10, 20, 90, 22}}, Expect{LIST, {10, 70, 150, 100}}, Expect{OPEN, {10, 180, 40, 22}},
                     Expect{GRAPH, {200, 10, 420, 240}}, Expect{KNOB, {110, 270, 70, 70}}}) {
        QWidget *w = UilQtCtrlWidget(main_, e.ctrl);
        ASSERT_NE(w, nullptr) << e.ctrl;
        EXPECT_EQ(w->geometry(), e.rect) << e.ctrl;
        EXPECT_TRUE(w->isVisible()) << e.ctrl;
    }
    EXPECT_EQ(W<QPushButton>(OPEN)->text(), ">>");
    EXPECT_NE(W<QDial>(KNOB), nullptr);
    EXPECT_EQ(W<QComboBox>(RING)->count(), 3);
    EXPECT_EQ(W<QComboBox>(RING)->itemText(1), QString::fromUtf8("2 В"));
    // Captions sit above their controls.
    bool found = false;
    // Captions are found by text among all the window's labels. NUM's caption "Число" must end at
    // or above y 20, the control's top.
    for (QLabel *l : win->findChildren<QLabel *>())
        if (l->text() == QString::fromUtf8("Число") && l->isVisible()) {
            found = true;
            EXPECT_LE(l->geometry().bottom(), 20);
        }
    EXPECT_TRUE(found);
    // A caption on the left ends just left of its control, centred on it.
    found = false;
    // IND has labelPos "left" at left 60, top 360, height 22. Its caption must end at or before x
    // 60, and its centre must be within 2 of 360 + 11, the control's vertical middle.
    for (QLabel *l : win->findChildren<QLabel *>())
        if (l->text() == QString::fromUtf8("Инд")) {
            found = true;
            EXPECT_LE(l->geometry().right(), 60);
            EXPECT_NEAR(l->geometry().center().y(), 360 + 11, 2);
        }
    EXPECT_TRUE(found);
    // This graph has no right Y axis.
    EXPECT_FALSE(UilQtGraphWidget(main_, GRAPH)->desc().yRight.visible);
}

// Each setter is read back from the widget with no Pass in between, so the view has to apply
// program changes at once rather than on a later event round.
TEST_F(Widgets, ProgramChangesShowInTheWidgets) {
    SetCtrlVal(main_, NUM, 42);
    SetCtrlVal(main_, DBL, 2.25);
    SetCtrlAttribute(main_, OPEN, ATTR_DIMMED, 1);
    SetCtrlAttribute(main_, RING, ATTR_VISIBLE, 0);
    SetCtrlAttribute(main_, NUM, ATTR_LEFT, 30);
    // Index 2 is the ring's third item, "5 В".
    SetCtrlIndex(main_, RING, 2);
    SetCtrlVal(main_, TOG, 1);
    SetPanelAttribute(main_, ATTR_TITLE, "Новый");
    EXPECT_EQ(W<QDoubleSpinBox>(NUM)->value(), 42);
    // DBL has precision 2, so 2.25 shows as "2.25". IND's precision 3 makes its value 2 show as
    // "2.000".
    EXPECT_EQ(W<QDoubleSpinBox>(DBL)->text(), "2.25");
    EXPECT_FALSE(W<QPushButton>(OPEN)->isEnabled());
    EXPECT_FALSE(W<QComboBox>(RING)->isVisible());
    EXPECT_EQ(W<QComboBox>(RING)->currentIndex(), 2);
    EXPECT_EQ(W<QWidget>(NUM)->x(), 30);
    EXPECT_TRUE(W<QPushButton>(TOG)->isChecked());
    EXPECT_EQ(W<QPushButton>(TOG)->text(), QString::fromUtf8("Вкл"));
    EXPECT_EQ(UilQtPanelWidget(main_)->windowTitle(), QString::fromUtf8("Новый"));
    // An indicator cannot be edited.
    auto *ind = W<QDoubleSpinBox>(IND);
    // IND's mode is "indicator" in the file, which gives a read-only box with no callback.
    EXPECT_TRUE(ind->isReadOnly());
    EXPECT_EQ(ind->text(), "2.000");
}

// Colour escapes in an item's text set its foreground and are removed from the shown text; an item
// without one stays black.
TEST_F(Widgets, ListItemsShowColourEscapesAndColumns) {
    // The six hex digits after the escape are the colour the test expects, A0A0A0, and the text
    // keeps only what follows them.
    InsertListItem(main_, LIST, -1, "\033fgA0A0A0VXI0::2 grey", 0);
    InsertListItem(main_, LIST, -1, "plain\033p100rright", 0);
    auto *l = W<QListWidget>(LIST);
    ASSERT_EQ(l->count(), 2);
    EXPECT_EQ(l->item(0)->text(), "VXI0::2 grey");
    EXPECT_EQ(l->item(0)->foreground().color(), QColor(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(l->item(1)->foreground().color(), QColor(0, 0, 0));
    // The delegate paints the column text right-aligned at its edge.
    QImage img = l->grab().toImage();
    EXPECT_FALSE(img.isNull());
    ClearListCtrl(main_, LIST);
    EXPECT_EQ(l->count(), 0);
}

// A real mouse click on OPEN gives focus, then a left click and a commit, each reported with the
// panel position.
TEST_F(Widgets, ClickOnACommandButtonCommits) {
    QTest::mouseClick(W<QPushButton>(OPEN), Qt::LeftButton, {}, QPoint(5, 5));
    Pass();
    std::vector<int> all;
    for (const Call &c : CallsOf(Call::Ctrl, main_, OPEN)) all.push_back(c.event);
    // CallsOf lists every control call, including focus ones. EventsOf is compared exactly below,
    // so its list holds no focus event.
    EXPECT_NE(std::find(all.begin(), all.end(), EVENT_GOT_FOCUS), all.end());  // the click gave it the focus
    EXPECT_EQ(EventsOf(main_, OPEN), (std::vector<int>{EVENT_LEFT_CLICK, EVENT_COMMIT}));
    auto calls = InputOf(main_, OPEN);
    // Mouse events carry the panel-relative position: data1 = y, data2 = x.
    EXPECT_EQ(calls[0].data1, 180 + 5);
    EXPECT_EQ(calls[0].data2, 10 + 5);
}

// Three items are inserted, and the third is clicked in the viewport, where list items are drawn.
TEST_F(Widgets, ChoosingAListItemSetsTheCurrentIndex) {
    for (const char *s : {"a", "b", "c"}) InsertListItem(main_, LIST, -1, s, 0);
    auto *l = W<QListWidget>(LIST);
    // Item 2 is "c"; clicking its rect's centre chooses it.
    QRect r = l->visualItemRect(l->item(2));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    Pass();
    int index = -1;
    // Starts at -1, so an untouched out value fails the check.
    GetCtrlIndex(main_, LIST, &index);
    EXPECT_EQ(index, 2);
    std::vector<int> ev = EventsOf(main_, LIST);
    EXPECT_NE(std::find(ev.begin(), ev.end(), EVENT_VAL_CHANGED), ev.end());
    EXPECT_NE(std::find(ev.begin(), ev.end(), EVENT_LEFT_CLICK), ev.end());
}

// NUM is an int from 0 to 100, and DBL a double from -5 to 5. A typed value outside the range
// reaches the callback already clamped, so 500 commits 100, -7 commits 0 and 9.75 commits 5, and
// the box shows the same value.
TEST_F(Widgets, TypedValuesAreCoercedToTheRangeBeforeTheCallback) {
    struct Case { int ctrl; const char *typed; double expected; };
    for (Case c : {Case{NUM, "500", 100}, Case{NUM, "-7", 0}, Case{NUM, "64", 64}, Case{DBL, "9.75", 5},
                   Case{DBL, "-1.25", -1.25}}) {
        // Cleared for each case so that calls.back() is this case's commit, not an earlier one.
        Journal().clear();
        auto *box = W<QDoubleSpinBox>(c.ctrl);
        box->setFocus();
        // Selecting everything first makes the keys replace the old value instead of being
        // inserted into it.
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, Qt::Key_Return);
        Pass();
        auto calls = InputOf(main_, c.ctrl);
        ASSERT_FALSE(calls.empty()) << c.typed;
        EXPECT_EQ(calls.back().event, EVENT_COMMIT) << c.typed;
        EXPECT_DOUBLE_EQ(calls.back().value, c.expected) << c.typed;
        EXPECT_DOUBLE_EQ(box->value(), c.expected) << c.typed;
    }
}

// A comma and a point are the decimal point whatever the locale; the box shows
// the locale's own; a text that is not one number commits nothing.
TEST_F(Widgets, TypedDecimalsReadAlikeInEveryLocale) {
    // QLocale::setDefault is process-wide, so the default in force before the loop is put back at
    // the end for later tests.
    const QLocale saved;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        // Russian uses a comma as its decimal point; C and English use a point, so only under
        // Russian is the expected text changed.
        const bool comma = locale.decimalPoint() == QStringLiteral(",");
        struct Case { const char *typed; bool commits; double value; const char *shown; };
        // The cases run in order on one box. "1e" and "," come after "-1.25" has committed, so
        // they must commit nothing and leave -1.25 both stored and shown. "2,5e-1" reads as 0.25.
        for (Case c : {Case{"2,75", true, 2.75, "2.75"}, Case{"-1.25", true, -1.25, "-1.25"},
                       Case{"1e", false, -1.25, "-1.25"}, Case{",", false, -1.25, "-1.25"},
                       Case{"2,5e-1", true, 0.25, "0.25"}}) {
            Journal().clear();
            auto *box = W<QDoubleSpinBox>(DBL);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            QTest::keyClick(box, Qt::Key_Return);
            Pass();
            std::vector<int> ev = EventsOf(main_, DBL);
            EXPECT_EQ(std::find(ev.begin(), ev.end(), EVENT_COMMIT) != ev.end(), c.commits) << c.typed;
            double v = 0;
            GetCtrlVal(main_, DBL, &v);
            EXPECT_DOUBLE_EQ(v, c.value) << c.typed;
            QString shown = QString::fromLatin1(c.shown);
            // The expected text is written in C notation, and its point becomes a comma where the
            // locale uses one, for example "-1.25" becomes "-1,25".
            if (comma) shown.replace(QLatin1Char('.'), QLatin1Char(','));
            EXPECT_EQ(box->text(), shown) << c.typed;
        }
    }
    QLocale::setDefault(saved);
}

// DBL is at top 320, left 10, so a right click at (8, 6) must report data1 326 and data2 18.
TEST_F(Widgets, RightClickOnANumericReportsPositionWithTheButtonDown) {
    QTest::mouseClick(W<QWidget>(DBL), Qt::RightButton, {}, QPoint(8, 6));
    Pass();
    auto calls = InputOf(main_, DBL);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, EVENT_RIGHT_CLICK);
    EXPECT_EQ(calls[0].data1, 320 + 6);
    EXPECT_EQ(calls[0].data2, 10 + 8);
    EXPECT_EQ(calls[0].rightButton, 1);  // the knob opens only with the button still down
    // GetGlobalMouseState fills the panel under the pointer, the position and the left, right and
    // middle button states. Only r and p are checked.
    int p, x, y, l, r, m;
    ASSERT_EQ(GetGlobalMouseState(&p, &x, &y, &l, &r, &m), 0);
    EXPECT_EQ(r, 0);  // the release reached the pointer state after the callback
    EXPECT_EQ(p, main_);
}

// Each of the three controls, driven as an operator would, puts its new value in the model before
// the commit reaches the callback.
TEST_F(Widgets, ToggleRingAndKnobFeedTheirValues) {
    QTest::mouseClick(W<QPushButton>(TOG), Qt::LeftButton);
    Pass();
    EXPECT_EQ(UilTestValue(main_, TOG), 1);
    EXPECT_EQ(EventsOf(main_, TOG).back(), EVENT_COMMIT);
    EXPECT_EQ(W<QPushButton>(TOG)->text(), QString::fromUtf8("Вкл"));

    auto *ring = W<QComboBox>(RING);
    // The ring's items are 1, 2 and 5 V, so index 2 must give the value 5.0, with exactly a value
    // change then a commit.
    ring->activated(2);  // what choosing an entry of the open list emits
    Pass();
    EXPECT_EQ(UilTestValue(main_, RING), 5.0);
    EXPECT_EQ(EventsOf(main_, RING), (std::vector<int>{EVENT_VAL_CHANGED, EVENT_COMMIT}));

    // Dragging the knob: value changes while it moves, a commit on release.
    auto *knob = W<QDial>(KNOB);
    // KNOB spans -10 to 10 in steps of 1. Position 15 counted from -10 is the value 5, and
    // releasing the slider must end the events with a commit.
    knob->setSliderDown(true);
    knob->setSliderPosition(15);  // of 20 steps from -10
    knob->setSliderDown(false);
    Pass();
    EXPECT_DOUBLE_EQ(UilTestValue(main_, KNOB), 5.0);
    std::vector<int> ev = EventsOf(main_, KNOB);
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev.front(), EVENT_VAL_CHANGED);
    EXPECT_EQ(ev.back(), EVENT_COMMIT);
}

// The menu bar is loaded onto MAIN, and its items are addressed by their ids in the file: 2 is
// MB_FILE_NEW and 4 is MB_FILE_CHK.
TEST_F(Widgets, MenuItemReachesItsCallbackWithThePanel) {
    int bar = LoadMenuBar(main_, "qtview_fixture.uir", 1);
    ASSERT_GT(bar, 0);
    QAction *item = UilQtMenuAction(bar, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("Новая панель"));
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+N"));
    item->trigger();
    Pass();
    auto calls = CallsOf(Call::Menu, bar, 2);
    ASSERT_EQ(calls.size(), 1u);
    // A menu call carries, in data1, the panel the bar was loaded on.
    EXPECT_EQ(calls[0].data1, main_);

    // Check marks follow the model, not Qt's own toggling.
    QAction *chk = UilQtMenuAction(bar, 4);
    ASSERT_NE(chk, nullptr);
    EXPECT_TRUE(chk->isChecked());
    // Triggering flips Qt's own check state, yet the item must stay checked; only
    // SetMenuBarAttribute clears it.
    chk->trigger();
    EXPECT_TRUE(chk->isChecked());
    SetMenuBarAttribute(bar, 4, ATTR_CHECKED, 0);
    EXPECT_FALSE(chk->isChecked());
    SetMenuBarAttribute(bar, 2, ATTR_DIMMED, 1);
    EXPECT_FALSE(UilQtMenuAction(bar, 2)->isEnabled());
}

// Records the toolbar, the position and the event, and reads item 1's value inside the callback.
// That value is where tests read data1, so it shows the model's state at the moment of the call.
int ToolbarCallback(int toolbar, int position, int event, void *, int, int) {
    int v = -1;
    // Stays -1 if the read leaves it unwritten, which would fail the data1 check of 1.
    Toolbar_GetItemVal(toolbar, 1, &v);
    Journal().push_back({Call::Ctrl, toolbar, position, event, v, 0});
    return 0;
}

// A toggle item, clicked once, reaches ToolbarCallback with a commit and its new state already
// set; program changes and hiding then reach the button.
TEST_F(Widgets, ToolbarButtonReachesItsCallbackWithTheToolbar) {
    int tb = 0;
    ASSERT_EQ(Toolbar_New(main_, 0, "", 2, 0, 1, 0, &tb), 0);
    ASSERT_EQ(Toolbar_InsertItem(tb, 0, VAL_TB_TOGGLE_BUTTON, 1, "Запуск", VAL_TB_CALL_FUNCTION, 0, ToolbarCallback,
                                 nullptr, "buttons/trigg.ico"),
              0);
    Toolbar_Display(tb);
    QAbstractButton *b = UilQtToolbarButton(tb, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->parentWidget()->parentWidget()->y() >= 0, true);
    b->click();
    Pass();
    auto calls = CallsOf(Call::Ctrl, tb, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].event, EVENT_COMMIT);
    EXPECT_EQ(calls[0].data1, 1);  // the toggle's new state is in the model when the callback reads it
    // A program change of the value unchecks the button with no click involved.
    Toolbar_SetItemVal(tb, 1, 0);
    EXPECT_FALSE(b->isChecked());
    Toolbar_Hide(tb);
    EXPECT_FALSE(b->isVisible());
}

// Notifications (kind, proposed value) of the bar made by MakeBar.
std::vector<std::pair<int, int>> &BarNotifications() {
    // A function-local static, so the lambda in MakeBar can reach it without a capture and still
    // convert to ScrollBarCallbackPtr.
    static std::vector<std::pair<int, int>> seen;
    return seen;
}

// A horizontal bar 300 wide over 0 ... 1000, page 100, recording its notifications.
int MakeBar(int panel) {
    // Cleared for each bar so notifications from a bar made earlier are not counted.
    BarNotifications().clear();
    ScrollBarCallbackPtr cb = [](int, int, int event, void *, int proposed, int *) {
        BarNotifications().push_back({event, proposed});
        return 0;
    };
    // The bar is made on `panel`, then given max 1000, page 100 and width 300. Its minimum is left
    // as created, and the jump test expects it to be 0.
    const int bar = ScrollBar_Create(panel, 380, 200, VAL_SB_HORIZONTAL, cb, nullptr);
    ScrollBar_SetAttribute(panel, bar, ATTR_SB_MAX, 1000);
    ScrollBar_SetAttribute(panel, bar, ATTR_SB_PAGE, 100);
    ScrollBar_SetAttribute(panel, bar, ATTR_SB_WIDTH, 300);
    return bar;
}

// A page step from 250 adds the page of 100, so the first notification is PAGE_FORWARD proposing
// 350, the last is VALUE_CHANGED, and the stored value becomes 350.
TEST_F(Widgets, ScrollBarSendsNotificationsAndFollowsTheProgram) {
    std::vector<std::pair<int, int>> &seen = BarNotifications();
    const int bar = MakeBar(main_);
    ASSERT_GT(bar, 0);
    ScrollBar_SetAttribute(main_, bar, ATTR_SB_VALUE, 250);
    auto *s = W<QScrollBar>(bar);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum(), 1000);
    EXPECT_EQ(s->value(), 250);
    EXPECT_EQ(s->width(), 300);
    // triggerAction runs the step as an operator's page click would, so it goes through the bar's
    // notifications.
    s->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Pass();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, SB_EVENT_PAGE_FORWARD);
    EXPECT_EQ(seen[0].second, 350);
    EXPECT_EQ(seen.back().first, SB_EVENT_VALUE_CHANGED);
    int v = 0;
    ScrollBar_GetAttribute(main_, bar, ATTR_SB_VALUE, &v);
    EXPECT_EQ(v, 350);
}

// A thumb dragged with the mouse reports each move before it is applied and
// the completed change on release; a jump to an end is a completed change.
TEST_F(Widgets, ScrollBarCompletesThumbDragsAndJumpsWithAValueChange) {
    // Drags the thumb with raw mouse events, then jumps to each end.
    std::vector<std::pair<int, int>> &seen = BarNotifications();
    const int bar = MakeBar(main_);
    ASSERT_GT(bar, 0);
    auto *s = W<QScrollBar>(bar);
    ASSERT_NE(s, nullptr);
    // Lets the bar be laid out at its width of 300 before the thumb's rect is measured.
    Pass();
    const QRect handle = ScrollBarHandle(s);
    ASSERT_TRUE(handle.isValid());
    const QPoint from = handle.center();
    // Press at the thumb's centre, then two moves 40 and 80 px to the right with the left button
    // held, so every notification before the release is a thumb move.
    SendMouse(s, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, from + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, from + QPoint(80, 0), Qt::NoButton, Qt::LeftButton);
    Pass();
    ASSERT_FALSE(seen.empty());
    for (const auto &n : seen) EXPECT_EQ(n.first, SB_EVENT_THUMB) << "only thumb moves while it is held";
    // The value last proposed while held. The thumb started at 0, so a drag to the right must give
    // a value above 0.
    const int during = seen.back().second;
    EXPECT_GT(during, 0);
    SendMouse(s, QEvent::MouseButtonRelease, from + QPoint(80, 0), Qt::LeftButton, Qt::NoButton);
    Pass();
    ASSERT_EQ(seen.back().first, SB_EVENT_VALUE_CHANGED) << "the release completes the change";
    EXPECT_EQ(seen.back().second, during);

    const struct {
        QAbstractSlider::SliderAction action;
        int end;
    } jumps[] = {{QAbstractSlider::SliderToMaximum, 1000}, {QAbstractSlider::SliderToMinimum, 0}};
    // Each jump is checked on its own: seen is cleared, and exactly a THUMB then a VALUE_CHANGED
    // must follow, both with the end value, which is then stored.
    for (const auto &j : jumps) {
        seen.clear();
        s->triggerAction(j.action);
        Pass();
        ASSERT_EQ(seen.size(), 2u) << j.end;
        EXPECT_EQ(seen[0], std::make_pair(int(SB_EVENT_THUMB), j.end));
        EXPECT_EQ(seen[1], std::make_pair(int(SB_EVENT_VALUE_CHANGED), j.end));
        int v = -1;
        ScrollBar_GetAttribute(main_, bar, ATTR_SB_VALUE, &v);
        EXPECT_EQ(v, j.end);
    }
}

// TOG is moved onto OPEN's place, top 180 and left 10, so the point (15, 185) lies inside both
// buttons.
TEST_F(Widgets, ZPlaneDecidesWhichOfTwoButtonsInOnePlaceIsInFront) {
    // Two buttons in one place: the one at z-plane 0 is shown on top and clicked.
    SetCtrlAttribute(main_, TOG, ATTR_TOP, 180);
    SetCtrlAttribute(main_, TOG, ATTR_LEFT, 10);
    SetCtrlAttribute(main_, OPEN, ATTR_ZPLANE_POSITION, 0);
    // The widget holding the controls. childAt works in its coordinates, which are the panel's, as
    // the geometry test shows.
    QWidget *content = W<QWidget>(OPEN)->parentWidget();
    EXPECT_EQ(content->childAt(QPoint(15, 185)), W<QWidget>(OPEN));
    SetCtrlAttribute(main_, TOG, ATTR_ZPLANE_POSITION, 0);
    QWidget *front = content->childAt(QPoint(15, 185));
    EXPECT_TRUE(front == W<QWidget>(TOG) || front->parentWidget() == W<QWidget>(TOG));
}

// CHILD's parent in the file is MAIN, and it is loaded with main_ as parent.
TEST_F(Widgets, ChildPanelIsAFramedAreaInsideItsParent) {
    int child = LoadPanel(main_, "qtview_fixture.uir", CHILD);
    ASSERT_GT(child, 0);
    DisplayPanel(child);
    QWidget *cw = UilQtPanelWidget(child);
    ASSERT_NE(cw, nullptr);
    EXPECT_FALSE(cw->isWindow());
    EXPECT_TRUE(UilQtPanelWidget(main_)->isAncestorOf(cw));
    // The file's left 200 and top 260 become the position inside MAIN.
    EXPECT_EQ(cw->pos(), QPoint(200, 260));
    EXPECT_TRUE(cw->isVisible());
    auto *name = W<QLineEdit>(1, child);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "abc");
    // SetPanelPos takes the top first, then the left, so (270, 210) moves the panel to x 210, y
    // 270.
    SetPanelPos(child, 270, 210);
    EXPECT_EQ(cw->pos(), QPoint(210, 270));
    DiscardPanel(child);
    EXPECT_EQ(UilQtPanelWidget(child), nullptr);
}

// Closing the window and resizing it both reach the panel callback as panel events, with panel id
// 0 in the journal.
TEST_F(Widgets, CloseBoxAndOperatorResizeBecomePanelEvents) {
    QWidget *win = UilQtPanelWidget(main_);
    // Goes through the window's own close handling, as the close box would.
    win->close();
    Pass();
    auto closes = CallsOf(Call::Panel, main_, 0);
    ASSERT_FALSE(closes.empty());
    EXPECT_EQ(closes.back().event, EVENT_CLOSE);
    EXPECT_TRUE(win->isVisible());  // the system decides what a close does

    Journal().clear();
    // The window's height beyond the panel's 400. Adding it back makes the panel area 700 by 450,
    // which the panel attributes must then report.
    int menuH = win->height() - 400;
    win->resize(700, 450 + menuH);
    Pass();
    int w = 0, h = 0;
    GetPanelAttribute(main_, ATTR_WIDTH, &w);
    GetPanelAttribute(main_, ATTR_HEIGHT, &h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 450);
    auto calls = CallsOf(Call::Panel, main_, 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().event, EVENT_PANEL_SIZE);
}

// The wait cursor is an application override cursor, set and then removed.
TEST_F(Widgets, WaitCursorShowsOnEveryWindowWhileSet) {
    SetWaitCursor(1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetWaitCursor(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window picture keeps the panel's width of 640 and is at least its 400 high, with a coloured
// list item and a plotted waveform in it.
TEST_F(Widgets, ScreenshotOfTheWindowIsWrittenAsPng) {
    InsertListItem(main_, LIST, -1, "\033fgFF0000красный", 0);
    static const double wave[] = {0, 3, 6, 3, 0, -3, -6, -3, 0};
    PlotWaveform(main_, GRAPH, wave, 9, VAL_DOUBLE, 1.0, 0.0, 0.0, 10.0, VAL_THIN_LINE, VAL_PT_NONE, VAL_SOLID, 1,
                 VAL_YELLOW);
    Pass();
    const char *path = "qtview_widgets_main.png";
    ASSERT_TRUE(UilQtSavePanelImage(main_, path));
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    // Written and read back from the file, so the check covers the saved PNG itself.
    EXPECT_EQ(img.width(), 640);
    EXPECT_GE(img.height(), 400);
}

// The picture of GRAPH matches the graph's 420 by 240 in the file, both as bitmap info and as the
// image on the clipboard; the bitmap is discarded at the end.
TEST_F(Widgets, ControlPictureGoesToTheClipboard) {
    int bitmap = 0;
    ASSERT_EQ(GetCtrlDisplayBitmap(main_, GRAPH, 0, &bitmap), 0);
    int w = 0, h = 0;
    const unsigned int *px = nullptr;
    ASSERT_EQ(GetBitmapInfo(bitmap, &w, &h, &px), 0);
    EXPECT_EQ(w, 420);
    EXPECT_EQ(h, 240);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(ClipboardPutBitmap(bitmap), 0);
    QImage clip = QGuiApplication::clipboard()->image();
    EXPECT_EQ(clip.size(), QSize(420, 240));
    DiscardBitmap(bitmap);
}

// DOCK is a framed child of MAIN whose title ">>" is shown as a label directly inside it; dragging
// that label moves the panel.
TEST_F(Widgets, TitledChildPanelIsMovedByItsTitleBar) {
    int dock = LoadPanel(main_, "qtview_fixture.uir", DOCK);
    ASSERT_GT(dock, 0);
    DisplayPanel(dock);
    Pass();
    Journal().clear();
    QWidget *pw = UilQtPanelWidget(dock);
    ASSERT_NE(pw, nullptr);
    QLabel *title = nullptr;
    for (QLabel *l : pw->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->text() == ">>") title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    // Builds each mouse event with local and global positions and delivers it synchronously to the
    // title label.
    auto send = [&](QEvent::Type t, QPoint global, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(t, QPointF(title->mapFromGlobal(global)), QPointF(global), b, bs, Qt::NoModifier);
        QApplication::sendEvent(title, &e);
    };
    QPoint start = title->mapToGlobal(QPoint(5, 5));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(150, 0), Qt::NoButton, Qt::LeftButton);
    // The drag ends 400 px right and 2 px down of its start, so from the file's left 0 and top 48
    // the panel must end at left 400 and top 50.
    send(QEvent::MouseMove, start + QPoint(400, 2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(400, 2), Qt::LeftButton, Qt::NoButton);
    Pass();
    auto calls = CallsOf(Call::Panel, dock, 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().event, EVENT_PANEL_MOVE);
    int left = 0, top = 0;
    GetPanelAttribute(dock, ATTR_LEFT, &left);
    GetPanelAttribute(dock, ATTR_TOP, &top);
    EXPECT_EQ(left, 400);
    EXPECT_EQ(top, 50);
}

// CHILD_NAME starts as "abc". An x and Enter give a key press carrying 'x' first and a commit
// last, at least three calls in all.
TEST_F(Widgets, KeysAndDoubleClicksBecomeEvents) {
    int child = LoadPanel(main_, "qtview_fixture.uir", CHILD);
    DisplayPanel(child);
    Pass();
    Journal().clear();
    auto *name = W<QLineEdit>(1, child);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_X);
    QTest::keyClick(name, Qt::Key_Return);
    Pass();
    auto calls = InputOf(child, 1);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].event, EVENT_KEYPRESS);
    EXPECT_EQ(calls[0].data1, 'x');
    EXPECT_EQ(calls.back().event, EVENT_COMMIT);
    EXPECT_EQ(UilTestText(child, 1), "abcx");  // the typed text is in the model when the callback runs

    // A double click on the list's only item must include a left double-click event among its
    // events.
    InsertListItem(main_, LIST, -1, "one", 0);
    auto *l = W<QListWidget>(LIST);
    Journal().clear();
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
    Pass();
    std::vector<int> ev = EventsOf(main_, LIST);
    EXPECT_NE(std::find(ev.begin(), ev.end(), EVENT_LEFT_DOUBLE_CLICK), ev.end());
}

// Answers the next modal dialog with `act` once it is up; a dialog still up
// a second later (or a nested one) is closed and fails the test, so nothing hangs.
void AnswerDialog(std::function<void(QWidget *)> act) {
    // Polls every 20 ms for a modal widget and handles the first one found once: the timer is
    // stopped and deleted before act runs. The popup call after AnswerDialog blocks in its own
    // event loop, where this timer fires.
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, act]() {
        if (QWidget *m = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            act(m);
            // Runs a second after act. Each modal still up then adds a failure and is rejected or
            // closed, which ends the popup's loop.
            QTimer::singleShot(1000, []() {
                while (QWidget *left = QApplication::activeModalWidget()) {
                    ADD_FAILURE() << "dialog left open: " << left->windowTitle().toStdString();
                    if (auto *d = qobject_cast<QDialog *>(left)) d->reject();
                    else left->close();
                }
            });
        }
    });
    // Started before the caller opens the dialog; it keeps polling until one appears.
    t->start(20);
}

// Message, question and prompt popups open real Qt dialogs, and their results follow the button or
// text given.
TEST_F(Widgets, PopupsAreRealDialogs) {
    QString seenTitle, seenText;
    AnswerDialog([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        box->accept();
    });
    EXPECT_EQ(MessagePopup("Ошибка", "zorvex_init   нет связи"), 0);
    EXPECT_EQ(seenTitle, QString::fromUtf8("Ошибка"));
    EXPECT_EQ(seenText, QString::fromUtf8("zorvex_init   нет связи"));

    // ConfirmPopup returns 1 when "Да" is clicked and 0 when "Нет" is clicked.
    for (int yes : {1, 0}) {
        AnswerDialog([yes](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QString::fromUtf8(yes ? "Да" : "Нет")) b->click();
        });
        EXPECT_EQ(ConfirmPopup("Вопрос", "Сохранить?"), yes);
    }

    AnswerDialog([](QWidget *w) {
        auto *dlg = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->setTextValue("abcdef");
        dlg->accept();
    });
    // The length given is 4, so the answer "abcdef" arrives as "abcd" with return 0, and a
    // rejected prompt returns a negative value.
    char answer[16] = "";
    EXPECT_EQ(PromptPopup("Имя", "Введите имя", answer, 4), 0);
    EXPECT_STREQ(answer, "abcd");  // bounded by the caller's length
    AnswerDialog([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_LT(PromptPopup("Имя", "Введите имя", answer, 4), 0);
}

// The label of `box` (a message box or a prompt) that shows `text`, if any.
QLabel *LabelShowing(QWidget *box, const QString &text) {
    // The first label of `box` whose text equals `text`, or nullptr when none does.
    for (QLabel *l : box->findChildren<QLabel *>())
        if (l->text() == text) return l;
    return nullptr;
}

// Texts from panel files and data are shown as they are, however much they
// look like markup: a text message, a caption, a child panel's title, a
// toolbar button's tip, and the text of a message, a question and a prompt.
TEST_F(Widgets, TextsThatLookLikeMarkupAreShownAsTheyAre) {
    // Each text from kMarkupTexts is put into six places, and each place must show it literally.
    const int dock = LoadPanel(main_, "qtview_fixture.uir", DOCK);
    ASSERT_GT(dock, 0);
    DisplayPanel(dock);
    int tb = 0, tbPanel = 0, tbCtrl = 0;
    ASSERT_EQ(Toolbar_New(main_, 0, "", 2, 0, 1, 0, &tb), 0);
    ASSERT_EQ(Toolbar_InsertItem(tb, 0, VAL_TB_COMMAND_BUTTON, 1, "Запуск", VAL_TB_CALL_FUNCTION, 0, ToolbarCallback,
                                 nullptr, "buttons/trigg.ico"),
              0);
    // Gives the toolbar button's panel and control, so its label can be set like any control's;
    // the button's tooltip must then show that text.
    ASSERT_EQ(Toolbar_GetCtrlFromDescription(tb, "Запуск", &tbPanel, &tbCtrl), 0);
    Toolbar_Display(tb);
    for (const char *markup : kMarkupTexts) {
        SCOPED_TRACE(markup);
        const QString text = QString::fromUtf8(markup);
        SetCtrlVal(main_, MSG, markup);
        SetCtrlAttribute(main_, NUM, ATTR_LABEL_TEXT, markup);
        SetPanelAttribute(dock, ATTR_TITLE, markup);
        SetCtrlAttribute(tbPanel, tbCtrl, ATTR_LABEL_TEXT, markup);
        Pass();
        EXPECT_TRUE(ShowsAsText(W<QLabel>(MSG), text));
        QLabel *caption = nullptr;
        // NUM's caption is the label beside MSG in the same parent that shows the text, MSG itself
        // excluded.
        for (QLabel *l : UilQtPanelWidget(main_)->findChildren<QLabel *>())
            if (l != W<QLabel>(MSG) && l->parentWidget() == W<QLabel>(MSG)->parentWidget() && l->text() == text)
                caption = l;
        EXPECT_TRUE(ShowsAsText(caption, text));
        QLabel *title = nullptr;
        // The last direct child label of DOCK is taken as its title.
        for (QLabel *l : UilQtPanelWidget(dock)->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) title = l;
        EXPECT_TRUE(ShowsAsText(title, text));
        QAbstractButton *button = UilQtToolbarButton(tb, 1);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(ToolTipShows(button->toolTip()), text);

        bool asText = false;
        // Shared by the three popups. asText is reset between them so one popup's result cannot
        // pass for another's.
        const auto answer = [&](QWidget *w) {
            asText = ShowsAsText(LabelShowing(w, text), text);
            qobject_cast<QDialog *>(w)->reject();
        };
        AnswerDialog(answer);
        MessagePopup("Ошибка", markup);
        EXPECT_TRUE(asText) << "message";
        asText = false;
        AnswerDialog(answer);
        ConfirmPopup("Вопрос", markup);
        EXPECT_TRUE(asText) << "question";
        asText = false;
        AnswerDialog(answer);
        char typed[16] = "";
        PromptPopup("Имя", markup, typed, 8);
        EXPECT_TRUE(asText) << "prompt";
    }
    EXPECT_TRUE(UilQtSavePanelImage(main_, "qtview_widgets_markup.png"));
}

// old.osc is written first so the load case has an existing file to choose.
TEST_F(Widgets, FileSelectionSavesAndLoadsWithPatternAndDirectory) {
    QString dir = QDir::currentPath() + "/qtview_files";
    QDir().mkpath(dir);
    QFile existing(dir + "/old.osc");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("x");
    existing.close();
    // A name typed without an extension is saved with the pattern's.
    struct Case { int button; const char *name; int expected; const char *chosen; };
    // Saving "set1" must come back as "set1.osc", because the save dialog's default suffix is
    // "osc"; a load case gets no suffix.
    for (Case c : {Case{VAL_SAVE_BUTTON, "new.osc", VAL_NEW_FILE_SELECTED, "new.osc"},
                   Case{VAL_SAVE_BUTTON, "set1", VAL_NEW_FILE_SELECTED, "set1.osc"},
                   Case{VAL_LOAD_BUTTON, "old.osc", VAL_EXISTING_FILE_SELECTED, "old.osc"}}) {
        QString seenDir, seenFilter, seenSuffix;
        AnswerDialog([&, c](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(dlg, nullptr);
            seenDir = dlg->directory().absolutePath();
            seenSuffix = dlg->defaultSuffix();
            seenFilter = dlg->nameFilters().value(0);
            auto *edit = dlg->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // The whole path is typed into the dialog's name field, found by its object name
            // "fileNameEdit", and confirmed with Return.
            edit->setText(dir + "/" + c.name);  // typed by the operator, then Enter
            QTest::keyClick(edit, Qt::Key_Return);
        });
        char path[UIL_MAX_PATHNAME_LEN] = "";
        int r = FileSelectPopup(dir.toStdString().c_str(), "*.osc", "*.osc", "Файл", c.button, 0, 0, 1, 0, path);
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(QString::fromUtf8(path), dir + "/" + c.chosen);
        EXPECT_EQ(seenDir, dir);
        EXPECT_EQ(seenFilter, "*.osc");
        // The dialog itself adds it, so its question before overwriting names the file saved.
        EXPECT_EQ(seenSuffix, c.button == VAL_SAVE_BUTTON ? "osc" : "") << c.name;
    }
    // A rejected dialog must return VAL_NO_FILE_SELECTED.
    AnswerDialog([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    char path[UIL_MAX_PATHNAME_LEN] = "";
    EXPECT_EQ(FileSelectPopup(dir.toStdString().c_str(), "*.osc", "", "Файл", VAL_LOAD_BUTTON, 0, 0, 1, 0, path),
              VAL_NO_FILE_SELECTED);
}

// A path typed into the dialog reaches the caller whole however long it is,
// saving a new file (a 255-byte name in a deep folder) or opening one as deep
// as the system allows; one past the system's limit is told apart, with its
// beginning, for the caller's message. A name longer than the file system
// takes is not held back by the dialog: the save's message says why.
TEST_F(Widgets, FileSelectionGivesLongPathsWhole) {
    // Every path is built under qtview_long, which is removed at the end.
    const std::string base = QDir::currentPath().toStdString() + "/qtview_long";
    QDir().mkpath(QString::fromStdString(base));
    // The final name is 251 'n' plus ".osc", 255 bytes.
    const std::string named = DeepPath(base + "/named", 700, std::string(251, 'n') + ".osc");
    // Asserted to be exactly PATH_MAX - 1 bytes long, the longest path opened here.
    const std::string deepest = DeepPath(base + "/deep", PATH_MAX - 1, "old.osc");
    ASSERT_EQ(deepest.size(), size_t(PATH_MAX - 1));
    QFile existing(QString::fromStdString(deepest));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // One component deeper than deepest and so past PATH_MAX - 1. The expected result is
    // UIL_ERR_PATH_TOO_LONG, with path holding its first PATH_MAX - 1 bytes.
    const std::string pastLimit = deepest + "/new.osc";
    // In named's folder, with 252 'm' plus ".osc", 256 bytes. It must still come back as a new
    // file selected, whole.
    const std::string tooLongName = named.substr(0, named.rfind('/') + 1) + std::string(252, 'm') + ".osc";
    struct Case { int button; std::string typed; int expected; std::string chosen; };
    for (const Case &c : {Case{VAL_SAVE_BUTTON, named, VAL_NEW_FILE_SELECTED, named},
                          Case{VAL_SAVE_BUTTON, tooLongName, VAL_NEW_FILE_SELECTED, tooLongName},
                          Case{VAL_LOAD_BUTTON, deepest, VAL_EXISTING_FILE_SELECTED, deepest},
                          Case{VAL_SAVE_BUTTON, pastLimit, UIL_ERR_PATH_TOO_LONG, pastLimit.substr(0, PATH_MAX - 1)}}) {
        // c is captured by reference; it outlives the dialog because the answer runs inside
        // FileSelectPopup.
        AnswerDialog([&c](QWidget *w) {
            auto *edit = w->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromStdString(c.typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        char path[UIL_MAX_PATHNAME_LEN] = "";
        EXPECT_EQ(FileSelectPopup(base.c_str(), "*.osc", "*.osc", "Файл", c.button, 0, 0, 1, 0, path), c.expected)
            << c.typed.size() << " bytes";
        // path is compared as a whole std::string, so a cut-short result fails, and its length is
        // printed.
        EXPECT_TRUE(path == c.chosen) << std::strlen(path) << " bytes, not " << c.chosen.size();
    }
    QDir(QString::fromStdString(base)).removeRecursively();
}

// With gain 2 and offset 1, the sample 3 at index 2 must be plotted as 7, with a step of 0.5 and
// all 5 samples.
TEST_F(Widgets, WaveformGraphPopupShowsTheSamples) {
    static const double y[] = {1, 2, 3, 2, 1};
    size_t shown = 0;
    AnswerDialog([&](QWidget *w) {
        auto *g = w->findChild<uilqt::GraphWidget *>();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->desc().plots.size(), 1u);
        shown = g->desc().plots[0].count;
        EXPECT_DOUBLE_EQ(g->desc().plots[0].y[2], 3.0 * 2.0 + 1.0);  // gain and offset applied
        EXPECT_DOUBLE_EQ(g->desc().plots[0].dx, 0.5);
        qobject_cast<QDialog *>(w)->accept();
    });
    WaveformGraphPopup("CB1", y, 5, VAL_DOUBLE, 2.0, 1.0, 10.0, 0.5);
    EXPECT_EQ(shown, 5u);
}

// The bar is loaded with no panel. The popup's item id comes back from RunPopupMenu, here 2 for
// "Новая панель".
TEST_F(Widgets, PopupMenuReturnsTheChosenItem) {
    int bar = LoadMenuBar(0, "qtview_fixture.uir", 1);
    ASSERT_GT(bar, 0);
    auto *t = new QTimer;
    // Returns until a popup menu is active, and only then stops. It then makes "Новая панель" the
    // active action and presses Return.
    QObject::connect(t, &QTimer::timeout, [t]() {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return;
        t->stop();
        t->deleteLater();
        for (QAction *a : menu->actions())
            if (a->text() == QString::fromUtf8("Новая панель")) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
            }
    });
    t->start(20);
    EXPECT_EQ(RunPopupMenu(bar, 1, main_, 20, 20, 0, 0, 0, 0), 2);
}

// Text printed before the window is shown must still appear in it, followed by later text on the
// next line.
TEST_F(Widgets, StandardOutputWindowShowsTheText) {
    UilPrintf("Самоконтроль: %d\n", 0);
    UilShowStdoutWindow(1);
    auto *w = qobject_cast<QPlainTextEdit *>(UilQtStdoutWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    UilPrintf("ошибок нет\n");
    EXPECT_TRUE(w->toPlainText().contains(QString::fromUtf8("Самоконтроль: 0\nошибок нет")));
    UilShowStdoutWindow(0);
    EXPECT_FALSE(w->isVisible());
}

// COLOR's value 16711680 in the file is the 0xFF0000 the dialog must start with. The colour
// chosen, 0x008040, becomes the control's value, followed by a commit.
TEST_F(Widgets, ColourNumericIsChosenInAColourDialog) {
    QColor seen;
    AnswerDialog([&](QWidget *w) {
        auto *dlg = qobject_cast<QColorDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        seen = dlg->currentColor();
        dlg->setCurrentColor(QColor(0x00, 0x80, 0x40));
        dlg->accept();
    });
    QTest::mouseClick(W<QPushButton>(COLOR), Qt::LeftButton, {}, QPoint(3, 3));
    Pass();
    EXPECT_EQ(seen, QColor(0xFF, 0, 0));  // the dialog starts at the control's colour
    EXPECT_EQ(UilTestValue(main_, COLOR), double(0x008040));
    EXPECT_EQ(EventsOf(main_, COLOR).back(), EVENT_COMMIT);
}

}  // namespace
