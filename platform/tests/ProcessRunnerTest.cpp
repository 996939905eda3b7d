/*
 * Checks running programs with runAndWait and runDetached, and finding running programs by
 * executable name. Arguments go to the program as a list, never through a shell. A result reports
 * whether the program started and exited normally, its exit code, its separate or merged output
 * and error text. ok() is false for a nonzero exit, a crash, a timeout or a missing program.
 */
#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace platform;

TEST(ProcessRunner, AnswersTheExitCodeAndOutput)
{
    // An exit code of 3 is a normal exit but not ok.
    const ProcessResult r = runAndWait("sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.exitedNormally);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.output, QByteArray("out\n"));
    EXPECT_EQ(r.errorOutput, QByteArray("err\n"));

    ProcessOptions merge;
    merge.mergeOutput = true;
    // With mergeOutput, standard error joins output in the order written.
    const ProcessResult merged = runAndWait("sh", {"-c", "echo a; echo b >&2"}, merge);
    EXPECT_TRUE(merged.ok());
    EXPECT_EQ(merged.output, QByteArray("a\nb\n"));
}

TEST(ProcessRunner, ArgumentsAreNeverShellText)
{
    const QString tricky = QStringLiteral("a b; rm -rf / $(x) 'q' \"d\"");
    // printf "%s" prints its argument unchanged, so equal text shows no shell split or expanded
    // it.
    const ProcessResult r = runAndWait("printf", {"%s", tricky});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(QString::fromUtf8(r.output), tricky);
}

TEST(ProcessRunner, AMissingProgramIsAnErrorNotSuccess)
{
    // A program that cannot start leaves started false and exitCode nonzero, so a caller that
    // checks only the code still sees a failure; errorText names the program.
    const ProcessResult r = runAndWait("/nonexistent/orvel-tool", {"x"});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.errorText.contains("/nonexistent/orvel-tool"));

    QString error;
    EXPECT_FALSE(runDetached("/nonexistent/orvel-tool", {}, {}, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProcessRunner, SecretsTravelInTheEnvironmentAndInputOnStdin)
{
    ProcessOptions options;
    // Values reach the child as environment variables and as standard input, not on its command
    // line.
    options.environment = {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", "s3cret pass"}};
    options.input = "from stdin";
    const ProcessResult r =
        runAndWait("sh", {"-c", "printf '%s|%s|' \"$ISC_USER\" \"$ISC_PASSWORD\"; cat"}, options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.output, QByteArray("SYSDBA|s3cret pass|from stdin"));
}

TEST(ProcessRunner, ACrashOrTimeoutIsNotSuccess)
{
    // The shell kills itself with a signal, so exitedNormally is false.
    const ProcessResult crashed = runAndWait("sh", {"-c", "kill -9 $$"});
    EXPECT_TRUE(crashed.started);
    EXPECT_FALSE(crashed.exitedNormally);
    EXPECT_FALSE(crashed.ok());

    ProcessOptions shortWait;
    shortWait.timeoutMs = 100;
    // After the 100 ms timeout the run is not ok and the error text explains why.
    const ProcessResult late = runAndWait("sleep", {"30"}, shortWait);
    EXPECT_FALSE(late.ok());
    EXPECT_FALSE(late.errorText.isEmpty());
}

TEST(ProcessRunner, DetachedRunsInItsFolder)
{
    QTemporaryDir dir;
    qint64 pid = 0;
    ProcessOptions options;
    options.workingDirectory = dir.path();
    ASSERT_TRUE(runDetached("sh", {"-c", "echo done > marker.txt"}, options, &pid));
    EXPECT_GT(pid, 0);
    const QString marker = dir.filePath("marker.txt");
    // runDetached returns at once, so the marker is polled for up to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && !QFile::exists(marker); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(ProcessLookUp, FindsAProcessByAnySpellingOfItsExecutable)
{
    QProcess sleeper;
    sleeper.start("sleep", {"60"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 pid = sleeper.processId();
    // A match uses the base name, ignores case and an optional ".exe", and allows either kind of
    // folder separator.
    for (const char* name : {"sleep", "SLEEP", "sleep.exe", "Sleep.EXE", "/usr/bin/sleep",
                             "C:\\Program Files\\bin\\sleep.exe"})
        EXPECT_TRUE(findProcesses(name).contains(pid)) << name;
    // Prefixes, longer names, a partial extension and an empty name do not match.
    for (const char* name : {"slee", "sleeper", "sleep.ex", ""})
        EXPECT_FALSE(findProcesses(name).contains(pid)) << name;
    EXPECT_TRUE(isProcessRunning("sleep.exe"));
    sleeper.kill();
    sleeper.waitForFinished();
    // After kill and wait, the pid is no longer listed.
    EXPECT_FALSE(findProcesses("sleep").contains(pid));
}

// A backup streamed into a file: the file is the owner's alone from its first
// byte (even over an older, world-readable one), the messages stay readable.
TEST(ProcessRunner, OutputFileIsOwnerOnlyAndInputComesFromAFile)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("backup.fbk");
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older, longer content");
        // The old file is longer and readable by others, so the test shows it is truncated and its
        // mode is tightened.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    const QString in = dir.filePath("in.txt");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data\n");
    }
    ProcessOptions options;
    options.outputFile = out;
    options.inputFile = in;
    options.mergeOutput = true;
    const ProcessResult r = runAndWait("sh", {"-c", "cat; echo note >&2"}, options);
    EXPECT_TRUE(r.ok()) << r.errorText.toStdString();
    // Standard output goes to the file while merged standard error stays in r.output.
    EXPECT_EQ(r.output, QByteArray("note\n"));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("data\n"));
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup
                                       | QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}
