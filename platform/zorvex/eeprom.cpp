// The coefficient block of a module: its layout, its factory contents, and
// its EEPROM image file.
#include "platform/zorvex/bench.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/sys/files.h"

namespace zv {

// The Get/Put helpers copy host-order bytes, so the block's little-endian layout holds only on a
// little-endian host; this assertion stops the build anywhere else.
static_assert(std::endian::native == std::endian::little, "the block is little-endian");

namespace {

constexpr int kStampCodeAt = 2;
constexpr int kStampDateAt = 4;
constexpr int kMagicAt = kBlockSize - 8;
constexpr int kCrcAt = kBlockSize - 4;
constexpr char kMagic[4] = {'Z', 'V', 'E', 'E'};
constexpr int kInputPartBegin = ZORVEX_KOEFF_RANGE_OFFSET;
// The 44 range records (2 inputs x 2 sub-channels x 11 ranges) of 40 bytes each end at 72 + 1760 =
// 1832; this end is the upper bound of what a parts-1 store copies.
constexpr int kInputPartEnd = ZORVEX_KOEFF_RANGE_OFFSET + 44 * ZORVEX_KOEFF_RANGE_RECORD_SIZE;

// Bitwise reflected CRC-32 with all-ones start and final inversion, one bit per inner step and no
// table.
uint32_t Crc32(const uint8_t *data, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// memcpy instead of a cast keeps unaligned offsets (for example a float at an odd record position)
// defined behaviour.
template <class T> T Get(const uint8_t *p, size_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

template <class T> void Put(uint8_t *p, size_t at, T v) { std::memcpy(p + at, &v, sizeof v); }

// Records go input-major, then sub-channel, then range; for example input 1, sub 0, range 3 gives
// record (1*2+0)*11+3 = 25 at offset 72 + 25*40 = 1072. No bounds are checked, so callers must
// pass input, sub and range within the block's 44 records.
size_t RecordAt(int input, int sub, int range)
{
    return ZORVEX_KOEFF_RANGE_OFFSET + size_t((input * 2 + sub) * 11 + range) * ZORVEX_KOEFF_RANGE_RECORD_SIZE;
}

// The magic is written before the checksum, so the CRC over bytes [0, kCrcAt) also covers the
// magic.
void Seal(uint8_t *block)
{
    std::memcpy(block + kMagicAt, kMagic, 4);
    Put<uint32_t>(block, kCrcAt, Crc32(block, kCrcAt));
}

// A block counts as sealed only when both the magic and the stored CRC match; either mismatch
// rejects it.
bool Sealed(const uint8_t *block)
{
    return std::memcmp(block + kMagicAt, kMagic, 4) == 0 && Get<uint32_t>(block, kCrcAt) == Crc32(block, kCrcAt);
}

// True when the image file holds a sealed block, exactly. Anything in its
// place that is not a regular file (a named pipe, a device) is present but
// refused without waiting on it.
bool ReadImage(const std::string &path, uint8_t *image, bool *present)
{
    std::vector<uint8_t> bytes;
    const size_t block = kBlockSize;
    FileResult read = ReadRegularFile(path, block + 1, bytes);  // one more shows a longer file
    *present = read.fault != FileFault::Missing;
    // A short file, a file longer than one block, or any read fault leaves the result false; image
    // is written only once the size is exactly right.
    if (!read.ok() || bytes.size() != block) return false;
    std::memcpy(image, bytes.data(), kBlockSize);
    return Sealed(image);
}

}  // namespace

RangeCoeffs ReadRangeCoeffs(const uint8_t *block, int input, int sub, int range)
{
    size_t at = RecordAt(input, sub, range);
    RangeCoeffs c{};
    for (int k = 0; k < 2; ++k) {
        c.nplus[k] = Get<int16_t>(block, at + 0 + 2 * k);
        c.no[k] = Get<int16_t>(block, at + 4 + 2 * k);
        c.kNminus[k] = Get<float>(block, at + 8 + 4 * k);
        c.kplus[k] = Get<float>(block, at + 16 + 4 * k);
        c.kminus[k] = Get<float>(block, at + 24 + 4 * k);
        c.kd[k] = Get<float>(block, at + 32 + 4 * k);
    }
    return c;
}

void WriteRangeCoeffs(uint8_t *block, int input, int sub, int range, const RangeCoeffs &c)
{
    size_t at = RecordAt(input, sub, range);
    for (int k = 0; k < 2; ++k) {
        Put<int16_t>(block, at + 0 + 2 * k, c.nplus[k]);
        Put<int16_t>(block, at + 4 + 2 * k, c.no[k]);
        Put<float>(block, at + 8 + 4 * k, c.kNminus[k]);
        Put<float>(block, at + 16 + 4 * k, c.kplus[k]);
        Put<float>(block, at + 24 + 4 * k, c.kminus[k]);
        Put<float>(block, at + 32 + 4 * k, c.kd[k]);
    }
}

// Generator range g takes six bytes at 34 + 6g, so range 5 ends at byte 70, before the range
// records at 72; range is not bounds-checked.
void ReadGenCodes(const uint8_t *block, int range, uint16_t *offsetCode, uint16_t *plusCode, uint16_t *minusCode)
{
    size_t at = ZORVEX_KOEFF_GEN_OFFSET + size_t(range) * 6;
    *offsetCode = Get<uint16_t>(block, at);
    *plusCode = Get<uint16_t>(block, at + 2);
    *minusCode = Get<uint16_t>(block, at + 4);
}

void WriteGenCodes(uint8_t *block, int range, uint16_t offsetCode, uint16_t plusCode, uint16_t minusCode)
{
    size_t at = ZORVEX_KOEFF_GEN_OFFSET + size_t(range) * 6;
    Put<uint16_t>(block, at, offsetCode);
    Put<uint16_t>(block, at + 2, plusCode);
    Put<uint16_t>(block, at + 4, minusCode);
}

// What the factory stores: the coefficients that make the module's hidden
// paths read true.
void MakeFactoryBlock(Module &m, uint8_t *block)
{
    // Zeroing first leaves every byte the code never writes, including the gap before the range
    // records, at zero before the CRC is taken.
    std::memset(block, 0, kBlockSize);
    Put<uint16_t>(block, 0, 1);  // image format
    Put<uint16_t>(block, kStampCodeAt, 1024);
    // Nine bytes are copied: eight characters and the terminator, filling the char[9] date field.
    std::memcpy(block + kStampDateAt, "01/06/26", 9);
    for (int g = 0; g < kGenRanges; ++g) {
        const GeneratorTruth &t = m.genTruth[g];
        WriteGenCodes(block, g, static_cast<uint16_t>(std::lround(t.offsetCode)),
                      static_cast<uint16_t>(std::lround(t.plusCode)), static_cast<uint16_t>(std::lround(t.minusCode)));
    }
    auto member = [&](int input, int sub, int range, int k, RangeCoeffs &c) {
        const PathTruth &t = m.truth[input][sub][range];
        double span = kFullScaleCode[sub][range] - kZeroCode[sub];
        // Kplus is the code span of the range per volt at the input; the same value goes into both
        // members.
        double kplus = span / (kRangeVolts[range] * kZeroDacSlope[sub]);
        c.nplus[k] = static_cast<int16_t>(std::lround(t.gainCode));
        c.no[k] = static_cast<int16_t>(std::lround(t.zeroCode));
        c.kNminus[k] = static_cast<float>(t.asym);
        c.kplus[k] = static_cast<float>(kplus);
        // Kminus scales Kplus by the inverse square of the path's asymmetry, which is also stored
        // as kNminus.
        c.kminus[k] = static_cast<float>(kplus / (t.asym * t.asym));
        // Kd is 1/(1 + divider); a divider of 0 gives 1.
        c.kd[k] = static_cast<float>(1 / (1 + t.divider));
    };
    for (int i = 0; i < kInputs; ++i)
        for (int s = 0; s < kSubs; ++s)
            for (int r = 0; r < kRanges; ++r) {
                RangeCoeffs c{};
                member(i, s, r, 0, c);
                // On sub-channel 0, member 1 takes the other input's path (1 - i); on sub-channel
                // 1 it takes the record's own input again.
                member(s == 0 ? 1 - i : i, s, r, 1, c);
                WriteRangeCoeffs(block, i, s, r, c);
            }
    // Sealing comes after every field is written, so the CRC covers the final contents.
    Seal(block);
}

// Interface, mainframe logical address and slot all go into the name, so each module position gets
// its own image file in the bench's directory.
std::string EepromPath(const Module &m)
{
    return TheBench().eepromDir + "/telvik-" + std::to_string(m.spec.intf) + "-" + std::to_string(m.spec.mainframeLA) +
           "-" + std::to_string(m.spec.slot) + ".eeprom";
}

void LoadBlockFromEeprom(Module &m, bool *damaged)
{
    std::array<uint8_t, kBlockSize> image{};
    bool present = false;
    *damaged = false;
    if (ReadImage(EepromPath(m), image.data(), &present)) {
        m.block = image;
        return;
    }
    *damaged = present;
    MakeFactoryBlock(m, m.block.data());
}

ViStatus StoreBlockToEeprom(Module &m, int parts)
{
    std::array<uint8_t, kBlockSize> image{};
    bool present = false;
    // Starting from the stored image (or the factory block when that is unreadable) keeps the
    // bytes of any part not selected at their stored values.
    if (!ReadImage(EepromPath(m), image.data(), &present)) MakeFactoryBlock(m, image.data());
    if (parts & 1)
        std::memcpy(image.data() + kInputPartBegin, m.block.data() + kInputPartBegin, kInputPartEnd - kInputPartBegin);
    // Parts bit 2 copies bytes [0, 72): format, stamp, date and the generator codes.
    if (parts & 2) std::memcpy(image.data(), m.block.data(), kInputPartBegin);
    // The merged image is sealed again because the copies above change the bytes the old CRC
    // covered.
    Seal(image.data());

    std::error_code ec;
    // A failure to create the directory is swallowed into ec; it then shows up as a failed
    // ReplaceFile and ZORVEX_ERROR_EEPROM_WRITE.
    std::filesystem::create_directories(TheBench().eepromDir, ec);
    // The old image stays whole until the new one is complete on the disk.
    return ReplaceFile(EepromPath(m), image).ok() ? VI_SUCCESS : ZORVEX_ERROR_EEPROM_WRITE;
}

}  // namespace zv
