// The table of fuzz targets by name.
#include "fuzz/fuzz_targets.h"

namespace {
struct NamedTarget {
    std::string_view name;
    FuzzTarget target;
};
// Each name is a corpus folder name given to the runner and maps to one target function.
constexpr NamedTarget kTargets[] = {
    {"panel_settings", FuzzPanelSettings},
    {"signal_codec", FuzzSignalCodec},
    {"file_identity", FuzzFileIdentity},
    {"math_exports", FuzzMathExports},
    {"graph_paint", FuzzGraphPaint},
};
}  // namespace

// Exact, case-sensitive match over the table; an unknown name gives null.
FuzzTarget FindFuzzTarget(std::string_view name) {
    for (const NamedTarget &t : kTargets)
        if (t.name == name)
            return t.target;
    return nullptr;
}
