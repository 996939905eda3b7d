#pragma once
// A bus of simulated concentrators behind one host device of the driver's
// core, for the settings window's tests: the host polls its own address,
// the window's actions reach the others.
#include "driver/tests/DriverTestSupport.h"

#include "driver/rsdev.h"

#include <memory>
#include <vector>

namespace rszuvtest {

class ZuvBus : public ::testing::Test {
protected:
    simzuv::Line line;
    std::vector<std::unique_ptr<simzuv::Concentrator>> devices;
    simhost::ResultBuffer buffer{4096};
    std::unique_ptr<rszuv::RSDevice> host;

    void SetUp() override { DirectLine::line = &line; }

    /// A concentrator at `address` whose counters read 1000 × address + channel − 1.
    simzuv::Concentrator& add(simzuv::Model model, uint8_t address)
    {
        devices.push_back(std::make_unique<simzuv::Concentrator>(model, address));
        simzuv::Concentrator& d = *devices.back();
        for (int i = 0; i < 16; ++i)
            d.counters[size_t(i)] = 1000u * address + uint32_t(i);
        line.attach(d);
        return d;
    }

    /// The host's device for `address`, opened; the line's record starts
    /// afterwards.
    void openHost(uint8_t address)
    {
        rszuv::RSDevice::Options options;
        options.retryWaitMs = 0;
        host = std::make_unique<rszuv::RSDevice>(
            address, rszuv::HostLine{0, &DirectLine::write, &DirectLine::read}, buffer.data(), nullptr,
            nullptr, options);
        host->initDevice(nullptr, 0);
        line.clear();
    }
};

} // namespace rszuvtest
