#pragma once

#include "browser/ChartModel.h"

#include <QString>

#include <optional>

namespace browser {

/// "Масштаб:" — "Авто", "0 .. max" (the initial mode) and "Выбор".
enum class ScaleMode { Auto, ZeroToMax, Choice };

/// The left axis as the chart applies it.
struct AxisScale {
    bool automatic = true;
    double min = 0.0;
    double max = 0.0;
    /// Tick step; nullopt lets the chart choose.
    std::optional<double> step;
    /// Most decimals of a label: 2 for "0.##", 3 for "0.###"; nullopt keeps
    /// the chart's own labels.
    std::optional<int> labelDecimals;
    bool operator==(const AxisScale&) const = default;
};

/// "0 .. max": b = 2 × average, or 1.5 × the largest value when that is
/// larger; the axis runs 0..b (b..0 when b is negative). Automatic without
/// points.
AxisScale zeroToMaxScale(const ChartSeriesPoints& points);

/// "Выбор" from the two answers of "Настройка интервала значений": either
/// decimal separator; unreadable texts count as 0 and 100; reversed bounds
/// are swapped and equal ones give 0..100. Step from d = (max − min)/10:
/// 0.1 for 0.1 ≤ d < 0.2, 0.2 below 0.25, 0.25 below 0.5, 0.5 below 1,
/// automatic otherwise; labels "0.##" when max + 0.12 × (max − min) ≥ 1,
/// else "0.###".
AxisScale choiceScale(const QString& minimumText, const QString& maximumText);

/// A value label of the left axis with at most `decimals` decimals, trailing
/// zeros dropped ("0.##": 1.5 → "1,5").
QString axisLabel(double value, int decimals);

/// The scale box and what it last chose. The chart re-applies axis() after
/// every draw, zoom and un-zoom, so a zoomed-out chart is back at the
/// operator's scale rather than an automatic one.
class ChartScale {
public:
    ScaleMode mode() const { return m_mode; }
    void setMode(ScaleMode mode) { m_mode = mode; }
    /// "Выбор" with the dialog's two answers; the mode becomes Choice.
    void choose(const QString& minimumText, const QString& maximumText);
    /// The axis for the chart's current statistics series.
    AxisScale axis(const ChartModel& chart) const;

private:
    ScaleMode m_mode = ScaleMode::ZeroToMax;
    AxisScale m_choice = choiceScale(QStringLiteral("0.0"), QStringLiteral("100.0"));
};

/// Captions of the scale box and the defaults of the "Выбор" dialog.
inline constexpr const char* kScaleCaptions[] = {"Авто", "0 .. max", "Выбор"};
inline constexpr const char* kChoiceMinimumDefault = "0.0";
inline constexpr const char* kChoiceMaximumDefault = "100.0";

} // namespace browser
