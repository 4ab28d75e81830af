// Version records of ELF files.
//
// Our programs and libraries carry a version record (file version,
// description, internal and file name, ...) in the section named
// kVersionSectionName: a sequence of "Key=Value" texts, each ended by a zero
// byte, the sequence ended by an empty text. The build puts it there with the
// CMake function telvik_version_record().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr const char *kVersionSectionName = ".telvik_version";

struct VersionRecord {
  std::vector<std::pair<std::string, std::string>> entries;  // in file order
};

// The contents of the section `name` of the ELF file at `path`; nothing when
// the file cannot be read, is not an ELF file of this machine's byte order,
// or has no such section (or one without contents, or over 1 MiB).
std::optional<std::string> ReadElfSection(const std::string &path, std::string_view name);

// The record of the ELF file at `path`; nothing when the file cannot be read,
// is not an ELF file of this machine's byte order, or has no such section.
std::optional<VersionRecord> ReadElfVersionRecord(const std::string &path);

// The value of the first entry named `key`, or null.
const std::string *FindVersionEntry(const VersionRecord &record, std::string_view key);
