/*
 * Tests the data module's connect procedure, its read and write transactions and its named queries
 * against throwaway Firebird databases, through the fixtures declared in DmFixture.h. Each test
 * shapes a database (old schema, made current, foreign, damaged, or a fresh full copy), points the
 * module's settings at it and calls Connect, usually through the fixture's connect helper. It then
 * checks both the module's state afterwards and what the fake operator recorded: wait-window
 * steps, messages, errors with their details, and the status text. Tests that need the fresh-copy
 * template or the damaged-copy helper are built only when ORVEL_DM_HAVE_DB is defined.
 */
#include "DmFixture.h"

#include "fb/Error.h"
#include "fb/Script.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "settings/ConfigReader.h"

#include <QFile>
#include <QTemporaryDir>

#ifdef ORVEL_DM_HAVE_DB
#include "DamagedCopy.h"
#include "db/testing/FreshDatabase.h"
#endif

namespace app::testing {
namespace {

// Substring search across a list of operator texts; an empty list or an empty match set gives
// false.
bool anyContains(const QStringList& texts, const QString& part)
{
    for (const QString& t : texts) {
        if (t.contains(part))
            return true;
    }
    return false;
}

TEST_F(DmTest, MissingDatabaseShowsTheFailureWithoutThePassword)
{
    // The temporary folder exists but holds no such file, so the attach fails inside the server
    // rather than on an empty name.
    QTemporaryDir dir;
    settings.databaseName = dir.filePath(QStringLiteral("nowhere.fdb"));
    settings.password = QStringLiteral("Secret-Pa55");

    // Connect reports failure with -1, not with an exception; the error goes to the operator
    // instead.
    EXPECT_EQ(dm.Connect(), -1);

    EXPECT_FALSE(dm.isConnected());
    ASSERT_EQ(host.errors.size(), 1);
    const QString prefix = QStringLiteral("Невозможно установить соединение с БД:\r\n   >> ")
                           + settings.databaseName + QStringLiteral("\r\n");
    EXPECT_TRUE(host.errors[0].startsWith(prefix)) << host.errors[0].toStdString();
    // The prefix alone would mean the server's own reason was dropped; the message must be longer
    // than it.
    EXPECT_GT(host.errors[0].size(), prefix.size()) << "the server's error text follows";
    // allTexts covers messages, errors and the status bar, so the password must appear in none of
    // them.
    EXPECT_FALSE(anyContains(host.allTexts(), settings.password));
    EXPECT_TRUE(dm.connectedRegionLabel().isEmpty());
    // Even on failure the wait window is shown once and hidden once, in that order.
    EXPECT_EQ(host.steps, (QStringList{QStringLiteral("waitShow:Выполняется запрос к БД"), QStringLiteral("waitHide")}));
    EXPECT_TRUE(host.messages.isEmpty());
    // Asking a module that is not connected for its database throws rather than returning an empty
    // handle.
    EXPECT_THROW(dm.DB(), fb::Error);
}

TEST_F(DmSchemaTest, ConnectionComesFromTheSettingsFile)
{
    QTemporaryDir site;
    QTemporaryDir dispatch;
    // A private site folder for this test, restored whatever happens.
    struct SiteGuard {
        // The old site folder is captured when the guard is built, before the test changes it, so
        // the destructor can restore it even when an ASSERT returns early.
        QString old = platform::paths::siteFolder();
        ~SiteGuard()
        {
            // Clearing the dispatch folder and restoring the site folder keeps later tests from
            // reading this test's database.ini.
            settings::TConfigReader::setDispatchFolder({});
            platform::paths::setSiteFolder(old);
        }
    } guard;
    platform::paths::setSiteFolder(site.path());
    settings::TConfigReader::setDispatchFolder(dispatch.path());

    QFile ini(site.filePath(QStringLiteral("database.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The ini file is written in CP1251 with CRLF line ends, so settingsFromIni must decode that
    // encoding to get the region name right.
    ini.write(platform::cp1251::encode(
        QStringLiteral("[Main database]\r\nServerIP=\r\nDBPath=%1\r\n[PARAMS]\r\nRegion=Район 7\r\n")
            .arg(db->location())));
    ini.close();

    // The ini gives only the path and region; user, password and current-values file come from
    // defaults, as the next expectations show.
    const TdmSettings fromIni = Tdm::settingsFromIni();
    EXPECT_EQ(fromIni.databaseName, db->location());
    EXPECT_EQ(fromIni.user, QStringLiteral("SYSDBA"));
    EXPECT_FALSE(fromIni.password.isEmpty()) << "the default password stands in";
    EXPECT_EQ(fromIni.region, QStringLiteral("Район 7"));
    EXPECT_EQ(fromIni.currentValuesFile, Tdm::defaultCurrentValuesFile());

    // An empty source makes connect read database.ini instead of the fixture's settings member.
    dm.setSettingsSource({}); // back to the settings file
    connect();
    EXPECT_EQ(dm.databaseName(), db->location());
    EXPECT_EQ(dm.credentials().user, QStringLiteral("SYSDBA"));
    // The default password used for the connect must not leak into any text the operator sees.
    EXPECT_FALSE(anyContains(host.allTexts(), fromIni.password));
}

TEST_F(DmTest, EmptyDatabaseNameFailsLikeAMissingFile)
{
    settings.databaseName.clear();
    EXPECT_EQ(dm.Connect(), -1);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].startsWith(QStringLiteral("Невозможно установить соединение с БД:\r\n   >> \r\n")));
}

TEST_F(DmSchemaTest, DatabaseWithoutVersionConnectsAtVersionZeroAndOffersTheUpdate)
{
    // The polling service's tables without anything of the workstation's
    // updates: no version generator, no functions.
    db->attachment().execute(QStringLiteral("DROP TABLE TEMPER_GRAPH"));
    db->attachment().execute(QStringLiteral("DROP TABLE TEMPER_GRAPH_NAME"));
    // NUMERIC(9,5) is the old four-byte value format, so this database also triggers the
    // data-format message checked below.
    fb::runScript(db->attachment(), QStringLiteral(
        "DROP TABLE RASHOD2004;"
        "CREATE TABLE RASHOD2004 (CHANNEL_ID INTEGER NOT NULL, PARAM INTEGER NOT NULL,"
        " REC_DATE TIMESTAMP NOT NULL, RASHOD_VALUE NUMERIC(9,5));"));
    connect();

    // With no version generator the version reads as 0, which is why the update to 188 is offered.
    EXPECT_EQ(dm.dbVersion(), 0);
    const QString status = QStringLiteral("Внимание! Доступно обновление БД: 188. Текущая версия: 0");
    EXPECT_EQ(host.statusText, status);
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_EQ(host.messages[0], status + QStringLiteral("\r\nСледует выполнить обнобвление БД\r\n"
                                                        "Меню: Настройка \\ Работа с БД \\ Обновление"));
    // Missing objects are reported, never fatal; the tables the update
    // creates are not reported as failed reads.
    EXPECT_TRUE(anyContains(host.messages, QStringLiteral("Обнаружена критическая ошибка формата данных БД")));
    // TEMPER_GRAPH and TEMPER_GRAPH_NAME were dropped above, yet no message names them: their
    // absence is expected before the update.
    EXPECT_FALSE(anyContains(host.messages, QStringLiteral("TEMPER_GRAPH")));
    EXPECT_TRUE(anyContains(host.messages, QStringLiteral("F_ADDMONTH, F_ADDHOUR")));
    EXPECT_FALSE(dm.serverFunctionsPresent());
    EXPECT_FALSE(dm.isServerDatabase());
    EXPECT_FALSE(dm.replicaTablePresent());
    EXPECT_FALSE(dm.currentValuesAllowed());
    EXPECT_TRUE(dm.deviceCache().isEmpty());
    EXPECT_TRUE(dm.specialSystems().isEmpty());
    EXPECT_EQ(dm.connectedRegionLabel(), QString());
    EXPECT_TRUE(dm.isConnected());
    // After a connect the read-only transaction stays active while the writing one (Tr2) is
    // started only on demand.
    EXPECT_TRUE(dm.ibtrReadOnly().isActive());
    EXPECT_FALSE(dm.Tr2().isActive());
}

TEST_F(DmSchemaTest, AVersionThatCannotBeReadOffersNoUpdate)
{
    // A user who may read every table but not the version generator: the
    // version is unknown, not 0, and no update from 0 is offered.
    makeCurrent(db->attachment());
    // The block loops over all non-system tables and all procedures, running a dynamic GRANT for
    // each to PUBLIC; TRIM strips the CHAR(63) padding before quoting the name. The version
    // generator gets no grant.
    db->attachment().execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE n CHAR(63); BEGIN"
        " FOR SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 INTO :n DO"
        "  EXECUTE STATEMENT 'GRANT SELECT ON \"' || TRIM(n) || '\" TO PUBLIC';"
        " FOR SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES INTO :n DO"
        "  EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE \"' || TRIM(n) || '\" TO PUBLIC';"
        " END;"));
    // Connecting as OPERATOR instead of the owner makes the missing generator grant take effect.
    settings.user = QStringLiteral("OPERATOR");

