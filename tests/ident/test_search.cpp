#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sys/files.h"
#include "tests/ident/ident_test_util.h"
#include "tests/sys/unprivileged.h"

namespace {

// Each test searches for a file name that exists nowhere but where the test
// puts it, with PATH set by the test.
class PathSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *path = getenv("PATH");
    savedPath_ = path ? path : "";
    name_ = "telvik-probe-" + std::to_string(getpid()) + ".so";
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  std::string Dir(const std::string &sub) const {
    const std::string d = root_ / sub;
    std::filesystem::create_directories(d);
    return d;
  }
  std::string Put(const std::string &sub) const { return TempDirWrite(Dir(sub), name_); }
  static std::string TempDirWrite(const std::string &dir, const std::string &name) {
    const std::string p = dir + "/" + name;
    std::FILE *f = std::fopen(p.c_str(), "wb");
    std::fputs("lib", f);
    std::fclose(f);
    return p;
  }
  static void SetPath(const std::string &p) { setenv("PATH", p.c_str(), 1); }

  // Runs the whole search and lists every path it finds, in order.
  std::vector<std::string> FindAll(const char *startDir) const {
    std::vector<std::string> found;
    char path[kFilePathSize];
    PathSearch *s = FirstPathFname(startDir, name_.c_str(), path);
    if (s == nullptr) return found;
    found.push_back(path);
    while (NextPathFName(s, name_.c_str(), path) == 1) found.push_back(path);
    ClosePathFName(s);
    return found;
  }

  TempDir root_;
  std::string name_;

 private:
  std::string savedPath_;
};

TEST_F(PathSearchTest, StartDirectoryWinsAndNextFindsThePathCopy) {
  const std::string inStart = Put("start"), onPath = Put("p2");
  SetPath(Dir("p1") + ":" + Dir("p2") + ":" + Dir("p3"));
  char path[kFilePathSize];
  PathSearch *s = FirstPathFname(Dir("start").c_str(), name_.c_str(), path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(path), inStart);
  EXPECT_EQ(NextPathFName(s, name_.c_str(), path), 1);
  EXPECT_EQ(std::string(path), onPath);
  EXPECT_EQ(NextPathFName(s, name_.c_str(), path), 0);
  EXPECT_EQ(std::string(path), Dir("p3") + "/" + name_) << "keeps the last path tried";
  EXPECT_EQ(NextPathFName(s, name_.c_str(), path), 0);
  ClosePathFName(s);
}

TEST_F(PathSearchTest, TrailingSlashIsTriedWithoutIt) {
  const std::string inStart = Put("start"), onPath = Put("p");
  SetPath(Dir("p") + "/");
  EXPECT_EQ(FindAll((Dir("start") + "/").c_str()), (std::vector<std::string>{inStart, onPath}));
}

TEST_F(PathSearchTest, NotFoundAnywhereGivesNoListAndTheLastPathTried) {
  SetPath(Dir("a") + ":" + Dir("b"));
  char path[kFilePathSize];
  EXPECT_EQ(FirstPathFname(Dir("start").c_str(), name_.c_str(), path), nullptr);
  EXPECT_EQ(std::string(path), Dir("b") + "/" + name_);
}

TEST_F(PathSearchTest, WithoutStartDirectoryTheProgramsDirectoryComesFirst) {
  const std::string onPath = Put("p");
  SetPath(Dir("p"));
  EXPECT_EQ(FindAll(nullptr), std::vector<std::string>{onPath});
  EXPECT_EQ(FindAll(""), std::vector<std::string>{onPath});

  // The program's own directory is searched before PATH.
  const std::string programDir = ProgramDirectory();
  const std::string beside = TempDirWrite(programDir, name_);
  EXPECT_EQ(FindAll(nullptr), (std::vector<std::string>{beside, onPath}));
  std::filesystem::remove(beside);
}

