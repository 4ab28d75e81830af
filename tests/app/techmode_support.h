// Shared helpers of the technological-mode tests: a bench with its EEPROM images
// in a directory of its own, the technological mode entered with chosen channels,
// the coefficient records of the bench's blocks, and actions that run while a
// calibration processes events.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/mainwin.h"
#include "app/strips.h"
#include "techmode/test.h"
#include "tests/app/fixture.h"
#include "ui/telvik_uir.h"

class TechModeFixture : public TelvikFixture {
protected:
    void BuildBench() override
    {
        char pattern[] = "/tmp/telvik-techmode-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        eepromDir_ = pattern;
        zorvex_sim_set_eeprom_dir(eepromDir_.c_str());
        zorvex_sim_bench_default(2);
        zorvex_sim_set_noise(0.35);
        KoeffSelector = 0;
    }
    void TearDown() override
    {
        ClearActions();
        zorvex_sim_clear_calibrator();
        TelvikFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(eepromDir_, ec);
    }

    // Module 0 (or both) open, the technological mode, and the channels named by
    // {input, sub} of the open module `channelModule` selected (the first in
    // channel order active).
    void EnterTechMode(const std::vector<std::pair<int, int>> &channels, bool bothModules = false,
                       int channelModule = 0)
    {
        if (bothModules)
            OpenAllModules();
        else
            OpenModule(0);
        Menu(MOSCR_REGIM_CLBR);
        for (int c = 0; c < DOSC.nChan; ++c) AllChannel(c)->selected = 0;
        for (auto [input, sub] : channels) {
            int c = ChannelOf(input, sub, channelModule);
            ASSERT_GE(c, 0);
            AllChannel(c)->selected = 1;
        }
        BuildChannelStrips();
        UilTestDrain();
        ASSERT_EQ(DOSC.nSel, static_cast<int>(channels.size()));
    }
    static int ChannelOf(int input, int sub, int openIndex = 0)
    {
        for (int c = 0; c < DOSC.nChan; ++c)
            if (AllChannel(c)->input == input && AllChannel(c)->sub == sub && ChannelInstrument(AllChannel(c)) ==
                                                                                   OpenInstrument(openIndex))
                return c;
        return -1;
    }
    static uint8_t *Block(int openIndex = 0) { return InstrumentKoeff(OpenInstrument(openIndex)); }
    static RangeKoeff Record(int input, int sub, int range, int openIndex = 0)
    {
        return ReadRangeKoeff(Block(openIndex), RangeKoeffIndex(input, sub, range));
    }
    static void SetRecord(int input, int sub, int range, const RangeKoeff &r)
    {
        WriteRangeKoeff(Block(), RangeKoeffIndex(input, sub, range), r);
    }
    static ViSession Session(int openIndex = 0) { return OpenInstrument(openIndex)->session; }
    // The journalled driver calls made on a session (its first argument).
    static std::vector<std::string> CallsOn(ViSession session)
    {
        const std::string argument = "(" + std::to_string(session);
        std::vector<std::string> calls;
        for (const std::string &call : TelvikJournal()) {
            const size_t open = call.find('(');
            if (open != std::string::npos && call.compare(open, argument.size(), argument) == 0 &&
                (call[open + argument.size()] == ',' || call[open + argument.size()] == ')'))
                calls.push_back(call);
        }
        return calls;
    }
    static void SetKind(int kind) { SetCtrlVal(Panels[20], PP_RING, kind); }
    static void SetRange(int j, int range)
    {
        SelChannel(j)->range = range;
    }
    // The strip CLBR set to generator range `g` in the adjustment mode of
    // `button` (CLBR_PROVERKA sends `code`), as a technician sets it: the
    // range, the codes and the voltage shown, and the codes it sends.
    struct GeneratorStrip {
        int range, button;
        int signalCode, offsetCode;
        double volts;
    };
    static GeneratorStrip SetGeneratorStrip(int g, int button, int code = 0)
    {
        const int clbr = Panels[2];
        UilTestSetValue(clbr, CLBR_DIAPAZON, g);
        UilTestCommit(clbr, button);
        if (button == CLBR_PROVERKA) UilTestSetValue(clbr, CLBR_KOD, code);
        UilTestDrain();
        const GenCodes codes = ReadGenCodes(Block(), g);
        const int sent = button == CLBR_PROVERKA ? code
                         : button == CLBR_Umax   ? codes.plusCode
                         : button == CLBR_Umin   ? codes.minusCode
                                                 : 512;
        return {g, button, sent, codes.offsetCode, UilTestValue(clbr, CLBR_U)};
    }
    // The bench's generator and the strip CLBR are both what the strip was set to.
    static void ExpectGeneratorOnItsStrip(const GeneratorStrip &strip)
    {
        const int clbr = Panels[2];
        ZorvexSimGenerator state{};
        ASSERT_EQ(zorvex_sim_generator_state(0, &state), 0);
        EXPECT_EQ(state.range, strip.range);
        EXPECT_EQ(state.signalCode, strip.signalCode);
        EXPECT_EQ(state.offsetCode, strip.offsetCode);
        EXPECT_EQ(UilTestValue(clbr, CLBR_DIAPAZON), strip.range);
        for (int b : {CLBR_PROVERKA, CLBR_Uo, CLBR_Umax, CLBR_Umin})
            EXPECT_EQ(UilTestValue(clbr, b), b == strip.button ? 1 : 0);
        EXPECT_DOUBLE_EQ(UilTestValue(clbr, CLBR_U), strip.volts);
        if (strip.button == CLBR_PROVERKA) {
            EXPECT_EQ(UilTestValue(clbr, CLBR_KOD), strip.signalCode);
            EXPECT_NEAR(zorvex_sim_generator_volts(0, 0), strip.volts, 0.002) << "what the meter at the output reads";
        }
    }

