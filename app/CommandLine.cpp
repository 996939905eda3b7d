/*
 * Turns the program's parameters into flags and a mode for the rest of the workstation. parse()
 * finds "/silent" anywhere, but reads the debug switch and the mode only from the first parameter,
 * with exact, case-sensitive comparisons. Any other first parameter leaves the mode Interactive.
 */
#include "app/CommandLine.h"

namespace app {

CommandLine CommandLine::parse(const QStringList& parameters)
{
    CommandLine line;
    line.parameters = parameters;
    line.silent = parameters.contains(QStringLiteral("/silent"));
    const QString first = line.first();
    line.debug = first == QLatin1String("/debug");
    if (first == QLatin1String("/set"))
        line.mode = Mode::Set;
    else if (first == QLatin1String("/restore"))
        line.mode = Mode::Restore;
    else if (first == QLatin1String("/backup_l"))
        line.mode = Mode::BackupLastValues;
    else if (first == QLatin1String("/backup_ce"))
        line.mode = Mode::BackupEtalon;
    else if (first == QLatin1String("/auto"))
        line.mode = Mode::Auto;
    return line;
}

bool CommandLine::isJob() const
{
    return mode == Mode::BackupLastValues || mode == Mode::BackupEtalon || mode == Mode::Auto;
}

bool CommandLine::unattended() const
{
    // A silent run counts as unattended even in interactive mode, for example "/set /silent".
    return silent || isJob();
}

} // namespace app
