// The panel-settings load through the menu, as the operator does it: the
// program is started on a bench of the default bench's two modules, both are
// opened, every channel is selected, then "Открыть панель" picks a file with
// the input. The modules hold 16 K samples, so that a run spends its time on
// the load rather than on clearing sample buffers.
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_targets.h"

#include "app/telvik.h"
#include "display/gp.h"
#include "platform/uil/uil_test.h"
#include "platform/zorvex/zorvex_sim.h"
#include "tests/app/fixture.h"
#include "ui/telvik_uir.h"

#include <cstdlib>

int FuzzPanelSettings(const uint8_t *data, size_t size) {
    TelvikResetAll();
    for (ViUInt16 slot : {2, 3}) {
        ZorvexSimModuleSpec spec = ZorvexSimTelvik(0, slot);
        spec.memoryK = 16;
        zorvex_sim_bench_add(&spec);
    }
    zorvex_sim_journal_enable(0);
    if (TelvikStartUp() != 0)
        std::abort();
    UilTestFailOnUnexpectedPopup(false);  // a refused file answers with a message box
    UilTestDrain();
    UilTestCommit(Panels[5], SI_ALLI);
    UilTestDrain();
    UilTestCommit(Panels[5], SI_ALLV);
    UilTestDrain();

    const std::string path = WriteScratchFile("fuzz.osc", data, size);
    UilTestExpectFileSelect(VAL_EXISTING_FILE_SELECTED, path);
    UilTestMenu(MainMenuBar, MOSCR_FILE_OPEN);
    UilTestDrain();
    // The view of whatever was loaded, drawn once more from scratch.
    gpSet();
    UilTestDrain();
    TelvikResetAll();
    return 0;
}
