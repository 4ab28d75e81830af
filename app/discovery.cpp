// Instrument discovery and opening.
#include "app/discovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/telvik.h"
#include "platform/visa/visa.h"
#include "platform/zorvex/zorvex.h"
#include "ui/telvik_uir.h"

// VISA search for INSTR resources on any numbered VXI interface.
static const char kFindExpression[] = "?*VXI[0-9]*::?*INSTR";

// Reads the decimal digits just before the first colon: "VXI12::5::INSTR" walks back from the
// colon over 2 and 1 and gives 12. No colon or no digits gives 0, and digits stop being added once
// the value reaches 100000.
int InterfaceOfDescriptor(const char *descriptor)
{
    const char *colon = std::strchr(descriptor, ':');
    if (!colon)
        return 0;
    const char *first = colon;
    while (first > descriptor && first[-1] >= '0' && first[-1] <= '9')
        --first;
    int value = 0;
    for (const char *p = first; p < colon && value < 100000; ++p)
        value = value * 10 + (*p - '0');
    return value;
}

// The status of viGetAttribute is not checked, so a failed read yields 0.
static ViUInt16 ReadAttribute16(ViSession vi, ViAttr attribute)
{
    ViUInt16 value = 0;
    viGetAttribute(vi, attribute, &value);
    return value;
}

static bool IsTelvikModule(ViSession vi, ViUInt16 *modelCode)
{
    // The model code is read only for the maker's modules and is compared under the mask, so its
    // other bits may vary.
    if (ReadAttribute16(vi, VI_ATTR_MANF_ID) != ZORVEX_VXI_MANF_ID)
        return false;
    *modelCode = ReadAttribute16(vi, VI_ATTR_MODEL_CODE);
    return (*modelCode & ZORVEX_VXI_MODEL_MASK) == ZORVEX_VXI_MODEL_CODE;
}

static void RecordModule(ViSession vi, const char *descriptor, ViUInt16 modelCode)
{
    // Takes the next free record, and the caller checks nFound against kMaxInstruments first.
    // Session 0 marks the module as found but not opened.
    int n = DOSC.nFound;
    InstrumentRec *rec = &DOSC.instruments[n];
    std::memset(rec, 0, sizeof *rec);
    rec->modelCode = static_cast<int16_t>(modelCode);
    std::snprintf(rec->rsrcName, sizeof rec->rsrcName, "%s", descriptor);
    rec->intf = static_cast<int16_t>(InterfaceOfDescriptor(descriptor));
    rec->mainframeLA = static_cast<int16_t>(ReadAttribute16(vi, VI_ATTR_MAINFRAME_LA));
    rec->slot = static_cast<int16_t>(ReadAttribute16(vi, VI_ATTR_SLOT));
    char name[256];
    std::snprintf(name, sizeof name, "%s (%u,%u,%u)", "ТЕЛВИК", static_cast<unsigned>(uint16_t(rec->intf)),
                  static_cast<unsigned>(uint16_t(rec->mainframeLA)), static_cast<unsigned>(uint16_t(rec->slot)));
    RecordTextSet(rec->displayName, sizeof rec->displayName, name);
    rec->session = 0;
    rec->index = static_cast<int16_t>(n);
    DOSC.foundList[n] = RefOf(rec);
    InsertListItem(Panels[5], SI_LISTI, -1, name, 0);
    DOSC.nFound = n + 1;
}

