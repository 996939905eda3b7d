/*
 * Tests TConfigReader against files placed in a temporary site folder: where the settings file is
 * searched for and created, typed reads and their defaults, conditional writes, the connection
 * list, scrambled passwords, resolving the connection to open, and keeping hand-edited lines.
 * Expectations compare exact file bytes, including CRLF line ends and text in code page 1251.
 */
#include "settings/ConfigReader.h"

#include "SiteFixture.h"
#include "platform/TextFile.h"
#include "settings/CryptoClass.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace settings;

namespace {

using ConfigReaderTest = SiteFixture;

// The file written when none is found; it ends after "DBPath=" with no final CRLF.
const QByteArray kTemplate = "[RemoteConnections]\r\n[PARAMS]\r\n[Main database]\r\nServerIP=127.0.0.1\r\nDBPath=";

} // namespace

TEST_F(ConfigReaderTest, FindsTheFileInItsOrderAndWritesTheTemplateLast)
{
    const QString beside = sitePath("database.ini");
    const QString own = sitePath("settings/database.ini");
    const QString theirs = dispatch.path() + "/database.ini";

    // Nothing anywhere: the template, owner-only, with the local server.
    EXPECT_EQ(TConfigReader::locate(), own);
    EXPECT_EQ(bytes(own), kTemplate);
    // Group and other permission bits must all be clear.
    EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(TConfigReader().get(keys::ServerIP), "127.0.0.1");

    // With the site's own file gone, the file in the dispatch folder is found.
    QFile::remove(own);
    put(theirs, "[Main database]\r\nServerIP=dispatch\r\n");
    EXPECT_EQ(TConfigReader().get(keys::ServerIP), "dispatch");
    // The site's own file wins over the one in the dispatch folder.
    put(own, "[Main database]\r\nServerIP=own\r\n");
    EXPECT_EQ(TConfigReader().get(keys::ServerIP), "own");
    // A file beside the program wins over both others, so the search order is beside, then own,
    // then dispatch.
    put(beside, "[Main database]\r\nServerIP=beside\r\n");
    EXPECT_EQ(TConfigReader().fileName(), beside);
    EXPECT_EQ(TConfigReader().get(keys::ServerIP), "beside");
}

TEST_F(ConfigReaderTest, KeysReadTheirDefaultsFromAnEmptyFile)
{
    // "empty.ini" does not exist, so every key answers its default.
    TConfigReader cfg(sitePath("empty.ini"));
    EXPECT_EQ(cfg.get(keys::ServerIP), "");
    EXPECT_FALSE(cfg.get(keys::SchedulerNewUpd));
    EXPECT_EQ(cfg.get(keys::flatcount), 999);
    EXPECT_TRUE(cfg.get(keys::teplo_flat));
    EXPECT_EQ(cfg.get(keys::elepoint), 3);
    EXPECT_TRUE(cfg.get(keys::ME80020A1));
    EXPECT_EQ(cfg.get(keys::ME80020DecimalSeparator), ",");
    EXPECT_EQ(cfg.get(keys::ME80020Znak), 2);
    // A date key with no value answers today's date.
    EXPECT_EQ(cfg.get(keys::ME80020LastDate), QDate::currentDate());
    EXPECT_EQ(cfg.get(keys::ME80020LastMessageID), 1);
    EXPECT_EQ(cfg.get(keys::DefaultConnection), 0);
    EXPECT_EQ(cfg.get(keys::lw), 1);
    EXPECT_EQ(cfg.get(keys::mvmask), 4);
    EXPECT_EQ(cfg.get(keys::tpmask), 1);
    EXPECT_TRUE(cfg.get(keys::old_ve));
    EXPECT_TRUE(cfg.get(keys::hide_ipu));
    EXPECT_TRUE(cfg.get(keys::auto_update));
    EXPECT_EQ(cfg.get(keys::merc230), 2);
    EXPECT_EQ(cfg.get(keys::meteo), "(...)");
    EXPECT_FALSE(QFile::exists(cfg.fileName())) << "reading never creates a file";
}

