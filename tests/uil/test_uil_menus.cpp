// Menu bars, pop-up menus and popup scripting.
#include "tests/uil/uil_fixture.h"

#include <gtest/gtest-spi.h>

#include <climits>
#include <cstring>

class UilMenus : public UilFixture {
 protected:
  void SetUp() override {
    UilFixture::SetUp();
    bar = LoadMenuBar(main, "fixture.uir", MBAR);
    ASSERT_GT(bar, 0);
  }
  // Handle of the menu bar that SetUp loads onto main; it stays 0 until then, and the ASSERT_GT
  // above means every test body below starts with a positive handle.
  int bar = 0;
};

TEST_F(UilMenus, MenuBarIsAttachedAndItsItemsCarryTheFileAttributes) {
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_PANEL_MENU_BAR), bar);
  // UilTestMenuChecked answers 1 or 0 for an item that exists and -1 for one that does not, as the
  // discard tests below rely on.
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_SUB_A), 1);
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_NEW), 0);
  char text[64];
  // Text attributes are copied into the caller's buffer, and a return of 0 means success, so text
  // is only read after the ASSERT passes.
  ASSERT_EQ(GetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_SHORTCUT_KEY, text), 0);
  EXPECT_STREQ(text, "Ctrl+N");
  ASSERT_EQ(GetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_ITEM_NAME, text), 0);
  EXPECT_STREQ(text, "Новая");
  UilMenuBarInfo info;
  // The view gives a tree: menus, then their items, then for an item with a submenu the submenu's
  // own items. Here the first menu holds three items, and the second of them carries the submenu
  // with one item.
  ASSERT_TRUE(UilViewMenuBar(bar, &info));
  ASSERT_EQ(info.menus.size(), 2u);
  EXPECT_EQ(info.menus[0].label, "Файл");
  ASSERT_EQ(info.menus[0].items.size(), 3u);
  EXPECT_EQ(info.menus[0].items[1].submenuId, MBAR_FILE_SUB_MENU);
  ASSERT_EQ(info.menus[0].items[1].items.size(), 1u);
  EXPECT_EQ(info.menus[0].items[1].items[0].id, MBAR_FILE_SUB_A);
}

TEST_F(UilMenus, ChosenItemRunsItsCallbackWithThePanel) {
  int token = 0;
  // The cast makes the argument a plain void pointer, so the item keeps the address of token and
  // the callback can be matched against it.
  ASSERT_EQ(SetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_CALLBACK_DATA, static_cast<void *>(&token)), 0);
  // UilTestMenu acts as the operator choosing the item. It returns 0 when the callback ran and a
  // negative value when the item cannot be chosen.
  ASSERT_EQ(UilTestMenu(bar, MBAR_FILE_NEW), 0);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].who, "MenuCb");
  // The recorded call gets the menu bar handle in a, the item id in b and, in data1, the panel the
  // bar is attached to.
  EXPECT_EQ(Recorded()[0].a, bar);
  EXPECT_EQ(Recorded()[0].b, MBAR_FILE_NEW);
  EXPECT_EQ(Recorded()[0].data1, main);
  EXPECT_EQ(Recorded()[0].callbackData, &token);
}

TEST_F(UilMenus, CheckedAndDimmed) {
  ASSERT_EQ(SetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_CHECKED, 1), 0);
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_NEW), 1);
  ASSERT_EQ(SetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_CHECKED, 0), 0);
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_NEW), 0);
  ASSERT_EQ(SetMenuBarAttribute(bar, MBAR_FILE_QUIT, ATTR_DIMMED, 1), 0);
  // Choosing a dimmed item fails, and no callback runs, as the empty record on the next line
  // shows.
  EXPECT_LT(UilTestMenu(bar, MBAR_FILE_QUIT), 0) << "a dimmed item cannot be chosen";
  EXPECT_TRUE(Recorded().empty());
  // An item id the bar does not hold is a bad value, not a bad handle, because the bar handle
  // itself is still valid.
  EXPECT_EQ(SetMenuBarAttribute(bar, 99, ATTR_CHECKED, 1), UIL_ERR_BAD_VALUE);
}

