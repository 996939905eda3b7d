// The engine's real parts on real databases: isql-fb and gbak as child
// processes on embedded files, the procedure drop, the ZUV rule and the
// version reset.
#include "Fakes.h"

#include "db/update/Commands.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/FirebirdTools.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace db::update {
namespace {

using fb::testing::TempDatabase;

// Writes the text in code page 1251, the set the tool is told to read with -ch WIN1251.
// ASSERT_TRUE in a void helper only returns from the helper, so on a failed open the calling test
// goes on and fails later on the missing script.
void writeScript(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::cp1251::encode(text));
}

// Runs the query in its own read-only committed transaction and collects the first column of every
// row as text. A NULL becomes the string "NULL", so a missing value still compares against an
// expected list.
QStringList column(fb::Attachment& a, const QString& sql)
{
    fb::Transaction tx(a, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, sql);
    st.execute();
    QStringList values;
    while (st.fetch())
        values << st.getString(0).value_or(QStringLiteral("NULL"));
    return values;
}

// Two scripts go through isql on an embedded file. The good one must leave version 5 and store the
// Cyrillic text unchanged. The bad one commits 6, then hits an unknown table, so isql must stop at
// the failing statement and never reach the statement that sets 7.
TEST(FirebirdTools, IsqlRunsAScriptAndStopsAtAFailingStatement)
{
    TempDatabase db;
    db.attachment().execute(QStringLiteral("create generator DBVERSION"));
    db.attachment().execute(QStringLiteral("create table NOTE (TXT varchar(40))"));
    db.attachment().detach();  // the tool is another process: the file must be free

    QTemporaryDir dir;
    FirebirdTools tools(db.location(), db.params());
    // Fails at once with the name of the missing executable, rather than with a vague run failure
    // further down.
    ASSERT_TRUE(tools.missingTool().isEmpty()) << tools.missingTool().toStdString();
    // Given a null attachment, this FbUpdateDatabase serves here only to read the version each
    // script leaves behind.
    FbUpdateDatabase database(db.location(), db.params(), nullptr, {});

    const QString good = dir.filePath(QStringLiteral("good.sp"));
    writeScript(good, QStringLiteral("SET SQL DIALECT 3;\nSET NAMES WIN1251;\n"
                                     "insert into NOTE values ('Обновление выполнено');\ncommit;\n"
                                     "set generator DBVERSION to 5;\ncommit;\n"));
    const ToolResult ok = tools.runScript(good);
    EXPECT_TRUE(ok.ok) << ok.output.toStdString();
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(database.readVersion(), 5);

    const QString bad = dir.filePath(QStringLiteral("bad.sp"));
    writeScript(bad, QStringLiteral("set generator DBVERSION to 6;\ncommit;\n"
                                    "select * from NO_SUCH_TABLE;\n"
                                    "set generator DBVERSION to 7;\ncommit;\n"));
    const ToolResult failed = tools.runScript(bad);
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.output.contains(QStringLiteral("NO_SUCH_TABLE"))) << failed.output.toStdString();
    // 6 and not 7: the commit before the failing select stands, and nothing after it runs.
    EXPECT_EQ(database.readVersion(), 6);

    // A new attachment reads the committed row back; an exact match shows the text went through
    // 1251 and the tool's character set unchanged.
    fb::Attachment again = db.attachAgain();
    EXPECT_EQ(column(again, QStringLiteral("select TXT from NOTE")),
              QStringList{QStringLiteral("Обновление выполнено")});
    again.detach();
}

