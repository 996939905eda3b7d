#include "AppFixture.h"

#include "app/settings/ConfigReader.h"
#include "fb/Attachment.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace {
const QString kPassword = QStringLiteral("Qw8-parol-5519");
}

/// The real program started as the scheduler starts it.
class UnattendedRun : public AppFixture {
protected:
    /// Settings of the default connection with a user and password of its own.
    void configure(const QString& dbPath)
    {
        writeSettings(dbPath);
        settings::TConfigReader config(sitePath(QStringLiteral("settings/database.ini")));
        config.set(settings::keys::db_user, QStringLiteral("SYSDBA"));
        config.setDbPassword(kPassword);
    }

    struct Outcome {
        int exitCode = -1;
        QString errorOutput;
    };

    Outcome run(const QStringList& switches)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVEL_TEST"), QStringLiteral("1"));
        env.insert(QStringLiteral("ORVEL_DBUS_NAME"),
                   QStringLiteral("org.orvel.OrvelBase.unattended_%1").arg(QCoreApplication::applicationPid()));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ORVELBASE_EXE), QStringList{QStringLiteral("--site"), site()} + switches);
        EXPECT_TRUE(program.waitForStarted());
        // Never a modal box: the run ends by itself.
        EXPECT_TRUE(program.waitForFinished(120000)) << "the unattended run did not end";
        Outcome outcome;
        if (program.exitStatus() == QProcess::NormalExit)
            outcome.exitCode = program.exitCode();
        outcome.errorOutput = QString::fromUtf8(program.readAllStandardError());
        return outcome;
    }
};

TEST_F(UnattendedRun, MissingDatabaseEndsWithFailure)
{
    const QString missing = sitePath(QStringLiteral("DBase/missing.fdb"));
    configure(missing);
    const QStringList runs[] = {
        {QStringLiteral("/backup_l"), QStringLiteral("/silent")},
        {QStringLiteral("/backup_ce"), QStringLiteral("/silent")},
        {QStringLiteral("/auto"), QStringLiteral("cm"), QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("out.csv")},
    };
    for (const QStringList& switches : runs) {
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
    // A real database the program can open on its own (nothing else holds it).
    const QString path = sitePath(QStringLiteral("DBase/site.fdb"));
    QDir(site()).mkpath(QStringLiteral("DBase"));
    {
        fb::Attachment created = fb::Attachment::create(path, fb::ConnectionParams{});
        created.detach();
    }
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

/// The program as an operator starts it, ended by a termination signal
/// while its start-up waits in a box (here the offer to update a database
/// of an old version): the box closes and the program ends instead of
/// going on to its main loop.
using OperatorRun = UnattendedRun;

TEST_F(OperatorRun, TerminationSignalEndsTheProgramBehindAStartUpBox)
{
    const QString path = sitePath(QStringLiteral("DBase/old.fdb"));
    QDir(site()).mkpath(QStringLiteral("DBase"));
    {
        fb::Attachment created = fb::Attachment::create(path, fb::ConnectionParams{});
        created.detach();
    }
    configure(path);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
}
