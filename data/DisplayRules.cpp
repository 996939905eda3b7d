/*
 * Turns parameter codes and raw values into the text shown in the value grids. baseNumber reduces
 * a code to its last two digits, or to 0 for electricity, and that number picks the state texts
 * for 84 and 88 or a default number of decimals. The channel helpers treat device ids up to
 * kLastPulseMeterType as pulse meters. For these they apply the pulse weight and replace heat
 * names and units. archiveIntervalName names archive kinds 1 to 3.
 */
#include "data/DisplayRules.h"

#include "platform/Format.h"

#include <cmath>

namespace app {

namespace {

QString unknownState(int state)
{
    return QStringLiteral("?? : ") + QString::number(state);
}

// Cumulative codes ("(НИ)") lie above 1000 within their thousand block.
bool isCumulative(int code)
{
    // For example, 11001 % 10000 = 1001 is cumulative, while 10050 gives 50 and is not.
    return code % 10000 > 1000;
}

bool isPulseMeter(int deviceId)
{
    return deviceId <= DisplayRules::kLastPulseMeterType;
}

} // namespace

int DisplayRules::baseNumber(int code, int service)
{
    // Electricity always yields 0, so its codes never select the state texts or the per-range
    // decimals. For example, 10084 gives 84 for other services.
    return service == kElectricity ? 0 : code % 100;
}

QString DisplayRules::batteryStateText(int state)
{
    switch (state) {
    case 0: return QStringLiteral("Норма");
    case 1: return QStringLiteral("Отсутствует");
    case 3: return QStringLiteral("Замкнут");
    case 4: return QStringLiteral("Заряжается");
    case 7: return QStringLiteral("Питание от АКБ");
    default: return unknownState(state);
    }
}

QString DisplayRules::loopStateText(int state)
{
    switch (state) {
    case 0: return QStringLiteral("Норма");
    case 1: return QStringLiteral("Замкнут");
    case 2: return QStringLiteral("Обрыв");
    default: return unknownState(state);
    }
}

QString DisplayRules::valueText(int code, int service, int decimals, double value)
{
    const int b = baseNumber(code, service);
    if (b == 84)
        return batteryStateText(static_cast<int>(std::trunc(value)));
    if (b == 88)
        return loopStateText(static_cast<int>(std::trunc(value)));
    // Only a non-positive count picks a default: base 21 gets 2 decimals, base 65 gets 1 and
    // everything else gets 4. Electricity therefore always gets 4.
    if (decimals <= 0) {
        if (b >= 20 && b <= 49)
            decimals = 2;
        else if (b >= 60 && b <= 69)
            decimals = 1;
        else
            decimals = 4;
    }
    return platform::fmt::trimmed(value, decimals);
}

QString DisplayRules::timeText(const QDateTime& time)
{
    // An invalid time gives an empty cell.
    return time.isValid() ? platform::fmt::shortDateTime(time) : QString();
}

QString DisplayRules::channelValueText(int code, int service, double value, double pulseWeight)
{
    // Codes below 10000 whose last two digits are under 20 are scaled by the pulse weight. They
    // are printed with up to 15 significant digits and a decimal comma: 1234 × 0.01 gives "12,34".
    if (code < 10000 && code % 100 < 20) {
        QString text = QString::number(value * pulseWeight, 'g', 15);
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        return text;
    }
    return valueText(code, service, 0, value);
}

QString DisplayRules::channelNameText(int code, int service, int deviceId, const QString& delivered,
                                      bool heatInGcal)
{
    // Only pulse-meter heating codes ending in 01 are renamed. For example, 1001 becomes "W (НИ)",
    // or "Q (НИ)" when heat is in Gcal, and 1 becomes "W".
    if (!isPulseMeter(deviceId) || service != kHeating || code % 100 != 1)
        return delivered;
    QString name = heatInGcal ? QStringLiteral("Q") : QStringLiteral("W");
    if (isCumulative(code))
        name += QStringLiteral(" (НИ)");
    return name;
}

QString DisplayRules::channelUnitText(int code, int service, int deviceId, const QString& delivered,
                                      bool heatInGcal)
{
    if (!isPulseMeter(deviceId))
        return delivered;
    // Codes ending in 81 above 1000, such as 1081, are counted in pulses.
    if (code % 100 == 81 && code > 1000)
        return QStringLiteral("имп.");
    if (service == kHeating && code % 100 == 1)
        return heatInGcal ? QStringLiteral("Гкал") : QStringLiteral("кВт*ч");
    return delivered;
}

QString DisplayRules::archiveIntervalName(int kind)
{
    switch (kind) {
    // Any kind other than 1, 2 or 3 is named "?".
    case 1: return QStringLiteral("почасовая");
    case 2: return QStringLiteral("посуточная");
    case 3: return QStringLiteral("помесячная");
    default: return QStringLiteral("?");
    }
}

} // namespace app