    connect();

    EXPECT_TRUE(dm.isConnected());
    // An unreadable generator yields kUnknownDbVersion, distinct from 0, so no update from 0 is
    // offered.
    EXPECT_EQ(dm.dbVersion(), kUnknownDbVersion);
    // The status bar shows the plain database name rather than an update notice.
    EXPECT_EQ(host.statusText, QStringLiteral("БД: ") + db->location());
    EXPECT_FALSE(anyContains(host.messages, QStringLiteral("Доступно обновление")));
    EXPECT_TRUE(anyContains(host.messages, QStringLiteral("DBVersion (версия БД; обновление не предлагается)")))
        << host.messages.join(QStringLiteral("\n")).toStdString();
}

TEST_F(DmSchemaTest, CommandLineParametersSkipTheUpdateOffer)
{
    // The startup pair stands for parameters given on the command line, as the test name says;
    // then the update offer is left out.
    dm.setStartup({true, false});
    connect();
    EXPECT_EQ(host.statusText, QStringLiteral("БД: ") + db->location());
    EXPECT_FALSE(anyContains(host.messages, QStringLiteral("Доступно обновление")));
}

/// Everything a refused database must leave behind: no connection, the
/// failure in one error box, no status of a connected database and no
/// update offer or other question.
void expectRefused(Tdm& dm, const ConnectOperator& host, const QString& reason)
{
    // Shared checks for every refused database: called after a Connect that returned -1.
    EXPECT_FALSE(dm.isConnected());
    EXPECT_THROW(dm.DB(), fb::Error);
    // Exactly one error box: a refusal must not add further errors or questions on top of the
    // first.
    ASSERT_EQ(host.errors.size(), 1) << host.errors.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(host.errors[0].startsWith(QStringLiteral("Невозможно установить соединение с БД:")));
    EXPECT_TRUE(host.errors[0].contains(reason)) << host.errors[0].toStdString();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(QStringLiteral("\n")).toStdString();
    // A status starting with the database marker would mean the connected state was shown before
    // the refusal.
    EXPECT_FALSE(host.statusText.startsWith(QStringLiteral("БД:")));
    EXPECT_TRUE(dm.connectedRegionLabel().isEmpty());
    ASSERT_FALSE(host.steps.isEmpty());
    // The last window step is waitHide and waiting is false, so the wait window is closed even on
    // this path.
    EXPECT_EQ(host.steps.last(), QStringLiteral("waitHide"));
    EXPECT_FALSE(host.waiting);
}

TEST_F(DmTest, ForeignDatabasesAreRefusedNamingTheMissingTable)
{
    const struct {
        const char* name;
        const char* script;
        const char* missing;
    } cases[] = {
        // Some other program's database: none of the installation's tables.
        {"foreign", "CREATE TABLE INVOICE (ID INTEGER NOT NULL PRIMARY KEY, TOTAL NUMERIC(18,2));"
                    "CREATE SEQUENCE DBVERSION;", "REGION"},
        // The installation's tables but one.
        {"incomplete", nullptr, "PROBLEM"},
    };
    // Each case uses its own TempDatabase, dropped at the end of the iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fb::testing::TempDatabase other;
        if (c.script) {
            // A foreign database built from the script: an unrelated table plus a DBVERSION
            // sequence, so only the missing REGION table marks it as foreign.
            fb::runScript(other.attachment(), QString::fromUtf8(c.script));
        } else {
            // The incomplete case builds the full current schema and then drops PROBLEM, so that
            // table alone is named.
            createOldShapedSchema(other.attachment());
            makeCurrent(other.attachment());
            other.attachment().execute(QStringLiteral("DROP TABLE PROBLEM"));
        }
        settings.databaseName = other.location();
        // A fresh operator per case, so errors and steps of the previous iteration are not counted
        // again.
        host = ConnectOperator();

        EXPECT_EQ(dm.Connect(), -1);

        // The error must contain the same text foreignDatabaseText builds for the missing table;
        // the next check pins that text for PROBLEM.
        expectRefused(dm, host, Tdm::foreignDatabaseText(QString::fromUtf8(c.missing)));
        EXPECT_EQ(Tdm::foreignDatabaseText(QStringLiteral("PROBLEM")),
                  QStringLiteral("Файл не является базой данных этой установки (нет таблицы PROBLEM)."));
        // Detached at once: only the test's own attachment is left.
        EXPECT_EQ(other.attachment().attachmentCount(), 1);
    }
}