// Discarding an item that owns a submenu removes the submenu and every item in it. Sibling items
// such as QUIT stay.
TEST_F(UilMenus, DiscardedItemIsGoneWithItsSubmenu) {
  ASSERT_EQ(DiscardMenuItem(bar, MBAR_FILE_SUB), 0);
  EXPECT_FALSE(UilTestMenuItemExists(bar, MBAR_FILE_SUB));
  EXPECT_FALSE(UilTestMenuItemExists(bar, MBAR_FILE_SUB_MENU));
  EXPECT_FALSE(UilTestMenuItemExists(bar, MBAR_FILE_SUB_A));
  EXPECT_TRUE(UilTestMenuItemExists(bar, MBAR_FILE_QUIT));
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_SUB_A), -1);
  EXPECT_LT(UilTestMenu(bar, MBAR_FILE_SUB_A), 0);
  UilMenuBarInfo info;
  ASSERT_TRUE(UilViewMenuBar(bar, &info));
  // The first menu drops from three items to two, so the view is rebuilt from the current state
  // and not from the file.
  ASSERT_EQ(info.menus[0].items.size(), 2u);
  // A second discard of the same id fails, because the item no longer exists.
  EXPECT_EQ(DiscardMenuItem(bar, MBAR_FILE_SUB), UIL_ERR_BAD_VALUE);
}

// Discarding the panel also discards the bar attached to it. The bar handle then reports absent
// items and rejects attribute calls as a bad handle.
TEST_F(UilMenus, MenuBarGoesWithItsPanel) {
  ASSERT_EQ(DiscardPanel(main), 0);
  EXPECT_EQ(UilTestMenuChecked(bar, MBAR_FILE_SUB_A), -1);
  EXPECT_EQ(SetMenuBarAttribute(bar, MBAR_FILE_NEW, ATTR_CHECKED, 1), UIL_ERR_BAD_HANDLE);
}

TEST_F(UilMenus, UnknownMenuCallbackFailsTheLoad) {
  // A failed load returns the error code and attaches nothing. A resource id the file lacks gives
  // NO_SUCH_RESOURCE.
  EXPECT_EQ(LoadMenuBar(main, "fixture.uir", BADMB), UIL_ERR_UNKNOWN_CALLBACK);
  EXPECT_EQ(LoadMenuBar(main, "fixture.uir", 9), UIL_ERR_NO_SUCH_RESOURCE);
  // Failed loads onto a panel that already has a bar leave that bar attached.
  EXPECT_EQ(UilTestPanelAttr(main, ATTR_PANEL_MENU_BAR), bar) << "the attached bar stays";
}

TEST_F(UilMenus, PopupMenuAnswersTheChosenItemOfThatMenu) {
  // Parent 0 loads the bar without attaching it to any panel, so it can serve only as a source of
  // pop-up menus.
  int copy = LoadMenuBar(0, "fixture.uir", MBAR);
  ASSERT_GT(copy, 0);
  // The scripted answer is the item the test's operator picks. RunPopupMenu returns it when it
  // belongs to the menu that was shown.
  UilTestExpectPopupMenu(MBAR_EDIT_COPY);
  EXPECT_EQ(RunPopupMenu(copy, MBAR_EDIT, main, 20, 30, 0, 0, 0, 0), MBAR_EDIT_COPY);
  ASSERT_EQ(UilTestPopupLog().size(), 1u);
  // The log keeps the request as it was made, so the top and left arguments (20 and 30) can be
  // checked.
  EXPECT_EQ(UilTestPopupLog()[0].request.top, 20);
  EXPECT_EQ(UilTestPopupLog()[0].request.left, 30);
  UilTestExpectPopupMenu(0);
  EXPECT_EQ(RunPopupMenu(copy, MBAR_EDIT, main, 0, 0, 0, 0, 0, 0), 0) << "nothing chosen";
  UilTestExpectPopupMenu(MBAR_FILE_NEW);
  // A scripted item from another menu is not accepted as a choice from MBAR_EDIT, so the call
  // answers 0, as if nothing had been chosen.
  EXPECT_EQ(RunPopupMenu(copy, MBAR_EDIT, main, 0, 0, 0, 0, 0, 0), 0) << "an item of another menu";
  // Passing an item id where a menu id is expected is a bad value.
  EXPECT_EQ(RunPopupMenu(copy, MBAR_EDIT_COPY, main, 0, 0, 0, 0, 0, 0), UIL_ERR_BAD_VALUE) << "not a menu";
  // A pop-up only returns the chosen id; it never runs the item's callback.
  EXPECT_TRUE(Recorded().empty()) << "no callback runs";
}

