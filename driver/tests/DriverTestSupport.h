#pragma once
// What the driver tests share: the built driver loaded once through the test
// host, and small helpers to look at what came back.

#include "platform/Cp1251.h"
#include "sim/host/DriverHost.h"
#include "sim/zuv/Concentrator.h"
#include "sim/zuv/Line.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace rszuvtest {

/// The driver under test, loaded once per process. Repeated requests wait
/// no time in the tests (a real host never sets the variable).
inline const simhost::DriverLibrary& driver()
{
    static const simhost::DriverLibrary* library = [] {
        setenv("RSZUV_RETRY_WAIT_MS", "0", 1);
        return new simhost::DriverLibrary(RSZUV_DRV_PATH);
    }();
    return *library;
}

inline QString fromCp1251(const std::string& bytes)
{
    return platform::cp1251::decode(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::vector<int> cmds(std::initializer_list<int> list)
{
    return std::vector<int>(list);
}

inline int countOf(const std::vector<int>& commands, int command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

inline int linesContaining(const QStringList& log, const QString& text)
{
    int n = 0;
    for (const auto& line : log)
        if (line.contains(text))
            ++n;
    return n;
}

/// Callbacks straight onto one simulated line, for tests that call the
/// driver or its core without a session.
struct DirectLine {
    static inline simzuv::Line* line = nullptr;
    static int32_t write(uint32_t, const void* data, int32_t length)
    {
        return line->write(static_cast<const uint8_t*>(data), length);
    }
    static int32_t read(uint32_t, void* buffer, int32_t capacity, int32_t count)
    {
        return line->read(static_cast<uint8_t*>(buffer), capacity, count);
    }
};

/// A line with one concentrator and a driver object polling it.
struct Bench {
    explicit Bench(simzuv::Model model, uint8_t address = 1, int32_t bufferBytes = 4096)
        : device(model, address), session((line.attach(device), driver()), line, bufferBytes)
    {
    }
    simzuv::Line line;
    simzuv::Concentrator device;
    simhost::Session session;
};

} // namespace rszuvtest
