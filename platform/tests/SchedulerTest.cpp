/*
 * Checks CrontabScheduler against a shell script that keeps the crontab table in a file in the
 * test's temporary folder. registerStandardTasks reads the table, drops the lines tagged as its
 * own tasks, appends the two standard lines and writes the table back. The tests check the exact
 * table text, that other lines survive, that a failed write is reported and that a task line
 * survives the shell.
 */
#include "platform/Scheduler.h"

#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace platform;

namespace {

// A stand-in for crontab(1) that keeps the table in a file beside it:
// "-l" prints it (or says there is none), "-" replaces it from stdin.
class FakeCrontab : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString script = dir.filePath("crontab");
    QString table = dir.filePath("table");

    void SetUp() override { install("0"); }

    // writeExitCode is pasted into the script as shell text. With a nonzero code, the new table
    // stays in "table.new" and the old file is kept, so a failed write leaves the table unchanged.
    void install(const char* writeExitCode)
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n"
                               "t='%1'\n"
                               "case \"$1\" in\n"
                               "  -l) [ -f \"$t\" ] || { echo 'no crontab for tester' >&2; exit 1; }; cat \"$t\" ;;\n"
                               "  -) cat > \"$t.new\"; [ %2 = 0 ] && mv \"$t.new\" \"$t\"; exit %2 ;;\n"
                               "  *) exit 2 ;;\n"
                               "esac\n")
                    .arg(table, QString::fromLatin1(writeExitCode))
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void setTable(const QByteArray& text)
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString tableText() const
    {
        QFile f(table);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

const QString kProgram = QStringLiteral("/opt/orvel/orvelbase");

} // namespace

TEST_F(FakeCrontab, RegistersBothTasksInAnEmptyTable)
{
    // With no table at all ("-l" exits 1), registration still succeeds. It writes a daily 05:00
    // line and a Monday 05:30 line, with the program path in single quotes.
    const auto result = CrontabScheduler(script).registerStandardTasks(kProgram);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(tableText(), "0 5 * * * '/opt/orvel/orvelbase' /backup_l /silent # orvelbase_d\n"
                           "30 5 * * 1 '/opt/orvel/orvelbase' /backup_ce /silent # orvelbase_w\n");
}

TEST_F(FakeCrontab, ReplacesItsOwnLinesAndKeepsEveryOtherLine)
{
    setTable("# m h dom mon dow command\n"
             "MAILTO=ops\n"
             "0 5 * * * '/old/place/orvelbase' /backup_l /silent # orvelbase_d\n"
             "15 1 * * * /usr/bin/other-job # orvelbase_dx\n"
             "\n"
             "*/5 * * * * /usr/bin/poll");
    CrontabScheduler scheduler(script);
    ASSERT_TRUE(scheduler.registerStandardTasks(kProgram).ok);
    // Registering twice gives the same table, not duplicate lines.
    ASSERT_TRUE(scheduler.registerStandardTasks(kProgram).ok);
    // Only lines tagged exactly "# orvelbase_d" or "# orvelbase_w" are replaced; "# orvelbase_dx"
    // is kept. Other lines keep their order, and the last one gains a line end before the new
    // lines.
    EXPECT_EQ(tableText(), "# m h dom mon dow command\n"
                           "MAILTO=ops\n"
                           "15 1 * * * /usr/bin/other-job # orvelbase_dx\n"
                           "\n"
                           "*/5 * * * * /usr/bin/poll\n"
                           "0 5 * * * '/opt/orvel/orvelbase' /backup_l /silent # orvelbase_d\n"
                           "30 5 * * 1 '/opt/orvel/orvelbase' /backup_ce /silent # orvelbase_w\n");
}

TEST_F(FakeCrontab, AFailedWriteIsNotReportedAsRegistered)
{
    // The script now exits 1 on write, so the result must be a failure with a message, and the
    // table must be unchanged.
    install("1");
    setTable("*/5 * * * * /usr/bin/poll\n");
    const auto result = CrontabScheduler(script).registerStandardTasks(kProgram);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(tableText(), "*/5 * * * * /usr/bin/poll\n");

    EXPECT_FALSE(CrontabScheduler(dir.filePath("missing-crontab")).registerStandardTasks(kProgram).ok);
}

TEST(Scheduler, TestsNeverTouchTheRealCrontab)
{
    // The test relies on ORVEL_TEST=1 being set. With ORVEL_CRONTAB unset, the default scheduler
    // is disabled and registration fails.
    ASSERT_EQ(qEnvironmentVariable("ORVEL_TEST"), "1");
    qunsetenv("ORVEL_CRONTAB");
    const CrontabScheduler scheduler;
    EXPECT_FALSE(scheduler.isEnabled());
    EXPECT_FALSE(scheduler.registerStandardTasks(kProgram).ok);
}

// The command part of a line, run by the shell as cron would run it, must
// start the program with the switches as its first parameters.
TEST(Scheduler, TheLineSurvivesTheShellWithOddPaths)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("it's my prog");
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script prints ORVEL_SITE and then each argument, each followed by '|'.
    f.write("#!/bin/sh\nprintf '%s|' \"$ORVEL_SITE\" \"$@\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const ScheduledTask task = CrontabScheduler::standardTasks().at(1);
    const QString line = CrontabScheduler::cronLine(task, program, "/srv/site o'k");
    EXPECT_TRUE(line.startsWith("30 5 * * 1 "));
    EXPECT_TRUE(line.endsWith(" # orvelbase_w"));
    // Everything after the five time fields is the command; the trailing "# orvelbase_w" is a
    // shell comment and is ignored.
    const QString command = line.section(u' ', 5);
    const ProcessResult r = runAndWait("sh", {"-c", command});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.output), "/srv/site o'k|/backup_ce|/silent|");

    // A '%' in a crontab command would end the command, so it is escaped with a backslash inside
    // the quotes.
    EXPECT_TRUE(CrontabScheduler::cronLine(task, "/a/100%", {}).contains("'/a/100\\%'"));
}
