// `orvel-sim base-db <path>`: a database as the polling service leaves it
// before the workstation ever ran (its base tables only, no DBVERSION).
// `orvel-sim update-db <path> [--site DIR] [--scripts DIR]`: runs the schema
// update on it from the console, answering OK to every question. The site
// folder (as the workstation takes it: --site, else ORVEL_SITE, else the
// program's folder) keeps the backups; user and password come from ISC_USER
// and ISC_PASSWORD, for the attachment and the tools alike.
#include "sim/SimCommand.h"

#include "db/Schema.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/FirebirdTools.h"
#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Script.h"
#include "platform/Paths.h"

#include <QFileInfo>

#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int baseDb(const QStringList& args)
{
    if (args.size() != 1) {
        err() << "usage: orvel-sim base-db <path>\n";
        return 2;
    }
    try {
        fb::Attachment a = fb::Attachment::create(args.front(), {});
        fb::runScript(a, db::scriptText(QStringLiteral("base.sql")));
        a.detach();
    } catch (const fb::Error& e) {
        err() << e.message() << '\n';
        return 1;
    }
    out() << "base database written: " << args.front() << '\n';
    return 0;
}

/// The update's host on a console: every question answered OK, boxes printed.
class ConsoleHost : public db::update::UpdateHost {
public:
    ConsoleHost(QString location, fb::ConnectionParams params)
        : m_location(std::move(location)), m_params(std::move(params))
    {
        reconnect();
    }
    fb::Attachment* connection() { return m_connection ? &*m_connection : nullptr; }

    bool dispatchProgramRunning() override { return false; }
    bool startedEmbedded() override { return false; }
    bool confirm(const QString& text, const QString&) override
    {
        out() << text << "\n> OK\n";
        out().flush();
        return true;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void message(const QString& text, const QString&) override { out() << text << '\n'; }
    void error(const QString& text) override { err() << text << '\n'; }
    void showWait(const QString& text) override
    {
        out() << text << '\n';
        out().flush();
    }
    void hideWait() override {}
    void setUpdateMark(bool) override {}
    void disconnect() override
    {
        if (m_connection)
            m_connection->forceDetach();
    }
    void reconnect() override { m_connection = fb::Attachment::attach(m_location, m_params); }
    void setCurrentVersion(int version) override { m_version = version; }
    void endProgram() override {}

private:
    QString m_location;
    fb::ConnectionParams m_params;
    std::optional<fb::Attachment> m_connection;
    int m_version = 0;
};

int updateDb(const QStringList& arguments)
{
    QStringList args = arguments;
    QString location, scripts = QStringLiteral(":/dbupdate");
    bool usage = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--scripts" && i + 1 < args.size())
            scripts = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--site" && i + 1 < args.size())
            ++i;
        else if (location.isEmpty())
            location = args[i];
        else
            usage = true;
    }
    if (usage || location.isEmpty()) {
        err() << "usage: orvel-sim update-db <path> [--site DIR] [--scripts DIR]\n";
        return 2;
    }
    // A bare path is taken from where we were started, before the site
    // folder becomes the current one.
    if (!location.contains(u':'))
        location = QFileInfo(location).absoluteFilePath();
    if (!platform::paths::initSiteFolder(args)) {
        err() << "cannot use the site folder\n";
        return 2;
    }
    try {
        fb::ConnectionParams params;
        if (!qEnvironmentVariableIsEmpty("ISC_USER"))
            params.user = qEnvironmentVariable("ISC_USER");
        params.password = qEnvironmentVariable("ISC_PASSWORD");
        ConsoleHost host(location, params);
        db::update::FbUpdateDatabase database(location, params, host.connection(), {});
        db::update::FirebirdTools tools(location, params);
        const db::update::ScriptLoader loader(scripts);
        db::update::UpdateRun run(host, database, tools, loader);
        const int version = database.readVersion();
        const auto outcome = run.run({location, version, true});
        host.disconnect();
        using Outcome = db::update::UpdateRun::Outcome;
        return outcome == Outcome::Completed || outcome == Outcome::AlreadyCurrent ? 0 : 1;
    } catch (const fb::Error& e) {
        err() << e.message() << '\n';
        return 1;
    }
}

} // namespace

ORVEL_SIM_COMMAND(baseDb, "base-db", "<path>: a database with the polling service's base tables only",
                  baseDb);
ORVEL_SIM_COMMAND(updateDb, "update-db",
                  "<path> [--site DIR] [--scripts DIR]: the schema update from the console, every "
                  "question OK",
                  updateDb);
