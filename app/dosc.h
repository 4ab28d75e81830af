// The state record DOSC: every setting and every instrument, input and channel
// datum of the program in one record of 14192 bytes. The same bytes are the
// panel-settings file "*.osc", so the layout below is fixed byte for byte
// (little-endian) and checked at compile time.
//
// The layout has no padding: every field lies on its natural boundary, so the
// structs need no packing attribute and their members can be passed by address
// to the UI library and the driver. The static_asserts in this header prove it.
//
// The 4-byte link slots never hold machine addresses. A link to a record inside
// DOSC holds the target's byte offset in DOSC (0 = none); a sample-buffer slot
// holds a handle into the table of sample buffers owned by the program (0 = none).
// The helpers below make and resolve both; a slot read from a file that does
// not name a live target resolves to nullptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct UilSampleBlock;  // platform/uil/uil.h

inline constexpr int kMaxInstruments = 10;
inline constexpr int kMaxChannels = 40;
inline constexpr int kTimingSlots = 8;
inline constexpr int kRanges = 11;
inline constexpr int kDoscSize = 14192;

// A 4-byte link slot: offset of the target inside DOSC, or a buffer handle.
using DoscRef = uint32_t;

struct InstrumentRec {
    int16_t modelCode;          // VISA model code read at discovery
    char rsrcName[256];         // VISA resource descriptor, zero-terminated
    int16_t intf;               // interface number
    int16_t reserved260;
    int16_t mainframeLA;        // logical address of the mainframe
    int16_t slot;               // slot of the module
    char displayName[256];      // "ТЕЛВИК (intf,la,slot)", Windows-1251
    int16_t reserved522;
    uint32_t session;           // driver session; 0 none, 1 listed without a usable session
    int16_t index;              // position in DOSC.instruments
    int16_t isOpen;             // opened by the operator
    DoscRef koeff;              // calibration coefficient block handed out by the driver
    int16_t ramK;               // memory depth in units of 1024 samples
    int16_t reserved538;
};

struct InputState {
    int16_t status;             // ready word: input n is ready when bits (n + 1) are set
    int16_t started;            // armed; also "configured" during a configuration pass
    int16_t isTrigMaster;       // carries the trigger source and is armed last
    uint16_t trigSrcCode;       // trigger source code given to the driver
    uint16_t slope;             // slope given to the driver
    uint16_t lineKind;          // 1 TTL, 2 external
    uint16_t line;              // TTL line number
    int16_t reserved14;
    DoscRef buf[2];             // sample buffers of sub-channels OB and CB
};

struct ChannelRec {
    int32_t initialised;        // strip set up at least once
    int32_t selected;           // chosen in the channel selection
    int32_t input;              // 0 or 1
    int32_t sub;                // 0 OB, 1 CB
    int32_t plot;               // trace handle in the waveform graph
    int32_t reserved20;
    int32_t active;             // the active channel
    int32_t show;               // trace shown
    int32_t redCursorOwner;
    int32_t blueCursorOwner;
    int32_t strip;              // handle of the channel's strip panel
    int32_t reserved44[2];
    int32_t pulsePanel;         // latest pulse-parameter panel
    int32_t colour;             // 0xRRGGBB
    char name[52];              // channel name, Windows-1251, zero-terminated
    int32_t coupling;           // 0 open, 1 closed
    int32_t range;              // index into diapU
    int32_t impedance;          // 0 is 50 Ohm, 1 is 1 MOhm
    int32_t reserved124;
    double offset;              // input offset in volts
    double dispOffset;          // display offset in graph units
    double reserved144;
    DoscRef inp;                // the InputState of the channel's input
    DoscRef instr;              // the InstrumentRec of the channel's instrument
    int32_t reserved160[8];
};

struct DoscRecord {
    int32_t mode;               // 0 real time, 1 stroboscopic, 2 technological, 3 generation
    int32_t chanMode;           // 0 input 1 only, 1 input 2 only, 2 both
    int32_t maxRamK;            // largest memory depth of the open instruments, K samples
    int32_t irqMode;            // 1 completion handler, 0 polling
    int32_t npoints[kTimingSlots];
    int32_t pretrig[kTimingSlots];
    double dt[kTimingSlots];
    double trigLevel;
    double x0;                  // time of the first sample of the last record
    int32_t trigSource;
    int32_t syncLine;
    int32_t slope;
    int32_t trigFilter;
    int32_t genSourceIdx;
    int32_t genForm;
    int32_t activeChannel;
    int32_t reserved188;
    double genPeriod;
    double genHigh;
    double genLow;
    int32_t nFound;
    int32_t nOpen;
    int32_t nSel;
    int32_t nChan;
    InstrumentRec instruments[kMaxInstruments];
    DoscRef foundList[kMaxInstruments];
    DoscRef openList[kMaxInstruments];
    InputState inputs[kMaxInstruments][2];
    ChannelRec channels[kMaxInstruments][2][2];
    DoscRef allChannels[kMaxChannels];
    DoscRef selChannels[kMaxChannels];
};