TEST_F(ConfigReaderTest, TypedValuesAndDamagedText)
{
    const QString path = sitePath("d.ini");
    // Section names match regardless of case. The text "abc" cannot be read as a number and falls
    // back to 999. "0" turns off teplo_flat, whose default is on.
    put(path, "[main DATABASE]\r\nflatcount=abc\r\nteplo_flat=0\r\nME80020LastDate=01.02.2023\r\n"
              "[params]\r\nlw=3\r\nNormaGVS= 120 \r\nZoom=yes\r\n");
    TConfigReader cfg(path);
    EXPECT_EQ(cfg.get(keys::flatcount), 999);
    EXPECT_FALSE(cfg.get(keys::teplo_flat));
    EXPECT_EQ(cfg.get(keys::ME80020LastDate), QDate(2023, 2, 1));
    EXPECT_EQ(cfg.get(keys::lw), 3);
    // The spaces around " 120 " are trimmed, both for the number and for the text form.
    EXPECT_EQ(cfg.get(keys::NormaGVS), 120);
    EXPECT_EQ(cfg.text(kParams, "NormaGVS"), "120");
    // "yes" does not read as true.
    EXPECT_FALSE(cfg.get(keys::Zoom));

    // Dates are written as "dd.MM.yyyy".
    cfg.set(keys::ME80020LastDate, QDate(2024, 12, 31));
    cfg.set(keys::menergo, 4321);
    EXPECT_EQ(cfg.ini().readString(kMainDatabase, "ME80020LastDate"), "31.12.2024");
    EXPECT_EQ(cfg.get(keys::menergo), 4321);
}

TEST_F(ConfigReaderTest, OnlyWhenChangedKeysLeaveAnEqualValueUnwritten)
{
    const QString path = sitePath("w.ini");
    put(path, "[PARAMS]\r\n");
    TConfigReader cfg(path);
    // Each of these three OnlyWhenChanged keys is absent, so it reads as its default, equal to the
    // value set, and the file is left untouched.
    cfg.set(keys::Zoom, false);
    cfg.set(keys::KM5, 0);
    cfg.set(keys::Person, "");
    EXPECT_EQ(bytes(path), QByteArray("[PARAMS]\r\n"));
    // lw is written even though 1 is its default.
    cfg.set(keys::lw, 1);   // always written
    cfg.set(keys::Zoom, true);
    cfg.set(keys::Person, QStringLiteral("Иванов"));
    // New keys are appended to their section in the order they were set, each followed by CRLF,
    // with text in code page 1251.
    EXPECT_EQ(bytes(path), QByteArray("[PARAMS]\r\nlw=1\r\nZoom=1\r\nPerson=\xC8\xE2\xE0\xED\xEE\xE2\r\n"));
}

TEST_F(ConfigReaderTest, ConnectionListOperations)
{
    const QString path = sitePath("c.ini");
    put(path, kTemplate);
    TConfigReader cfg(path);
    // The fields are id, name, server, path, user and password. Id 0 is the default connection.
    cfg.writeConnection({1, "First", "10.0.0.5", "/data/a.fdb", "", ""});
    cfg.writeConnection({2, "Second", "", "/data/b.fdb", "OPERATOR", "AB12"});
    // Id 0 goes to the "Main database" keys and never into RemoteConnections, and its name is
    // dropped.
    cfg.writeConnection({0, "ignored", "db-host", "/data/main.fdb", "U", "CD34"});

    EXPECT_EQ(cfg.connectionLines(),
              (QStringList{"1=First;10.0.0.5;/data/a.fdb;;", "2=Second;;/data/b.fdb;OPERATOR;AB12"}));
    // The default connection reads back as "server;path" only.
    EXPECT_EQ(cfg.readConnection(0), "db-host;/data/main.fdb");
    EXPECT_EQ(cfg.readConnection(2), "Second;;/data/b.fdb;OPERATOR;AB12");
    EXPECT_EQ(cfg.get(keys::db_user), "U");
    EXPECT_EQ(cfg.get(keys::db_pass), "CD34");
    // The default connection is always named "Default".
    EXPECT_EQ(cfg.connection(0).name, "Default");

    cfg.deleteConnection(1);
    // Deleting id 0 changes nothing.
    cfg.deleteConnection(0);   // the default connection stays
    EXPECT_EQ(cfg.connectionLines(), QStringList{"2=Second;;/data/b.fdb;OPERATOR;AB12"});
    EXPECT_EQ(cfg.readConnection(0), "db-host;/data/main.fdb");
    EXPECT_EQ(cfg.readConnection(1), "");
}

