/*
 * Reads a controller-description INI whose sections are controller numbers, opening the file anew
 * on each call. value() returns one key as text. km5Sections collects the numbered values of
 * sections whose "N" mentions КМ-5, and configSections collects SPC/CFG pairs. Both walk sections
 * in numeric order and match keys without case. The default constructor takes the file name from
 * the ContDeco setting.
 */
#include "settings/ContDecoReader.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/ConfigReader.h"

#include <QHash>

#include <algorithm>

namespace settings {
namespace {

// Sections are controller numbers: numeric order, names that are not
// numbers after them in text order.
QStringList sortedSections(const platform::IniFile& ini)
{
    QStringList names = ini.sections();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        bool aNum = false;
        bool bNum = false;
        const qlonglong x = a.toLongLong(&aNum);
        const qlonglong y = b.toLongLong(&bNum);
        // Numeric names come before other names. For example, "ab", "10" and "2" sort to 2, 10,
        // ab, and the stable sort keeps equal names in file order.
        if (aNum != bNum)
            return aNum;
        return aNum ? x < y : a < b;
    });
    return names;
}

QHash<QString, QString> keyValues(const platform::IniFile& ini, const QString& section)
{
    QHash<QString, QString> map;
    for (const auto& [key, value] : ini.values(section))
        if (!map.contains(key.toUpper()))
            map.insert(key.toUpper(), value);
    return map;
}

} // namespace

TContDecoReader::TContDecoReader()
    : TContDecoReader(TConfigReader().get(keys::ContDeco))
{
}

TContDecoReader::TContDecoReader(const QString& fileName)
    : m_fileName(platform::paths::resolve(fileName))
{
}

QString TContDecoReader::value(int section, int key) const
{
    // A missing section or key reads as "0".
    return platform::IniFile(m_fileName).readString(QString::number(section), QString::number(key),
                                                    QStringLiteral("0"));
}

QList<QStringList> TContDecoReader::km5Sections() const
{
    const platform::IniFile ini(m_fileName);
    QList<QStringList> result;
    for (const QString& section : sortedSections(ini)) {
        const QHash<QString, QString> map = keyValues(ini, section);
        if (!map.value(QStringLiteral("N")).contains(QStringLiteral("КМ-5")))
            continue;
        QStringList values;
        // Numbering stops at the first gap, so keys 1, 2 and 4 give two values.
        for (int i = 1; map.contains(QString::number(i)); ++i)
            values << map.value(QString::number(i));
        result << values;
    }
    return result;
}

QList<QStringList> TContDecoReader::configSections() const
{
    const platform::IniFile ini(m_fileName);
    QList<QStringList> result;
    for (const QString& section : sortedSections(ini)) {
        const QHash<QString, QString> map = keyValues(ini, section);
        auto pair = [&map](const QString& spc, const QString& cfg) -> std::optional<QStringList> {
            if (!map.contains(spc) || !map.contains(cfg))
                return std::nullopt;
            return QStringList{map.value(spc), map.value(cfg)};
        };
        // A section is kept only when both the 1_SPC0/1_CFG0 and the 1_SPC1/1_CFG1 pairs are
        // complete.
        const auto first = pair(QStringLiteral("1_SPC0"), QStringLiteral("1_CFG0"));
        if (!first || !pair(QStringLiteral("1_SPC1"), QStringLiteral("1_CFG1")))
            continue;
        QStringList values = *first;
        // The loop starts again at 1, so the 1_SPC1/1_CFG1 pair is appended here. With pairs for 1
        // and 2 the result is six values: SPC0 and CFG0, then those of 1, then those of 2.
        for (int i = 1;; ++i) {
            const auto next = pair(QStringLiteral("%1_SPC1").arg(i), QStringLiteral("%1_CFG1").arg(i));
            if (!next)
                break;
            values << *next;
        }
        result << values;
    }
    return result;
}

} // namespace settings
