// Digests, CRC-32, the built-in CRC text and the file information of a file
// that holds the input (an ELF file's version record included).
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_targets.h"

#include "ident/MorvlMD5.h"

#include <cstdlib>
#include <cstring>

namespace {
// A text output must end inside its buffer.
void RequireText(const char *text, size_t size) {
    if (std::memchr(text, 0, size) == nullptr)
        std::abort();
}
}  // namespace

int FuzzFileIdentity(const uint8_t *data, size_t size) {
    const std::string path = WriteScratchFile("fuzz.bin", data, size);
    char digest[kDigestTextSize] = {}, version[kVersionTextSize] = {};
    md5verFileInfo(path.c_str(), digest, version);
    RequireText(digest, sizeof digest);
    RequireText(version, sizeof version);

    char date[kDateTextSize] = {}, time[kTimeTextSize] = {}, name[kFileNameSize] = {};
    GetFInfo(path.c_str(), version, date, time, name);
    RequireText(version, sizeof version);
    RequireText(date, sizeof date);
    RequireText(time, sizeof time);
    RequireText(name, sizeof name);

    unsigned int crc = 0;
    if (GetFileCRC32(path.c_str(), &crc) == 0 && crc != Crc32(data, static_cast<unsigned>(size)))
        std::abort();

    char expected[kDigestTextSize] = {}, actual[kDigestTextSize] = {}, whole[kDigestTextSize] = {};
    CheckFileInternalCRC32(path.c_str(), expected, actual, whole);
    RequireText(expected, sizeof expected);
    RequireText(actual, sizeof actual);
    RequireText(whole, sizeof whole);
    FindMarker(size, "ВстроенныйCRC32=", reinterpret_cast<const char *>(data));
    return 0;
}
