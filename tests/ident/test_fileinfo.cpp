/*
 * Checks GetFInfo and md5verFileInfo against a file's path, its last-write time, its ELF version
 * record and the system md5sum. GetFInfo fills any of its outputs given non-null: version, date,
 * time and name. md5verFileInfo gives the digest and a dotted version. Each test gets a temporary
 * directory, and SetUp selects the UTC0 zone through ScopedTimeZone so that expected local times
 * are fixed. Files with no version record report "n/a".
 */
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

#include "tests/ident/ident_test_util.h"
#include "tests/sys/scoped_time_zone.h"

namespace {

class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ScopedTimeZone::Use("UTC0"); }
  // Sets both access and write time to when. An ASSERT failure here returns only from this helper,
  // not from the calling test.
  static void SetWriteTime(const std::string &path, std::time_t when) {
    const utimbuf t{when, when};
    ASSERT_EQ(utime(path.c_str(), &t), 0);
  }
  TempDir dir_;

 private:
  ScopedTimeZone tz_;
};

// A trailing slash or a bare "/" gives an empty name, and a backslash is not a separator. A
// 200-character name comes back cut to 127 characters. The outputs given as nullptr are skipped.
TEST_F(FileInfoTest, NameIsWhatFollowsTheLastSlash) {
  struct Case {
    std::string path, name;
  } cases[] = {
      {"/usr/lib/libzorvex_math.so", "libzorvex_math.so"},
      {"libzorvex_math.so", "libzorvex_math.so"},
      {"dir/sub/", ""},
      {"/", ""},
      {"a\\b.so", "a\\b.so"},  // a backslash is an ordinary character here
      {"/x/" + std::string(200, 'n'), std::string(127, 'n')},
  };
  for (const Case &c : cases) {
    char name[kFileNameSize];
    EXPECT_EQ(GetFInfo(c.path.c_str(), nullptr, nullptr, nullptr, name), 0);
    EXPECT_EQ(std::string(name), c.name) << c.path;
  }
}

TEST_F(FileInfoTest, DateAndTimeOfTheLastWriteInLocalTime) {
  const std::string path = dir_.Write("f", "data");
  SetWriteTime(path, 1362441600 + 7 * 3600 + 4 * 60);  // 5 March 2013, 07:04 UTC
  // Date comes as DD-MM-YYYY and time as HH:MM.
  char version[kVersionTextSize], date[kDateTextSize], time[kTimeTextSize];
  EXPECT_EQ(GetFInfo(path.c_str(), version, date, time, nullptr), 0);
  EXPECT_STREQ(date, "05-03-2013");
  EXPECT_STREQ(time, "07:04");
  EXPECT_STREQ(version, "n/a");  // not an ELF file: no version, still a date

  // Moving TZ to MSK-3 (three hours east of UTC) and calling tzset shifts the reported time from
  // 07:04 to 10:04 while the date stays, so the values are local time.
  setenv("TZ", "MSK-3", 1);
  tzset();
  EXPECT_EQ(GetFInfo(path.c_str(), nullptr, date, time, nullptr), 0);
  EXPECT_STREQ(date, "05-03-2013");
  EXPECT_STREQ(time, "10:04");
}

TEST_F(FileInfoTest, UnreadableAttributesGiveEmptyDateAndTime) {
  // Outputs are prefilled with "junk" so the checks prove the call overwrote them. A missing file
  // still returns 0.
  char version[kVersionTextSize] = "junk", date[kDateTextSize] = "junk", time[kTimeTextSize] = "junk";
  EXPECT_EQ(GetFInfo((dir_ / "missing").c_str(), version, date, time, nullptr), 0);
  EXPECT_STREQ(date, "");
  EXPECT_STREQ(time, "");
  EXPECT_STREQ(version, "n/a");
}

TEST_F(FileInfoTest, VersionFromTheElfRecord) {
  char version[kVersionTextSize];
  // The record's commas are kept as they stand, and an over-long version is cut to 31 characters.
  GetFInfo(PROBE_WITH_COMMAS, version, nullptr, nullptr, nullptr);
  EXPECT_STREQ(version, "1, 2, 3, 4");
  GetFInfo(PROBE_LONG_VERSION, version, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(version), std::string(31, '9'));
  GetFInfo("/proc/self/exe", version, nullptr, nullptr, nullptr);  // ELF without a record
  EXPECT_STREQ(version, "n/a");
}

TEST_F(FileInfoTest, Md5verFileInfoGivesDigestAndDottedVersion) {
  char digest[kDigestTextSize], version[kVersionTextSize];
  // md5verFileInfo turns the record's commas into dots.
  EXPECT_EQ(md5verFileInfo(PROBE_WITH_COMMAS, digest, version), 0);
  EXPECT_EQ(std::string(digest), SystemMd5(PROBE_WITH_COMMAS));
  EXPECT_STREQ(version, "1.2.3.4");

  EXPECT_EQ(md5verFileInfo(PROBE_LONG_VERSION, nullptr, version), 0);
  EXPECT_EQ(std::string(version), std::string(31, '9'));

  // No version record: the digest is still given, the result is -1.
  const std::string plain = dir_.Write("plain", "not an ELF file");
  // Cleared so the check proves this call wrote the digest.
  digest[0] = '\0';
  EXPECT_EQ(md5verFileInfo(plain.c_str(), digest, version), -1);
  EXPECT_EQ(std::string(digest), SystemMd5(plain));
  // With no version requested, the missing record is no failure. Likewise a missing file fails
  // only when a digest is requested.
  EXPECT_EQ(md5verFileInfo(plain.c_str(), digest, nullptr), 0);

  EXPECT_EQ(md5verFileInfo((dir_ / "missing").c_str(), digest, nullptr), -1);
  EXPECT_EQ(md5verFileInfo((dir_ / "missing").c_str(), nullptr, nullptr), 0);
}

}  // namespace
