#pragma once

#include <QStringList>

namespace sim {

/// One subcommand of `orvel-sim` ("host", "demo-db", "serve" ...). Each part
/// of the simulator registers its commands from its own object files; the
/// main program only looks them up. `args` are the arguments after the
/// command name; the return value is the process exit code.
using CommandMain = int (*)(const QStringList& args);

struct Command {
    const char* name;
    const char* usage;  ///< one line: arguments and what the command does
    CommandMain run;
};

/// Adds a command to the table (called by ORVEL_SIM_COMMAND at start-up).
void registerCommand(const Command& command);

/// The commands registered so far, sorted by name.
QList<Command> commands();

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command) { registerCommand(command); }
};

} // namespace sim

/// Registers a subcommand. The object file that uses it must be linked into
/// orvel-sim as an OBJECT library (a static archive would drop it).
#define ORVEL_SIM_COMMAND(id, name, usage, fn) \
    static const ::sim::CommandRegistrar orvelSimCommand_##id{::sim::Command{name, usage, fn}}
