// The Analysis menu of the operator edition: measurements and the spectrum
// window work there as in the technological edition.
#include <string>

#include "display/fft.h"
#include "display/gp_analysis.h"
#include "platform/sys/cp1251.h"
#include "tests/app/test_acq_support.h"
#include "ui/fft_uir.h"
#include "ui/telvik_uir.h"

namespace {

using namespace acq;

class OperAnalysisTest : public TelvikFixture {};

TEST_F(OperAnalysisTest, MeasurementsAndTheSpectrumWindowWork) {
    ASSERT_EQ(TELVIK_TECHNOLOGICAL, 0);
    OpenModule(0);
    SelectAllChannels();
    Press(kToolRun);
    UilTestExpectMessage("Среднее значение, В:");
    Menu(MOSCR_ANALIZ_STATISTICS_SUBMENU_MEAN);
    EXPECT_EQ(UilTestExpectedPopupsLeft(), 0);
    const std::string text = Cp1251ToUtf8(MgrResultText());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), DOSC.nSel);
    EXPECT_EQ(text.find("нет данных"), std::string::npos);
    Menu(MOSCR_ANALIZ_MEAS_SUBMENU_2_SPECTRA);
    EXPECT_TRUE(UilTestPanel(fftPanel).visible);
    EXPECT_EQ(static_cast<int>(UilTestPlots(fftPanel, FFT_GRAPH).size()), DOSC.nSel);
}

}  // namespace
