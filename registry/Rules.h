#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace registry {

// ---------------------------------------------------------------------------
// Tree nodes of the registration window: each node is a kind and an id.

enum class NodeKind { Street, House, Device, Channel };

struct NodeRef {
    NodeKind kind = NodeKind::Street;
    int id = 0;
    bool operator==(const NodeRef&) const = default;
};

/// The integer the address trees of the program give a node: streets
/// 10000000 + id, houses their id, devices minus their number, channels
/// their id.
int nodeInteger(const NodeRef& node);

// ---------------------------------------------------------------------------
// Numbers.

/// A number as typed: decimal when the text is a decimal number, else
/// hexadecimal; the Cyrillic letters А, В, С, Е count as the Latin hex
/// digits they look like. Read in 64 bits; std::nullopt for text that is
/// neither or a value beyond 64 bits.
std::optional<std::int64_t> parseWideNumber(const QString& text);

/// A concentrator number ("Номер"): parseWideNumber, and nothing above
/// 2147483647 (the column is INTEGER).
std::optional<int> parseConcNumber(const QString& text);

/// Decimal up to 16777216, else 8 upper-case hexadecimal digits.
QString concNumberText(std::int64_t number);

/// A device on an IP master: after removing whole thousands while above
/// 1000 the number lies in 901..999.
bool isIpDeviceNumber(int number);

/// The model of a new concentrator: meter type 0 ("Импульсный") gives 5 on
/// IP, else 2 up to 16777216 and 4 above; 1100 ("Датчик") gives 201; any
/// other type 111 on IP, else 101.
int modelFor(int meterType, bool ip, std::int64_t number);

/// Meter types that are pulse concentrators in the tree (their channels
/// carry pulse meter types up to 1000).
inline bool isPulseType(int meterType) { return meterType <= 1000; }

// ---------------------------------------------------------------------------
// Text fields.

/// IPv4 in dotted-quad form.
bool isIpv4(const QString& text);
/// The personal-account pattern of a house: empty or exactly 10 digits.
bool isAccountPattern(const QString& text);
/// A name that is given (after trimming) and fits `maxLength` characters.
bool isName(const QString& text, int maxLength);
/// "д." number, ", стр." building, ", корп." block, empty parts left out.
QString houseText(const QString& number, const QString& building, const QString& korpus);

/// Directions of a channel (IN_OUT 0..3).
QList<QString> directionNames();
QString directionName(int direction);

/// The master devices (CONC_IP_NASTR.MASTER is the index).
QList<QString> masterNames();
/// "прямое-IP": the device is its own master; no mass update.
inline constexpr int kDirectIpMaster = 3;
QList<QString> interfaceNames();
QList<int> baudRates();
QList<QString> parityNames();

// ---------------------------------------------------------------------------
// Extra settings ("Доп.инфо").

/// The default of "D"; std::nullopt when the meter type needs none.
std::optional<QString> extraSettingsDefault(int meterType);
/// The hint of "?"; the "not needed" text for types without one.
QString extraSettingsHint(int meterType);
QString extraSettingsNotNeededText();

} // namespace registry
