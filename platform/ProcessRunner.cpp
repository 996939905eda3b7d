/*
 * Starts child programs and finds running ones by reading /proc. prepare gives runAndWait and
 * runDetached the same program, argument list, environment with the caller's additions, working
 * folder and a cleared signal mask in the child. runAndWait then connects files or pipes to
 * standard input and output, waits, and turns the outcome into a ProcessResult whose ok() is false
 * after any start failure, crash or kill. findProcesses reduces every candidate name with
 * comparable, so a bare name, a full path and a Windows name with ".exe" all compare equal;
 * isProcessRunning only asks whether that list is empty.
 */
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#include <csignal>
#include <pthread.h>

namespace platform {

// Runs in the child between fork and exec (see prepare): an empty set passed with SIG_SETMASK
// unblocks every signal, whatever the starting thread had blocked.
void unblockSignals()
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

namespace {

void prepare(QProcess& process, const QString& program, const QStringList& arguments,
             const ProcessOptions& options)
{
    process.setProgram(program);
    process.setArguments(arguments);
    // The workstation takes its termination signals on the main thread and
    // keeps them blocked elsewhere; a child must not inherit that mask.
    process.setChildProcessModifier(unblockSignals);
    // An empty map leaves QProcess's default, the inherited environment; otherwise the whole
    // system environment is copied and each key of the map is inserted, so a map entry replaces an
    // inherited variable of the same name.
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
    }
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
}

QString startFailure(const QString& program, const QString& reason)
{
    return QStringLiteral("Не удалось запустить программу \"%1\": %2").arg(program, reason);
}

// The name a process is known by: file name only, without ".exe", so that
// "C:\LORIX\lorixlogger.exe", "lorixlogger.EXE" and "lorixlogger" meet.
QString comparable(QString name)
{
    name = name.trimmed();
    // The /proc/<pid>/exe link of a program whose file was removed ends in " (deleted)", which is
    // ten characters; they are dropped so that the name still matches.
    if (name.endsWith(QStringLiteral(" (deleted)")))
        name.chop(10);
    // The last separator of either kind: "C:\LORIX\lorixlogger.exe" is cut after the backslash;
    // with neither, both lastIndexOf calls give -1 and mid(0) keeps the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(cut + 1);
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name.toCaseFolded();
}

QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes are read; a file that cannot be opened gives an empty string, and
    // findProcesses never compares an empty string.
    return QString::fromLocal8Bit(file.read(4096));
}

} // namespace

ProcessResult runAndWait(const QString& program, const QStringList& arguments,
                         const ProcessOptions& options)
{
    ProcessResult result;
    QProcess process;
    prepare(process, program, arguments, options);
    if (!options.outputFile.isEmpty()) {
        // The file is created or emptied here with owner-only permissions and closed; QProcess's
        // later Truncate open of an existing file keeps those permissions, so the child writes
        // into a file others cannot read.
        QFile file(options.outputFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            result.errorText = startFailure(program, QStringLiteral("файл %1: %2")
                                                         .arg(options.outputFile, file.errorString()));
            return result;
        }
        file.close();
        process.setStandardOutputFile(options.outputFile, QIODevice::Truncate);
        // While output goes to the file, standard error stays a separate pipe and is read below.
        process.setProcessChannelMode(QProcess::SeparateChannels);
    } else {
        process.setProcessChannelMode(options.mergeOutput ? QProcess::MergedChannels
                                                          : QProcess::SeparateChannels);
    }
    if (!options.inputFile.isEmpty())
        process.setStandardInputFile(options.inputFile);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        result.errorText = startFailure(program, process.errorString());
        return result;
    }
    result.started = true;
    // Inline input is written only when no input file was set; closing the write channel then
    // gives the child end-of-file, so a program that reads until EOF does not wait forever.
    if (!options.input.isEmpty() && options.inputFile.isEmpty())
        process.write(options.input);
    process.closeWriteChannel();
    // At the limit the child is killed and then reaped with an unlimited wait, so whatever it
    // wrote before is still collected; the result stays not ok because exitedNormally remains
    // false.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        result.output = process.readAllStandardOutput();
        if (!options.mergeOutput)
            result.errorOutput = process.readAllStandardError();
        else if (!options.outputFile.isEmpty())
            result.output = process.readAllStandardError();
        result.errorText =
            QStringLiteral("Программа \"%1\" не завершилась за отведённое время (%2 с) и остановлена")
                .arg(program)
                .arg(options.timeoutMs / 1000);
        return result;
    }
    result.output = process.readAllStandardOutput();
    if (!options.mergeOutput)
        result.errorOutput = process.readAllStandardError();
    else if (!options.outputFile.isEmpty())
        result.output = process.readAllStandardError();
    // A crash leaves exitedNormally false and exitCode -1, so ok() is false whatever exit code the
    // crash left behind.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.errorText = QStringLiteral("Программа \"%1\" завершилась аварийно").arg(program);
        return result;
    }
    result.exitedNormally = true;
    result.exitCode = process.exitCode();
    return result;
}

bool runDetached(const QString& program, const QStringList& arguments,
                 const ProcessOptions& options, qint64* pid, QString* error)
{
    QProcess process;
    prepare(process, program, arguments, options);
    // A detached child reads the null device, not the workstation's own standard input; pid is
    // filled only when the caller passes one.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached(pid))
        return true;
    if (error)
        *error = startFailure(program, process.errorString());
    return false;
}

QList<qint64> findProcesses(const QString& name)
{
    const QString wanted = comparable(name);
    QList<qint64> found;
    if (wanted.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // Only numeric entries of /proc are processes; entries such as "self" fail the conversion
        // and are skipped.
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        const QString exe = QFile::symLinkTarget(base + QStringLiteral("/exe"));
        QString argv0 = readSmallFile(base + QStringLiteral("/cmdline"));
        // cmdline holds the arguments separated by NUL characters, and the text before the first
        // NUL is argv[0]; with no NUL, indexOf gives -1 and left(-1) keeps the whole text.
        argv0 = argv0.left(argv0.indexOf(QChar(0)));
        const QString comm = readSmallFile(base + QStringLiteral("/comm"));
        // Any one of the three names is enough for a match; an empty one, from an unreadable link
        // or file, is never compared.
        if ((!exe.isEmpty() && comparable(exe) == wanted)
            || (!argv0.isEmpty() && comparable(argv0) == wanted)
            || (!comm.isEmpty() && comparable(comm) == wanted))
            found << pid;
    }
    return found;
}

bool isProcessRunning(const QString& name)
{
    return !findProcesses(name).isEmpty();
}

} // namespace platform