#define TELVIK_AT(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f " offset")
TELVIK_AT(InstrumentRec, modelCode, 0);
TELVIK_AT(InstrumentRec, rsrcName, 2);
TELVIK_AT(InstrumentRec, intf, 258);
TELVIK_AT(InstrumentRec, reserved260, 260);
TELVIK_AT(InstrumentRec, mainframeLA, 262);
TELVIK_AT(InstrumentRec, slot, 264);
TELVIK_AT(InstrumentRec, displayName, 266);
TELVIK_AT(InstrumentRec, reserved522, 522);
TELVIK_AT(InstrumentRec, session, 524);
TELVIK_AT(InstrumentRec, index, 528);
TELVIK_AT(InstrumentRec, isOpen, 530);
TELVIK_AT(InstrumentRec, koeff, 532);
TELVIK_AT(InstrumentRec, ramK, 536);
TELVIK_AT(InstrumentRec, reserved538, 538);
static_assert(sizeof(InstrumentRec) == 540, "InstrumentRec size");

TELVIK_AT(InputState, status, 0);
TELVIK_AT(InputState, started, 2);
TELVIK_AT(InputState, isTrigMaster, 4);
TELVIK_AT(InputState, trigSrcCode, 6);
TELVIK_AT(InputState, slope, 8);
TELVIK_AT(InputState, lineKind, 10);
TELVIK_AT(InputState, line, 12);
TELVIK_AT(InputState, reserved14, 14);
TELVIK_AT(InputState, buf, 16);
static_assert(offsetof(InputState, buf) + sizeof(DoscRef) == 20, "InputState.buf[1] offset");
static_assert(sizeof(InputState) == 24, "InputState size");

TELVIK_AT(ChannelRec, initialised, 0);
TELVIK_AT(ChannelRec, selected, 4);
TELVIK_AT(ChannelRec, input, 8);
TELVIK_AT(ChannelRec, sub, 12);
TELVIK_AT(ChannelRec, plot, 16);
TELVIK_AT(ChannelRec, reserved20, 20);
TELVIK_AT(ChannelRec, active, 24);
TELVIK_AT(ChannelRec, show, 28);
TELVIK_AT(ChannelRec, redCursorOwner, 32);
TELVIK_AT(ChannelRec, blueCursorOwner, 36);
TELVIK_AT(ChannelRec, strip, 40);
TELVIK_AT(ChannelRec, reserved44, 44);
TELVIK_AT(ChannelRec, pulsePanel, 52);
TELVIK_AT(ChannelRec, colour, 56);
TELVIK_AT(ChannelRec, name, 60);
TELVIK_AT(ChannelRec, coupling, 112);
TELVIK_AT(ChannelRec, range, 116);
TELVIK_AT(ChannelRec, impedance, 120);
TELVIK_AT(ChannelRec, reserved124, 124);
TELVIK_AT(ChannelRec, offset, 128);
TELVIK_AT(ChannelRec, dispOffset, 136);
TELVIK_AT(ChannelRec, reserved144, 144);
TELVIK_AT(ChannelRec, inp, 152);
TELVIK_AT(ChannelRec, instr, 156);
TELVIK_AT(ChannelRec, reserved160, 160);
static_assert(sizeof(ChannelRec) == 192, "ChannelRec size");

TELVIK_AT(DoscRecord, mode, 0);
TELVIK_AT(DoscRecord, chanMode, 4);
TELVIK_AT(DoscRecord, maxRamK, 8);
TELVIK_AT(DoscRecord, irqMode, 12);
TELVIK_AT(DoscRecord, npoints, 16);
TELVIK_AT(DoscRecord, pretrig, 48);
TELVIK_AT(DoscRecord, dt, 80);
TELVIK_AT(DoscRecord, trigLevel, 144);
TELVIK_AT(DoscRecord, x0, 152);
TELVIK_AT(DoscRecord, trigSource, 160);
TELVIK_AT(DoscRecord, syncLine, 164);
TELVIK_AT(DoscRecord, slope, 168);
TELVIK_AT(DoscRecord, trigFilter, 172);
TELVIK_AT(DoscRecord, genSourceIdx, 176);
TELVIK_AT(DoscRecord, genForm, 180);
TELVIK_AT(DoscRecord, activeChannel, 184);
TELVIK_AT(DoscRecord, reserved188, 188);
TELVIK_AT(DoscRecord, genPeriod, 192);
TELVIK_AT(DoscRecord, genHigh, 200);
TELVIK_AT(DoscRecord, genLow, 208);
TELVIK_AT(DoscRecord, nFound, 216);
TELVIK_AT(DoscRecord, nOpen, 220);
TELVIK_AT(DoscRecord, nSel, 224);
TELVIK_AT(DoscRecord, nChan, 228);
TELVIK_AT(DoscRecord, instruments, 232);
TELVIK_AT(DoscRecord, foundList, 5632);
TELVIK_AT(DoscRecord, openList, 5672);
TELVIK_AT(DoscRecord, inputs, 5712);
TELVIK_AT(DoscRecord, channels, 6192);
TELVIK_AT(DoscRecord, allChannels, 13872);
TELVIK_AT(DoscRecord, selChannels, 14032);
static_assert(sizeof(DoscRecord) == kDoscSize, "DOSC size");
#undef TELVIK_AT

