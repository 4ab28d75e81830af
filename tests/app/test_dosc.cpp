// The state record: layout of the default image, the timing slot, the range table,
// the links inside the record and the sample-buffer handles.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "app/dosc.h"
#include "platform/uil/uil.h"

namespace {

template <typename T>
void Put(std::vector<unsigned char> &image, size_t offset, T value)
{
    // memcpy stores the value's bytes in host order at any offset, with no alignment needed.
    std::memcpy(image.data() + offset, &value, sizeof value);
}

class DoscTest : public ::testing::Test {
protected:
    // Buffers are freed before the record is reset. This stops handles stored in the old record
    // from being dropped while their buffers are still held.
    void SetUp() override
    {
        FreeAllSampleBuffers();
        DOSC = DOSC_default;
    }
    void TearDown() override
    {
        FreeAllSampleBuffers();
        DOSC = DOSC_default;
    }
};

// The default image built byte by byte from the layout table: every other byte is 0.
TEST_F(DoscTest, DefaultImageMatchesTheLayoutTableByteForByte)
{
    std::vector<unsigned char> expected(kDoscSize, 0);
    Put<int32_t>(expected, 4, 2);      // chanMode
    Put<int32_t>(expected, 8, 1024);   // maxRamK
    Put<int32_t>(expected, 12, 1);     // irqMode
    // Even slots hold a 16-sample pre-trigger and a 10 ns interval, odd slots 32 samples and 5 ns.
    // All eight slots have 1024-sample records.
    for (int k = 0; k < 8; ++k) {
        Put<int32_t>(expected, 16 + 4 * k, 1024);
        Put<int32_t>(expected, 48 + 4 * k, k % 2 == 0 ? 16 : 32);
        Put<double>(expected, 80 + 8 * k, k % 2 == 0 ? 1e-8 : 5e-9);
    }
    Put<int32_t>(expected, 160, 700);  // trigSource
    Put<int32_t>(expected, 164, 50);   // syncLine

    // The size is checked first so the byte loop cannot read past the record.
    ASSERT_EQ(sizeof(DoscRecord), static_cast<size_t>(kDoscSize));
    // Comparing byte by byte names the first differing offset and also requires every padding byte
    // to be zero.
    const auto *image = reinterpret_cast<const unsigned char *>(&DOSC_default);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(image[i], expected[i]) << "byte " << i;
}

TEST_F(DoscTest, LiveRecordStartsAsTheDefaultImage)
{
    EXPECT_EQ(0, std::memcmp(&DOSC, &DOSC_default, sizeof DOSC));
    EXPECT_EQ(DOSC.nFound, 0);
    EXPECT_EQ(DOSC.nOpen, 0);
    EXPECT_EQ(DOSC.nSel, 0);
    EXPECT_EQ(DOSC.nChan, 0);
    EXPECT_EQ(DOSC.maxRamK, 1024);
}

TEST_F(DoscTest, FieldsLieAtTheirFileOffsets)
{
    // Writes through the fields land at the offsets the file format gives.
    DOSC.instruments[3].session = 0x11223344u;
    DOSC.inputs[4][1].buf[1] = 0x55667788u;
    DOSC.channels[9][1][1].instr = 0x99AABBCCu;
    DOSC.selChannels[39] = 0x01020304u;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&DOSC);
    uint32_t v = 0;
    // Instruments start at 232 with a stride of 540, and the session lies 524 bytes in.
    std::memcpy(&v, bytes + 232 + 3 * 540 + 524, 4);
    EXPECT_EQ(v, 0x11223344u);
    // Inputs start at 5712, two per instrument with a stride of 24. buf[1] lies 20 bytes in.
    std::memcpy(&v, bytes + 5712 + (4 * 2 + 1) * 24 + 20, 4);
    EXPECT_EQ(v, 0x55667788u);
    // Channels start at 6192, four per instrument (two inputs × two subs) with a stride of 192.
    // The link to the instrument lies 156 bytes in.
    std::memcpy(&v, bytes + 6192 + (9 * 4 + 3) * 192 + 156, 4);
    EXPECT_EQ(v, 0x99AABBCCu);
    std::memcpy(&v, bytes + 14032 + 39 * 4, 4);
    EXPECT_EQ(v, 0x01020304u);
}

