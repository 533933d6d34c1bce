#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vornik::bench {

// The counters of every run, by the run's name ("BM_Name" or "BM_Name/arg:value") and the counter's name.
class RunCounters {
public:
    // The counter's value, or 0 when the run or the counter is not there (a run that failed or was left out).
    double Of(const std::string& run, const std::string& counter) const {
        const auto found = runs_.find(run);
        if (found == runs_.end()) return 0;
        const auto value = found->second.find(counter);
        return value == found->second.end() ? 0 : value->second;
    }
    void Set(const std::string& run, const std::string& counter, double value) { runs_[run][counter] = value; }

private:
    std::map<std::string, std::map<std::string, double>> runs_;
};

// The usual console table, and after it the summary lines (the ratios of one run to another) that `summary`
// prints from the runs' counters.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::function<void(const RunCounters&)> summary)
        // Colours only on a terminal, as the library's own reporter does, so that a saved run reads cleanly.
        : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/") +
                                     run.run_name.args;
            for (const auto& [counter, value] : run.counters) counters_.Set(name, counter, value.value);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(counters_);
    }

private:
    std::function<void(const RunCounters&)> summary_;
    RunCounters counters_;
};

// The body of a benchmark's main(): the benchmarks the command line asks for, reported by a RatioReporter.
inline int RunWithSummary(int argc, char** argv, std::function<void(const RunCounters&)> summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vornik::bench
