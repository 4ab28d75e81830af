// The build steps that stamp the library and take its digest: a step that
// cannot do its work must fail the build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/sys/cp1251.h"
#include "tests/ident/ident_test_util.h"

namespace {

// Runs the build tool at IDENT_BUILDTOOL through the shell with its error output discarded. It
// gives the tool's exit code, or -1 when the process did not exit normally.
int RunTool(const std::string &args) {
  const int status = std::system((std::string("'") + IDENT_BUILDTOOL + "' " + args + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file holds the marker in Windows-1251, eight '0' digits, a NUL and "tail", while the marker
// is given to the tool in UTF-8. Stamping must keep the length at 100 + marker + 13 (8 digits,
// NUL, 4 tail bytes) and write eight uppercase hex digits other than all zeros.
TEST(IdentBuildTool, StampsTheMarkerGivenInUtf8AsWindows1251) {
  TempDir dir;
  const std::string marker = Utf8ToCp1251("ВстроенныйCRC32=");
  const std::string path = dir.Write("lib.so", std::string(100, 'a') + marker + "00000000" + '\0' + "tail");
  EXPECT_EQ(RunTool("stamp-crc '" + path + "' 'ВстроенныйCRC32='"), 0);
  const std::string stamped = ReadFile(path);
  // Offset of the eight digits, just past the 100 filler bytes and the encoded marker.
  const std::size_t digits = 100 + marker.size();
  EXPECT_EQ(stamped.size(), 100 + marker.size() + 13);
  EXPECT_EQ(stamped.substr(digits, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(stamped.substr(digits, 8), "00000000");
}

// Each of a file without the marker, a missing file and an unknown step must end with a nonzero
// code.
TEST(IdentBuildTool, FailsWhenItCannotStamp) {
  TempDir dir;
  const std::string path = dir.Write("lib.so", std::string(100, 'a'));
  EXPECT_NE(RunTool("stamp-crc '" + path + "' 'ВстроенныйCRC32='"), 0);
  EXPECT_NE(RunTool("stamp-crc '" + (dir / "missing") + "' 'X='"), 0);
  EXPECT_NE(RunTool("no-such-step a b"), 0);
}

TEST(IdentBuildTool, WritesTheDigestSource) {
  TempDir dir;
  const std::string lib = dir.Write("lib.so", RandomBytes(3000, 9));
  const std::string out = dir / "expected_digest.cpp";
  ASSERT_EQ(RunTool("digest-source '" + lib + "' '" + out + "'"), 0);
  const std::string source = ReadFile(out);
  // The generated source must carry the digest exactly as the system md5sum computes it.
  EXPECT_NE(source.find("const char ExpectedDigest[33] = \"" + SystemMd5(lib) + "\";"), std::string::npos) << source;
  EXPECT_NE(RunTool("digest-source '" + (dir / "missing") + "' '" + out + "'"), 0);
}

}  // namespace