// ---------------------------------------------------------------------------
using UilPopups = UilFixture;

// Scripted answers are used in the order they were queued, one per popup. The expected texts are
// found inside the actual title and message, not matched in full; a confirm scripted without a
// title accepts any title.
TEST_F(UilPopups, ScriptAnswersInOrder) {
  UilTestExpectMessage("Ошибка", "файл");
  UilTestExpectConfirm(1, "ТЕЛ-ВИК");
  UilTestExpectConfirm(0);
  EXPECT_EQ(MessagePopup("Ошибка чтения из файла!", "Данные в файле не соответствуют"), 0);
  EXPECT_EQ(ConfirmPopup("ТЕЛ-ВИК", "Произвести самоконтроль?"), 1);
  EXPECT_EQ(ConfirmPopup("x", "y"), 0);
  // All three scripted answers were used, and the log holds one entry per popup in call order, so
  // entry 1 is the first confirm.
  EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
  ASSERT_EQ(UilTestPopupLog().size(), 3u);
  EXPECT_EQ(UilTestPopupLog()[1].request.message, "Произвести самоконтроль?");
}

TEST_F(UilPopups, PromptAnswerIsBounded) {
  // The prompt limit counts bytes of text, not counting the terminator. "12.5 " takes 5 bytes and
  // "в" 2 more, making 7, so the next Cyrillic letter, which would need 2 more bytes, is dropped
  // whole rather than split.
  UilTestExpectPrompt("12.5 вольт");
  char response[8];
  EXPECT_EQ(PromptPopup("Напряжение, В:", "Введите", response, 7), 0);
  EXPECT_STREQ(response, "12.5 в") << "7 bytes at most, no half character";
  // The second argument scripts a cancel. The call then returns UIL_ERR_CANCELLED and leaves the
  // response empty, not holding its old text.
  UilTestExpectPrompt("", 1);
  std::strcpy(response, "old");
  EXPECT_EQ(PromptPopup("t", "m", response, 7), UIL_ERR_CANCELLED);
  EXPECT_STREQ(response, "");
}

TEST_F(UilPopups, FileSelectReturnsThePathOnlyWhenChosen) {
  char path[UIL_MAX_PATHNAME_LEN] = "/home/op/last.osc";
  // When nothing is selected the result is VAL_NO_FILE_SELECTED and the path buffer is left as it
  // was, so a remembered path survives a cancel.
  UilTestExpectFileSelect(VAL_NO_FILE_SELECTED, "");
  EXPECT_EQ(FileSelectPopup("/home/op", "*.osc", "*.osc", "Сохранить", VAL_SAVE_BUTTON, 0, 0, 1, 0, path),
            VAL_NO_FILE_SELECTED);
  EXPECT_STREQ(path, "/home/op/last.osc") << "a cancelled dialog leaves the remembered path";
  UilTestExpectFileSelect(VAL_NEW_FILE_SELECTED, "/tmp/new.osc");
  EXPECT_EQ(FileSelectPopup("/home/op", "*.osc", "*.osc", "Сохранить", VAL_SAVE_BUTTON, 0, 0, 1, 0, path),
            VAL_NEW_FILE_SELECTED);
  EXPECT_STREQ(path, "/tmp/new.osc");
  // The last log entry holds the request of the second call, with its directory, default spec,
  // button and title.
  const UilPopupRequest &r = UilTestPopupLog().back().request;
  EXPECT_EQ(r.defaultDirectory, "/home/op");
  EXPECT_EQ(r.defaultFileSpec, "*.osc");
  EXPECT_EQ(r.buttonLabel, VAL_SAVE_BUTTON);
  EXPECT_EQ(r.title, "Сохранить");
}

