// Ranges a graph axis can map to pixels: shared by the core, which refuses a
// manual range outside them and reports autoscaled ranges inside them, and by
// the renderer, which brings any range it is given inside them.
#pragma once

#include <cmath>

namespace uil {

// Both ends of a linear axis lie within +-kAxisLimit, so the span of any two
// of them (and a tenth more either side) is a finite double.
constexpr double kAxisLimit = 1.0e307;
// The smallest span of a linear axis: pixels per unit then stay finite for
// any plot width (a span in the denormals would make them overflow).
constexpr double kMinAxisSpan = 1.0e-300;
// A log axis stays within [kLogFloor, kLogCeiling]: both logarithms finite,
// and a decade either way is still inside the doubles.
constexpr double kLogFloor = 1.0e-300;
constexpr double kLogCeiling = 1.0e300;

// Whether lo..hi is a linear range the graph can map as it stands.
inline bool RepresentableSpan(double lo, double hi) {
  return std::isfinite(lo) && std::isfinite(hi) && std::fabs(lo) <= kAxisLimit && std::fabs(hi) <= kAxisLimit &&
         hi - lo >= kMinAxisSpan;
}

}  // namespace uil
