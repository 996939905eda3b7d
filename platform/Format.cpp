/*
 * Formats numbers with a "," separator and dates with fixed patterns, and parses such text back.
 * fixed builds on QString::number and swaps "." for ","; trimZeros and trimmed work on its output.
 * Every parser trims blanks first and answers nullopt for anything it cannot read. The date and
 * time parsers try several patterns in order through firstMatching.
 */
#include "platform/Format.h"

#include <QRegularExpression>

#include <cmath>

namespace platform::fmt {

QString fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    // A value that rounds to nothing is shown as 0, never as "-0".
    if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.count(u'.') == text.size() - 1)
        text.remove(0, 1);
    text.replace(u'.', u',');
    return text;
}

QString trimZeros(const QString& text)
{
    // Without a separator the zeros are whole-number digits: "100" must stay as it is.
    if (!text.contains(u','))
        return text;
    QString out = text;
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u','))
        out.chop(1);
    return out;
}

QString trimmed(double value, int decimals)
{
    return trimZeros(fixed(value, decimals));
}

QString date(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString dateTime(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString shortDateTime(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yy hh:mm"));
}

QString time(const QTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

std::optional<double> parseNumber(const QString& text)
{
    // The general format writes very small and very large numbers with an
    // exponent ("5e-05"); they must read back.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A number too large for a double, such as "1e999", gives nullopt rather than infinity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInt(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits; toInt fails on overflow (for example
    // "99999999999"), which gives nullopt.
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

// Tries each format on the trimmed text in the order given and returns the first valid value; if
// none fits, the result is nullopt.
template <typename T>
std::optional<T> firstMatching(const QString& text, std::initializer_list<const char*> formats)
{
    const QString t = text.trimmed();
    for (const char* format : formats) {
        const T value = T::fromString(t, QString::fromLatin1(format));
        if (value.isValid())
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QDate> parseDate(const QString& text)
{
    // The second format also takes single-digit day and month, such as "5.3.2021".
    return firstMatching<QDate>(text, {"dd.MM.yyyy", "d.M.yyyy"});
}

std::optional<QDateTime> parseDateTime(const QString& text)
{
    if (auto value = firstMatching<QDateTime>(
            text, {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "d.M.yyyy h:mm:ss", "d.M.yyyy h:mm"}))
        return value;
    // Two-digit years are this century's ("dd.MM.yy hh:mm" of the value grid).
    auto value = firstMatching<QDateTime>(text, {"dd.MM.yy hh:mm"});
    // Qt reads "yy" as 19yy, so 100 years are added: "01.02.23 10:00" parses as 1923 and becomes
    // 2023.
    if (value)
        value->setDate(value->date().addYears(100));
    return value;
}

std::optional<QTime> parseTime(const QString& text)
{
    return firstMatching<QTime>(text, {"hh:mm:ss", "hh:mm", "h:mm:ss", "h:mm"});
}

} // namespace platform::fmt
