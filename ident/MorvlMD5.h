// Identification of files: digests and CRC-32, the built-in CRC text, file
// information (name, version, date) and the search for a file along a start
// directory and the system search path.
#pragma once

#include <cstddef>

inline constexpr int kDigestTextSize = 33;   // 32 lowercase hex digits and a zero byte
inline constexpr int kVersionTextSize = 32;
inline constexpr int kFileNameSize = 128;
inline constexpr int kDateTextSize = 16;
inline constexpr int kTimeTextSize = 8;
inline constexpr int kFilePathSize = 4096;   // buffers that receive a path
inline constexpr int kSearchTextSize = 65536;
inline constexpr int kSearchEntries = 256;

// The digest as 32 lowercase hex digits, in a static buffer that the next call overwrites.
const char *DigestToHex(const unsigned char digest[16]);

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320); 0 for no bytes.
unsigned int Crc32(const unsigned char *bytes, unsigned int count);

// First occurrence of the text `marker` in bytes[0 .. n-1] that does not end
// at the last byte, or null. The bytes may contain zero bytes.
const char *FindMarker(std::size_t n, const char *marker, const char *bytes);

// Compares the MD5 of the file at `path` with `digest`, the 32-digit text that
// is also the marker of a built-in CRC text: the hex run behind an occurrence
// of `digest` in the file is hashed as '0' characters. `expected` and
// `actual` receive digest texts (33 bytes each); `whole` (may be null) the MD5
// of the unchanged file. -1 file missing, unreadable or empty; 0 as expected; 1 differs.
int CheckFileAgainstDigest(const char *path, const char *digest, char *expected, char *actual, char *whole);

// Writes the built-in CRC text behind the first occurrence of `marker` in the
// file: 8 upper-case hex digits of the file's CRC-32, computed with those
// digits all '0', and a zero byte. The file keeps its size. -1 when the file
// cannot be read or written, is shorter than 20 bytes, lacks the marker, or
// has no room for the 9 bytes behind it; 0 written.
int WriteFileInternalCRC32(const char *path, const char *marker);

// The same two operations with the program's expected digest (ExpectedDigest).
int CheckFileInternalCRC32(const char *path, char *expected, char *actual, char *whole);
int SetupFileInternalCRC32(const char *path);

// CRC-32 of the whole file into *crc: 0 done, -1 file missing, unreadable or empty, -2 no memory.
int GetFileCRC32(const char *path, unsigned int *crc);

// MD5 text (33 bytes) and FileVersion text (32 bytes: blanks dropped, ',' as
// '.') of a file; either output may be null. -1 when the file cannot be read
// for the digest or has no version record; 0 done.
int md5verFileInfo(const char *path, char *digest, char *version);

// Identification data of a file; any output may be null. name: the part after
// the last '/' (128 bytes); version: FileVersion or "n/a" (32 bytes); date
// "dd-mm-yyyy" (16 bytes) and time "hh:mm" (8 bytes) of the last write in local
// time, empty when the file's attributes cannot be read. Always 0.
int GetFInfo(const char *path, char *version, char *date, char *time, char *name);

// Search list of FirstPathFname: the start directory, the program's own
// directory and the entries of PATH, at most kSearchEntries of them.
struct PathSearch {
  char text[kSearchTextSize];           // directory texts, each ended by a zero byte
  const char *entry[kSearchEntries];    // in search order; null ends the list
  bool tried[kSearchEntries];           // entries already tried by NextPathFName
};

// Looks for `fileName` in the start directory (may be null or empty), then in
// the program's directory, then along PATH. Found: the list, with the path
// (kFilePathSize bytes) in `path`. Found nowhere: null (nothing to release),
// `path` holding the last path tried.
PathSearch *FirstPathFname(const char *startDir, const char *fileName, char *path);

// Continues the search with the entries no earlier call tried, from entry 1
// on: 1 found (path in `path`), 0 no directory left.
int NextPathFName(PathSearch *search, const char *fileName, char *path);

// Releases a list; null is accepted.
void ClosePathFName(PathSearch *search);
