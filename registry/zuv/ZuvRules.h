#pragma once

#include "db/Codes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The pure rules of ZUV registration: service names, concentrator numbers
/// and MAC addresses, registration-file fields. No database, no widgets.
namespace registry::zuv {

/// ZUV-16 numbers end below this; a radio ZUV-KM is registered under its MAC
/// read as a number, which is always above it.
inline constexpr qint64 kStartMac = db::kLargestWiredZuvNumber;
/// The MAC addresses a ZUV-KM may have (hexadecimal 1000001..F010101).
inline constexpr qint64 kSmallestKmMac = 0x1000001;
inline constexpr qint64 kLargestKmMac = 0xF010101;
/// A ZUV-RP MAC is above hexadecimal 1EFFFFFF and is stored as an INTEGER.
inline constexpr qint64 kSmallestRpMac = 0x1F000000;
inline constexpr qint64 kLargestRpMac = 0x7FFFFFFF;
/// A setup file of the ZUV-RP tool is named by its MAC: its number is above
/// this (hexadecimal 1F followed by six zeros).
inline constexpr qint64 kSetupFileMark = 520093696;

/// The service-name rule, compared without letter case: "ЭЛЕ", "Э",
/// "Электроэнергия" → 4; "ХВС", "Х" → 1; "ОТО", "О" → 3; "ГВС", "Г" → 2;
/// "ГВСо", "Го" → 102; "ГАЗ", "Га" → 5 (no two of them differ only in case).
/// Any other text goes to `lookup` (the services list); nullopt when it has
/// no code there either.
std::optional<int> serviceCode(const QString& name, const std::function<std::optional<int>(const QString&)>& lookup = {});

/// A hexadecimal number as written on a label: blanks around it ignored,
/// the Cyrillic letters А, В, С, Е taken for A, B, C, E, at most 16 digits;
/// nullopt for anything else.
std::optional<qint64> parseHex(const QString& text);
/// A decimal number (64-bit); nullopt for anything else.
std::optional<qint64> parseDecimal(const QString& text);

/// A ZUV-KM MAC that may be registered: 0x1000001..0xF010101.
bool isKmMac(qint64 mac);
/// A ZUV-RP MAC that may be registered: 0x1F000000..0x7FFFFFFF.
bool isRpMac(qint64 mac);
/// A wired ZUV-16 number that may be registered: 1..16777215.
bool isWiredNumber(qint64 number);

/// 8 hexadecimal digits (upper case) for radio numbers, decimal otherwise.
QString concentratorText(qint64 number);

/// The number before the first "." of a file's name (decimal, or hexadecimal
/// after "$"); 0 when it is not a number.
qint64 fileNameNumber(const QString& fileName);
/// A file written by the ZUV-RP setup tool (its name's number is its MAC).
inline bool isSetupFileName(const QString& fileName) { return fileNameNumber(fileName) > kSetupFileMark; }

/// The fields of a registration file line split at every ";" (the last field
/// no longer takes the rest of the line, so an exported line reads back
/// field by field); missing fields are empty.
QStringList splitFields(const QString& line, int count);
/// A line of a text file that is skipped: at least two characters beginning
/// with "#".
bool isCommentLine(const QString& line);
/// A value as it may stand in an exported field: ";" and line breaks become
/// blanks.
QString exportField(const QString& value);

/// The letter of a service in the registration export: "Х" 1, "Г" 2, "О" 3,
/// and with `withElectricity` "Э" 4; else the code.
QString serviceLetter(int service, bool withElectricity = false);

/// The RS number of a kind-5 line without one, made from the serial: for
/// types 1015, 1016, 1018 the serial mod 1000 (mod 100 once more above
/// 254); for types 1014 and 1017 the serial from its third character
/// without its last two. Empty when the rule does not apply.
QString derivedRsNumber(int meterType, const QString& serial);

/// The interface of kind 5: "RS-232" → 0, "RS-485" → 1.
std::optional<int> interfaceCode(const QString& text);
/// Parity letters "N", "O", "E" → 0, 1, 2.
std::optional<int> parityCode(const QString& text);
QString parityLetter(int code);

} // namespace registry::zuv