TEST_F(DmSchemaTest, NulInsideTheDatabasePathIsRefused)
{
    makeCurrent(db->attachment());
    // The client library would stop at the NUL and open the file before it.
    settings.databaseName = db->location() + QChar(0) + QStringLiteral(".old");
    // The NUL is refused before any attach is attempted.
    EXPECT_EQ(dm.Connect(), -1);
    expectRefused(dm, host, QStringLiteral("NUL"));
}

TEST_F(DmSchemaTest, FailedReadOfTheMeterTypesIsShownOnce)
{
    makeCurrent(db->attachment());
    // Pulse weights that cannot be computed: every read of DEVICE fails.
    fb::runScript(db->attachment(), QStringLiteral(
        "DROP TABLE DEVICE;"
        "CREATE TABLE DEVICE (ID_DEVICE INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(32),"
        " MAX_DIGIT INTEGER, FACTOR COMPUTED BY (1 / (MAX_DIGIT - MAX_DIGIT)));"
        "INSERT INTO DEVICE (ID_DEVICE, NAME, MAX_DIGIT) VALUES (5, 'СГВ-15', 1);"));

    connect();

    // A failed meter-type read leaves the device cache empty but does not stop the connect.
    EXPECT_TRUE(dm.deviceCache().isEmpty());
    // The failure is shown in a single message, not once for every read that touches DEVICE.
    ASSERT_EQ(host.messages.size(), 1) << host.messages.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("При подключении к БД не удалось прочитать:\r\nDEVICE")))
        << host.messages[0].toStdString();
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("без пересчета")));
    EXPECT_EQ(host.statusText, QStringLiteral("БД: ") + db->location());
    EXPECT_TRUE(dm.isConnected());
}

