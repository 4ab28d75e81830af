// The state record, its default image, the range table and the link helpers.
#include "app/dosc.h"

#include "platform/uil/uil.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

// Builds the image that both DOSC_default and DOSC start from. Each even timing slot gets pretrig
// 16 and dt 1e-8, and each odd slot gets 32 and 5e-9. By TimeSlot the odd slots are the
// single-input ones, so mode 0 with chanMode 2 uses slot 0: 1024 points, pretrig 16, dt 1e-8.
static constexpr DoscRecord MakeDefaultImage()
{
    DoscRecord d{};
    d.mode = 0;
    d.chanMode = 2;
    d.maxRamK = 1024;
    d.irqMode = 1;
    for (int k = 0; k < kTimingSlots; ++k) {
        d.npoints[k] = 1024;
        d.pretrig[k] = (k % 2 == 0) ? 16 : 32;
        d.dt[k] = (k % 2 == 0) ? 1e-8 : 5e-9;
    }
    d.trigSource = 700;
    d.syncLine = 50;
    return d;
}

const DoscRecord DOSC_default = MakeDefaultImage();
DoscRecord DOSC = MakeDefaultImage();

const double diapU[kRanges] = {0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50};

int TimeSlot(void)
{
    // Example: mode 1 with chanMode 0 gives 2 * 1 + 1 = 3, and mode 9 from a damaged file is
    // clamped to 3, giving slot 6 or 7.
    int mode = std::clamp(static_cast<int>(DOSC.mode), 0, 3);
    int single = DOSC.chanMode < 2 ? 1 : 0;
    return 2 * mode + single;
}

double RangeVolts(int range)
{
    return diapU[std::clamp(range, 0, kRanges - 1)];
}

int ImpedanceOnRange(int impedance, int range)
{
    constexpr int kLast50OhmRange = 7;   // 5 V
    // Range 8 (10 V) asked for with impedance 0 returns 1; range 7 or below returns the impedance
    // unchanged.
    return range > kLast50OhmRange ? 1 : impedance;
}

// --- Links inside the record --------------------------------------------------------

static DoscRef OffsetIn(const void *p)
{
    // The byte distance from the start of DOSC. RecordAt is the only way back, and it accepts only
    // offsets that start a whole record of one table.
    auto base = reinterpret_cast<const unsigned char *>(&DOSC);
    auto at = reinterpret_cast<const unsigned char *>(p);
    return static_cast<DoscRef>(at - base);
}

// Resolves ref to the record at that offset when it lies in the table [first, first + count)
// of records of size `size` and starts exactly on a record.
static void *RecordAt(DoscRef ref, size_t first, size_t size, size_t count)
{
    // Example for instruments (first 232, size 540, count 10): ref 772 is instruments[1], ref 773
    // fails the modulo, and ref 0 is below first. So 0, the "none" link, never resolves.
    if (ref < first || ref >= first + size * count || (ref - first) % size != 0)
        return nullptr;
    return reinterpret_cast<unsigned char *>(&DOSC) + ref;
}

// A null record gives 0; offset 0 is the mode field, which no table starts at, so 0 cannot name a
// record.
DoscRef RefOf(const InstrumentRec *rec) { return rec ? OffsetIn(rec) : 0; }
DoscRef RefOf(const InputState *rec) { return rec ? OffsetIn(rec) : 0; }
DoscRef RefOf(const ChannelRec *rec) { return rec ? OffsetIn(rec) : 0; }

InstrumentRec *InstrumentOf(DoscRef ref)
{
    return static_cast<InstrumentRec *>(RecordAt(ref, offsetof(DoscRecord, instruments),
                                                 sizeof(InstrumentRec), kMaxInstruments));
}

InputState *InputOf(DoscRef ref)
{
    return static_cast<InputState *>(RecordAt(ref, offsetof(DoscRecord, inputs),
                                              sizeof(InputState), kMaxInstruments * 2));
}

ChannelRec *ChannelOf(DoscRef ref)
{
    return static_cast<ChannelRec *>(RecordAt(ref, offsetof(DoscRecord, channels),
                                              sizeof(ChannelRec), kMaxInstruments * 4));
}

