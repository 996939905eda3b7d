#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace platform {

/// An INI file in code page 1251, read and written through at once: every
/// read goes to the file and every write rewrites the file immediately
/// (atomically, through a temporary name), so there is nothing to save and
/// nothing held open between calls. Section and key names are compared
/// without case ("serverip" and "ServerIP" are the same key).
///
/// A write changes only the line it concerns: comments, blank lines, odd
/// spacing, unknown sections, lines outside any section, damaged lines and a
/// missing final line end are kept byte for byte. A new key goes after the
/// last non-blank line of its section; a new section goes at the end of the
/// file. The first occurrence of a duplicated section or key is the one read
/// and written.
///
/// Reads never fail: a missing or unreadable file, section or key gives the
/// default. A write that cannot reach the disk throws FileError, and so does
/// a write to a file that exists but cannot be read (it would lose the rest).
class IniFile {
public:
    /// `ownerOnly`: the file is readable by its owner only once this object
    /// has written it, a file found with a wider mode included (settings and
    /// password files).
    explicit IniFile(QString path, bool ownerOnly = false);

    const QString& path() const { return m_path; }
    bool exists() const;

    /// The text after "=", with the blanks around it removed.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    /// "1" is true, "0" false; anything else (or nothing) gives `def`.
    bool readBool(const QString& section, const QString& key, bool def) const;
    /// A decimal integer with an optional sign; anything else gives `def`.
    int readInteger(const QString& section, const QString& key, int def) const;
    /// A date "dd.MM.yyyy"; anything else gives `def`.
    QDate readDate(const QString& section, const QString& key, const QDate& def) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    /// Section names in file order (first spelling of each).
    QStringList sections() const;
    /// Key names of a section in file order.
    QStringList keys(const QString& section) const;
    /// Keys and values of a section in file order.
    QList<QPair<QString, QString>> values(const QString& section) const;

    /// Line breaks inside `value` become blanks: a value is one line and can
    /// never add keys of its own. Throws FileError.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeDate(const QString& section, const QString& key, const QDate& value);
    /// Removes the key's line; nothing happens when it is missing. Throws FileError.
    void deleteKey(const QString& section, const QString& key);

private:
    QString m_path;
    bool m_ownerOnly;
};

} // namespace platform
