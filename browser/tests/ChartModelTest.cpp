/*
 * Checks ChartModel, which keeps a fixed set of indexed series (first, second, delta, average,
 * norma and two bound lines) and derives the extra ones from the loaded places. Statistics, the
 * delta, the average line and the bounds all read whichever series are active at the time, so the
 * order of loadPlace and setDelta calls changes their results. The free helpers cover gap
 * averaging, average daily consumption, tariff parsing, enabled commands, table places, line
 * widths, messages and the checks made on entering step 3.
 */
#include "browser/ChartModel.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

const QDate kDay(2024, 3, 1);

// Hours of 24 and more roll into later days, so at(25) is 01:00 on the day after kDay.
QDateTime at(int hour, int minute = 0)
{
    return QDateTime(kDay.addDays(hour / 24), QTime(hour % 24, minute));
}

// Builds consecutive hourly points, starting at 01:00 unless told otherwise.
ChartSeriesPoints hourly(std::initializer_list<double> values, int firstHour = 1)
{
    ChartSeriesPoints points;
    int h = firstHour;
    for (double v : values)
        points.append({at(h++), v});
    return points;
}

ChartPlace place(int code, double coefficient = 1.0, int meterType = 1005)
{
    ChartPlace p;
    p.channel = 1;
    p.code = code;
    p.coefficient = coefficient;
    p.meterType = meterType;
    return p;
}

} // namespace

TEST(ChartModel, EightSeriesAfterReset)
{
    // The first series is the only active one after construction. useColdWaterColour recolours
    // just that series, and reset restores red.
    ChartModel chart;
    EXPECT_EQ(chart.series(kAverageSeries).title, QStringLiteral("AVERAGESER1"));
    EXPECT_EQ(chart.series(kNormaSeries).title, QStringLiteral("NormaValues"));
    EXPECT_EQ(chart.series(kDeltaSeries).title, QStringLiteral("Delta"));
    EXPECT_EQ(chart.series(kMinBoundSeries).title, QStringLiteral("MinVal"));
    EXPECT_EQ(chart.series(kMaxBoundSeries).title, QStringLiteral("MaxVal"));
    EXPECT_EQ(chart.series(kFirstSeries).colour, QColor(Qt::red));
    EXPECT_EQ(chart.series(kSecondSeries).colour, QColor(Qt::blue));
    EXPECT_EQ(chart.series(kMinBoundSeries).colour, QColor(0x80, 0x40, 0x40));
    EXPECT_TRUE(chart.series(kFirstSeries).active);
    for (int i = 1; i < kSeriesCount; ++i)
        EXPECT_FALSE(chart.series(i).active) << i;
    chart.useColdWaterColour();
    EXPECT_EQ(chart.series(kFirstSeries).colour, QColor(Qt::blue));
    chart.reset();
    EXPECT_EQ(chart.series(kFirstSeries).colour, QColor(Qt::red));
}

TEST(ChartModel, CoefficientsFollowThePlace)
{
    ChartModel chart;
    // Values are multiplied by the place's coefficient: 100 × 0.01 = 1.
    chart.loadPlace(kFirstSeries, place(1, 0.01, 12), hourly({100, 200}));
    EXPECT_EQ(chart.series(kFirstSeries).points, hourly({1, 2}));
    // Minutes of meter type 1001 become hours, on the place's own code.
    chart.loadPlace(kSecondSeries, place(65, 1.0, 1001), hourly({120, 30}));
    EXPECT_EQ(chart.series(kSecondSeries).points, hourly({2, 0.5}));
    EXPECT_TRUE(chart.series(kSecondSeries).active);
    // Code 70 on type 1001, or code 65 on type 1005, is left undivided.
    chart.loadPlace(kSecondSeries, place(70, 1.0, 1001), hourly({120}));
    EXPECT_EQ(chart.series(kSecondSeries).points, hourly({120}));
    chart.loadPlace(kSecondSeries, place(65, 1.0, 1005), hourly({120}));
    EXPECT_EQ(chart.series(kSecondSeries).points, hourly({120}));
}

