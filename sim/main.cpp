// orvel-sim: the stand-ins for what lies outside the workstation — the
// polling side, simulated concentrators, the driver test host and the demo
// installation — behind one command.
#include "sim/SimCommand.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {
QList<Command>& table()
{
    static QList<Command> t;
    return t;
}
} // namespace

void registerCommand(const Command& command)
{
    table().append(command);
}

QList<Command> commands()
{
    QList<Command> sorted = table();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

} // namespace sim

static void usage()
{
    std::fprintf(stderr, "usage: orvel-sim <command> [arguments]\n\ncommands:\n");
    for (const auto& c : sim::commands())
        std::fprintf(stderr, "  %-10s %s\n", c.name, c.usage);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : sim::commands())
        if (name == QLatin1String(c.name))
            return c.run(args);
    std::fprintf(stderr, "orvel-sim: unknown command '%s'\n", qPrintable(name));
    usage();
    return 2;
}
