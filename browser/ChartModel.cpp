/*
 * Holds the eight chart series of Step 3 and the menu commands that change them, plus free helpers
 * for its messages and answers. loadPlace and every toggle end in recomputeDerived, which rebuilds
 * the delta and average series from the current points and flags, so those two are never edited
 * directly. setDelta, setAverage and setBounds only switch which series are active and fill the
 * bound lines. statistics and statisticsSeries read series 5 while delta is on, else series 0.
 * averageGaps rewrites series 0 itself, so its spread holds until that place is loaded again.
 */
#include "browser/ChartModel.h"

#include "platform/Format.h"

#include <algorithm>
#include <cmath>

namespace browser {

namespace {

// Milliseconds in a day, used to express time differences in days.
constexpr double kMsecPerDay = 86400000.0;
// Neighbouring hourly records are at most this far apart (an hour and a bit).
constexpr double kHourGapDays = 0.0417;
// Inserted points stop this short of the later point.
constexpr double kInsertMarginDays = 1e-4;

double daysBetween(const QDateTime& a, const QDateTime& b)
{
    return double(a.msecsTo(b)) / kMsecPerDay;
}

} // namespace

QString statisticText(const std::optional<double>& value)
{
    // Three fixed decimals through the platform formatter; an absent value shows "--".
    return value ? platform::fmt::fixed(*value, 3) : QStringLiteral("--");
}

QString alarmFileName(AlarmTag tag)
{
    switch (tag) {
    case AlarmTag::BelowLower: return QStringLiteral("alarm_max.txt");
    case AlarmTag::AboveUpper: return QStringLiteral("alarm_min.txt");
    case AlarmTag::None: break;
    }
    return QString();
}

ChartModel::ChartModel()
{
    reset();
}

void ChartModel::reset()
{
    // Assigning an empty array drops all points and makes every series inactive and untitled
    // before the defaults below are set.
    m_series = {};
    m_series[kAverageSeries].title = QStringLiteral("AVERAGESER1");
    m_series[kNormaSeries].title = QStringLiteral("NormaValues");
    m_series[kDeltaSeries].title = QStringLiteral("Delta");
    m_series[kMinBoundSeries].title = QStringLiteral("MinVal");
    m_series[kMaxBoundSeries].title = QStringLiteral("MaxVal");
    m_series[kFirstSeries].colour = Qt::red;
    m_series[kSecondSeries].colour = Qt::blue;
    m_series[kAverageSeries].colour = Qt::black;
    m_series[kMinBoundSeries].colour = QColor(0x80, 0x40, 0x40);
    m_series[kMaxBoundSeries].colour = Qt::black;
    m_series[kFirstSeries].active = true;
    m_delta = m_average = m_bounds = m_twoPlaces = false;
}

void ChartModel::loadPlace(int index, const ChartPlace& place, const ChartSeriesPoints& rows)
{
    // With coefficient 1, code 65 of meter type 1001 turns a value of 90 into 1.5.
    double factor = place.coefficient;
    // This heat meter counts its times in minutes; the chart shows hours.
    if (place.meterType == 1001 && place.code >= 60 && place.code <= 69)
        factor /= 60.0;
    ChartSeriesPoints points;
    points.reserve(rows.size());
    for (const ChartPoint& p : rows)
        points.append({p.x, p.y * factor});
    // Replaces any points the series held before.
    m_series[index].points = points;
    m_series[index].active = true;
    if (index == kSecondSeries)
        m_twoPlaces = true;
    recomputeDerived();
}

void ChartModel::useColdWaterColour()
{
    m_series[kFirstSeries].colour = Qt::blue;
}

bool ChartModel::setDelta(bool on)
{
    // Turning off is always accepted; turning on needs place 1 loaded.
    if (on && !m_twoPlaces)
        return false;
    m_delta = on;
    m_series[kFirstSeries].active = !on;
    // Series 1 comes back only if it was loaded.
    m_series[kSecondSeries].active = !on && m_twoPlaces;
    m_series[kDeltaSeries].active = on;
    recomputeDerived();
    return true;
}

void ChartModel::setAverage(bool on)
{
    m_average = on;
    m_series[kAverageSeries].active = on;
    recomputeDerived();
}

AlarmTag ChartModel::setBounds(bool on, double vmin, double vmax)
{
    m_bounds = on;
    ChartSeries& low = m_series[kMinBoundSeries];
    ChartSeries& high = m_series[kMaxBoundSeries];
    low.points.clear();
    high.points.clear();
    // Each line shows only if its bound is set; with on false both stay hidden and empty.
    low.active = on && hasLowerBound(vmin);
    high.active = on && hasUpperBound(vmax);
    if (!on)
        return AlarmTag::None;
    const ChartSeriesPoints& first = m_series[kFirstSeries].points;
    AlarmTag tag = AlarmTag::None;
    for (const ChartPoint& p : first) {
        if (low.active) {
            low.points.append({p.x, vmin});
            // The tag looks at the first series only: a value under the lower bound sets
            // BelowLower once, and any value over the upper bound then overrides it with
            // AboveUpper.
            if (p.y < vmin && tag == AlarmTag::None)
                tag = AlarmTag::BelowLower;
        }
        if (high.active)
            high.points.append({p.x, vmax});
    }
    if (high.active) {
        for (const ChartPoint& p : first)
            if (p.y > vmax)
                tag = AlarmTag::AboveUpper;
    }
    return tag;
}

const ChartSeriesPoints& ChartModel::statisticsSeries() const
{
    return m_series[m_delta ? kDeltaSeries : kFirstSeries].points;
}

ChartStatistics ChartModel::statistics(int firstCode) const
{
    const ChartSeriesPoints& points = statisticsSeries();
    // With both series drawn and delta off, every statistic stays absent.
    const bool twoDrawn = !m_delta && m_twoPlaces;
    if (points.isEmpty() || twoDrawn)
        return {};
    ChartStatistics st;
    double sum = 0.0;
    double lo = points.first().y;
    double hi = points.first().y;
    for (const ChartPoint& p : points) {
        sum += p.y;
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    st.max = hi;
    st.min = lo;
    const double avg = sum / points.size();
    // A negative average is left absent and shows "--".
    if (avg >= 0)
        st.avg = avg;
    // Base numbers 20..49 get no sum; code 1025 has base 25 and shows only max, avg and min.
    const int base = firstCode % 100;
    if (base < 20 || base > 49)
        st.sum = sum;
    return st;
}

void ChartModel::recomputeDerived()
{
    const ChartSeriesPoints& a = m_series[kFirstSeries].points;
    const ChartSeriesPoints& b = m_series[kSecondSeries].points;
    ChartSeriesPoints delta;
    // Points of the two parameters are matched by their time, so that a
    // missing hour in one of them does not shift the rest.
    qsizetype j = 0;
    // Assumes both series are ordered by time. j only moves forward, so each point of the second
    // series is passed at most once, and a time present in only one series gives no delta point.
    for (const ChartPoint& p : a) {
        while (j < b.size() && b[j].x < p.x)
            ++j;
        if (j < b.size() && b[j].x == p.x)
            delta.append({p.x, p.y - b[j].y});
    }
    m_series[kDeltaSeries].points = delta;

    ChartSeriesPoints average;
    const ChartSeriesPoints& source = m_series[m_delta ? kDeltaSeries : kFirstSeries].points;
    if (!source.isEmpty()) {
        double sum = 0.0;
        for (const ChartPoint& p : source)
            sum += p.y;
        const double avg = sum / source.size();
        // Two points at the first and last time of the source make a flat line; an empty source
        // leaves the average series empty.
        average = {{source.first().x, avg}, {source.last().x, avg}};
    }
    m_series[kAverageSeries].points = average;
}

std::optional<QString> ChartModel::averageGaps(int meterType)
{
    // Only meter type 1005 may spread its gaps; other types get the text and keep their points.
    if (meterType != 1005)
        return QString::fromUtf8(kKm5Only);
    m_series[kFirstSeries].points = averageGapPoints(m_series[kFirstSeries].points);
    recomputeDerived();
    return std::nullopt;
}

ChartSeriesPoints averageGapPoints(const ChartSeriesPoints& points)
{
    ChartSeriesPoints out;
    out.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i == 0) {
            out.append(points[i]);
            continue;
        }
        const ChartPoint& earlier = points[i - 1];
        const ChartPoint& later = points[i];
        const double gap = daysBetween(earlier.x, later.x);
        // Gaps up to about an hour are normal hourly steps and copy the point unchanged.
        if (gap <= kHourGapDays) {
            out.append(later);
            continue;
        }
        // A record is missing for every hour of the gap but the last. The
        // value is shared among the points actually placed (n for a gap of n
        // whole hours), so the total stays what the meter counted even for a
        // gap that is not a whole number of hours.
        const QDateTime stop = later.x.addMSecs(-qint64(kInsertMarginDays * kMsecPerDay));
        // Points go every hour after the earlier one while they stay before stop. For 01:00 and
        // 04:00 = 9 that gives 02:00 and 03:00 and a share of 9 / 3 = 3; for 01:00 and 04:30 = 8
        // it gives 02:00, 03:00 and 04:00 and a share of 2.
        QList<QDateTime> inserted;
        for (QDateTime t = earlier.x.addSecs(3600); t < stop; t = t.addSecs(3600))
            inserted.append(t);
        const double share = later.y / double(inserted.size() + 1);
        for (const QDateTime& t : inserted)
            out.append({t, share});
        out.append({later.x, share});
    }
    return out;
}

