// Helpers of the acquisition and graph tests: pressing the main toolbar's
// buttons, reading traces back, and operator actions scheduled on the virtual
// clock (an event source, polled from inside the program's event processing
// the way the bench's completions are).
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/telvik.h"
#include "display/gp.h"
#include "platform/uil/uil_test.h"
#include "tests/app/fixture.h"
#include "ui/gp_uir.h"

namespace acq {

struct ScheduledAction {
    double at;
    std::function<void()> action;
    bool done = false;
};

struct Schedule {
    std::vector<ScheduledAction> actions;
    std::function<void()> everyPoll;   // runs on every poll, before due actions
    std::vector<double> pollTimes;     // clock time of every poll
    int source = 0;
};

inline Schedule &TheSchedule() {
    static Schedule s;
    return s;
}

inline void SchedulePoll(void) {
    Schedule &s = TheSchedule();
    s.pollTimes.push_back(UilClockNow());
    if (s.everyPoll)
        s.everyPoll();
    for (ScheduledAction &a : s.actions) {
        if (!a.done && UilClockNow() >= a.at) {
            a.done = true;
            a.action();
        }
    }
}

inline double ScheduleNextDue(void) {
    double next = std::numeric_limits<double>::infinity();
    for (const ScheduledAction &a : TheSchedule().actions)
        if (!a.done)
            next = std::min(next, a.at);
    return next;
}

// A fresh schedule on the current core (a reset of the core drops event sources).
inline void StartSchedule(void) {
    Schedule &s = TheSchedule();
    s.actions.clear();
    s.everyPoll = nullptr;
    s.pollTimes.clear();
    s.source = UilAddEventSource(SchedulePoll, ScheduleNextDue);
}

inline void At(double seconds, std::function<void()> action) {
    TheSchedule().actions.push_back({seconds, std::move(action)});
}

// The operator releases (0) or presses (1) a main toolbar button; the event is
// queued and delivered by the program's own event processing.
inline void FeedToolbar(int item, int value) { UilFeedToolbarItem(pTools[item].toolbar, 1, value); }

// Presses a main toolbar button and lets the program run until it is idle.
inline void Press(int item) {
    UilTestToolbar(pTools[item].toolbar, 1);
    UilTestDrain();
}

inline std::vector<UilPlotInfo> Traces(void) {
    std::vector<UilPlotInfo> out;
    for (const UilPlotInfo &p : UilTestPlots(gpPanel, GP_GRAPH))
        if (p.kind == UilPlotInfo::Waveform)
            out.push_back(p);
    return out;
}

inline const double *Buffer(int channel) { return ChannelBuffer(SelChannel(channel)); }

// Indices where the samples rise through `level`.
inline std::vector<int> RisingCrossings(const double *y, int n, double level) {
    std::vector<int> out;
    for (int i = 1; i < n; ++i)
        if (y[i - 1] < level && y[i] >= level)
            out.push_back(i);
    return out;
}

inline int Count(const std::vector<std::string> &lines, const std::string &needle) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
        return l.find(needle) != std::string::npos;
    }));
}

}  // namespace acq