// Checks the arguments and environment the tools are started with. The password may appear only
// inside a file named after -fetch_password, never on the command line or in the environment,
// while the user name travels in ISC_USER.
TEST(FirebirdTools, SecretsStayOffTheCommandLine)
{
    fb::ConnectionParams params;
    params.user = QStringLiteral("SYSDBA");
    params.password = QStringLiteral("s3cr3t-pw");
    FirebirdTools local(QStringLiteral("/srv/db/orvel.fdb"), params);
    FirebirdTools server(QStringLiteral("localhost:/srv/db/orvel.fdb"), params);
    // For a local path isql runs quiet, stops on the first error and reads WIN1251, with the
    // database last. Without a password file no -fetch_password pair is added.
    EXPECT_EQ(local.scriptArguments(QStringLiteral("f.sp")),
              (QStringList{"-q", "-bail", "-m", "-m2", "-ch", "WIN1251", "-i", "f.sp",
                           "/srv/db/orvel.fdb"}));
    EXPECT_EQ(local.scriptArguments(QStringLiteral("f.sp"), QStringLiteral("/tmp/pw")),
              (QStringList{"-q", "-bail", "-m", "-m2", "-ch", "WIN1251", "-i", "f.sp",
                           "-fetch_password", "/tmp/pw", "/srv/db/orvel.fdb"}));
    // A host-prefixed location is passed through unchanged as the last argument.
    EXPECT_EQ(server.scriptArguments(QStringLiteral("f.sp")).last(), u"localhost:/srv/db/orvel.fdb");
    // Backups stream back to us; restores stream from us.
    EXPECT_EQ(local.backupArguments(), (QStringList{"-b", "/srv/db/orvel.fdb", "stdout"}));
    // For a server location gbak goes through the service manager on the same host, built as host
    // plus :service_mgr. A backup streams to stdout and a restore reads stdin.
    EXPECT_EQ(server.backupArguments(),
              (QStringList{"-b", "-se", "localhost:service_mgr", "/srv/db/orvel.fdb", "stdout"}));
    EXPECT_EQ(server.restoreArguments(QStringLiteral("/tmp/pw")),
              (QStringList{"-rep", "-se", "localhost:service_mgr", "-fetch_password", "/tmp/pw", "stdin",
                           "/srv/db/orvel.fdb"}));
    // Both kinds of location are checked, joining every argument list that takes a password file,
    // so the password cannot slip into any one of them.
    for (const FirebirdTools* t : {&local, &server}) {
        const QStringList all = t->scriptArguments(QStringLiteral("f.sp"), QStringLiteral("/tmp/pw"))
                                + t->backupArguments(QStringLiteral("/tmp/pw"))
                                + t->restoreArguments(QStringLiteral("/tmp/pw"));
        EXPECT_FALSE(all.join(u' ').contains(params.password));
        EXPECT_FALSE(t->environment().values().contains(params.password));
        EXPECT_EQ(t->environment().value(QStringLiteral("ISC_USER")), u"SYSDBA");
    }
    // Without a password of its own the tool keeps the caller's ISC_PASSWORD.
    fb::ConnectionParams none;
    none.password.clear();
    EXPECT_FALSE(FirebirdTools(QStringLiteral("/db.fdb"), none).environment().contains(
        QStringLiteral("ISC_PASSWORD")));
}

// A tool path that cannot be found is named by missingTool(). runScript then fails with some text
// in its output, so the caller has a reason to show.
TEST(FirebirdTools, MissingToolIsNamed)
{
    // The third argument replaces the tool paths; the first one points nowhere.
    FirebirdTools tools(QStringLiteral("/srv/db/orvel.fdb"), {},
                        {QStringLiteral("/nonexistent/isql-fb"), QStringLiteral("gbak")});
    EXPECT_TRUE(tools.missingTool().contains(u"/nonexistent/isql-fb"));
    const ToolResult r = tools.runScript(QStringLiteral("/nonexistent/f.sp"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.output.isEmpty());
}

// The backup before an update is the owner's alone, and brings the database
// back as it was.
TEST(FirebirdTools, BackupIsOwnerOnlyAndRestoresTheDatabase)
{
    TempDatabase db;
    db.attachment().execute(QStringLiteral("create table KEEP (ID integer)"));
    db.attachment().execute(QStringLiteral("insert into KEEP values (1)"));
    db.attachment().detach();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("before.fbk"));
    FirebirdTools tools(db.location(), db.params());
    // The backup must be non-empty and carry no permission bit beyond read and write for its
    // owner.
    const ToolResult r = tools.backup(file);
    EXPECT_TRUE(r.ok) << r.output.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 0);
    // Masking out the owner's read and write bits must leave nothing: no group or other access and
    // no execute bit.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    // Validation after the backup must report the database sound.
    EXPECT_TRUE(tools.validate().ok);

    {
        // The deletion uses its own attachment and detaches before the restore, since gbak
        // replaces the file from another process.
        fb::Attachment a = db.attachAgain();
        a.execute(QStringLiteral("delete from KEEP"));
        a.detach();
    }
    // The restore must bring back the single row deleted above.
    const ToolResult restored = tools.restore(file);
    ASSERT_TRUE(restored.ok) << restored.output.toStdString();
    fb::Attachment a = db.attachAgain();
    EXPECT_EQ(column(a, QStringLiteral("select ID from KEEP")), QStringList{QStringLiteral("1")});
    a.detach();

    // A database file that does not exist: backup must fail, and restore from the backup that was
    // never written must fail too.
    FirebirdTools broken(QFileInfo(db.path()).absolutePath() + QStringLiteral("/missing.fdb"),
                         db.params());
    EXPECT_FALSE(broken.backup(dir.filePath(QStringLiteral("none.fbk"))).ok);
    EXPECT_FALSE(broken.restore(dir.filePath(QStringLiteral("none.fbk"))).ok);
}