std::optional<double> averageConsumption(const ChartSeriesPoints& points, const TimeRange& range)
{
    // The hour before the start counts as part of the interval, so a 23-hour range counts as one
    // day. Only an end at or before one hour ahead of the start gives nullopt.
    const double days = daysBetween(range.start.addSecs(-3600), range.end);
    if (days <= 0)
        return std::nullopt;
    double sum = 0.0;
    for (const ChartPoint& p : points)
        sum += p.y;
    return sum / days;
}

std::optional<int> parseTariff(const QString& answer)
{
    const std::optional<int> t = platform::fmt::parseInt(answer);
    // Unreadable text or any number other than 0 and 1 gives nullopt.
    if (!t || (*t != 0 && *t != 1))
        return std::nullopt;
    return t;
}

ChartCommands chartCommands(const ChartBuffer& buffer)
{
    const ChartPlace& first = buffer.place(0);
    // Delta needs both places, gap spreading needs meter type 1005 in place 0, and bounds need
    // both bounds of place 0.
    return {buffer.hasTwo(), first.meterType == 1005,
            hasLowerBound(first.vmin) && hasUpperBound(first.vmax)};
}

ChartPlace tablePlace(const ChartPlace& place, bool cumulative)
{
    ChartPlace p = place;
    if (cumulative) {
        // Only the code and label 1 change; every other field is copied from the place.
        p.code = 1;
        p.label1.remove(QStringLiteral("(НИ)"));
    }
    return p;
}

