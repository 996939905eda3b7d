// orvel-bench: Google Benchmark's usual output, then one "ratio" line per
// registered comparison.
#include "bench/Ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace bench {
namespace {

struct Comparison {
    enum Kind {
        Times,          ///< time of ours over time of raw
        TimeToCounter,  ///< time of ours over its own counter `raw`
        Counters,       ///< counter `counter` of ours over that of raw
        Worst,          ///< the largest of the ratios named in `parts`
    };
    std::string name, ours, raw;
    double limit;
    bool cpu;
    Kind kind = Times;
    std::string counter = {};
    std::vector<std::string> parts = {};
};

std::vector<Comparison>& comparisons()
{
    static std::vector<Comparison> c;
    return c;
}

struct Measured {
    double real = 0, cpu = 0;
    std::map<std::string, double> counters;
};

// Keeps the console output and remembers each benchmark's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Measured> runs;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const auto& r : reports) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            Measured m;
            m.real = r.GetAdjustedRealTime() / unit;
            m.cpu = r.GetAdjustedCPUTime() / unit;
            for (const auto& [k, v] : r.counters)
                m.counters[k] = v.value;
            runs[r.benchmark_name()] = m;
        }
    }
};

} // namespace

void addRatio(std::string name, std::string ours, std::string raw, double limit, bool cpu)
{
    comparisons().push_back({std::move(name), std::move(ours), std::move(raw), limit, cpu, Comparison::Times});
}

void addRatioToCounter(std::string name, std::string ours, std::string counter, double limit, bool cpu)
{
    comparisons().push_back(
        {std::move(name), std::move(ours), std::move(counter), limit, cpu, Comparison::TimeToCounter});
}

void addCounterRatio(std::string name, std::string ours, std::string raw, std::string counter, double limit)
{
    comparisons().push_back({std::move(name), std::move(ours), std::move(raw), limit, false,
                             Comparison::Counters, std::move(counter)});
}

void addWorstRatio(std::string name, std::vector<std::string> parts, double limit)
{
    comparisons().push_back({std::move(name), {}, {}, limit, false, Comparison::Worst, {}, std::move(parts)});
}

/// Our own flags, taken out of argv before Google Benchmark reads it and
/// handed to the benchmarks as the environment variable each one names.
struct OwnFlag {
    const char* prefix;
    const char* variable;
    bool number;
};

constexpr OwnFlag kOwnFlags[] = {
    {"--archive-rows=", "ORVEL_BENCH_ARCHIVE_ROWS", true},  // rows of the data benchmarks' archive
    {"--data-dir=", "ORVEL_BENCH_DATA_DIR", false},         // where their database is kept between runs
};

/// Removes our flags from argv; false (after a message) on a malformed value.
bool takeOwnFlags(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const OwnFlag* match = nullptr;
        for (const OwnFlag& f : kOwnFlags)
            if (std::strncmp(argv[i], f.prefix, std::strlen(f.prefix)) == 0)
                match = &f;
        if (!match) {
            argv[kept++] = argv[i];
            continue;
        }
        const char* value = argv[i] + std::strlen(match->prefix);
        char* end = nullptr;
        if (*value == '\0' || (match->number && (std::strtoll(value, &end, 10) < 0 || *end != '\0'))) {
            std::fprintf(stderr, "orvel-bench: bad value in %s\n", argv[i]);
            return false;
        }
        setenv(match->variable, value, 1);
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

} // namespace bench

int main(int argc, char** argv)
{
    if (!bench::takeOwnFlags(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::map<std::string, double> printed;
    auto counterOf = [](const bench::Measured& m, const std::string& name) {
        const auto it = m.counters.find(name);
        return it == m.counters.end() ? 0.0 : it->second;
    };
    for (const auto& c : bench::comparisons()) {
        double value = 0;
        if (c.kind == bench::Comparison::Worst) {
            bool complete = !c.parts.empty();
            for (const std::string& part : c.parts) {
                const auto it = printed.find(part);
                if (it == printed.end())
                    complete = false;
                else
                    value = std::max(value, it->second);
            }
            if (!complete)
                continue;
        } else {
            const auto ours = reporter.runs.find(c.ours);
            if (ours == reporter.runs.end())
                continue;  // filtered out or failed
            double reference = 0, measured = c.cpu ? ours->second.cpu : ours->second.real;
            if (c.kind == bench::Comparison::TimeToCounter) {
                reference = counterOf(ours->second, c.raw);
            } else {
                const auto raw = reporter.runs.find(c.raw);
                if (raw == reporter.runs.end())
                    continue;
                if (c.kind == bench::Comparison::Counters) {
                    measured = counterOf(ours->second, c.counter);
                    reference = counterOf(raw->second, c.counter);
                } else {
                    reference = c.cpu ? raw->second.cpu : raw->second.real;
                }
            }
            if (reference <= 0)
                continue;
            value = measured / reference;
        }
        printed[c.name] = value;
        std::printf("ratio %s %.4f target <= %g\n", c.name.c_str(), value, c.limit);
    }
    return 0;
}