TEST(ChartModel, StatisticsOfTheShownSeries)
{
    ChartModel chart;
    // statisticText prints three decimals with a comma, or "--" when the value is absent.
    EXPECT_EQ(statisticText(chart.statistics(5).max), QStringLiteral("--")); // no points

    chart.loadPlace(kFirstSeries, place(5), hourly({1, 2.5, 4.25}));
    ChartStatistics st = chart.statistics(5);
    EXPECT_EQ(statisticText(st.max), QStringLiteral("4,250"));
    // The average is (1 + 2.5 + 4.25) / 3 = 2.5833, printed as 2,583.
    EXPECT_EQ(statisticText(st.avg), QStringLiteral("2,583"));
    EXPECT_EQ(statisticText(st.min), QStringLiteral("1,000"));
    EXPECT_EQ(statisticText(st.sum), QStringLiteral("7,750"));
    // Temperatures and pressures have no sum.
    EXPECT_EQ(chart.statistics(30).sum, std::nullopt);
    EXPECT_EQ(chart.statistics(1049).sum, std::nullopt);
    // Whether a sum exists depends only on the code passed in, not on the loaded place: 30 and
    // 1049 get none, while 19 and 50 get one.
    EXPECT_TRUE(chart.statistics(50).sum.has_value());
    EXPECT_TRUE(chart.statistics(19).sum.has_value());

    chart.loadPlace(kFirstSeries, place(25), hourly({-3, -1}));
    st = chart.statistics(25);
    // With code 25 and the negative values -3 and -1, the average is absent but the minimum is
    // still reported.
    EXPECT_EQ(st.avg, std::nullopt);
    EXPECT_EQ(st.min, -3.0);

    // Two series drawn side by side have no common statistics.
    chart.loadPlace(kFirstSeries, place(5), hourly({1, 2}));
    chart.loadPlace(kSecondSeries, place(6), hourly({1, 1}));
    EXPECT_EQ(chart.statistics(5).max, std::nullopt);
    ASSERT_TRUE(chart.setDelta(true));
    // With delta on, the statistics read the delta series: 2 - 1 = 1 and 1 - 1 = 0, so max and sum
    // are both 1.
    EXPECT_EQ(chart.statistics(5).max, 1.0);
    EXPECT_EQ(chart.statistics(5).sum, 1.0);
}

TEST(ChartModel, DeltaNeedsTwoSeriesAndMatchesTimes)
{
    ChartModel chart;
    chart.loadPlace(kFirstSeries, place(5), hourly({10, 20, 30, 40}));
    // With only the first series loaded, setDelta refuses and changes nothing.
    EXPECT_FALSE(chart.setDelta(true));
    EXPECT_FALSE(chart.deltaOn());
    EXPECT_FALSE(chart.series(kSecondSeries).active);

    // The second parameter misses 02:00: the other hours still pair up.
    chart.loadPlace(kSecondSeries, place(6), {{at(1), 1}, {at(3), 3}, {at(4), 4}, {at(5), 5}});
    ASSERT_TRUE(chart.setDelta(true));
    EXPECT_FALSE(chart.series(kFirstSeries).active);
    EXPECT_FALSE(chart.series(kSecondSeries).active);
    EXPECT_TRUE(chart.series(kDeltaSeries).active);
    // Points pair by equal timestamp: 10 - 1, 30 - 3 and 40 - 4. The first series' 02:00 and the
    // second series' 05:00 have no partner and are dropped.
    EXPECT_EQ(chart.series(kDeltaSeries).points, (ChartSeriesPoints{{at(1), 9}, {at(3), 27}, {at(4), 36}}));
    // Turning delta off shows the two source series again and hides the delta.
    ASSERT_TRUE(chart.setDelta(false));
    EXPECT_TRUE(chart.series(kFirstSeries).active);
    EXPECT_TRUE(chart.series(kSecondSeries).active);
    EXPECT_FALSE(chart.series(kDeltaSeries).active);
}

TEST(ChartModel, AverageLineFollowsItsSource)
{
    ChartModel chart;
    chart.loadPlace(kFirstSeries, place(5), hourly({2, 4, 6}));
    chart.setAverage(true);
    EXPECT_TRUE(chart.series(kAverageSeries).active);
    // The average line is two points, at the first and last timestamps of its source, at the mean
    // (2 + 4 + 6) / 3 = 4.
    EXPECT_EQ(chart.series(kAverageSeries).points, (ChartSeriesPoints{{at(1), 4}, {at(3), 4}}));
    chart.loadPlace(kSecondSeries, place(6), hourly({1, 1, 1}));
    chart.setDelta(true);
    // With delta on, the line follows the delta values 1, 3 and 5, whose mean is 3.
    EXPECT_EQ(chart.series(kAverageSeries).points, (ChartSeriesPoints{{at(1), 3}, {at(3), 3}}));
    chart.setAverage(false);
    EXPECT_FALSE(chart.series(kAverageSeries).active);
}

