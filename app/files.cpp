// Panel-settings and signal file formats.
#include "app/files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/sys/cp1251.h"

static_assert(std::endian::native == std::endian::little,
              "the file images are little-endian and are read and written in place");

static bool TextEnds(const char *text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

static bool OneOf01(int v) { return v == 0 || v == 1; }

static bool ValidTrigSource(int v)
{
    return v == 700 || (v >= 600 && v < 600 + kMaxChannels) || (v >= 500 && v <= 507) ||
           (v >= 0 && v < kMaxChannels);
}

static bool ValidSyncLine(int v) { return (v >= 50 && v <= 57) || v == 60; }

// Physical limits of the values a load accepts. Later arithmetic turns them
// into sample indices, DAC codes and pixel positions, so a finite but absurd
// value (x0 = -1e300) must be refused here, not met there.
// Records reach at most both inputs' memory of the deepest module (16-bit K).
static constexpr int64_t kMaxPoints = 2LL * INT16_MAX * 1024;
// Sample intervals: from a picosecond (below any stroboscopic step) to a second.
static constexpr double kMinInterval = 1e-12;
static constexpr double kMaxInterval = 1.0;
// The first sample lies within the longest record at the slowest rate.
static constexpr double kMaxFirstSampleTime = kMaxPoints * kMaxInterval;
// No voltage the instrument handles exceeds its largest range.
static constexpr double kMaxVolts = 50.0;
// Display offsets in graph units: a thousand times the vertical extent.
static constexpr double kMaxDisplayUnits = 1024.0 * 1000.0;

// False for NaN, infinities and values beyond +-limit.
static bool Within(double v, double limit) { return std::fabs(v) <= limit; }

static const char *TimingFault(const DoscRecord &d)
{
    for (int k = 0; k < kTimingSlots; ++k) {
        if (d.npoints[k] < 0 || d.npoints[k] > kMaxPoints || d.npoints[k] % 1024 != 0)
            return "npoints";
        if (d.pretrig[k] < 0 || d.pretrig[k] > kMaxPoints || d.pretrig[k] % 16 != 0)
            return "pretrig";
        if (!(d.dt[k] >= kMinInterval && d.dt[k] <= kMaxInterval))
            return "dt";
    }
    return nullptr;
}

static const char *GeneratorFault(const DoscRecord &d)
{
    if (!(d.genPeriod >= 0.0 && d.genPeriod <= kMaxInterval)) return "genPeriod";
    if (!Within(d.genHigh, kMaxVolts) || !Within(d.genLow, kMaxVolts)) return "generator levels";
    return nullptr;
}

static const char *HeaderFault(const DoscRecord &d, int technological)
{
    if (d.mode < 0 || d.mode > 3) return "mode";
    if (d.mode == 2 && !technological) return "mode (technological)";
    if (d.chanMode < 0 || d.chanMode > 2) return "chanMode";
    if (!OneOf01(d.irqMode)) return "irqMode";
    if (const char *fault = TimingFault(d)) return fault;
    if (!Within(d.trigLevel, kMaxVolts)) return "trigLevel";
    if (!Within(d.x0, kMaxFirstSampleTime)) return "x0";
    if (!ValidTrigSource(d.trigSource)) return "trigSource";
    if (!ValidSyncLine(d.syncLine)) return "syncLine";
    if (!OneOf01(d.slope)) return "slope";
    if (!OneOf01(d.trigFilter)) return "trigFilter";
    if (d.genSourceIdx < 0 || d.genSourceIdx >= 2 + kMaxInstruments) return "genSourceIdx";
    if (d.genForm != 0 && d.genForm != 1 && d.genForm != 2 && d.genForm != 4) return "genForm";
    if (d.activeChannel < 0 || d.activeChannel >= kMaxChannels) return "activeChannel";
    if (const char *fault = GeneratorFault(d)) return fault;
    if (d.nFound < 0 || d.nFound > kMaxInstruments) return "nFound";
    if (d.nOpen < 0 || d.nOpen > kMaxInstruments) return "nOpen";
    if (d.nSel < 0 || d.nSel > kMaxChannels) return "nSel";
    if (d.nChan < 0 || d.nChan > kMaxChannels) return "nChan";
    return nullptr;
}

static const char *ChannelFault(const ChannelRec &c)
{
    if (c.range < 0 || c.range >= kRanges) return "channel range";
    if (!OneOf01(c.coupling)) return "channel coupling";
    if (!OneOf01(c.impedance)) return "channel impedance";
    if (c.colour < 0 || c.colour > 0xFFFFFF) return "channel colour";
    if (!TextEnds(c.name, sizeof c.name)) return "channel name";
    if (!Within(c.offset, kMaxVolts)) return "channel offset";
    if (!Within(c.dispOffset, kMaxDisplayUnits)) return "channel display offset";
    return nullptr;
}

// The records a load takes from the file: the stored instruments and their channels.
static const char *InstrumentFault(const DoscRecord &d, int i)
{
    const InstrumentRec &r = d.instruments[i];
    if (!TextEnds(r.rsrcName, sizeof r.rsrcName)) return "instrument rsrcName";
    if (!TextEnds(r.displayName, sizeof r.displayName)) return "instrument displayName";
    if (!OneOf01(r.isOpen)) return "instrument isOpen";
    if (r.ramK < 0) return "instrument ramK";
    for (int in = 0; in < 2; ++in)
        for (int sub = 0; sub < 2; ++sub)
            if (const char *fault = ChannelFault(d.channels[i][in][sub])) return fault;
    return nullptr;
}

const char *OscImageFault(const DoscRecord &image, int technological)
{
    if (const char *fault = HeaderFault(image, technological)) return fault;
    for (int i = 0; i < image.nFound; ++i)
        if (const char *fault = InstrumentFault(image, i)) return fault;
    return nullptr;
}

void OscImageDropLinks(DoscRecord &image)
{
    std::memset(image.foundList, 0, sizeof image.foundList);
    std::memset(image.openList, 0, sizeof image.openList);
    std::memset(image.allChannels, 0, sizeof image.allChannels);
    std::memset(image.selChannels, 0, sizeof image.selChannels);
    image.nOpen = image.nSel = image.nChan = 0;
    for (InstrumentRec &r : image.instruments) {
        r.session = 0;
        r.koeff = 0;
    }
    for (auto &pair : image.inputs)
        for (InputState &s : pair) s.buf[0] = s.buf[1] = 0;
    for (auto &instr : image.channels)
        for (auto &input : instr)
            for (ChannelRec &c : input) {
                c.inp = c.instr = 0;
                c.plot = c.strip = c.pulsePanel = 0;
            }
}

bool OscImageFromBytes(std::span<const uint8_t> bytes, DoscRecord &image)
{
    if (bytes.size() != kOscFileSize) return false;
    std::memcpy(&image, bytes.data(), kOscFileSize);
    return true;
}

std::vector<uint8_t> WfmEncode(std::span<const double> samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 8 + samples.size() / 4);
    const auto *raw = reinterpret_cast<const uint8_t *>(samples.data());
    for (size_t i = 0; i < samples.size_bytes(); ++i) {
        if (raw[i] == 0x0A) out.push_back(0x0D);
        out.push_back(raw[i]);
    }
    return out;
}

