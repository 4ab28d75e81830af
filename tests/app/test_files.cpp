// Panel-settings and signal file formats, as pure functions over bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/dosc.h"
#include "app/files.h"
#include "tests/sys/deep_folder.h"

namespace {

std::vector<uint8_t> BytesOf(const DoscRecord &rec)
{
    // Reads the record's own storage as bytes, so the vector is an exact image of all sizeof rec
    // bytes, padding included; this is what lets the round trip below be checked with memcmp.
    const auto *p = reinterpret_cast<const uint8_t *>(&rec);
    return {p, p + sizeof rec};
}

// A sound image: the default with two found instruments and named channels.
DoscRecord SoundImage()
{
    // Copying DOSC_default means every field not set below keeps its default value, and the first
    // test shows that the defaults pass the check.
    DoscRecord d = DOSC_default;
    // With nFound at 2, only instruments 0 and 1 count as stored;
    // RecordsBeyondTheStoredInstrumentsAreNotExamined relies on this.
    d.nFound = 2;
    for (int i = 0; i < 2; ++i) {
        InstrumentRec &r = d.instruments[i];
        // Bounding snprintf by sizeof keeps every name terminated inside its buffer; the
        // "unterminated" damages work by overwriting that terminator with memset. The instrument
        // with i = 0 gets slot 2, and the one with i = 1 gets slot 3.
        std::snprintf(r.rsrcName, sizeof r.rsrcName, "VXI0::%d::INSTR", i + 2);
        std::snprintf(r.displayName, sizeof r.displayName, "TELVIK (0,0,%d)", i + 2);
        r.slot = static_cast<int16_t>(i + 2);
        r.isOpen = 1;
        r.ramK = 1024;
        // Every channel of every input of the instrument gets the same range, impedance, 24-bit
        // colour and name. The range of 7 is checked again after OscImageDropLinks to show that
        // settings survive it.
        for (auto &input : d.channels[i])
            for (ChannelRec &c : input) {
                c.range = 7;
                c.impedance = 1;
                c.colour = 0xFF0000;
                std::snprintf(c.name, sizeof c.name, "OB1 (0,0,%d)", i + 2);
            }
    }
    return d;
}

TEST(OscImage, DefaultAndSoundImagesPassInBothEditions)
{
    // The second argument picks the edition. TechnologicalModeIsRefusedOnlyByTheOperatorEdition
    // shows that 0 refuses mode 2 and 1 accepts it. A null result means no fault was found.
    EXPECT_EQ(OscImageFault(DOSC_default, 1), nullptr);
    EXPECT_EQ(OscImageFault(DOSC_default, 0), nullptr);
    EXPECT_EQ(OscImageFault(SoundImage(), 1), nullptr);
    EXPECT_EQ(OscImageFault(SoundImage(), 0), nullptr);
}

// Each damaged field is caught on its own.
struct Damage {
    // Label streamed into the failure message when a damage is not caught.
    const char *what;
    void (*apply)(DoscRecord &);
};

// Each entry changes exactly one field of a sound image, so a refusal can be tied to that field.
// Where ValuesAtTheirLimitsPass covers the same field, the damage sits just past an accepted
// value. For example, dt of 1e-12 and 1.0 pass while 1e-13 and 1.5 fail, and genHigh of 50 passes
// while 1e300 fails.
const Damage kDamages[] = {
    {"mode below 0", [](DoscRecord &d) { d.mode = -1; }},
    {"mode above 3", [](DoscRecord &d) { d.mode = 4; }},
    {"chanMode", [](DoscRecord &d) { d.chanMode = 3; }},
    {"irqMode", [](DoscRecord &d) { d.irqMode = 7; }},
    {"npoints not a multiple of 1024", [](DoscRecord &d) { d.npoints[3] = 1000; }},
    {"npoints negative", [](DoscRecord &d) { d.npoints[0] = -1024; }},
    {"npoints huge", [](DoscRecord &d) { d.npoints[5] = 1024 * 1024 * 1024; }},
    {"pretrig not a multiple of 16", [](DoscRecord &d) { d.pretrig[1] = 33; }},
    {"dt zero", [](DoscRecord &d) { d.dt[0] = 0.0; }},
    {"dt NaN", [](DoscRecord &d) { d.dt[2] = std::nan(""); }},
    {"trigLevel infinite", [](DoscRecord &d) { d.trigLevel = INFINITY; }},
    {"trigSource channel beyond 40", [](DoscRecord &d) { d.trigSource = 40; }},
    {"trigSource TTL beyond 7", [](DoscRecord &d) { d.trigSource = 508; }},
    {"trigSource unknown class", [](DoscRecord &d) { d.trigSource = 300; }},
    {"syncLine", [](DoscRecord &d) { d.syncLine = 58; }},
    {"slope", [](DoscRecord &d) { d.slope = 2; }},
    {"trigFilter", [](DoscRecord &d) { d.trigFilter = -1; }},
    {"genSourceIdx", [](DoscRecord &d) { d.genSourceIdx = 12; }},
    {"genForm", [](DoscRecord &d) { d.genForm = 3; }},
    {"activeChannel", [](DoscRecord &d) { d.activeChannel = 40; }},
    {"genPeriod NaN", [](DoscRecord &d) { d.genPeriod = std::nan(""); }},
    {"nFound above 10", [](DoscRecord &d) { d.nFound = 11; }},
    {"nFound negative", [](DoscRecord &d) { d.nFound = -1; }},
    {"nOpen", [](DoscRecord &d) { d.nOpen = 11; }},
    {"nSel", [](DoscRecord &d) { d.nSel = 41; }},
    {"nChan", [](DoscRecord &d) { d.nChan = -3; }},
    {"rsrcName unterminated", [](DoscRecord &d) { std::memset(d.instruments[1].rsrcName, 'A', 256); }},
    {"displayName unterminated", [](DoscRecord &d) { std::memset(d.instruments[0].displayName, 'B', 256); }},
    {"isOpen", [](DoscRecord &d) { d.instruments[0].isOpen = 5; }},
    {"ramK negative", [](DoscRecord &d) { d.instruments[1].ramK = -1; }},
    {"range above 10", [](DoscRecord &d) { d.channels[1][1][0].range = 11; }},
    {"range negative", [](DoscRecord &d) { d.channels[0][0][1].range = -1; }},
    {"coupling", [](DoscRecord &d) { d.channels[0][1][1].coupling = 2; }},
    {"impedance", [](DoscRecord &d) { d.channels[1][0][0].impedance = 9; }},
    {"colour", [](DoscRecord &d) { d.channels[0][0][0].colour = 0x1000000; }},
    {"name unterminated", [](DoscRecord &d) { std::memset(d.channels[1][1][1].name, 'C', 52); }},
    {"offset NaN", [](DoscRecord &d) { d.channels[0][0][0].offset = std::nan(""); }},
    // finite values beyond what any instrument setting can be
    {"x0 -1e300", [](DoscRecord &d) { d.x0 = -1e300; }},
    {"x0 beyond the longest record", [](DoscRecord &d) { d.x0 = 7e7; }},
    {"dt below a picosecond", [](DoscRecord &d) { d.dt[4] = 1e-13; }},
    {"dt above a second", [](DoscRecord &d) { d.dt[1] = 1.5; }},
    {"trigLevel above 50 V", [](DoscRecord &d) { d.trigLevel = 50.5; }},
    {"trigLevel -1e300", [](DoscRecord &d) { d.trigLevel = -1e300; }},
    {"genPeriod negative", [](DoscRecord &d) { d.genPeriod = -1e-6; }},
    {"genPeriod above a second", [](DoscRecord &d) { d.genPeriod = 2.0; }},
    {"genHigh 1e300", [](DoscRecord &d) { d.genHigh = 1e300; }},
    {"genLow -51 V", [](DoscRecord &d) { d.genLow = -51.0; }},
    {"offset 1e300", [](DoscRecord &d) { d.channels[1][0][1].offset = 1e300; }},
    {"display offset 1e300", [](DoscRecord &d) { d.channels[0][1][0].dispOffset = -1e300; }},
    {"display offset infinite", [](DoscRecord &d) { d.channels[1][1][1].dispOffset = INFINITY; }},
};

TEST(OscImage, EveryDamagedFieldIsRefused)
{
    // A fresh sound image for each damage keeps one change from masking or adding to another. Only
    // edition 1 is checked here.
    for (const Damage &damage : kDamages) {
        DoscRecord d = SoundImage();
        damage.apply(d);
        EXPECT_NE(OscImageFault(d, 1), nullptr) << damage.what;
    }
}

// Values at the edges of their physical limits are still loaded.
TEST(OscImage, ValuesAtTheirLimitsPass)
{
    DoscRecord d = SoundImage();
    // -2 × 32767 × 1024 = -67,106,816 is accepted, while an x0 of 7e7 in kDamages is refused.
    d.x0 = -2.0 * INT16_MAX * 1024;
    d.dt[0] = 1e-12;
    d.dt[1] = 1.0;
    d.trigLevel = -50.0;
    d.genPeriod = 1.0;
    d.genHigh = 50.0;
    d.genLow = -50.0;
    d.channels[0][0][0].offset = 50.0;
    d.channels[1][1][1].offset = -50.0;
    // -1,024,000 is accepted as a display offset, while ±1e300 and infinity are refused.
    d.channels[0][1][0].dispOffset = -1024.0 * 1000;
    // Streaming the result into the message shows which field's fault text was returned if this
    // fails.
    EXPECT_EQ(OscImageFault(d, 1), nullptr) << OscImageFault(d, 1);
}

TEST(OscImage, RecordsBeyondTheStoredInstrumentsAreNotExamined)
{
    DoscRecord d = SoundImage();
    // These values would be refused if the check looked at them; they sit in instrument slots past
    // nFound.
    d.channels[5][0][0].range = 99;       // instrument 5 is not stored (nFound 2)
    std::memset(d.instruments[7].rsrcName, 'x', 256);
    EXPECT_EQ(OscImageFault(d, 1), nullptr);
}

TEST(OscImage, TechnologicalModeIsRefusedOnlyByTheOperatorEdition)
{
    DoscRecord d = SoundImage();
    // The same mode gives opposite results in the two editions; mode 3 is then accepted by edition
    // 0 as well.
    d.mode = 2;
    EXPECT_EQ(OscImageFault(d, 1), nullptr);
    EXPECT_NE(OscImageFault(d, 0), nullptr);
    d.mode = 3;
    EXPECT_EQ(OscImageFault(d, 0), nullptr);
}

TEST(OscImage, AcceptsEveryTriggerSourceClass)
{
    // Includes values next to ones refused in kDamages: 39 against 40, and 507 against 508.
    for (int source : {700, 600, 639, 500, 507, 0, 39}) {
        DoscRecord d = SoundImage();
        d.trigSource = source;
        EXPECT_EQ(OscImageFault(d, 1), nullptr) << source;
    }
}

TEST(OscImage, FromBytesTakesExactlyTheRecordSize)
{
    DoscRecord image = SoundImage();
    std::vector<uint8_t> bytes = BytesOf(image);
    DoscRecord back{};
    // Success must reproduce the image byte for byte.
    ASSERT_TRUE(OscImageFromBytes(bytes, back));
    EXPECT_EQ(std::memcmp(&back, &image, sizeof image), 0);

    // One byte short, one byte over, empty and arbitrary sizes are all refused. The output must
    // still equal DOSC_default afterwards, so a refused load never partly overwrites the record.
    for (size_t size : {size_t{0}, size_t{100}, kOscFileSize - 1, kOscFileSize + 1}) {
        std::vector<uint8_t> other(size, 0);
        DoscRecord untouched = DOSC_default;
        EXPECT_FALSE(OscImageFromBytes(other, untouched)) << size;
        EXPECT_EQ(std::memcmp(&untouched, &DOSC_default, sizeof untouched), 0);
    }
}

TEST(OscImage, DropLinksClearsEveryLinkSlotAndHandleButKeepsSettings)
{
    DoscRecord d = SoundImage();
    // Filling each link array with a different non-zero byte makes any slot left uncleared show up
    // as a mismatch.
    std::memset(d.foundList, 0x11, sizeof d.foundList);
    std::memset(d.openList, 0x22, sizeof d.openList);
    std::memset(d.allChannels, 0x33, sizeof d.allChannels);
    std::memset(d.selChannels, 0x44, sizeof d.selChannels);
    d.nOpen = 2;
    d.nSel = 3;
    d.nChan = 8;
    d.instruments[0].session = 77;
    d.instruments[1].koeff = 5;
    d.inputs[1][1].buf[0] = 9;
    d.channels[1][0][1].inp = 1234;
    d.channels[1][0][1].instr = 4321;
    d.channels[0][1][0].plot = 3;
    d.channels[0][1][0].strip = 4;
    d.channels[0][1][0].pulsePanel = 6;
    d.channels[0][1][0].offset = 1.5;
    // Expected afterwards: found and open lists, sessions, koeff, channel lists, counts, input
    // buffers and per-channel handles are zero. nFound and settings such as offset and range are
    // unchanged.
    OscImageDropLinks(d);

    for (int i = 0; i < kMaxInstruments; ++i) {
        EXPECT_EQ(d.foundList[i], 0u);
        EXPECT_EQ(d.openList[i], 0u);
        EXPECT_EQ(d.instruments[i].session, 0u);
        EXPECT_EQ(d.instruments[i].koeff, 0u);
    }
    for (int i = 0; i < kMaxChannels; ++i) {
        EXPECT_EQ(d.allChannels[i], 0u);
        EXPECT_EQ(d.selChannels[i], 0u);
    }
    EXPECT_EQ(d.nOpen, 0);
    EXPECT_EQ(d.nSel, 0);
    EXPECT_EQ(d.nChan, 0);
    // nFound keeps its value even though nOpen, nSel and nChan are cleared.
    EXPECT_EQ(d.nFound, 2);
    EXPECT_EQ(d.inputs[1][1].buf[0], 0u);
    EXPECT_EQ(d.channels[1][0][1].inp, 0u);
    EXPECT_EQ(d.channels[1][0][1].instr, 0u);
    EXPECT_EQ(d.channels[0][1][0].plot, 0);
    EXPECT_EQ(d.channels[0][1][0].strip, 0);
    EXPECT_EQ(d.channels[0][1][0].pulsePanel, 0);
    EXPECT_EQ(d.channels[0][1][0].offset, 1.5);
    EXPECT_EQ(d.channels[0][1][0].range, 7);
}

// --- Signal files -----------------------------------------------------------------

double FromBytes(std::initializer_list<uint8_t> b)
{
    // Unlisted bytes stay zero. memcpy builds the double from bytes without breaking aliasing
    // rules.
    uint8_t raw[8] = {};
    std::copy(b.begin(), b.end(), raw);
    double v;
    std::memcpy(&v, raw, 8);
    return v;
}

TEST(WfmFormat, LineFeedBytesAreStoredAsCarriageReturnLineFeed)
{
    // Four of these eight bytes are 0x0A. Each one gains a 0x0D before it, even one that already
    // follows a 0x0D, so 12 bytes come out.
    const double sample = FromBytes({0x0A, 0x01, 0x0D, 0x0A, 0x0D, 0x02, 0x0A, 0x0A});
    std::vector<uint8_t> encoded = WfmEncode(std::span(&sample, 1));
    const std::vector<uint8_t> expected = {0x0D, 0x0A, 0x01, 0x0D, 0x0D, 0x0A, 0x0D, 0x02,
                                           0x0D, 0x0A, 0x0D, 0x0A};
    EXPECT_EQ(encoded, expected);
}

TEST(WfmFormat, CarriageReturnLineFeedIsReadAsLineFeedAndLoneCarriageReturnStays)
{
    // Decoding turns 0D 0A into 0A and keeps a 0D that is not followed by 0A. The ten bytes
    // therefore become exactly the eight bytes of one sample, and nothing is left for a second.
    const std::vector<uint8_t> file = {0x0D, 0x0A, 0x0D, 0x41, 0x42, 0x0D, 0x0D, 0x0A, 0x43, 0x44};
    double out[2] = {-1, -1};
    ASSERT_EQ(WfmDecode(file, out), 1u);
    EXPECT_EQ(out[0], FromBytes({0x0A, 0x0D, 0x41, 0x42, 0x0D, 0x0A, 0x43, 0x44}));
    EXPECT_EQ(out[1], -1);   // nothing of a partial second sample is stored
}

TEST(WfmFormat, RoundTripOfEveryByteValue)
{
    // 256 doubles whose bytes run through every value, with 0x0A and 0x0D next to each other.
    std::vector<uint8_t> raw;
    // The formula only spreads values across all 256 byte values; its particular numbers carry no
    // meaning.
    for (int i = 0; i < 256 * 8; ++i) raw.push_back(static_cast<uint8_t>((i * 37) ^ (i >> 3)));
    // Planting a 0D 0A pair every 64 bytes makes the encoder meet a carriage return already
    // sitting before a line feed.
    for (size_t i = 0; i + 1 < raw.size(); i += 64) {
        raw[i] = 0x0D;
        raw[i + 1] = 0x0A;
    }
    std::vector<double> samples(raw.size() / 8);
    std::memcpy(samples.data(), raw.data(), raw.size());

    std::vector<uint8_t> encoded = WfmEncode(samples);
    size_t lineFeeds = std::count(raw.begin(), raw.end(), uint8_t{0x0A});
    // The length grows by exactly one byte per line feed in the input, so only 0x0A bytes receive
    // a prefix.
    EXPECT_EQ(encoded.size(), raw.size() + lineFeeds);

    std::vector<double> back(samples.size());
    ASSERT_EQ(WfmDecode(encoded, back), samples.size());
    // Comparing bytes instead of doubles keeps any NaN bit pattern among the samples from failing
    // an equality check.
    EXPECT_EQ(std::memcmp(back.data(), samples.data(), raw.size()), 0);
}

TEST(WfmFormat, DecodeStopsAtTheRoomGiven)
{
    std::vector<double> samples = {1.0, 2.0, 3.0, 4.0};
    std::vector<uint8_t> encoded = WfmEncode(samples);
    // There is room for only two of the four samples. Decoding returns the number of samples
    // written and stops there.
    std::vector<double> out(2, 0.0);
    EXPECT_EQ(WfmDecode(encoded, out), 2u);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
}

// A box names a path whole up to 100 characters with no name over 48; a
// longer one by its first 40 characters, "…" and as many whole folders of its
// end as fit in 60 characters with the name. A name over 48 characters keeps
// its last 47 after a "…". Characters, not bytes: Cyrillic takes two each.
TEST(PathForBox, KeepsTheBeginningAndTheEndWithTheName)
{
    // In the "101 characters" case, the first 40 characters are "/", 32 a's, "/" and 6 b's. The
    // name with its slash takes 35 characters, and adding "/"+b32 would make 68, which is over 60,
    // so only the name follows the "…".
    const std::string a32(32, 'a'), b32(32, 'b');
    const std::string ya32 = Repeat("я", 32), yu32 = Repeat("ю", 32);
    const std::string deep = "/tmp/telvik" + Repeat("/" + std::string(200, 'd'), 15);
    const struct {
        const char *what;
        std::string path, shown;
    } cases[] = {
        {"short path", "/home/оператор/сигналы/канал1.wfm", "/home/оператор/сигналы/канал1.wfm"},
        {"short name alone", "канал1.wfm", "канал1.wfm"},
        {"100 characters", "/" + a32 + "/" + b32 + "/" + std::string(29, 'c') + ".osc",
         "/" + a32 + "/" + b32 + "/" + std::string(29, 'c') + ".osc"},
        {"100 Cyrillic characters", "/" + ya32 + "/" + yu32 + "/" + Repeat("ж", 29) + ".osc",
         "/" + ya32 + "/" + yu32 + "/" + Repeat("ж", 29) + ".osc"},
        {"101 characters", "/" + a32 + "/" + b32 + "/" + std::string(30, 'c') + ".osc",
         "/" + a32 + "/" + std::string(6, 'b') + "…/" + std::string(30, 'c') + ".osc"},
        {"long ASCII", "/home/operator" + Repeat("/measurements", 30) + "/signal.wfm",
         "/home/operator/measurements/measurements…" + Repeat("/measurements", 3) + "/signal.wfm"},
        {"long Cyrillic", "/home/оператор" + Repeat("/измерения", 20) + "/сигнал.wfm",
         "/home/оператор/измерения/измерения/измер…" + Repeat("/измерения", 5) + "/сигнал.wfm"},
        {"255-byte name in a deep folder", deep + "/" + std::string(251, 'n') + ".osc",
         deep.substr(0, 40) + "…/…" + std::string(43, 'n') + ".osc"},
        {"255-byte Cyrillic name in a deep folder", deep + "/" + Repeat("ж", 125) + "1.osc",
         deep.substr(0, 40) + "…/…" + Repeat("ж", 42) + "1.osc"},
        {"long name in a short folder", "/tmp/" + std::string(56, 'n') + ".osc",
         "/tmp/…" + std::string(43, 'n') + ".osc"},
        {"many short folders", Repeat("/a", 400) + "/b.osc", Repeat("/a", 20) + "…" + Repeat("/a", 27) + "/b.osc"},
        {"a long folder beside the name", "/tmp/" + std::string(60, 'd') + "/b.osc",
         "/tmp/" + std::string(35, 'd') + "…/b.osc"},
        {"relative path", Repeat("folder/", 20) + "b.osc",
         Repeat("folder/", 5) + "folde…" + Repeat("/folder", 7) + "/b.osc"},
        {"long name with no slash", std::string(300, 'x') + ".wfm", "…" + std::string(43, 'x') + ".wfm"},
        {"a byte that starts no character is one", "/tmp/" + std::string(120, '\xE0'),
         "/tmp/…" + std::string(47, '\xE0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // SCOPED_TRACE labels any failure with the case it came from.
        EXPECT_EQ(PathForBox(c.path), c.shown);
    }
}

TEST(FileBytes, WriteThenReadAndFailures)
{
    // Files go in a folder under the system temporary path, which is created if absent and removed
    // at the end.
    auto dir = std::filesystem::temp_directory_path() / "telvik_test_files";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "a.bin").string();
    std::vector<uint8_t> data = {1, 2, 3, 0x0A, 5};
    ASSERT_TRUE(ReplaceFile(path, data).ok());
    std::vector<uint8_t> back;
    // A limit of 100 is above the five bytes written, so the whole file is read back.
    ASSERT_TRUE(ReadRegularFile(path, 100, back).ok());
    EXPECT_EQ(back, data);
    // A limit smaller than the file returns success with only the first three bytes, not a
    // failure.
    ASSERT_TRUE(ReadRegularFile(path, 3, back).ok());
    EXPECT_EQ(back.size(), 3u);

    EXPECT_FALSE(ReadRegularFile((dir / "missing.bin").string(), 100, back).ok());
    // Writing into a folder that does not exist must fail, so ReplaceFile is expected not to
    // create folders.
    EXPECT_FALSE(ReplaceFile((dir / "no-such-dir" / "x.bin").string(), data).ok());
    std::filesystem::remove_all(dir);
}

}  // namespace
