#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace db {

// ---------------------------------------------------------------------------
// Parameter codes: base number p (1..99), an archive kind offset and 2000
// per tariff step.

/// Which values a code holds; also the archive kind of the values grid
/// (0 current, 1 hourly, 2 daily, 3 monthly).
enum class ArchiveKind { Current = 0, Hourly = 1, Daily = 2, Monthly = 3 };

struct ParamCode {
    int base = 0;             ///< p of the PARAMETR row (electricity: row p + 400)
    ArchiveKind kind = ArchiveKind::Current;
    bool cumulative = false;  ///< "(НИ)": running totals
    int tariff = 1;           ///< 1..4; each step above 1 adds 2000 to the code

    bool operator==(const ParamCode&) const = default;
};

/// Splits a code as the values grid does: tariff steps first (below 10000
/// while above 2000, from 10000 while above 12000), then the kind ranges.
/// A code outside every range counts as a current value.
ParamCode decodeParam(int code);

/// The code of a parameter: kind offset + base + 2000 per tariff step.
int encodeParam(const ParamCode& param);

/// The offset of a kind (0, 100, 200, 1000, 1100, 1200, 10000, 11000).
int kindOffset(ArchiveKind kind, bool cumulative);

/// The PARAMETR row of a base number: electricity channels (service 4) use
/// the rows 401..499.
int parameterRow(int base, int service);

/// Electricity rows whose values are shown times the transformer ratio:
/// energies 470..474, powers per phase 450..455 and 496..498.
bool scaledByTransformerRatio(int parameterRow);

/// Codes with a fixed meaning.
namespace code {
inline constexpr int HourlyPulses = 1;          ///< pulses of a pulse meter in the last hour
inline constexpr int CurrentReading = 11001;    ///< current cumulative reading of a pulse meter
inline constexpr int CurrentReadingT2 = 13001;  ///< its tariff-2 register
inline constexpr int OpenHourPulses = 10081;    ///< pulses since the start of the current hour
inline constexpr int PulseCounter = 11081;      ///< running pulse count of a ZUV input
inline constexpr int ChannelState = 10082;      ///< state code of a channel
inline constexpr int ClockDifference = 10069;   ///< meter minus system, minutes
inline constexpr int OperatingTime = 11060;     ///< running time, cumulative hours
inline constexpr int DowntimeTotal = 11066;     ///< error time, cumulative hours
}

/// The base numbers that are states and are shown as texts.
inline constexpr int kBatteryState = 84;
inline constexpr int kLoopState = 88;

// ---------------------------------------------------------------------------
// Services and special systems.

namespace service {
inline constexpr int ColdWater = 1;
inline constexpr int HotWater = 2;
inline constexpr int Heating = 3;
inline constexpr int Electricity = 4;
inline constexpr int Gas = 5;
inline constexpr int HotWaterHeat = 102;
inline constexpr int FirstSpecial = 200;
}

/// A special system defined at the site ("Специальные системы"): code 200
/// and above, name of at most 20 characters.
struct SpecialSystem {
    int code = 0;
    QString name;
};

/// The fixed services in the order the workstation seeds them.
struct ServiceRow {
    int code;
    QString name;
};
QList<ServiceRow> fixedServices();

/// "ХВС", "ГВС", "ОТО", "ЭЛЕ", "ГАЗ", "ГВСо" for 1..5 and 102; the one-letter
/// forms "Х", "Г", "О", "Э", "Га", "Го" for the codes + 10; a special system's
/// name; "ОТО" for anything unknown.
QString serviceName(int code, const QList<SpecialSystem>& specials = {});

/// The code of a service name: the fixed names, their one-letter forms and
/// "Электроэнергия"; else a special system's name; an unknown name gives 3.
int serviceCode(const QString& name, const QList<SpecialSystem>& specials = {});

// ---------------------------------------------------------------------------
// Apartment numbers.

enum class FlatClass {
    HouseLevel,      ///< 0: heat point, building input
    Apartment,       ///< 1..1000
    NonResidential,  ///< 1001..2000 ("НЖП")
    CommonArea       ///< above 2000 ("МОП")
};
FlatClass flatClass(int flat);

// ---------------------------------------------------------------------------
// Meter types and concentrator models.

/// Pulse meters are defined at the site below 1000; 1000..1999 are read by
/// the polling service's drivers.
inline bool isPulseMeterType(int deviceId) { return deviceId < 1000; }
inline bool isDriverMeterType(int deviceId) { return deviceId >= 1000 && deviceId <= 1999; }
inline bool isModbusMeterType(int deviceId) { return deviceId == 1201 || deviceId == 1202; }

/// Pulse weight of a pulse meter type: FACTOR, or 1/FACTOR when it is above
/// 1 (then it counts pulses per unit).
double pulseWeight(double factor);

/// MAX_DIGIT of a pulse meter type: 1 or 2; anything else is stored as 1.
int normalizedPulseMaxDigit(int maxDigit);

struct MeterType {
    int id;
    QString name;
    int maxDigit;  ///< 11 for electricity meters with tariff registers
};
/// The meter types the workstation seeds when they are missing (1001..1204).
const QList<MeterType>& builtinMeterTypes();

struct ConcentratorModel {
    int id;
    QString name;
    int classId;  ///< 1 ZUV, 2 controllers, 3 sensor point, 10 software sources
};
/// The models the workstation inserts when missing (model 2 comes with the
/// polling service's base schema).
const QList<ConcentratorModel>& builtinConcentratorModels();

namespace model {
inline constexpr int Zuv16 = 2;
inline constexpr int ZuvRepeater = 3;
inline constexpr int ZuvRadio = 4;
inline constexpr int ZuvRs = 5;
}

/// ZUV-16 numbers go up to 16777216; a radio ZUV-KM gets a number above it
/// built from its MAC address.
inline constexpr int kLargestWiredZuvNumber = 16777216;

/// The next free number of a device on an IP master (901..999, 1901..1999,
/// ...), given every concentrator number in use: from the largest number in
/// 901..16777215 take its remainder r after removing whole thousands; the
/// result is r + 1 in the same thousand, that thousand's 901 when r + 1 is
/// below 900, or the next thousand's 901 when r + 1 reaches 1000; 901 with no
/// such number. A result that is already taken moves on along the series.
int nextIpDeviceNumber(const QSet<int>& numbersInUse);

} // namespace db