struct SlotCase {
    int mode, chanMode, slot;
};

TEST_F(DoscTest, TimingSlotFollowsModeAndChannelMode)
{
    // The slot is 2 × mode, plus 1 when the channel mode is not 2. So mode 2 with channel mode 1
    // gives 5. Mode is held to 0..3, so 7 behaves as 3 and −3 as 0, and a channel mode of −5
    // counts as "not 2".
    const SlotCase cases[] = {
        {0, 2, 0}, {0, 0, 1}, {0, 1, 1}, {1, 2, 2}, {2, 2, 4}, {2, 1, 5}, {3, 2, 6}, {3, 0, 7},
        // values only a damaged settings file brings stay inside the tables
        {7, 2, 6}, {-3, 0, 1}, {3, -5, 7},
    };
    for (const SlotCase &c : cases) {
        DOSC.mode = c.mode;
        DOSC.chanMode = c.chanMode;
        EXPECT_EQ(TimeSlot(), c.slot) << "mode " << c.mode << " chanMode " << c.chanMode;
    }
}

TEST_F(DoscTest, RangeTableAndRangeVolts)
{
    const double volts[] = {0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50};
    for (int r = 0; r < kRanges; ++r) {
        EXPECT_DOUBLE_EQ(diapU[r], volts[r]);
        EXPECT_DOUBLE_EQ(RangeVolts(r), volts[r]);
    }
    // Indices outside 0..10 clamp to the first or last range.
    EXPECT_DOUBLE_EQ(RangeVolts(-1), 0.025);
    EXPECT_DOUBLE_EQ(RangeVolts(11), 50);
}

TEST_F(DoscTest, RecordLinksResolveOnlyToRecordsOfTheirKind)
{
    for (int i = 0; i < kMaxInstruments; ++i) {
        DoscRef r = RefOf(&DOSC.instruments[i]);
        // A link is the record's byte offset, so instrument i is at 232 + 540 × i. Each lookup
        // accepts only the exact start of a record of its own kind.
        EXPECT_EQ(r, 232u + 540u * i);
        EXPECT_EQ(InstrumentOf(r), &DOSC.instruments[i]);
        EXPECT_EQ(InputOf(r), nullptr);
        EXPECT_EQ(ChannelOf(r), nullptr);
        EXPECT_EQ(InstrumentPosition(&DOSC.instruments[i]), i);
        for (int in = 0; in < 2; ++in) {
            EXPECT_EQ(InputOf(RefOf(&DOSC.inputs[i][in])), &DOSC.inputs[i][in]);
            for (int sub = 0; sub < 2; ++sub)
                EXPECT_EQ(ChannelOf(RefOf(&DOSC.channels[i][in][sub])), &DOSC.channels[i][in][sub]);
        }
    }
    // What a file from another program holds in the slots: addresses, garbage.
    const DoscRef bad[] = {0, 1, 232 + 1, 232 + 540 * 10, 5712 + 2, 6192 + 191, 0x00401000u, 0xFFFFFFFFu};
    for (DoscRef r : bad) {
        EXPECT_EQ(InstrumentOf(r), nullptr) << r;
        EXPECT_EQ(InputOf(r), nullptr) << r;
        EXPECT_EQ(ChannelOf(r), nullptr) << r;
    }
    EXPECT_EQ(RefOf(static_cast<const ChannelRec *>(nullptr)), 0u);
    EXPECT_EQ(InstrumentPosition(nullptr), -1);
}

