/*
 * Reads and writes "database.ini" through platform::IniFile, each TConfigReader opening either the
 * file found by locate() or a named one. Typed get/set pairs work through key descriptors.
 * Passwords pass through TCryptoClass on the way in and out. Connections come from numbered
 * "RemoteConnections" entries plus the default one in "Main database", and resolveConnection turns
 * the selected one into the name and credentials for opening the database. The dispatch-folder
 * override is process-wide static state shared by every instance.
 */
#include "settings/ConfigReader.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "settings/CryptoClass.h"

#include <QDir>
#include <QFileInfo>

namespace settings {
namespace {

// The installation's database password for connections that carry none.
// The one place it is written; the setting "DefaultPass" overrides it.
const QString kDefaultPassword = QStringLiteral("pelgrinox");
// Likewise the first administrator code; "AdminCode" overrides it.
const QString kInitialAdminCode = QStringLiteral("0990");
const QString kDefaultUser = QStringLiteral("SYSDBA");
const QString kDefaultDispatchFolder = QStringLiteral("/etc/1vigiro");

// A function-local static exists before first use and is shared by all callers; empty means no
// override.
QString& dispatchOverride()
{
    static QString folder;
    return folder;
}

// An over-long password throws SettingsError before anything is scrambled. An empty one is stored
// as empty text, which defaultPassword and initialAdminCode read back as unset and replace with
// their built-in values.
QString scrambled(const QString& password)
{
    if (QString refusal = TConfigReader::refusalOfPassword(password); !refusal.isEmpty())
        throw SettingsError(refusal);
    return password.isEmpty() ? QString() : TCryptoClass::instance().Scramble(password);
}

QString databaseName(const QString& server, const QString& path)
{
    return server.isEmpty() ? path : server + u':' + path;
}

} // namespace

ConnectionEntry ConnectionEntry::parse(int number, const QString& value)
{
    // Missing trailing fields become empty and extra fields are dropped. For example, "A;srv"
    // gives name "A", server "srv" and three empty fields.
    const QStringList f = value.split(u';');
    auto field = [&f](int i) { return i < f.size() ? f.at(i) : QString(); };
    return {number, field(0), field(1), field(2), field(3), field(4)};
}

QString ConnectionEntry::value() const
{
    // This is the inverse of parse only while no field holds ";", which writeConnection checks
    // through refusalOf before writing.
    return QStringList{name, server, path, user, scrambledPassword}.join(u';');
}

TConfigReader::TConfigReader()
    : m_ini(locate(), true)
{
}

TConfigReader::TConfigReader(const QString& fileName)
    : m_ini(platform::paths::resolve(fileName), true)
{
}

// The three places are tried in order and the first existing file wins. Otherwise the template is
// written to the settings folder, so later instances find it at the second step.
QString TConfigReader::locate()
{
    const QString beside = platform::paths::resolve(QStringLiteral("database.ini"));
    if (QFileInfo::exists(beside))
        return beside;
    const QString own = platform::paths::resolve(QStringLiteral("settings\\database.ini"));
    if (QFileInfo::exists(own))
        return own;
    const QString dispatch = dispatchFolder() + QStringLiteral("/database.ini");
    if (QFileInfo::exists(dispatch))
        return dispatch;
    // A failed folder or template write is swallowed and the path is still returned.
    try {
        QDir().mkpath(QFileInfo(own).path());
        platform::textfile::writeBytes(own, templateBytes(), {.atomic = true, .ownerOnly = true});
    } catch (const platform::FileError&) {
        // Reads give defaults; the first write reports the folder's problem.
    }
    return own;
}

QString TConfigReader::dispatchFolder()
{
    // The order of precedence is the setDispatchFolder override, then ORVEL_VIGIRO_DIR, then the
    // built-in folder.
    if (!dispatchOverride().isEmpty())
        return dispatchOverride();
    const QString configured = qEnvironmentVariable("ORVEL_VIGIRO_DIR");
    return configured.isEmpty() ? kDefaultDispatchFolder : configured;
}

void TConfigReader::setDispatchFolder(const QString& folder)
{
    dispatchOverride() = folder;
}

QByteArray TConfigReader::templateBytes()
{
    return QByteArrayLiteral("[RemoteConnections]\r\n[PARAMS]\r\n[Main database]\r\n"
                             "ServerIP=127.0.0.1\r\nDBPath=");
}

QString TConfigReader::get(const TextKey& key) const
{
    return m_ini.readString(key.section, key.name, QString::fromUtf8(key.def));
}

bool TConfigReader::get(const BoolKey& key) const
{
    return m_ini.readBool(key.section, key.name, key.def);
}

int TConfigReader::get(const IntKey& key) const
{
    return m_ini.readInteger(key.section, key.name, key.def);
}

QDate TConfigReader::get(const DateKey& key) const
{
    // The key's own default is not used: a missing or unreadable date reads as today.
    return m_ini.readDate(key.section, key.name, QDate::currentDate());
}

QString TConfigReader::text(const char* section, const char* name) const
{
    return m_ini.readString(section, name);
}

void TConfigReader::set(const TextKey& key, const QString& value)
{
    // OnlyWhenChanged costs one read and leaves an equal stored value untouched. Date keys have no
    // such check and always write.
    if (key.write == Write::OnlyWhenChanged && get(key) == value)
        return;
    m_ini.writeString(key.section, key.name, value);
}

void TConfigReader::set(const BoolKey& key, bool value)
{
    if (key.write == Write::OnlyWhenChanged && get(key) == value)
        return;
    m_ini.writeBool(key.section, key.name, value);
}

void TConfigReader::set(const IntKey& key, int value)
{
    if (key.write == Write::OnlyWhenChanged && get(key) == value)
        return;
    m_ini.writeInteger(key.section, key.name, value);
}

void TConfigReader::set(const DateKey& key, const QDate& value)
{
    m_ini.writeDate(key.section, key.name, value);
}

QString TConfigReader::dbPassword() const
{
    return TCryptoClass::instance().Unscramble(get(keys::db_pass));
}

void TConfigReader::setDbPassword(const QString& password)
{
    set(keys::db_pass, scrambled(password));
}

QString TConfigReader::defaultUser()
{
    return kDefaultUser;
}

QString TConfigReader::defaultPassword() const
{
    // An empty result, from a missing value or one that does not unscramble, falls back to the
    // built-in password.
    const QString stored = TCryptoClass::instance().Unscramble(get(keys::DefaultPass));
    return stored.isEmpty() ? kDefaultPassword : stored;
}

void TConfigReader::setDefaultPassword(const QString& password)
{
    set(keys::DefaultPass, scrambled(password));
}

QString TConfigReader::initialAdminCode() const
{
    const QString stored = TCryptoClass::instance().Unscramble(get(keys::AdminCode));
    return stored.isEmpty() ? kInitialAdminCode : stored;
}

void TConfigReader::setInitialAdminCode(const QString& code)
{
    set(keys::AdminCode, scrambled(code));
}

QStringList TConfigReader::connectionLines() const
{
    QStringList lines;
    // Every key is listed in file order, numeric or not.
    for (const auto& [key, value] : m_ini.values(kRemoteConnections))
        lines << key + u'=' + value;
    return lines;
}

QList<ConnectionEntry> TConfigReader::connections() const
{
    QList<ConnectionEntry> entries;
    // Only positive numeric keys become entries. A key "0" or a name is skipped, since number 0
    // means the "Main database" connection.
    for (const auto& [key, value] : m_ini.values(kRemoteConnections)) {
        bool numeric = false;
        const int number = key.toInt(&numeric);
        if (numeric && number > 0)
            entries << ConnectionEntry::parse(number, value);
    }
    return entries;
}

QString TConfigReader::readConnection(int number) const
{
    if (number == 0)
        return get(keys::ServerIP) + u';' + get(keys::DBPath);
    return m_ini.readString(kRemoteConnections, QString::number(number));
}

ConnectionEntry TConfigReader::connection(int number) const
{
    // db_pass is passed still scrambled, matching the fifth field of the numbered entries.
    if (number == 0)
        return {0, QStringLiteral("Default"), get(keys::ServerIP), get(keys::DBPath),
                get(keys::db_user), get(keys::db_pass)};
    return ConnectionEntry::parse(number, readConnection(number));
}

void TConfigReader::writeConnection(const ConnectionEntry& entry)
{
    // The refusal comes before any write, so a bad entry leaves the file untouched. Number 0
    // stores no name.
    if (QString refusal = refusalOf(entry); !refusal.isEmpty())
        throw SettingsError(refusal);
    if (entry.number == 0) {
        set(keys::ServerIP, entry.server);
        set(keys::DBPath, entry.path);
        set(keys::db_user, entry.user);
        set(keys::db_pass, entry.scrambledPassword);
        return;
    }
    m_ini.writeString(kRemoteConnections, QString::number(entry.number), entry.value());
}

// The message is returned for the first field holding ";", CR or LF, and the scrambled password is
// checked too.
QString TConfigReader::refusalOf(const ConnectionEntry& entry)
{
    // A ";" would shift every later field of the stored entry.
    for (const QString& field : {entry.name, entry.server, entry.path, entry.user, entry.scrambledPassword})
        if (field.contains(u';') || field.contains(u'\r') || field.contains(u'\n'))
            return QStringLiteral("Параметры подключения не могут содержать символ \";\" и переводы строки");
    return {};
}

QString TConfigReader::refusalOfPassword(const QString& password)
{
    // The length is counted in QString characters against TCryptoClass::kMaxLength; an empty
    // password passes.
    if (password.size() > TCryptoClass::kMaxLength)
        return QStringLiteral("Пароль не может быть длиннее %1 символов").arg(TCryptoClass::kMaxLength);
    return {};
}

void TConfigReader::deleteConnection(int number)
{
    // Number 0 is ignored, so the "Main database" keys cannot be deleted here.
    if (number != 0)
        m_ini.deleteKey(kRemoteConnections, QString::number(number));
}

ResolvedConnection TConfigReader::resolveConnection() const
{
    // A DefaultConnection number with no stored entry parses to empty fields, which gives an empty
    // database name and the default credentials.
    const ConnectionEntry entry = connection(get(keys::DefaultConnection));
    ResolvedConnection resolved;
    resolved.databaseName = databaseName(entry.server, entry.path);
    resolved.user = entry.user;
    resolved.password = TCryptoClass::instance().Unscramble(entry.scrambledPassword);
    // User and password are replaced together, never one alone. For example, user "admin" with an
    // empty password still ends up with the default user and defaultCredentials set.
    if (resolved.user.isEmpty() || resolved.password.isEmpty()) {
        resolved.user = defaultUser();
        resolved.password = defaultPassword();
        resolved.defaultCredentials = true;
    }
    return resolved;
}

} // namespace settings
