// One full polling cycle of the driver per concentrator — identification
// with its clock and tariff checks, then the current values — against a
// simulated line, through the loaded rszuv.drv. The reference is the time
// the cycle's frames take on a 9600-baud line (10 bits per byte): the
// driver's own work should be lost in it.
#include "bench/Ratio.h"
#include "sim/host/DriverHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void pollCycle(benchmark::State& state, simzuv::Model model)
{
    // Repeated requests (a reply with paired high bits is read twice) cost
    // no waiting here; the line time of both readings is counted.
    setenv("RSZUV_RETRY_WAIT_MS", "0", 1);
    static const simhost::DriverLibrary library(RSZUV_DRV_PATH);
    if (!library.ok()) {
        state.SkipWithError(library.errorText().c_str());
        return;
    }
    simzuv::Line line;
    line.keepFrames = false;
    simzuv::Concentrator device(model, 7);
    device.keepRequests = false;
    line.attach(device);
    for (int i = 0; i < 16; ++i) {
        device.counters[size_t(i)] = 123456u + 1000u * static_cast<uint32_t>(i);
        device.loops[size_t(i)] = static_cast<uint8_t>(i % 3);
    }
    device.operatingMinutes = 987654;
    device.status = 0x40;
    simhost::Session session(library, line);
    session.keepLog = false;
    session.onLog = nullptr;
    int32_t count = 0;
    for (auto _ : state) {
        if (session.open(7) != 0 || session.readCurrent(count) != 0) {
            state.SkipWithError("polling cycle failed");
            return;
        }
        benchmark::DoNotOptimize(count);
    }
    const double bytes = static_cast<double>(line.bytesToDevice + line.bytesFromDevice);
    state.counters["line_seconds"] = bytes * 10.0 / 9600.0 / static_cast<double>(state.iterations());
}

void BM_DriverPollCycleZuvRs(benchmark::State& state)
{
    pollCycle(state, simzuv::Model::ZuvRs);
}

void BM_DriverPollCycleZuv16(benchmark::State& state)
{
    pollCycle(state, simzuv::Model::Zuv16Tl);
}

} // namespace

BENCHMARK(BM_DriverPollCycleZuvRs);
BENCHMARK(BM_DriverPollCycleZuv16);

static const int driverRatios = [] {
    bench::addRatioToCounter("driver_poll_cycle_zuvrs", "BM_DriverPollCycleZuvRs", "line_seconds", 0.01);
    bench::addRatioToCounter("driver_poll_cycle_zuv16", "BM_DriverPollCycleZuv16", "line_seconds", 0.01);
    return 0;
}();