TEST_F(DoscTest, ListAccessorsHonourCountsAndRejectForeignSlots)
{
    DOSC.nFound = 2;
    DOSC.foundList[0] = RefOf(&DOSC.instruments[0]);
    // The second slot is within nFound but points at no record, so its lookup yields null rather
    // than a pointer into foreign memory.
    DOSC.foundList[1] = 0x0012FF40u;  // an address written by another program
    DOSC.foundList[2] = RefOf(&DOSC.instruments[2]);
    EXPECT_EQ(FoundInstrument(0), &DOSC.instruments[0]);
    EXPECT_EQ(FoundInstrument(1), nullptr);
    EXPECT_EQ(FoundInstrument(2), nullptr);  // beyond nFound
    EXPECT_EQ(FoundInstrument(-1), nullptr);

    // Even with a count of 1000, SelChannel stops at index 40.
    DOSC.nSel = 1000;  // damaged count
    DOSC.selChannels[39] = RefOf(&DOSC.channels[1][0][1]);
    EXPECT_EQ(SelChannel(39), &DOSC.channels[1][0][1]);
    EXPECT_EQ(SelChannel(40), nullptr);
    DOSC.nOpen = 1;
    DOSC.openList[0] = RefOf(&DOSC.instruments[5]);
    EXPECT_EQ(OpenInstrument(0), &DOSC.instruments[5]);
    DOSC.nChan = 0;
    EXPECT_EQ(AllChannel(0), nullptr);
}

TEST_F(DoscTest, SampleBuffersAreZeroFilledAndFreedOnce)
{
    // A new buffer comes back zero-filled with a nonzero handle. 0 is the "no buffer" value.
    DoscRef a = NewSampleBuffer(2048);
    ASSERT_NE(a, 0u);
    ASSERT_NE(SampleBuffer(a), nullptr);
    EXPECT_EQ(SampleBufferLength(a), 2048u);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(SampleBuffer(a)[i], 0.0);
    EXPECT_EQ(SampleBufferCount(), 1);

    DoscRef slot = a;
    // FreeSampleBuffer clears the variable it is given, so the slot reads 0 afterwards.
    FreeSampleBuffer(slot);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(SampleBuffer(a), nullptr);
    EXPECT_EQ(SampleBufferCount(), 0);
    // Freeing 0 does nothing.
    FreeSampleBuffer(slot);  // an empty slot is no buffer
    DoscRef stale = a;
    // A stale copy of a freed handle frees nothing.
    FreeSampleBuffer(stale);  // a stale handle frees nothing
    EXPECT_EQ(SampleBufferCount(), 0);
}

TEST_F(DoscTest, StaleHandleNeverNamesALaterBuffer)
{
    DoscRef a = NewSampleBuffer(16);
    DoscRef copy = a;
    FreeSampleBuffer(a);
    DoscRef b = NewSampleBuffer(32);  // reuses the table slot
    ASSERT_NE(b, 0u);
    // The reused table slot gets a different handle, so the old copy neither reads nor frees the
    // new 32-sample buffer.
    EXPECT_NE(b, copy);
    EXPECT_EQ(SampleBuffer(copy), nullptr);
    EXPECT_EQ(SampleBufferLength(copy), 0u);
    EXPECT_EQ(SampleBufferLength(b), 32u);
    FreeSampleBuffer(copy);
    EXPECT_NE(SampleBuffer(b), nullptr) << "freeing a stale handle must not free the new buffer";
}

TEST_F(DoscTest, BufferThatCannotBeMadeGivesNoHandle)
{
    int before = SampleBufferCount();
    // The requested length times 8 bytes cannot be allocated. No handle is issued and the count
    // stays unchanged.
    EXPECT_EQ(NewSampleBuffer(std::numeric_limits<size_t>::max() / 4), 0u);
    EXPECT_EQ(SampleBufferCount(), before);
}