// An empty entry is tried as "/" followed by the file name: the root.
TEST_F(PathSearchTest, EmptyEntriesAreTriedAtTheRoot) {
  const std::string deep = Put("deep");
  const std::string fromRoot = deep.substr(1);  // the same file named relative to "/"
  SetPath("::" + Dir("x") + ":");
  char path[kFilePathSize];
  PathSearch *s = FirstPathFname(nullptr, fromRoot.c_str(), path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(path), "/" + fromRoot);
  int more = 0;
  while (NextPathFName(s, fromRoot.c_str(), path) == 1) ++more;
  EXPECT_EQ(more, 2) << "the other two empty entries find it again";
  ClosePathFName(s);
}

// A directory that cannot be examined does not end the search.
TEST_F(PathSearchTest, UnusableDirectoriesAreSkipped) {
  const std::string file = root_.Write("plainfile", "x");
  ASSERT_EQ(symlink((root_ / "loop2").c_str(), (root_ / "loop1").c_str()), 0);
  ASSERT_EQ(symlink((root_ / "loop1").c_str(), (root_ / "loop2").c_str()), 0);
  ASSERT_EQ(symlink((root_ / "nowhere").c_str(), (root_ / "dangling").c_str()), 0);
  const std::string found = Put("good");
  SetPath(file + ":" + (root_ / "loop1") + ":" + (root_ / "dangling") + ":/" + std::string(300, 'n') + ":" +
          Dir("good"));
  EXPECT_EQ(FindAll(file.c_str()), std::vector<std::string>{found});  // the start directory too
}

// Permissions do not bind root, so the search runs in an unprivileged child.
TEST_F(PathSearchTest, DirectoryWithoutSearchPermissionIsSkipped) {
  ASSERT_TRUE(OpenToEveryone(root_.path()));
  Put("locked");
  const std::string found = Put("good");
  ASSERT_TRUE(OpenToEveryone(Dir("good")));
  ASSERT_EQ(chmod(Dir("locked").c_str(), 0), 0);
  SetPath(Dir("locked") + ":" + Dir("good"));
  EXPECT_EQ(RunUnprivileged([&] { return FindAll(nullptr) == std::vector<std::string>{found}; }), 0);
  chmod(Dir("locked").c_str(), 0700);
}

// The list holds 256 entries: the start directory, the program's directory
// and the first 254 entries of PATH.
TEST_F(PathSearchTest, OnlyTheFirst256EntriesAreSearched) {
  for (int lastSearched : {0, 1}) {
    std::string path;
    for (int i = 0; i < 257; ++i) path += (i ? ":" : "") + (root_ / ("d" + std::to_string(i)));
    SetPath(path);
    const int where = lastSearched ? 253 : 254;
    const std::string file = Put("d" + std::to_string(where));
    EXPECT_EQ(FindAll(Dir("start").c_str()).size(), lastSearched ? 1u : 0u) << "file in PATH entry " << where;
    std::filesystem::remove(file);
  }
}

// A PATH longer than the 64 KiB text block is searched as far as whole
// entries fit; nothing runs past the block.
TEST_F(PathSearchTest, OverlongPathIsCutAtTheBlock) {
  const std::string filler = "/nonexistent/" + std::string(990, 'f');
  std::string early, late;
  for (int i = 0; i < 10; ++i) early += filler + ":";
  for (int i = 0; i < 100; ++i) late += filler + ":";
  const std::string found = Put("here");

  SetPath(early + Dir("here"));
  EXPECT_EQ(FindAll(nullptr), std::vector<std::string>{found});
  SetPath(late + Dir("here"));  // about 100 KiB of text before it
  EXPECT_TRUE(FindAll(nullptr).empty());
}

// The start directory is one entry even when its name holds a ':'.
TEST_F(PathSearchTest, StartDirectoryIsNotCutAtColons) {
  const std::string found = Put("a:b");
  SetPath(Dir("p"));
  EXPECT_EQ(FindAll(Dir("a:b").c_str()), std::vector<std::string>{found});
}

TEST_F(PathSearchTest, NoListIsAccepted) {
  char path[kFilePathSize] = "junk";
  EXPECT_EQ(NextPathFName(nullptr, name_.c_str(), path), 0);
  EXPECT_STREQ(path, "");
  ClosePathFName(nullptr);
}

}  // namespace
