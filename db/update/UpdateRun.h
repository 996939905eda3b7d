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
    /// Before the base script: no stored procedure is left but those of
    /// `keep` and what they call.
    virtual void dropAllProcedures(const QStringList& keep) = 0;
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
    /// Writes a full backup of the database to `backupFile`, readable by
    /// its owner only.
    virtual ToolResult backup(const QString& backupFile) = 0;
    /// Replaces the database with the one kept in `backupFile`.
    virtual ToolResult restore(const QString& backupFile) = 0;
    /// Checks the database's structure without changing it; ok when sound.
    virtual ToolResult validate() = 0;
    /// Holds the database for the update: no new attachment but one of its
    /// administrator at a time (our short attachments and tools, one after
    /// the other). Fails when others stay attached.
    virtual ToolResult hold() = 0;
    /// Lets everybody attach again.
    virtual ToolResult release() = 0;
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
inline const QString kBackupWait = QStringLiteral("Резервное копирование БД перед обновлением");
inline const QString kCheckWait = QStringLiteral("Проверка БД после прерванного обновления");
inline const QString kFunctionsWait = QStringLiteral("Установка функций БД");
QString alreadyCurrent(int version);
QString confirmation(int version);
} // namespace texts

/// The backups an update leaves: "DBase/Updates/<database>_before_update_
/// <version>_<time>.fbk" in the site folder, owner-only; the newest
/// kKeptBackups of each database stay.
inline constexpr int kKeptBackups = 3;
QString backupFileFor(const QString& location, int version);
/// Removes all but the newest kKeptBackups backups of `location`'s database.
void pruneBackups(const QString& location);

/// The mark of an update under way ("DBase/Updates/update_run.ini"): written
/// once the backup exists, removed when the run ends in any way but a kill.
/// A run that finds the mark of its own database knows that the previous
/// one was cut short, and which backup holds the database as it was.
struct UnfinishedRun {
    QString location;
    QString backupFile;
    int version = 0;
};
std::optional<UnfinishedRun> unfinishedRun(const QString& location);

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
    /// the database is not on this computer, or its version cannot be read
    /// (the version is read again here: a failed read is never version 0).
    /// After the confirmation the shared connection is closed and a full
    /// backup is taken before anything changes (the ZUV model correction and
    /// the catalogue seeding included); a failed backup stops the run with
    /// nothing changed. Every script must end with exit code 0 and raise the
    /// stored version to at least its own; otherwise the run stops there
    /// with the tool's output, the database stays at the last version
    /// reached, and the shared connection is opened again. Every failure
    /// after the backup names the backup file. A completed run ends the
    /// program.
    ///
    /// A run that finds the mark of an earlier run cut short validates the
    /// database first; a damaged database, or one on which the scripts then
    /// fail, is restored from that run's backup and updated from there.
    Outcome run(const Options& options);

    /// The scripts this run sent to the tool, in order (for the trace and tests).
    const QStringList& scriptsRun() const { return m_scriptsRun; }
    /// The backup file written by this run, or empty.
    const QString& backupFile() const { return m_backupFile; }

private:
    enum class Walk { Done, Failed, Retry };
    bool writeUpdateFile(const QString& text, QString* path);
    Outcome fail(const QString& text, int version);
    Walk walk(int& version, bool iLine, bool mayRestore, QString* failure);
    bool restoreBackup(const QString& why, QString* failure);
    void finishRun();

    QString m_location;
    std::optional<UnfinishedRun> m_unfinished;

    UpdateHost& m_host;
    UpdateDatabase& m_db;
    ServerTools& m_tools;
    const ScriptLoader& m_scripts;
    QStringList m_scriptsRun;
    QString m_backupFile;
};

} // namespace db::update
