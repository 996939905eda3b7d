#pragma once

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"

namespace apptest {

/// The house of the shell's tests: "Ленина, д.10" (house 7) with
/// concentrator 345 carrying a cold-water and a hot-water meter; a second
/// street with house 8 and no equipment; concentrator 346 placed nowhere.
constexpr int kHouse = 7;
constexpr int kOtherHouse = 8;
constexpr int kConc = 345;
constexpr int kHomelessConc = 346;
constexpr int kColdWaterChannel = 1; // service 1, "ХВС"
constexpr int kHotWaterChannel = 2;  // service 2, "ГВС"

inline void prepareHouse(fb::Attachment& attachment)
{
    using db::testing::at;
    db::testing::Seed(attachment)
        .street(1, "Ленина")
        .street(2, "Мира")
        .house({.id = kHouse, .street = 1, .number = "10"})
        .house({.id = kOtherHouse, .street = 2, .number = "3"})
        .concentrator({.id = kConc, .house = kHouse})
        .concentrator({.id = kHomelessConc})
        .meterType({.id = 5, .name = "СВ-15", .factor = 100})
        .channel({.id = kColdWaterChannel, .concentrator = kConc, .input = 1, .meterType = 5, .service = 1,
                  .serial = "777"})
        .channel({.id = kHotWaterChannel, .concentrator = kConc, .input = 2, .meterType = 5, .service = 2,
                  .serial = "778"})
        .latest(kColdWaterChannel, 1, 1234, at("2024-03-01 05:00"))
        .latest(kHotWaterChannel, 1, 567, at("2024-03-01 05:00"))
        .commit();
}

/// The data module's connection to the test database at `path`.
inline app::TdmSettings connectionTo(const QString& path, const QString& password = {})
{
    app::TdmSettings s;
    s.databaseName = path;
    s.user = fb::ConnectionParams{}.user;
    s.password = password;
    return s;
}

} // namespace apptest
