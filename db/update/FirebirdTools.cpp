/*
 * Runs isql, gbak and gfix as child processes for the update and gathers their merged output. The
 * argument builders put kPasswordMark where the password file goes. run() then either writes the
 * password to a temporary file and swaps in its path, or removes the option and the mark together
 * when there is no password. run() also adds ISC_USER to the environment, decodes the output from
 * CP1251 and supplies a message when a failing tool printed nothing. validate, hold and release
 * reinterpret particular tool outcomes as success or failure.
 */
#include "db/update/FirebirdTools.h"

#include "db/update/Location.h"
#include "platform/Cp1251.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace db::update {

namespace {

// Marks the place of the password file's path; run() fills it in or deletes it together with the
// option before it.
const QString kPasswordMark = QStringLiteral("<password file>");

// Adds the option pair only for a non-empty file, so the public builders called with the default
// empty argument show no password option at all.
QStringList withPassword(QStringList arguments, const QString& option, const QString& passwordFile)
{
    if (!passwordFile.isEmpty())
        arguments << option << passwordFile;
    return arguments;
}

} // namespace

// outputFile receives the child's stdout (gbak's backup stream); inputFile feeds its stdin
// (restore).
struct FirebirdTools::Run {
    int timeoutMs = -1;
    QString outputFile;
    QString inputFile;
};

FirebirdTools::FirebirdTools(QString location, fb::ConnectionParams params, Programs programs)
    : m_location(std::move(location)), m_params(std::move(params)), m_programs(std::move(programs))
{
}

FirebirdTools::FirebirdTools(QString location, fb::ConnectionParams params)
    : FirebirdTools(std::move(location), std::move(params), Programs{})
{
}

// A name containing '/' is checked as a path, while any other name is searched for on PATH. Tools
// are checked in the order isql, gbak, gfix; the first missing one is reported, and an empty
// string means all were found.
QString FirebirdTools::missingTool()
{
    for (const QString& program : {m_programs.isql, m_programs.gbak, m_programs.gfix}) {
        const bool found = program.contains(u'/')
                               ? QFileInfo::exists(program)
                               : !QStandardPaths::findExecutable(program).isEmpty();
        if (!found)
            return QStringLiteral("Не найдена программа %1 (пакет firebird3.0-utils).\r\n"
                                  "(Не найдена СУБД Firebird)")
                .arg(program);
    }
    return {};
}

// The database location always comes last, after the password option.
QStringList FirebirdTools::scriptArguments(const QString& scriptFile, const QString& passwordFile) const
{
    return withPassword({QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-m"),
                         QStringLiteral("-m2"), QStringLiteral("-ch"), QStringLiteral("WIN1251"),
                         QStringLiteral("-i"), scriptFile},
                        QStringLiteral("-fetch_password"), passwordFile)
           << m_location;
}

// With a host, gbak goes through that server's service manager and is given only the path. For
// "srv:/data/a.fdb" the list is -b -se srv:service_mgr /data/a.fdb stdout. A "host/port" host
// keeps its "/port" in the service string.
QStringList FirebirdTools::backupArguments(const QString& passwordFile) const
{
    const DatabaseLocation where = splitLocation(m_location);
    QStringList arguments{QStringLiteral("-b")};
    if (!where.host.isEmpty())
        arguments << QStringLiteral("-se") << where.host + QStringLiteral(":service_mgr");
    return withPassword(arguments, QStringLiteral("-fetch_password"), passwordFile)
           << where.path << QStringLiteral("stdout");
}

// Same shape as the backup list, but the operands are reversed: stdin first, then the target path.
QStringList FirebirdTools::restoreArguments(const QString& passwordFile) const
{
    const DatabaseLocation where = splitLocation(m_location);
    QStringList arguments{QStringLiteral("-rep")};
    if (!where.host.isEmpty())
        arguments << QStringLiteral("-se") << where.host + QStringLiteral(":service_mgr");
    return withPassword(arguments, QStringLiteral("-fetch_password"), passwordFile)
           << QStringLiteral("stdin") << where.path;
}

// Only the user is put here; the password never goes into the environment.
QMap<QString, QString> FirebirdTools::environment() const
{
    QMap<QString, QString> env;
    if (!m_params.user.isEmpty())
        env.insert(QStringLiteral("ISC_USER"), m_params.user);
    return env;
}

