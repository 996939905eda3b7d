#include "data/DisplayRules.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>

using app::DisplayRules;

namespace {

constexpr int kCold = 1;
constexpr int kHeat = 3;
constexpr int kEle = 4;

struct ValueCase {
    int code;
    int service;
    int decimals;
    double value;
    const char* expected;
};

// Values are written the Russian way, with a decimal comma.
const ValueCase kValueCases[] = {
    {10030, kHeat, 0, 12.5, "12,5"},       // temperature: 2 decimals, trailing zero dropped
    {10060, kHeat, 0, 3.0, "3"},           // hours: 1 decimal, separator dropped as well
    {10088, kCold, 0, 2, "Обрыв"},         // loop state
    {10088, kCold, 0, 0, "Норма"},
    {10088, kCold, 0, 1, "Замкнут"},
    {10088, kCold, 0, 5, "?? : 5"},
    {10084, kCold, 0, 5, "?? : 5"},        // battery state
    {10084, kCold, 0, 0, "Норма"},
    {10084, kCold, 0, 1, "Отсутствует"},
    {10084, kCold, 0, 3, "Замкнут"},
    {10084, kCold, 0, 4, "Заряжается"},
    {10084, kCold, 0, 7.9, "Питание от АКБ"}, // the value is truncated, not rounded
    {10084, kEle, 0, 7, "7"},              // electricity: base 84 is a quantity
    {10088, kEle, 0, 2.123456, "2,1235"},  // electricity: always 4 decimals
    {10069, kHeat, 0, -3.26, "-3,3"},      // clock difference: 1 decimal
    {10020, kHeat, 0, 1.23456, "1,23"},    // flow: 2 decimals
    {10049, kHeat, 0, 6.001, "6"},
    {10050, kHeat, 0, 0.123456, "0,1235"}, // heat: 4 decimals
    {10001, kHeat, 0, 100, "100"},         // integer part keeps its zeros
    {10030, kHeat, 3, 12.3456, "12,346"},  // explicit decimals win
    {10030, kHeat, -1, 12.3456, "12,35"},  // negative means default
    {10030, kHeat, 2, 0, "0"},
};

TEST(DisplayRulesTest, ValueTextOfEveryKindOfCode)
{
    for (const ValueCase& c : kValueCases) {
        EXPECT_EQ(DisplayRules::valueText(c.code, c.service, c.decimals, c.value), QString::fromUtf8(c.expected))
            << "code " << c.code << " service " << c.service << " value " << c.value;
    }
}

struct ChannelValueCase {
    int code;
    int service;
    double value;
    double weight;
    const char* expected;
};

TEST(DisplayRulesTest, ChannelValueMultipliesVolumesByPulseWeight)
{
    const ChannelValueCase cases[] = {
        {1001, kCold, 1234, 0.01, "12,34"},      // cumulative volume of a pulse meter
        {1, kCold, 3, 0.1, "0,3"},               // no binary noise in the general form
        {1010, kHeat, 7, 1, "7"},                // masses are below 20 too
        {11001, kCold, 1234, 0.01, "1234"},      // current codes are not multiplied
        {11001, kCold, 12.5, 0.01, "12,5"},
        {1030, kHeat, 55.556, 10, "55,56"},      // temperatures go through the value text
        {1084, kCold, 4, 10, "Заряжается"},
        {1, kCold, 123456789012.5, 1, "123456789012,5"},
    };
    for (const ChannelValueCase& c : cases) {
        EXPECT_EQ(DisplayRules::channelValueText(c.code, c.service, c.value, c.weight),
                  QString::fromUtf8(c.expected))
            << "code " << c.code << " value " << c.value;
    }
}

struct NameCase {
    int code;
    int service;
    int device;
    bool gcal;
    const char* name;
    const char* unit;
};

TEST(DisplayRulesTest, NameAndUnitOfPulseMeterHeatAndPulseCounts)
{
    const NameCase cases[] = {
        {1001, kHeat, 5, true, "Q (НИ)", "Гкал"},
        {1001, kHeat, 5, false, "W (НИ)", "кВт*ч"},
        {1, kHeat, 5, true, "Q", "Гкал"},
        {11001, kHeat, 5, false, "W (НИ)", "кВт*ч"},
        {10001, kHeat, 5, true, "Q", "Гкал"},
        {1001, kCold, 5, true, "Vпод", "куб.м"},    // not heating: as delivered
        {11081, kCold, 5, true, "Vпод", "имп."},    // cumulative pulse count
        {81, kCold, 5, true, "Vпод", "куб.м"},      // 81 below 1000 is no pulse count
        {1001, kHeat, 1001, true, "Vпод", "куб.м"}, // meters of the drivers: as delivered
        {11081, kCold, 1001, true, "Vпод", "куб.м"},
        {1002, kHeat, 999, false, "Vпод", "куб.м"},
    };
    for (const NameCase& c : cases) {
        const QString delivered = QStringLiteral("Vпод");
        const QString unit = QStringLiteral("куб.м");
        EXPECT_EQ(DisplayRules::channelNameText(c.code, c.service, c.device, delivered, c.gcal),
                  QString::fromUtf8(c.name))
            << "code " << c.code << " device " << c.device;
        EXPECT_EQ(DisplayRules::channelUnitText(c.code, c.service, c.device, unit, c.gcal),
                  QString::fromUtf8(c.unit))
            << "code " << c.code << " device " << c.device;
    }
}

TEST(DisplayRulesTest, TimeAndArchiveIntervalNames)
{
    EXPECT_EQ(DisplayRules::timeText(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59))),
              QStringLiteral("07.03.24 09:05"));
    EXPECT_EQ(DisplayRules::timeText(QDateTime()), QString());
    EXPECT_EQ(DisplayRules::archiveIntervalName(1), QStringLiteral("почасовая"));
    EXPECT_EQ(DisplayRules::archiveIntervalName(2), QStringLiteral("посуточная"));
    EXPECT_EQ(DisplayRules::archiveIntervalName(3), QStringLiteral("помесячная"));
    EXPECT_EQ(DisplayRules::archiveIntervalName(0), QStringLiteral("?"));
    EXPECT_EQ(DisplayRules::archiveIntervalName(4), QStringLiteral("?"));
}

} // namespace
