/*
 * Checks the pure C++ helpers of db/Codes.h without a database: parameter code decoding and
 * encoding, electricity rows and transformer-ratio scaling, service names and codes, flat classes,
 * pulse weights and built-in catalogues, and the next IP concentrator number. Each test is a table
 * of inputs and expected results, so the tables also serve as worked examples of the numbering
 * rules.
 */
#include "db/Codes.h"

#include <gtest/gtest.h>

using db::ArchiveKind;
using db::ParamCode;

// 30 is hourly base 30, 160 daily base 60 and 250 monthly base 50. Adding 1000 marks a cumulative
// value at tariff 1 (1054), 3000 tariff 2 (3070) and 5000 tariff 3 (5001). Adding 10000 makes the
// value current, so 15070 is current, cumulative, tariff 3 and 17070 tariff 4. Every case must
// also encode back to its code.
TEST(ParamCodes, DecodeAndEncodeRoundTrip)
{
    struct Case {
        int code;
        ParamCode decoded;
    };
    const Case cases[] = {
        {1, {1, ArchiveKind::Hourly, false, 1}},
        {30, {30, ArchiveKind::Hourly, false, 1}},
        {1054, {54, ArchiveKind::Hourly, true, 1}},
        {160, {60, ArchiveKind::Daily, false, 1}},
        {1181, {81, ArchiveKind::Daily, true, 1}},
        {250, {50, ArchiveKind::Monthly, false, 1}},
        {1271, {71, ArchiveKind::Monthly, true, 1}},
        {10030, {30, ArchiveKind::Current, false, 1}},
        {11001, {1, ArchiveKind::Current, true, 1}},
        {13001, {1, ArchiveKind::Current, true, 2}},
        {15070, {70, ArchiveKind::Current, true, 3}},
        {17070, {70, ArchiveKind::Current, true, 4}},
        {3101, {1, ArchiveKind::Daily, true, 2}},
        {3070, {70, ArchiveKind::Hourly, true, 2}},
        {5001, {1, ArchiveKind::Hourly, true, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db::decodeParam(c.code), c.decoded) << c.code;
        EXPECT_EQ(db::encodeParam(c.decoded), c.code) << c.code;
    }
}

TEST(ParamCodes, CodesOutsideTheRangesAreCurrentValues)
{
    // A hundreds digit outside the archive kinds leaves the whole remainder as a current base, so
    // 600 and 10600 both decode to base 600.
    EXPECT_EQ(db::decodeParam(600).kind, ArchiveKind::Current);
    EXPECT_EQ(db::decodeParam(600).base, 600);
    EXPECT_EQ(db::decodeParam(10600).base, 600);
    EXPECT_EQ(db::decodeParam(10600).kind, ArchiveKind::Current);
}

TEST(ParamCodes, ElectricityRowsAndTransformerRatio)
{
    // Electricity moves base 70 to row 470 while heating keeps 70. Of the rows tried, only
    // 450–455, 470–474, 496 and 498 are scaled by the transformer ratio.
    EXPECT_EQ(db::parameterRow(70, db::service::Electricity), 470);
    EXPECT_EQ(db::parameterRow(70, db::service::Heating), 70);
    for (int row : {450, 455, 470, 474, 496, 498})
        EXPECT_TRUE(db::scaledByTransformerRatio(row)) << row;
    for (int row : {449, 456, 475, 490, 499, 70})
        EXPECT_FALSE(db::scaledByTransformerRatio(row)) << row;
}

TEST(Services, NamesAndCodes)
{
    // Short and long names map to one code, and a special name maps to its own code. Пар counts as
    // heating (3). In reverse, 12 is named Г, 112 Го, and 201, which is not in the special list,
    // ОТО.
    const QList<db::SpecialSystem> specials = {{200, "Вентиляция"}};
    struct Case {
        QString name;
        int code;
    };
    const Case toCode[] = {
        {"ЭЛЕ", 4}, {"Э", 4}, {"Электроэнергия", 4}, {"ХВС", 1}, {"Х", 1}, {"ОТО", 3}, {"О", 3},
        {"ГВС", 2}, {"Г", 2}, {"ГВСо", 102}, {"Го", 102}, {"ГАЗ", 5}, {"Га", 5},
        {"Вентиляция", 200}, {"Пар", 3},
    };
    for (const Case& c : toCode)
        EXPECT_EQ(db::serviceCode(c.name, specials), c.code) << c.name.toStdString();
    EXPECT_EQ(db::serviceName(1), "ХВС");
    EXPECT_EQ(db::serviceName(12), "Г");
    EXPECT_EQ(db::serviceName(112), "Го");
    EXPECT_EQ(db::serviceName(200, specials), "Вентиляция");
    EXPECT_EQ(db::serviceName(201, specials), "ОТО");
    EXPECT_EQ(db::fixedServices().size(), 6);
}

TEST(Flats, Classes)
{
    // Going by the tested boundaries, flat 0 is the house itself, 1–1000 are apartments, 1001–2000
    // non-residential and 2001 a common area.
    EXPECT_EQ(db::flatClass(0), db::FlatClass::HouseLevel);
    EXPECT_EQ(db::flatClass(1), db::FlatClass::Apartment);
    EXPECT_EQ(db::flatClass(1000), db::FlatClass::Apartment);
    EXPECT_EQ(db::flatClass(1001), db::FlatClass::NonResidential);
    EXPECT_EQ(db::flatClass(2000), db::FlatClass::NonResidential);
    EXPECT_EQ(db::flatClass(2001), db::FlatClass::CommonArea);
}

TEST(MeterTypes, PulseWeightAndCatalogues)
{
    // A factor below 1 is the weight itself, while 1000 becomes 0.001. A max digit of 0 or 11
    // normalizes to 1, and 2 is kept. Ten built-in meter types have max digit 11, and eight
    // concentrator models are built in.
    EXPECT_DOUBLE_EQ(db::pulseWeight(0.01), 0.01);
    EXPECT_DOUBLE_EQ(db::pulseWeight(1000), 0.001);
    EXPECT_DOUBLE_EQ(db::pulseWeight(1), 1);
    EXPECT_EQ(db::normalizedPulseMaxDigit(2), 2);
    EXPECT_EQ(db::normalizedPulseMaxDigit(0), 1);
    EXPECT_EQ(db::normalizedPulseMaxDigit(11), 1);
    EXPECT_TRUE(db::isPulseMeterType(999));
    EXPECT_TRUE(db::isDriverMeterType(1001));
    EXPECT_TRUE(db::isModbusMeterType(1202));
    int electricity = 0;
    for (const db::MeterType& t : db::builtinMeterTypes())
        if (t.maxDigit == 11)
            ++electricity;
    EXPECT_EQ(electricity, 10);
    EXPECT_EQ(db::builtinConcentratorModels().size(), 8);
}

TEST(ConcentratorNumbers, NextIpDeviceNumber)
{
    struct Case {
        QSet<int> used;
        int next;
    };
    // 5 and 16777300 do not change the start at 901. Otherwise the next number is one above the
    // highest (950 gives 951). Once 999, 1000 or a wired 1500 is used, numbering moves on to 1901,
    // and 2998–2999 move it to 3901.
    const Case cases[] = {
        {{}, 901},
        {{5, 16777300}, 901},            // ZUV-16 below the range, ZUV-KM above it
        {{901}, 902},
        {{901, 950}, 951},
        {{999}, 1901},
        {{1000}, 1901},
        {{905, 1500}, 1901},              // a wired ZUV numbered 1500
        {{950, 1901}, 1902},
        {{2998, 2999}, 3901},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::nextIpDeviceNumber(c.used), c.next);
}