TEST_F(ConfigReaderTest, FieldsThatWouldBreakTheEntryAreRefused)
{
    const QString path = sitePath("r.ini");
    put(path, kTemplate);
    TConfigReader cfg(path);
    // ";" separates the fields of an entry. The CRLF in the third name would start a forged line
    // "2=evil".
    EXPECT_THROW(cfg.writeConnection({1, "a;b", "h", "p", "", ""}), SettingsError);
    EXPECT_THROW(cfg.writeConnection({0, "Default", "h", "C:\\x;y.gdb", "", ""}), SettingsError);
    EXPECT_THROW(cfg.writeConnection({1, "a\r\n2=evil", "h", "p", "", ""}), SettingsError);
    // 61 characters exceeds TCryptoClass::kMaxLength, which is 60.
    EXPECT_THROW(cfg.setDbPassword(QString(61, u'x')), SettingsError);
    // Every refusal throws before anything is written.
    EXPECT_EQ(bytes(path), kTemplate);
    cfg.setDbPassword(QString(60, u'x'));
    EXPECT_EQ(cfg.dbPassword(), QString(60, u'x'));
}

TEST_F(ConfigReaderTest, ResolvesTheConnectionToOpen)
{
    const QString path = sitePath("x.ini");
    put(path, kTemplate);
    TConfigReader cfg(path);
    const QString secret = TCryptoClass::instance().Scramble("op-pass");
    cfg.writeConnection({3, "With login", "srv", "/d/w.fdb", "OPER", secret});
    cfg.writeConnection({4, "User only", "", "/d/u.fdb", "OPER", ""});
    // "ZZ" is not hexadecimal: it unscrambles from a single byte and fails as TooShort, so the
    // default credentials are used.
    cfg.writeConnection({5, "Bad password", "srv", "/d/b.fdb", "OPER", "ZZ"});
    cfg.set(keys::DBPath, "/d/main.fdb");
    cfg.set(keys::db_user, "MAINUSER");
    cfg.setDbPassword("main-pass");

    struct Case {
        int defaultConnection;
        const char* databaseName;
        const char* user;
        bool defaults;
    };
    // Rows 4 and 9 have no server, so the database name is the path alone or empty. Rows 4 and 5
    // fall back to SYSDBA because a usable password is missing.
    const Case cases[] = {
        {0, "127.0.0.1:/d/main.fdb", "MAINUSER", false},
        {3, "srv:/d/w.fdb", "OPER", false},
        {4, "/d/u.fdb", "SYSDBA", true},
        {5, "srv:/d/b.fdb", "SYSDBA", true},
        {9, "", "SYSDBA", true},   // an entry deleted since: no database name
    };
    for (const Case& c : cases) {
        cfg.set(keys::DefaultConnection, c.defaultConnection);
        const ResolvedConnection r = cfg.resolveConnection();
        EXPECT_EQ(r.databaseName, c.databaseName) << c.defaultConnection;
        EXPECT_EQ(r.user, c.user) << c.defaultConnection;
        EXPECT_EQ(r.defaultCredentials, c.defaults) << c.defaultConnection;
        if (c.defaults) {
            EXPECT_EQ(r.password, cfg.defaultPassword());
        }
    }
    cfg.set(keys::DefaultConnection, 3);
    EXPECT_EQ(cfg.resolveConnection().password, "op-pass");
    cfg.set(keys::DefaultConnection, 0);
    // With ServerIP empty, the default connection also opens by path alone.
    cfg.set(keys::ServerIP, "");
    EXPECT_EQ(cfg.resolveConnection().databaseName, "/d/main.fdb");
    EXPECT_EQ(cfg.resolveConnection().password, "main-pass");
}

