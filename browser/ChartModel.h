#pragma once

#include "browser/ChartBuffer.h"
#include "browser/Interval.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace browser {

struct ChartPoint {
    QDateTime x;
    double y = 0.0;
    bool operator==(const ChartPoint&) const = default;
};
using ChartSeriesPoints = QList<ChartPoint>;

/// The eight series of the chart by index.
enum SeriesIndex {
    kFirstSeries = 0,   ///< first parameter, red (blue for a lone cold-water one)
    kSecondSeries = 1,  ///< second parameter, blue
    kAverageSeries = 2, ///< "AVERAGESER1", average of its source, black dash-dot
    kNormaSeries = 3,   ///< "NormaValues", not drawn
    kSpareSeries = 4,   ///< not drawn
    kDeltaSeries = 5,   ///< "Delta": first minus second, with value marks
    kMinBoundSeries = 6, ///< "MinVal", lower bound line
    kMaxBoundSeries = 7, ///< "MaxVal", upper bound line
    kSeriesCount = 8
};

struct ChartSeries {
    QString title;
    QColor colour;
    bool active = false;
    ChartSeriesPoints points;
};

/// The statistics labels "Max:", "Avg:", "Min:", "Sum:"; nullopt shows "--".
struct ChartStatistics {
    std::optional<double> max;
    std::optional<double> avg;
    std::optional<double> min;
    std::optional<double> sum;
};
/// Captions of the statistics labels (`lValue`, `lSr`, `lmin`, `lSum`).
inline constexpr const char* kStatisticsCaptions[] = {"Max:", "Avg:", "Min:", "Sum:"};

/// A statistic with 3 decimals, or "--".
QString statisticText(const std::optional<double>& value);

/// "Авария": which file the button opens, if it is shown.
enum class AlarmTag { None = 0, BelowLower = 1, AboveUpper = 2 };
/// "alarm_max.txt" for tag 1, "alarm_min.txt" for tag 2.
QString alarmFileName(AlarmTag tag);

/// The chart of Step 3 without its widget: the series, what is shown, the
/// statistics and the commands of its context menu. The view draws what
/// this holds and re-reads it after every command.
class ChartModel {
public:
    ChartModel();

    /// The reset on entering Step 3: colours (0 red, 1 blue, 2 black),
    /// series 1..7 inactive, "Дельта", "Среднее значение" and "Границы"
    /// off, no points.
    void reset();

    const ChartSeries& series(int index) const { return m_series[index]; }

    /// Loads series 0 (place 0) or 1 (place 1) from the rows read for the
    /// place: each value times the place's coefficient, and minutes shown as
    /// hours (÷ 60) for codes 60..69 of meter type 1001. Series 1 becomes
    /// active.
    void loadPlace(int index, const ChartPlace& place, const ChartSeriesPoints& rows);

    /// Series 0 is drawn blue when it is the only one and cold water.
    void useColdWaterColour();

    bool deltaOn() const { return m_delta; }
    bool averageOn() const { return m_average; }
    bool boundsOn() const { return m_bounds; }
    /// Both places were loaded.
    bool hasTwoSeries() const { return m_twoPlaces; }

    /// "Дельта": needs both series; false (and nothing changes) without the
    /// second. On: series 0 and 1 hidden, 5 = first minus second at the
    /// times both have, shown. Off: 0 and 1 shown, 5 hidden.
    bool setDelta(bool on);

    /// "Среднее значение": series 2 is a flat line at the average of series
    /// 5 while "Дельта" is on, else of series 0, over the source's times.
    void setAverage(bool on);

    /// "Границы": series 6 at the lower bound and 7 at the upper bound at
    /// every time of series 0, each only when that bound is set; answers
    /// whether "Авария" shows and with which tag. Off hides both lines.
    AlarmTag setBounds(bool on, double vmin, double vmax);

    /// The statistics of series 5 while "Дельта" is on, else of series 0.
    /// All "--" without points, or with two series drawn and "Дельта" off;
    /// the sum is "--" for temperatures and pressures (base 20..49 of the
    /// first place's code); the average is "--" when it is negative.
    ChartStatistics statistics(int firstCode) const;

    /// The series the statistics and the scale are taken from.
    const ChartSeriesPoints& statisticsSeries() const;

    /// "Усреднить разрывы (КМ-5)": the error text for other meter types,
    /// else nullopt and the gaps of series 0 spread hour by hour.
    std::optional<QString> averageGaps(int meterType);

private:
    void recomputeDerived();

    std::array<ChartSeries, kSeriesCount> m_series;
    bool m_delta = false;
    bool m_average = false;
    bool m_bounds = false;
    bool m_twoPlaces = false;
};

/// Spreads the value of a point that follows a gap of more than an hour
/// over the missing hours: with n the gap in whole hours, points every hour
/// after the earlier point up to the later one take v/n, and so does the
/// later point. 01:00 and 04:00 = 9 give 02:00, 03:00, 04:00 = 3.
ChartSeriesPoints averageGapPoints(const ChartSeriesPoints& points);

/// "Записать средний расход": the sum of the values divided by the length
/// of the interval in days, counted from one hour before its start.
/// nullopt for an empty interval.
std::optional<double> averageConsumption(const ChartSeriesPoints& points, const TimeRange& range);

/// The tariff answer of "Выбор тарифа": 0 (day) or 1 (night); anything
/// else is not a tariff.
std::optional<int> parseTariff(const QString& answer);

/// The commands of the chart menu that depend on what is drawn.
struct ChartCommands {
    bool delta = false;       ///< two series
    bool averageGaps = false; ///< meter type 1005
    bool bounds = false;      ///< the first place has both bounds
};
ChartCommands chartCommands(const ChartBuffer& buffer);

/// "Таблицей" on a cumulative series: the table shows readings, so the code
/// becomes 1 and "(НИ)" leaves label 1.
ChartPlace tablePlace(const ChartPlace& place, bool cumulative);

/// "Толщина линий": the width (an unreadable answer counts as 1) and the
/// point sizes of series 0 (w + 2) and 1 (w + 1).
struct LineWidths {
    int line = 1;
    int firstPoints = 3;
    int secondPoints = 2;
};
LineWidths lineWidths(const QString& answer);

/// Entering Step 3: a current-value code in the first place is charted only
/// while instant values are enabled; otherwise the refusal text.
std::optional<QString> instantValuesRefusal(const ChartBuffer& buffer, bool instantValuesAllowed);

/// After drawing: the first filled place whose series got no points (its
/// "нет данных" message is shown once), or nullopt.
std::optional<int> placeWithoutData(const ChartBuffer& buffer, const ChartModel& chart);

/// Messages of Step 3.
QString noDataMessage(const QDate& from, const QDate& to);
QString internalErrorMessage(const QString& error);
inline constexpr const char* kNoParametersTitle = "Параметры выборки не заданы";
inline constexpr const char* kInstantValuesDenied = "Выборка мгновенных значений не доступна";
inline constexpr const char* kKm5Only = "Функция доступна только для теплосчетчиков типа: КМ-5";

} // namespace browser
