// The figures a benchmark's summary lines print: each benchmark's time per iteration and its
// counters, the median of its repetitions (its one run without repetitions), never the last.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A console reporter that keeps, per benchmark, every repetition's time (in the benchmark's
// own unit) and counters. Benchmarks are named as in the table without its suffixes (the
// function name and its arguments: "BM_OpenRecordset/10000"). With only the library's
// aggregates reported (--benchmark_report_aggregates_only), their median is taken.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            Figures& f = mFigures[nameOf(run)];
            if (run.run_type == Run::RT_Iteration) {
                f.times.push_back(run.GetAdjustedRealTime());
                for (const auto& [name, counter] : run.counters)
                    f.counters[name].push_back(counter.value);
            } else if (run.aggregate_name == "median") {
                f.medianTime = run.GetAdjustedRealTime();
                for (const auto& [name, counter] : run.counters)
                    f.medianCounters[name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Whether the benchmark ran (and did not fail).
    bool has(const std::string& name) const { return time(name) > 0; }

    // The median time per iteration; 0 when the benchmark did not run.
    double time(const std::string& name) const
    {
        const auto it = mFigures.find(name);
        if (it == mFigures.end())
            return 0;
        return it->second.times.empty() ? it->second.medianTime : median(it->second.times);
    }

    // The median value of one of its counters; 0 when it has none of that name.
    double counter(const std::string& name, const std::string& counterName) const
    {
        const auto it = mFigures.find(name);
        if (it == mFigures.end())
            return 0;
        const auto values = it->second.counters.find(counterName);
        if (values != it->second.counters.end() && !values->second.empty())
            return median(values->second);
        const auto m = it->second.medianCounters.find(counterName);
        return m == it->second.medianCounters.end() ? 0 : m->second;
    }

    // The middle value; of an even count, the mean of the two middle ones.
    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t mid = values.size() / 2;
        return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    }

private:
    struct Figures {
        std::vector<double> times;
        std::map<std::string, std::vector<double>> counters;
        double medianTime = 0;
        std::map<std::string, double> medianCounters;
    };

    static std::string nameOf(const Run& run)
    {
        const std::string& args = run.run_name.args;
        return args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
    }

    std::map<std::string, Figures> mFigures;
};

// One summary line: the median time of figure beside that of its floor, and their ratio;
// nothing when either did not run.
inline void PrintBeside(const FigureReporter& r, const std::string& figure, const std::string& floor)
{
    const double a = r.time(figure);
    const double b = r.time(floor);
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-28s %10.3f ms   beside %-28s %10.3f ms   ratio %6.2f\n", figure.c_str(), a,
                floor.c_str(), b, a / b);
}