// A password with Cyrillic letters reaches the server in code page 1251 on
// the program's own connection; the tools must send the same bytes, or the
// update cannot log in. Through the server on loopback, as a user of our own
// who owns the database.
TEST(FirebirdTools, CyrillicPasswordWorksForTheTools)
{
    // Runs only against a reachable loopback server; otherwise the test is skipped, with the
    // reason serverReachable gave.
    const std::optional<fb::testing::TestServer> server = fb::testing::loopbackServer();
    QString why;
    if (!server || !fb::testing::serverReachable(*server, &why))
        GTEST_SKIP() << "no Firebird server on loopback: " << why.toStdString();
    // A copy of the server settings with the test user and its Cyrillic password swapped in. The
    // block below creates that user and lets it create databases, and the admin database is closed
    // at the end of the block.
    fb::testing::TestServer user = *server;
    user.params.user = QStringLiteral("ORVEL_TEST_CYRILLIC");
    user.params.password = QStringLiteral("Пароль1");
    {
        TempDatabase admin(*server);
        admin.attachment().execute(QStringLiteral("create or alter user ORVEL_TEST_CYRILLIC password 'Пароль1'"));
        admin.attachment().execute(QStringLiteral("grant create database to user ORVEL_TEST_CYRILLIC"));
    }
    // Drops the test user however the test body is left. An fb::Error from the drop is swallowed,
    // so the destructor never throws.
    struct DropUser {
        fb::testing::TestServer server;
        ~DropUser()
        {
            try {
                TempDatabase admin(server);
                admin.attachment().execute(QStringLiteral("drop user ORVEL_TEST_CYRILLIC"));
            } catch (const fb::Error&) {
            }
        }
    } dropUser{*server};

    // The database is created as the new user, so that user owns it, and both isql and gbak must
    // log in with the Cyrillic password.
    TempDatabase db(user);
    db.attachment().execute(QStringLiteral("create generator DBVERSION"));
    db.attachment().detach();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.sp"));
    writeScript(script, QStringLiteral("set generator DBVERSION to 9;\ncommit;\n"));
    FirebirdTools tools(db.location(), user.params);
    const ToolResult run = tools.runScript(script);
    EXPECT_TRUE(run.ok) << run.output.toStdString();
    const ToolResult backup = tools.backup(dir.filePath(QStringLiteral("b.fbk")));
    EXPECT_TRUE(backup.ok) << backup.output.toStdString();
    fb::Attachment again = db.attachAgain();
    // Reading 9 back shows the script really ran under that login.
    EXPECT_EQ(readStoredVersion(again), 9);
    again.detach();
}

// The shared connection of the main window, played by the test's own attachment.
struct ConnectedHost : testing::FakeHost {
    // The database reconnect attaches to again; it must be set before reconnect is called.
    TempDatabase* db = nullptr;
    // Empty until the test sets it, and replaced by a new attachment on each reconnect.
    std::optional<fb::Attachment> connection;
    // Counts the call and, if a connection is held, force-detaches it so the child processes can
    // open the file.
    void disconnect() override
    {
        ++disconnects;
        if (connection)
            connection->forceDetach();
    }
    // Counts the call and opens a fresh attachment through db.
    void reconnect() override
    {
        ++reconnects;
        connection = db->attachAgain();
    }
};