ToolResult FirebirdTools::run(const QString& program, QStringList arguments, const Run& how)
{
    ToolResult result;
    // The password file lives as long as the tool runs.
    QTemporaryFile passwordFile;
    if (!m_params.password.isEmpty()) {
        if (!passwordFile.open()
            || passwordFile.write(m_params.password.toLocal8Bit() + '\n') < 0
            || !passwordFile.flush()) {
            result.output = QStringLiteral("Не удалось передать пароль программе %1").arg(program);
            return result;
        }
        // Replaces the mark inside every argument that contains it.
        arguments.replaceInStrings(kPasswordMark, passwordFile.fileName());
    } else {
        // The option always sits just before the mark, so at is at least 1. For [-b,
        // -fetch_password, mark, path, stdout], at is 2 and indexes 1 and 2 are removed.
        const qsizetype at = arguments.indexOf(kPasswordMark);
        if (at > 0)
            arguments.remove(at - 1, 2);
    }

    platform::ProcessOptions options;
    options.environment = environment();
    options.mergeOutput = true;
    options.timeoutMs = how.timeoutMs;
    options.outputFile = how.outputFile;
    options.inputFile = how.inputFile;
    // Blocks until the tool exits or its time limit ends it.
    const platform::ProcessResult process = platform::runAndWait(program, arguments, options);
    result.ok = process.ok();
    result.exitCode = process.exitCode;
    // The tools speak in the connection's code page.
    result.output = platform::cp1251::decode(process.output);
    // A process-level error text, such as one for a start failure, goes first so that it heads the
    // output.
    if (!process.errorText.isEmpty())
        result.output = process.errorText + QStringLiteral("\r\n") + result.output;
    else if (!result.ok && result.output.trimmed().isEmpty())
        result.output = QStringLiteral("Программа %1 завершилась с кодом %2")
                            .arg(program)
                            .arg(process.exitCode);
    return result;
}

ToolResult FirebirdTools::runScript(const QString& scriptFile)
{
    // Scripts use the shorter script time limit; backup, restore and validation use the longer
    // one.
    return run(m_programs.isql, scriptArguments(scriptFile, kPasswordMark),
               {m_programs.scriptTimeoutMs, QString(), QString()});
}

ToolResult FirebirdTools::backup(const QString& backupFile)
{
    return run(m_programs.gbak, backupArguments(kPasswordMark),
               {m_programs.backupTimeoutMs, backupFile, QString()});
}

ToolResult FirebirdTools::restore(const QString& backupFile)
{
    // A missing file returns the message without ever starting gbak.
    if (!QFileInfo(backupFile).isFile()) {
        ToolResult missing;
        missing.output = QStringLiteral("Файл резервной копии не найден: ") + backupFile;
        return missing;
    }
    return run(m_programs.gbak, restoreArguments(kPasswordMark),
               {m_programs.backupTimeoutMs, QString(), backupFile});
}

ToolResult FirebirdTools::validate()
{
    ToolResult result = run(m_programs.gfix,
                            withPassword({QStringLiteral("-v"), QStringLiteral("-full"),
                                          QStringLiteral("-n")},
                                         QStringLiteral("-fetch_password"), kPasswordMark)
                                << m_location,
                            {m_programs.backupTimeoutMs, QString(), QString()});
    // gfix says nothing about a sound database; anything it reports is damage.
    if (result.ok && !result.output.trimmed().isEmpty())
        result.ok = false;
    return result;
}

namespace {

// gfix refuses to shut down a database in the mode it is in already, and to
// bring one online that is online.
bool alreadyThere(const ToolResult& result)
{
    // The match is a case-insensitive substring search over the whole merged output.
    return result.output.contains(QStringLiteral("shutdown mode is invalid"), Qt::CaseInsensitive);
}

} // namespace

ToolResult FirebirdTools::hold()
{
    ToolResult result = run(m_programs.gfix,
                            withPassword({QStringLiteral("-shut"), QStringLiteral("single"),
                                          QStringLiteral("-attach"), QStringLiteral("5")},
                                         QStringLiteral("-fetch_password"), kPasswordMark)
                                << m_location,
                            {m_programs.scriptTimeoutMs, QString(), QString()});
    // A refusal because the database is already shut down counts as held, which lets an
    // interrupted run hold the database again.
    if (!result.ok && alreadyThere(result))
        result.ok = true;
    return result;
}

ToolResult FirebirdTools::release()
{
    ToolResult result = run(m_programs.gfix,
                            withPassword({QStringLiteral("-online")}, QStringLiteral("-fetch_password"),
                                         kPasswordMark)
                                << m_location,
                            {m_programs.scriptTimeoutMs, QString(), QString()});
    // The same text from -online means the database was already online, which counts as released.
    if (!result.ok && alreadyThere(result))
        result.ok = true;
    return result;
}

} // namespace db::update
