#pragma once

#include "browser/Interval.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace browser {

/// Which rows a chart reads for one parameter.
enum class SeriesSource {
    PulseSheetInstant, ///< IPU_SHEET_MGN: pulse counts of current values
    PulseSheet,        ///< IPU_SHEET: pulse counts of the archive
    Km5Sheet,          ///< KM5SHEET: cumulative codes
    RawArchive,        ///< RASHOD2004 as stored
    RawInstant,        ///< RASHOD_M as stored
    DailySums,         ///< RASHOD2004 summed per day
    DailyAverages,     ///< RASHOD2004 averaged per day
};

/// The statement of one chart series, ready to bind: the parameters in
/// `parameterNames` order are channel, code, start, end (and the archive
/// kind T of IPU_SHEET). Its rows have the columns RV (value) and RD (time).
struct SeriesStatement {
    SeriesSource source = SeriesSource::RawArchive;
    QString sql;
    QStringList parameterNames;
    int channel = 0;
    int code = 0;
    QDateTime start;
    QDateTime end;
    std::optional<int> kind; ///< T of IPU_SHEET: 2 for codes above 2999, else 1
    /// Readings that grow (totals and pulse counts); "Таблицей" then shows
    /// them as readings.
    bool cumulative = false;
};

/// The source for a code c of a meter type m over an interval of `days`
/// whole days. Longer than 2 days reads daily aggregates where they make
/// sense; hourly records are stamped at the end of their hour, so the
/// aggregates move every record 0.0416 day back into the day it belongs to.
SeriesSource chooseSeriesSource(int code, int meterType, int days);

/// The complete statement for a place: its channel and code, the meter
/// type it belongs to and the interval of Step 2 with its hour boxes.
SeriesStatement seriesStatement(int channel, int code, int meterType, const DateInterval& interval,
                                int startHour, int endHour);

/// Codes above 10000 are current values ("Мгн."); charting them needs
/// instant values to be enabled.
bool isCurrentValueCode(int code);

/// How the bottom axis is labelled.
struct BottomAxisPlan {
    QString format;  ///< date-time format of a label
    int stepSeconds; ///< one label every so many seconds
    bool operator==(const BottomAxisPlan&) const = default;
};
/// Longer than 2 days: one label a day "dd.MM" (one per 30 days "MM.yy"
/// beyond 180 days); otherwise one an hour "dd.MM hh", or every 5 minutes
/// "dd hh:mm:ss" for current values.
BottomAxisPlan bottomAxisPlan(int days, int code);

} // namespace browser
