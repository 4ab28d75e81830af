#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "ident/expected_digest.h"
#include "tests/ident/ident_test_util.h"

namespace {

using namespace std::string_literals;

// ---- FindMarker -------------------------------------------------------------

TEST(FindMarker, TableOfCases) {
  struct Case {
    std::string bytes;
    const char *marker;
    long expected;  // offset, or -1 for none
  } cases[] = {
      {"MARKxxxx", "MARK", 0},                 // at the start
      {"xxMARKy", "MARK", 2},                  // one byte behind it
      {"xxMARK", "MARK", -1},                  // ending at the very last byte
      {"MARK", "MARK", -1},                    // n equal to the marker's length
      {"MAR", "MARK", -1},                     // n shorter
      {"a\0b\0MARK\0"s, "MARK", 4},            // zero bytes before it
      {"\0\0\0MARK\0\0"s, "MARK", 3},
      {"MAMARKx", "MARK", 2},                  // a false start just before it
      {"xMARKyMARKz", "MARK", 1},              // the first of two
      {"MMMMMMM", "MMMM", 0},
      {"xxxxxxM", "MARK", -1},                 // first byte matches at the end only
      {"xMAR\0Kx"s, "MARK", -1},               // interrupted by a zero byte
      {"abc", "", -1},                         // empty marker finds nothing
      {"", "M", -1},
  };
  for (const Case &c : cases) {
    const char *found = FindMarker(c.bytes.size(), c.marker, c.bytes.data());
    const long at = found ? found - c.bytes.data() : -1;
    EXPECT_EQ(at, c.expected) << '"' << c.bytes << "\" / " << c.marker;
  }
}

TEST(FindMarker, LooksOnlyAtTheFirstNBytes) {
  const std::string bytes = "xxxxMARKxx";
  EXPECT_EQ(FindMarker(8, "MARK", bytes.data()), nullptr);  // would end at byte 7, the last of 8
  EXPECT_EQ(FindMarker(9, "MARK", bytes.data()), bytes.data() + 4);
}

// ---- CheckFileAgainstDigest / CheckFileInternalCRC32 -------------------------

constexpr const char *kDigest = "0123456789abcdef0123456789abcdef";

struct CheckResult {
  int result;
  std::string expected, actual, whole;
};

CheckResult Check(const std::string &path, const char *digest = kDigest) {
  char expected[kDigestTextSize] = "junk", actual[kDigestTextSize] = "junk", whole[kDigestTextSize] = "junk";
  const int r = CheckFileAgainstDigest(path.c_str(), digest, expected, actual, whole);
  return {r, expected, actual, whole};
}

TEST(CheckFileInternalCRC32, MissingOrEmptyFileIsMinusOneWithEmptyTexts) {
  TempDir dir;
  for (const std::string &path : {dir / "missing", dir.Write("empty", ""), dir.path()}) {
    const CheckResult r = Check(path);
    EXPECT_EQ(r.result, -1) << path;
    EXPECT_EQ(r.expected, "") << path;
    EXPECT_EQ(r.actual, "") << path;
  }
}

// The run that a base-16 conversion would read behind the marker is hashed
// as '0' characters; the whole-file digest is of the file as it is.
TEST(CheckFileInternalCRC32, HexRunBehindTheMarkerIsHashedAsZeros) {
  struct Case {
    std::string behind;      // bytes right behind the marker
    std::string asHashed;
  } cases[] = {
      {"1a2b tail", "0000 tail"},             // the blank stays
      {"DEADBEEF\0rest"s, "00000000\0rest"s},
      {"  +0x1Fz", "0000000z"},               // blanks, sign, prefix and digits
      {"\t-ff\n", "0000\n"},
      {"  0xg", "000xg"},                     // "0x" without a digit: only the 0 is read
      {"zz", "zz"},                           // nothing a conversion reads
      {"  z", "  z"},                         // blanks alone are not read either
      {"x", "x"},
  };
  TempDir dir;
  for (const Case &c : cases) {
    const std::string before = "head\0"s;
    const std::string content = before + kDigest + c.behind;
    const CheckResult r = Check(dir.Write("f", content));
    EXPECT_EQ(r.result, 1) << c.behind;
    EXPECT_EQ(r.expected, kDigest);
    EXPECT_EQ(r.whole, Md5Of(content)) << c.behind;
    EXPECT_EQ(r.actual, Md5Of(before + kDigest + c.asHashed)) << c.behind;
  }
}

TEST(CheckFileInternalCRC32, MarkerAtTheVeryEndIsHashedUnchanged) {
  TempDir dir;
  const std::string content = std::string("abc") + kDigest;
  const CheckResult r = Check(dir.Write("f", content));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.actual, Md5Of(content));
  EXPECT_EQ(r.actual, r.whole);
}

TEST(CheckFileInternalCRC32, MatchingAndMismatchingFiles) {
  TempDir dir;
  const std::string content = RandomBytes(5000, 3);
  const std::string path = dir.Write("lib", content);
  const std::string digest = SystemMd5(path);

  const CheckResult same = Check(path, digest.c_str());
  EXPECT_EQ(same.result, 0);
  EXPECT_EQ(same.expected, digest);
  EXPECT_EQ(same.actual, digest);
  EXPECT_EQ(same.whole, digest);

  std::string changed = content;
  changed[2500] ^= 1;
  const CheckResult other = Check(dir.Write("lib", changed), digest.c_str());
  EXPECT_EQ(other.result, 1);
  EXPECT_EQ(other.expected, digest);
  EXPECT_EQ(other.actual, SystemMd5(path));
  EXPECT_EQ(other.actual, other.whole);
}

