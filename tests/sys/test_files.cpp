#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/sys/deep_folder.h"
#include "tests/sys/file_size_limit.h"
#include "tests/sys/own_file_system.h"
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

// 123 Cyrillic letters: 246 bytes of UTF-8 before the extension.
std::string LongCyrillicName(const std::string &extension) {
  std::string name;
  for (int i = 0; i < 123; ++i) name += "Ж";
  return name + extension;
}

// The program ignores SIGXFSZ from its start-up on (IgnoreFileSizeSignal);
// the test calls the same function, so that the limit fails the write.
TEST_F(NoBlocking, ReplaceBeyondTheFileSizeLimitKeepsTheOldFileByteForByte) {
  IgnoreFileSizeSignal();
  TempDir dir;
  const std::string old(3000, 'o');
  const std::string names[] = {"a.wfm", LongCyrillicName(".wfm")};
  for (const std::string &name : names) dir.Write(name, old);
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.set());
    for (const std::string &name : names) {
      FileResult r = ReplaceFile(dir / name, std::vector<std::uint8_t>(5000, 'n'));
      EXPECT_EQ(r.fault, FileFault::TooLarge) << name;
      EXPECT_EQ(r.error, EFBIG) << name;
    }
    EXPECT_EQ(ReplaceFile(dir / "new.wfm", std::vector<std::uint8_t>(5000, 'n')).fault, FileFault::TooLarge);
  }
  for (const std::string &name : names) EXPECT_EQ(Contents(dir / name), old) << name;
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a.wfm", names[1]}))
      << "no temporary and no fragment of the new file";
}

// Runs `save` in a child whose SIGXFSZ has its default action (ending the
// process) unless the child ignores it as the program does, under a file-size
// limit. The wait status; -1 when there is no child.
int SaveInChildUnderLimit(bool ignoreSignal, rlim_t limit, const std::function<bool()> &save) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    if (ignoreSignal) IgnoreFileSizeSignal();
    prctl(PR_SET_DUMPABLE, 0);  // no core file from the signal
    rlimit bytes{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &bytes) != 0) _exit(2);
    _exit(save() ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Without the signal ignored a save past the limit ends the process in the
// middle of writing its temporary; the temporary has no name yet, so nothing
// of the save is left and the old file is whole. Ignored, the same save fails
// as too large and the process goes on.
TEST(ReplaceFile, SaveEndedMidWriteLeavesNothingBehind) {
  TempDir dir;
  const std::string old(3000, 'o');
  const std::string path = dir.Write(LongCyrillicName(".osc"), old);
  auto save = [&] { return ReplaceFile(path, std::vector<std::uint8_t>(5000, 'n')).fault == FileFault::TooLarge; };

  const int killed = SaveInChildUnderLimit(false, 1000, save);
  ASSERT_TRUE(WIFSIGNALED(killed)) << "status " << killed;
  EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
  EXPECT_EQ(Contents(path), old);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{LongCyrillicName(".osc")});

  const int refused = SaveInChildUnderLimit(true, 1000, save);
  ASSERT_TRUE(WIFEXITED(refused)) << "status " << refused;
  EXPECT_EQ(WEXITSTATUS(refused), 0);
  EXPECT_EQ(Contents(path), old);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{LongCyrillicName(".osc")});
}

// Any name the file system takes can be saved and replaced, however little
// room it leaves for a temporary name beside it; one it does not take fails
// and leaves nothing.
TEST(ReplaceFile, SavesUnderTheLongestNamesTheFolderTakes) {
  TempDir dir;
  const std::string names[] = {std::string(251, 'a') + ".osc", LongCyrillicName(".osc")};  // 255, 250 bytes
  for (const std::string &name : names) {
    ASSERT_TRUE(ReplaceFile(dir / name, Bytes("first")).ok()) << name;
    FileResult again = ReplaceFile(dir / name, Bytes("second"));
    EXPECT_TRUE(again.ok()) << name << ": " << again.error;
    EXPECT_EQ(Contents(dir / name), "second") << name;
  }
  const std::string tooLong = std::string(252, 'a') + ".osc";
  EXPECT_EQ(ReplaceFile(dir / tooLong, Bytes("x")).error, ENAMETOOLONG);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{names[0], names[1]}));
}