LineWidths lineWidths(const QString& answer)
{
    // An answer of "2" gives line width 2 and point sizes 4 and 3; unreadable text gives 1, 3 and
    // 2.
    const int w = platform::fmt::parseInt(answer).value_or(1);
    return {w, w + 2, w + 1};
}

std::optional<QString> instantValuesRefusal(const ChartBuffer& buffer, bool instantValuesAllowed)
{
    const ChartPlace& first = buffer.place(0);
    // An empty first place, allowed instant values or a code up to 10000 all pass.
    if (first.isEmpty() || instantValuesAllowed || first.code <= 10000)
        return std::nullopt;
    return QString::fromUtf8(kInstantValuesDenied);
}

std::optional<int> placeWithoutData(const ChartBuffer& buffer, const ChartModel& chart)
{
    // Place 0 is checked before place 1, so a call reports at most one place.
    for (int i = 0; i < 2; ++i) {
        if (!buffer.place(i).isEmpty() && chart.series(i).points.isEmpty())
            return i;
    }
    return std::nullopt;
}

QString noDataMessage(const QDate& from, const QDate& to)
{
    return QStringLiteral("    На выбранном временном интервале\r\n          c ") + platform::fmt::date(from)
           + QStringLiteral(" по ") + platform::fmt::date(to) + QStringLiteral("\r\n")
           + QStringLiteral("нет данных по анализируемому параметру");
}

QString internalErrorMessage(const QString& error)
{
    return QStringLiteral("Внутренняя ошибка вычислений:\r\n") + error;
}

} // namespace browser
