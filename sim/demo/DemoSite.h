#pragma once

#include <QDate>

#include <cstdint>
#include <functional>

namespace fb {
class Attachment;
}

namespace simdemo {

/// The bounds of the heat meters' supply temperature (code 30, °C).
inline constexpr int kSupplyTemperatureCode = 30;
inline constexpr double kSupplyTemperatureMin = 65.0;
inline constexpr double kSupplyTemperatureMax = 90.0;

struct DemoOptions {
    int houses = 3;        ///< houses, spread over two regions
    int days = 365;        ///< days of values, ending yesterday
    QDate lastDay = QDate::currentDate().addDays(-1);
    std::uint32_t seed = 2004;
};

struct DemoSummary {
    int channels = 0;
    std::int64_t values = 0;  ///< calls of the intake procedure
};

/// Fills a version-188 database (built with db::buildFreshDatabase) with a
/// realistic site: streets and houses in two regions with a heat point,
/// apartments, non-residential premises and common areas; wired ZUV-16
/// concentrators with pulse water and electricity meters and their reference
/// readings; heat meters of several types with hourly and daily archives;
/// electricity meters with tariff registers; a Modbus device; an outdoor
/// temperature sensor. The values go through UCV2 hour by hour, in the order
/// the polling service sends them, and are committed day by day; `progress`
/// hears of the first day of every month.
DemoSummary generateDemoSite(fb::Attachment& attachment, const DemoOptions& options,
                             const std::function<void(const QDate&)>& progress = {});

} // namespace simdemo