// Any path shorter than the system's limit is saved, replaced and read back,
// however deep its folder and however short its name beside the temporary's.
// A name too long for its file system and a path longer than the system takes
// are told apart.
TEST(ReplaceFile, SavesAndReadsAnyPathTheSystemTakes) {
  TempDir dir;
  struct Case {
    const char *what;
    std::size_t length;
    std::string name;
    FileFault fault;
  } cases[] = {
      {"255-byte name in a deep folder", 600, std::string(251, 'n') + ".osc", FileFault::None},
      {"nested folders", 590, "a.osc", FileFault::None},
      {"the longest path", PATH_MAX - 1, "a.osc", FileFault::None},
      {"the longest path, a one-byte name", PATH_MAX - 1, "a", FileFault::None},
      {"256-byte name", 600, std::string(252, 'n') + ".osc", FileFault::NameTooLong},
      {"a path as long as the limit", PATH_MAX, "a.osc", FileFault::PathTooLong},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = DeepPath(dir / std::to_string(n++), c.length, c.name);
    ASSERT_EQ(path.size(), c.length);
    FileResult saved = ReplaceFile(path, Bytes("first"));
    EXPECT_EQ(saved.fault, c.fault) << saved.error;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadRegularFile(path, 100, bytes).fault, c.fault);
    if (c.fault != FileFault::None) continue;
    EXPECT_TRUE(ReplaceFile(path, Bytes("second")).ok());
    EXPECT_EQ(Contents(path), "second");
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(path.substr(0, path.rfind('/')), &names));
    EXPECT_EQ(names, std::vector<std::string>{c.name}) << "nothing beside the file";
  }
}

