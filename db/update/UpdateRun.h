#pragma once

#include "db/update/ScriptTable.h"
#include "db/update/UpdateHost.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace db::update {

/// What the update needs to know about and do in the database itself, apart
/// from the scripts. The real one (FbUpdateDatabase) opens short attachments
/// of its own once the shared connection is closed; tests fake it.
class UpdateDatabase {
public:
    virtual ~UpdateDatabase() = default;
    /// Attachments to the database, ours included; std::nullopt when the
    /// server could not tell.
    virtual std::optional<int> attachmentCount() = 0;
    /// LASTRHV has ATIME ("select first 1 atime from lastrhv" succeeds).
    virtual bool isILine() = 0;
    /// REGION has IP.
    virtual bool isServerDatabase() = 0;
    /// The stored version; 0 when DBVERSION is missing. Throws fb::Error when
    /// the database cannot be opened.
    virtual int readVersion() = 0;
    /// Pre-step below version 97.
    virtual void correctZuvModels() = 0;
    /// Pre-step below version 147.
    virtual void seedCatalogues() = 0;
    /// At version 162: the stored functions and the tariff settings exist.
    virtual void ensureFunctionLibrary() = 0;
    /// Before the base script: no stored procedure is left.
    virtual void dropAllProcedures() = 0;
};

/// The server's tools as the update uses them.
struct ToolResult {
    bool ok = false;
    int exitCode = -1;
    /// What the tool wrote (standard output and error together).
    QString output;
};

class ServerTools {
public:
    virtual ~ServerTools() = default;
    /// Why the tools cannot run (a program missing), or empty.
    virtual QString missingTool() = 0;
    /// Runs one script file against the database.
    virtual ToolResult runScript(const QString& scriptFile) = 0;
    /// Writes a full backup of the database to `backupFile`.
    virtual ToolResult backup(const QString& backupFile) = 0;
};

/// The texts of the update run.
namespace texts {
inline const QString kUpdateFile = QStringLiteral("DBase/Updates/fix_db.sp");
inline const QString kUpdateFileMissing =
    QStringLiteral("Файл обновления [DBase\\Updates\\fix_db.sp] не найден.");
inline const QString kUpdateDone = QStringLiteral("Обновление завершено. Программа будет завершена.");
inline const QString kServerReminder = QStringLiteral("Внимание. Не забудьте выполнить rserver.exe /update");
inline const QString kFunctionLibraryError = QStringLiteral("Критическая ошибка обновления 22");
inline const QString kWaitPrefix = QStringLiteral("Выполнение обновления БД - ");
QString alreadyCurrent(int version);
QString confirmation(int version);
} // namespace texts

/// One run of "Обновление": refusals, confirmation, backup, pre-steps and the
/// walk over the script table; see run().
class UpdateRun {
public:
    enum class Outcome { Refused, AlreadyCurrent, Cancelled, Failed, Completed };

    struct Options {
        /// The database location ("path" or "host:path").
        QString location;
        /// The version the main window read at connection.
        int currentVersion = 0;
        /// Started from the menu (not from a label): shows "already current".
        bool fromMenu = true;
    };

    UpdateRun(UpdateHost& host, UpdateDatabase& database, ServerTools& tools,
              const ScriptLoader& scripts);

    /// Runs the update.
    ///
    /// Refused (connection untouched) when the dispatch program runs, the
    /// program runs embedded, other attachments exist or cannot be counted,
    /// or the database is not on this computer. After the confirmation the
    /// shared connection is closed and a full backup goes to
    /// "DBase/Updates/"; a failed backup stops the run before any script.
    /// Every script must end with exit code 0 and raise the stored version to
    /// at least its own; otherwise the run stops there with the tool's output,
    /// the database stays at the last version reached, and the shared
    /// connection is opened again. A completed run ends the program.
    Outcome run(const Options& options);

    /// The scripts this run sent to the tool, in order (for the trace and tests).
    const QStringList& scriptsRun() const { return m_scriptsRun; }
    /// The backup file written by this run, or empty.
    const QString& backupFile() const { return m_backupFile; }

private:
    bool writeUpdateFile(const QString& text, QString* path);
    Outcome fail(const QString& text, int version);

    UpdateHost& m_host;
    UpdateDatabase& m_db;
    ServerTools& m_tools;
    const ScriptLoader& m_scripts;
    QStringList m_scriptsRun;
    QString m_backupFile;
};

} // namespace db::update
