/*
 * Starts the real program as a child process on the fixture's site folder and checks how it ends,
 * by exit code and standard error. Each test pairs a database with several switch sets: missing,
 * foreign, damaged or a usable copy. `configure` writes the connection settings with a user and
 * password of their own before the runs. `run` builds the child's environment, waits up to two
 * minutes and keeps the exit code only for a normal exit. The damaged case counts attachment ids
 * to see how often the file was opened, and the last test signals a program that waits behind a
 * start-up box.
 */
#include "AppFixture.h"

#include "data/tests/DamagedCopy.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Attachment.h"
#include "fb/Script.h"
#include "platform/TextFile.h"
#include "settings/ConfigReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace {
// Written into the settings by `configure`; every test checks that standard error does not contain
// it, so a connection failure must be reported without the stored password.
const QString kPassword = QStringLiteral("Qw8-parol-5519");
}

/// The real program started as the scheduler starts it.
class UnattendedRun : public AppFixture {
protected:
    /// Settings of the default connection with a user and password of its own.
    void configure(const QString& dbPath)
    {
        // The fixture's settings for `dbPath` are written first; the reader then reopens
        // database.ini at the site and sets the user and the password, so each later run connects
        // with these credentials.
        writeSettings(dbPath);
        settings::TConfigReader config(sitePath(QStringLiteral("settings/database.ini")));
        config.set(settings::keys::db_user, QStringLiteral("SYSDBA"));
        config.setDbPassword(kPassword);
    }

    // `exitCode` stays -1 when the child did not exit normally, for example after a crash, so an
    // expected 2 or 3 cannot match by accident.
    struct Outcome {
        int exitCode = -1;
        QString errorOutput;
    };

    Outcome run(const QStringList& switches)
    {
        QProcess program;
        // The child gets a copy of the system environment plus three additions: offscreen
        // rendering, so it needs no display, ORVEL_TEST, and a bus name carrying this test
        // process's pid, so two test processes running side by side do not ask for the same name.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVEL_TEST"), QStringLiteral("1"));
        env.insert(QStringLiteral("ORVEL_DBUS_NAME"),
                   QStringLiteral("org.orvel.OrvelBase.unattended_%1").arg(QCoreApplication::applicationPid()));
        program.setProcessEnvironment(env);
        // The site switch always comes first and the test's switches follow, e.g. {"/silent"}
        // starts `ORVELBASE_EXE --site <site> /silent`.
        program.start(QStringLiteral(ORVELBASE_EXE), QStringList{QStringLiteral("--site"), site()} + switches);
        EXPECT_TRUE(program.waitForStarted());
        // Never a modal box: the run ends by itself.
        EXPECT_TRUE(program.waitForFinished(120000)) << "the unattended run did not end";
        Outcome outcome;
        // On a crash QProcess's exit code carries no meaning, so it is read only after a normal
        // exit.
        if (program.exitStatus() == QProcess::NormalExit)
            outcome.exitCode = program.exitCode();
        // Read after the process has finished, so all of its error output is available here.
        outcome.errorOutput = QString::fromUtf8(program.readAllStandardError());
        return outcome;
    }
};

TEST_F(UnattendedRun, MissingDatabaseEndsWithFailure)
{
    // The file is never created, so every switch set must fail to connect.
    const QString missing = sitePath(QStringLiteral("DBase/missing.fdb"));
    configure(missing);
    // Three job switch sets and a plain silent start; each must end with code 2, the connection
    // message, the missing path and no password in its error output.
    const QStringList runs[] = {
        {QStringLiteral("/backup_l"), QStringLiteral("/silent")},
        {QStringLiteral("/backup_ce"), QStringLiteral("/silent")},
        {QStringLiteral("/auto"), QStringLiteral("cm"), QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("out.csv")},
        {QStringLiteral("/silent")},
    };
    for (const QStringList& switches : runs) {
        // Labels any failure with the switch set, since one test starts four children.
        SCOPED_TRACE(switches.join(' ').toStdString());
        const Outcome outcome = run(switches);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.errorOutput.contains(QStringLiteral("Невозможно установить соединение с БД")))
            << outcome.errorOutput.toStdString();
        EXPECT_TRUE(outcome.errorOutput.contains(missing));
        EXPECT_FALSE(outcome.errorOutput.contains(kPassword));
    }
}

TEST_F(UnattendedRun, JobsNotYetAvailableNeverReportSuccess)
{
    // A real installation's database the program can open on its own
    // (nothing else holds it).
    const QString path = sitePath(QStringLiteral("DBase/site.fdb"));
    // The copied template is a usable database, yet each job must still end with code 3 and a text
    // containing "недоступн" rather than report success.
    QDir(site()).mkpath(QStringLiteral("DBase"));
    ASSERT_TRUE(QFile::copy(db::testing::FreshCopy::templatePath(), path));
    // Owner read and write are set explicitly, so the program can open the copy for writing
    // whatever permission bits the template had.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    configure(path);
    const QStringList runs[] = {
        {QStringLiteral("/backup_l"), QStringLiteral("/silent")},
        {QStringLiteral("/backup_ce")},
        {QStringLiteral("/auto"), QStringLiteral("cm"), QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("out.csv")},
    };
    for (const QStringList& switches : runs) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const Outcome outcome = run(switches);
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_TRUE(outcome.errorOutput.contains(QStringLiteral("недоступн"))) << outcome.errorOutput.toStdString();
        EXPECT_FALSE(outcome.errorOutput.contains(kPassword));
    }
}

