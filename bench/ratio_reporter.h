// Keeps each benchmark's real and CPU time per iteration, so a program can print its ratios
// against a baseline it ran in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// CPU time is steadier on a shared machine, where the wall clock also counts time spent
// waiting for a core; real time is what a display sees.
enum class TimeKind { Real, Cpu };

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[Key(run)] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    // `run`'s time over `base`'s; nothing when either did not run. Names are function names,
    // followed by "/" and the arguments for benchmarks that take some.
    std::optional<double> Ratio(const std::string& run, const std::string& base, TimeKind kind) const {
        const auto r = times_.find(run), b = times_.find(base);
        if (r == times_.end() || b == times_.end()) return std::nullopt;
        const double baseTime = kind == TimeKind::Cpu ? b->second.cpu : b->second.real;
        if (baseTime <= 0) return std::nullopt;
        return (kind == TimeKind::Cpu ? r->second.cpu : r->second.real) / baseTime;
    }

    // One line "what = ratio (clock time; goal)", when both ran.
    void PrintRatio(const std::string& what, const std::string& run, const std::string& base, TimeKind kind,
                    const char* goal = nullptr) const {
        const auto ratio = Ratio(run, base, kind);
        if (!ratio) return;
        std::printf("%s = %.2f (%s time%s%s)\n", what.c_str(), *ratio, kind == TimeKind::Cpu ? "CPU" : "real",
                    goal ? "; goal: " : "", goal ? goal : "");
    }

private:
    struct Times {
        double real = 0, cpu = 0;
    };
    static std::string Key(const Run& run) {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }
    std::map<std::string, Times> times_;
};

}  // namespace bench