size_t WfmDecode(std::span<const uint8_t> bytes, std::span<double> out)
{
    auto *raw = reinterpret_cast<uint8_t *>(out.data());
    const size_t room = out.size_bytes();
    size_t n = 0;
    uint8_t sample[8];
    size_t inSample = 0;
    for (size_t i = 0; i < bytes.size() && n < room; ++i) {
        uint8_t b = bytes[i];
        if (b == 0x0D && i + 1 < bytes.size() && bytes[i + 1] == 0x0A) {
            b = 0x0A;
            ++i;
        }
        sample[inSample++] = b;
        if (inSample == 8) {
            std::memcpy(raw + n, sample, 8);
            n += 8;
            inSample = 0;
        }
    }
    return n / 8;
}

// Bytes the data holds once every 0x0D 0x0A is read back as 0x0A.
static size_t WfmDecodedSize(std::span<const uint8_t> bytes)
{
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0x0D && bytes[i + 1] == 0x0A) {
            ++pairs;
            ++i;
        }
    return bytes.size() - pairs;
}

WfmFault WfmLoad(std::span<const uint8_t> bytes, bool complete, std::span<double> out)
{
    if (complete && bytes.empty()) return WfmFault::Empty;
    if (complete && WfmDecodedSize(bytes) % 8 != 0) return WfmFault::PartialSample;
    // Decoded aside first, so that a refused file leaves out as it was.
    std::vector<double> loaded(out.size(), 0.0);
    const size_t count = WfmDecode(bytes, loaded);
    if (!std::all_of(loaded.begin(), loaded.begin() + static_cast<std::ptrdiff_t>(count),
                     [](double v) { return std::isfinite(v); }))
        return WfmFault::NotFinite;
    std::copy(loaded.begin(), loaded.end(), out.begin());
    return WfmFault::None;
}

