// Instrument discovery over VISA and the opening of a module through the driver.
#include "tests/app/fixture.h"

#include <string>
#include <vector>

#include "app/discovery.h"
#include "platform/visa/visa_sim.h"
#include "ui/telvik_uir.h"

namespace {

// Starts with an empty bench; each test puts its own modules on it and discovers again.
class DiscoveryTest : public TelvikFixture {
protected:
    // Nothing is placed on the bench, so every test starts with no modules.
    void BuildBench() override {}

    // Resets DOSC to its default and empties the list before searching again. Otherwise the
    // results of start-up would still be there alongside the new ones. Returns the status of
    // FindInstruments.
    int Rediscover()
    {
        DOSC = DOSC_default;
        ClearListCtrl(Si(), SI_LISTI);
        return FindInstruments();
    }
    // A module on interface 0 at the given slot. Its display name then reads "(0,0,slot)".
    static ZorvexSimModuleSpec Module(ViUInt16 slot) { return ZorvexSimTelvik(0, slot); }
    // The display name read as UTF-8 within a 256-byte field.
    static std::string Name(int i) { return RecordTextUtf8(DOSC.instruments[i].displayName, 256); }
};

// The interface number is the run of digits just before the first "::". "VXI12::24::INSTR" gives
// 12, and "GPIB-VXI0" gives 0. No digits ("VXI::") or no colon also give 0.
TEST(DiscoveryDescriptor, InterfaceIsTheDigitRunBeforeTheFirstColon)
{
    struct Case {
        const char *descriptor;
        int intf;
    } cases[] = {
        {"VXI12::24::INSTR", 12}, {"GPIB-VXI0::24::INSTR", 0}, {"VXI0::2::INSTR", 0},
        {"VXI3::7::INSTR", 3},    {"VXI::7::INSTR", 0},        {"no colon", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InterfaceOfDescriptor(c.descriptor), c.intf) << c.descriptor;
}

// Modules are recorded in the order the bench holds them. Each is named from interface, mainframe
// and slot and keeps its descriptor and interface number, with no session and not open.
TEST_F(DiscoveryTest, RecordsModulesInVisaOrderWithTheirIdentity)
{
    ZorvexSimModuleSpec a = Module(5);
    ZorvexSimModuleSpec b = ZorvexSimTelvik(12, 24);
    b.descriptor = "VXI12::24::INSTR";
    ZorvexSimModuleSpec c = Module(7);
    c.descriptor = "GPIB-VXI0::24::INSTR";
    // Both 16-bit fields at 0xFFFF show up in the name as 65535. The interface (0) comes from the
    // descriptor, not from the spec.
    c.mainframeLA = 0xFFFF;
    c.slot = 0xFFFF;
    for (const ZorvexSimModuleSpec &s : {a, b, c})
        zorvex_sim_bench_add(&s);
    EXPECT_EQ(Rediscover(), 0);
    ASSERT_EQ(DOSC.nFound, 3);
    EXPECT_EQ(Name(0), "ТЕЛВИК (0,0,5)");
    EXPECT_EQ(Name(1), "ТЕЛВИК (12,0,24)");
    EXPECT_EQ(Name(2), "ТЕЛВИК (0,65535,65535)");
    EXPECT_STREQ(DOSC.instruments[1].rsrcName, "VXI12::24::INSTR");
    EXPECT_EQ(DOSC.instruments[1].intf, 12);
    EXPECT_EQ(DOSC.instruments[2].intf, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DOSC.instruments[i].index, i);
        EXPECT_EQ(DOSC.instruments[i].session, 0u);
        EXPECT_EQ(DOSC.instruments[i].isOpen, 0);
        EXPECT_EQ(FoundInstrument(i), &DOSC.instruments[i]);
        // Only the low 12 bits are compared, because bits above them may carry options.
        EXPECT_EQ(DOSC.instruments[i].modelCode & 0x0FFF, static_cast<int>(ZORVEX_VXI_MODEL_CODE));
    }
    EXPECT_EQ(ListTexts(Si(), SI_LISTI),
              (std::vector<std::string>{"ТЕЛВИК (0,0,5)", "ТЕЛВИК (12,0,24)", "ТЕЛВИК (0,65535,65535)"}));
    // Every VISA object opened during the search must be closed again.
    EXPECT_EQ(VisaSimOpenObjects(), 0) << "every VISA object is closed again";
}

// A wrong manufacturer id or a wrong 12-bit model code is passed over. A right code with option
// bits above it is accepted.
TEST_F(DiscoveryTest, ForeignResourcesArePassedOver)
{
    ZorvexSimModuleSpec maker = Module(2);
    maker.manfId = 0x0FFF;
    ZorvexSimModuleSpec model = Module(3);
    model.modelCode = 0x0123;
    ZorvexSimModuleSpec options = Module(4);
    options.modelCode = 0xA000 | ZORVEX_VXI_MODEL_CODE;  // option bits above the 12-bit code
    for (const ZorvexSimModuleSpec &s : {maker, model, options})
        zorvex_sim_bench_add(&s);
    EXPECT_EQ(Rediscover(), 0);
    ASSERT_EQ(DOSC.nFound, 1);
    EXPECT_EQ(Name(0), "ТЕЛВИК (0,0,4)");
    // The stored model code keeps the option bits. The cast compares just the 16 bits of the
    // register value.
    EXPECT_EQ(static_cast<uint16_t>(DOSC.instruments[0].modelCode), 0xA000 | ZORVEX_VXI_MODEL_CODE);
}

TEST_F(DiscoveryTest, AtMostTenModulesAreRecorded)
{
    // The default bench puts module i at slot i + 2, so the tenth recorded module (index 9) is at
    // slot 11 and the eleventh is dropped.
    zorvex_sim_bench_default(11);
    EXPECT_EQ(Rediscover(), 0);
    EXPECT_EQ(DOSC.nFound, 10);
    EXPECT_EQ(Name(9), "ТЕЛВИК (0,0,11)");
    EXPECT_EQ(ListTexts(Si(), SI_LISTI).size(), 10u);
    EXPECT_EQ(VisaSimOpenObjects(), 0);
}

// A resource whose open returns a warning is passed over. Discovery must close it itself rather
// than leave it to the VISA manager. Only the module at slot 3 remains.
TEST_F(DiscoveryTest, ResourceOpenedWithAWarningIsPassedOverAndClosed)
{
    zorvex_sim_bench_default(2);
    char descriptor[256] = {};
    ZorvexSimModuleSpec spec{};
    // Fetches the descriptor of the first bench module, so the injected open result hits that
    // resource only.
    zorvex_sim_module_info(0, &spec, descriptor);
    VisaSimInjectOpen(descriptor, VI_WARN_SESSION_SHARED);
    EXPECT_EQ(Rediscover(), 0);
    ASSERT_EQ(DOSC.nFound, 1);
    EXPECT_EQ(Name(0), "ТЕЛВИК (0,0,3)");
    EXPECT_EQ(VisaSimSessionsClosedByManager(), 0) << "discovery closes the session itself";
    EXPECT_EQ(VisaSimOpenObjects(), 0);
}

TEST_F(DiscoveryTest, VisaFailuresEndTheSearchKeepingWhatWasFound)
{
    zorvex_sim_bench_default(3);
    VisaSimInjectFindNext(2, VI_ERROR_SYSTEM);
    // A find-next failure ends the search and returns the VISA status. The two modules already
    // recorded are kept.
    EXPECT_EQ(Rediscover(), VI_ERROR_SYSTEM);
    EXPECT_EQ(DOSC.nFound, 2);
    EXPECT_EQ(VisaSimOpenObjects(), 0);

    VisaSimClearFaults();
    VisaSimSetAvailable(0);
    // With VISA unavailable, the search returns a negative status and records and lists nothing.
    EXPECT_LT(Rediscover(), 0);
    EXPECT_EQ(DOSC.nFound, 0);
    EXPECT_TRUE(ListTexts(Si(), SI_LISTI).empty());
}

TEST_F(DiscoveryTest, EmptyBenchFindsNothing)
{
    EXPECT_EQ(Rediscover(), 0);
    EXPECT_EQ(DOSC.nFound, 0);
    EXPECT_EQ(VisaSimOpenObjects(), 0);
}

// --- opening ------------------------------------------------------------------------------

class OpeningTest : public DiscoveryTest {
protected:
    InstrumentRec *Found(int i) { return &DOSC.instruments[i]; }
    // Puts one module at slot 5, with an optional warning for its init, and discovers it. The
    // journal is then cleared so that only the calls of the opening are counted.
    void Bench(ViStatus initWarning = 0)
    {
        ZorvexSimModuleSpec s = Module(5);
        s.initWarning = initWarning;
        zorvex_sim_bench_add(&s);
        ASSERT_EQ(Rediscover(), 0);
        zorvex_sim_journal_clear();
    }
};

// A clean opening asks the operator nothing. It makes exactly four driver calls in this order:
// init, coefficients, memory size, language.
TEST_F(OpeningTest, CleanOpeningAsksNothing)
{
    Bench();
    EXPECT_EQ(InitInstrument(Found(0)), 0);
    EXPECT_EQ(Found(0)->isOpen, 1);
    // Above 1, because session 1 stands for a module without a usable session in the selection
    // tests.
    EXPECT_GT(Found(0)->session, 1u);
    EXPECT_EQ(Found(0)->ramK, 1024);
    EXPECT_NE(ExternalOf(Found(0)->koeff), nullptr);
    std::vector<std::string> calls = ZorvexSimJournal();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].rfind("zorvex_init(", 0), 0u);
    EXPECT_NE(calls[0].find(", 1, 1,"), std::string::npos) << "ID query and reset: " << calls[0];
    EXPECT_EQ(calls[1].rfind("zorvex_getKoeff(", 0), 0u);
    EXPECT_EQ(calls[2].rfind("zorvex_SizeRAM_Q(", 0), 0u);
    EXPECT_EQ(calls[3].rfind("zorvex_language_support(", 0), 0u);
}