// Root may write any file, and a save replaces a read-only one as writing it
// would; its permissions stay.
TEST(ReplaceFile, RootReplacesAReadOnlyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
  TempDir dir;
  const std::string path = dir.Write("a.osc", "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_TRUE(ReplaceFile(path, Bytes("new")).ok());
  EXPECT_EQ(Contents(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Permissions do not bind root, so the saves run in an unprivileged child, on
// a file and a folder of that user. A file the user may not write is refused
// even where its folder would let a new file take its place; one he may write
// in a folder he may not is written in place.
TEST(ReplaceFile, FollowsThePermissionsOfTheFileAndItsFolder) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  struct Case {
    const char *what;
    mode_t folder, file;  // file 0: there is none
    rlim_t limit;         // largest file the child may write, 0 for none
    FileFault fault;
    const char *after;    // the file's contents after the save, nullptr: none
  } cases[] = {
      {"read-only file in a writable folder", 0755, 0444, 0, FileFault::NoPermission, "old"},
      {"writable file in a writable folder", 0755, 0644, 0, FileFault::None, "new contents"},
      {"writable file in a read-only folder", 0555, 0644, 0, FileFault::None, "new contents"},
      {"read-only file in a read-only folder", 0555, 0444, 0, FileFault::NoPermission, "old"},
      {"new file in a read-only folder", 0555, 0, 0, FileFault::NoPermission, nullptr},
      {"in place, beyond the file-size limit", 0555, 0644, 5, FileFault::TooLarge, "old"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / std::to_string(n++), path = folder + "/a.osc";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(GiveToUnprivileged(folder));
    if (c.file != 0) {
      dir.Write(std::to_string(n - 1) + "/a.osc", "old");
      ASSERT_TRUE(GiveToUnprivileged(path));
      ASSERT_EQ(chmod(path.c_str(), c.file), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    EXPECT_EQ(RunUnprivileged([&] {
                IgnoreFileSizeSignal();
                rlimit limit{c.limit, c.limit};
                if (c.limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
                return ReplaceFile(path, Bytes("new contents")).fault == c.fault;
              }),
              0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, &names));
    EXPECT_EQ(names, c.after ? std::vector<std::string>{"a.osc"} : std::vector<std::string>{})
        << "nothing beside the file";
    if (!c.after) continue;
    EXPECT_EQ(Contents(path), c.after);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file) << "the file's permissions are kept";
  }
}

// A file the user may write in a folder of another user is written in place;
// a file he may not read stays unread.
TEST(ReplaceFile, FolderWithoutWritePermissionWritesTheFileInPlace) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  const std::string path = dir.Write("a.osc", "old");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const std::string secret = dir.Write("secret.osc", "s");
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);
  EXPECT_EQ(RunUnprivileged([&] {
              std::vector<std::uint8_t> bytes;
              return ReplaceFile(path, Bytes("new")).ok() &&
                     ReadRegularFile(secret, 10, bytes).fault == FileFault::NoPermission &&
                     ReadRegularFile(path, 10, bytes).ok();
            }),
            0);
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a.osc", "secret.osc"}));
}

// --- writes in place on a file system without room -----------------------------------------

// A byte pattern of `size` bytes that tells one offset from the next.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Says what differs on the test's output: a check in a child cannot fail the test itself.
bool Holds(bool holds, const std::string &what) {
  if (!holds) std::fprintf(stderr, "in the child: %s\n", what.c_str());
  return holds;
}

// A save in place reserves the new size before the first old byte is
// overwritten: on a full file system it fails while the file is whole, and the
// file keeps its size and contents. A record no longer than the old file needs
// no more room, is saved and ends at its own length.
TEST(ReplaceFile, InPlaceOnAFullFileSystemKeepsTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  struct Case {
    const char *what;
    std::size_t oldSize, newSize;
    FileFault fault;
  } cases[] = {
      {"3000 old bytes, a panel record", 3000, 14192, FileFault::NoSpace},
      {"40000 old bytes, a 64 KiB record", 40000, 65536, FileFault::NoSpace},
      {"40000 old bytes, a shorter record", 40000, 3000, FileFault::None},
  };
  const int status = RunOnOwnFileSystem(dir.path(), "tmpfs", "size=256k,mode=0755", [&] {
    bool all = true;
    int n = 0;
    for (const Case &c : cases) {
      const std::string path = dir / (std::to_string(n++) + "/a.osc"), filler = dir / "filler";
      const std::vector<std::uint8_t> old = Pattern(c.oldSize, 1), bytes = Pattern(c.newSize, 2);
      const bool fits = c.fault == FileFault::None;
      const bool full = mkdir((dir / std::to_string(n - 1)).c_str(), 0755) == 0 &&
                        ReplaceFile(path, old).ok() && chmod(path.c_str(), 0666) == 0 && FillFileSystem(filler);
      all = Holds(full, std::string(c.what) + ": no full file system") && all;
      const int saved = RunUnprivileged([&] { return ReplaceFile(path, bytes).fault == c.fault; });
      all = Holds(saved == 0, std::string(c.what) + ": the save's result") && all;
      std::vector<std::uint8_t> now;
      all = Holds(ReadRegularFile(path, 1 << 20, now).ok() && now == (fits ? bytes : old),
                  std::string(c.what) + ": the file after, " + std::to_string(now.size()) + " bytes") && all;
      std::vector<std::string> names;
      all = Holds(ListDirectory(dir / std::to_string(n - 1), &names) && names == std::vector<std::string>{"a.osc"},
                  std::string(c.what) + ": something beside the file") && all;
      all = Holds(unlink(filler.c_str()) == 0, "filler") && all;
    }
    return all;
  });
  if (status == kNoOwnFileSystem) GTEST_SKIP() << "no tmpfs of the test's own: mounting it takes root";
  EXPECT_EQ(status, 0) << "see the child's lines above";
}

// Where the file system cannot reserve (ramfs has no fallocate), a save in
// place writes as it would without a reservation.
TEST(ReplaceFile, InPlaceWhereNothingCanBeReservedStillSaves) {
  TempDir dir;
  ASSERT_TRUE(OpenToEveryone(dir.path()));
  const int status = RunOnOwnFileSystem(dir.path(), "ramfs", "mode=0755", [&] {
    const std::string folder = dir / "f", path = folder + "/a.osc";
    const std::vector<std::uint8_t> old = Pattern(3000, 1), bytes = Pattern(14192, 2);
    if (!Holds(mkdir(folder.c_str(), 0755) == 0 && ReplaceFile(path, old).ok() && chmod(path.c_str(), 0666) == 0,
               "no file to save over"))
      return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool unsupported = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1) != 0 && errno == EOPNOTSUPP;
    close(fd);
    if (!Holds(unsupported, "the file system reserves")) return false;
    const int saved = RunUnprivileged([&] { return ReplaceFile(path, bytes).ok(); });
    std::vector<std::uint8_t> now;
    return Holds(saved == 0, "the save") && Holds(ReadRegularFile(path, 1 << 20, now).ok() && now == bytes, "the file");
  });
  if (status == kNoOwnFileSystem) GTEST_SKIP() << "no ramfs of the test's own: mounting it takes root";
  EXPECT_EQ(status, 0) << "see the child's lines above";
}

}  // namespace