    // "Запуск" pressed; the calibration loop runs to its end.
    static void Run(bool cycle)
    {
        UilTestToolbar(pTools[kToolCycle].toolbar, cycle ? 1 : 0);
        UilTestToolbar(pTools[kToolRun].toolbar, 1);
        UilTestDrain();
    }
    // The block's bytes the program uses.
    static std::vector<uint8_t> BlockBytes(int openIndex = 0)
    {
        const uint8_t *b = Block(openIndex);
        return std::vector<uint8_t>(b, b + sizeof(KoeffBlock));
    }

    // Runs `action` once, at the `pass`-th event processing from now.
    void AtEventPass(int pass, std::function<void()> action)
    {
        pending_ = pass;
        action_ = std::move(action);
        if (source_ == 0) source_ = UilAddEventSource(&TechModeFixture::Poll, &TechModeFixture::NothingDue);
    }
    void ClearActions()
    {
        if (source_ > 0) UilRemoveEventSource(source_);
        source_ = 0;
        action_ = nullptr;
    }

    // Mean reading in volts of an input's sub-channel at a range with a DC
    // source of `volts` at the input, configured as an acquisition does it.
    double ReadDc(int input, int sub, int range, double volts)
    {
        const ViSession vi = Session();
        zorvex_reset(vi);
        zorvex_sim_set_external_voltage(0, input, volts);
        const ViInt16 in = static_cast<ViInt16>(input);
        EXPECT_EQ(zorvex_ConfigMode(vi, 2), 0);
        EXPECT_EQ(zorvex_ConfigInput(vi, in, static_cast<ViInt16>(sub), 1, 0, static_cast<ViInt16>(range), 0.0, 1), 0);
        EXPECT_EQ(zorvex_ConfigTrigger(vi, in, 7, 0.0, 0, 0, 0, 0), 0);
        EXPECT_EQ(zorvex_ConfigTime(vi, in, 1e-6, 1, 16), 0);
        EXPECT_EQ(zorvex_Trigger(vi, in, nullptr), 0);
        Delay(0.01);
        std::vector<double> buf(1024);
        EXPECT_EQ(zorvex_ReadWaveform_Real(vi, in, nullptr, nullptr, 1024, sub == 0 ? buf.data() : nullptr,
                                           sub == 1 ? buf.data() : nullptr),
                  0);
        zorvex_sim_clear_external_voltage(0, input);
        double sum = 0;
        for (double v : buf) sum += v;
        return sum / 1024;
    }

    std::string eepromDir_;

private:
    static void Poll()
    {
        if (!self_ || !self_->action_ || --self_->pending_ > 0) return;
        auto action = std::move(self_->action_);
        self_->action_ = nullptr;
        action();
    }
    static double NothingDue() { return 1e300; }
    int pending_ = 0;
    int source_ = 0;
    std::function<void()> action_;
    struct Self {
        explicit Self(TechModeFixture *f) { self_ = f; }
    } selfSetter_{this};
    static inline TechModeFixture *self_ = nullptr;
};
