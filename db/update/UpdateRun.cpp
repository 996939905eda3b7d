/*
 * Carries out one database update run from first check to last box: run() refuses when anything
 * else may hold the database, reads the version afresh, asks for confirmation, closes the shared
 * connection and holds the file. It then either takes a fresh backup and writes the run mark, or,
 * when a mark for this same database is found, validates the database and restores it from that
 * earlier backup if it is damaged. walk() feeds the script table to the server tool one entry at a
 * time, writing each script to a fixed file and reading the stored version again after each one.
 * Every exit after a successful hold releases it, and the host supplies every box, the wait window
 * and the reconnect.
 */
#include "db/update/UpdateRun.h"

#include "db/update/KillPoint.h"
#include "db/update/Location.h"
#include "fb/Error.h"
#include "platform/Cp1251.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <exception>

namespace db::update {

namespace texts {

// The version is the one just read from the database; the text is shown only when the run was
// started from the menu and no mark is pending.
QString alreadyCurrent(int version)
{
    return QStringLiteral("Текущая версия файла БД: %1\r\nобновление не требуется").arg(version);
}

// The first argument fills %1 with the version read from the database, and the second fills %2
// with kNewestVersion, the version the walk leads to.
QString confirmation(int version)
{
    return QStringLiteral("-== Обновление Базы Данных ==-\r\nТекущая версия: %1\r\n"
                          "Доступно обновление: %2\r\nВыполнить?")
        .arg(version)
        .arg(kNewestVersion);
}

} // namespace texts

namespace {

// Firebird errors carry their own message text, so that text is preferred to what(); any other
// std::exception falls back to what() read as UTF-8.
QString describe(const std::exception& e)
{
    if (const auto* fbError = dynamic_cast<const fb::Error*>(&e))
        return fbError->message();
    return QString::fromUtf8(e.what());
}

// All update files sit in this folder, resolved through platform::paths each time: the backups,
// the script file the tool runs and the run mark.
const QString kUpdatesFolder = QStringLiteral("DBase/Updates");
const QString kRunMark = QStringLiteral("DBase/Updates/update_run.ini");
const QString kMarkSection = QStringLiteral("Update");

// The database's file name, as the first part of its backups' names.
QString backupPrefix(const QString& location)
{
    // completeBaseName keeps everything before the last dot of the path part, so a location ending
    // in "/orvel.fdb" gives "orvel_before_update_". An empty name falls back to "database", and
    // safeFileName makes the result fit a file name.
    const QString base = QFileInfo(splitLocation(location).path).completeBaseName();
    return platform::paths::safeFileName(base.isEmpty() ? QStringLiteral("database") : base)
           + QStringLiteral("_before_update_");
}

// The backup path follows a blank line. When there is no backup, as after a failed backup that
// cleared the name, the text is returned unchanged.
QString withBackup(const QString& text, const QString& backupFile)
{
    if (backupFile.isEmpty())
        return text;
    return text + QStringLiteral("\r\n\r\nРезервная копия БД перед обновлением: ") + backupFile;
}

} // namespace

QString backupFileFor(const QString& location, int version)
{
    // For orvel.fdb at version 150 this gives
    // "DBase/Updates/orvel_before_update_150_<yyyyMMdd_hhmmsszzz>.fbk". The stamp goes down to
    // milliseconds, so two runs in the same second still get different names.
    return platform::paths::resolve(
        kUpdatesFolder + u'/' + backupPrefix(location)
        + QStringLiteral("%1_%2.fbk")
              .arg(version)
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz"))));
}

void pruneBackups(const QString& location)
{
    QDir folder(platform::paths::resolve(kUpdatesFolder));
    // QDir::Time sorts the newest first, and the filter uses this database's prefix, so other
    // databases' backups in the folder are never touched. With kKeptBackups at 3 and five matching
    // files, the fourth and fifth are removed.
    const QFileInfoList backups =
        folder.entryInfoList({backupPrefix(location) + QStringLiteral("*.fbk")}, QDir::Files,
                             QDir::Time);
    for (qsizetype i = kKeptBackups; i < backups.size(); ++i) {
        // A file that cannot be removed is skipped without a message and stays in the folder.
        if (QFile::remove(backups[i].absoluteFilePath()))
            platform::trace(QStringLiteral("Удалена старая резервная копия ") + backups[i].fileName());
    }
}

std::optional<UnfinishedRun> unfinishedRun(const QString& location)
{
    const platform::IniFile mark(platform::paths::resolve(kRunMark));
    // A mark counts only when its Database entry equals this location exactly; a mark left by
    // another database is ignored and left in place.
    if (!mark.exists() || mark.readString(kMarkSection, QStringLiteral("Database")) != location)
        return std::nullopt;
    UnfinishedRun run;
    run.location = location;
    run.backupFile = mark.readString(kMarkSection, QStringLiteral("Backup"));
    // A mark without a Version entry reads as 0.
    run.version = mark.readInteger(kMarkSection, QStringLiteral("Version"), 0);
    return run;
}

UpdateRun::UpdateRun(UpdateHost& host, UpdateDatabase& database, ServerTools& tools,
                     const ScriptLoader& scripts)
    : m_host(host), m_db(database), m_tools(tools), m_scripts(scripts)
{
}

// The script is encoded as CP1251 and written through QSaveFile, so a half-written file is never
// committed under the fixed name. There are up to four tries, 500 ms apart after the first, which
// gives a locked file about 1.5 s to free. path is set before the first try, so the caller has it
// even on failure.
bool UpdateRun::writeUpdateFile(const QString& text, QString* path)
{
    *path = platform::paths::resolve(texts::kUpdateFile);
    const QByteArray bytes = platform::cp1251::encode(text);
    // The file of an earlier step goes first: whatever happens below, the
    // tool never runs a script that was not written for this step. The file
    // may still be held for a moment by the tool's previous run.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) {
            m_host.pumpMessages();
            QThread::msleep(500);
        }
        // When the old file cannot be deleted, this attempt is given up without writing, and the
        // loop moves on to the next wait.
        if (QFile::exists(*path) && !QFile::remove(*path))
            continue;
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
    }
    return false;
}