std::string FileFaultText(const FileResult &result)
{
    switch (result.fault) {
    case FileFault::None: return {};
    case FileFault::Missing: return "Нет такого файла или папки.";
    case FileFault::NoPermission: return "Нет прав доступа.";
    case FileFault::IsFolder: return "Это папка, а не файл.";
    case FileFault::NotRegular: return "Это не обычный файл (устройство, канал или сокет).";
    case FileFault::NoSpace: return "Нет места на диске.";
    case FileFault::TooLarge: return "Файл превышает допустимый размер.";
    case FileFault::ChangedSize: return "Размер файла изменился во время чтения.";
    case FileFault::NameTooLong: return "Слишком длинное имя файла.";
    case FileFault::PathTooLong: return "Слишком длинный путь к файлу.";
    case FileFault::Other: break;
    }
    if (result.error == EIO) return "Ошибка ввода-вывода.";
    return "Системная ошибка (код " + std::to_string(result.error) + ").";
}

std::string WfmFaultText(WfmFault fault)
{
    switch (fault) {
    case WfmFault::None: break;
    case WfmFault::Empty: return "Файл пуст.";
    case WfmFault::PartialSample: return "В файле не целое число отсчётов (по 8 байт).";
    case WfmFault::NotFinite: return "Файл содержит значение, не являющееся конечным числом.";
    }
    return {};
}

// A box wraps a path only between its names (after a "/" or a "…"), so the
// longest name shown sets the box's width and the characters its height.
// With the Qt view's font a line is 14 px high and a character about 8 px
// wide, 13 px for the widest capitals: a name of 48 characters keeps the box
// within 680 px, and a path of at most 102 characters within four lines of
// the box's usual 500 px.
static constexpr size_t kBoxPathChars = 100;   // shown whole up to this
static constexpr size_t kBoxHeadChars = 40;    // of the beginning of a longer one
static constexpr size_t kBoxTailChars = 60;    // of its end, the name included
static constexpr size_t kBoxNameChars = 48;    // of one name, its "…" included

// Bytes of the UTF-8 character at i; 1 for a byte that starts none, which
// the box shows as one character of its own.
static size_t CharBytes(std::string_view s, size_t i)
{
    long codePoint = 0;
    return DecodeUtf8(s, i, codePoint);
}

static size_t CharCount(std::string_view s)
{
    size_t count = 0;
    for (size_t i = 0; i < s.size(); i += CharBytes(s, i)) ++count;
    return count;
}

// The first n characters of s.
static std::string_view FirstChars(std::string_view s, size_t n)
{
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) i += CharBytes(s, i);
    return s.substr(0, i);
}

// The last n characters of s.
static std::string_view LastChars(std::string_view s, size_t n)
{
    const size_t count = CharCount(s);
    size_t i = 0;
    for (size_t k = 0; k + n < count; ++k) i += CharBytes(s, i);
    return s.substr(i);
}

// Characters of the longest name between slashes.
static size_t LongestNameChars(std::string_view path)
{
    size_t longest = 0;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        longest = std::max(longest, CharCount(path.substr(start, slash - start)));
        start = slash + 1;
    }
    return longest;
}

// The file's name, or "…" and its end when it is too long for a line.
static std::string NameForBox(std::string_view name)
{
    if (CharCount(name) <= kBoxNameChars) return std::string(name);
    return "…" + std::string(LastChars(name, kBoxNameChars - 1));
}

std::string PathForBox(const std::string &path)
{
    const std::string_view whole(path);
    if (CharCount(whole) <= kBoxPathChars && LongestNameChars(whole) <= kBoxNameChars) return path;
    const size_t slash = whole.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    std::string tail = NameForBox(name);
    if (slash == std::string_view::npos) return tail;
    // A name shown whole takes the folders just above it that fit beside it;
    // the first folder of a relative path stays with the beginning.
    std::string_view rest = whole.substr(0, slash);
    const bool nameWhole = tail.size() == name.size();
    while (nameWhole) {
        const size_t cut = rest.rfind('/');
        if (cut == std::string_view::npos) break;
        const std::string_view folder = rest.substr(cut + 1);
        const size_t chars = CharCount(folder);
        if (chars > kBoxNameChars || chars + 1 + CharCount(tail) > kBoxTailChars) break;
        tail = std::string(folder) + "/" + tail;
        rest = rest.substr(0, cut);
    }
    if (CharCount(rest) <= kBoxHeadChars) return std::string(rest) + "/" + tail;
    return std::string(FirstChars(rest, kBoxHeadChars)) + "…/" + tail;
}
