#pragma once

// Our operation beside a bare loop that does only the system calls and work that no program doing the job
// can do without, on the same fixture, in the same run. The two take turns, round by round, so that whatever
// else the machine does falls on both alike; the ratio reported is the median of the rounds' own ratios.
//
// Every comparison prints one line that bench/run-all gathers into its table:
//   ROW <tab> operation <tab> size <tab> ours <tab> bare <tab> ratio <tab> goal
// where ours and bare are median times in milliseconds (or what `unit` says) and goal the most the ratio may
// be (0: none).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vornik::bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Prints a table row and a line a person reads.
inline void PrintRow(const std::string& operation, const std::string& size, double ours, double bare, double ratio,
                     double goal, const char* unit = "ms") {
    std::printf("%-28s %10s  ours %10.3f %s  bare %10.3f %s  ratio %5.2f%s\n", operation.c_str(), size.c_str(), ours,
                unit, bare, unit, ratio,
                goal <= 0 ? "" : (ratio <= goal ? "  (goal met)" : "  (GOAL MISSED)"));
    std::printf("ROW\t%s\t%s\t%.3f\t%.3f\t%.3f\t%.2f\t%s\n", operation.c_str(), size.c_str(), ours, bare, ratio, goal,
                unit);
    std::fflush(stdout);
}

struct Comparison {
    std::string Operation;
    std::string Size;
    // Run before each timed step, untimed: puts the fixture back as the step expects it.
    std::function<void()> Prepare;
    std::function<void()> Ours;
    std::function<void()> Bare;
    double Goal = 0;
    int Rounds = 15;
};

inline double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the comparison (one untimed warm-up round first) and prints its row; gives the median ratio.
inline double Compare(const Comparison& comparison) {
    auto prepare = [&] {
        if (comparison.Prepare) comparison.Prepare();
    };
    prepare();
    comparison.Ours();
    prepare();
    comparison.Bare();
    std::vector<double> ours, bare, ratios;
    for (int round = 0; round < comparison.Rounds; ++round) {
        // Which goes first alternates, so that neither always finds the caches the other left.
        double first = 0, second = 0;
        prepare();
        first = Seconds(round % 2 == 0 ? comparison.Ours : comparison.Bare);
        prepare();
        second = Seconds(round % 2 == 0 ? comparison.Bare : comparison.Ours);
        const double oursTime = round % 2 == 0 ? first : second;
        const double bareTime = round % 2 == 0 ? second : first;
        ours.push_back(oursTime);
        bare.push_back(bareTime);
        ratios.push_back(bareTime > 0 ? oursTime / bareTime : 0);
    }
    const double ratio = Median(ratios);
    PrintRow(comparison.Operation, comparison.Size, Median(ours) * 1e3, Median(bare) * 1e3, ratio, comparison.Goal);
    return ratio;
}

}  // namespace vornik::bench
