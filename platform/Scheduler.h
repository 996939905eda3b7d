#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

/// One scheduled start of the workstation: a cron schedule and the switches
/// it starts the program with, kept as one line of the user's crontab that
/// ends with the comment "# <tag>".
struct ScheduledTask {
    QString tag;         ///< "orvelbase_d"
    QString schedule;    ///< five cron fields, "0 5 * * *"
    QStringList switches; ///< {"/backup_l", "/silent"}
};

/// Registers scheduled starts in the user's crontab (no root needed).
///
/// Reads the table with "crontab -l", drops every earlier line carrying the
/// same tag, appends one line per task, keeps every other line as it was and
/// installs the result with "crontab -". Under tests (ORVEL_TEST=1) the real
/// crontab is never touched unless a crontab command is given explicitly or
/// through ORVEL_CRONTAB.
class CrontabScheduler {
public:
    struct Result {
        bool ok = false;     ///< every task is registered
        QString message;     ///< why not, in Russian
    };

    /// `crontabCommand`: the program used as "crontab" (a fake one in tests);
    /// empty means ORVEL_CRONTAB when set, else "crontab".
    explicit CrontabScheduler(QString crontabCommand = {});

    /// False under tests without an explicit crontab command.
    bool isEnabled() const { return m_enabled; }

    /// The workstation's two tasks: "orvelbase_d" daily at 05:00 with
    /// "/backup_l /silent" and "orvelbase_w" weekly (Monday) at 05:30 with
    /// "/backup_ce /silent".
    static QList<ScheduledTask> standardTasks();

    /// The crontab line of a task. The program path is quoted for the shell;
    /// when `siteFolder` is given the line sets ORVEL_SITE for the run, so
    /// that the switches stay the program's first parameters.
    static QString cronLine(const ScheduledTask& task, const QString& programPath,
                            const QString& siteFolder = {});

    /// `table` with the lines of `tasks` replacing earlier lines of the same
    /// tags and every other line kept.
    static QString mergeTable(const QString& table, const QList<ScheduledTask>& tasks,
                              const QString& programPath, const QString& siteFolder = {});

    /// Registers `tasks` in one crontab write; ok only when the write
    /// succeeded (the caller then sets SchedulerNewUpd).
    Result registerTasks(const QList<ScheduledTask>& tasks, const QString& programPath,
                         const QString& siteFolder = {}) const;

    /// registerTasks(standardTasks(), …).
    Result registerStandardTasks(const QString& programPath, const QString& siteFolder = {}) const;

private:
    QString m_command;
    bool m_enabled = true;
};

} // namespace platform
