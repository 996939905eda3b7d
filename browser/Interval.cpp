/*
 * Pure functions compute the dates and hours of "Временной интервал" from a given today, and
 * IntervalPickers holds the pickers' state by calling them. A preset sets both dates, the hours 1
 * and 24 and the fixed flag. Editing a picker clears the preset and sets the flag. A chosen value
 * row moves the interval only while the flag is clear. Hours become date-times only in
 * seriesRange, through atHour.
 */
#include "browser/Interval.h"

#include <cstdlib>

namespace browser {

QString presetCaption(IntervalPreset preset)
{
    switch (preset) {
    case IntervalPreset::CurrentDay: return QStringLiteral("Текущий день");
    case IntervalPreset::PreviousDay: return QStringLiteral("Предыдущий день");
    case IntervalPreset::CurrentMonth: return QStringLiteral("Текущий месяц");
    case IntervalPreset::PreviousMonth: return QStringLiteral("Предыдущий месяц");
    }
    return QString();
}

DateInterval presetInterval(IntervalPreset preset, const QDate& today)
{
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (preset) {
    case IntervalPreset::CurrentDay:
        return {today, today};
    case IntervalPreset::PreviousDay:
        return {today.addDays(-1), today.addDays(-1)};
    case IntervalPreset::CurrentMonth:
        return {firstOfMonth, today};
    case IntervalPreset::PreviousMonth:
        // The last day of the previous month is the day before this month's first, so month
        // lengths come from QDate.
        return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
    }
    return {today, today};
}

DateInterval correctInterval(const DateInterval& interval)
{
    // abs makes a reversed interval count too: from the 10th back to the 3rd also collapses to a
    // single day, the 10th.
    if (std::abs(interval.from.daysTo(interval.to)) > 1)
        return {interval.from, interval.from};
    const QDate& s = interval.from;
    // When the dates are one day apart or less, the start is kept and the end jumps to its month's
    // last day. For example, the 3rd and 4th of a 30-day month become the 3rd and 30th.
    return {s, QDate(s.year(), s.month(), s.daysInMonth())};
}

bool keepPresetOnShow(const DateInterval& interval, const QDate& today)
{
    // True when either end lies after today; ends on today or earlier give false.
    return today.daysTo(interval.from) >= 1 || today.daysTo(interval.to) >= 1;
}

// Hours of 24 or more carry into later days through hour / 24: hour 24 gives 00:00 of the next
// day, hour 25 gives 01:00 of it.
QDateTime atHour(const QDate& day, int hour)
{
    // Built from day and hour, not by adding seconds, so that a change of
    // the clock in the night cannot move the hour.
    return QDateTime(day.addDays(hour / 24), QTime(hour % 24, 0));
}

TimeRange seriesRange(const DateInterval& interval, int startHour, int endHour, int meterType)
{
    // These heat meters keep their archive by calendar day from midnight.
    const int fromHour = (meterType == 1015 || meterType == 1016) ? 0 : startHour;
    return {atHour(interval.from, fromHour), atHour(interval.to, endHour)};
}

int intervalDays(const DateInterval& interval)
{
    // Negative when the end picker lies before the start.
    return int(interval.from.daysTo(interval.to));
}

DateInterval shiftInterval(const DateInterval& interval, int days)
{
    return {interval.from.addDays(days), interval.to.addDays(days)};
}

IntervalPickers::IntervalPickers(const QDate& today)
    : m_interval{today, today}
{
}

void IntervalPickers::choosePreset(IntervalPreset preset, const QDate& today)
{
    m_interval = presetInterval(preset, today);
    m_preset = preset;
    m_fixed = true;
    // Each preset resets the hour boxes to 1 and 24, whatever they held before.
    m_startHour = kPresetStartHour;
    m_endHour = kPresetEndHour;
}

void IntervalPickers::setFrom(const QDate& from)
{
    m_interval.from = from;
    m_preset.reset();
    m_fixed = true;
}

void IntervalPickers::setTo(const QDate& to)
{
    m_interval.to = to;
    m_preset.reset();
    m_fixed = true;
}

void IntervalPickers::correct()
{
    m_interval = correctInterval(m_interval);
}

void IntervalPickers::followValueRow(const QDate& rowDate, int archiveKind)
{
    // With "Фикс. дат." checked, or for a row without a valid date, both the interval and the
    // preset stay as they are.
    if (m_fixed || !rowDate.isValid())
        return;
    m_preset.reset();
    m_interval = intervalOfValueRow(rowDate, archiveKind);
}

void IntervalPickers::stepShown(const QDate& today)
{
    if (!keepPresetOnShow(m_interval, today))
        m_preset.reset();
}

void IntervalPickers::setToday(const QDate& today)
{
    m_interval = {today, today};
}

void IntervalPickers::shift(int days)
{
    m_interval = shiftInterval(m_interval, days);
}

} // namespace browser
