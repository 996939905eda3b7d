// The carried update scripts, walked by the real engine (isql-fb and gbak on
// embedded files) from the polling service's base schema, and from a database
// part-way up, to version 188: the result must have the schema of a new
// database and keep the installation's rows.
#include "Fakes.h"

#include "db/Schema.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/FirebirdTools.h"
#include "fb/Attachment.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include <unistd.h>

// Readable failure messages for lists of row texts.
static void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace db::update {
namespace {

const QString kCarried = QStringLiteral(":/dbupdate");

std::vector<fb::Row> rows(fb::Attachment& a, const QString& sql)
{
    fb::Transaction tx(a, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, sql);
    return st.fetchAll();
}

/// Every row of a query as one line of text, for comparing contents.
QStringList lines(fb::Attachment& a, const QString& sql)
{
    QStringList out;
    for (const fb::Row& r : rows(a, sql)) {
        QStringList fields;
        for (const QVariant& v : r)
            fields << (v.isNull() ? QStringLiteral("NULL") : v.toString().trimmed());
        out << fields.join(u'|');
    }
    return out;
}

QString typeText(int type, int subType, int length, int precision, int scale, int charLength)
{
    switch (type) {
    case 7:
    case 8:
    case 16:
        if (scale < 0 || subType == 1 || subType == 2)
            return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-scale);
        return type == 7 ? QStringLiteral("SMALLINT") : type == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength ? charLength : length);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength ? charLength : length);
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default: return QStringLiteral("TYPE%1").arg(type);
    }
}

/// The user's objects in the form of the checked-in schema manifest.
QStringList metadata(fb::Attachment& a)
{
    QStringList out;
    for (const fb::Row& r : rows(a, QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                                   "where coalesce(rdb$system_flag, 0) = 0")))
        out << QStringLiteral("TABLE ") + r[0].toString();
    for (const fb::Row& r : rows(a, QStringLiteral(
             "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), f.rdb$field_type, "
             "coalesce(f.rdb$field_sub_type, 0), f.rdb$field_length, coalesce(f.rdb$field_precision, 0), "
             "coalesce(f.rdb$field_scale, 0), coalesce(f.rdb$character_length, 0), "
             "coalesce(rf.rdb$null_flag, 0) "
             "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
             "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
             "where coalesce(r.rdb$system_flag, 0) = 0")))
        out << QStringLiteral("COLUMN %1.%2 %3%4")
                   .arg(r[0].toString(), r[1].toString(),
                        typeText(r[2].toInt(), r[3].toInt(), r[4].toInt(), r[5].toInt(), r[6].toInt(),
                                 r[7].toInt()),
                        r[8].toInt() ? QStringLiteral(" NOT NULL") : QString());
    for (const fb::Row& r : rows(a, QStringLiteral(
             "select trim(i.rdb$index_name), trim(i.rdb$relation_name), coalesce(i.rdb$unique_flag, 0), "
             "coalesce(i.rdb$index_type, 0), "
             "(select list(trim(s.rdb$field_name), ',') from (select s2.rdb$field_name from rdb$index_segments s2 "
             " where s2.rdb$index_name = i.rdb$index_name order by s2.rdb$field_position) s) "
             "from rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0 "
             "and i.rdb$index_name not starting with 'RDB$'")))
        out << QStringLiteral("INDEX %1 ON %2 (%3)%4%5")
                   .arg(r[0].toString(), r[1].toString(), r[4].toString(),
                        r[2].toInt() ? QStringLiteral(" UNIQUE") : QString(),
                        r[3].toInt() ? QStringLiteral(" DESC") : QString());
    for (const fb::Row& r : rows(a, QStringLiteral(
             "select trim(rdb$constraint_name), trim(rdb$constraint_type), trim(rdb$relation_name) "
             "from rdb$relation_constraints "
             "where rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE')")))
        out << QStringLiteral("CONSTRAINT %1 %2 ON %3").arg(r[0].toString(), r[1].toString(), r[2].toString());
    for (const fb::Row& r : rows(a, QStringLiteral("select trim(rdb$trigger_name), trim(rdb$relation_name) "
                                                   "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0")))
        out << QStringLiteral("TRIGGER %1 ON %2").arg(r[0].toString(), r[1].toString());
    for (const fb::Row& r : rows(a, QStringLiteral("select trim(rdb$procedure_name) from rdb$procedures "
                                                   "where coalesce(rdb$system_flag, 0) = 0")))
        out << QStringLiteral("PROCEDURE ") + r[0].toString();
    for (const fb::Row& r : rows(a, QStringLiteral("select trim(rdb$function_name) from rdb$functions "
                                                   "where coalesce(rdb$system_flag, 0) = 0")))
        out << QStringLiteral("FUNCTION ") + r[0].toString();
    for (const fb::Row& r : rows(a, QStringLiteral("select trim(rdb$generator_name) from rdb$generators "
                                                   "where coalesce(rdb$system_flag, 0) = 0")))
        out << QStringLiteral("GENERATOR ") + r[0].toString();
    return out;
}