// Removing the mark tells the next run that nothing was cut short. It is called on completion and
// from fail().
void UpdateRun::finishRun()
{
    QFile::remove(platform::paths::resolve(kRunMark));
}

// The wait window is hidden and the hold released before the error box appears. The version stored
// in the window and the reopened connection follow the box. version is the last version the
// database actually reported.
UpdateRun::Outcome UpdateRun::fail(const QString& text, int version)
{
    m_host.hideWait();
    platform::trace(QStringLiteral("Обновление БД остановлено на версии %1").arg(version));
    // The run ends here on purpose: nothing is left half done by a kill.
    finishRun();
    m_tools.release();
    m_host.error(withBackup(text, m_backupFile));
    m_host.setCurrentVersion(version);
    m_host.reconnect();
    return Outcome::Failed;
}

// Callable only while m_unfinished holds a value, since it reads that run's backup. why and
// *failure may be the same string; why is read into the message before failure is overwritten. On
// success it clears m_unfinished, so no later failure in this run can restore again.
bool UpdateRun::restoreBackup(const QString& why, QString* failure)
{
    const QString file = m_unfinished->backupFile;
    m_host.showWait(QStringLiteral("Восстановление БД из резервной копии"));
    platform::trace(QStringLiteral("Восстановление БД из ") + file);
    const ToolResult restored = m_tools.restore(file);
    m_host.hideWait();
    if (!restored.ok) {
        *failure = QStringLiteral("Предыдущее обновление БД было прервано, и БД не удалось довести "
                                  "до конца:\r\n%1\r\n\r\nВосстановить БД из резервной копии "
                                  "не удалось:\r\n%2")
                       .arg(why.trimmed(), restored.output.trimmed());
        return false;
    }
    // The restored database is a new file, open to all: hold it again.
    m_tools.hold();
    m_host.message(QStringLiteral("Предыдущее обновление БД было прервано, и БД не удалось довести "
                                  "до конца:\r\n%1\r\n\r\nБД восстановлена из резервной копии %2; "
                                  "обновление выполняется заново.")
                       .arg(why.trimmed(), file),
                   texts::kAttention);
    m_unfinished.reset();
    return true;
}

