// What the benchmark programs share: the medians of the repetitions kept
// while the console shows the run, each figure printed as a ratio to its
// anchor from the same run with the machine's load beside it, a default
// repetition count that --benchmark_repetitions overrides, and a scratch
// directory for HOME that is removed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench_anchor {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Median real time in the benchmark's own unit, and median counters, by function name.
    std::map<std::string, double> median;
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median")
                continue;
            median[r.run_name.function_name] = r.GetAdjustedRealTime();
            for (const auto &[name, c] : r.counters)
                counters[r.run_name.function_name][name] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool has(const std::string &name) const { return median.count(name) != 0; }
};

// The arguments with --benchmark_repetitions=<repetitions> put in front
// unless the caller asked for a count; the medians need several runs.
class Arguments {
public:
    Arguments(int argc, char **argv, int repetitions) {
        bool given = false;
        for (int i = 0; i < argc; ++i) {
            given |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
            kept_.push_back(argv[i]);
        }
        flag_ = "--benchmark_repetitions=" + std::to_string(repetitions);
        if (!given && argc > 0)
            kept_.insert(kept_.begin() + 1, flag_.data());
        kept_.push_back(nullptr);
        argc_ = int(kept_.size()) - 1;
    }
    int &argc() { return argc_; }
    char **argv() { return kept_.data(); }

private:
    std::string flag_;
    std::vector<char *> kept_;
    int argc_ = 0;
};

inline std::string LoadText() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3)
        return "load unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// Prints figure / anchor (medians of the same run) against the largest ratio
// allowed (none for 0: the ratio is only shown); true when it is met or
// either median is missing (filtered out).
inline bool PrintRatio(const MedianReporter &r, const char *figure, const char *anchor, const char *what,
                       double maxRatio, const char *unit = "ms") {
    if (!r.has(figure) || !r.has(anchor))
        return true;
    const double f = r.median.at(figure), a = r.median.at(anchor);
    const double ratio = a > 0 ? f / a : 0.0;
    const bool pass = a > 0 && (maxRatio <= 0 || ratio <= maxRatio);
    char verdict[48] = "";
    if (maxRatio > 0)
        std::snprintf(verdict, sizeof verdict, " (at most %.2f) %s", maxRatio, pass ? "PASS" : "FAIL");
    std::printf("%s: %.2f %s, anchor %s %.2f %s, ratio %.2f%s; %s\n", what, f, unit, anchor, a, unit, ratio, verdict,
                LoadText().c_str());
    return pass;
}

// A fresh directory, removed with everything in it when this goes.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/telvik-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

}  // namespace bench_anchor