static bool InList(int i, int count, int capacity)
{
    // The index must be below both the count and the array size, so a count larger than the array
    // cannot index past it.
    return i >= 0 && i < count && i < capacity;
}

InstrumentRec *FoundInstrument(int i)
{
    return InList(i, DOSC.nFound, kMaxInstruments) ? InstrumentOf(DOSC.foundList[i]) : nullptr;
}

InstrumentRec *OpenInstrument(int i)
{
    return InList(i, DOSC.nOpen, kMaxInstruments) ? InstrumentOf(DOSC.openList[i]) : nullptr;
}

ChannelRec *AllChannel(int i)
{
    return InList(i, DOSC.nChan, kMaxChannels) ? ChannelOf(DOSC.allChannels[i]) : nullptr;
}

ChannelRec *SelChannel(int i)
{
    return InList(i, DOSC.nSel, kMaxChannels) ? ChannelOf(DOSC.selChannels[i]) : nullptr;
}

int InstrumentPosition(const InstrumentRec *rec)
{
    if (!rec || rec < &DOSC.instruments[0] || rec >= &DOSC.instruments[kMaxInstruments])
        return -1;
    return static_cast<int>(rec - &DOSC.instruments[0]);
}

InstrumentRec *ChannelInstrument(const ChannelRec *ch)
{
    return ch ? InstrumentOf(ch->instr) : nullptr;
}

InputState *ChannelInput(const ChannelRec *ch)
{
    return ch ? InputOf(ch->inp) : nullptr;
}

// --- Sample buffers -----------------------------------------------------------------
// Handle layout: low 8 bits the table slot + 1, upper 24 bits the slot's generation,
// which changes every time the slot is reused.

namespace {
// The samples are a block the graph may share: a plot of them keeps the
// block alive after the buffer is freed, and each hand-out of a writable
// pointer stamps the block as changed.
struct OwnedBuffer {
    std::shared_ptr<UilSampleBlock> block;
    uint32_t generation = 0;
    bool live = false;
};
std::vector<OwnedBuffer> g_buffers;
constexpr size_t kMaxBufferSlots = 255;
}  // namespace

static OwnedBuffer *BufferSlot(DoscRef ref)
{
    // Low byte is slot + 1, the rest the generation. Handle 0x305 names g_buffers[4] and is
    // accepted only while that entry is live with generation 3.
    size_t slot = (ref & 0xFFu);
    if (slot == 0 || slot > g_buffers.size())
        return nullptr;
    OwnedBuffer &b = g_buffers[slot - 1];
    if (!b.live || b.generation != (ref >> 8))
        return nullptr;
    return &b;
}

static void Release(OwnedBuffer &b)
{
    b.block.reset();
    b.live = false;
}

