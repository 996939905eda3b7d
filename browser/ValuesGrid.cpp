/*
 * Implements the values grid's rules that need no database: bound tests against the −100000/100000
 * sentinels, the AHP3 statement text, the archive-kind buttons from a bit mask, the column layout,
 * cell colours, hints and the date interval a chosen row sets. The row-based colour overloads
 * unwrap a ValueRow and pass its fields on to the code-based rule, and no function here keeps
 * state.
 */
#include "browser/ValuesGrid.h"

#include <cmath>

namespace browser {

bool hasLowerBound(double vmin)
{
    // Strict comparison: a minimum of exactly −100000 counts as no bound, as does anything lower.
    return vmin > kNoLowerBound;
}

bool hasUpperBound(double vmax)
{
    return vmax < kNoUpperBound;
}

QString valuesSql(bool hideZeros)
{
    QString sql = QStringLiteral("select * from ahp3 (:cid,:did,:io,:rtype)");
    if (hideZeros)
        sql += QStringLiteral(" where rvalues <> 0");
    return sql;
}

ArchiveButtons archiveButtons(std::optional<int> mask)
{
    // A failed AHP3_PARAM call arrives as nullopt and becomes 15, so all four kinds are enabled.
    const int bits = mask.value_or(15);
    ArchiveButtons b;
    for (int kind = 0; kind < 4; ++kind) {
        // Only bits 0..3 are read; higher bits of the mask are ignored.
        b.enabled[kind] = (bits >> kind) & 1;
        // `!b.pressed` tests whether the optional is empty, so the first enabled kind wins. Mask 6
        // (0110) enables "Час." and "Сут." and presses kind 1. Mask 0 leaves pressed as nullopt.
        if (b.enabled[kind] && !b.pressed)
            b.pressed = kind;
    }
    return b;
}

QList<GridColumn> valuesGridColumns()
{
    return {
        {QStringLiteral("PARAM"), QStringLiteral("PARAM"), 0.0, true},
        {QStringLiteral("NAMEPARAM"), QStringLiteral("Параметр"), 0.20, true},
        {QStringLiteral("PARAMUNIT"), QStringLiteral("Ед. изм."), 0.158, true},
        {QStringLiteral("RVALUES"), QStringLiteral("Значение"), 0.266, true},
        {QStringLiteral("TTTIME"), QStringLiteral("Время"), 0.294, true},
        {QStringLiteral("VMIN"), QString(), 0.0, false},
        {QStringLiteral("VMAX"), QString(), 0.0, false},
        {QStringLiteral("FULLNAME"), QString(), 0.0, false},
        {QStringLiteral("ALLOWRITE"), QString(), 0.0, false},
        {QStringLiteral("WRITEMIN"), QString(), 0.0, false},
        {QStringLiteral("WRITEMAX"), QString(), 0.0, false},
    };
}

namespace {

bool canHaveBounds(int code)
{
    // 10082 lies inside 10000..11000 but is excluded here, so it falls through to its own rule
    // below. 11060 and 11066 lie above 11000 and never get bound checks.
    return (code < 1001 || (code >= 10000 && code <= 11000)) && code != 10082;
}

} // namespace

std::optional<QColor> valueCellColour(int code, int service, int meterType, double vmin,
                                      double vmax, double value)
{
    // Code 0 is never coloured, whatever its bounds.
    if (code == 0)
        return std::nullopt;
    if (canHaveBounds(code)) {
        if (hasLowerBound(vmin) && value < vmin)
            return kAlarmBlue;
        if (hasUpperBound(vmax) && value > vmax)
            return kAlarmRed;
        // `% 100 == 84` matches 84, 184, 10084 and so on. `int(value)` truncates, so 4.7 counts as
        // state 4 and stays plain.
        if (code % 100 == 84 && service != 4) {
            const int state = int(value);
            if (state != 0 && state != 4)
                return kAlarmRed;
            return std::nullopt;
        }
        // fabs catches a clock off by more than 180 minutes in either direction.
        if (code == 10069 && std::fabs(value) > 180)
            return kAlarmBlue;
        return std::nullopt;
    }
    if (code == 11060 && value < 48)
        return kAlarmBlue;
    // Exact comparison: only a state value of precisely 0 is blue.
    if (code == 10082 && value == 0)
        return kAlarmBlue;
    if (code == 11066 && value > 0 && meterType <= kLastPulseMeterType)
        return kAlarmRed;
    return std::nullopt;
}

std::optional<QColor> valueCellColour(const ValueRow& row, int service, int meterType)
{
    if (!row.code)
        return std::nullopt;
    return valueCellColour(*row.code, service, meterType, row.vmin, row.vmax, row.value);
}

std::optional<QColor> nameCellColour(const ValueRow& row)
{
    if (!row.code || *row.code == 0 || row.allowWrite <= 0)
        return std::nullopt;
    return kSkyBlue;
}

QString writeCommandCaption(int code)
{
    return code == 10069 ? QStringLiteral("Коррекция времени") : QStringLiteral("Записать значение");
}

QString valueHint(const ValueRow& row, bool unlocked)
{
    QString hint = row.fullName;
    // The ID suffix needs both an unlocked grid and a present code.
    if (unlocked && row.code)
        hint += QStringLiteral(" (ID: ") + QString::number(*row.code) + u')';
    return hint;
}

DateInterval intervalOfValueRow(const QDate& rowDate, int archiveKind)
{
    // Example, daily archive, row of 15.03: the interval is 01.03 to 15.03. Kinds other than daily
    // and monthly take the single day.
    switch (archiveKind) {
    case kDaily:
        return {QDate(rowDate.year(), rowDate.month(), 1), rowDate};
    case kMonthly:
        return {QDate(rowDate.year(), 1, 1), rowDate};
    default:
        return {rowDate, rowDate};
    }
}

bool isDriverMeterType(int meterType)
{
    return meterType > kLastPulseMeterType;
}

} // namespace browser
