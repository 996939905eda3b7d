/*
 * Checks how the vertical axis range is worked out. zeroToMaxScale works from the shown points,
 * choiceScale from two typed bounds, and axisLabel formats tick text. ChartScale remembers the
 * chosen mode and bounds and recomputes the axis from the current ChartModel on each axis call.
 * Because the result is computed anew each time, a zoom can reapply the same scale, and switching
 * delta on changes the result.
 */
#include "browser/ChartScale.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

// Builds values one hour apart, starting at 01:00.
ChartSeriesPoints values(std::initializer_list<double> ys)
{
    ChartSeriesPoints points;
    QDateTime t(QDate(2024, 3, 1), QTime(1, 0));
    for (double y : ys) {
        points.append({t, y});
        t = t.addSecs(3600);
    }
    return points;
}

} // namespace

TEST(ZeroToMaxScale, TwiceTheAverageOrOneAndAHalfTheMaximum)
{
    struct Case {
        const char* what;
        ChartSeriesPoints points;
        double min;
        double max;
    };
    // The far bound is 2 × average when that is at least the largest value; otherwise it is 1.5 ×
    // largest. So maximum 30 above 20 gives 45, and maximum 15 below 20 gives 20. A positive bound
    // becomes max and a negative one min, with the other end at 0. For -10 and 2, 2 × -4 = -8 is
    // below 2, which gives 3.
    const Case cases[] = {
        {"average 10, maximum 30", values({0, 0, 30}), 0, 45},
        {"average 10, maximum 15", values({5, 10, 15}), 0, 20},
        {"average equals maximum", values({4, 4}), 0, 8},
        // 2 × average = -6 lies below the largest value -2, so b = 1.5 × -2.
        {"negative values", values({-2, -4}), -3, 0},
        {"mixed signs", values({-10, 2}), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxisScale s = zeroToMaxScale(c.points);
        EXPECT_FALSE(s.automatic);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_EQ(s.step, std::nullopt);
    }
    // No points leave the axis automatic.
    EXPECT_TRUE(zeroToMaxScale({}).automatic);
}

TEST(ChoiceScale, BoundsStepsAndLabelFormat)
{
    struct Case {
        const char* minText;
        const char* maxText;
        double min;
        double max;
        std::optional<double> step;
        int decimals;
    };
    // Bounds are put in order, and equal or unreadable ones become 0 and 100. With d = (max - min)
    // / 10, the step is 0.1 from d = 0.1, 0.2 from 0.2, 0.25 from 0.25, and 0.5 from 0.5 up to
    // below 1. Outside that band the step is automatic. Labels get three decimals when max + 0.12
    // × (max - min) stays below 1. Both dot and comma are read as the decimal separator.
    const Case cases[] = {
        {"50", "10", 10, 50, std::nullopt, 2},  // swapped; d = 4: automatic
        {"0", "1.5", 0, 1.5, 0.1, 2},           // d = 0.15
        {"0", "0.5", 0, 0.5, std::nullopt, 3},  // d = 0.05: automatic, "0.###"
        {"0", "1", 0, 1, 0.1, 2},               // d = 0.1, the lower edge
        {"0", "2", 0, 2, 0.2, 2},               // d = 0.2
        {"0", "2,4", 0, 2.4, 0.2, 2},           // d = 0.24, comma separator
        {"0", "2.5", 0, 2.5, 0.25, 2},          // d = 0.25
        {"0", "4.9", 0, 4.9, 0.25, 2},
        {"0", "5", 0, 5, 0.5, 2},               // d = 0.5
        {"0", "9.9", 0, 9.9, 0.5, 2},
        {"0", "10", 0, 10, std::nullopt, 2},    // d = 1: automatic
        {"7", "7", 0, 100, std::nullopt, 2},    // equal bounds
        {"abc", "", 0, 100, std::nullopt, 2},   // unreadable: 0 and 100
        {"0.0", "100.0", 0, 100, std::nullopt, 2},
        {"0,1", "0,8", 0.1, 0.8, std::nullopt, 3}, // 0.8 + 0.12 × 0.7 = 0.884 < 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minText) + " .. " + c.maxText);
        const AxisScale s = choiceScale(QString::fromUtf8(c.minText), QString::fromUtf8(c.maxText));
        EXPECT_FALSE(s.automatic);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_EQ(s.step.has_value(), c.step.has_value());
        if (s.step && c.step) {
            EXPECT_DOUBLE_EQ(*s.step, *c.step);
        }
        EXPECT_EQ(s.labelDecimals, c.decimals);
    }
    // axisLabel writes a decimal comma and drops trailing zeros.
    EXPECT_EQ(axisLabel(1.5, 2), QStringLiteral("1,5"));
    EXPECT_EQ(axisLabel(0.125, 3), QStringLiteral("0,125"));
    EXPECT_EQ(axisLabel(2.0, 2), QStringLiteral("2"));
}

TEST(ChartScale, ReappliedAfterZoomWithoutAskingAgain)
{
    ChartModel chart;
    ChartPlace p;
    p.channel = 1;
    p.code = 5;
    chart.loadPlace(kFirstSeries, p, values({0, 0, 30}));

    ChartScale scale;
    EXPECT_EQ(scale.mode(), ScaleMode::ZeroToMax);
    // The default ZeroToMax mode turns 0, 0, 30 into 1.5 × 30 = 45.
    const AxisScale zeroToMax = scale.axis(chart);
    EXPECT_DOUBLE_EQ(zeroToMax.max, 45);
    // A zoom and un-zoom re-apply the same scale.
    EXPECT_EQ(scale.axis(chart), zeroToMax);

    // choose puts the typed bounds in order, so "5" and "1" give 1 to 5.
    scale.choose("5", "1");
    EXPECT_EQ(scale.mode(), ScaleMode::Choice);
    EXPECT_DOUBLE_EQ(scale.axis(chart).min, 1);
    EXPECT_DOUBLE_EQ(scale.axis(chart).max, 5);

    scale.setMode(ScaleMode::Auto);
    EXPECT_TRUE(scale.axis(chart).automatic);

    // With "Дельта" the scale follows the difference series.
    p.code = 6;
    chart.loadPlace(kSecondSeries, p, values({0, 0, 10}));
    chart.setDelta(true);
    scale.setMode(ScaleMode::ZeroToMax);
    EXPECT_DOUBLE_EQ(scale.axis(chart).max, 30); // delta 0, 0, 20: 1.5 × 20
}