DoscRef NewSampleBuffer(size_t samples)
{
    size_t slot = 0;
    // The first entry that is not live is reused, and the table grows by one only when all are
    // live. The cap of 255 keeps slot + 1 within the low byte.
    while (slot < g_buffers.size() && g_buffers[slot].live)
        ++slot;
    if (slot == kMaxBufferSlots)
        return 0;
    if (slot == g_buffers.size())
        g_buffers.emplace_back();
    OwnedBuffer &b = g_buffers[slot];
    // On a failed allocation, or a size beyond what a vector can hold, 0 is returned. The entry
    // stays not live, so a later call can reuse it.
    try {
        auto block = std::make_shared<UilSampleBlock>();
        block->values.assign(samples, 0.0);
        UilSamplesChanged(*block);
        b.block = std::move(block);
    } catch (const std::bad_alloc &) {
        b.block.reset();
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    // The generation changes on each reuse, so handles to the slot's earlier buffers fail the
    // comparison in BufferSlot. It wraps within 24 bits and skips 0. The first use of slot 0 gives
    // handle 0x101.
    b.generation = (b.generation + 1) & 0xFFFFFFu;
    if (b.generation == 0)
        b.generation = 1;
    b.live = true;
    return (b.generation << 8) | static_cast<uint32_t>(slot + 1);
}

double *SampleBuffer(DoscRef ref)
{
    OwnedBuffer *b = BufferSlot(ref);
    if (!b)
        return nullptr;
    // Only the writable pointer stamps the block; SampleData, SampleBlock and SampleBufferLength
    // do not.
    UilSamplesChanged(*b->block);
    return b->block->values.data();
}

const double *SampleData(DoscRef ref)
{
    OwnedBuffer *b = BufferSlot(ref);
    return b ? b->block->values.data() : nullptr;
}

std::shared_ptr<const UilSampleBlock> SampleBlock(DoscRef ref)
{
    OwnedBuffer *b = BufferSlot(ref);
    // The returned pointer shares the block, so a graph holding it keeps the samples after Release
    // drops this table's share.
    return b ? b->block : nullptr;
}

size_t SampleBufferLength(DoscRef ref)
{
    OwnedBuffer *b = BufferSlot(ref);
    return b ? b->block->values.size() : 0;
}

void FreeSampleBuffer(DoscRef &ref)
{
    if (OwnedBuffer *b = BufferSlot(ref))
        Release(*b);
    // The slot is cleared even when it named no live buffer.
    ref = 0;
}

void FreeAllSampleBuffers(void)
{
    // Entries and their generations are kept, so every handle still held in DOSC or elsewhere
    // resolves to nullptr afterwards.
    for (OwnedBuffer &b : g_buffers)
        Release(b);
}

int SampleBufferCount(void)
{
    return static_cast<int>(std::count_if(g_buffers.begin(), g_buffers.end(),
                                          [](const OwnedBuffer &b) { return b.live; }));
}

// The slot of a channel's buffer: its input state's slot for its sub-channel.
static const DoscRef *ChannelSlot(const ChannelRec *ch)
{
    InputState *in = ChannelInput(ch);
    // The sub-channel indexes buf, so it must be 0 or 1. An unlinked channel or another value
    // makes every Channel accessor return nullptr or 0.
    if (!in || ch->sub < 0 || ch->sub > 1)
        return nullptr;
    return &in->buf[ch->sub];
}

double *ChannelBuffer(const ChannelRec *ch)
{
    const DoscRef *slot = ChannelSlot(ch);
    return slot ? SampleBuffer(*slot) : nullptr;
}

const double *ChannelSamples(const ChannelRec *ch)
{
    const DoscRef *slot = ChannelSlot(ch);
    return slot ? SampleData(*slot) : nullptr;
}

std::shared_ptr<const UilSampleBlock> ChannelSampleBlock(const ChannelRec *ch)
{
    const DoscRef *slot = ChannelSlot(ch);
    return slot ? SampleBlock(*slot) : nullptr;
}

size_t ChannelBufferLength(const ChannelRec *ch)
{
    const DoscRef *slot = ChannelSlot(ch);
    return slot ? SampleBufferLength(*slot) : 0;
}

// --- External blocks ------------------------------------------------------------------
// Handles carry a tag in the upper byte so that small numbers from a file do not name one.

namespace {
std::vector<void *> g_external;
constexpr DoscRef kExternalTag = 0x4B000000u;
}  // namespace

DoscRef RefOfExternal(void *address)
{
    if (!address)
        return 0;
    // An address already listed gets its old handle back; entries are never removed. The first
    // address gives 0x4B000001.
    auto it = std::find(g_external.begin(), g_external.end(), address);
    if (it == g_external.end()) {
        g_external.push_back(address);
        it = g_external.end() - 1;
    }
    return kExternalTag | static_cast<DoscRef>(it - g_external.begin() + 1);
}

void *ExternalOf(DoscRef ref)
{
    // Without the tag byte, a small number such as 1 read from a file would resolve to the first
    // listed address.
    if ((ref & 0xFF000000u) != kExternalTag)
        return nullptr;
    size_t i = ref & 0x00FFFFFFu;
    if (i == 0 || i > g_external.size())
        return nullptr;
    return g_external[i - 1];
}
