#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace app {
class Tdm;
}

/// The statements of ZUV registration over the shared data module, as plain
/// functions returning plain structs (the windows only show them).
namespace registry::zuv {

/// One row of the registration grid (SHOW_RADIO_ZUVS).
struct ZuvRow {
    int flat = 0;
    QString service;   ///< service name
    QString meterType; ///< meter type name
    QString serial;
    qint64 concentrator = 0;
    int input = 0;
    QString comment;
    QString rpNumber;  ///< the module's UIN (its repeater's number)
    QString rpMac;     ///< the repeater's UIN, for radio modules
    int rpPosition = 0;
    int channel = 0;
};

/// The pulse meters of a house on wired and radio ZUVs, ordered by flat,
/// concentrator and input.
std::vector<ZuvRow> houseZuvRows(app::Tdm& dm, int house);

/// What ADD_RADIO_ZUV gets.
struct ZuvRegistration {
    int house = 0;
    int flat = 0;
    int service = 0;
    int meterType = 0;
    QString serial;
    qint64 concentrator = 0;
    int input = 0;
    QString comment;
    int rpNumber = 0;
    qint64 rpMac = 0;
    int rpPosition = 0;
    int channel = 0;   ///< 0 for a new channel
    int moveMode = 0;  ///< 1 move only this channel, 2 all channels of the old number
};

struct ZuvResult {
    int res = 0;
    int newChannel = 0;
};

/// Result codes of ADD_RADIO_ZUV.
enum ZuvResultCode { kDone = 0, kNumberInUse = 1, kInputInUse = 2, kNoMeterType = 3, kDuplicateSerial = 4,
                     kChannelGone = 6 };

/// Calls ADD_RADIO_ZUV as one unit, committed. Throws fb::Error.
ZuvResult addRadioZuv(app::Tdm& dm, const ZuvRegistration& r);
/// The registration window's message for a result code (empty for 0).
QString resultMessage(int res);

/// DELETE_RADIO_ZUV (values deleted too, emptied repeater removed),
/// committed. Throws fb::Error.
void deleteRadioZuv(app::Tdm& dm, int channel, qint64 concentrator, int rpNumber);

/// The channels of a concentrator for "Получить": one line per channel,
/// "<input>\t<flat>\t<service name>".
QStringList concentratorChannelLines(app::Tdm& dm, qint64 concentrator);

/// The service code of a name in the services list (compared without case).
std::optional<int> serviceByName(app::Tdm& dm, const QString& name);

/// The address of a house: "<street>, д <number>"; empty when there is none.
QString houseAddress(app::Tdm& dm, int house);

} // namespace registry::zuv