/// The manifest of a new database: db/tests/schema.manifest of the checkout
/// the test binary was built in (found from the binary's folder upwards).
QStringList freshManifest()
{
    const QString manifest = QStringLiteral("db/tests/schema.manifest");
    for (QDir dir(QCoreApplication::applicationDirPath());; ) {
        QFile file(dir.filePath(manifest));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (!dir.cdUp())
            return {};
    }
}

/// Compares a database with the manifest: every listed object exists;
/// tables, columns, indexes, constraints, triggers and generators match
/// exactly (procedures and functions beyond the list are allowed).
void expectFreshSchema(fb::Attachment& a, QStringList expected)
{
    ASSERT_FALSE(expected.isEmpty()) << "schema manifest not found";
    const QStringList actual = metadata(a);
    const QSet<QString> actualSet(actual.begin(), actual.end());
    const QSet<QString> expectedSet(expected.begin(), expected.end());
    for (const QString& line : expected)
        EXPECT_TRUE(actualSet.contains(line)) << "missing: " << line.toStdString();
    for (const QString& line : actual) {
        if (!line.startsWith(u"PROCEDURE ") && !line.startsWith(u"FUNCTION ")) {
            EXPECT_TRUE(expectedSet.contains(line)) << "not in a new database: " << line.toStdString();
        }
    }
}

// The rows of an installation as the polling service keeps them, the
// catalogue rows the polling service creates aside.
const QStringList kInstallation{
    QStringLiteral("insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Ленина')"),
    QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, KORPUS, TOTAL_PEOPLE) values (10, 1, '12', 'А', 40)"),
    QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, TOTAL_PEOPLE) values (11, 1, '14', 25)"),
    QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN) values (100, 2, 10, '7001')"),
    QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN) values (101, 5, 11, '7002')"),
    QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                   "values (1000, 100, 1, 1001, 1, '51001', 5, 0)"),
    QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                   "values (1001, 100, 2, 1001, 2, '51002', 5, 0)"),
    QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                   "values (1002, 101, 1, 1014, 4, '51003', 1001, 0)"),
    QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                   "values (1000, 1, '2024-01-10 10:00', 0.1234)"),
    QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                   "values (1000, 101, '2024-01-10 00:00', 2.5)"),
    QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                   "values (1002, 1101, '2024-01-10 11:00', 7.75)"),
    QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (1000, 11001, 123.4567, '2024-01-10 10:00')"),
    QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (1000, 10081, 3, '2024-01-10 10:00')"),
    QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (1002, 11001, 55, '2024-01-10 11:00')"),
    QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (1002, 10029, 230.5, '2024-01-10 11:00')"),
    QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, ETALON_TIME, ETALON_VALUE) "
                   "values (1000, 0, '2023-12-01 00:00', 100)"),
};

// What must survive every walk. LASTRHV loses code 10081 (version 121) and
// code 11001 of ZUV-RS channels (model 5: recomputed from the counters).
const QString kHouses = QStringLiteral("select ID_HOUSE, STREET_ID, NUMBER, KORPUS, TOTAL_PEOPLE from HOUSE order by 1");
const QString kChannels = QStringLiteral(
    "select ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT from CHANNEL order by 1");
const QString kArchive = QStringLiteral(
    "select CHANNEL_ID, PARAM, REC_DATE, cast(RASHOD_VALUE as numeric(18,4)) from RASHOD2004 order by 1, 2, 3");
const QString kLatest = QStringLiteral(
    "select CHANNEL_ID, PARAM, cast(cast(R_VALUE as numeric(18,4)) as varchar(24)), REC_DATE from LASTRHV "
    "order by 1, 2");

