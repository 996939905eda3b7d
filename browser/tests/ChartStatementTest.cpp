/*
 * Checks how a parameter's series is fetched. chooseSeriesSource picks a source from the code,
 * meter type and interval length in days. seriesStatement turns that choice into SQL text with
 * named parameters, a time range, an optional kind and a cumulative flag. bottomAxisPlan picks the
 * time-axis label format and spacing. The name helper turns sources into strings so that failed
 * comparisons print readable names.
 */
#include "browser/ChartStatement.h"

#include <gtest/gtest.h>

using namespace browser;
using S = SeriesSource;

namespace {

const char* name(S s)
{
    // Unknown enum values print as "?".
    switch (s) {
    case S::PulseSheetInstant: return "IPU_SHEET_MGN";
    case S::PulseSheet: return "IPU_SHEET";
    case S::Km5Sheet: return "KM5SHEET";
    case S::RawArchive: return "raw archive";
    case S::RawInstant: return "raw instant";
    case S::DailySums: return "daily sums";
    case S::DailyAverages: return "daily averages";
    }
    return "?";
}

} // namespace

TEST(SeriesSourceChoice, EveryRangeBoundary)
{
    struct Case {
        int code;
        int meterType;
        int days;
        S expected;
    };
    const int pulse = 12, heat = 1005;
    // Meter type 12 pulse codes use the pulse sheets on any interval: the plain sheet below 10000
    // and the instant one from 10081. Code 1000 reads daily averages, and 1001 to 9999 read the
    // Km5Sheet, for types 1000 and 1005 alike. For two days or less, the remaining codes read raw
    // records, with instant ones from 10000. Longer intervals go by range: 1–19 and 50–69 are
    // summed per day; 20–49, 70–99, 301 up and 19001 are averaged; 100–300 use the raw archive and
    // 10000–19000 raw instant.
    const Case cases[] = {
        // Pulse counts of pulse meters, any interval.
        {81, pulse, 1, S::PulseSheet},
        {3181, pulse, 30, S::PulseSheet},
        {9981, pulse, 30, S::PulseSheet},
        {10081, pulse, 1, S::PulseSheetInstant},
        {11081, pulse, 30, S::PulseSheetInstant},
        {81, heat, 1, S::RawArchive}, // not a pulse meter
        {999, 999, 1, S::RawArchive},
        // Cumulative codes.
        {1000, heat, 30, S::DailyAverages},
        {1001, heat, 1, S::Km5Sheet},
        {9999, heat, 30, S::Km5Sheet},
        {1081, 1000, 30, S::Km5Sheet},
        // Two days or less: raw records.
        {5, heat, 2, S::RawArchive},
        {9999 + 1, heat, 2, S::RawInstant},
        {25, heat, 0, S::RawArchive},
        // Longer: by code.
        {1, heat, 3, S::DailySums},
        {19, heat, 3, S::DailySums},
        {20, heat, 3, S::DailyAverages},
        {49, heat, 3, S::DailyAverages},
        {50, heat, 3, S::DailySums},
        {69, heat, 3, S::DailySums},
        {70, heat, 3, S::DailyAverages},
        {99, heat, 3, S::DailyAverages},
        {100, heat, 3, S::RawArchive},
        {300, heat, 3, S::RawArchive},
        {301, heat, 3, S::DailyAverages},
        {10000, heat, 3, S::RawInstant},
        {10030, heat, 3, S::RawInstant},
        {19000, heat, 3, S::RawInstant},
        {19001, heat, 3, S::DailyAverages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " type " << c.meterType << " days " << c.days);
        EXPECT_STREQ(name(chooseSeriesSource(c.code, c.meterType, c.days)), name(c.expected));
    }
}

