#include "ident/MorvlMD5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "ident/crc32.h"
#include "ident/md5lib.h"
#include "platform/sys/elfversion.h"
#include "platform/sys/files.h"

namespace {

// ---- CRC-32 -------------------------------------------------------------

std::uint32_t Crc32Of(const char *bytes, std::size_t n) {
  if (n == 0) return 0;
  return ~Crc32Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char *>(bytes), n);
}

// ---- MD5 over any length --------------------------------------------------

void Md5Text(const char *bytes, std::size_t n, char text[kDigestTextSize]) {
  constexpr std::size_t kChunk = 1u << 30;  // MD5Update takes an unsigned count
  MD5Context ctx;
  MD5Init(&ctx);
  const auto *p = reinterpret_cast<const unsigned char *>(bytes);
  for (; n > kChunk; n -= kChunk, p += kChunk) MD5Update(&ctx, p, kChunk);
  MD5Update(&ctx, p, static_cast<unsigned int>(n));
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  std::memcpy(text, DigestToHex(digest), kDigestTextSize);
}

// Copies at most size - 1 characters and terminates.
void CopyText(char *out, std::size_t size, const char *text) {
  const std::size_t len = strnlen(text, size - 1);
  std::memcpy(out, text, len);
  out[len] = '\0';
}

// ---- whole-file reading ---------------------------------------------------

// Reads a whole file into a zeroed buffer of its size + 8 bytes, so the bytes
// read are always followed by zero bytes. -1 when the file cannot be opened
// or read, or is smaller than minSize (at least 1); -2 when memory runs out.
int ReadWholeFile(const char *path, std::int64_t minSize, std::vector<char> *buffer, std::size_t *n) {
  std::int64_t size = 0;
  if (QueryFile(path, &size) != 1 || size < minSize || size <= 0) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  try {
    buffer->assign(static_cast<std::size_t>(size) + 8, '\0');
  } catch (const std::bad_alloc &) {
    close(fd);
    return -2;
  }
  std::size_t got = 0;
  const auto want = static_cast<std::size_t>(size);
  while (got < want) {
    const ssize_t r = read(fd, buffer->data() + got, want - got);
    if (r < 0) {
      close(fd);
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fd);
  if (got == 0) return -1;
  *n = got;
  return 0;
}

// Replaces with '0' the characters that a base-16 conversion of the text at
// p would consume: leading white space, a sign, a "0x" prefix and the hex
// digits. Nothing is consumed when no digit follows. The text ends at a zero
// byte, which the reading buffer always has.
void ZeroHexRun(char *p) {
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  char *q = p;
  while (isSpace(*q)) ++q;
  if (*q == '+' || *q == '-') ++q;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && isHex(q[2])) q += 2;
  char *digits = q;
  while (isHex(*q)) ++q;
  if (q == digits) return;
  std::memset(p, '0', static_cast<std::size_t>(q - p));
}

// ---- search list ----------------------------------------------------------

struct ListBuilder {
  PathSearch *list;
  std::size_t used = 0;   // bytes of the text block in use
  int count = 0;

  // Adds one directory; false when the table or the text block is full.
  bool Add(const char *dir, std::size_t len) {
    if (count >= kSearchEntries || used + len + 1 > sizeof list->text) return false;
    char *slot = list->text + used;
    std::memcpy(slot, dir, len);
    slot[len] = '\0';
    if (len > 0 && slot[len - 1] == '/') slot[len - 1] = '\0';  // "dir/" is tried as "dir"
    list->entry[count++] = slot;
    used += len + 1;
    return true;
  }
};