/// Every row of every table that keeps rows (the temporary tables of the
/// procedures aside), table by table, in a stable order: what an update
/// must leave as it found it.
QStringList tableData(fb::Attachment& a)
{
    QStringList out;
    const std::vector<fb::Row> tables = rows(a, QStringLiteral(
        "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
        "and coalesce(rdb$relation_type, 0) = 0 and rdb$view_blr is null order by 1"));
    for (const fb::Row& t : tables) {
        const QString table = t[0].toString();
        QStringList columns;
        for (const fb::Row& c : rows(a, QStringLiteral(
                 "select trim(rf.rdb$field_name), f.rdb$field_type from rdb$relation_fields rf "
                 "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                 "where rf.rdb$relation_name = '%1' order by 1").arg(table)))
            columns << (c[1].toInt() == 261 ? QStringLiteral("cast(\"%1\" as varchar(2000))")
                                            : QStringLiteral("\"%1\""))
                           .arg(c[0].toString());
        QStringList order;
        for (int i = 1; i <= columns.size(); ++i)
            order << QString::number(i);
        for (const QString& line : lines(a, QStringLiteral("select %1 from \"%2\" order by %3")
                                                .arg(columns.join(u','), table, order.join(u','))))
            out << table + u':' + line;
    }
    return out;
}

/// The rows one side has and the other lacks, for a readable failure.
QString dataDifference(const QStringList& actual, const QStringList& expected)
{
    const QSet<QString> a(actual.begin(), actual.end()), e(expected.begin(), expected.end());
    QStringList out;
    for (const QString& line : expected)
        if (!a.contains(line))
            out << QStringLiteral("lost: ") + line;
    for (const QString& line : actual)
        if (!e.contains(line))
            out << QStringLiteral("new:  ") + line;
    return out.join(u'\n');
}

#define EXPECT_SAME_DATA(actual, expected)                                                          \
    do {                                                                                           \
        const QStringList a_ = (actual), e_ = (expected);                                          \
        EXPECT_TRUE(a_ == e_) << dataDifference(a_, e_).toStdString();                             \
    } while (false)

/// The data without the time the update created the fixed services
/// (SERVICE.DATE_INSTALL, the first column in name order), sorted again:
/// two updates of the same database differ there only.
QStringList withoutInstallTimes(QStringList data)
{
    for (QString& line : data)
        if (line.startsWith(u"SERVICE:"))
            line = QStringLiteral("SERVICE:") + line.section(u'|', 1);
    data.sort();
    return data;
}

/// Rows put into the tables a script has just created or changed, so that
/// each script meets rows in every table it touches when it runs again.
struct Filling {
    int version;
    QStringList statements;
};

const std::vector<Filling> kFillings{
    {31, {QStringLiteral("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (1000, 10029, 1, 90)"),
          QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                         "values (1000, 0, '2024-01-01', 100.5, 1, 0)"),
          QStringLiteral("update HOUSE set DN = 1.5, QN = 2.5 where ID_HOUSE = 10"),
          QStringLiteral("update CHANNEL set WINP = 'вход 1' where ID_CHANNEL = 1000")}},
    {40, {QStringLiteral("insert into CTP (ID_CTP, NAME, DOGOVOR) values (1, 'ЦТП-1', 'Д-15')"),
          QStringLiteral("update HOUSE set CTP_ID = 1 where ID_HOUSE = 10")}},
    {47, {QStringLiteral("insert into ARENDATOR (ID_ARENDAT, HOUSE_ID, NAME, SSUT) values (1, 10, 'Аптека', 3.5)"),
          QStringLiteral("insert into ARENDATOR_RASH (REC_ID, ARENDATOR_ID, SERV_ID, R_VALUE, REC_DATE) "
                         "values (1, 1, 1, 12.5, '2024-01-01')")}},
    {48, {QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                         "values (1002, 1, '2024-02-01', 7.25, 3, 0)")}},
    {70, {QStringLiteral("insert into TEMP (CODE, VALUE1, VALUE2) values (1, '2024-01-01', 'x')"),
          QStringLiteral("insert into EVENTS (SOURCE_TYPE, CODE, TIME1, TIME2) values (1, 5, '2024-01-01', '2024-01-02')")}},
    {71, {QStringLiteral("update CONC set RADIO_ID = 7 where ID_CONC = 100")}},
    {73, {QStringLiteral("update CONC set IP_ADDRESS = '10.0.0.5', IP_PORT = 4001, RS_NUM = 1 where ID_CONC = 101"),
          QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, ARCTYPE, INTERVAL_OPROSA) values (101, 1, 60)")}},
    {83, {QStringLiteral("update BOUNDS set STATUS = 1, STIME = '2024-01-01', SVALUE = 95")}},
    {100, {QStringLiteral("update CONC_IP_NASTR set MASTER = 1, RS_INTERFACE = 1, RS_INTERFACE_NUM = 0, RS_BAUD = 1")}},
    {107, {QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_BAUD, RS_INTERFACE_NUM) "
                          "values (100, 0, 1, 30, 19200, 2)")}},
    {118, {QStringLiteral("insert into DBOPC (IP, RS, RS_TYPE, PARAM, PARAM_VALUE, STATUS) values ('10.0.0.5', 1, 1, 5, 6, 0)")}},
    {125, {QStringLiteral("update DBOPC set INTERFACENUM = 2")}},
    {129, {QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (1000, 1, 5)"),
           QStringLiteral("insert into MODBUS_INFO (DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values ('ПЛК', 1, 0, 1)"),
           QStringLiteral("insert into MODBUS_SETT (ID, MBREGTYPE, MBADDRESS, PARAM) values (1, 'Holding', 10, 10029)")}},
    {134, {QStringLiteral("insert into TEMPER_GRAPH_NAME (ID, NAME) values (1, 'График 1')"),
           QStringLiteral("insert into TEMPER_GRAPH (ID, NAME_ID, TNARV, TVALUE) values (1, 1, -10, 70)")}},
    {137, {QStringLiteral("update CONC set MB_DEVICE = 1 where ID_CONC = 101"),
           QStringLiteral("insert into MODBUS_TRANSLATE (CONC_ID, SETT_ID, VIM_RS, CHANNEL) values (101, 1, 1, 2)"),
           QStringLiteral("insert into MODBUS_GROUP (ID, NAME, ONLYPARAMS) values (1, 'Группа', '1;2')"),
           QStringLiteral("insert into MODBUS_GROUP_ELEMENTS (ID, GROUP_ID, ELEMENT_ID) values (1, 1, 101)")}},
    {138, {QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (1001, 2, 6)")}},
    {147, {QStringLiteral("update CONC_IP_NASTR set DOP_INFO = 'доп'"),
           QStringLiteral("update MODBUS_SETT set MINW_VAL = 1, MAXW_VAL = 9, ALLOW_WRITE = 1"),
           QStringLiteral("insert into DEV_INFO (ID_CHANNEL, INFO, UPDATE_TIME) values (1000, 'паспорт', '2024-01-01')"),
           QStringLiteral("insert into DEV_PARAM (DEVICE_ID, PARAM_ID, MIN_VAL, MAX_VAL) values (1014, 401, 0, 300)"),
           QStringLiteral("update or insert into PARAMETR (ID_PARAMETR, NAME) values (470, 'Свой параметр') matching (ID_PARAMETR)")}},
    {151, {QStringLiteral("update EVENTS set DESCRIPTION = 'запуск'")}},
    {153, {QStringLiteral("update CHANNEL set PERSONALACCOUNT = 'ЛС-5' where ID_CHANNEL = 1000")}},
    {172, {QStringLiteral("update CHANNEL set KT = 40 where ID_CHANNEL = 1002")}},
    {178, {QStringLiteral("update HOUSE set PA1CRARUS = 'лс' where ID_HOUSE = 11")}},
    {181, {QStringLiteral("update MODBUS_SETT set SMALLNAME = 'Т1'")}},
    {188, {QStringLiteral("update CHANNEL set UIN = '0123456789abcdef0123' where ID_CHANNEL = 1001"),
           QStringLiteral("update TARIFF_SETT set T1 = 6 where SECTION = 'Kvar'")}},
};

/// Tests on a private copy of one base database holding an installation,
/// built once for the suite.
class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_base = s_dir->filePath(QStringLiteral("base.fdb"));
        fb::Attachment a = fb::Attachment::create(s_base, {});
        fb::runScript(a, db::scriptText(QStringLiteral("base.sql")));
        {
            fb::Transaction tx(a);
            for (const QString& sql : kInstallation)
                fb::Statement(tx, sql).execute();
            tx.commit();
        }
        a.detach();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        m_previousSite = platform::paths::siteFolder();
        platform::paths::setSiteFolder(m_site.path());
        m_path = m_dir.filePath(QStringLiteral("update.fdb"));
        ASSERT_TRUE(QFile::copy(s_base, m_path));
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override { platform::paths::setSiteFolder(m_previousSite); }

    fb::Attachment attach() { return fb::Attachment::attach(m_path, {}); }

    void execute(const QStringList& statements)
    {
        fb::Attachment a = attach();
        {
            fb::Transaction tx(a);
            for (const QString& sql : statements)
                fb::Statement(tx, sql).execute();
            tx.commit();
        }
        a.detach();
    }

    /// Runs the carried scripts from FIXDB up to `version` as one isql run,
    /// the quick way to a database that an older program left at that version;
    /// `runs` times each, one after the other.
    void raiseTo(int version, int runs = 1)
    {
        const ScriptLoader loader(kCarried);
        QString all;
        for (const ScriptEntry& entry : scriptTable()) {
            const QString name = QString::fromLatin1(entry.resource);
            if (entry.version <= version && !name.endsWith(u'I'))
                all += (loader.text(name).value_or(QString()) + u'\n').repeated(runs);
        }
        const QString file = m_dir.filePath(QStringLiteral("raise.sql"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(platform::cp1251::encode(all));
        out.close();
        const ToolResult result = FirebirdTools(m_path, {}).runScript(file);
        ASSERT_TRUE(result.ok) << result.output.toStdString();
    }

    /// One update run as the main window starts it, every question answered OK.
    UpdateRun::Outcome update(QStringList* scriptsRun = nullptr)
    {
        m_host.emplace();
        m_host->location = m_path;
        m_host->reconnect();
        FbUpdateDatabase database(m_path, {}, &*m_host->connection, {});
        FirebirdTools tools(m_path, {});
        const ScriptLoader loader(kCarried);
        UpdateRun run(*m_host, database, tools, loader);
        const UpdateRun::Outcome outcome = run.run({m_path, database.readVersion(), true});
        if (m_host->connection)
            m_host->connection->forceDetach();
        if (scriptsRun)
            *scriptsRun = run.scriptsRun();
        return outcome;
    }

    QStringList failures() const { return m_host ? m_host->errors : QStringList(); }

    QStringList data()
    {
        fb::Attachment a = attach();
        const QStringList out = tableData(a);
        a.detach();
        return out;
    }

    /// Runs carried scripts one after the other in one tool run.
    void runCarried(const QStringList& names)
    {
        const ScriptLoader loader(kCarried);
        QString all;
        for (const QString& name : names)
            all += loader.text(name).value_or(QString()) + u'\n';
        const QString file = m_dir.filePath(QStringLiteral("batch.sql"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(platform::cp1251::encode(all));
        out.close();
        const ToolResult result = FirebirdTools(m_path, {}).runScript(file);
        ASSERT_TRUE(result.ok) << names.join(u',').toStdString() << ": " << result.output.toStdString();
    }

    /// Walks the scripts of the plain line up to `to`, filling the tables
    /// each one created or changed right after it. Every script from
    /// `againFrom` on runs a second time after its filling, and the data
    /// must stay as it was.
    void walkWithFillings(int againFrom, int to = kNewestVersion)
    {
        QStringList batch;
        for (const ScriptEntry& entry : scriptTable()) {
            const QString name = QString::fromLatin1(entry.resource);
            if (name.endsWith(u'I') || entry.version > to)
                continue;
            batch << name;
            const bool again = entry.version >= againFrom;
            QStringList fill;
            for (const Filling& f : kFillings)
                if (f.version == entry.version)
                    fill = f.statements;
            if (!again && fill.isEmpty())
                continue;
            SCOPED_TRACE(name.toStdString());
            ASSERT_NO_FATAL_FAILURE(runCarried(batch));
            batch.clear();
            if (!fill.isEmpty())
                execute(fill);
            if (!again)
                continue;
            const QStringList before = data();
            ASSERT_NO_FATAL_FAILURE(runCarried({name}));
            EXPECT_SAME_DATA(data(), before);
        }
        if (!batch.isEmpty())
            ASSERT_NO_FATAL_FAILURE(runCarried(batch));
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_base;

    QTemporaryDir m_site, m_dir;
    QString m_previousSite, m_path;
    std::optional<testing::AttachedHost> m_host;
};

TEST_F(EndToEnd, BaseSchemaReachesTheNewSchemaWithItsRowsKept)
{
    fb::Attachment before = attach();
    const QStringList houses = lines(before, kHouses), channels = lines(before, kChannels),
                      archive = lines(before, kArchive);
    before.detach();

    QStringList scripts;
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    EXPECT_EQ(scripts.size(), 147);
    EXPECT_EQ(scripts.value(0), QStringLiteral("FIXDB"));
    EXPECT_EQ(scripts.value(scripts.size() - 1), QStringLiteral("FIX188"));
    EXPECT_FALSE(scripts.contains(QStringLiteral("FIXDBI")) || scripts.contains(QStringLiteral("FIX44I"))
                 || scripts.contains(QStringLiteral("FIX67I")));

    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    EXPECT_EQ(lines(after, kHouses), houses);
    EXPECT_EQ(lines(after, kChannels), channels);
    EXPECT_EQ(lines(after, kArchive), archive);
    EXPECT_EQ(lines(after, kLatest),
              (QStringList{QStringLiteral("1000|11001|123.4567|2024-01-10T10:00:00.000"),
                           QStringLiteral("1002|10029|230.5000|2024-01-10T11:00:00.000")}));
    // Reference readings of the first shape cannot be keyed and are dropped.
    EXPECT_TRUE(lines(after, QStringLiteral("select * from COUNTER_ETALON")).isEmpty());
    // The catalogues are complete: the new database's seed rows are there.
    EXPECT_EQ(lines(after, QStringLiteral("select count(*) from TEMPER_GRAPH_NAME")), QStringList{"5"});
    EXPECT_EQ(lines(after, QStringLiteral("select count(*) from TARIFF_SETT")), QStringList{"2"});
    after.detach();

    // A second run finds nothing to do.
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::AlreadyCurrent);
    EXPECT_TRUE(scripts.isEmpty());
    EXPECT_EQ(m_host->messages, QStringList{texts::alreadyCurrent(188)});
}

TEST_F(EndToEnd, ILineKeepsWriteTimesAndValueWidths)
{
    execute({QStringLiteral("alter table LASTRHV add ATIME timestamp")});
    execute({QStringLiteral("update LASTRHV set ATIME = '2024-01-10 12:00'")});
    // The lists outside systems call on the "I" line; one calls the other.
    fb::Attachment before = attach();
    before.execute(QStringLiteral("create procedure REM_ADDRESS returns (ID_HOUSE integer, ADDR varchar(80)) as "
                                  "begin for select H.ID_HOUSE, S.NAME || ' ' || H.NUMBER from HOUSE H "
                                  "join STREET S on S.ID_STREET = H.STREET_ID into :ID_HOUSE, :ADDR do suspend; end"));
    before.execute(QStringLiteral("create procedure REM_VALUES returns (CHANNEL_ID integer, ADDR varchar(80), "
                                  "ATIME timestamp) as begin for select L.CHANNEL_ID, A.ADDR, L.ATIME from LASTRHV L "
                                  "join CHANNEL C on C.ID_CHANNEL = L.CHANNEL_ID join CONC K on K.ID_CONC = C.CONC_ID "
                                  "join REM_ADDRESS A on A.ID_HOUSE = K.HOUSE_ID into :CHANNEL_ID, :ADDR, :ATIME do "
                                  "suspend; end"));
    before.detach();

    QStringList scripts;
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    EXPECT_EQ(scripts.value(0), QStringLiteral("FIXDBI"));
    EXPECT_TRUE(scripts.contains(QStringLiteral("FIX44I")));
    EXPECT_TRUE(scripts.contains(QStringLiteral("FIX67I")));
    EXPECT_FALSE(scripts.contains(QStringLiteral("FIXDB")) || scripts.contains(QStringLiteral("FIX44"))
                 || scripts.contains(QStringLiteral("FIX67")));

    // The "I" line differs from a new database by its write time (and the
    // trigger that keeps it) and by the value columns it never widened.
    QStringList expected = freshManifest();
    expected.replaceInStrings(QStringLiteral("COLUMN LASTRHV.R_VALUE NUMERIC(18,5)"),
                              QStringLiteral("COLUMN LASTRHV.R_VALUE NUMERIC(15,4)"));
    expected.replaceInStrings(QStringLiteral("COLUMN RASHOD2004.RASHOD_VALUE NUMERIC(18,5)"),
                              QStringLiteral("COLUMN RASHOD2004.RASHOD_VALUE NUMERIC(15,4)"));
    expected << QStringLiteral("COLUMN LASTRHV.ATIME TIMESTAMP") << QStringLiteral("TRIGGER LASTRHV_ATIME ON LASTRHV");

    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, expected);
    EXPECT_EQ(lines(after, QStringLiteral("select CHANNEL_ID, PARAM, ATIME from LASTRHV order by 1, 2")),
              (QStringList{QStringLiteral("1000|11001|2024-01-10T12:00:00.000"),
                           QStringLiteral("1002|10029|2024-01-10T12:00:00.000")}));
    EXPECT_EQ(lines(after, QStringLiteral("select CHANNEL_ID, ADDR from REM_VALUES order by 1")),
              (QStringList{QStringLiteral("1000|Ленина 12"), QStringLiteral("1002|Ленина 14")}));
    {
        // A value written now carries the time it was written.
        fb::Transaction tx(after);
        fb::Statement(tx, QStringLiteral("execute procedure UCV (1001, 21.5, '2024-02-01 10:00', 10030, 2)"))
            .execute();
        fb::Statement st(tx, QStringLiteral("select ATIME from LASTRHV where CHANNEL_ID = 1001 and PARAM = 10030 "
                                            "and ATIME > current_timestamp - 1"));
        st.execute();
        EXPECT_TRUE(st.fetch());
        tx.commit();
    }
    after.detach();
}

// An update cut short may leave a script half done; run again, it must
// finish. Every script here runs twice in a row.
TEST_F(EndToEnd, EveryScriptRunsAgainOnItsOwnResult)
{
    raiseTo(188, 2);
    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    EXPECT_EQ(lines(after, kChannels).size(), 3);
    after.detach();
}

// A script cut short and run again must leave the data as it was: every
// carried script runs a second time right after the first, on a database
// with rows in every table it touches (in three parts, for time).
class EveryScriptTwice : public EndToEnd, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(EveryScriptTwice, OnFilledTablesChangesNoData)
{
    const auto [from, to] = GetParam();
    walkWithFillings(from, to);
    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), to);
    if (to == kNewestVersion)
        expectFreshSchema(after, freshManifest());
    after.detach();
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryScriptTwice,
                         ::testing::Values(std::make_pair(0, 100), std::make_pair(101, 150),
                                           std::make_pair(151, kNewestVersion)),
                         [](const auto& info) {
                             return "From" + std::to_string(info.param.first) + "To"
                                    + std::to_string(info.param.second);
                         });

// "Сброс версии" below 31 followed by "Обновление" runs every script again
// over a working database: its procedures (and the trigger that calls one)
// are dropped and rebuilt, and not one row changes.
TEST_F(EndToEnd, VersionResetToZeroAndUpdateKeepEveryRow)
{
    ASSERT_NO_FATAL_FAILURE(walkWithFillings(kNewestVersion + 1));
    const QStringList before = data();
    // The rows the scripts used to destroy are there to be kept.
    for (const char* table : {"CTP:", "COUNTER_ETALON:", "CONC_IP_NASTR:", "DEV_PARAM:", "ARENDATOR:"})
        ASSERT_FALSE(before.filter(QRegularExpression(QStringLiteral("^") + table)).isEmpty()) << table;
    execute({QStringLiteral("set generator DBVERSION to 0")});

    QStringList scripts;
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    EXPECT_EQ(scripts.size(), 147);
    EXPECT_SAME_DATA(data(), before);
    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    after.detach();
}

// A database an older program left at version 106: its reference readings
// and polling settings go through the later data moves.
TEST_F(EndToEnd, OlderVersionKeepsReferenceReadingsAndMovesPollingSettings)
{
    raiseTo(106);
    execute({
        QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                       "values (1000, 0, '2024-01-01 00:00', 100.5, 3, 0)"),
        QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                       "values (1002, 1, '2024-01-01 00:00', 7.25, 3, 0)"),
        QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_BAUD, "
                       "RS_INTERFACE_NUM) values (100, 0, 1, 60, 1, 0)"),
        QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_BAUD, "
                       "RS_INTERFACE_NUM) values (101, 0, 1, 60, 19200, 2)"),
        QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_BAUD, "
                       "RS_INTERFACE_NUM) values (999, 0, 1, 60, 9600, 0)"),
    });

    QStringList scripts;
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    EXPECT_EQ(scripts.value(0), QStringLiteral("FIX107"));

    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    EXPECT_EQ(lines(after, QStringLiteral("select CHANNEL_ID, DAY_NIGHT, cast(cast(R_VALUE as numeric(18,2)) as varchar(24)), A "
                                          "from COUNTER_ETALON order by 1")),
              (QStringList{QStringLiteral("1000|0|100.50|3"), QStringLiteral("1002|1|7.25|3")}));
    // Baud 1 meant 9600, interface numbers count from 1, settings of
    // concentrators that no longer exist are gone.
    EXPECT_EQ(lines(after, QStringLiteral("select CONC_ID, RS_BAUD, RS_INTERFACE_NUM from CONC_IP_NASTR order by 1")),
              (QStringList{QStringLiteral("100|9600|1"), QStringLiteral("101|19200|3")}));
    after.detach();
}

