#pragma once

#include <string>
#include <vector>

namespace bench {

/// A comparison printed after the run as one line
///   ratio <name> <value> target <= <limit>
/// so that scripts can read it. The value is the time per iteration of the
/// benchmark `ours` over that of `raw`, both measured in the same run (real
/// time, or CPU time when `cpu` is set).
void addRatio(std::string name, std::string ours, std::string raw, double limit, bool cpu = false);

/// The same, against a reference time the benchmark `ours` computes itself
/// and reports in the counter `counter` (seconds per iteration) — for
/// example the time a conversation's frames take on the serial line.
void addRatioToCounter(std::string name, std::string ours, std::string counter, double limit,
                       bool cpu = true);

/// The counter `counter` of the benchmark `ours` over the same counter of
/// `raw` (for example the peak memory of two runs).
void addCounterRatio(std::string name, std::string ours, std::string raw, std::string counter, double limit);

/// The largest of the ratios `parts` (registered before), as its own line:
/// one figure for a comparison that must hold on several measures.
void addWorstRatio(std::string name, std::vector<std::string> parts, double limit);

struct RatioRegistrar {
    RatioRegistrar(std::string name, std::string ours, std::string raw, double limit, bool cpu = false)
    {
        addRatio(std::move(name), std::move(ours), std::move(raw), limit, cpu);
    }
};

} // namespace bench
