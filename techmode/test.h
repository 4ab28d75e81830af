// The technological mode: the calibration coefficient block of a module and its
// display on the technological channel strips, the calibration measurement and
// DAC search, the calibration procedure, the coefficient edits, the generator
// adjustment on the strip CLBR and the write of the block into the EEPROM.
//
// The block belongs to the driver; the program edits it in place through the
// address the driver handed out when the module was opened. A module without
// that address (the operator edition, or a failed fetch) has nothing shown,
// edited or stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/telvik.h"
#include "platform/zorvex/zorvex.h"

// --- Layout of the coefficient block (little-endian, natural alignment) ------------
struct GenCodes {
    uint16_t offsetCode;   // offset DAC code, 0..4095
    uint16_t plusCode;     // signal DAC code of +range volts, 0..1023
    uint16_t minusCode;    // signal DAC code of -range volts, 0..1023
};

// Coefficients of one input, sub-channel and range; member 0 serves the record's
// own input, member 1 the other input (OB records only).
struct RangeKoeff {
    int16_t Nplus[2];      // gain DAC code
    int16_t No[2];         // zero DAC code
    float kNminus[2];      // negative / positive response ratio
    float Kplus[2];        // zero-DAC codes per volt, positive side
    float Kminus[2];       // zero-DAC codes per volt, negative side, divided by kNminus
    float Kd[2];           // divider coefficient
};

inline constexpr int kGenRangeCount = 6;
inline constexpr int kRangeKoeffCount = 44;

struct KoeffBlock {
    uint8_t reserved0[2];
    uint16_t stampCode;
    char stampDate[9];
    uint8_t reserved13[21];
    GenCodes genCodes[kGenRangeCount];
    uint8_t reserved70[2];
    RangeKoeff rangeKoeff[kRangeKoeffCount];
};
static_assert(sizeof(GenCodes) == 6 && sizeof(RangeKoeff) == 40, "record sizes");
static_assert(offsetof(KoeffBlock, stampCode) == 2 && offsetof(KoeffBlock, stampDate) == 4, "stamp offsets");
static_assert(offsetof(KoeffBlock, genCodes) == ZORVEX_KOEFF_GEN_OFFSET, "generator codes offset");
static_assert(offsetof(KoeffBlock, rangeKoeff) == ZORVEX_KOEFF_RANGE_OFFSET, "range records offset");
static_assert(sizeof(KoeffBlock) == 1832, "the part of the block the program uses");
static_assert(sizeof(KoeffBlock) <= ZORVEX_KOEFF_BLOCK_SIZE, "the driver's block holds it");

// Element of rangeKoeff for input (0, 1), sub-channel (0 OB, 1 CB) and range (0..10).
int RangeKoeffIndex(int input, int sub, int range);

// The block of an instrument, or nullptr when it has none. The driver's block may
// lie at any address: records are copied in and out, never referenced in place.
uint8_t *InstrumentKoeff(const InstrumentRec *rec);
RangeKoeff ReadRangeKoeff(const uint8_t *block, int index);
void WriteRangeKoeff(uint8_t *block, int index, const RangeKoeff &record);
GenCodes ReadGenCodes(const uint8_t *block, int genRange);
void WriteGenCodes(uint8_t *block, int genRange, const GenCodes &codes);

// --- Calibration tables ---------------------------------------------------------------
extern const uint16_t GenRangeOfRange[kRanges];
extern const int16_t CalZeroCode[2];
extern const int16_t CalFullScaleCode[2][kRanges];
extern const double CalDivider[kRanges];

// The divider coefficient a strip's Kd field can show; a calibration giving
// another one is refused.
inline constexpr double kKdMin = 0.9;
inline constexpr double kKdMax = 1.3;

// --- State of the technological mode ----------------------------------------------------
extern int TestStatus;       // last driver status of the technological mode
extern int KoeffSelector;    // pair member the strips show: 0 or 1

// --- Display ----------------------------------------------------------------------------
// Shows the coefficients of selected channel `index` (its current range, member
// KoeffSelector) on its strip. -1 when the channel or its block is missing.
int setKoeff(int index);
// Shows selected channel `index`'s range in `ring` of its technological strip,
// the one range ring left visible, and that range's coefficients.
void ShowStripRange(int index, int ring);
int KoeffCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// --- Calibration ------------------------------------------------------------------------
// One calibration measurement: loads the code pairs (indexed by input number),
// arms, reads 1024 raw codes and their mean of the channel's input (both inputs
// for OB) into mean. 0 or a negative status; -1 as well when the program is
// shutting down or the channel's module session went away while events ran.
int zorvex_Zapusk(ViSession session, short index, int step, int gain, uint16_t zeroCodes[2],
                  uint16_t gainCodes[2], double mean[2], double settle);
// The DAC search on `searched` (zeroCodes or gainCodes). 0 converged; -1 stopped,
// a code left 0..4095 or no recent mean near the target; another negative value a
// driver status or minus the reversals still missing when the budget ran out.
int zorvex_calibrate(ViSession session, short index, short initialStep, uint16_t zeroCodes[2],
                     uint16_t gainCodes[2], uint16_t *searched, double mean[2], int reversals, short target,
                     int budget);
// Calibrates selected channel `index` at its current range with the kind chosen
// in PP_RING. text (256 bytes) receives each step's error text before the step.
// The channel's record changes only when the calibration succeeds.
int zorvex_Calibration(ViSession session, short index, char *text);

// --- Coefficient editing and the calibration kind -----------------------------------------
int KKCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int dNCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int Kp_mCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int CalibrCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);

// --- Generator adjustment on CLBR (first open module) -------------------------------------
int GDiapCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int NastrCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SWKodCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
int SwCalCallback(int panel, int control, int event, void *callbackData, int eventData1, int eventData2);
// Sets the generator back to what strip `panel` shows: its range and the
// adjustment mode that is on, with that mode's code. Nothing without an open
// module or a mode. A calibration run and the re-measurement after a coefficient
// edit, which drive the generator, end with it when they drove this generator.
void GeneratorToStrip(int panel);
// True when the channel belongs to the module whose generator CLBR adjusts
// (the first open module): a calibration or re-measurement of it drives that
// generator; one of another module leaves it as it is.
bool DrivesStripGenerator(const ChannelRec *ch);
// Voltage shown for signal code `code` with a range's scale codes: the voltage
// of at most `digits` decimals nearest the code's own whose conversion to a code
// gives `code` (0 when no voltage gives it).
double GenVoltsOfCode(int code, int plusCode, int minusCode, double rangeVolts, int digits);
// Signal code of a voltage: |U| x (s - 512) / range + 512 toward zero, s the
// plus code for U >= 0, else the minus code; as a 16-bit value.
uint16_t GenCodeOfVolts(double volts, int plusCode, int minusCode, double rangeVolts);

// --- EEPROM -------------------------------------------------------------------------------
int WriteECallback(int toolbar, int position, int event, void *callbackData, int eventData1, int eventData2);
void SetListNew(int ringPanel, int ringControl, int listPanel, int listControl, int count);

extern const UilCallbackEntry kTestCallbacks[];
extern const int kTestCallbackCount;