// A database left at version 136 holds Modbus maps, registers and queued
// commands, which get their keys at 137 and 138, and a doubled polling
// setting, which must give way to the key of version 187.
TEST_F(EndToEnd, ModbusMapsAndQueuedCommandsGetTheirKeys)
{
    raiseTo(136);
    execute({
        QStringLiteral("insert into MODBUS_INFO (DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values ('ПЛК', 1, 0, 1)"),
        QStringLiteral("insert into MODBUS_SETT (ID, MBREGTYPE, MBADDRESS, PARAM) values (1, 'Holding', 10, 10029)"),
        QStringLiteral("insert into MODBUS_SETT (ID, MBREGTYPE, MBADDRESS, PARAM) values (2, 'Input', 11, 10030)"),
        QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (1000, 1, 5)"),
        QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (1001, 2, 6)"),
        QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA) values (100, 0, 1, 60)"),
        QStringLiteral("insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA) values (100, 0, 1, 30)"),
    });

    QStringList scripts;
    ASSERT_EQ(update(&scripts), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    EXPECT_EQ(scripts.value(0), QStringLiteral("FIX137"));

    fb::Attachment after = attach();
    expectFreshSchema(after, freshManifest());
    EXPECT_EQ(lines(after, QStringLiteral("select ID, DEVNAME from MODBUS_INFO")), QStringList{QStringLiteral("1|ПЛК")});
    EXPECT_EQ(lines(after, QStringLiteral("select ID, INFO_ID, MBADDRESS from MODBUS_SETT order by 1")),
              (QStringList{QStringLiteral("1|1|10"), QStringLiteral("2|1|11")}));
    EXPECT_EQ(lines(after, QStringLiteral("select ID, CID from COMMANDS order by 2")),
              (QStringList{QStringLiteral("1|1000"), QStringLiteral("2|1001")}));
    EXPECT_EQ(lines(after, QStringLiteral("select CONC_ID, INTERVAL_OPROSA from CONC_IP_NASTR")),
              QStringList{QStringLiteral("100|60")});
    // New queued commands continue after the numbered ones.
    {
        fb::Transaction tx(after);
        fb::Statement(tx, QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (1002, 3, 7)")).execute();
        tx.commit();
    }
    EXPECT_EQ(lines(after, QStringLiteral("select ID from COMMANDS where CID = 1002")), QStringList{QStringLiteral("3")});
    after.detach();
}

// Some databases at 129..136 keep one map per concentrator, keyed by the
// concentrator under a key of their own naming: 137 replaces that key and
// points each concentrator to its map.
TEST_F(EndToEnd, MapsKeyedByConcentratorGetTheNewKey)
{
    raiseTo(136);
    execute({QStringLiteral("alter table MODBUS_INFO add CONC_ID integer default 0 not null")});
    execute({QStringLiteral("alter table MODBUS_INFO add constraint INTEG_MODBUS_INFO primary key (CONC_ID)")});
    execute({
        QStringLiteral("insert into MODBUS_INFO (CONC_ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values (100, 'ПЛК-1', 1, 0, 1)"),
        QStringLiteral("insert into MODBUS_INFO (CONC_ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values (101, 'ПЛК-2', 0, 1, 0)"),
        QStringLiteral("insert into MODBUS_SETT (ID, MBREGTYPE, MBADDRESS, PARAM) values (1, 'Holding', 10, 10029)"),
    });

    ASSERT_EQ(update(), UpdateRun::Outcome::Completed) << failures().join(u'\n').toStdString();
    fb::Attachment after = attach();
    expectFreshSchema(after, freshManifest());
    EXPECT_EQ(lines(after, QStringLiteral("select C.ID_CONC, I.DEVNAME, I.BASE_REGISTER from CONC C "
                                          "join MODBUS_INFO I on I.ID = C.MB_DEVICE order by 1")),
              (QStringList{QStringLiteral("100|ПЛК-1|1"), QStringLiteral("101|ПЛК-2|0")}));
    EXPECT_EQ(lines(after, QStringLiteral("select count(*) from MODBUS_SETT")), QStringList{QStringLiteral("1")});
    after.detach();
}

/// `orvel-sim update-db` on a database, as its own process group (so that
/// a kill ends it and the tool it runs, and nothing else), with
/// ORVEL_UPDATE_KILL_AT naming the moment it is killed when `killAt` is set.
struct SimRun {
    bool killed = false;
    int exitCode = -1;
    QString output;
};

SimRun updateWithSim(const QString& location, const QString& site, const QString& killAt,
                     const QMap<QString, QString>& environment = {})
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/orvel-sim"));
    p.setArguments({QStringLiteral("update-db"), location, QStringLiteral("--site"), site});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ORVEL_UPDATE_KILL_AT"));
    if (!killAt.isEmpty())
        env.insert(QStringLiteral("ORVEL_UPDATE_KILL_AT"), killAt);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::setsid(); });
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    p.waitForFinished(15 * 60 * 1000);
    return {p.exitStatus() == QProcess::CrashExit, p.exitCode(), QString::fromUtf8(p.readAll())};
}