TEST_F(OpeningTest, WarningAcceptedOpensTheModule)
{
    Bench(ZORVEX_WARN_EEPROM_DEFAULTS);
    // Confirm answers 1: the warning text, followed by the question of going on, is shown under
    // the module's name.
    UilTestExpectConfirm(1, "ТЕЛВИК (0,0,5)",
                         "zorvex_init   Содержимое EEPROM модуля повреждено, загружены коэффициенты по умолчанию.\n"
                         "Продолжить работу с инструментом?");
    EXPECT_EQ(InitInstrument(Found(0)), 0);
    EXPECT_EQ(Found(0)->isOpen, 1);
    EXPECT_GT(Found(0)->session, 1u);
}

// A refused warning is shown again as a message, the warning status is returned and the session is
// closed. The second attempt proves that a refused module can be opened again. The memory size is
// never queried.
TEST_F(OpeningTest, WarningRefusedShowsTheTextTwiceAndClosesTheSession)
{
    Bench(ZORVEX_WARN_FIRMWARE);
    const std::string text =
        "zorvex_init   Версия микропрограммы модуля новее версии драйвера.\nПродолжить работу с инструментом?";
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        UilTestExpectConfirm(0, "ТЕЛВИК (0,0,5)", text);
        UilTestExpectMessage("ТЕЛВИК (0,0,5)", text);
        EXPECT_EQ(InitInstrument(Found(0)), ZORVEX_WARN_FIRMWARE);
        EXPECT_EQ(Found(0)->isOpen, 0);
        EXPECT_EQ(Found(0)->session, 0u);
        EXPECT_EQ(zorvex_sim_open_sessions(), 0);
    }
    EXPECT_EQ(TelvikJournal("zorvex_close(").size(), 2u);
    EXPECT_EQ(TelvikJournal("zorvex_SizeRAM_Q(").size(), 0u);
}

