/*
 * Checks the date-interval helpers behind the interval pickers: preset intervals, the "greater"
 * correction, intervals taken from value rows by archive kind, series time ranges with start and
 * end hours, shifting and day counts. IntervalPickers ties them together. While not fixed, it
 * follows chosen value rows. Choosing a preset or typing a date makes it fixed. Showing the step
 * again forgets a preset whose interval has passed.
 */
#include "browser/Interval.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

// Parses dd.MM.yyyy; every text passed here is a valid date.
QDate d(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TEST(IntervalPresets, OnMonthAndYearBoundaries)
{
    struct Case {
        IntervalPreset preset;
        const char* today;
        const char* from;
        const char* to;
    };
    // The previous day crosses the leap day and the new year. The current month runs from the 1st
    // to today, even when today is the 1st. The previous month is the whole month, 28 days for a
    // non-leap February.
    const Case cases[] = {
        {IntervalPreset::CurrentDay, "15.06.2024", "15.06.2024", "15.06.2024"},
        {IntervalPreset::PreviousDay, "15.06.2024", "14.06.2024", "14.06.2024"},
        {IntervalPreset::PreviousDay, "01.03.2024", "29.02.2024", "29.02.2024"},
        {IntervalPreset::PreviousDay, "01.01.2025", "31.12.2024", "31.12.2024"},
        {IntervalPreset::CurrentMonth, "15.06.2024", "01.06.2024", "15.06.2024"},
        {IntervalPreset::CurrentMonth, "01.06.2024", "01.06.2024", "01.06.2024"},
        {IntervalPreset::PreviousMonth, "15.06.2024", "01.05.2024", "31.05.2024"},
        {IntervalPreset::PreviousMonth, "31.03.2023", "01.02.2023", "28.02.2023"},
        {IntervalPreset::PreviousMonth, "10.01.2025", "01.12.2024", "31.12.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(presetCaption(c.preset).toStdString() + " " + c.today);
        EXPECT_EQ(presetInterval(c.preset, d(c.today)), (DateInterval{d(c.from), d(c.to)}));
    }
    EXPECT_EQ(presetCaption(IntervalPreset::PreviousMonth), QStringLiteral("Предыдущий месяц"));
}

TEST(IntervalCorrection, GreaterButtonBothWays)
{
    struct Case {
        const char* from;
        const char* to;
        const char* newTo;
    };
    // When to is at most one day after from, it moves to the end of from's month. Otherwise,
    // including when to lies before from, it goes back to from. On a month's last day the first
    // rule leaves the interval unchanged.
    const Case cases[] = {
        {"10.02.2024", "10.02.2024", "29.02.2024"}, // same day: to the month's end
        {"10.02.2024", "11.02.2024", "29.02.2024"}, // one day apart
        {"10.02.2024", "12.02.2024", "10.02.2024"}, // more: back to the start day
        {"10.02.2024", "29.02.2024", "10.02.2024"},
        {"10.02.2024", "01.01.2024", "10.02.2024"}, // reversed pickers
        {"31.12.2024", "31.12.2024", "31.12.2024"},
        {"01.04.2023", "01.04.2023", "30.04.2023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        EXPECT_EQ(correctInterval({d(c.from), d(c.to)}), (DateInterval{d(c.from), d(c.newTo)}));
    }
    // Pressing twice goes there and back.
    const DateInterval once = correctInterval({d("10.02.2024"), d("10.02.2024")});
    EXPECT_EQ(correctInterval(once), (DateInterval{d("10.02.2024"), d("10.02.2024")}));
}

TEST(IntervalOfValueRow, ByArchiveKind)
{
    const QDate row = d("17.05.2024");
    // Current and hourly rows give their own day, daily rows the month up to the row, and monthly
    // rows the year up to the row.
    EXPECT_EQ(intervalOfValueRow(row, kCurrent), (DateInterval{row, row}));
    EXPECT_EQ(intervalOfValueRow(row, kHourly), (DateInterval{row, row}));
    EXPECT_EQ(intervalOfValueRow(row, kDaily), (DateInterval{d("01.05.2024"), row}));
    EXPECT_EQ(intervalOfValueRow(row, kMonthly), (DateInterval{d("01.01.2024"), row}));
}

TEST(SeriesRange, HourBoxesAndMidnightMeters)
{
    const DateInterval iv{d("01.03.2024"), d("03.03.2024")};
    // Hour 24 means 00:00 of the next day, so the range ends the day after the last date. Meter
    // types 1015 and 1016 start at 00:00 whatever the start hour.
    EXPECT_EQ(seriesRange(iv, kPresetStartHour, kPresetEndHour, 1005),
              (TimeRange{QDateTime(d("01.03.2024"), QTime(1, 0)), QDateTime(d("04.03.2024"), QTime(0, 0))}));
    EXPECT_EQ(seriesRange(iv, 1, 24, 1015).start, QDateTime(d("01.03.2024"), QTime(0, 0)));
    EXPECT_EQ(seriesRange(iv, 1, 24, 1016).start, QDateTime(d("01.03.2024"), QTime(0, 0)));
    EXPECT_EQ(seriesRange(iv, 5, 17, 12).end, QDateTime(d("03.03.2024"), QTime(17, 0)));
    EXPECT_EQ(atHour(d("31.12.2024"), 24), QDateTime(d("01.01.2025"), QTime(0, 0)));
}

TEST(IntervalMisc, KeepPresetAndShift)
{
    const QDate today = d("15.06.2024");
    // keepPresetOnShow is true for the interval running into tomorrow and false for the intervals
    // ending today.
    EXPECT_FALSE(keepPresetOnShow({today, today}, today));
    EXPECT_TRUE(keepPresetOnShow({today, today.addDays(1)}, today));
    EXPECT_FALSE(keepPresetOnShow({today.addDays(-3), today}, today));
    // shiftInterval moves both ends by the given number of days. intervalDays is the difference of
    // the ends, 2 for three calendar days.
    EXPECT_EQ(shiftInterval({d("28.02.2024"), d("29.02.2024")}, 1),
              (DateInterval{d("29.02.2024"), d("01.03.2024")}));
    EXPECT_EQ(shiftInterval({d("01.01.2025"), d("01.01.2025")}, -1),
              (DateInterval{d("31.12.2024"), d("31.12.2024")}));
    EXPECT_EQ(intervalDays({d("01.03.2024"), d("03.03.2024")}), 2);
}

TEST(IntervalPickers, FixedDatesKeepTheIntervalFromValueRows)
{
    const QDate today = d("15.06.2024");
    IntervalPickers pickers(today);
    EXPECT_FALSE(pickers.fixed());

    // Unfixed: a chosen daily row moves the interval to its month.
    pickers.followValueRow(d("20.05.2024"), kDaily);
    EXPECT_EQ(pickers.interval(), (DateInterval{d("01.05.2024"), d("20.05.2024")}));

    // A preset makes the picker fixed and sets hours 1 and 24. A fixed picker then ignores value
    // rows.
    pickers.choosePreset(IntervalPreset::PreviousMonth, today);
    EXPECT_TRUE(pickers.fixed());
    EXPECT_EQ(pickers.preset(), IntervalPreset::PreviousMonth);
    EXPECT_EQ(pickers.startHour(), 1);
    EXPECT_EQ(pickers.endHour(), 24);
    pickers.followValueRow(d("20.05.2024"), kHourly);
    EXPECT_EQ(pickers.interval(), (DateInterval{d("01.05.2024"), d("31.05.2024")}));

    // Showing Step 2 again forgets the preset of a past interval.
    pickers.stepShown(today);
    EXPECT_EQ(pickers.preset(), std::nullopt);

    pickers.setFixed(false);
    pickers.followValueRow(d("20.05.2024"), kHourly);
    EXPECT_EQ(pickers.interval(), (DateInterval{d("20.05.2024"), d("20.05.2024")}));

    pickers.choosePreset(IntervalPreset::CurrentDay, today);
    // Typing a date drops the preset but keeps the picker fixed. The dates 15.06 and 16.06 are one
    // day apart, so correct moves to the end of June, and shift(1) then moves both ends a day,
    // across the month.
    pickers.setTo(d("16.06.2024"));
    EXPECT_EQ(pickers.preset(), std::nullopt);
    EXPECT_TRUE(pickers.fixed());
    pickers.correct();
    EXPECT_EQ(pickers.interval(), (DateInterval{today, d("30.06.2024")}));
    pickers.shift(1);
    EXPECT_EQ(pickers.interval(), (DateInterval{d("16.06.2024"), d("01.07.2024")}));
}
