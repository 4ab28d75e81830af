#include "platform/sys/desktop_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/sys/fake_desktop.h"

namespace {

// The query's answer names desktop-file ids; an id is the file's path below
// an applications folder with each '/' written as '-', so the file of
// "a-b-c.desktop" may be any of a-b-c.desktop, a/b-c.desktop, a-b/c.desktop
// and a/b/c.desktop, in the user's data folder or in any of the system's.
TEST(HtmlDefaultQuery, FindsTheDesktopFileOfAnIdAsTheDesktopDoes) {
  struct Case {
    const char *answer;
    std::vector<const char *> files;
    HtmlDefault expected;
  };
  const Case cases[] = {
      {"viewer.desktop", {"home/applications/viewer.desktop"}, HtmlDefault::Present},
      {"sub-viewer.desktop", {"home/applications/sub/viewer.desktop"}, HtmlDefault::Present},
      {"sub-viewer.desktop", {"second/applications/sub/viewer.desktop"}, HtmlDefault::Present},
      {"sub-viewer.desktop", {"home/applications/sub-viewer.desktop"}, HtmlDefault::Present},
      {"a-b-c.desktop", {"first/applications/a/b/c.desktop"}, HtmlDefault::Present},
      {"a-b-c.desktop", {"first/applications/a/b-c.desktop"}, HtmlDefault::Present},
      {"a-b-c.desktop", {"first/applications/a-b/c.desktop"}, HtmlDefault::Present},
      {"gone.desktop;sub-viewer.desktop;", {"home/applications/sub/viewer.desktop"}, HtmlDefault::Present},
      // Folders that hold other files only.
      {"a-b-c.desktop",
       {"home/applications/a/b/other.desktop", "home/applications/a-b/other.desktop"},
       HtmlDefault::None},
      {"sub-viewer.desktop", {"home/applications/viewer.desktop"}, HtmlDefault::None},
      {"sub-viewer.desktop", {"home/sub/viewer.desktop"}, HtmlDefault::None},
      {"..-viewer.desktop", {"home/viewer.desktop", "home/applications/other.desktop"}, HtmlDefault::None},
      {"", {"home/applications/viewer.desktop"}, HtmlDefault::None},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.answer << "\" with " << c.files[0]);
    FakeDesktop desktop;
    desktop.Script("xdg-mime", std::string("echo '") + c.answer + "'");
    for (const char *file : c.files) desktop.File(file);
    HtmlDefaultQuery query(std::chrono::seconds(10));
    EXPECT_EQ(AnswerOf(query), c.expected);
  }
}

}  // namespace