TEST(SeriesStatement, ExactlyTwoDaysIsRawAndThreeDaysAggregated)
{
    const QDate from(2024, 3, 1);
    // Start hour 1 and end hour 24 on a two-day span give 01:00 of the first day to 00:00 three
    // days later, still read from raw records.
    const SeriesStatement two = seriesStatement(7, 5, 1005, {from, from.addDays(2)}, 1, 24);
    EXPECT_EQ(two.source, S::RawArchive);
    EXPECT_EQ(two.sql, QStringLiteral("select r.rashod_value as RV, r.rec_date as RD  from rashod2004 r where "
                                      "r.channel_id = :cid and       r.param = :param and       r.rec_date "
                                      "between :T1 and :T2"));
    EXPECT_EQ(two.parameterNames, (QStringList{"cid", "param", "T1", "T2"}));
    EXPECT_EQ(two.start, QDateTime(from, QTime(1, 0)));
    EXPECT_EQ(two.end, QDateTime(from.addDays(3), QTime(0, 0)));

    // A week of hourly consumption: daily sums, each record moved 0.0416 day
    // back so that the record stamped 00:00 belongs to the day before.
    const SeriesStatement week = seriesStatement(7, 5, 1005, {from, from.addDays(7)}, 1, 24);
    EXPECT_EQ(week.source, S::DailySums);
    EXPECT_TRUE(week.sql.startsWith(QLatin1String("select cast (r.rec_date - 0.0416 as date) as RD, sum (")));
    EXPECT_TRUE(week.sql.endsWith(QLatin1String("group by 1 order by 1")));
    EXPECT_EQ(week.parameterNames.first(), QStringLiteral("ch_id"));
    // Daily sums are not marked cumulative, unlike the sheets below.
    EXPECT_FALSE(week.cumulative);

    const SeriesStatement temperature = seriesStatement(7, 25, 1005, {from, from.addDays(7)}, 1, 24);
    EXPECT_EQ(temperature.source, S::DailyAverages);
    EXPECT_TRUE(temperature.sql.contains(QLatin1String("avg (r.rashod_value) as RV")));
}

TEST(SeriesStatement, ProceduresAndTheirParameters)
{
    const QDate from(2024, 3, 1);
    // Codes 1081 and 2981 carry kind 1 and code 3081 kind 2. The plain pulse sheet takes a fifth
    // parameter T, which the instant one lacks.
    const SeriesStatement hourly = seriesStatement(7, 1081, 12, {from, from.addDays(5)}, 6, 24);
    EXPECT_EQ(hourly.sql, QStringLiteral("select RV,RD from IPU_SHEET (:CID,:P,:S1,:S2,:T)"));
    EXPECT_EQ(hourly.kind, 1);
    EXPECT_EQ(hourly.start, QDateTime(from, QTime(0, 0))); // pulse sheets start at midnight
    EXPECT_TRUE(hourly.cumulative);
    EXPECT_EQ(seriesStatement(7, 3081, 12, {from, from}, 1, 24).kind, 2);
    EXPECT_EQ(seriesStatement(7, 2999 - 18, 12, {from, from}, 1, 24).kind, 1);

    // The instant sheet keeps start hour 6 and has no kind.
    const SeriesStatement instant = seriesStatement(7, 11081, 12, {from, from}, 6, 24);
    EXPECT_EQ(instant.sql, QStringLiteral("select RV,RD from IPU_SHEET_MGN (:CID,:P,:S1,:S2)"));
    EXPECT_EQ(instant.start, QDateTime(from, QTime(6, 0)));
    EXPECT_EQ(instant.kind, std::nullopt);

    const SeriesStatement km5 = seriesStatement(7, 1050, 1005, {from, from}, 1, 24);
    EXPECT_EQ(km5.sql, QStringLiteral("select RV,RD from KM5SHEET (:CID,:P,:S1,:S2)"));
    EXPECT_EQ(km5.parameterNames, (QStringList{"CID", "P", "S1", "S2"}));
    EXPECT_TRUE(km5.cumulative);

    // Codes from 10000 read raw records from rashod_m even on a one-day span.
    const SeriesStatement raw = seriesStatement(7, 10030, 1005, {from, from}, 1, 24);
    EXPECT_TRUE(raw.sql.contains(QLatin1String("from rashod_m r")));
}

TEST(BottomAxis, LabelPlans)
{
    struct Case {
        int days;
        int code;
        BottomAxisPlan plan;
    };
    // Up to two days the axis is hourly, or every 300 s as dd hh:mm:ss for code 10030. From 3 to
    // 180 days it is daily, and from 181 days monthly with a 30-day step.
    const Case cases[] = {
        {0, 5, {"dd.MM hh", 3600}},
        {2, 5, {"dd.MM hh", 3600}},
        {2, 10030, {"dd hh:mm:ss", 300}},
        {3, 10030, {"dd.MM", 86400}},
        {3, 5, {"dd.MM", 86400}},
        {180, 5, {"dd.MM", 86400}},
        {181, 5, {"MM.yy", 30 * 86400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << " days, code " << c.code);
        EXPECT_EQ(bottomAxisPlan(c.days, c.code), c.plan);
    }
}
