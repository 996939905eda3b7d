#pragma once

#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"

#include <QMap>
#include <QStringList>

namespace db::update {

/// The server's command-line tools: `isql-fb` for the scripts and `gbak` for
/// the backup before an update. Both get argument lists; user and password
/// travel in the child's environment (ISC_USER, ISC_PASSWORD) and appear on
/// no command line and in no output we keep.
class FirebirdTools : public ServerTools {
public:
    struct Programs {
        QString isql = QStringLiteral("isql-fb");
        QString gbak = QStringLiteral("gbak");
    };

    FirebirdTools(QString location, fb::ConnectionParams params, Programs programs);
    FirebirdTools(QString location, fb::ConnectionParams params);

    QString missingTool() override;

    /// isql-fb -q -bail -m -m2 -ch WIN1251 -i <file> <location>: the first
    /// failing statement ends the run with a non-zero exit code, and its
    /// error text comes out with the rest of the output.
    ToolResult runScript(const QString& scriptFile) override;

    /// A database on a server goes through its service manager
    /// (gbak -b -se host:service_mgr <path> <file>; the server writes the
    /// file, so its folder must be writable for the server's user); a bare
    /// path is copied by gbak's own engine.
    ToolResult backup(const QString& backupFile) override;

    /// The argument lists, as run (for tests and the trace).
    QStringList scriptArguments(const QString& scriptFile) const;
    QStringList backupArguments(const QString& backupFile) const;
    /// The variables added to the child's environment.
    QMap<QString, QString> environment() const;

private:
    ToolResult run(const QString& program, const QStringList& arguments);

    QString m_location;
    fb::ConnectionParams m_params;
    Programs m_programs;
};

} // namespace db::update
