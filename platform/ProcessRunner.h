#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {

/// How a child process is started. Programs always get an argument list,
/// never a shell command line.
struct ProcessOptions {
    /// Added to (or replacing in) the inherited environment. This is how
    /// secrets travel (ISC_USER, ISC_PASSWORD): never on the command line,
    /// never in a log. The runner never writes environment values anywhere.
    QMap<QString, QString> environment;
    /// Empty: the current folder.
    QString workingDirectory;
    /// Written to the child's standard input, which is then closed.
    QByteArray input;
    /// Standard error goes into `output` as well.
    bool mergeOutput = false;
    /// Milliseconds to wait; -1 waits without limit. A child that outlives
    /// the limit is killed and the run counts as failed.
    int timeoutMs = -1;
    /// When set, standard output goes into this file instead of `output`:
    /// created (or emptied) readable and writable by its owner only before
    /// the child starts, so that what the child writes (a backup) is never
    /// readable by others, not even for a moment.
    QString outputFile;
    /// When set, the child reads its standard input from this file (and
    /// `input` is ignored).
    QString inputFile;
};

/// The outcome of a run. A program that could not be started, crashed or
/// was killed never reads as exit code 0.
struct ProcessResult {
    bool started = false;
    bool exitedNormally = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errorOutput;
    /// Why it failed, in Russian, for the error box (empty on a normal exit).
    QString errorText;

    bool ok() const { return started && exitedNormally && exitCode == 0; }
};

/// Runs `program` with `arguments`, waits for it to end and answers its exit
/// code and output. The program is looked up on PATH when it has no "/".
ProcessResult runAndWait(const QString& program, const QStringList& arguments,
                         const ProcessOptions& options = {});

/// Starts `program` and does not wait. Answers false (with `error`) when it
/// cannot be started.
bool runDetached(const QString& program, const QStringList& arguments,
                 const ProcessOptions& options = {}, qint64* pid = nullptr,
                 QString* error = nullptr);

/// Is a process with this executable running? `name` is a bare file name or
/// a full path, with or without ".exe"; the comparison ignores case and is
/// made against each process's executable, its first argument and its
/// kernel name.
bool isProcessRunning(const QString& name);

/// The ids of the processes isProcessRunning would find.
QList<qint64> findProcesses(const QString& name);

/// Clears the calling thread's signal mask. Every child we start runs it
/// between fork and exec, so blocked termination signals of the workstation
/// never reach a tool such as isql-fb or gbak.
void unblockSignals();

} // namespace platform