// The real UpdateRun over isql from 185, with two scripts in a temporary folder. FIX186 succeeds;
// FIX187 creates a table, then fails. The run ends Failed at 186 with one error naming the table,
// one reconnect, no program end, and a non-empty backup in the site folder.
TEST(UpdateRunReal, ScriptsRunThroughIsqlUntilOneFails)
{
    TempDatabase db;
    db.attachment().execute(QStringLiteral("create generator DBVERSION"));
    db.attachment().setGenerator(QStringLiteral("DBVERSION"), 185);
    db.attachment().detach();

    QTemporaryDir site, scripts;
    // The site folder is global. It is pointed at a temporary folder so the backup lands there,
    // and is put back at the end.
    const QString previousSite = platform::paths::siteFolder();
    platform::paths::setSiteFolder(site.path());
    writeScript(scripts.filePath(QStringLiteral("FIX186.sql")),
                QStringLiteral("SET SQL DIALECT 3;\ncreate table T186 (A integer);\ncommit;\n"
                               "set generator DBVERSION to 186;\ncommit;\n"));
    // A script whose statement fails after it has already done part of its work.
    writeScript(scripts.filePath(QStringLiteral("FIX187.sql")),
                QStringLiteral("SET SQL DIALECT 3;\ncreate table T187 (A integer);\ncommit;\n"
                               "alter table NO_SUCH_TABLE add B integer;\n"
                               "set generator DBVERSION to 187;\ncommit;\n"));
    // Reads script texts from the temporary folder instead of the carried set.
    const ScriptLoader loader(scripts.path());

    ConnectedHost host;
    host.db = &db;
    host.connection = db.attachAgain();
    // The update database shares the host's attachment, the one disconnect must force off before
    // isql runs.
    FbUpdateDatabase database(db.location(), db.params(), &*host.connection, {});
    FirebirdTools tools(db.location(), db.params());
    UpdateRun update(host, database, tools, loader);
    // Starting at 185, only FIX186 and FIX187 are tried.
    EXPECT_EQ(update.run({db.location(), 185, true}), UpdateRun::Outcome::Failed);

    EXPECT_EQ(update.scriptsRun(), (QStringList{"FIX186", "FIX187"}));
    EXPECT_EQ(host.currentVersion, 186);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors.front().contains(u"NO_SUCH_TABLE")) << host.errors.front().toStdString();
    EXPECT_EQ(host.reconnects, 1);
    EXPECT_FALSE(host.ended);
    EXPECT_GT(QFileInfo(update.backupFile()).size(), 0);
    EXPECT_TRUE(update.backupFile().startsWith(site.path() + QStringLiteral("/DBase/Updates/")));
    ASSERT_TRUE(host.connection && host.connection->isAttached());
    // The version stays 186: FIX187 failed before the statement that would raise it.
    EXPECT_EQ(readStoredVersion(*host.connection), 186);
    host.connection->detach();
    platform::paths::setSiteFolder(previousSite);
}

// Builds a chain of three procedures, one that calls itself, a pair that call each other (PA is
// altered once PB exists, closing the circle) and one on its own. All seven must go whatever their
// order of dependence. A second call finds none and returns 0.
TEST(DropAllProcedures, ChainsSelfCallsAndCirclesAllGo)
{
    TempDatabase db;
    fb::Attachment& a = db.attachment();
    const char* ddl[] = {
        "create procedure C1 returns (X integer) as begin X = 1; suspend; end",
        "create procedure C2 returns (X integer) as begin for select X from C1 into :X do suspend; end",
        "create procedure C3 returns (X integer) as begin for select X from C2 into :X do suspend; end",
        "create procedure SELF_CALL (N integer) returns (X integer) as begin X = N; "
        "if (N > 0) then for select X from SELF_CALL(:N - 1) into :X do suspend; suspend; end",
        "create procedure PA returns (X integer) as begin X = 1; suspend; end",
        "create procedure PB returns (X integer) as begin for select X from PA into :X do suspend; end",
        "alter procedure PA returns (X integer) as begin for select X from PB into :X do suspend; end",
        "create procedure LONE as begin exit; end",
    };
    for (const char* sql : ddl)
        a.execute(QString::fromUtf8(sql));
    const QString names = QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES");
    ASSERT_EQ(column(a, names).size(), 7);

    EXPECT_EQ(dropAllProcedures(a), 7);
    EXPECT_TRUE(column(a, names).isEmpty());
    EXPECT_EQ(dropAllProcedures(a), 0);
}

