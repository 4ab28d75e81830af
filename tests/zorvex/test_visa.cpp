// The VISA resource manager over the bench: search expressions, attributes,
// foreign modules, faults.
#include "platform/visa/visa.h"
#include "platform/visa/visa_sim.h"
#include "tests/zorvex/bench_fixture.h"

#include <ostream>

using namespace benchtest;

// expected is 1 for a match, 0 for no match, and -1 for an expression VisaSimMatch rejects, such
// as "*VXI" or the unclosed "VXI[0-9".
struct MatchCase {
    const char *expression;
    const char *descriptor;
    int expected;
    friend void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.expression << " ~ " << c.descriptor; }
};

class Match : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Match, ExpressionAgainstDescriptor)
{
    const MatchCase c = GetParam();
    EXPECT_EQ(VisaSimMatch(c.expression, c.descriptor), c.expected) << c.expression << " ~ " << c.descriptor;
}

// As these cases show, "?*" needs at least one character and can take a prefix such as "GPIB-".
// "[0-9]*" also accepts no digit, where "[0-9]+" does not. Letter case is ignored, and the whole
// descriptor must match, so "INSTRX" fails.
INSTANTIATE_TEST_SUITE_P(
    Discovery, Match,
    ::testing::Values(MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::2::INSTR", 1},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI12::24::INSTR", 1},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "GPIB-VXI0::24::INSTR", 1},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "vxi0::2::instr", 1},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI::2::INSTR", 1},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "GPIB0::5::INSTR", 0},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::2::MEMACC", 0},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0:2:INSTR", 0},
                      MatchCase{"?*VXI[0-9]*::?*INSTR", "VXI0::2::INSTRX", 0},
                      MatchCase{"VXI[0-9]+::?*INSTR", "VXI::2::INSTR", 0},
                      MatchCase{"VXI0::[^3]::INSTR", "VXI0::2::INSTR", 1},
                      MatchCase{"VXI0::[^3]::INSTR", "VXI0::3::INSTR", 0},
                      MatchCase{"(GPIB|VXI)?*INSTR", "GPIB-VXI0::24::INSTR", 1},
                      MatchCase{"VXI0::2::INSTR", "VXI0.2.INSTR", 0},
                      MatchCase{"?*", "anything at all", 1},
                      MatchCase{"*VXI", "VXI", -1},
                      MatchCase{"VXI[0-9", "VXI0", -1}));

class Visa : public BenchTest {};

TEST_F(Visa, FindListsTheBenchAndAttributesIdentifyItsModules)
{
    // Three modules are added to the bench: one with another manufacturer ID, one with another
    // model code at VXI12::24, and one behind a GPIB-VXI descriptor with mainframe LA 0xFFFF.
    ZorvexSimModuleSpec foreignMaker = ZorvexSimTelvik(0, 5);
    foreignMaker.manfId = 0x0FF0;
    ZorvexSimModuleSpec otherModel = ZorvexSimTelvik(12, 24);
    otherModel.modelCode = 0x5713;
    ZorvexSimModuleSpec gpib = ZorvexSimTelvik(0, 9);
    gpib.descriptor = "GPIB-VXI0::9::INSTR";
    gpib.mainframeLA = 0xFFFF;
    ASSERT_GE(zorvex_sim_bench_add(&foreignMaker), 0);
    ASSERT_GE(zorvex_sim_bench_add(&otherModel), 0);
    ASSERT_GE(zorvex_sim_bench_add(&gpib), 0);

    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
    // Five descriptors: the bench's two (VXI0::2 and VXI0::3) plus the three added. Discovery
    // lists the foreign ones too.
    ASSERT_EQ(count, 5u);
    std::vector<std::string> ours;
    for (ViUInt32 k = 0; k < count; ++k) {
        // viFindRsrc already wrote the first descriptor into desc, so viFindNext is called only
        // from the second entry on.
        if (k > 0) {
            ASSERT_EQ(viFindNext(list, desc), VI_SUCCESS);
        }
        ViSession vi = 0;
        ASSERT_EQ(viOpen(rm, desc, 0, 0, &vi), VI_SUCCESS);
        ViUInt16 manf = 0, model = 0, la = 0, slot = 0;
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_MANF_ID, &manf), VI_SUCCESS);
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_MAINFRAME_LA, &la), VI_SUCCESS);
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_SLOT, &slot), VI_SUCCESS);
        ASSERT_EQ(viClose(vi), VI_SUCCESS);
        // Only modules whose manufacturer ID and masked model code match the driver's are kept;
        // the foreign maker and the other model drop out here.
        if (manf == ZORVEX_VXI_MANF_ID && (model & ZORVEX_VXI_MODEL_MASK) == ZORVEX_VXI_MODEL_CODE)
            ours.push_back(std::string(desc) + " " + std::to_string(la) + " " + std::to_string(slot));
    }
    // Once all count entries have been read, the list answers VI_ERROR_RSRC_NFOUND.
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(ours, (std::vector<std::string>{"VXI0::2::INSTR 0 2", "VXI0::3::INSTR 0 3", "GPIB-VXI0::9::INSTR 65535 9"}));
    ASSERT_EQ(viClose(list), VI_SUCCESS);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    // The sessions, the find list and the manager are all closed again.
    EXPECT_EQ(VisaSimOpenObjects(), 0);

    // the driver refuses what discovery skips
    ViSession vi = 0;
    // zorvex_init fails its ID query on the two modules that discovery filtered out, but accepts
    // the GPIB-VXI one.
    EXPECT_EQ(zorvex_init("VXI0::5::INSTR", 1, 1, &vi), ZORVEX_ERROR_ID_QUERY);
    EXPECT_EQ(zorvex_init("VXI12::24::INSTR", 1, 1, &vi), ZORVEX_ERROR_ID_QUERY);
    EXPECT_EQ(zorvex_init("GPIB-VXI0::9::INSTR", 1, 1, &vi), VI_SUCCESS);
    EXPECT_EQ(zorvex_close(vi), VI_SUCCESS);
}

