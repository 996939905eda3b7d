#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace settings {

/// Read-only reader of the optional controller description file (an INI
/// file in code page 1251; where it lives is the setting "ContDeco", by
/// default "settings/contdeco.txt" under the site folder). Sections and keys
/// are decimal numbers. A missing file answers "0" or nothing.
class TContDecoReader {
public:
    /// Reads the file named by the settings.
    TContDecoReader();
    /// Reads the given file (made absolute against the site folder).
    explicit TContDecoReader(const QString& fileName);

    QString fileName() const { return m_fileName; }

    /// The value of key `key` in section `section`; "0" when missing.
    QString value(int section, int key) const;

    /// For each section, in sorted order, whose key "N" contains "КМ-5":
    /// the values of keys "1", "2", … up to the first missing one.
    QList<QStringList> km5Sections() const;

    /// For each section in sorted order that has all of "1_SPC0", "1_CFG0"
    /// and, for i = 1, 2, …, "<i>_SPC1" and "<i>_CFG1": their values in that
    /// order ("1_SPC0", "1_CFG0", "1_SPC1", "1_CFG1", "2_SPC1", "2_CFG1", …,
    /// as long as both keys of an i are present). Sections lacking "1_SPC0",
    /// "1_CFG0", "1_SPC1" or "1_CFG1" are skipped.
    QList<QStringList> configSections() const;

private:
    QString m_fileName;
};

} // namespace settings