// version is updated in place to the last version the database reported, so the caller can name it
// after a failure. Retry is returned only when mayRestore is set and the restore succeeded; it
// asks the caller to walk again from the restored version.
UpdateRun::Walk UpdateRun::walk(int& version, bool iLine, bool mayRestore, QString* failure)
{
    try {
        // The pre-steps run only for older databases, before any script. Their errors stop the
        // walk without any attempt to restore.
        if (version < 97)
            m_db.correctZuvModels();
        if (version < 147)
            m_db.seedCatalogues();
    } catch (const std::exception& e) {
        *failure = describe(e);
        return Walk::Failed;
    }

    bool functionsChecked = false;
    const auto& table = scriptTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (version >= kNewestVersion)
            break;
        // The function library is ensured once, when the walk stands at version 162. That may be
        // the starting version or one a script has just reached, because the check runs at the top
        // of every pass.
        if (version == 162 && !functionsChecked) {
            functionsChecked = true;
            m_host.showWait(texts::kFunctionsWait);
            try {
                m_db.ensureFunctionLibrary();
            } catch (const std::exception& e) {
                *failure = texts::kFunctionLibraryError + QStringLiteral("\r\n") + describe(e);
                return mayRestore && restoreBackup(*failure, failure) ? Walk::Retry : Walk::Failed;
            }
        }
        const ScriptEntry& entry = table[i];
        // The "I"-line twins are chosen in place of their plain entry, never
        // walked on their own.
        if (entry.version <= version || QString::fromLatin1(entry.resource).endsWith(u'I'))
            continue;
        const QString name = scriptFor(entry, iLine);
        const std::optional<QString> text = m_scripts.text(name);
        if (!text) {
            *failure = QStringLiteral("Программа не содержит сценарий обновления %1.").arg(name);
            return Walk::Failed;
        }
        QString file;
        if (!writeUpdateFile(*text, &file)) {
            *failure = texts::kUpdateFileMissing;
            return Walk::Failed;
        }

        // Entry 0 is reached only when the version is below it, so procedures are dropped only on
        // a walk that starts with the base script.
        if (i == 0) {
            // The base script creates every procedure anew; the "I" line
            // keeps the lists outside systems call.
            try {
                m_db.dropAllProcedures(iLine ? QStringList{QStringLiteral("REM_ADDRESS"),
                                                           QStringLiteral("REM_VALUES")}
                                             : QStringList());
            } catch (const std::exception& e) {
                *failure = describe(e);
                return Walk::Failed;
            }
        }

        m_host.showWait(texts::kWaitPrefix + QString::number(entry.version));
        platform::trace(QStringLiteral("Обновление БД: ") + name);
        // The name is recorded before the tool runs, so scriptsRun() also lists the script that
        // failed.
        m_scriptsRun << name;
        killPoint(name);
        const ToolResult result = m_tools.runScript(file);
        // reached starts at the old version, so a failed read cannot raise it. The tool's exit
        // status alone is not enough: the stored version must reach this entry's version too.
        int reached = version;
        QString readError;
        try {
            reached = m_db.readVersion();
        } catch (const std::exception& e) {
            readError = describe(e);
        }
        m_host.hideWait();
        // A script that exits cleanly but leaves the database below its entry still fails. For
        // entry 170, a reread of 168 stops the run and reports 168; a failed read reports "?".
        if (!result.ok || !readError.isEmpty() || reached < entry.version) {
            QString text = QStringLiteral("Ошибка обновления БД до версии %1 (%2).\r\n"
                                          "Версия БД: %3. Обновление остановлено.")
                               .arg(entry.version)
                               .arg(name)
                               .arg(readError.isEmpty() ? QString::number(reached)
                                                        : QStringLiteral("?"));
            if (!result.output.trimmed().isEmpty())
                text += QStringLiteral("\r\n\r\n") + result.output.trimmed();
            if (!readError.isEmpty())
                text += QStringLiteral("\r\n\r\n") + readError;
            // Only a version that was actually read replaces the caller's; after a read error the
            // previous version stands.
            if (readError.isEmpty())
                version = reached;
            *failure = text;
            return mayRestore && restoreBackup(text, failure) ? Walk::Retry : Walk::Failed;
        }
        version = reached;
        // The window's version follows each successful step, so a later failure leaves it at the
        // last step reached.
        m_host.setCurrentVersion(version);
    }
    return Walk::Done;
}