TEST_F(Visa, ElevenModulesAreAllListed)
{
    zorvex_sim_bench_default(11);
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 11u);
    // The first descriptor comes from viFindRsrc itself, without any viFindNext.
    EXPECT_STREQ(desc, "VXI0::2::INSTR");
    // The list is never closed directly, yet no object may remain open.
    EXPECT_EQ(viClose(rm), VI_SUCCESS) << "closing the manager closes its find list";
    EXPECT_EQ(VisaSimOpenObjects(), 0);
}

TEST_F(Visa, NoMatchIsAnEmptyListAndAMissingManagerFails)
{
    zorvex_sim_bench_default(0);
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = 0;
    // count and desc are preset so the test shows that an empty result overwrites both.
    ViUInt32 count = 7;
    char desc[VI_FIND_BUFLEN] = "x";
    ASSERT_EQ(viFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(desc, "");
    EXPECT_EQ(viClose(list), VI_SUCCESS);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    // With the manager made unavailable, viOpenDefaultRM fails with VI_ERROR_SYSTEM.
    // VisaSimClearFaults then lifts this.
    VisaSimSetAvailable(0);
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM);
    VisaSimClearFaults();
}

TEST_F(Visa, InjectedFaultsOnOpenAndFindNext)
{
    // The open of VXI0::3 returns a warning, and the first viFindNext returns busy.
    VisaSimInjectOpen("VXI0::3::INSTR", VI_WARN_SESSION_SHARED);
    VisaSimInjectFindNext(1, VI_ERROR_RSRC_BUSY);
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViSession vi = 0;
    EXPECT_EQ(viOpen(rm, "VXI0::3::INSTR", 0, 0, &vi), VI_WARN_SESSION_SHARED);
    EXPECT_NE(vi, 0u) << "a warning still opens the session";
    EXPECT_EQ(VisaSimOpenSessions(), 1);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    VisaSimInjectOpen("VXI0::2::INSTR", VI_ERROR_RSRC_BUSY);
    EXPECT_EQ(viOpen(rm, "VXI0::2::INSTR", 0, 0, &vi), VI_ERROR_RSRC_BUSY);
    // An injected error leaves the session handle at 0.
    EXPECT_EQ(vi, 0u);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_BUSY);
    EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS) << "only the first call fails";
    EXPECT_EQ(VisaSimSessionsClosedByManager(), 0);
    // This session stays open on purpose. Closing the manager closes it and counts it in
    // VisaSimSessionsClosedByManager.
    ASSERT_EQ(viOpen(rm, "VXI0::3::INSTR", 0, 0, &vi), VI_WARN_SESSION_SHARED);
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(VisaSimSessionsClosedByManager(), 1) << "the session left open is counted";
    VisaSimClearFaults();
    EXPECT_EQ(VisaSimOpenObjects(), 0);
}
