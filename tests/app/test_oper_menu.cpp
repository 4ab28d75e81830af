// The operator edition: no technological mode or signal generation in the menu,
// no technological panel file, and the self-test's report in a message box.
#include "tests/app/fixture.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files.h"
#include "app/menu.h"
#include "tests/sys/deep_folder.h"
#include "tests/sys/temp_dir.h"
#include "ui/telvik_uir.h"

namespace {

namespace fs = std::filesystem;

class OperMenuTest : public TelvikFixture {
protected:
    void SetUp() override
    {
        TelvikFixture::SetUp();
        RememberedPath.clear();
        OpenAndSelectAll();
        zorvex_sim_journal_clear();
        UilStdoutClear();
    }
};

TEST_F(OperMenuTest, OnlyTheTwoOperatorModesAreOffered)
{
    static_assert(TELVIK_TECHNOLOGICAL == 0, "built as the operator edition");
    EXPECT_FALSE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_CLBR));
    EXPECT_FALSE(UilTestMenuItemExists(MainMenuBar, MOSCR_REGIM_GNRT));
    Menu(MOSCR_REGIM_STRB);
    EXPECT_EQ(DOSC.mode, 1);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_REGIM_STRB), 1);
    EXPECT_EQ(UilTestMenuChecked(MainMenuBar, MOSCR_REGIM_WORK), 0);
    EXPECT_EQ(UilTestPanelTitle(MainPanel), " ТЕЛВИК -1024K Стрбоскопический режим  ");

    // Called as the removed items would be, nothing changes.
    MOSCallback(MainMenuBar, MOSCR_REGIM_CLBR, nullptr, MainPanel);
    MOSCallback(MainMenuBar, MOSCR_REGIM_GNRT, nullptr, MainPanel);
    EXPECT_EQ(DOSC.mode, 1);
}

TEST_F(OperMenuTest, TechnologicalPanelFileIsRefused)
{
    fs::path dir = fs::temp_directory_path() / ("telvik_oper_menu_" + std::to_string(getpid()));
    fs::create_directories(dir);
    DoscRecord file = DOSC;
    file.mode = 2;
    const auto *p = reinterpret_cast<const uint8_t *>(&file);
    ASSERT_TRUE(ReplaceFile((dir / "clbr.osc").string(), std::vector<uint8_t>(p, p + sizeof file)).ok());

    std::vector<uint8_t> before(reinterpret_cast<const uint8_t *>(&DOSC),
                                reinterpret_cast<const uint8_t *>(&DOSC) + sizeof DOSC);
    UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, (dir / "clbr.osc").string());
    UilTestExpectMessage("Ошибка чтения из файла!", "Данные в файле не соответствуют текущему состоянию панели.");
    Menu(MOSCR_FILE_OPEN);
    EXPECT_EQ(std::memcmp(before.data(), &DOSC, sizeof DOSC), 0);
    EXPECT_EQ(Panels[2], 0);
    fs::remove_all(dir);
}

// The operator edition's dialogs take any path the system takes; a name too
// long for its file system and a path longer than the system takes are
// refused in a box with the path, shortened as boxes show paths, and why.
TEST_F(OperMenuTest, LongPathIsSavedAndLoadedBackAndOneTooLongSaysWhy)
{
    TempDir dir;
    const std::string path = DeepPath(dir / "deep", PATH_MAX - 1, "a.osc");
    ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
    UilTestExpectFileSelect(VAL_NEW_FILE_SELECTED, path);
    Menu(MOSCR_FILE_SAVE);
    const int saved = DOSC.irqMode;
    Menu(MOSCR_INSTR_IRQ);
    UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, path);
    Menu(MOSCR_FILE_OPEN);
    EXPECT_EQ(DOSC.irqMode, saved);

    const std::string longName = DeepPath(dir / "named", 600, std::string(252, 'n') + ".osc");
    const std::string tooLong = path + "/b.osc";
    const struct {
        std::string path, box;
    } cases[] = {
        {longName, PathForBox(longName) + "\nСлишком длинное имя файла."},
        {tooLong, PathForBox(tooLong.substr(0, PATH_MAX - 1) + "…") + "\nСлишком длинный путь к файлу."},
    };
    for (const auto &c : cases) {
        UilTestExpectFileSelect(VAL_NEW_FILE_SELECTED, c.path);
        UilTestExpectMessage("Ошибка записи в файл!", c.box);
        Menu(MOSCR_FILE_SAVE);
        UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, c.path);
        UilTestExpectMessage("Ошибка чтения из файла!", c.box);
        Menu(MOSCR_FILE_OPEN);
        EXPECT_EQ(UilTestPopupLog().back().request.message, c.box);
    }
}

TEST_F(OperMenuTest, SelfTestReportGoesToAMessageBox)
{
    UilTestExpectConfirm(1, "ТЕЛВИК (0,0,2)", "Произвести самоконтроль?");
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "Итог: исправен");
    UilTestExpectConfirm(0, "ТЕЛВИК (0,0,3)");
    Menu(MOSCR_INSTR_SELFTEST);
    EXPECT_EQ(UilTestStdout(), "");
}

TEST_F(OperMenuTest, FailedSelfTestShowsTheErrorBoxAlone)
{
    zorvex_sim_inject_status("zorvex_self_test", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectConfirm(1, "ТЕЛВИК (0,0,2)");
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "zorvex_self_test");
    UilTestExpectConfirm(0, "ТЕЛВИК (0,0,3)");
    Menu(MOSCR_INSTR_SELFTEST);
    EXPECT_EQ(UilTestStdout(), "");
}

// The self-test's own fault status still completes the test: the report names
// the fault and no error box follows (an unexpected popup fails the test).
TEST_F(OperMenuTest, SelfTestFaultShowsTheReportAlone)
{
    zorvex_sim_inject_status("zorvex_self_test", ZORVEX_ERROR_SELF_TEST, 1);
    UilTestExpectConfirm(1, "ТЕЛВИК (0,0,2)");
    UilTestExpectMessage("ТЕЛВИК (0,0,2)", "Итог: неисправен");
    UilTestExpectConfirm(0, "ТЕЛВИК (0,0,3)");
    Menu(MOSCR_INSTR_SELFTEST);
    EXPECT_EQ(UilTestStdout(), "");
}

}  // namespace