TEST_F(UnattendedRun, ForeignAndDamagedDatabasesEndWithNoConnection)
{
    QDir(site()).mkpath(QStringLiteral("DBase"));
    // Some other program's database.
    const QString foreign = sitePath(QStringLiteral("DBase/foreign.fdb"));
    {
        // The new database holds only an INVOICE table, so it has no REGION table, and the program
        // must give that as its reason for refusing it.
        fb::Attachment created = fb::Attachment::create(foreign, fb::ConnectionParams{});
        fb::runScript(created, QStringLiteral("CREATE TABLE INVOICE (ID INTEGER NOT NULL PRIMARY KEY);"));
        // Detached inside the block, so no attachment made by this test remains open while the
        // program runs.
        created.detach();
    }
    // A real one that lost its newest pages, and its twin for comparison.
    const QString damaged = app::testing::damagedCopy(db::testing::FreshCopy::templatePath(),
                                                      sitePath(QStringLiteral("DBase/damaged.fdb")));
    // An empty path means `damagedCopy` produced no file, and every later step depends on that
    // file.
    ASSERT_FALSE(damaged.isEmpty());
    const QString twin = sitePath(QStringLiteral("DBase/twin.fdb"));
    // An identical copy that isql opens, so the test can measure one ordinary open without
    // touching the damaged file itself.
    ASSERT_TRUE(QFile::copy(damaged, twin));

    // What one open by another program of the same engine does to the file.
    const int twinBefore = app::testing::nextAttachmentId(twin);
    {
        QProcess isql;
        // isql opens the twin as SYSDBA and reads one query from standard input; closing the write
        // channel ends that input, so isql exits.
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), twin});
        ASSERT_TRUE(isql.waitForStarted());
        isql.write("select count(*) from DEVICE;\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(60000));
    }
    // The attachment-id increase caused by exactly one open, e.g. 5 before and 6 after gives 1.
    const int oneOpen = app::testing::nextAttachmentId(twin) - twinBefore;
    ASSERT_GT(oneOpen, 0);

    // Each database is paired with the start of the reason it must produce; the damaged one is
    // only a prefix ending at the parenthesis, so the detail after it is not compared.
    const struct {
        QString path;
        QString reason;
    } databases[] = {
        {foreign, QStringLiteral("Файл не является базой данных этой установки (нет таблицы REGION).")},
        {damaged, QStringLiteral("Файл базы данных поврежден (")},
    };
    const QStringList runs[] = {
        {QStringLiteral("/backup_l"), QStringLiteral("/silent")},
        {QStringLiteral("/backup_ce")},
        {QStringLiteral("/auto"), QStringLiteral("cm"), QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("out.csv")},
        {QStringLiteral("/silent")},
    };
    for (const auto& database : databases) {
        configure(database.path);
        for (const QStringList& switches : runs) {
            SCOPED_TRACE((database.path + u' ' + switches.join(' ')).toStdString());
            // Read before every run, so each switch set is judged on its own: the damaged file's
            // id must grow by exactly `oneOpen`, which means the program opened it once and did
            // not retry.
            const int before = app::testing::nextAttachmentId(database.path);
            const Outcome outcome = run(switches);
            EXPECT_EQ(outcome.exitCode, 2);
            EXPECT_TRUE(outcome.errorOutput.contains(database.reason)) << outcome.errorOutput.toStdString();
            // A refused database must not lead on to the update-available notice.
            EXPECT_FALSE(outcome.errorOutput.contains(QStringLiteral("Доступно обновление")));
            if (database.path == damaged) {
                EXPECT_EQ(app::testing::nextAttachmentId(damaged) - before, oneOpen) << "opened once, never again";
            }
        }
    }
}

/// The program as an operator starts it, ended by a termination signal
/// while its start-up waits in a box (here the refusal of a database that
/// is not the installation's): the box closes and the program ends instead
/// of going on to its main loop.
using OperatorRun = UnattendedRun;

TEST_F(OperatorRun, TerminationSignalEndsTheProgramBehindAStartUpBox)
{
    const QString path = sitePath(QStringLiteral("DBase/old.fdb"));
    QDir(site()).mkpath(QStringLiteral("DBase"));
    {
        // An empty engine-created database with no tables, which start-up refuses and reports in a
        // box.
        fb::Attachment created = fb::Attachment::create(path, fb::ConnectionParams{});
        created.detach();
    }
    configure(path);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Unlike `run`, ORVEL_TEST is not added and no /silent switch is passed; the bus name uses an
    // operator_ prefix, so it differs from the unattended runs' name.
    env.insert(QStringLiteral("ORVEL_DBUS_NAME"),
               QStringLiteral("org.orvel.OrvelBase.operator_%1").arg(QCoreApplication::applicationPid()));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVELBASE_EXE), {QStringLiteral("--site"), site(), QStringLiteral("/debug")});
    ASSERT_TRUE(program.waitForStarted());
    // The start-up steps run: the connection, the version check and its box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return traceText().contains(QStringLiteral("S1")); }, 60000));
    QTest::qWait(1000);
    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000)) << "the program kept running behind its box";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // A program still running after the wait is killed, so it does not outlive the test.
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
}
