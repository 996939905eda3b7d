#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace platform {

/// Numbers and dates the Russian way, whatever the machine's locale:
/// decimal ",", no thousands separator, dates "dd.MM.yyyy". Formats fixed by
/// an outside party (XML, exports) do not use this module.
namespace fmt {

/// Fixed notation with `decimals` digits (0 or more) and ",": 12.5, 2 → "12,50".
QString fixed(double value, int decimals);

/// Drops trailing zeros after the separator, then the separator itself when
/// it becomes last: "12,50" → "12,5", "3,000" → "3", "100" → "100".
QString trimZeros(const QString& text);

/// fixed() followed by trimZeros(): 12.5, 2 → "12,5"; 3.0, 1 → "3".
QString trimmed(double value, int decimals);

/// "dd.MM.yyyy"; empty for an invalid date.
QString date(const QDate& date);
/// "dd.MM.yyyy hh:mm:ss".
QString dateTime(const QDateTime& dateTime);
/// "dd.MM.yy hh:mm".
QString shortDateTime(const QDateTime& dateTime);
/// "hh:mm:ss".
QString time(const QTime& time);

/// A decimal number with "," or "." as separator, optional sign and blanks
/// around it; no exponent, no thousands separators.
std::optional<double> parseNumber(const QString& text);
/// A decimal integer with optional sign and blanks around it.
std::optional<int> parseInt(const QString& text);
/// "dd.MM.yyyy" (also "d.M.yyyy").
std::optional<QDate> parseDate(const QString& text);
/// "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm" or "dd.MM.yy hh:mm".
std::optional<QDateTime> parseDateTime(const QString& text);
/// "hh:mm:ss" or "hh:mm".
std::optional<QTime> parseTime(const QString& text);

} // namespace fmt
} // namespace platform
