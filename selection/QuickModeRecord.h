#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace browser {

/// One row of the systems grid of Step 2 (one channel of the house).
struct SystemRow {
    int channelId = 0;     ///< ID_CHANNEL
    int direction = 0;     ///< IN_OUT
    QString serviceName;   ///< the service's name as the row shows it ("ХВС", ...)
    QString meterName;     ///< the meter type's name
    QString serial;        ///< UIN
    int channelNumber = 0; ///< CHANNEL_NUMBER
    int meterType = 0;     ///< ID_DEVICE
    QString meterInput;    ///< WINP, the input description
    int concId = 0;        ///< CONC_ID
    int kt = 1;            ///< KT, transformer ratio of electricity meters
};

/// The archive kinds of the values grid, in the order of the buttons
/// "Мгн.", "Час.", "Сут.", "Мес.".
enum ArchiveKind { kCurrent = 0, kHourly = 1, kDaily = 2, kMonthly = 3 };

/// The current selection of Step 2. One instance lives in the main window;
/// charts, reports, exports and plug-ins read it. It is overwritten by the
/// next choice of a system row and survives page changes.
struct QuickModeRecord {
    int channel = 0;
    int house = 0;
    QString serial;
    QDate dateFrom;     ///< whole day of the start picker
    QDate dateTo;       ///< whole day of the end picker, inclusive
    int meterType = 0;
    QString address;
    QString meterName;
    int service = 0;
    int concentrator = 0;
    int channelNumber = 0;
    QString meterInput;
    int direction = 0;
    /// Pulse weight of a pulse meter type; 1 for meters read by drivers.
    double coefficient = 1.0;
    int archiveKind = kCurrent;
    /// The flat as chosen in the flat box ("0" for the house level).
    QString flat = QStringLiteral("0");
    int transformerRatio = 1;
};

/// What the rest of the window knows when a system row is chosen.
struct SelectionContext {
    int house = 0;
    QString address;
    QDate dateFrom;
    QDate dateTo;
    int archiveKind = kCurrent;
    QString flat = QStringLiteral("0");
};

/// The look-ups that belong to the data module: service code of a name (the
/// fixed services and the site's special systems) and the pulse weight of a
/// meter type from the device cache (1 when the type is unknown).
struct SelectionLookups {
    std::function<int(const QString&)> serviceCode;
    std::function<double(int)> pulseWeight;
};

/// The highest meter type id of a pulse meter; 1000 and above are read by
/// the polling service's drivers.
inline constexpr int kLastPulseMeterType = 999;

/// Fills the current selection from a chosen systems-grid row. The pulse
/// weight is asked only for pulse meter types; driver-read meters get 1.
QuickModeRecord fillQuickModeRecord(const SystemRow& row, const SelectionContext& context,
                                    const SelectionLookups& lookups);

} // namespace browser
