// The program's windows as they open on a 1366 × 768 screen, the commonest
// laptop screen, lower than the main panel's place and size: the main window
// opens wholly on the screen, its layout and the panel's attributes following
// the size it got; a window that fits opens where its panel file places it.
// The test writes a picture of the main window (qtview_screen_main.png).
#include "tests/qtview/frontpanel_fixture.h"

#include "platform/uil/qt/qt_widgets.h"

#include <QImage>
#include <QScreen>

#include <string>

namespace {

constexpr int kScreenWidth = 1366, kScreenHeight = 768;

int Attr(int panel, int attribute) {
    int v = 0;
    GetPanelAttribute(panel, attribute, &v);
    return v;
}

std::string Text(const QRect &r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

class Screen : public frontpanel::FrontPanelWithIcons {
protected:
    void BeforeStartUp() override {
        OffscreenApplicationOnScreen(kScreenWidth, kScreenHeight);
        FrontPanelWithIcons::BeforeStartUp();
    }
};

TEST_F(Screen, TheMainWindowOpensWhollyOnTheScreen) {
    OpenAndSelectAll();
    Pass();
    auto *main = dynamic_cast<uilqt::PanelWidget *>(UilQtPanelWidget(MainPanel));
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->isVisible());
    ASSERT_NE(main->screen(), nullptr);
    const QRect avail = main->screen()->availableGeometry(), frame = main->frameGeometry();
    ASSERT_EQ(avail.size(), QSize(kScreenWidth, kScreenHeight));
    // Frame and title bar inside the screen, as tall as the screen lets it be.
    EXPECT_TRUE(avail.contains(frame)) << Text(frame);
    EXPECT_EQ(frame.height(), avail.height()) << Text(frame);
    EXPECT_GE(main->height(), main->minimumHeight());
    // The panel is where the window is; its layout followed the height it got.
    const QRect client = main->geometry();
    EXPECT_EQ(Attr(MainPanel, ATTR_TOP), client.top());
    EXPECT_EQ(Attr(MainPanel, ATTR_LEFT), client.left());
    EXPECT_EQ(Attr(MainPanel, ATTR_WIDTH), client.width());
    EXPECT_EQ(Attr(MainPanel, ATTR_HEIGHT), client.height() - main->menuBarHeight());
    EXPECT_EQ(Attr(Panels[20], ATTR_TOP) + Attr(Panels[20], ATTR_HEIGHT), Attr(MainPanel, ATTR_HEIGHT));
    QAbstractButton *run = UilQtToolbarButton(UilTestFindToolbar("Запуск"), 1);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(avail.contains(QRect(run->mapToGlobal(QPoint(0, 0)), run->size())));
    EXPECT_TRUE(main->grab().toImage().save(QString::fromStdString(PicturePath("qtview_screen_main.png")), "PNG"));

    // The selection dialog fits: it opened at its panel file's place.
    QWidget *si = UilQtPanelWidget(Si());
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(si->geometry().topLeft(), QPoint(260, 120));
    EXPECT_EQ(Attr(Si(), ATTR_TOP), 120);
    EXPECT_EQ(Attr(Si(), ATTR_LEFT), 260);
}

}  // namespace
