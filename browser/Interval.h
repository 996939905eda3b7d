#pragma once

#include "browser/ValuesGrid.h"

#include <QDate>
#include <QDateTime>

#include <optional>

namespace browser {

/// The presets of "Временной интервал", in the order of their buttons.
enum class IntervalPreset { CurrentDay, PreviousDay, CurrentMonth, PreviousMonth };

/// Caption of a preset: "Текущий день", "Предыдущий день", "Текущий месяц",
/// "Предыдущий месяц".
QString presetCaption(IntervalPreset preset);

/// The interval of a preset seen from `today` (both ends inclusive).
DateInterval presetInterval(IntervalPreset preset, const QDate& today);

/// The hidden hour boxes after a preset: from 01:00 of the start day to the
/// end of the last day (hour 24, the next midnight).
inline constexpr int kPresetStartHour = 1;
inline constexpr int kPresetEndHour = 24;

/// The button ">" between the pickers: when they are more than one day
/// apart the end date becomes the start date, otherwise the last day of
/// the start date's month.
DateInterval correctInterval(const DateInterval& interval);

/// Showing Step 2 keeps the preset choice only while a picker lies a day or
/// more in the future.
bool keepPresetOnShow(const DateInterval& interval, const QDate& today);

/// The interval the charts read: the start day at the start hour (00:00 for
/// meter types 1015 and 1016) to the end day at the end hour (24 = the next
/// midnight).
struct TimeRange {
    QDateTime start;
    QDateTime end;
    bool operator==(const TimeRange&) const = default;
};
TimeRange seriesRange(const DateInterval& interval, int startHour, int endHour, int meterType);

/// A day and an hour of the hour boxes; hour 24 is the next midnight.
QDateTime atHour(const QDate& day, int hour);

/// Length of the pickers' interval in whole days (end day − start day), the
/// measure of "longer than 2 days" for the statements and the axis labels.
int intervalDays(const DateInterval& interval);

/// The date-shift buttons of Step 3 move both pickers by `days`.
DateInterval shiftInterval(const DateInterval& interval, int days);

/// The group "Временной интервал": the two pickers, the hidden hour boxes,
/// the preset choice and "Фикс. дат.". The window shows what this holds.
class IntervalPickers {
public:
    explicit IntervalPickers(const QDate& today = QDate());

    const DateInterval& interval() const { return m_interval; }
    std::optional<IntervalPreset> preset() const { return m_preset; }
    bool fixed() const { return m_fixed; }
    int startHour() const { return m_startHour; }
    int endHour() const { return m_endHour; }

    /// A preset sets both pickers, the hours 1 and 24, and checks "Фикс. дат.".
    void choosePreset(IntervalPreset preset, const QDate& today);
    /// The operator changed a picker: the preset is cleared and "Фикс. дат."
    /// checked.
    void setFrom(const QDate& from);
    void setTo(const QDate& to);
    /// The check box itself.
    void setFixed(bool fixed) { m_fixed = fixed; }
    /// The button ">".
    void correct();
    /// A value row was chosen: unless "Фикс. дат." is checked the preset is
    /// cleared and the interval follows the row (see intervalOfValueRow).
    void followValueRow(const QDate& rowDate, int archiveKind);
    /// Showing Step 2 clears the preset unless a picker lies in the future.
    void stepShown(const QDate& today);
    /// Dispatch requests and a new connection set both pickers to today.
    void setToday(const QDate& today);
    /// "<" and ">" of Step 3.
    void shift(int days);

private:
    DateInterval m_interval;
    std::optional<IntervalPreset> m_preset;
    bool m_fixed = false;
    int m_startHour = kPresetStartHour;
    int m_endHour = kPresetEndHour;
};

} // namespace browser
