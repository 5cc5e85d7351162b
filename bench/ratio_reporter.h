// Keeps each benchmark's time per iteration, by function name, so a program can print its
// ratio against the baseline it ran in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

enum class TimeKind { Real, Cpu };

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time is steadier on a shared machine, where the wall clock also measures the
    // neighbours; real time is what a display sees.
    explicit RatioReporter(TimeKind kind) : kind_(kind) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] =
                    kind_ == TimeKind::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;

private:
    TimeKind kind_;
};

}  // namespace bench
