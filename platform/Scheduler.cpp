/*
 * Keeps the workstation's scheduled starts in the user's crontab by running the crontab program
 * twice: "-l" reads the table and "-" installs a new one from standard input. mergeTable builds
 * that table by replacing each line whose trailing "# tag" comment matches a task with a line from
 * cronLine, which quotes paths with shellQuoted. The constructor alone decides whether anything
 * runs, from the explicit command, ORVEL_CRONTAB and ORVEL_TEST.
 */
#include "platform/Scheduler.h"

#include "platform/ProcessRunner.h"

#include <QRegularExpression>

namespace platform {
namespace {

// Single quotes for the shell that cron starts; "%" is cron's own line
// break and must be escaped even inside quotes.
QString shellQuoted(const QString& text)
{
    // Example: "it's 50%" becomes 'it'\''s 50\%': each single quote ends the quoted part, adds an
    // escaped quote and opens a new quoted part.
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    quoted.replace(u'%', QStringLiteral("\\%"));
    return u'\'' + quoted + u'\'';
}

bool carriesTag(const QString& line, const QString& tag)
{
    // The tag is regex-escaped and must be the last thing on the line, after "#" and optional
    // blanks, so "# orvelbase_d" matches while "# orvelbase_dd" or a tag in mid-line does not.
    const QRegularExpression re(QStringLiteral("#\\s*%1\\s*$").arg(QRegularExpression::escape(tag)));
    return re.match(line).hasMatch();
}

bool isOneLine(const QString& text)
{
    return !text.contains(u'\n') && !text.contains(u'\r');
}

} // namespace

CrontabScheduler::CrontabScheduler(QString crontabCommand)
    : m_command(std::move(crontabCommand))
{
    // An explicit command or ORVEL_CRONTAB keeps the scheduler enabled even under ORVEL_TEST=1;
    // only the default "crontab" is switched off there.
    if (m_command.isEmpty())
        m_command = qEnvironmentVariable("ORVEL_CRONTAB");
    if (m_command.isEmpty()) {
        m_command = QStringLiteral("crontab");
        // Tests never touch the crontab of the user who runs them.
        m_enabled = qEnvironmentVariable("ORVEL_TEST") != u"1";
    }
}

QList<ScheduledTask> CrontabScheduler::standardTasks()
{
    return {
        {QStringLiteral("orvelbase_d"), QStringLiteral("0 5 * * *"),
         {QStringLiteral("/backup_l"), QStringLiteral("/silent")}},
        {QStringLiteral("orvelbase_w"), QStringLiteral("30 5 * * 1"),
         {QStringLiteral("/backup_ce"), QStringLiteral("/silent")}},
    };
}

QString CrontabScheduler::cronLine(const ScheduledTask& task, const QString& programPath,
                                   const QString& siteFolder)
{
    // Example: orvelbase_d with program /opt/orvel/orvel and site /srv/site gives 0 5 * * *
    // ORVEL_SITE='/srv/site' '/opt/orvel/orvel' /backup_l /silent # orvelbase_d; the switches are
    // appended unquoted.
    QString line = task.schedule + u' ';
    if (!siteFolder.isEmpty())
        line += QStringLiteral("ORVEL_SITE=") + shellQuoted(siteFolder) + u' ';
    line += shellQuoted(programPath);
    for (const QString& s : task.switches)
        line += u' ' + s;
    return line + QStringLiteral(" # ") + task.tag;
}

QString CrontabScheduler::mergeTable(const QString& table, const QList<ScheduledTask>& tasks,
                                     const QString& programPath, const QString& siteFolder)
{
    QStringList lines = table.split(u'\n');
    // A table ending in a line break splits into a last empty element, which is dropped so the
    // join below adds no blank line; an empty table becomes no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const ScheduledTask& task : tasks) {
        // Every earlier line with this tag is removed, duplicates included, before exactly one new
        // line is appended, so registering again leaves one line per tag.
        lines.removeIf([&](const QString& line) { return carriesTag(line, task.tag); });
        lines << cronLine(task, programPath, siteFolder);
    }
    // The result always ends with a line break, so the last entry is a complete line.
    return lines.join(u'\n') + u'\n';
}

CrontabScheduler::Result CrontabScheduler::registerTasks(const QList<ScheduledTask>& tasks,
                                                         const QString& programPath,
                                                         const QString& siteFolder) const
{
    if (!m_enabled)
        return {false, QStringLiteral("Расписание не изменяется при тестовом запуске")};
    // A line break in either path would split the entry into extra crontab lines, so such paths
    // are refused before anything is read.
    if (programPath.isEmpty() || !isOneLine(programPath) || !isOneLine(siteFolder))
        return {false, QStringLiteral("Недопустимый путь программы для расписания")};

    const ProcessResult current = runAndWait(m_command, {QStringLiteral("-l")});
    QString table;
    if (current.ok()) {
        table = QString::fromUtf8(current.output);
    } else if (!(current.exitedNormally && current.errorOutput.contains("no crontab"))) {
        const QString why = current.errorText.isEmpty() ? QString::fromUtf8(current.errorOutput).trimmed()
                                                        : current.errorText;
        return {false, QStringLiteral("Не удалось прочитать расписание: ") + why};
    }

    ProcessOptions options;
    options.input = mergeTable(table, tasks, programPath, siteFolder).toUtf8();
    const ProcessResult written = runAndWait(m_command, {QStringLiteral("-")}, options);
    if (!written.ok()) {
        const QString why = written.errorText.isEmpty() ? QString::fromUtf8(written.errorOutput).trimmed()
                                                        : written.errorText;
        return {false, QStringLiteral("Не удалось записать расписание: ") + why};
    }
    return {true, {}};
}

CrontabScheduler::Result CrontabScheduler::registerStandardTasks(const QString& programPath,
                                                                 const QString& siteFolder) const
{
    return registerTasks(standardTasks(), programPath, siteFolder);
}

} // namespace platform