// Rebuilds the found list from zero. viFindRsrc yields the count and the first descriptor, and
// viFindNext yields each later one; each resource is opened only to read its attributes. Returns
// 0, or the first negative VISA status, and keeps the modules recorded so far.
int FindInstruments(void)
{
    DOSC.nFound = 0;
    ViSession rm = 0;
    ViStatus st = viOpenDefaultRM(&rm);
    if (st < 0)
        return st;
    ViFindList list = 0;
    ViUInt32 count = 0;
    ViChar descriptor[VI_FIND_BUFLEN] = {};
    st = viFindRsrc(rm, kFindExpression, &list, &count, descriptor);
    if (st < 0) {
        viClose(rm);
        return st;
    }
    for (ViUInt32 m = 1; m <= count; ++m) {
        ViSession vi = 0;
        ViStatus open = viOpen(rm, descriptor, 0, 0, &vi);
        if (open == 0) {
            ViUInt16 modelCode = 0;
            if (IsTelvikModule(vi, &modelCode) && DOSC.nFound < kMaxInstruments)
                RecordModule(vi, descriptor, modelCode);
        }
        // A session opened with a warning is passed over but closed all the same.
        if (open >= 0)
            viClose(vi);
        // After the last descriptor there is nothing more to fetch.
        if (m < count) {
            st = viFindNext(list, descriptor);
            if (st < 0) {
                viClose(list);
                viClose(rm);
                return st;
            }
        }
    }
    viClose(list);
    viClose(rm);
    return 0;
}

// "zorvex_init   <driver text>\n<tail>" for the status of zorvex_init.
static std::string InitMessage(ViSession vi, ViStatus status, const char *tail)
{
    ViChar text[256] = {};
    zorvex_error_message(vi, status, text);
    // Terminated in case the driver filled the whole buffer.
    text[sizeof text - 1] = '\0';
    return std::string("zorvex_init   ") + DriverTextUtf8(text) + "\n" + tail;
}

static void CloseRefused(InstrumentRec *rec)
{
    if (rec->session != 0)
        zorvex_close(rec->session);
    rec->session = 0;
}

// The two listed warnings ask the operator whether to go on; a refusal shows the message again,
// closes the session and returns the warning. Any other negative status is shown, the session is
// closed and that status is returned. After that point, failed queries are only reported: the
// module still counts as open and 0 is returned.
int InitInstrument(InstrumentRec *rec)
{
    rec->isOpen = 0;
    ViSession vi = 0;
    Status = zorvex_init(rec->rsrcName, 1, 1, &vi);
    // Stored even on failure, so CloseRefused can close whatever zorvex_init opened.
    rec->session = vi;
    std::string title = RecordTextUtf8(rec->displayName, sizeof rec->displayName);
    if (Status == ZORVEX_WARN_EEPROM_DEFAULTS || Status == ZORVEX_WARN_FIRMWARE) {
        ViStatus warning = Status;
        std::string message = InitMessage(vi, warning, "Продолжить работу с инструментом?");
        if (ConfirmPopup(title.c_str(), message.c_str()) != 1) {
            MessagePopup(title.c_str(), message.c_str());
            CloseRefused(rec);
            return warning;
        }
    } else if (Status < 0) {
        ViStatus error = Status;
        MessagePopup(title.c_str(), InitMessage(vi, error, "Ошибка инициализации инструмента.").c_str());
        CloseRefused(rec);
        return error;
    }

    // The module is not in the open list yet: the boxes name it by its own record.
    if (TELVIK_TECHNOLOGICAL) {
        ViAddr block = nullptr;
        Status = zorvex_getKoeff(rec->session, &block);
        if (Status < 0) {
            rec->koeff = 0;
            errMsgFor(rec, "zorvex_getKoeff");
        } else {
            rec->koeff = RefOfExternal(block);
        }
    }
    ViInt16 depthK = 0;
    Status = zorvex_SizeRAM_Q(rec->session, &depthK);
    // On failure ramK keeps its value, which is 0 for a freshly recorded module. ReadArmedRecords
    // limits each read to 1024 samples per unit of ramK, or 2048 with a single input.
    if (Status < 0)
        errMsgFor(rec, "zorvex_SizeRAM_Q");
    else
        rec->ramK = depthK;
    Status = zorvex_language_support(rec->session, 1);
    if (Status < 0)
        errMsgFor(rec, "zorvex_language_support");
    rec->isOpen = 1;
    return 0;
}
