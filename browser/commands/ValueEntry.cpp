/*
 * Holds the rules behind the value-entry dialog: the texts for its labels and edit, and check(),
 * which turns the edited text into an Outcome. A clock-correction row skips parsing entirely.
 * Other rows are parsed with platform::fmt::parseNumber, then tested against the stored limits and
 * the current value of the WritableValue held since construction.
 */
#include "browser/commands/ValueEntry.h"

#include "platform/Format.h"
#include "polling/Contract.h"

#include <cmath>

namespace commands {

namespace {
// Used both for the limit test and the same-value test.
constexpr double kTolerance = 0.00001;
}

QString generalNumber(double value)
{
    // Precision 15 in 'g' format, then '.' becomes ','. For example, 1.5 gives "1,5" and 50.5
    // gives "50,5".
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

ValueEntry::ValueEntry(const WritableValue& value)
    : m_value(value)
{
}

bool ValueEntry::isClockCorrection() const
{
    return m_value.code == polling::contract::kCodeClockDeviation;
}

QString ValueEntry::currentLabel() const
{
    return isClockCorrection() ? QStringLiteral("Выполнить синхронизацию времени приборов с ПК?")
                               : QStringLiteral("Текущее");
}

QString ValueEntry::editText() const
{
    return generalNumber(m_value.current);
}

QString ValueEntry::rangeText() const
{
    using platform::fmt::fixed;
    return fixed(m_value.current, 2) + QStringLiteral(" диапазон: [") + fixed(m_value.writeMin, 2)
           + QStringLiteral(" ... ") + fixed(m_value.writeMax, 2) + QStringLiteral("]");
}

ValueEntry::Check ValueEntry::check(const QString& text) const
{
    // Tested before parsing, so any text, even empty or non-numeric, is accepted with value 0.
    if (isClockCorrection())
        return {Outcome::Accepted, 0.0, {}};
    const auto number = platform::fmt::parseNumber(text);
    // Infinity and NaN parse but are refused like text that is not a number.
    if (!number || !std::isfinite(*number))
        return {Outcome::NotANumber, 0.0, notANumberText(text)};
    const double v = *number;
    // Limits of a value that is not range-checked are stored as zeros
    // (fractions below 1 count as zero too).
    if (std::trunc(m_value.writeMin) == 0.0 && std::trunc(m_value.writeMax) == 0.0)
        return {Outcome::Accepted, v, {}};
    // Example: with max 100, the value 100.000005 passes, because the excess 0.000005 is not above
    // 0.00001. The value 100.1 is refused.
    if (v - m_value.writeMax > kTolerance || m_value.writeMin - v > kTolerance)
        return {Outcome::OutOfRange, v, outOfRangeText()};
    // This runs only after the range test. With current 1.5, entering "1,500001" is refused as
    // SameValue, not accepted.
    if (std::fabs(v - m_value.current) < kTolerance)
        return {Outcome::SameValue, v, sameValueText()};
    return {Outcome::Accepted, v, {}};
}

QString ValueEntry::outOfRangeText()
{
    return QStringLiteral("Значение вне диапазона!");
}

QString ValueEntry::sameValueText()
{
    return QStringLiteral("Введено тоже самое значение");
}

QString ValueEntry::notANumberText(const QString& text)
{
    return QStringLiteral("'%1' не является числом").arg(text);
}

QString ValueEntry::allDevicesText()
{
    return QStringLiteral("Повторить для всех приборов данного типа в доме?");
}

} // namespace commands
