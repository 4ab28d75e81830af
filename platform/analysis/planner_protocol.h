// What the plan cache (plans.cpp) and its planning program (planner_main.cpp)
// agree on. The program is started as
//   telvik-planner measure <parent-pid> <length>
//   telvik-planner check <parent-pid> [<length>...]
// "measure" measures the plan of the length; "check" imports the wisdom it
// reads from its standard input (nothing else: no system wisdom) and plans the
// lengths as the program would plan them from it. Both write the wisdom FFTW
// then holds to the standard output and end with their parent.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace planner {

inline constexpr char kProgramName[] = "telvik-planner";
inline constexpr char kMeasure[] = "measure";
inline constexpr char kCheck[] = "check";

inline constexpr unsigned kEstimatedFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;
inline constexpr unsigned kMeasuredFlags = FFTW_MEASURE | FFTW_PRESERVE_INPUT;

// A long transform is measured at a lower priority and a moment after its
// first use (plans.cpp); a short one is over in milliseconds.
inline constexpr int kLongTransform = 1 << 16;

// Wisdom of a handful of lengths takes a few kilobytes; a larger cache file
// is not one the program wrote.
inline constexpr size_t kWisdomLimit = size_t{1} << 20;

// How the planning program ends, beside a crash or an abort of FFTW on the
// wisdom it was given (a verdict on that wisdom too).
enum Exit : int {
    kDone = 0,
    kRejected = 1,   // FFTW refused the wisdom, or made no plan from it
    kCouldNot = 2,   // no verdict: bad arguments, parent gone, input unreadable, out of memory, output lost
};

}  // namespace planner