// The walk from below 31 drops every procedure; the intake trigger calls
// one (LASTRHV_AIU0 runs BOUNDS_CHECK). Either all go, with the trigger, or
// none: a database left with half its procedures refuses the polling
// service's values.
TEST(DropAllProcedures, AllOrNothing)
{
    TempDatabase db;
    fb::Attachment& a = db.attachment();
    // The intake setup: a table, a check procedure its after-insert trigger calls, and two
    // procedures chained to insert into the table.
    const char* ddl[] = {
        "create table LASTRHV (CHANNEL_ID integer, PARAM integer, R_VALUE double precision)",
        "create procedure BOUNDS_CHECK (C integer, P integer, V double precision) as begin exit; end",
        "create procedure UCV2 (C integer, P integer, V double precision) as begin "
        "insert into LASTRHV values (:C, :P, :V); end",
        "create procedure UCV (C integer, P integer, V double precision) as begin "
        "execute procedure UCV2 (:C, :P, :V); end",
        "create trigger LASTRHV_AIU0 for LASTRHV after insert or update as begin "
        "execute procedure BOUNDS_CHECK (new.CHANNEL_ID, new.PARAM, new.R_VALUE); end",
    };
    for (const char* sql : ddl)
        a.execute(QString::fromUtf8(sql));
    const QString names = QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES order by 1");

    // A view that reads a procedure cannot lose it: nothing is dropped.
    a.execute(QStringLiteral("create procedure LISTED returns (X integer) as begin X = 1; suspend; end"));
    a.execute(QStringLiteral("create view USES_LISTED as select X from LISTED"));
    // The view over LISTED makes the drop throw fb::Error. All four procedures and the trigger are
    // still there afterwards, so the drops made before the failure must have been undone.
    EXPECT_THROW(dropAllProcedures(a), fb::Error);
    EXPECT_EQ(column(a, names), (QStringList{"BOUNDS_CHECK", "LISTED", "UCV", "UCV2"}));
    EXPECT_EQ(column(a, QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS "
                                       "where RDB$TRIGGER_NAME = 'LASTRHV_AIU0'")),
              QStringList{"LASTRHV_AIU0"});

    a.execute(QStringLiteral("drop view USES_LISTED"));
    // With the view gone all four drop. The insert that follows succeeds, so no trigger is left
    // calling a dropped procedure.
    EXPECT_EQ(dropAllProcedures(a), 4);
    EXPECT_TRUE(column(a, names).isEmpty());
    // The table takes values again once the last script has made the
    // procedures and their trigger anew; meanwhile nothing refuses them.
    a.execute(QStringLiteral("insert into LASTRHV values (1, 2, 3)"));
}

// Fills CONC with ids around 16777216 and models 2, 4 and 5, and expects correctZuvModels to
// change exactly three rows. Ids below 16777216 with model 4 become 2 (100 and 16777215), and ids
// above it with model 2 become 4 (16777217), giving 2 + 1. 16777216 with model 2, and every model
// 5, stay.
TEST(ZuvModels, RadioNumbersDecideTheModel)
{
    TempDatabase db;
    fb::Attachment& a = db.attachment();
    a.execute(QStringLiteral("create table CONC (ID_CONC integer not null primary key, MODEL_ID integer)"));
    struct Row {
        int id, model, expected;
    };
    const Row rows[] = {
        {100, 4, 2},       {16777215, 4, 2}, {16777216, 4, 4}, {16777217, 2, 4},
        {16777216, 2, 2},  {5, 2, 2},        {20000000, 5, 5}, {20000001, 4, 4},
    };
    {
        fb::Transaction tx(a);
        fb::Statement st(tx, QStringLiteral("update or insert into CONC (ID_CONC, MODEL_ID) "
                                            "values (:i, :m) matching (ID_CONC)"));
        // 16777216 appears twice: the second row (model 2) is the one stored.
        for (const Row& r : rows) {
            if (r.id == 16777216 && r.model == 4)
                continue;
            st.setInt32(QStringLiteral("i"), r.id);
            st.setInt32(QStringLiteral("m"), r.model);
            st.execute();
        }
        tx.commit();
    }
    EXPECT_EQ(correctZuvModels(a), 2 + 1);
    // The same row is skipped here, since it was never stored and its expected value would not
    // match.
    for (const Row& r : rows) {
        if (r.id == 16777216 && r.model == 4)
            continue;
        EXPECT_EQ(column(a, QStringLiteral("select MODEL_ID from CONC where ID_CONC = %1").arg(r.id)),
                  QStringList{QString::number(r.expected)})
            << r.id;
    }

    // Refused, checkZuvModels asks its one question, returns false and reports nothing. Accepted,
    // it returns true and reports done. With the last argument false it neither asks nor reports.
    testing::FakeHost host;
    host.answerOk = false;
    EXPECT_FALSE(checkZuvModels(host, a, true));
    EXPECT_EQ(host.confirms, QStringList{u"Проверить автоматически правильность указания типов ЗУВ?"_qs});
    host.answerOk = true;
    EXPECT_TRUE(checkZuvModels(host, a, true));
    EXPECT_EQ(host.messages, QStringList{u"Выполнено"_qs});
    testing::FakeHost silent;
    EXPECT_TRUE(checkZuvModels(silent, a, false));
    EXPECT_TRUE(silent.confirms.isEmpty());
    EXPECT_TRUE(silent.messages.isEmpty());
}