TEST(CheckFileInternalCRC32, WholeOutputMayBeAbsent) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");
  char expected[kDigestTextSize], actual[kDigestTextSize];
  EXPECT_EQ(CheckFileAgainstDigest(path.c_str(), kDigest, expected, actual, nullptr), 1);
  EXPECT_EQ(std::string(actual), Md5Of("abc"));
}

// ---- WriteFileInternalCRC32 / SetupFileInternalCRC32 --------------------------

constexpr const char *kMarker = "CRC-MARK=";

// The file's built-in CRC text checked the way an outside checker does:
// the 8 digits read, replaced by '0', and the CRC-32 of the file (zlib) compared.
bool BuiltInCrcVerifies(const std::string &file, const char *marker) {
  const char *at = FindMarker(file.size(), marker, file.data());
  if (at == nullptr) return false;
  const std::size_t digits = static_cast<std::size_t>(at - file.data()) + std::strlen(marker);
  if (digits + 9 > file.size() || file[digits + 8] != '\0') return false;
  const std::string hex = file.substr(digits, 8);
  if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
  std::string zeroed = file;
  zeroed.replace(digits, 8, "00000000");
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(zeroed.data()), static_cast<uInt>(zeroed.size()));
  return std::strtoul(hex.c_str(), nullptr, 16) == crc;
}

TEST(SetupFileInternalCRC32, StampsAVerifiableTextAndKeepsTheRest) {
  TempDir dir;
  struct Case {
    std::size_t before, after;  // bytes before the marker and behind its 9 bytes
  } cases[] = {{0, 100}, {100, 200}, {100, 0}, {5, 30}, {300, 63}, {1000, 1}};
  for (const Case &c : cases) {
    const std::string head = RandomBytes(c.before, 11), tail = RandomBytes(c.after, 12);
    const std::string content = head + kMarker + "XXXXXXXX?" + tail;
    const std::string path = dir.Write("lib", content);
    ASSERT_EQ(WriteFileInternalCRC32(path.c_str(), kMarker), 0) << c.before << "/" << c.after;
    const std::string stamped = ReadFile(path);
    ASSERT_EQ(stamped.size(), content.size()) << "the file keeps its size";
    EXPECT_TRUE(BuiltInCrcVerifies(stamped, kMarker)) << c.before << "/" << c.after;
    const std::size_t digits = c.before + std::strlen(kMarker);
    EXPECT_EQ(stamped.substr(0, digits), content.substr(0, digits));
    EXPECT_EQ(stamped.substr(digits + 9), content.substr(digits + 9));
  }
}

TEST(SetupFileInternalCRC32, RefusesWhatItCannotStampSafely) {
  TempDir dir;
  const std::string noRoom = std::string(30, 'a') + kMarker + "1234567";  // 8 bytes behind: no zero byte fits
  struct Case {
    const char *name;
    std::string content;
  } cases[] = {
      {"short", std::string(kMarker) + "000000000"},   // 18 bytes: below 20
      {"nomarker", std::string(200, 'x')},
      {"noroom", noRoom},
      {"atend", std::string(40, 'a') + kMarker},
  };
  for (const Case &c : cases) {
    const std::string path = dir.Write(c.name, c.content);
    EXPECT_EQ(WriteFileInternalCRC32(path.c_str(), kMarker), -1) << c.name;
    EXPECT_EQ(ReadFile(path), c.content) << c.name << " must stay untouched";
  }
  EXPECT_EQ(WriteFileInternalCRC32((dir / "missing").c_str(), kMarker), -1);
  EXPECT_EQ(ReadFile(dir / "missing"), "<missing>");
}

TEST(SetupFileInternalCRC32, StampingTwiceGivesTheSameText) {
  TempDir dir;
  const std::string path = dir.Write("lib", std::string(50, 'q') + kMarker + "00000000" + '\0' + "end");
  ASSERT_EQ(WriteFileInternalCRC32(path.c_str(), kMarker), 0);
  const std::string once = ReadFile(path);
  ASSERT_EQ(WriteFileInternalCRC32(path.c_str(), kMarker), 0);
  EXPECT_EQ(ReadFile(path), once);
}

}  // namespace

namespace {

// The two operations bound to the program's expected digest use it as the marker.
TEST(ExpectedDigestOperations, UseTheProgramsDigestAsMarker) {
  ASSERT_EQ(std::strlen(ExpectedDigest), 32u);
  TempDir dir;
  const std::string before = std::string(40, 'p') + ExpectedDigest + "00000000" + '\0' + std::string(80, 's');
  const std::string path = dir.Write("f", before);
  ASSERT_EQ(SetupFileInternalCRC32(path.c_str()), 0);
  const std::string stamped = ReadFile(path);
  EXPECT_NE(stamped, before);
  EXPECT_TRUE(BuiltInCrcVerifies(stamped, ExpectedDigest));

  // The check hashes the stamped digits as '0': the file as it was before stamping.
  char expected[kDigestTextSize], actual[kDigestTextSize], whole[kDigestTextSize];
  EXPECT_EQ(CheckFileInternalCRC32(path.c_str(), expected, actual, whole), 1);
  EXPECT_STREQ(expected, ExpectedDigest);
  EXPECT_EQ(std::string(actual), Md5Of(before));
  EXPECT_EQ(std::string(whole), Md5Of(stamped));
}

}  // namespace
