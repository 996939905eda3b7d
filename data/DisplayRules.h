#pragma once

#include <QDateTime>
#include <QString>

namespace app {

/// How values of the parameter codes are shown: the values grid of Step 2,
/// the summary reports and the charts call these, and so do the tests.
///
/// Numbers follow the Russian conventions of the whole program (decimal ",").
class DisplayRules {
public:
    /// The service code of electricity; its base numbers are not read as
    /// battery or loop states.
    static constexpr int kElectricity = 4;
    /// The service code of heating.
    static constexpr int kHeating = 3;

    /// Base number of a code for the value text: code mod 100, but 0 for
    /// electricity (its codes denote other catalogue rows).
    static int baseNumber(int code, int service);

    /// Battery state (base 84) of a truncated value: "Норма", "Отсутствует",
    /// "Замкнут", "Заряжается", "Питание от АКБ", else "?? : n".
    static QString batteryStateText(int state);
    /// Loop state (base 88): "Норма", "Замкнут", "Обрыв", else "?? : n".
    static QString loopStateText(int state);

    /// Value text of a parameter code. `decimals` above 0 fixes the number of
    /// decimals; 0 or less chooses 2 for base numbers 20..49, 1 for 60..69
    /// and 4 for the rest. Trailing zeros are dropped, and the separator
    /// when it becomes last.
    static QString valueText(int code, int service, int decimals, double value);

    /// The time column: "dd.MM.yy hh:mm"; empty for a null time.
    static QString timeText(const QDateTime& time);

    /// The value column of the latest values: volumes and masses (codes
    /// below 10000 with base number below 20) are multiplied by the pulse
    /// weight of the channel and written in general form (up to 15
    /// significant digits); everything else goes through valueText with the
    /// service of the chosen system.
    static QString channelValueText(int code, int service, double value, double pulseWeight);

    /// The parameter name column. Pulse meters (types up to 999) on heating
    /// show base number 1 as "Q" (heat in Gcal) or "W", with " (НИ)" for
    /// cumulative codes; everything else keeps the name the database delivered.
    static QString channelNameText(int code, int service, int deviceId, const QString& delivered,
                                   bool heatInGcal);

    /// The unit column. Pulse meters: "имп." for the cumulative pulse count
    /// (base 81 above 1000), "Гкал" or "кВт*ч" for heating base number 1;
    /// everything else keeps the delivered unit.
    static QString channelUnitText(int code, int service, int deviceId, const QString& delivered,
                                   bool heatInGcal);

    /// Archive interval names: 1 "почасовая", 2 "посуточная", 3 "помесячная",
    /// other "?".
    static QString archiveIntervalName(int kind);

    /// The highest meter type id of a pulse meter.
    static constexpr int kLastPulseMeterType = 999;
};

} // namespace app