// Worked answers: a number with surrounding spaces is read (" 42 " gives 42). Text, trailing
// letters or an empty answer give 0. A negative number gives the default ("-5" with 99 gives 99,
// "-1" with 0 gives 0).
TEST(VersionReset, AnswersBecomeVersions)
{
    struct Case {
        const char* answer;
        int defaultVersion;
        int expected;
    };
    const Case cases[] = {
        {"120", 99, 120}, {" 42 ", 99, 42}, {"abc", 99, 0}, {"", 99, 0},
        {"-5", 99, 99},   {"-1", 0, 0},     {"0", 99, 0},   {"12x", 99, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionFromAnswer(QString::fromUtf8(c.answer), c.defaultVersion), c.expected)
            << c.answer;
}

// Without a text answer resetVersion is treated as cancelled and stores nothing. With 100 passed
// in, an answer of -7 stores 99, reports it and updates the host's version.
TEST(VersionReset, StoresTheVersionAndGuardsTheBaseScript)
{
    TempDatabase db;
    fb::Attachment& a = db.attachment();
    a.execute(QStringLiteral("create generator DBVERSION"));
    a.setGenerator(QStringLiteral("DBVERSION"), 100);

    testing::FakeHost host;
    EXPECT_FALSE(resetVersion(host, a, 100));  // cancelled
    EXPECT_EQ(readStoredVersion(a), 100);

    host.textAnswer = QStringLiteral("-7");
    EXPECT_EQ(resetVersion(host, a, 100), 99);
    EXPECT_EQ(readStoredVersion(a), 99);
    EXPECT_EQ(host.messages.last(), u"Версия сброшена на 99");
    EXPECT_EQ(host.currentVersion, 99);

    // Without the workstation's tables a low version needs no question.
    host.textAnswer = QStringLiteral("abc");
    // "abc" becomes 0 and is stored with no question asked.
    EXPECT_EQ(resetVersion(host, a, 99), 0);
    EXPECT_TRUE(host.confirms.isEmpty());

    // Once a BOUNDS table exists, a version below 31, where the base script sits in the script
    // table, needs a confirmation. A refusal keeps the stored 0 and an acceptance stores 10. The
    // count stays at two after 31, so 31 passes without a question.
    a.execute(QStringLiteral("create table BOUNDS (CHANNEL_ID integer)"));
    host.textAnswer = QStringLiteral("10");
    host.answerOk = false;
    EXPECT_FALSE(resetVersion(host, a, 150));
    EXPECT_EQ(host.confirms.size(), 1);
    EXPECT_EQ(readStoredVersion(a), 0);
    host.answerOk = true;
    EXPECT_EQ(resetVersion(host, a, 150), 10);
    host.textAnswer = QStringLiteral("31");
    EXPECT_EQ(resetVersion(host, a, 150), 31);
    EXPECT_EQ(host.confirms.size(), 2);
}

// Without a DBVERSION generator the stored version reads as 0. probeILine is false until a LASTRHV
// table exists.
TEST(StoredVersion, MissingGeneratorReadsAsZero)
{
    TempDatabase db;
    EXPECT_EQ(readStoredVersion(db.attachment()), 0);
    EXPECT_FALSE(probeILine(db.attachment()));
    db.attachment().execute(QStringLiteral("create table LASTRHV (CHANNEL_ID integer, ATIME timestamp)"));
    EXPECT_TRUE(probeILine(db.attachment()));
}

} // namespace
} // namespace db::update
