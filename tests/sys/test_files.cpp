#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <filesystem>

#include "tests/sys/scoped_time_zone.h"
#include "tests/sys/temp_dir.h"
#include "tests/sys/unprivileged.h"

namespace {

TEST(QueryFile, AnswersByKindOfPath) {
  TempDir dir;
  const std::string file = dir.Write("lib.so", "12345");
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink((dir / "loopB").c_str(), (dir / "loopA").c_str()), 0);
  ASSERT_EQ(symlink((dir / "loopA").c_str(), (dir / "loopB").c_str()), 0);

  struct Case {
    std::string path;
    int expected;
  } cases[] = {
      {file, 1},
      {dir / "missing.so", 0},
      {dir.path(), 0},                      // a directory is not a file
      {dir / "dangling", 0},                // link to nothing: no file
      {dir / "dangling/lib.so", 0},
      {file + "/lib.so", -ENOTDIR},         // a file used as a directory
      {dir / "loopA/lib.so", -ELOOP},
      {dir.path() + "/" + std::string(5000, 'x'), -ENAMETOOLONG},
  };
  for (const Case &c : cases) EXPECT_EQ(QueryFile(c.path), c.expected) << c.path;

  std::int64_t size = -1;
  EXPECT_EQ(QueryFile(file, &size), 1);
  EXPECT_EQ(size, 5);
}

// Permissions do not bind root, so the query runs in an unprivileged child.
TEST(QueryFile, DirectoryWithoutSearchPermissionIsAnError) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  std::filesystem::create_directory(dir / "locked");
  std::ofstream(dir / "locked/lib.so") << "x";
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  const std::string locked = dir / "locked/lib.so", open = dir / "open.so";
  dir.Write("open.so", "x");
  // The same child also finds the readable file, so a failure to drop
  // privileges or to reach the directory cannot pass as the refusal.
  EXPECT_EQ(RunUnprivileged([&] { return QueryFile(locked) == -EACCES && QueryFile(open) == 1; }), 0);
  chmod((dir / "locked").c_str(), 0700);
}

class LocalTimeZone : public ::testing::Test {
 protected:
  static void Use(const char *tz) { ScopedTimeZone::Use(tz); }

 private:
  ScopedTimeZone tz_;
};

TEST_F(LocalTimeZone, LastWriteIsGivenInLocalTime) {
  TempDir dir;
  const std::string file = dir.Write("f", "x");
  const utimbuf times{1362441600 + 23 * 3600 + 30 * 60, 1362441600 + 23 * 3600 + 30 * 60};  // 2013-03-05 23:30 UTC
  ASSERT_EQ(utime(file.c_str(), &times), 0);

  struct Case {
    const char *tz;
    int mday, mon, year, hour, min;
  } cases[] = {
      {"UTC0", 5, 2, 113, 23, 30},
      {"MSK-3", 6, 2, 113, 2, 30},   // three hours east: already the next day
      {"EST5", 5, 2, 113, 18, 30},
  };
  for (const Case &c : cases) {
    Use(c.tz);
    std::tm t{};
    ASSERT_TRUE(FileLastWriteLocal(file, &t)) << c.tz;
    EXPECT_EQ(t.tm_mday, c.mday) << c.tz;
    EXPECT_EQ(t.tm_mon, c.mon) << c.tz;
    EXPECT_EQ(t.tm_year, c.year) << c.tz;
    EXPECT_EQ(t.tm_hour, c.hour) << c.tz;
    EXPECT_EQ(t.tm_min, c.min) << c.tz;
  }
}

TEST(FileLastWriteLocal, UnreadableAttributesLeaveTheFieldsAlone) {
  std::tm t{};
  t.tm_year = 77;
  EXPECT_FALSE(FileLastWriteLocal("/nonexistent/telvik/file", &t));
  EXPECT_EQ(t.tm_year, 77);
}

TEST(ListDirectory, ListsEntriesSortedWithoutDotEntries) {
  TempDir dir;
  dir.Write("b.txt", "");
  dir.Write("a.txt", "");
  std::filesystem::create_directory(dir / "c");
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(ListDirectory(dir.path(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c"}));
  EXPECT_FALSE(ListDirectory(dir / "missing", &names));
  EXPECT_FALSE(ListDirectory(dir / "a.txt", &names));
}

TEST(Directories, CurrentAndProgramDirectory) {
  TempDir dir;
  const std::string before = CurrentDirectory();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(CurrentDirectory(), std::filesystem::canonical(dir.path()).string());
  ASSERT_EQ(chdir(before.c_str()), 0);

  const std::string programDir = ProgramDirectory();
  ASSERT_FALSE(programDir.empty());
  EXPECT_EQ(QueryFile(programDir + "/" + program_invocation_short_name), 1);
}

TEST(SearchPathText, IsTheEnvironmentsPath) {
  const std::string saved = SearchPathText();
  setenv("PATH", "/a:/b::/c/", 1);
  EXPECT_EQ(SearchPathText(), "/a:/b::/c/");
  unsetenv("PATH");
  EXPECT_EQ(SearchPathText(), "");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