// Joins directory and file name into path; false (path empty) when it does not fit.
bool JoinPath(const char *dir, const char *fileName, char *path) {
  const int len = std::snprintf(path, kFilePathSize, "%s/%s", dir, fileName);
  if (len < 0 || len >= kFilePathSize) {
    path[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

const char *DigestToHex(const unsigned char digest[16]) {
  static char text[kDigestTextSize];
  for (int i = 0; i < 16; i += 4)
    std::snprintf(text + 2 * i, 9, "%02x%02x%02x%02x", digest[i], digest[i + 1], digest[i + 2], digest[i + 3]);
  return text;
}

unsigned int Crc32(const unsigned char *bytes, unsigned int count) {
  return Crc32Of(reinterpret_cast<const char *>(bytes), count);
}

const char *FindMarker(std::size_t n, const char *marker, const char *bytes) {
  const std::size_t m = std::strlen(marker);
  if (m == 0 || n <= m) return nullptr;
  const char *p = bytes;
  const char *last = bytes + (n - m - 1);  // the last start that leaves a byte behind the marker
  while (p <= last) {
    p = static_cast<const char *>(std::memchr(p, marker[0], static_cast<std::size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, marker, m) == 0) return p;
    ++p;
  }
  return nullptr;
}

int CheckFileAgainstDigest(const char *path, const char *digest, char *expected, char *actual, char *whole) {
  expected[0] = '\0';
  actual[0] = '\0';
  std::vector<char> buffer;
  std::size_t n = 0;
  if (ReadWholeFile(path, 1, &buffer, &n) != 0) return -1;
  if (whole) Md5Text(buffer.data(), n, whole);
  if (const char *marker = FindMarker(n, digest, buffer.data()))
    ZeroHexRun(buffer.data() + (marker - buffer.data()) + std::strlen(digest));
  CopyText(expected, kDigestTextSize, digest);
  Md5Text(buffer.data(), n, actual);
  return std::strcmp(actual, expected) != 0 ? 1 : 0;
}

int WriteFileInternalCRC32(const char *path, const char *marker) {
  std::vector<char> buffer;
  std::size_t n = 0;
  if (ReadWholeFile(path, 20, &buffer, &n) != 0) return -1;
  const char *found = FindMarker(n, marker, buffer.data());
  if (found == nullptr) return -1;
  const std::size_t start = static_cast<std::size_t>(found - buffer.data());
  const std::size_t digits = start + std::strlen(marker);
  if (digits + 9 > n) return -1;  // the digits and their zero byte must lie inside the file

  char *text = buffer.data() + digits;
  std::memcpy(text, "00000000", 9);
  const std::uint32_t crc = Crc32Of(buffer.data(), n);
  std::snprintf(text, 9, "%08X", static_cast<unsigned int>(crc));

  // Only bytes that were read are written back; the file keeps its size.
  const std::size_t count = start + 64 < n ? start + 64 : n;
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t w = write(fd, buffer.data() + done, count - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  const bool closed = close(fd) == 0;
  return done == count && closed ? 0 : -1;
}

int GetFileCRC32(const char *path, unsigned int *crc) {
  std::vector<char> buffer;
  std::size_t n = 0;
  if (const int r = ReadWholeFile(path, 1, &buffer, &n); r != 0) return r;
  *crc = Crc32Of(buffer.data(), n);
  return 0;
}

int md5verFileInfo(const char *path, char *digest, char *version) {
  std::vector<unsigned char> chunk;
  try {
    chunk.resize(1048576);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  if (digest) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    MD5Context ctx;
    MD5Init(&ctx);
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
      MD5Update(&ctx, chunk.data(), static_cast<unsigned int>(got));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    unsigned char d[16];
    MD5Final(d, &ctx);
    if (failed) return -1;
    CopyText(digest, kDigestTextSize, DigestToHex(d));
  }
  if (version) {
    const auto record = ReadElfVersionRecord(path);
    if (!record) return -1;
    int len = 0;
    if (const std::string *v = FindVersionEntry(*record, "FileVersion")) {
      for (char c : *v) {
        if (len >= kVersionTextSize - 1) break;
        if (c == ' ') continue;
        version[len++] = c == ',' ? '.' : c;
      }
    }
    version[len] = '\0';
  }
  return 0;
}

int GetFInfo(const char *path, char *version, char *date, char *time, char *name) {
  if (version) version[0] = '\0';
  if (date) date[0] = '\0';
  if (time) time[0] = '\0';
  if (name) {
    const char *slash = std::strrchr(path, '/');
    CopyText(name, kFileNameSize, slash ? slash + 1 : path);
  }
  if (date || time) {
    std::tm t{};
    if (FileLastWriteLocal(path, &t)) {
      char text[64];
      if (date) {
        std::snprintf(text, sizeof text, "%02i-%02i-%i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
        CopyText(date, kDateTextSize, text);
      }
      if (time) {
        std::snprintf(text, sizeof text, "%02i:%02i", t.tm_hour, t.tm_min);
        CopyText(time, kTimeTextSize, text);
      }
    }
  }
  if (version) {
    const auto record = ReadElfVersionRecord(path);
    const std::string *v = record ? FindVersionEntry(*record, "FileVersion") : nullptr;
    CopyText(version, kVersionTextSize, v ? v->c_str() : "n/a");
  }
  return 0;
}

PathSearch *FirstPathFname(const char *startDir, const char *fileName, char *path) {
  path[0] = '\0';
  auto *list = new (std::nothrow) PathSearch();
  if (list == nullptr) return nullptr;

  // The start and program directories are single entries even when they hold
  // a ':'; PATH is cut at every ':'. What does not fit is not searched.
  ListBuilder b{list};
  if (startDir && startDir[0] != '\0') b.Add(startDir, std::strlen(startDir));
  const std::string programDir = ProgramDirectory();
  if (!programDir.empty()) b.Add(programDir.data(), programDir.size());
  const std::string searchPath = SearchPathText();
  for (std::size_t pos = 0;;) {
    const std::size_t colon = searchPath.find(':', pos);
    const std::size_t end = colon == std::string::npos ? searchPath.size() : colon;
    if (searchPath.empty() || !b.Add(searchPath.data() + pos, end - pos)) break;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }

  if (list->entry[0] && JoinPath(list->entry[0], fileName, path) && QueryFile(path) == 1) return list;
  if (NextPathFName(list, fileName, path) > 0) return list;
  ClosePathFName(list);
  return nullptr;
}

int NextPathFName(PathSearch *search, const char *fileName, char *path) {
  path[0] = '\0';
  if (search == nullptr) return 0;
  for (int i = 1; i < kSearchEntries && search->entry[i]; ++i) {
    if (search->tried[i]) continue;
    search->tried[i] = true;
    // A directory that cannot be examined counts as not holding the file.
    if (JoinPath(search->entry[i], fileName, path) && QueryFile(path) == 1) return 1;
  }
  return 0;
}

void ClosePathFName(PathSearch *search) { delete search; }