// The live record and its default image (also the image DOSC holds at program load).
extern DoscRecord DOSC;
extern const DoscRecord DOSC_default;

// The eleven input ranges in volts, indexed by a channel's range.
extern const double diapU[kRanges];

// Timing slot k = 2 * mode + (1 when chanMode is below 2): index of npoints,
// pretrig and dt. A mode or channel mode outside its range (only a damaged
// settings file brings one) is taken as its nearest valid value, so k is always 0..7.
int TimeSlot(void);

// Volts of a range index; an index outside 0..10 is taken as the nearest valid one.
double RangeVolts(int range);

// The impedance a channel can have on a range: 50 Ohm (0) only up to the 5 V
// range, 1 MOhm (1) above it whatever was asked for.
int ImpedanceOnRange(int impedance, int range);

// --- Links inside the record (offset of the target in DOSC, 0 = none) -------------
DoscRef RefOf(const InstrumentRec *rec);
DoscRef RefOf(const InputState *rec);
DoscRef RefOf(const ChannelRec *rec);
// nullptr unless ref is the offset of a record of that kind in DOSC.
InstrumentRec *InstrumentOf(DoscRef ref);
InputState *InputOf(DoscRef ref);
ChannelRec *ChannelOf(DoscRef ref);

// Shorthands for the lists: nullptr for a position outside the list's count.
InstrumentRec *FoundInstrument(int i);   // foundList[i], i < nFound
InstrumentRec *OpenInstrument(int i);    // openList[i], i < nOpen
ChannelRec *AllChannel(int i);           // allChannels[i], i < nChan
ChannelRec *SelChannel(int i);           // selChannels[i], i < nSel
// Found position of an instrument record (its place in DOSC.instruments), or -1.
int InstrumentPosition(const InstrumentRec *rec);
// The instrument and input state a channel is linked to (nullptr when unlinked).
InstrumentRec *ChannelInstrument(const ChannelRec *ch);
InputState *ChannelInput(const ChannelRec *ch);

// --- Sample buffers owned by the program -------------------------------------------
// A handle is non-zero and never names a buffer again once that buffer is freed,
// so a stale handle (from an old building or a loaded file) resolves to nullptr.
// The writable pointers (SampleBuffer, ChannelBuffer) mark the buffer as changed
// for the graphs that show it: fetch one for every write, and read through the
// const ones, which do not.
DoscRef NewSampleBuffer(size_t samples);        // zero-filled; 0 when it cannot be made
double *SampleBuffer(DoscRef ref);              // nullptr for no live buffer
const double *SampleData(DoscRef ref);          // to read; nullptr for no live buffer
size_t SampleBufferLength(DoscRef ref);         // samples; 0 for no live buffer
void FreeSampleBuffer(DoscRef &ref);            // frees a live buffer and clears the slot
void FreeAllSampleBuffers(void);                // frees every buffer (slots are not touched)
int SampleBufferCount(void);                    // live buffers
// The buffer of a channel: its input state's slot for its sub-channel.
double *ChannelBuffer(const ChannelRec *ch);
const double *ChannelSamples(const ChannelRec *ch);
size_t ChannelBufferLength(const ChannelRec *ch);
// The samples as the block a graph plots without copying (null for no live buffer).
std::shared_ptr<const UilSampleBlock> SampleBlock(DoscRef ref);
std::shared_ptr<const UilSampleBlock> ChannelSampleBlock(const ChannelRec *ch);

// --- External blocks (addresses handed out by the driver) --------------------------
// The coefficient slot of an instrument holds a handle to an address the driver owns.
DoscRef RefOfExternal(void *address);           // 0 for nullptr
void *ExternalOf(DoscRef ref);                  // nullptr when the handle names nothing
