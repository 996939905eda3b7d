// orvel-sim site-settings: points a site folder's "settings/database.ini"
// at a database, with the user and password the connection needs (taken
// from ISC_USER / ISC_PASSWORD, never from the command line, and stored
// scrambled as the workstation stores every connection password).
#include "sim/SimCommand.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "settings/ConfigReader.h"
#include "settings/SettingKeys.h"

#include <QDir>
#include <QTextStream>

namespace simdemo {
namespace {

int runSiteSettings(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: orvel-sim site-settings <site folder> <[host:]database path>\n";
        return 2;
    }
    const QString site = args.at(0);
    const QString location = args.at(1);
    // "host:path"; a single letter before ":" would be a drive, not a host.
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    const QString host = colon > 1 ? location.left(colon) : QString();
    const QString path = colon > 1 ? location.mid(colon + 1) : location;
    try {
        QDir().mkpath(site + QStringLiteral("/settings"));
        platform::paths::setSiteFolder(site);
        settings::TConfigReader config;
        config.set(settings::keys::ServerIP, host);
        config.set(settings::keys::DBPath, path);
        config.set(settings::keys::db_user, qEnvironmentVariable("ISC_USER"));
        config.setDbPassword(qEnvironmentVariable("ISC_PASSWORD"));
    } catch (const platform::Error& e) {
        err << "site-settings: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace
} // namespace simdemo

ORVEL_SIM_COMMAND(site_settings, "site-settings",
                  "<site folder> <[host:]path>  point the site at a database (ISC_USER, ISC_PASSWORD)",
                  simdemo::runSiteSettings);
