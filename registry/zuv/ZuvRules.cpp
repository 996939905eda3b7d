/*
 * Pure conversions used by ZUV registration: service names to codes, hexadecimal and decimal
 * parsing with Cyrillic look-alike letters, range checks for concentrator numbers and MACs, and
 * the field rules of registration files. The only state is the constant service-name table.
 */
#include "registry/zuv/ZuvRules.h"

#include <QHash>

#include <limits>

namespace registry::zuv {

std::optional<int> serviceCode(const QString& name, const std::function<std::optional<int>(const QString&)>& lookup)
{
    static const QHash<QString, int> fixed = {
        {QStringLiteral("ЭЛЕ"), db::service::Electricity}, {QStringLiteral("Э"), db::service::Electricity},
        {QStringLiteral("ЭЛЕКТРОЭНЕРГИЯ"), db::service::Electricity},
        {QStringLiteral("ХВС"), db::service::ColdWater},   {QStringLiteral("Х"), db::service::ColdWater},
        {QStringLiteral("ОТО"), db::service::Heating},     {QStringLiteral("О"), db::service::Heating},
        {QStringLiteral("ГВС"), db::service::HotWater},    {QStringLiteral("Г"), db::service::HotWater},
        {QStringLiteral("ГВСО"), db::service::HotWaterHeat}, {QStringLiteral("ГО"), db::service::HotWaterHeat},
        {QStringLiteral("ГАЗ"), db::service::Gas},         {QStringLiteral("ГА"), db::service::Gas},
    };
    // Trimmed and upper-cased, so " хвс " and "ХВС" both hit the table. The lookup still receives
    // the trimmed text in its original case.
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty())
        return std::nullopt;
    if (auto it = fixed.constFind(key); it != fixed.constEnd())
        return *it;
    if (lookup)
        return lookup(name.trimmed());
    return std::nullopt;
}

std::optional<qint64> parseHex(const QString& text)
{
    QString t = text.trimmed();
    // Sixteen hex digits is the most a 64-bit value can hold, so longer text is rejected before
    // any digit is read.
    if (t.isEmpty() || t.size() > 16)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : t) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u == u'А' || u == u'а')
            digit = 10;
        else if (u == u'В' || u == u'в')
            digit = 11;
        else if (u == u'С' || u == u'с')
            digit = 12;
        else if (u == u'Е' || u == u'е')
            digit = 14;
        if (digit < 0)
            return std::nullopt;
        // Rejects before shifting whenever another digit would push the value past the qint64
        // maximum, so a 16-digit text starting with 8..F returns nullopt rather than wrapping.
        if (value > (std::numeric_limits<qint64>::max() >> 4))
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::optional<qint64> parseDecimal(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

bool isKmMac(qint64 mac) { return mac >= kSmallestKmMac && mac <= kLargestKmMac; }
bool isRpMac(qint64 mac) { return mac >= kSmallestRpMac && mac <= kLargestRpMac; }
bool isWiredNumber(qint64 number) { return number >= 1 && number < kStartMac; }

QString concentratorText(qint64 number)
{
    // Only numbers strictly above kStartMac are shown in hex, padded to eight digits; for example
    // 0x1000001 becomes "01000001", while kStartMac itself stays decimal.
    if (number > kStartMac)
        return QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')).toUpper();
    return QString::number(number);
}

qint64 fileNameNumber(const QString& fileName)
{
    // Drops the folder part and then everything from the first dot: "dir/$1A.cfg" gives "$1A" and
    // then 26, "12.txt" gives 12, and "abc.txt" gives 0.
    QString base = fileName.section(QLatin1Char('/'), -1);
    base = base.section(QLatin1Char('.'), 0, 0).trimmed();
    std::optional<qint64> v;
    if (base.startsWith(QLatin1Char('$')))
        v = parseHex(base.mid(1));
    else
        v = parseDecimal(base);
    return v.value_or(0);
}

QStringList splitFields(const QString& line, int count)
{
    // Missing fields are padded and extra fields are dropped: "a;b" with count 3 gives "a", "b",
    // "". "a;b;c;d" with count 3 gives "a", "b", "c".
    QStringList fields = line.split(QLatin1Char(';'));
    while (fields.size() < count)
        fields << QString();
    return fields.mid(0, count);
}

bool isCommentLine(const QString& line)
{
    // A lone "#" is not a comment and is handled like a data line.
    return line.size() >= 2 && line.startsWith(QLatin1Char('#'));
}

QString exportField(const QString& value)
{
    QString v = value;
    for (QChar c : {QLatin1Char(';'), QLatin1Char('\r'), QLatin1Char('\n')})
        v.replace(c, QLatin1Char(' '));
    return v;
}

QString serviceLetter(int service, bool withElectricity)
{
    switch (service) {
    case db::service::ColdWater:
        return QStringLiteral("Х");
    case db::service::HotWater:
        return QStringLiteral("Г");
    case db::service::Heating:
        return QStringLiteral("О");
    case db::service::Electricity:
        if (withElectricity)
            return QStringLiteral("Э");
        // Electricity without the flag falls through to its numeric code.
        break;
    default:
        break;
    }
    return QString::number(service);
}

QString derivedRsNumber(int meterType, const QString& serial)
{
    const QString s = serial.trimmed();
    if (s.isEmpty())
        return {};
    if (meterType == 1015 || meterType == 1016 || meterType == 1018) {
        const auto n = parseDecimal(s);
        if (!n)
            return {};
        // Example for a decimal serial: 123456 mod 1000 gives 456, which is above 254, so mod 100
        // gives 56. Serial 123 gives 123.
        qint64 rs = *n % 1000;
        if (rs > 254)
            rs %= 100;
        return QString::number(rs);
    }
    if (meterType == 1014 || meterType == 1017) {
        // The serial must have at least five characters. "AB1234CD" gives "1234".
        if (s.size() <= 4)
            return {};
        return s.mid(2, s.size() - 4);
    }
    return {};
}

std::optional<int> interfaceCode(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("RS-232"))
        return 0;
    if (t == QLatin1String("RS-485"))
        return 1;
    return std::nullopt;
}

std::optional<int> parityCode(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("N"))
        return 0;
    if (t == QLatin1String("O"))
        return 1;
    if (t == QLatin1String("E"))
        return 2;
    return std::nullopt;
}

QString parityLetter(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("O");
    case 2:
        return QStringLiteral("E");
    default:
        // Every code other than 1 and 2, including invalid ones, is written as "N".
        return QStringLiteral("N");
    }
}

} // namespace registry::zuv