// Every path the system takes reaches the caller whole; a longer one, which no
// call could open, is told apart, with as much of its beginning as fits in
// whole characters, so that the caller can name it.
TEST_F(UilPopups, FileSelectGivesEveryPathTheSystemTakes) {
  // Built from PATH_MAX, so the longest path is PATH_MAX - 1 bytes, leaving room for the
  // terminator.
  const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');
  // This string is PATH_MAX bytes long. The first byte of the final two-byte letter lands in the
  // last place that fits and the second does not, so the whole letter is cut and PATH_MAX - 2
  // bytes remain.
  const std::string cyrillic = "/" + std::string(PATH_MAX - 3, 'a') + "Ж";  // its second byte would not fit
  // At PATH_MAX - 4 bytes the name fits by itself, but a save adds ".osc" and reaches PATH_MAX,
  // one byte over. The ASCII result is cut to PATH_MAX - 1 bytes.
  const std::string unnamed = longest.substr(0, PATH_MAX - 4);              // 4 bytes short, before ".osc"
  struct Case {
    const char *what;
    std::string answer;
    int button, result;
    std::string chosen;
  } cases[] = {
      {"512 bytes", "/" + std::string(511, 'a'), VAL_LOAD_BUTTON, VAL_EXISTING_FILE_SELECTED,
       "/" + std::string(511, 'a')},
      {"the longest path", longest, VAL_LOAD_BUTTON, VAL_EXISTING_FILE_SELECTED, longest},
      {"one byte more", longest + "b", VAL_LOAD_BUTTON, UIL_ERR_PATH_TOO_LONG, longest},
      {"far more", longest + std::string(5000, 'b'), VAL_LOAD_BUTTON, UIL_ERR_PATH_TOO_LONG, longest},
      {"a character across the end", cyrillic, VAL_LOAD_BUTTON, UIL_ERR_PATH_TOO_LONG,
       cyrillic.substr(0, PATH_MAX - 2)},
      {"too long by the extension a save adds", unnamed, VAL_SAVE_BUTTON, UIL_ERR_PATH_TOO_LONG,
       (unnamed + ".osc").substr(0, PATH_MAX - 1)},
  };
  for (const Case &c : cases) {
    // The buffer is filled with 'x' so that the strlen and the string compare show whether the
    // call itself ended the text with a terminator where it should.
    std::vector<char> path(UIL_MAX_PATHNAME_LEN, 'x');
    UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, c.answer);
    // Load-button cases get no extension added, so only the length of the answer decides whether
    // the path is too long.
    EXPECT_EQ(FileSelectPopup("", "*.osc", "*.osc", "t", c.button, 0, 0, 1, 0, path.data()), c.result) << c.what;
    EXPECT_TRUE(std::string(path.data()) == c.chosen) << c.what << ": " << std::strlen(path.data()) << " bytes";
  }
}

