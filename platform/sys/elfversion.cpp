/*
 * Reads one named section out of an ELF file and parses it as a list of key=value strings.
 * ReadElfSection checks the magic and that the file's byte order is the host's, then picks the 32-
 * or 64-bit header types for ReadSection. That reads the section header table, then the
 * section-name string table, then the content of the first section whose name matches. All reads
 * go through File::ReadAt, and counts and sizes are capped before any buffer is allocated.
 */
#include "platform/sys/elfversion.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Sections larger than this are not version records; refusing them keeps a
// damaged header from making us allocate gigabytes.
constexpr std::uint64_t kMaxSectionSize = 1 << 20;
// Caps the header array allocated from a count read out of the file.
constexpr std::uint64_t kMaxSectionCount = 1 << 16;

class File {
 public:
  explicit File(const std::string &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  bool ok() const { return fd_ >= 0; }

  // pread may return fewer bytes than asked, so it loops; end of file (0) or an error gives false,
  // so a range reaching past the file fails.
  bool ReadAt(std::uint64_t offset, void *out, std::size_t size) const {
    auto *p = static_cast<char *>(out);
    while (size > 0) {
      const ssize_t n = pread(fd_, p, size, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

template <typename Ehdr, typename Shdr>
std::optional<std::string> ReadSection(const File &file, std::string_view wanted) {
  Ehdr eh;
  // The table is read straight into an array of Shdr, so its entries must have exactly that size.
  if (!file.ReadAt(0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr)) return std::nullopt;

  // Section 0 holds the real count and string-table index when they overflow the header fields.
  Shdr first;
  if (eh.e_shoff == 0 || !file.ReadAt(eh.e_shoff, &first, sizeof first)) return std::nullopt;
  // A zero e_shnum means the count is in section 0's sh_size, and SHN_XINDEX means the name-table
  // index is in its sh_link.
  const std::uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
  const std::uint64_t namesIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
  // namesIndex < count keeps sections[namesIndex] in range.
  if (count == 0 || count > kMaxSectionCount || namesIndex >= count) return std::nullopt;

  std::vector<Shdr> sections(count);
  // With the cap, this read is at most 65536 headers of 64 bytes, 4 MiB, in the 64-bit form.
  if (!file.ReadAt(eh.e_shoff, sections.data(), count * sizeof(Shdr))) return std::nullopt;

  const Shdr &namesHdr = sections[namesIndex];
  // An SHT_NOBITS section has no bytes in the file to read.
  if (namesHdr.sh_type == SHT_NOBITS || namesHdr.sh_size > kMaxSectionSize) return std::nullopt;
  std::string names(namesHdr.sh_size, '\0');
  if (!file.ReadAt(namesHdr.sh_offset, names.data(), names.size())) return std::nullopt;

  for (const Shdr &sh : sections) {
    // A name offset outside the string table is skipped.
    if (sh.sh_name >= names.size()) continue;
    const char *name = names.data() + sh.sh_name;
    // strnlen is bounded by the bytes left, so an unterminated name stops at the table's end;
    // equal length plus memcmp means the whole name matches.
    if (strnlen(name, names.size() - sh.sh_name) != wanted.size() ||
        std::memcmp(name, wanted.data(), wanted.size()) != 0)
      continue;
    // Only the first section with the name is tried; a later one of the same name is never
    // reached.
    if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxSectionSize) return std::nullopt;
    std::string content(sh.sh_size, '\0');
    if (!file.ReadAt(sh.sh_offset, content.data(), content.size())) return std::nullopt;
    return content;
  }
  return std::nullopt;
}

// The first byte in memory of the value 1 is 1 only on a little-endian host.
bool HostIsLittleEndian() {
  const std::uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

VersionRecord ParseRecord(const std::string &content) {
  VersionRecord record;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = content.find('\0', pos);
    const std::string text = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // An empty string ends parsing: in "a=1\0\0b=2" only a=1 is kept.
    if (text.empty()) break;
    const std::size_t eq = text.find('=');
    // Strings without '=' are skipped; the split is at the first '=', so "k=v=w" gives key "k" and
    // value "v=w".
    if (eq != std::string::npos) record.entries.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return record;
}

}  // namespace

std::optional<std::string> ReadElfSection(const std::string &path, std::string_view name) {
  File file(path);
  unsigned char ident[EI_NIDENT];
  if (!file.ok() || !file.ReadAt(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return std::nullopt;
  // Header fields are read raw into host structs, so only files in the host's byte order are
  // accepted.
  const unsigned char hostData = HostIsLittleEndian() ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != hostData) return std::nullopt;

  if (ident[EI_CLASS] == ELFCLASS64) return ReadSection<Elf64_Ehdr, Elf64_Shdr>(file, name);
  if (ident[EI_CLASS] == ELFCLASS32) return ReadSection<Elf32_Ehdr, Elf32_Shdr>(file, name);
  return std::nullopt;
}

std::optional<VersionRecord> ReadElfVersionRecord(const std::string &path) {
  const std::optional<std::string> content = ReadElfSection(path, kVersionSectionName);
  if (!content) return std::nullopt;
  return ParseRecord(*content);
}

// The first entry with the key wins; the pointer stays valid only while `record` lives unchanged.
const std::string *FindVersionEntry(const VersionRecord &record, std::string_view key) {
  for (const auto &[k, v] : record.entries)
    if (k == key) return &v;
  return nullptr;
}