/// An update killed at a chosen moment of each kind of step (before and
/// inside the backup, inside a script, half-way through the function step,
/// inside the long last script, inside the base script), then a plain second
/// run: it must finish by itself, with the schema and the rows of an update
/// that was never cut short.
class UpdateCutShort : public EndToEnd, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(UpdateCutShort, PlainSecondRunFinishes)
{
    const QString killAt = QString::fromLatin1(GetParam().first);
    const int start = GetParam().second;
    if (start > 0) {
        ASSERT_NO_FATAL_FAILURE(raiseTo(start));
    }

    // The same update, never cut short, on a copy: what the result must be.
    // From the base schema that takes long; there the installation's rows
    // must be kept as they are.
    QStringList expected;
    if (start > 0) {
        const QString reference = m_dir.filePath(QStringLiteral("reference.fdb"));
        ASSERT_TRUE(QFile::copy(m_path, reference));
        QTemporaryDir referenceSite;
        const SimRun plain = updateWithSim(reference, referenceSite.path(), {});
        ASSERT_EQ(plain.exitCode, 0) << plain.output.toStdString();
        fb::Attachment r = fb::Attachment::attach(reference, {});
        expected = withoutInstallTimes(tableData(r));
        r.detach();
    } else {
        fb::Attachment before = attach();
        expected = lines(before, kHouses) + lines(before, kChannels) + lines(before, kArchive);
        before.detach();
    }