// A graph shares a buffer's block: each writable pointer handed out stamps
// the block anew (readers' pointers do not), and a freed buffer's samples
// live on while a plot still holds them.
TEST_F(DoscTest, WritablePointersStampTheSharedBlock)
{
    DoscRef a = NewSampleBuffer(4096);
    std::shared_ptr<const UilSampleBlock> block = SampleBlock(a);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->values.size(), 4096u);
    // A fresh block carries a nonzero stamp. SampleData hands out the same memory read-only and
    // leaves the stamp as it is.
    const uint64_t made = block->stamp;
    EXPECT_NE(made, 0u);
    EXPECT_EQ(SampleData(a), block->values.data());
    EXPECT_EQ(block->stamp, made) << "reading leaves the stamp";
    double *write = SampleBuffer(a);
    EXPECT_EQ(write, block->values.data());
    const uint64_t written = block->stamp;
    EXPECT_GT(written, made);
    write[7] = 1.5;
    SampleBuffer(a);
    EXPECT_GT(block->stamp, written) << "every writable pointer is a new write";
    const std::weak_ptr<const UilSampleBlock> watch = block;
    // Freeing drops the table's hold only. The plot's shared pointer keeps the samples alive until
    // it is reset.
    FreeSampleBuffer(a);
    EXPECT_EQ(SampleBlock(a), nullptr);
    EXPECT_DOUBLE_EQ(block->values[7], 1.5) << "still held by its plot";
    block.reset();
    EXPECT_TRUE(watch.expired()) << "released once nobody shows it";
}

TEST_F(DoscTest, FreeAllReleasesEveryBuffer)
{
    // Forty live buffers confirm the table holds at least that many at once.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(NewSampleBuffer(8), 0u);
    EXPECT_EQ(SampleBufferCount(), 40);
    FreeAllSampleBuffers();
    EXPECT_EQ(SampleBufferCount(), 0);
}

TEST_F(DoscTest, ChannelBufferIsItsInputsSlotForItsSubChannel)
{
    ChannelRec &ch = DOSC.channels[2][1][1];
    // ChannelBuffer follows the input link, then the input's buf[sub]. Each missing step yields
    // null.
    ch.input = 1;
    ch.sub = 1;
    EXPECT_EQ(ChannelBuffer(&ch), nullptr);  // not linked
    ch.inp = RefOf(&DOSC.inputs[2][1]);
    EXPECT_EQ(ChannelBuffer(&ch), nullptr);  // no buffer
    DOSC.inputs[2][1].buf[1] = NewSampleBuffer(100);
    EXPECT_EQ(ChannelBuffer(&ch), SampleBuffer(DOSC.inputs[2][1].buf[1]));
    EXPECT_EQ(ChannelBufferLength(&ch), 100u);
    // A sub outside the input's two slots yields null and a length of 0.
    ch.sub = 7;  // damaged
    EXPECT_EQ(ChannelBuffer(&ch), nullptr);
    EXPECT_EQ(ChannelBufferLength(&ch), 0u);
}

TEST_F(DoscTest, ExternalBlocksHaveStableHandles)
{
    int x = 0, y = 0;
    // External pointers are registered in a table. The same pointer always maps to the same
    // nonzero handle, null maps to 0, and an unregistered handle resolves to null.
    DoscRef rx = RefOfExternal(&x);
    DoscRef ry = RefOfExternal(&y);
    EXPECT_NE(rx, 0u);
    EXPECT_NE(rx, ry);
    EXPECT_EQ(RefOfExternal(&x), rx);
    EXPECT_EQ(ExternalOf(rx), &x);
    EXPECT_EQ(ExternalOf(ry), &y);
    EXPECT_EQ(RefOfExternal(nullptr), 0u);
    EXPECT_EQ(ExternalOf(0), nullptr);
    EXPECT_EQ(ExternalOf(1), nullptr);
    EXPECT_EQ(ExternalOf(0x0012FF40u), nullptr);
}

}  // namespace
