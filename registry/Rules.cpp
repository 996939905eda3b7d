/*
 * Helpers without state for the registration: the integer a tree node gets, reading and printing
 * concentrator numbers, the choice of a new device's model, checks on typed fields, the fixed
 * choice lists, and the defaults and hints of the extra settings. The only things the functions
 * share are the password constants, which keep the defaults and the hints of the same meter types
 * in step.
 */
#include "registry/Rules.h"

#include "platform/Paths.h"

#include <limits>

namespace registry {

// Street id 3 gives 10000003 and device 905 gives -905. House and channel ids pass through
// unchanged, so a house and a channel with equal ids give the same integer.
int nodeInteger(const NodeRef& node)
{
    switch (node.kind) {
    case NodeKind::Street:
        return 10000000 + node.id;
    case NodeKind::Device:
        return -node.id;
    case NodeKind::House:
    case NodeKind::Channel:
        break;
    }
    return node.id;
}

// Decimal is tried first, so "10" means ten, never sixteen. "1A" fails as decimal and is read as
// hex, giving 26. A sign or any other character on the hex path gives nullopt. Sixteen hex digits
// above the qlonglong range make toLongLong fail, which also gives nullopt.
std::optional<std::int64_t> parseWideNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong decimal = trimmed.toLongLong(&ok, 10);
    if (ok)
        return decimal;
    // The hints show MAC addresses typed on a Russian keyboard: А, В, С and
    // Е are the hex digits they look like.
    QString hex;
    hex.reserve(trimmed.size());
    for (QChar c : trimmed) {
        // Upper-casing first lets the lower-case Cyrillic letters map too. Latin letters keep
        // their case, which toLongLong with base 16 accepts.
        switch (c.toUpper().unicode()) {
        case 0x0410: c = u'A'; break;
        case 0x0412: c = u'B'; break;
        case 0x0421: c = u'C'; break;
        case 0x0415: c = u'E'; break;
        default: break;
        }
        const bool digit = (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
        if (!digit)
            return std::nullopt;
        hex.append(c);
    }
    const qlonglong value = hex.toLongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<int> parseConcNumber(const QString& text)
{
    const auto wide = parseWideNumber(text);
    // "FFFFFFFF" reads as 4294967295, which is above INT_MAX and so gives nullopt. Zero and
    // negative values still pass this function.
    if (!wide || *wide > std::numeric_limits<int>::max() || *wide < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(*wide);
}

QString concNumberText(std::int64_t number)
{
    // The bound is inclusive: 16777216 prints as decimal, while 16777217 prints as "01000001".
    // Width 8 only pads, so a value above eight hex digits prints longer.
    if (number <= 16777216)
        return QString::number(number);
    return QStringLiteral("%1").arg(qulonglong(number), 8, 16, QLatin1Char('0')).toUpper();
}

bool isIpDeviceNumber(int number)
{
    int rest = number;
    // The loop stops at 1000, not below it. 1905 becomes 905 and is accepted, 2000 becomes 1000
    // and is refused, and negative numbers skip the loop.
    while (rest > 1000)
        rest -= 1000;
    return rest >= 901 && rest <= 999;
}

int modelFor(int meterType, bool ip, std::int64_t number)
{
    // Meter type 0 without IP at number 16777217 gives 4. The number is checked only for type 0.
    if (meterType == 0)
        return ip ? 5 : (number <= 16777216 ? 2 : 4);
    if (meterType == 1100)
        return 201;
    return ip ? 111 : 101;
}

bool isIpv4(const QString& text)
{
    return platform::paths::isValidIPv4(text);
}

bool isAccountPattern(const QString& text)
{
    // An empty pattern is accepted. Otherwise every one of exactly 10 characters must be an ASCII
    // digit, so "450012345" fails.
    if (text.isEmpty())
        return true;
    if (text.size() != 10)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isName(const QString& text, int maxLength)
{
    const QString trimmed = text.trimmed();
    // Only the length is checked, and it is the trimmed length; the caller decides whether to
    // store the trimmed text.
    return !trimmed.isEmpty() && trimmed.size() <= maxLength;
}

QString houseText(const QString& number, const QString& building, const QString& korpus)
{
    // ("5", "", "2") gives "д.5, корп.2". An empty number still yields the "д." prefix.
    QString text = QStringLiteral("д.") + number;
    if (!building.isEmpty())
        text += QStringLiteral(", стр.") + building;
    if (!korpus.isEmpty())
        text += QStringLiteral(", корп.") + korpus;
    return text;
}

QList<QString> directionNames()
{
    return {QStringLiteral("Пр."), QStringLiteral("Обр."), QStringLiteral("1_зона"), QStringLiteral("2_зона")};
}

QString directionName(int direction)
{
    const QList<QString> names = directionNames();
    // An index outside 0..3 falls back to the first name instead of failing.
    return direction >= 0 && direction < names.size() ? names[direction] : names[0];
}

QList<QString> masterNames()
{
    return {QStringLiteral("ЛОРИКС-IP"), QStringLiteral("ЖУМ-IP"),       QStringLiteral("ЛОРИКС-IPM"),
            QStringLiteral("прямое-IP"), QStringLiteral("РУЛ-RS"),        QStringLiteral("Пульсар Mb2E"),
            QStringLiteral("HD67077")};
}

QList<QString> interfaceNames()
{
    return {QStringLiteral("RS-232"), QStringLiteral("RS-485")};
}

QList<int> baudRates()
{
    return {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}

QList<QString> parityNames()
{
    return {QStringLiteral("N"), QStringLiteral("O"), QStringLiteral("E")};
}

// The factory values of the meters' passwords as their makers ship them.
namespace {
// These constants are shared by extraSettingsDefault and extraSettingsHint so that a default and
// its hint name the same values.
constexpr char kLevel2Password[] = "111111";
constexpr char kLevel4Password[] = "222222";
constexpr char kUserPassword[] = "111111";
constexpr char kAdminPassword[] = "222222";
constexpr char kEightDigitPassword[] = "00000000";
constexpr char kRsAddressPassword[] = "0000";
}

std::optional<QString> extraSettingsDefault(int meterType)
{
    // Type 1062 returns a value that is present but empty, which is not the same as nullopt; only
    // the default branch reports that no default exists.
    switch (meterType) {
    case 1027:
        return QStringLiteral("2015;001;%1;%2").arg(QLatin1String(kLevel2Password), QLatin1String(kLevel4Password));
    case 1033:
        return QStringLiteral("810201");
    case 1062:
        return QString();
    default:
        return std::nullopt;
    }
}

QString extraSettingsNotNeededText()
{
    return QStringLiteral("Для данного прибора ввод дополнительной информации не требуется");
}

QString extraSettingsHint(int meterType)
{
    // Types 1015, 1016 and 1018 share one hint, and every type not listed gets the same text as
    // extraSettingsNotNeededText.
    switch (meterType) {
    case 1015:
    case 1016:
    case 1018:
        return QStringLiteral("Пароль User;Пароль Admin\r\n(по умолчанию %1;%2)")
            .arg(QLatin1String(kUserPassword), QLatin1String(kAdminPassword));
    case 1027:
        return QStringLiteral("4 доп.знака адреса;Код оператора;Пароль 2-го уровня;Пароль 4-го уровня");
    case 1033:
        return QStringLiteral("6 доп.знаков адреса");
    case 1062:
        return QStringLiteral("Пароль (8 цифр), по умолчанию %1").arg(QLatin1String(kEightDigitPassword));
    case 1074:
        return QStringLiteral("Пароль смены RS-адреса (4 цифры), по умолчанию %1")
            .arg(QLatin1String(kRsAddressPassword));
    default:
        return extraSettingsNotNeededText();
    }
}

} // namespace registry