    const SimRun cut = updateWithSim(m_path, m_site.path(), killAt);
    ASSERT_TRUE(cut.killed) << "not killed at " << killAt.toStdString() << ":\n" << cut.output.toStdString();

    const SimRun second = updateWithSim(m_path, m_site.path(), {});
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    fb::Attachment after = attach();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    if (start > 0)
        EXPECT_SAME_DATA(withoutInstallTimes(tableData(after)), expected);
    else
        EXPECT_EQ(lines(after, kHouses) + lines(after, kChannels) + lines(after, kArchive), expected);
    after.detach();
    EXPECT_FALSE(QFile::exists(m_site.path() + QStringLiteral("/DBase/Updates/update_run.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStepKind, UpdateCutShort,
    ::testing::Values(std::make_pair("backup", 150), std::make_pair("backup@40", 150),
                      std::make_pair("FIX151@40", 150), std::make_pair("functions", 150),
                      std::make_pair("FIX188@700", 150), std::make_pair("FIXDB@60", 0)),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.first);
        return name.replace(u'@', QStringLiteral("_after_")).toStdString();
    });

// The backups an update leaves are the site owner's alone, in the site
// folder, at most three of each database.
TEST_F(EndToEnd, BackupsAreOwnerOnlyInTheSiteAndBounded)
{
    raiseTo(187);
    for (int i = 0; i < 5; ++i) {
        execute({QStringLiteral("set generator DBVERSION to 187")});
        const SimRun run = updateWithSim(m_path, m_site.path(), {});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
    QDir folder(m_site.path() + QStringLiteral("/DBase/Updates"));
    const QFileInfoList backups = folder.entryInfoList({QStringLiteral("update_before_update_187_*.fbk")});
    EXPECT_EQ(backups.size(), kKeptBackups);
    for (const QFileInfo& b : backups) {
        EXPECT_GT(b.size(), 0);
        EXPECT_EQ(b.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                     | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << b.fileName().toStdString();
    }
}

// Through the server on loopback, from the console with the environment's
// credentials: the server streams the backup back, so it needs no write
// access to the site, and the file is the site owner's alone.
TEST_F(EndToEnd, ServerDatabaseIsUpdatedAndBackedUpThroughTheServer)
{
    const std::optional<fb::testing::TestServer> server = fb::testing::loopbackServer();
    QString why;
    if (!server || !fb::testing::serverReachable(*server, &why))
        GTEST_SKIP() << "no Firebird server on loopback: " << why.toStdString();
    fb::testing::TempDatabase db(*server);
    fb::runScript(db.attachment(), db::scriptText(QStringLiteral("base.sql")));
    {
        fb::Transaction tx(db.attachment());
        for (const QString& sql : kInstallation)
            fb::Statement(tx, sql).execute();
        tx.commit();
    }
    db.attachment().detach();
    // The site folder is ours alone: the server's user cannot write there.
    QFile::setPermissions(m_site.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const SimRun run = updateWithSim(db.location(), m_site.path(), {},
                                     {{QStringLiteral("ISC_USER"), server->params.user},
                                      {QStringLiteral("ISC_PASSWORD"), server->params.password}});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    fb::Attachment after = db.attachAgain();
    EXPECT_EQ(readStoredVersion(after), 188);
    expectFreshSchema(after, freshManifest());
    after.detach();
    const QFileInfoList backups = QDir(m_site.path() + QStringLiteral("/DBase/Updates"))
                                      .entryInfoList({QStringLiteral("*_before_update_0_*.fbk")});
    ASSERT_EQ(backups.size(), 1);
    EXPECT_GT(backups.front().size(), 0);
    EXPECT_EQ(backups.front().ownerId(), ::getuid());
    EXPECT_EQ(backups.front().permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

} // namespace
} // namespace db::update
