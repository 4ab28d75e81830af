#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sys/file_size_limit.h"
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

// --- whole-file reads and replacing writes ------------------------------------------------

std::vector<std::uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

std::string Contents(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(ReadRegularFile(path, 1 << 20, bytes).ok()) << path;
  return {bytes.begin(), bytes.end()};
}

// What a folder holds after a save: the saved files and nothing beside them.
std::vector<std::string> Entries(const TempDir &dir) {
  std::vector<std::string> names;
  EXPECT_TRUE(ListDirectory(dir.path(), &names));
  return names;
}

// A read that would wait for a writer would hang the test; the alarm ends it instead.
class NoBlocking : public ::testing::Test {
 protected:
  void SetUp() override { alarm(10); }
  void TearDown() override { alarm(0); }
};

TEST_F(NoBlocking, ReadRefusesWhatIsNoRegularFileAndGivesWhy) {
  TempDir dir;
  const std::string file = dir.Write("f.bin", "0123456789");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(file.c_str(), (dir / "link").c_str()), 0);
  struct Case {
    std::string path;
    FileFault fault;
    std::size_t bytes;
  } cases[] = {
      {file, FileFault::None, 10},
      {dir / "link", FileFault::None, 10},
      {dir / "missing", FileFault::Missing, 0},
      {dir / "missing/f.bin", FileFault::Missing, 0},
      {file + "/f.bin", FileFault::Missing, 0},  // a file used as a folder
      {dir.path(), FileFault::IsFolder, 0},
      {dir / "pipe", FileFault::NotRegular, 0},  // no writer: would block for ever
      {"/dev/null", FileFault::NotRegular, 0},
      // The system gives this file's size as 0, its contents are longer.
      {"/proc/self/status", FileFault::ChangedSize, 0},
  };
  for (const Case &c : cases) {
    std::vector<std::uint8_t> bytes{1};
    FileResult r = ReadRegularFile(c.path, 100, bytes);
    EXPECT_EQ(r.fault, c.fault) << c.path;
    EXPECT_EQ(bytes.size(), c.bytes) << c.path;
  }
  std::vector<std::uint8_t> bytes;
  FileResult r = ReadRegularFile(file, 4, bytes);
  EXPECT_TRUE(r.ok()) << "a read may stop short of the end";
  EXPECT_EQ(bytes, Bytes("0123"));
  EXPECT_EQ(r.size, 10);
}

TEST_F(NoBlocking, ReplaceWritesTheWholeFileAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir / "a.osc";
  ASSERT_TRUE(ReplaceFile(path, Bytes("first")).ok());
  EXPECT_EQ(Contents(path), "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFile(path, Bytes("second, longer")).ok());
  EXPECT_EQ(Contents(path), "second, longer");
  ASSERT_TRUE(ReplaceFile(path, Bytes("3")).ok());
  EXPECT_EQ(Contents(path), "3") << "a shorter file leaves nothing of the old one";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file's permissions are kept";
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.osc"});

  // Through a link the file it names is replaced and the link stays.
  ASSERT_EQ(symlink(path.c_str(), (dir / "link.osc").c_str()), 0);
  ASSERT_TRUE(ReplaceFile(dir / "link.osc", Bytes("via link")).ok());
  EXPECT_EQ(Contents(path), "via link");
  ASSERT_EQ(lstat((dir / "link.osc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(NoBlocking, ReplaceRefusesWhatIsNoRegularFileAndKeepsIt) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string path;
    FileFault fault;
  } cases[] = {
      {dir / "pipe", FileFault::NotRegular},
      {dir / "folder", FileFault::IsFolder},
      {dir / "missing/a.osc", FileFault::Missing},
      {"/dev/null", FileFault::NotRegular},
  };
  for (const Case &c : cases) EXPECT_EQ(ReplaceFile(c.path, Bytes("x")).fault, c.fault) << c.path;
  struct stat st;
  ASSERT_EQ(stat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "pipe"}));
}

TEST_F(NoBlocking, ReplaceBeyondTheFileSizeLimitKeepsTheOldFileByteForByte) {
  TempDir dir;
  const std::string old(3000, 'o');
  const std::string path = dir.Write("a.wfm", old);
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.set());
    FileResult r = ReplaceFile(path, std::vector<std::uint8_t>(5000, 'n'));
    EXPECT_EQ(r.fault, FileFault::TooLarge);
    EXPECT_EQ(r.error, EFBIG);
    EXPECT_EQ(ReplaceFile(dir / "new.wfm", std::vector<std::uint8_t>(5000, 'n')).fault, FileFault::TooLarge);
  }
  EXPECT_EQ(Contents(path), old);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.wfm"}) << "no temporary and no fragment of the new file";
}

// Permissions do not bind root, so these run in an unprivileged child.
TEST(ReplaceFile, FolderWithoutWritePermissionKeepsTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  const std::string path = dir.Write("a.osc", "old");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const std::string secret = dir.Write("secret.osc", "s");
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);
  EXPECT_EQ(RunUnprivileged([&] {
              std::vector<std::uint8_t> bytes;
              return ReplaceFile(path, Bytes("new")).fault == FileFault::NoPermission &&
                     ReadRegularFile(secret, 10, bytes).fault == FileFault::NoPermission &&
                     ReadRegularFile(path, 10, bytes).ok();
            }),
            0);
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a.osc", "secret.osc"}));
}

}  // namespace
