#pragma once

#include "platform/Error.h"
#include "platform/IniFile.h"
#include "settings/SettingKeys.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace settings {

/// A setting that was refused (a ";" inside a connection field, a password
/// longer than 60 characters). The message is for the operator.
class SettingsError : public platform::Error {
public:
    using Error::Error;
};

/// One named database connection of "RemoteConnections": the value is the
/// five fields joined by ";" — name, server, path, user, scrambled password.
/// Number 0 is the default connection kept in "Main database".
struct ConnectionEntry {
    int number = 0;
    QString name;
    QString server;
    QString path;
    QString user;
    QString scrambledPassword;

    /// Splits a stored value; missing fields are empty.
    static ConnectionEntry parse(int number, const QString& value);
    QString value() const;
};

/// What the connection procedure needs: the database name ("server:path",
/// or the bare path without a server), the user and the password.
struct ResolvedConnection {
    QString databaseName;
    QString user;
    QString password;
    /// The default user and password were used.
    bool defaultCredentials = false;
};

/// The settings file "database.ini". Create one for each use and drop it:
/// every read goes to the file and every write reaches it at once.
///
/// Reads never fail (a damaged or missing value reads as its default); a
/// write to a file that cannot be written throws platform::FileError.
class TConfigReader {
public:
    /// Locates the settings file (see locate()).
    TConfigReader();
    /// Uses the given file (made absolute against the site folder).
    explicit TConfigReader(const QString& fileName);

    /// The first of: "database.ini" in the site folder, "settings/database.ini"
    /// there, "database.ini" in the dispatch software's folder; otherwise
    /// "settings/database.ini" is created from the template (owner-only)
    /// and answered. A template that cannot be written is not an error here:
    /// reads give defaults and the first write reports the failure.
    static QString locate();

    /// The dispatch software's folder: ORVEL_VIGIRO_DIR, default "/etc/1vigiro".
    static QString dispatchFolder();
    /// Overrides the dispatch software's folder (tests); empty restores it.
    static void setDispatchFolder(const QString& folder);

    /// The five template lines, CR LF between them, no final line end.
    static QByteArray templateBytes();

    QString fileName() const { return m_ini.path(); }
    platform::IniFile& ini() { return m_ini; }

    QString get(const TextKey& key) const;
    bool get(const BoolKey& key) const;
    int get(const IntKey& key) const;
    /// Today when missing or not a date.
    QDate get(const DateKey& key) const;
    /// The raw text of any key (NormaGVS and NormaHVS are also read as text).
    QString text(const char* section, const char* name) const;

    /// Keys marked Write::OnlyWhenChanged are written only when the stored
    /// value differs.
    void set(const TextKey& key, const QString& value);
    void set(const BoolKey& key, bool value);
    void set(const IntKey& key, int value);
    void set(const DateKey& key, const QDate& value);

    /// `db_pass` unscrambled (empty when it does not unscramble).
    QString dbPassword() const;
    /// Stores `db_pass` scrambled. Throws SettingsError above 60 characters.
    void setDbPassword(const QString& password);

    /// The default database user, "SYSDBA".
    static QString defaultUser();
    /// The password used when a connection carries none: the setting
    /// "DefaultPass" unscrambled, or the installation's default. Never log
    /// or show it.
    QString defaultPassword() const;
    /// Throws SettingsError above 60 characters.
    void setDefaultPassword(const QString& password);

    /// The administrator code accepted while no password file exists: the
    /// setting "AdminCode" unscrambled, or the installation's "0990".
    QString initialAdminCode() const;
    void setInitialAdminCode(const QString& code);

    /// All "RemoteConnections" lines as "number=value", in file order.
    QStringList connectionLines() const;
    /// The entries with a numeric key, in file order.
    QList<ConnectionEntry> connections() const;
    /// The stored value of entry `number`; number 0 answers the default
    /// connection as "ServerIP;DBPath". Empty when missing.
    QString readConnection(int number) const;
    /// Entry `number` parsed; number 0 gives the default connection with the
    /// name "Default".
    ConnectionEntry connection(int number) const;
    /// Writes entry `number`; number 0 writes ServerIP, DBPath, db_user and
    /// db_pass instead (the name is not stored). Throws SettingsError when a
    /// field contains ";" or a line break.
    void writeConnection(const ConnectionEntry& entry);
    /// Why `entry` cannot be stored (a ";" or a line break in a field), or
    /// empty when it can.
    static QString refusalOf(const ConnectionEntry& entry);
    /// Why `password` cannot be stored (longer than 60 characters), or empty.
    static QString refusalOfPassword(const QString& password);
    /// Removes entry `number` (never the default connection).
    void deleteConnection(int number);

    /// The connection to open: entry DefaultConnection (0: the default one),
    /// with the default user and password when either is missing.
    ResolvedConnection resolveConnection() const;

private:
    platform::IniFile m_ini;
};

} // namespace settings
