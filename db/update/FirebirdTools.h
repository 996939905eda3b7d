#pragma once

#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"

#include <QMap>
#include <QStringList>

namespace db::update {

/// The server's command-line tools: `isql-fb` for the scripts, `gbak` for
/// the backup before an update (and its restore), `gfix` for validation.
/// All get argument lists. The user travels in the child's environment
/// (ISC_USER); the password is handed over in a file readable by us alone
/// (-fetch_password), in the system's encoding like on the program's own
/// connection (the client library converts both alike), and removed as soon
/// as the tool ends: a password with Cyrillic letters means the same to the
/// server either way. No secret
/// appears on a command line or in any output we keep. An empty user or
/// password leaves the caller's ISC_USER / ISC_PASSWORD to the tool.
class FirebirdTools : public ServerTools {
public:
    struct Programs {
        QString isql = QStringLiteral("isql-fb");
        QString gbak = QStringLiteral("gbak");
        QString gfix = QStringLiteral("gfix");
        /// Time limits: a tool still running after them is stopped and the
        /// step fails with a message that says so.
        int scriptTimeoutMs = 60 * 60 * 1000;
        int backupTimeoutMs = 6 * 60 * 60 * 1000;
    };

    FirebirdTools(QString location, fb::ConnectionParams params, Programs programs);
    FirebirdTools(QString location, fb::ConnectionParams params);

    QString missingTool() override;

    /// isql-fb -q -bail -m -m2 -ch WIN1251 -i <file> <location>: the first
    /// failing statement ends the run with a non-zero exit code, and its
    /// error text comes out with the rest of the output.
    ToolResult runScript(const QString& scriptFile) override;

    /// gbak -b [-se host:service_mgr] <path> stdout: the backup streams back
    /// to us and lands in `backupFile`, created owner-only before the first
    /// byte. Through a server the server's user never writes into our
    /// folders, and the file belongs to the site's owner.
    ToolResult backup(const QString& backupFile) override;

    /// gbak -rep [-se host:service_mgr] stdin <path>, fed from `backupFile`.
    ToolResult restore(const QString& backupFile) override;

    /// gfix -v -full -n <location>: read-only validation; ok when the tool
    /// reports nothing.
    ToolResult validate() override;

    /// gfix -shut single -attach 5 <location>: single-user shutdown once
    /// every other attachment has gone (within 5 s, else it fails). A
    /// database already held so (by a run cut short) counts as held.
    ToolResult hold() override;
    /// gfix -online <location>; a database already online counts as released.
    ToolResult release() override;

    /// The argument lists, as run (for tests and the trace); `passwordFile`
    /// stands for the file that holds the password.
    QStringList scriptArguments(const QString& scriptFile,
                                const QString& passwordFile = {}) const;
    QStringList backupArguments(const QString& passwordFile = {}) const;
    QStringList restoreArguments(const QString& passwordFile = {}) const;
    /// The variables added to the child's environment.
    QMap<QString, QString> environment() const;

private:
    struct Run;
    ToolResult run(const QString& program, QStringList arguments, const Run& how);

    QString m_location;
    fb::ConnectionParams m_params;
    Programs m_programs;
};

} // namespace db::update