TEST(ChartModel, BoundsAndAlarm)
{
    struct Case {
        const char* what;
        double vmin;
        double vmax;
        bool low;
        bool high;
        AlarmTag tag;
    };
    // Values 3, 6, 8.
    const Case cases[] = {
        {"below the lower bound", 5, kNoUpperBound, true, false, AlarmTag::BelowLower},
        {"inside", 2, 9, true, true, AlarmTag::None},
        {"above the upper bound", 2, 7, true, true, AlarmTag::AboveUpper},
        {"both broken: the upper wins", 4, 7, true, true, AlarmTag::AboveUpper},
        {"no bounds", kNoLowerBound, kNoUpperBound, false, false, AlarmTag::None},
        {"only upper", -100001, 10, false, true, AlarmTag::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartModel chart;
        chart.loadPlace(kFirstSeries, place(10030), hourly({3, 6, 8}));
        EXPECT_EQ(chart.setBounds(true, c.vmin, c.vmax), c.tag);
        EXPECT_EQ(chart.series(kMinBoundSeries).active, c.low);
        EXPECT_EQ(chart.series(kMaxBoundSeries).active, c.high);
        if (c.low) {
            EXPECT_EQ(chart.series(kMinBoundSeries).points, hourly({c.vmin, c.vmin, c.vmin}));
        }
        EXPECT_EQ(chart.series(kMaxBoundSeries).points.size(), c.high ? 3 : 0);
        // Switching bounds off hides the lines and returns AlarmTag::None in every case.
        EXPECT_EQ(chart.setBounds(false, c.vmin, c.vmax), AlarmTag::None);
        EXPECT_FALSE(chart.series(kMinBoundSeries).active);
    }
    EXPECT_EQ(alarmFileName(AlarmTag::BelowLower), QStringLiteral("alarm_max.txt"));
    EXPECT_EQ(alarmFileName(AlarmTag::AboveUpper), QStringLiteral("alarm_min.txt"));
}

TEST(GapAveraging, SpreadsTheLaterValueOverTheMissingHours)
{
    struct Case {
        const char* what;
        ChartSeriesPoints input;
        ChartSeriesPoints expected;
    };
    // When neighbouring points are more than an hour apart, whole hours are inserted between them.
    // The later value is then split evenly over those hours and the later point: 9 over 02:00,
    // 03:00 and 04:00 gives 3 each, and 9 over 02:00, 03:00 and 03:24 also gives 3. Empty and
    // single-point inputs come back unchanged.
    const Case cases[] = {
        {"01:00 and 04:00 = 9", {{at(1), 5}, {at(4), 9}}, {{at(1), 5}, {at(2), 3}, {at(3), 3}, {at(4), 3}}},
        {"no gap", hourly({1, 2, 3}), hourly({1, 2, 3})},
        {"an hour is no gap", {{at(1), 1}, {at(2), 4}}, {{at(1), 1}, {at(2), 4}}},
        // 61 minutes are a gap; the value is shared, not doubled.
        {"an hour and a minute", {{at(1), 1}, {at(2, 1), 4}}, {{at(1), 1}, {at(2), 2}, {at(2, 1), 2}}},
        {"gap of 2 h 24 min keeps the total", {{at(1), 1}, {at(3, 24), 9}},
         {{at(1), 1}, {at(2), 3}, {at(3), 3}, {at(3, 24), 3}}},
        {"two gaps",
         {{at(0), 1}, {at(2), 4}, {at(3), 7}, {at(6), 6}},
         {{at(0), 1}, {at(1), 2}, {at(2), 2}, {at(3), 7}, {at(4), 2}, {at(5), 2}, {at(6), 2}}},
        {"gap across midnight", {{at(23), 1}, {at(25), 8}}, {{at(23), 1}, {at(24), 4}, {at(25), 4}}},
        {"empty", {}, {}},
        {"single point", {{at(1), 5}}, {{at(1), 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(averageGapPoints(c.input), c.expected);
    }
}

TEST(GapAveraging, OnlyForKm5)
{
    ChartModel chart;
    // averageGaps works only for meter type 1005. For 1004 it returns the message and leaves the
    // two points alone; for 1005 it inserts 02:00 and 03:00.
    chart.loadPlace(kFirstSeries, place(5), {{at(1), 5}, {at(4), 9}});
    EXPECT_EQ(chart.averageGaps(1004), QStringLiteral("Функция доступна только для теплосчетчиков типа: КМ-5"));
    EXPECT_EQ(chart.series(kFirstSeries).points.size(), 2);
    EXPECT_EQ(chart.averageGaps(1005), std::nullopt);
    EXPECT_EQ(chart.series(kFirstSeries).points.size(), 4);
}

TEST(AverageConsumption, SumOverDaysFromAnHourBeforeTheStart)
{
    // A day from 01:00 to the next midnight counts as one whole day.
    const TimeRange day{at(1), at(24)};
    EXPECT_DOUBLE_EQ(*averageConsumption(hourly({1, 2, 3}), day), 6.0);
    // Counted from an hour earlier, the week starting at 01:00 is seven days, so 14 / 7 = 2. A
    // reversed range yields no value, and no points yield 0.
    const TimeRange week{at(1), at(24 * 7)};
    EXPECT_DOUBLE_EQ(*averageConsumption(hourly({7, 7}), week), 2.0);
    EXPECT_EQ(averageConsumption(hourly({1}), {at(5), at(3)}), std::nullopt);
    EXPECT_DOUBLE_EQ(*averageConsumption({}, day), 0.0);

    // parseTariff accepts only 0 and 1, ignoring surrounding spaces.
    EXPECT_EQ(parseTariff("0"), 0);
    EXPECT_EQ(parseTariff(" 1 "), 1);
    EXPECT_EQ(parseTariff("2"), std::nullopt);
    EXPECT_EQ(parseTariff("ночь"), std::nullopt);
}

TEST(ChartCommands, EnabledByWhatIsCharted)
{
    ChartBuffer buffer;
    buffer.place(0) = place(10030);
    buffer.place(0).vmin = 1;
    buffer.place(0).vmax = 9;
    // delta needs both slots filled, and averageGaps needs a type 1005 place in slot 0. Bounds is
    // enabled here with vmin and vmax both set. The second call changes the meter type, the upper
    // bound and slot 1 together.
    ChartCommands c = chartCommands(buffer);
    EXPECT_FALSE(c.delta);
    EXPECT_TRUE(c.averageGaps);
    EXPECT_TRUE(c.bounds);
    buffer.place(0).vmax = kNoUpperBound;
    buffer.place(0).meterType = 1004;
    buffer.place(1) = place(10031);
    c = chartCommands(buffer);
    EXPECT_TRUE(c.delta);
    EXPECT_FALSE(c.averageGaps);
    EXPECT_FALSE(c.bounds);
}

TEST(ChartMisc, TableLineWidthsAndMessages)
{
    ChartPlace p = place(1050);
    p.label1 = "Q (НИ)(Гкал)";
    // For code 1050, the table variant switches to code 1 and drops "(НИ)" from label1. With
    // false, the place keeps its code.
    EXPECT_EQ(tablePlace(p, true).code, 1);
    EXPECT_EQ(tablePlace(p, true).label1, QStringLiteral("Q (Гкал)"));
    EXPECT_EQ(tablePlace(p, false).code, 1050);

    // Width "3" gives point sizes 5 and 4; unreadable text falls back to width 1.
    const LineWidths w = lineWidths("3");
    EXPECT_EQ(w.line, 3);
    EXPECT_EQ(w.firstPoints, 5);
    EXPECT_EQ(w.secondPoints, 4);
    EXPECT_EQ(lineWidths("толстая").line, 1);

    EXPECT_EQ(noDataMessage(QDate(2024, 3, 1), QDate(2024, 3, 5)),
              QStringLiteral("    На выбранном временном интервале\r\n          c 01.03.2024 по 05.03.2024\r\n"
                             "нет данных по анализируемому параметру"));
    EXPECT_EQ(internalErrorMessage("x"), QStringLiteral("Внутренняя ошибка вычислений:\r\nx"));
}

TEST(EnteringStep3, InstantValuesAndMissingData)
{
    ChartBuffer buffer;
    // An empty buffer is not refused. Code 10030 is refused unless the flag is true, while code
    // 10000 is not refused.
    EXPECT_EQ(instantValuesRefusal(buffer, false), std::nullopt);
    buffer.place(0) = place(10030);
    EXPECT_EQ(instantValuesRefusal(buffer, false), QStringLiteral("Выборка мгновенных значений не доступна"));
    EXPECT_EQ(instantValuesRefusal(buffer, true), std::nullopt);
    buffer.place(0) = place(10000);
    EXPECT_EQ(instantValuesRefusal(buffer, false), std::nullopt);

    ChartModel chart;
    buffer.place(0) = place(5);
    chart.loadPlace(kFirstSeries, buffer.place(0), hourly({1}));
    // placeWithoutData returns the index of a slot whose series has no points, checking slot 0
    // before slot 1, and returns nothing while the filled slots all have data.
    EXPECT_EQ(placeWithoutData(buffer, chart), std::nullopt);
    buffer.place(1) = place(6);
    chart.loadPlace(kSecondSeries, buffer.place(1), {});
    EXPECT_EQ(placeWithoutData(buffer, chart), 1);
    chart.loadPlace(kFirstSeries, buffer.place(0), {});
    EXPECT_EQ(placeWithoutData(buffer, chart), 0);
}
