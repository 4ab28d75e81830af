// A panel or menu bar that cannot be loaded ends the start-up with -1 before
// anything further is done. The main panel file is replaced by a small one of
// the same panels, one of them missing or broken per case.
#include "tests/app/fixture.h"

#include <string>

#include "app/startup.h"

namespace {

struct PanelLine {
    int id;
    const char *constName;
    const char *parent;    // nullptr: top level
    const char *callback;  // nullptr: none
};

const PanelLine kPanels[] = {
    {1, "ABOUT", nullptr, "ClosePanel"}, {2, "ARM", "P", nullptr},     {3, "ARM1", "ARM", nullptr},
    {4, "CLBR", "PP", nullptr},          {5, "CNFG", "PP", nullptr},   {6, "GNRT", "PP", nullptr},
    {7, "KOB", "XY", nullptr},           {8, "MF", nullptr, nullptr},  {9, "MSG", nullptr, nullptr},
    {10, "OB", "XY", nullptr},           {11, "P", nullptr, "PanelCallback"},
    {12, "PP", "P", nullptr},            {13, "PUST", "PP", nullptr},  {14, "RCH", nullptr, nullptr},
    {15, "SI", nullptr, "ClosePanel"},   {16, "STRB", "PP", nullptr},  {17, "XY", "PP", nullptr},
};

// The panel file with panel `omit` left out (0: none), the menu bar left out when
// omitMenuBar, and P's callback named `mainCallback`.
std::string PanelFile(int omit, bool omitMenuBar, const std::string &mainCallback = "PanelCallback")
{
    std::string text = "{\"file\":\"telvik.uir\",\"panels\":[";
    bool first = true;
    for (const PanelLine &p : kPanels) {
        if (p.id == omit)
            continue;
        std::string callback = p.callback ? p.callback : "";
        if (p.id == 11)
            callback = mainCallback;
        text += first ? "" : ",";
        first = false;
        text += "{\"id\":" + std::to_string(p.id) + ",\"const\":\"" + p.constName + "\",\"title\":\"\"";
        text += std::string(",\"parent\":") + (p.parent ? "\"" + std::string(p.parent) + "\"" : "null");
        text += ",\"top\":0,\"left\":0,\"width\":800,\"height\":600";
        text += ",\"callback\":" + (callback.empty() ? std::string("null") : "\"" + callback + "\"");
        text += ",\"controls\":[]}";
    }
    text += "],\"menubars\":[";
    if (!omitMenuBar)
        text += "{\"id\":2,\"const\":\"MOSCR\",\"menus\":[{\"id\":2,\"const\":\"MOSCR_FILE\",\"label\":\"Файл\","
                "\"items\":[]}]}";
    text += "]}";
    return text;
}

struct FailCase {
    const char *what;
    int omitPanel;
    bool omitMenuBar;
    const char *mainCallback;
};

class StartFailTest : public ::testing::Test {
protected:
    int StartWith(const std::string &file)
    {
        TelvikResetAll();
        zorvex_sim_bench_default(2);
        UilRegisterEmbeddedPanelFiles();
        UilRegisterPanelFile("telvik.uir", file.c_str());
        return TelvikStartUp();
    }
    void TearDown() override { ResetFrameState(); }
};

TEST_F(StartFailTest, CompleteSmallFileStartsUp)
{
    // The replacement file itself is sound: only the defect of each case fails.
    EXPECT_EQ(StartWith(PanelFile(0, false)), 0);
    EXPECT_EQ(DOSC.nFound, 2);
    EXPECT_EQ(UilTestPanelAttr(MainPanel, ATTR_VISIBLE), 1);
}

TEST_F(StartFailTest, EveryFailedLoadEndsStartUpWithMinusOne)
{
    const FailCase cases[] = {
        {"P", 11, false, "PanelCallback"},      {"PP", 12, false, "PanelCallback"},
        {"CNFG", 5, false, "PanelCallback"},    {"MF", 8, false, "PanelCallback"},
        {"CLBR", 4, false, "PanelCallback"},    {"PUST", 13, false, "PanelCallback"},
        {"STRB", 16, false, "PanelCallback"},   {"GNRT", 6, false, "PanelCallback"},
        {"XY", 17, false, "PanelCallback"},     {"SI", 15, false, "PanelCallback"},
        {"menu bar", 0, true, "PanelCallback"}, {"ABOUT", 1, false, "PanelCallback"},
        {"RCH", 14, false, "PanelCallback"},    {"MSG", 9, false, "PanelCallback"},
        {"ARM1 (toolbars)", 3, false, "PanelCallback"},
        {"unknown callback of P", 0, false, "NoSuchCallback"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StartWith(PanelFile(c.omitPanel, c.omitMenuBar, c.mainCallback)), -1);
        // Nothing after the failed load was done: no discovery, nothing shown.
        EXPECT_EQ(DOSC.nFound, 0);
        if (MainPanel > 0) {
            EXPECT_EQ(UilTestPanelAttr(MainPanel, ATTR_VISIBLE), 0);
        }
        EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    }
}

}  // namespace