TEST_F(DmSchemaTest, FailureAtTheEndOfTheConnectNeverEscapes)
{
    makeCurrent(db->attachment());
    // The window fails while the checks after connecting run.
    host.throwIn = QStringLiteral("setStatusText");
    int result = 0;
    // Connect must catch the exception itself and turn it into -1 with one error box carrying the
    // exception text.
    EXPECT_NO_THROW(result = dm.Connect());
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(dm.isConnected());
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("window step failed")));
    // Even this failure path hides the wait window last.
    EXPECT_EQ(host.steps.last(), QStringLiteral("waitHide"));
}

#ifdef ORVEL_DM_HAVE_DB

TEST_F(DmTest, DamagedDatabaseIsRefusedAndOpenedOnlyOnce)
{
    QTemporaryDir dir;
    // The damaged copy is cut from the template until it still opens but the connect-time reads
    // fail; an empty path means no such cut was found.
    const QString damaged = damagedCopy(db::testing::FreshCopy::templatePath(), dir.filePath(QStringLiteral("damaged.fdb")));
    ASSERT_FALSE(damaged.isEmpty());
    // A twin of the damaged file measures how much one attach plus one failing read raises the
    // attachment counter, without touching the file the module will open.
    const QString twin = dir.filePath(QStringLiteral("twin.fdb"));
    ASSERT_TRUE(QFile::copy(damaged, twin));

    // What one plain open and one failing read do to such a file.
    const int twinBefore = nextAttachmentId(twin);
    ASSERT_GT(twinBefore, 0);
    // The read is expected to throw on the damaged pages; the exception is swallowed because only
    // the counter change matters.
    try {
        fb::Attachment once = fb::Attachment::attach(twin, fb::ConnectionParams{});
        fb::Transaction tr(once, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement read(tr, QStringLiteral("select count(*) from DEVICE"));
        read.fetchAll();
        once.forceDetach();
    } catch (const fb::Error&) {
    }
    // The difference of two header readings gives how many attaches one plain open costs; it must
    // be positive or the measure is useless.
    const int oneOpen = nextAttachmentId(twin) - twinBefore;
    ASSERT_GT(oneOpen, 0) << "the file opens; its damage shows only when read";

    const int before = nextAttachmentId(damaged);
    settings.databaseName = damaged;
    EXPECT_EQ(dm.Connect(), -1);

    // The refusal names the damage, and the engine's own report goes to the error's detail text,
    // not the main text.
    expectRefused(dm, host, QStringLiteral("Файл базы данных поврежден ("));
    ASSERT_EQ(host.details.size(), 1);
    EXPECT_FALSE(host.details[0].isEmpty()) << "the engine's own report is kept as detail";
    // The counter rises by exactly what one open costs, so the module does not reopen the damaged
    // file after the first failing read.
    EXPECT_EQ(nextAttachmentId(damaged) - before, oneOpen) << "opened once, never again";
}

TEST_F(DmTest, ReportQueryReadsWithoutAWritingTransaction)
{
    db::testing::FreshCopy fresh;
    settings.databaseName = fresh.path();
    connect();

    // QrJFReport is prepared on the module's connection; its four parameters bound here are hid,
    // dstat, dstop and sp.
    fb::Statement report = dm.query(QStringLiteral("QrJFReport"));
    report.setInt32(QStringLiteral("hid"), 1);
    report.setTimestamp(QStringLiteral("dstat"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    report.setTimestamp(QStringLiteral("dstop"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    report.setInt32(QStringLiteral("sp"), 1);
    report.fetchAll();

    // No read-write transaction of this connection stays open behind it.
    fb::Statement open = dm.readStatement(QStringLiteral(
        "select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = CURRENT_CONNECTION "
        "and MON$READ_ONLY = 0"));
    open.execute();
    ASSERT_TRUE(open.fetch());
    EXPECT_EQ(open.getInt32(0), 0);
    // tr3 being inactive confirms the report did not start the third transaction either.
    EXPECT_FALSE(dm.tr3().isActive());
}

#endif

TEST_F(DmSchemaTest, CurrentDatabaseConnectsQuietly)
{
    // makeCurrent first, so the connect runs quietly; then the catalogue rows the connect reads
    // are inserted.
    makeCurrent(db->attachment());
    fb::runScript(db->attachment(), QStringLiteral(
        "INSERT INTO REGION VALUES (2, 'Центральный район');"
        "INSERT INTO DEVICE VALUES (5, 'СГВ-15', 100, 1);"
        "INSERT INTO DEVICE VALUES (6, 'Меркурий', 0.01, 2);"
        "INSERT INTO DEVICE VALUES (1001, 'ВИС.Т', 1, 1);"
        "INSERT INTO SERVICE (ID_SERV, NAME) VALUES (3, 'ОТО');"
        "INSERT INTO SERVICE (ID_SERV, NAME) VALUES (201, 'Вентиляция приточная');"
        "INSERT INTO SERVICE (ID_SERV, NAME) VALUES (200, 'Пар');"
        "INSERT INTO TEMPER_GRAPH_NAME VALUES (10, '[130-70]');"
        "INSERT INTO TEMPER_GRAPH VALUES (1, 10, -20, 110);"
        "INSERT INTO TEMPER_GRAPH VALUES (2, 10, 5, 60);"
        "INSERT INTO TEMPER_GRAPH VALUES (3, 10, -5, 80);"));

    connect();

    // expectQuietConnect checks that the status shows only the name and nothing else was shown.
    expectQuietConnect();
    EXPECT_EQ(dm.connectedRegionLabel(), QStringLiteral("Центральный район"));
    EXPECT_EQ(dm.currentRegion(), 2);
    EXPECT_EQ(host.steps, (QStringList{QStringLiteral("waitShow:Выполняется запрос к БД"), QStringLiteral("waitHide")}));

    // The device cache keeps pulse meters only; a factor above 1 is inverted.
    ASSERT_EQ(dm.deviceCache().size(), 2);
    // Device 5 has factor 100, above 1, so its coefficient is 1/100 = 0.01; device 6 has 0.01 and
    // keeps it.
    EXPECT_DOUBLE_EQ(dm.deviceCoefficient(5), 0.01);
    EXPECT_DOUBLE_EQ(dm.deviceCoefficient(6), 0.01);
    EXPECT_DOUBLE_EQ(dm.deviceCoefficient(1001), 1.0);

    ASSERT_EQ(dm.temperatureSchedules().size(), 1);
    EXPECT_EQ(dm.temperatureSchedules()[0].name, QStringLiteral("[130-70]"));
    // The points are (outdoor, supply) pairs sorted by outdoor temperature descending: 5, -5, -20,
    // whatever the insert order.
    EXPECT_EQ(dm.temperatureSchedules()[0].points,
              (QList<QPair<int, int>>{{5, 60}, {-5, 80}, {-20, 110}}));

    // Special systems: names cut to 20 characters, defaults for the unknown.
    ASSERT_EQ(dm.specialSystems().size(), 2);
    EXPECT_EQ(dm.specialSystemName(201), QStringLiteral("Вентиляция приточная"));
    // An unknown code falls back to the name of service 3, and an unknown name to code 3.
    EXPECT_EQ(dm.specialSystemName(999), QStringLiteral("ОТО"));
    EXPECT_EQ(dm.specialSystemCode(QStringLiteral("Пар")), 200);
    EXPECT_EQ(dm.specialSystemCode(QStringLiteral("Нечто")), 3);
    // Names are joined with CRLF in order of code: 200 before 201.
    EXPECT_EQ(dm.specialSystemNames(), QStringLiteral("Пар\r\nВентиляция приточная"));

    const Credentials credentials = dm.credentials();
    // credentials reflect what the connect actually used, here the fixture database's parameters.
    EXPECT_EQ(credentials.user, db->params().user);
    EXPECT_EQ(credentials.password, db->params().password);
}

TEST_F(DmSchemaTest, WrongArchiveValueFormatIsReported)
{
    makeCurrent(db->attachment());
    // An archive written by an old polling service: values in 4 bytes.
    fb::runScript(db->attachment(), QStringLiteral(
        "DROP TABLE RASHOD2004;"
        "CREATE TABLE RASHOD2004 (CHANNEL_ID INTEGER NOT NULL, PARAM INTEGER NOT NULL,"
        " REC_DATE TIMESTAMP NOT NULL, RASHOD_VALUE NUMERIC(9,5));"));
    connect();
    // dataFormatOk is false and the format warning is the only message, so no update offer appears
    // alongside it.
    EXPECT_FALSE(dm.dataFormatOk());
    EXPECT_EQ(host.messages, QStringList{QStringLiteral(
        "Внимание!\r\nОбнаружена критическая ошибка формата данных БД\r\n"
        "Необходимо выполнить локальное переобновление БД\r\n1. Сбросить версию БД\r\n"
        "2. Выполнить обновление БД\r\n[3. rclient.exe /update]")});
}

struct RegionCase {
    const char* name;
    bool serverDatabase;
    const char* expectedLabel;
};

TEST_F(DmSchemaTest, RegionLabelRules)
{
    makeCurrent(db->attachment());
    // The server case is last because its added IP column stays for the rest of the loop.
    const RegionCase cases[] = {
        {"Северный", false, "Северный"},
        {"Тестовый район", false, ""},
        {"Район Тесто", false, ""},
        {"Тестовый район", true, "Район из настроек"},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty REGION table and exactly one row with ID 2.
        fb::runScript(db->attachment(), QStringLiteral("DELETE FROM REGION;"));
        fb::Transaction tr(db->attachment());
        fb::Statement insert(tr, QStringLiteral("INSERT INTO REGION (ID_REGION, NAME) VALUES (2, :n)"));
        insert.setString(QStringLiteral("n"), QString::fromUtf8(c.name));
        insert.execute();
        tr.commit();
        // An IP column on REGION is what makes the database a server database; the label then
        // comes from settings.region instead of the row.
        if (c.serverDatabase)
            db->attachment().execute(QStringLiteral("ALTER TABLE REGION ADD IP VARCHAR(15)"));
        settings.region = QStringLiteral("Район из настроек");

        // A connect and Disconnect per case, so each case's region and server flag are read anew.
        connect();
        // Names containing the test marker give an empty label on a local database, as the second
        // and third cases show.
        EXPECT_EQ(dm.connectedRegionLabel(), QString::fromUtf8(c.expectedLabel));
        EXPECT_EQ(dm.isServerDatabase(), c.serverDatabase);
        dm.Disconnect();
    }
}

TEST_F(DmSchemaTest, CurrentValuesFileOver500MegabytesIsReported)
{
    makeCurrent(db->attachment());
    // UCV_M with a real body (an insert into RASHOD_M_LOG) is what allows current values here.
    fb::runScript(db->attachment(), QStringLiteral(
        "CREATE TABLE RASHOD_M_LOG (CHANNEL_ID INTEGER, PARAM SMALLINT, REC_DATE TIMESTAMP, RASHOD_VALUE NUMERIC(18,5));\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE UCV_M (CID INTEGER, LV DOUBLE PRECISION, LVT TIMESTAMP, PARAM INTEGER) AS\n"
        "BEGIN\n  INSERT INTO RASHOD_M_LOG VALUES (:CID, :PARAM, :LVT, :LV);\nEND^\n"
        "SET TERM ; ^\n"));
    QTemporaryDir dir;
    settings.currentValuesFile = dir.filePath(QStringLiteral("rashod_m"));

    const struct {
        qint64 megabytes;
        qint64 extraBytes;
        bool warned;
    } cases[] = {{500, 0, false}, {500, 1048575, false}, {501, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        QFile file(settings.currentValuesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // resize extends the file without writing data, so the test does not need 500 MB of disk.
        ASSERT_TRUE(file.resize((c.megabytes << 20) + c.extraBytes)); // sparse
        file.close();
        // Messages from the previous case are cleared so only this connect's warning is counted.
        host.messages.clear();

        connect();
        EXPECT_TRUE(dm.currentValuesAllowed());
        EXPECT_EQ(host.messages.contains(QStringLiteral(
                      "Размер файла мгновенных значений более 500 Мб.\r\nСоздайте новый файл:\r\n"
                      "Меню Настройка \\ Мгновенные значения")),
                  c.warned);
        dm.Disconnect();
    }

    // With parameters on the command line nobody is there to read it.
    dm.setStartup({true, false});
    host.messages.clear();
    connect();
    // After setStartup the same oversized file no longer gives a warning.
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DmSchemaTest, EmptyCurrentValuesProcedureMeansNotAllowed)
{
    makeCurrent(db->attachment());
    // A UCV_M whose body only exits counts as recording switched off.
    fb::runScript(db->attachment(), QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE UCV_M (CID INTEGER, LV DOUBLE PRECISION, LVT TIMESTAMP, PARAM INTEGER) AS\n"
        "BEGIN\n  /* recording of current values is off */ EXIT;\nEND^\n"
        "SET TERM ; ^\n"));
    connect();
    EXPECT_FALSE(dm.currentValuesAllowed());
}

TEST_F(DmSchemaTest, FlavoursOfTheDatabase)
{
    makeCurrent(db->attachment());
    // An ATIME column on LASTRHV marks the ILine flavour; a REP$RASHOD2004 table marks the replica
    // table.
    fb::runScript(db->attachment(), QStringLiteral(
        "ALTER TABLE LASTRHV ADD ATIME TIMESTAMP;"
        "CREATE TABLE REP$RASHOD2004 (CHANNEL_ID INTEGER, PARAM INTEGER, REC_DATE TIMESTAMP, RASHOD_VALUE NUMERIC(18,5));"));
    connect();
    EXPECT_TRUE(dm.isILine());
    EXPECT_TRUE(dm.replicaTablePresent());
    EXPECT_FALSE(dm.isServerDatabase());
}

TEST_F(DmSchemaTest, ReadTransactionSeesRowsCommittedByAnotherAttachment)
{
    connect();
    // The statement belongs to the module's read-only transaction and is reused below without
    // re-preparing.
    fb::Statement read = dm.readStatement(QStringLiteral("select count(*) from EVENTS"));
    read.execute();
    ASSERT_TRUE(read.fetch());
    EXPECT_EQ(read.getInt32(0), 0);
    read.close();

    // The polling service writes through its own attachment.
    fb::Attachment other = db->attachAgain();
    {
        fb::Transaction tr(other);
        fb::Statement insert(tr, QStringLiteral("INSERT INTO EVENTS (CODE, TIME1) VALUES (10, CURRENT_TIMESTAMP)"));
        insert.execute();
        tr.commit();
    }

    // Re-executing the same statement in the same still-active transaction now counts 1, so that
    // transaction reads committed rows rather than a snapshot.
    read.execute();
    ASSERT_TRUE(read.fetch());
    EXPECT_EQ(read.getInt32(0), 1);
    EXPECT_TRUE(dm.ibtrReadOnly().isActive());
}

TEST_F(DmSchemaTest, DisconnectAndReconnect)
{
    connect();
    fb::Statement read = dm.readStatement(QStringLiteral("select count(*) from EVENTS"));
    // Tr2 is started so that Disconnect must end an active writing transaction too.
    dm.Tr2().ensureStarted();
    dm.Disconnect();
    EXPECT_FALSE(dm.isConnected());
    // Statements prepared before Disconnect fail afterwards, and Tr2 throws instead of starting on
    // a closed connection.
    EXPECT_THROW(read.execute(), fb::Error);
    EXPECT_THROW(dm.Tr2(), fb::Error);
    // Disconnect also clears the credentials.
    EXPECT_EQ(dm.credentials().user, QString());
    dm.Disconnect(); // twice is harmless

    connect();
    EXPECT_TRUE(dm.isConnected());
    // A second connect closes the first connection itself.
    connect();
    // Two attachments: the test's own and the module's latest, so the second connect detached the
    // first one.
    EXPECT_EQ(db->attachment().attachmentCount(), 2);
}

TEST_F(DmSchemaTest, WriteUnitCommitsOrRollsBack)
{
    connect();
    // writeUnit runs the lambda in Tr2 and commits it; Tr2 is inactive afterwards.
    dm.writeUnit([&] {
        fb::Statement insert(dm.Tr2(), QStringLiteral("INSERT INTO EVENTS (CODE) VALUES (1)"));
        insert.execute();
    });
    EXPECT_FALSE(dm.Tr2().isActive());

    EXPECT_THROW(dm.writeUnit([&] {
        fb::Statement insert(dm.Tr2(), QStringLiteral("INSERT INTO EVENTS (CODE) VALUES (2)"));
        insert.execute();
        // Preparing against a missing table throws fb::Error inside the unit; writeUnit rethrows
        // it after rolling back, so the insert of CODE 2 is lost.
        fb::Statement bad(dm.Tr2(), QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)"));
    }),
                 fb::Error);
    EXPECT_FALSE(dm.Tr2().isActive());

    // writeUnit returns the lambda's value; only CODE 1 survives, so count is 1 and min(CODE) is
    // 1.
    const int count = dm.writeUnit([&] {
        fb::Statement st(dm.Tr2(), QStringLiteral("select count(*), min(CODE) from EVENTS"));
        st.execute();
        st.fetch();
        EXPECT_EQ(st.getInt32(1), 1);
        return st.getInt32(0).value_or(-1);
    });
    EXPECT_EQ(count, 1);
}

TEST_F(DmSchemaTest, NamedQueriesOnTheArchivePrepareAndRun)
{
    connect();
    fb::runScript(db->attachment(), QStringLiteral(
        "INSERT INTO RASHOD2004 VALUES (7, 40, '2024-01-01 10:00', 5.5);"
        "INSERT INTO RASHOD2004 VALUES (7, 40, '2024-01-01 11:00', 5.7);"
        "INSERT INTO RASHOD2004 VALUES (7, 30, '2024-01-01 11:00', 90);"
        "INSERT INTO RASHOD2004 VALUES (8, 40, '2024-01-01 11:00', 1);"
        "INSERT INTO PROBLEM VALUES (1, 4, 7, 12, '2024-01-01', '2024-01-05', 0);"
        "INSERT INTO PROBLEM VALUES (2, 4, 7, 13, '2024-01-10', NULL, 0);"
        "INSERT INTO PROBLEM VALUES (3, 4, 7, 14, '2023-01-10', '2023-02-01', 0);"
        "INSERT INTO PROBLEM VALUES (4, 2, 7, 1, '2024-01-02', NULL, 0);"
        "INSERT INTO HOUSE VALUES (1, 1, '1', NULL, NULL);"
        "INSERT INTO CONC VALUES (100, 2, 1, NULL);"
        "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, FLAT, WINP) VALUES (1, 100, 1, 12, 'A');"
        "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, FLAT, WINP) VALUES (2, 100, 2, 12, 'A');"
        "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, FLAT, WINP) VALUES (3, 100, 3, 3, 'B');"
        "INSERT INTO CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, FLAT, WINP) VALUES (4, 100, 4, 0, 'C');"));

    const QDateTime d1(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime d2(QDate(2024, 1, 2), QTime(0, 0));

    fb::Statement view = dm.query(QStringLiteral("QrViewParam"));
    view.setInt32(QStringLiteral("id"), 7);
    view.setInt32(QStringLiteral("p"), 40);
    view.setTimestamp(QStringLiteral("d1"), d1);
    view.setTimestamp(QStringLiteral("d2"), d2);
    // Channel 7, param 40, between 01.01 and 02.01 gives the 10:00 and 11:00 rows; param 30 and
    // channel 8 are filtered out.
    const auto rows = view.fetchAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 5.7);

    fb::Statement pressure = dm.query(QStringLiteral("ibdtstRashoValueP"));
    pressure.setInt32(QStringLiteral("id"), 7);
    pressure.setTimestamp(QStringLiteral("d1"), d1);
    pressure.setTimestamp(QStringLiteral("d2"), d2);
    // The counts of the two queries match the two rows of param 40 and the one row of param 30 in
    // the window.
    EXPECT_EQ(pressure.fetchAll().size(), 2u);

    fb::Statement temperature = dm.query(QStringLiteral("ibdtstRashodValueT"));
    temperature.setInt32(QStringLiteral("id"), 7);
    temperature.setTimestamp(QStringLiteral("d1"), d1);
    temperature.setTimestamp(QStringLiteral("d2"), d2);
    EXPECT_EQ(temperature.fetchAll().size(), 1u);

    fb::Statement one = dm.query(QStringLiteral("ibsqlRashodValue"));
    one.setInt32(QStringLiteral("id"), 7);
    one.setInt32(QStringLiteral("p"), 40);
    // A single timestamp selects the one 11:00 value of channel 7, param 40.
    one.setTimestamp(QStringLiteral("rd"), QDateTime(QDate(2024, 1, 1), QTime(11, 0)));
    const auto value = one.fetchAll();
    ASSERT_EQ(value.size(), 1u);
    EXPECT_DOUBLE_EQ(value[0][0].toDouble(), 5.7);

    // Error periods of heat meter 7 overlapping 03.01..12.01: the closed
    // one and the one still open, in order of opening.
    fb::Statement errors = dm.query(QStringLiteral("QrVE"));
    errors.setInt32(QStringLiteral("id"), 7);
    errors.setTimestamp(QStringLiteral("dopen"), QDateTime(QDate(2024, 1, 3), QTime(0, 0)));
    errors.setTimestamp(QStringLiteral("dclose"), QDateTime(QDate(2024, 1, 12), QTime(0, 0)));
    const auto periods = errors.fetchAll();
    // Row 3 lies in 2023 and row 4 has a different second column, so only rows 1 and 2 remain;
    // column 2 holds 12 and 13.
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0][2].toInt(), 12);
    EXPECT_EQ(periods[1][2].toInt(), 13);

    fb::Statement groups = dm.query(QStringLiteral("QrGroup"));
    groups.setInt32(QStringLiteral("h"), 1);
    const auto flats = groups.fetchAll();
    // House 1 has channels on flats 12, 12, 3 and 0; the result holds flats 3 and 12 once each,
    // ascending, without flat 0.
    ASSERT_EQ(flats.size(), 2u);
    EXPECT_EQ(flats[0][0].toInt(), 3);
    EXPECT_EQ(flats[1][0].toInt(), 12);
    EXPECT_EQ(flats[1][1].toString(), QStringLiteral("A"));

    // An unknown query name throws fb::Error rather than giving an empty statement.
    EXPECT_THROW(dm.query(QStringLiteral("NoSuchQuery")), fb::Error);
}

TEST(TdmNamedQueries, EveryQueryHasItsText)
{
    QStringList names = Tdm::namedQueries();
    // removeDuplicates returns how many entries it removed, so 0 means every name is unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const QString& name : Tdm::namedQueries())
        EXPECT_FALSE(Tdm::namedQueryText(name).isEmpty()) << name.toStdString();
    // These two texts are pinned exactly, spacing included, since each calls a procedure with
    // positional parameters.
    EXPECT_EQ(Tdm::namedQueryText(QStringLiteral("ChannelsAll")),
              QStringLiteral("select * from ahp3 (:cid,:did,:io,:rtype)"));
    EXPECT_EQ(Tdm::namedQueryText(QStringLiteral("QrM230Rep")),
              QStringLiteral("select * from DAYS_STAT_MERCURIY  (:CID,:SDATE,:STOPDATE, :RT)"));
}

} // namespace
} // namespace app::testing