UpdateRun::Outcome UpdateRun::run(const Options& options)
{
    // Per-run state is reset first, so the accessors describe only this run even when the object
    // is reused.
    m_scriptsRun.clear();
    m_backupFile.clear();
    m_location = options.location;

    // Nothing may hold the database while scripts rebuild it.
    if (m_host.dispatchProgramRunning()) {
        m_host.error(texts::kDispatchRunning);
        return Outcome::Refused;
    }
    if (m_host.startedEmbedded()) {
        m_host.error(texts::kEmbeddedStart);
        return Outcome::Refused;
    }
    // The count includes this program's own attachment, so exactly one is the normal case. More
    // than one, or a count the server could not give, refuses.
    const std::optional<int> attachments = m_db.attachmentCount();
    if (!attachments) {
        m_host.error(texts::kAttachmentsUnknown);
        return Outcome::Refused;
    }
    if (*attachments > 1) {
        m_host.error(texts::kOtherAttachments);
        return Outcome::Refused;
    }
    if (!isLocalLocation(options.location)) {
        m_host.error(texts::kOnlyLocal);
        return Outcome::Refused;
    }
    if (!platform::paths::ensureFolder(QStringLiteral("DBase"))
        || !platform::paths::ensureFolder(kUpdatesFolder)) {
        m_host.error(QStringLiteral("Не могу создать директорию DBase/Updates"));
        return Outcome::Refused;
    }

    // The version the window read at connection may be stale or may stand
    // for a failed read: the run goes by what the database says now.
    int version = options.currentVersion;
    // A failed read refuses instead of going on as version 0, which would send every script in the
    // table to the tool.
    try {
        version = m_db.readVersion();
    } catch (const std::exception& e) {
        m_host.error(QStringLiteral("Не удалось прочитать версию БД. Обновление не выполнялось.\r\n\r\n")
                     + describe(e));
        return Outcome::Refused;
    }
    if (version != options.currentVersion)
        m_host.setCurrentVersion(version);
    m_unfinished = unfinishedRun(options.location);
    // A pending mark forces a run even at the newest version, so a database whose last run was cut
    // short is still validated.
    if (version >= kNewestVersion && !m_unfinished) {
        if (options.fromMenu)
            m_host.message(texts::alreadyCurrent(version), texts::kAttention);
        return Outcome::AlreadyCurrent;
    }
    // Cancelling clears the update-in-progress mark, and OK sets it before anything else is done.
    if (!m_host.confirm(texts::confirmation(version), texts::kAttention)) {
        m_host.setUpdateMark(false);
        return Outcome::Cancelled;
    }
    m_host.setUpdateMark(true);

    const QString missing = m_tools.missingTool();
    if (!missing.isEmpty()) {
        m_host.error(missing);
        return Outcome::Refused;
    }

    bool iLine = false;
    bool serverDatabase = false;
    // Both facts are read before the shared connection closes. iLine chooses the script variants
    // and the procedures kept; serverDatabase only adds the reminder at the end.
    try {
        iLine = m_db.isILine();
        serverDatabase = m_db.isServerDatabase();
    } catch (const std::exception& e) {
        m_host.error(describe(e));
        return Outcome::Refused;
    }

    // From here on the tools work on the file: the shared connection goes,
    // and nobody else may attach until the run ends (the polling service
    // would call procedures being dropped).
    m_host.disconnect();
    // A failed hold is the only refusal after the disconnect, and it reopens the connection before
    // returning.
    const ToolResult held = m_tools.hold();
    if (!held.ok) {
        m_host.error(texts::kOtherAttachments + QStringLiteral("\r\n\r\n") + held.output.trimmed());
        m_host.reconnect();
        return Outcome::Refused;
    }

    if (m_unfinished) {
        // The earlier run was cut short: its backup holds the database as it
        // was before it, and the database itself may be damaged.
        m_backupFile = m_unfinished->backupFile;
        platform::trace(QStringLiteral("Найдено прерванное обновление БД; резервная копия: ")
                        + m_backupFile);
        m_host.showWait(texts::kCheckWait);
        const ToolResult check = m_tools.validate();
        m_host.hideWait();
        QString failure;
        // A database that validates is kept as it is, and the walk continues from its stored
        // version; only a damaged one is restored here.
        if (!check.ok) {
            if (!restoreBackup(QStringLiteral("БД повреждена.\r\n") + check.output, &failure)) {
                m_host.hideWait();
                m_tools.release();
                // The mark stays: the next run tries again.
                m_host.error(withBackup(failure, m_backupFile));
                return Outcome::Failed;
            }
        }
        try {
            // The version is read again because a restore may have replaced the file.
            version = m_db.readVersion();
        } catch (const std::exception& e) {
            return fail(describe(e), version);
        }
    } else {
        // A full copy before anything changes, so that no step can lose data.
        m_backupFile = backupFileFor(options.location, version);
        m_host.showWait(texts::kBackupWait);
        killPoint(QStringLiteral("backup"));
        const ToolResult backup = m_tools.backup(m_backupFile);
        // The partial backup file is deleted and the name cleared, so the failure box names no
        // backup.
        if (!backup.ok) {
            QFile::remove(m_backupFile);
            m_backupFile.clear();
            return fail(QStringLiteral("Не удалось сделать резервную копию БД перед обновлением.\r\n"
                                       "Обновление не выполнялось.\r\n\r\n%1")
                            .arg(backup.output),
                        version);
        }
        m_host.hideWait();
        // The mark is written only after the tool reported a complete backup, so any mark found
        // later points at such a backup.
        platform::IniFile mark(platform::paths::resolve(kRunMark), true);
        try {
            mark.writeString(kMarkSection, QStringLiteral("Database"), options.location);
            mark.writeString(kMarkSection, QStringLiteral("Backup"), m_backupFile);
            mark.writeInteger(kMarkSection, QStringLiteral("Version"), version);
        } catch (const std::exception& e) {
            return fail(QStringLiteral("Обновление не выполнялось.\r\n\r\n") + describe(e), version);
        }
        platform::trace(QStringLiteral("Резервная копия перед обновлением: ") + m_backupFile);
        // Pruning runs after the new backup exists, so the new one is among the copies kept.
        pruneBackups(options.location);
    }

    // Only a run that continues one cut short may fall back to its backup;
    // a fresh run that fails stops where it is.
    const bool mayRestore = m_unfinished.has_value();
    QString failure;
    // After a restore, one more walk runs from the restored version with restoring turned off, so
    // a second failure ends in fail().
    Walk outcome = walk(version, iLine, mayRestore, &failure);
    if (outcome == Walk::Retry) {
        try {
            version = m_db.readVersion();
        } catch (const std::exception& e) {
            return fail(describe(e), version);
        }
        m_host.setCurrentVersion(version);
        outcome = walk(version, iLine, false, &failure);
    }
    if (outcome != Walk::Done)
        return fail(failure, version);

    // On success the mark is removed and the hold released before the final box. The program then
    // ends, so the shared connection is not reopened.
    finishRun();
    m_tools.release();
    QString done = texts::kUpdateDone;
    if (serverDatabase)
        done += QStringLiteral("\r\n") + texts::kServerReminder;
    m_host.message(done, texts::kAttention);
    m_host.endProgram();
    return Outcome::Completed;
}

} // namespace db::update
