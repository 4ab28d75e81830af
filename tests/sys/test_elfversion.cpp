#include "platform/sys/elfversion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/sys/temp_dir.h"

namespace {

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ElfVersionRecord, ReadsTheRecordTheBuildPutInto) {
  const auto record = ReadElfVersionRecord(VERSION_PROBE_PATH);
  ASSERT_TRUE(record.has_value());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FileVersion", "2.5"},         {"ProductVersion", "2.5"},
      {"FileDescription", "probe"},   {"InternalName", "probe_int"},
      {"OriginalFilename", "libsys_version_probe.so"},
      {"ProductName", "TELVIK"},      {"CompanyName", "Q\"uote\\d"},
  };
  EXPECT_EQ(record->entries, expected);
  ASSERT_NE(FindVersionEntry(*record, "InternalName"), nullptr);
  EXPECT_EQ(*FindVersionEntry(*record, "InternalName"), "probe_int");
  EXPECT_EQ(FindVersionEntry(*record, "LegalCopyright"), nullptr);
}

TEST(ElfVersionRecord, NothingForFilesWithoutARecord) {
  TempDir dir;
  const std::string probe = ReadAll(VERSION_PROBE_PATH);
  ASSERT_GT(probe.size(), 256u);

  // The section header table sits at the end; cutting the file loses it.
  std::string noHeaders = probe.substr(0, probe.size() / 2);
  // A section table offset pointing past the end of the file.
  std::string badOffset = probe;
  for (int i = 0; i < 8; ++i) badOffset[0x28 + i] = '\x7f';

  const std::string cases[] = {
      dir / "missing",
      dir.Write("empty", ""),
      dir.Write("text", "FileVersion=1.0\n"),
      dir.Write("elfmagic", "\x7f" "ELF"),
      dir.Write("header", probe.substr(0, 64)),
      dir.Write("cut", noHeaders),
      dir.Write("badoffset", badOffset),
      "/proc/self/exe",  // an ELF file of ours without the section (the test program)
  };
  for (const std::string &path : cases) EXPECT_FALSE(ReadElfVersionRecord(path).has_value()) << path;
}

}  // namespace
