/*
 * Works out the left axis of the chart from the scale mode. ChartScale keeps the mode and the last
 * "Выбор" answers; axis() returns an automatic scale, a 0..max scale computed fresh from the
 * statistics series, or the stored choice.
 */
#include "browser/ChartScale.h"

#include "platform/Format.h"

#include <algorithm>
#include <utility>

namespace browser {

AxisScale zeroToMaxScale(const ChartSeriesPoints& points)
{
    if (points.isEmpty())
        return {};
    double sum = 0.0;
    double hi = points.first().y;
    for (const ChartPoint& p : points) {
        sum += p.y;
        hi = std::max(hi, p.y);
    }
    // For values 1, 2 and 9, b = 8 is below 9 and becomes 13.5. For −2 and −4, b = −6 is below −2
    // and becomes −3, giving −3..0.
    double b = 2.0 * sum / points.size();
    if (b < hi)
        b = 1.5 * hi;
    AxisScale s;
    s.automatic = false;
    s.min = std::min(0.0, b);
    s.max = std::max(0.0, b);
    return s;
}

AxisScale choiceScale(const QString& minimumText, const QString& maximumText)
{
    double lo = platform::fmt::parseNumber(minimumText).value_or(0.0);
    double hi = platform::fmt::parseNumber(maximumText).value_or(100.0);
    if (lo > hi)
        std::swap(lo, hi);
    if (lo == hi) {
        lo = 0.0;
        hi = 100.0;
    }
    AxisScale s;
    s.automatic = false;
    s.min = lo;
    s.max = hi;
    // For 0 and 1.5, d = 0.15 gives step 0.1 and labels "0.##". For 0 and 0.5, d = 0.05 leaves the
    // step to the chart, and 0.56 < 1 gives "0.###".
    const double d = (hi - lo) / 10.0;
    if (d >= 0.1 && d < 0.2)
        s.step = 0.1;
    else if (d >= 0.2 && d < 0.25)
        s.step = 0.2;
    else if (d >= 0.25 && d < 0.5)
        s.step = 0.25;
    else if (d >= 0.5 && d < 1.0)
        s.step = 0.5;
    s.labelDecimals = (hi + 0.12 * (hi - lo) >= 1.0) ? 2 : 3;
    return s;
}

QString axisLabel(double value, int decimals)
{
    return platform::fmt::trimmed(value, decimals);
}

void ChartScale::choose(const QString& minimumText, const QString& maximumText)
{
    m_choice = choiceScale(minimumText, maximumText);
    m_mode = ScaleMode::Choice;
}

AxisScale ChartScale::axis(const ChartModel& chart) const
{
    switch (m_mode) {
    case ScaleMode::Auto: return {};
    case ScaleMode::ZeroToMax: return zeroToMaxScale(chart.statisticsSeries());
    case ScaleMode::Choice: return m_choice;
    }
    return {};
}

} // namespace browser