// An init error is shown with an extra line under the module's name. No close follows, since no
// session exists.
TEST_F(OpeningTest, InitErrorIsShownUnderTheModulesName)
{
    Bench();
    zorvex_sim_inject_status("zorvex_init", ZORVEX_ERROR_ID_QUERY, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,5)",
                         "zorvex_init   Ресурс не является модулем ТЕЛВИК.\nОшибка инициализации инструмента.");
    EXPECT_EQ(InitInstrument(Found(0)), ZORVEX_ERROR_ID_QUERY);
    EXPECT_EQ(Found(0)->isOpen, 0);
    EXPECT_EQ(Found(0)->session, 0u);
    EXPECT_EQ(TelvikJournal("zorvex_close(").size(), 0u) << "no session to close";
}

// Failures after a successful init are each reported, but the module still opens. The values that
// could not be read stay 0.
TEST_F(OpeningTest, LaterFailuresAreReportedUnderTheModulesNameAndTheModuleOpens)
{
    Bench();
    zorvex_sim_inject_status("zorvex_getKoeff", ZORVEX_ERROR_NULL_POINTER, 1);
    zorvex_sim_inject_status("zorvex_SizeRAM_Q", ZORVEX_ERROR_INVALID_SESSION, 1);
    zorvex_sim_inject_status("zorvex_language_support", ZORVEX_ERROR_PARAMETER(1), 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,5)", "zorvex_getKoeff   Не задан адрес для результата.");
    UilTestExpectMessage("ТЕЛВИК (0,0,5)", "zorvex_SizeRAM_Q   Недействительный сеанс связи с модулем.");
    UilTestExpectMessage("ТЕЛВИК (0,0,5)", "zorvex_language_support   Значение параметра 1");
    EXPECT_EQ(InitInstrument(Found(0)), 0);
    EXPECT_EQ(Found(0)->isOpen, 1);
    EXPECT_EQ(Found(0)->ramK, 0);
    EXPECT_EQ(Found(0)->koeff, 0u);
}

// A module whose memory depth is unknown gets no zero-length buffers that a record
// could be written into.
TEST_F(OpeningTest, UnknownMemoryDepthGivesNoBuffers)
{
    // The failed size query leaves maxRamK at 0. Selected channels then get no buffer and zero
    // length rather than empty buffers.
    Bench();
    zorvex_sim_inject_status("zorvex_SizeRAM_Q", ZORVEX_ERROR_INVALID_SESSION, 1);
    UilTestExpectMessage("ТЕЛВИК (0,0,5)", "zorvex_SizeRAM_Q");
    OpenAllModules();
    SelectAllChannels();
    EXPECT_EQ(DOSC.maxRamK, 0);
    EXPECT_EQ(DOSC.nSel, 4);
    EXPECT_EQ(SampleBufferCount(), 0);
    for (int j = 0; j < DOSC.nSel; ++j) {
        EXPECT_EQ(ChannelBuffer(SelChannel(j)), nullptr);
        EXPECT_EQ(ChannelBufferLength(SelChannel(j)), 0u);
    }
}

}  // namespace