// A save dialog adds the pattern's extension to a name typed without one; a
// name with an extension, an open dialog and a pattern of no one extension
// take the name as it is.
TEST_F(UilPopups, SaveDialogAddsThePatternsExtensionToANameWithout) {
  // Each case gives a pattern, a button, the name the operator typed and the path the call must
  // return.
  struct Case {
    const char *spec;
    int button;
    const char *typed;
    const char *chosen;
  } cases[] = {
      {"*.osc", VAL_SAVE_BUTTON, "/tmp/set1", "/tmp/set1.osc"},
      {"*.wfm", VAL_SAVE_BUTTON, "/tmp/v.1/sig", "/tmp/v.1/sig.wfm"},
      {"*.osc", VAL_SAVE_BUTTON, "/tmp/set1.bak", "/tmp/set1.bak"},
      {"*.osc", VAL_SAVE_BUTTON, "/tmp/set1.osc", "/tmp/set1.osc"},
      {"*.osc", VAL_LOAD_BUTTON, "/tmp/set1", "/tmp/set1"},
      {"*.*", VAL_SAVE_BUTTON, "/tmp/set1", "/tmp/set1"},
      {"*", VAL_SAVE_BUTTON, "/tmp/set1", "/tmp/set1"},
  };
  for (const Case &c : cases) {
    char path[UIL_MAX_PATHNAME_LEN] = "";
    UilTestExpectFileSelect(VAL_NEW_FILE_SELECTED, c.typed);
    // Any positive result means a file was selected; only the returned path is compared.
    EXPECT_GT(FileSelectPopup("/tmp", c.spec, c.spec, "t", c.button, 0, 0, 1, 0, path), 0) << c.typed;
    EXPECT_STREQ(path, c.chosen) << c.spec << " " << c.typed;
  }
}

TEST_F(UilPopups, UnexpectedPopupFailsTheTest) {
  // EXPECT_NONFATAL_FAILURE requires exactly one non-fatal failure whose message contains the
  // given text. With nothing scripted, the popup itself reports it.
  EXPECT_NONFATAL_FAILURE(MessagePopup("TELVIK", "zorvex_init   ошибка"), "unexpected MessagePopup");
  // The title does not match the actual one, so the next confirm counts as unexpected. It then
  // answers 0, which is the value the inner EXPECT_EQ checks.
  UilTestExpectConfirm(1, "другой заголовок");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ConfirmPopup("ТЕЛ-ВИК", "?"), 0), "unexpected ConfirmPopup");
}

TEST_F(UilPopups, PopupOfAnotherKindThanExpectedFailsTheTest) {
  UilTestExpectMessage();
  // A popup of the wrong kind fails the test and does not use up the scripted answer, so one
  // answer is still left.
  EXPECT_NONFATAL_FAILURE(ConfirmPopup("a", "b"), "expected MessagePopup");
  EXPECT_EQ(UilTestExpectedPopupsLeft(), 1);
}

TEST_F(UilPopups, UnexpectedPopupsMayBeTolerated) {
  // With failing turned off, an unscripted popup answers 0 and is still logged, with expected set
  // to false.
  UilTestFailOnUnexpectedPopup(false);
  EXPECT_EQ(ConfirmPopup("a", "b"), 0);
  ASSERT_EQ(UilTestPopupLog().size(), 1u);
  EXPECT_FALSE(UilTestPopupLog()[0].expected);
}

TEST(UilNoView, PopupsAnswerAtOnceWithoutAView) {
  // A plain TEST without the fixture, so the test resets the shared state itself on entry and
  // again on exit, keeping it from leaking into later tests.
  UilTestReset();
  // With no view set, each popup answers at once with its empty answer: 0, cancelled, or no file
  // selected.
  UilSetView(nullptr);
  EXPECT_EQ(MessagePopup("a", "b"), 0);
  EXPECT_EQ(ConfirmPopup("a", "b"), 0);
  char r[4] = "x";
  EXPECT_EQ(PromptPopup("a", "b", r, 3), UIL_ERR_CANCELLED);
  char path[UIL_MAX_PATHNAME_LEN] = "";
  EXPECT_EQ(FileSelectPopup("", "*", "*", "t", VAL_LOAD_BUTTON, 0, 0, 1, 0, path), VAL_NO_FILE_SELECTED);
  UilTestReset();
}
