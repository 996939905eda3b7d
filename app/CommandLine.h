#pragma once

#include <QString>
#include <QStringList>

namespace app {

/// The switches of the workstation. The parameters are those after the
/// program name, with the site folder option already taken out.
///
/// "/silent" counts anywhere; "/debug", "/set", "/restore", "/backup_l",
/// "/backup_ce" and "/auto" only as the first parameter.
struct CommandLine {
    enum class Mode { Interactive, Set, Restore, BackupLastValues, BackupEtalon, Auto };

    QStringList parameters;
    bool silent = false;
    bool debug = false;
    Mode mode = Mode::Interactive;

    static CommandLine parse(const QStringList& parameters);

    /// The first parameter, empty without parameters.
    QString first() const { return parameters.value(0); }
    bool hasParameters() const { return !parameters.isEmpty(); }

    /// A run without an operator: no modal box is ever shown, messages go
    /// to the trace and standard error, and the exit code tells the outcome.
    bool unattended() const;

    /// The switch "/backup_l", "/backup_ce" or "/auto" that makes the run
    /// do one job and end.
    bool isJob() const;
};


} // namespace app