TEST_F(ConfigReaderTest, TheDefaultPasswordIsASettingKeptScrambled)
{
    const QString path = sitePath("p.ini");
    put(path, kTemplate);
    TConfigReader cfg(path);
    // With no DefaultPass stored, a built-in non-empty password is answered.
    const QString builtIn = cfg.defaultPassword();
    EXPECT_FALSE(builtIn.isEmpty());
    cfg.setDefaultPassword("site-secret");
    EXPECT_EQ(cfg.defaultPassword(), "site-secret");
    // The stored value is scrambled, so the plain text never appears in the file.
    EXPECT_FALSE(bytes(path).contains("site-secret"));
    // Setting an empty password brings back the built-in one.
    cfg.setDefaultPassword("");
    EXPECT_EQ(cfg.defaultPassword(), builtIn);
    EXPECT_EQ(TConfigReader::defaultUser(), "SYSDBA");
}

TEST_F(ConfigReaderTest, HandDamagedFilesKeepEveryOtherLine)
{
    const QString path = sitePath("h.ini");
    // This file has text before any section, a comment, a non-numeric key and a bare "="; only
    // "1=Old" counts as a connection.
    const QByteArray before = "garbage before sections\r\n[RemoteConnections]\r\n; my note\r\n"
                              "x=not a number\r\n1=Old;h;p;;\r\n=\r\n[PARAMS]\r\nunknown=keep me";
    put(path, before);
    TConfigReader cfg(path);
    EXPECT_EQ(cfg.connections().size(), 1);
    cfg.writeConnection({2, "New", "h2", "p2", "", ""});
    cfg.set(keys::DefaultConnection, 2);
    // The new entry follows the section's last line. Because the file lacked a final line end, a
    // CRLF is added before "DefaultConnection=2", and none is added after it.
    EXPECT_EQ(bytes(path), QByteArray("garbage before sections\r\n[RemoteConnections]\r\n; my note\r\n"
                                      "x=not a number\r\n1=Old;h;p;;\r\n=\r\n2=New;h2;p2;;\r\n[PARAMS]\r\n"
                                      "unknown=keep me\r\nDefaultConnection=2"));
}

TEST_F(ConfigReaderTest, AFileThatCannotBeWrittenRaisesAClearError)
{
    // Reading from a folder that does not exist answers defaults; the first write throws a
    // FileError naming the path.
    TConfigReader cfg(QStringLiteral("/nonexistent/orvel/database.ini"));
    EXPECT_EQ(cfg.get(keys::flatcount), 999);
    try {
        cfg.set(keys::lw, 2);
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_TRUE(e.message().contains("/nonexistent/orvel/database.ini"));
    }
}

TEST_F(ConfigReaderTest, AFoundFileHoldingAPasswordIsOwnerOnlyOnceWritten)
{
    // Answers the permission bits, or 0 when stat fails.
    const auto modeOf = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // Beside the program, and in the dispatch software's folder.
    for (const QString& found : {sitePath(QStringLiteral("database.ini")), dispatch.filePath(QStringLiteral("database.ini"))}) {
        SCOPED_TRACE(found.toStdString());
        put(found, "[Main database]\r\nServerIP=\r\nDBPath=/srv/orvel.fdb\r\n");
        // Each file starts readable by group and others.
        ASSERT_EQ(::chmod(QFile::encodeName(found).constData(), 0644), 0);
        settings::TConfigReader config;
        ASSERT_EQ(config.fileName(), found);
        config.setDbPassword(QStringLiteral("Qw8-parol"));
        // Storing a password narrows the found file to owner read and write.
        EXPECT_EQ(modeOf(found), 0600u);
        // A fresh reader still finds the file and its earlier DBPath after the rewrite.
        EXPECT_EQ(settings::TConfigReader().get(settings::keys::DBPath), QStringLiteral("/srv/orvel.fdb"));
        QFile::remove(found);
    }
}
