// orvel-sim demo-db: a version-188 database with a realistic demo site.
#include "sim/SimCommand.h"
#include "sim/demo/DemoSite.h"
#include "sim/demo/RegistryDemo.h"
#include "sim/demo/ZuvDemo.h"

#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

namespace simdemo {
namespace {

// Parses the arguments and refuses a path that already exists. It then creates the database,
// builds the schema, fills the demo site and adds the registry and ZUV extras, printing each month
// as it goes. Exit code 0 means done, 1 means an existing path or a database error, and 2 means
// bad usage.
int runDemoDb(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString path;
    DemoOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        // A flag given last without a value falls to the final branch and counts as bad usage.
        if (a == QLatin1String("--houses") && i + 1 < args.size())
            options.houses = args[++i].toInt(&ok);
        else if (a == QLatin1String("--days") && i + 1 < args.size())
            options.days = args[++i].toInt(&ok);
        else if (!a.startsWith(QLatin1String("--")) && path.isEmpty())
            path = a;
        else
            ok = false;
        // Checked after every argument, so an unparsable, zero or negative count, an unknown flag
        // or a second path stops at once with code 2.
        if (!ok || options.houses < 1 || options.days < 1) {
            err << "usage: orvel-sim demo-db <path> [--houses N] [--days D]\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "usage: orvel-sim demo-db <path> [--houses N] [--days D]\n";
        return 2;
    }
    // The check runs before any attachment is created, so an existing file is left untouched.
    if (QFileInfo::exists(path)) {
        err << "demo-db: " << path << " exists already\n";
        return 1;
    }
    try {
        QElapsedTimer timer;
        timer.start();
        fb::Attachment attachment = fb::Attachment::create(path, fb::ConnectionParams{});
        db::buildFreshDatabase(attachment);
        out << "schema 188 built in " << timer.elapsed() / 1000.0 << " s\n";
        out.flush();
        // The callback prints each month as generateDemoSite reaches it. Flushing makes the line
        // appear during the long run.
        const DemoSummary summary = generateDemoSite(attachment, options, [&](const QDate& month) {
            out << "  " << month.toString(QStringLiteral("MM.yyyy")) << "\n";
            out.flush();
        });
        addRegistryDemo(attachment, path);
        // The ZUV extras go to a Registration folder beside the database file.
        addZuvDemo(attachment, QFileInfo(path).absoluteDir().filePath(QStringLiteral("Registration")));
        attachment.detach();
        out << "demo site: " << options.houses << " houses, " << summary.channels << " channels, "
            << summary.values << " values over " << options.days << " days in " << timer.elapsed() / 1000.0
            << " s\n";
        return 0;
    } catch (const fb::Error& e) {
        err << "demo-db: " << e.message() << "\n";
        return 1;
    }
}

} // namespace
} // namespace simdemo

ORVEL_SIM_COMMAND(demo_db, "demo-db", "<path> [--houses N] [--days D]  create a demo database with a year of values",
                  simdemo::runDemoDb);
