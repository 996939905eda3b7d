#include "db/update/UpdateRun.h"

#include "db/update/Location.h"
#include "fb/Error.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <exception>

namespace db::update {

namespace texts {

QString alreadyCurrent(int version)
{
    return QStringLiteral("Текущая версия файла БД: %1\r\nобновление не требуется").arg(version);
}

QString confirmation(int version)
{
    return QStringLiteral("-== Обновление Базы Данных ==-\r\nТекущая версия: %1\r\n"
                          "Доступно обновление: %2\r\nВыполнить?")
        .arg(version)
        .arg(kNewestVersion);
}

} // namespace texts

namespace {

QString describe(const std::exception& e)
{
    if (const auto* fbError = dynamic_cast<const fb::Error*>(&e))
        return fbError->message();
    return QString::fromUtf8(e.what());
}

} // namespace

UpdateRun::UpdateRun(UpdateHost& host, UpdateDatabase& database, ServerTools& tools,
                     const ScriptLoader& scripts)
    : m_host(host), m_db(database), m_tools(tools), m_scripts(scripts)
{
}

bool UpdateRun::writeUpdateFile(const QString& text, QString* path)
{
    *path = platform::paths::resolve(texts::kUpdateFile);
    const QByteArray bytes = platform::cp1251::encode(text);
    // The file may still be held for a moment by the tool's previous run.
    for (int attempt = 0; attempt < 4; ++attempt) {
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        m_host.pumpMessages();
        QThread::msleep(500);
    }
    return QFile::exists(*path);
}

UpdateRun::Outcome UpdateRun::fail(const QString& text, int version)
{
    m_host.hideWait();
    platform::trace(QStringLiteral("Обновление БД остановлено на версии %1").arg(version));
    m_host.error(text);
    m_host.setCurrentVersion(version);
    m_host.reconnect();
    return Outcome::Failed;
}

UpdateRun::Outcome UpdateRun::run(const Options& options)
{
    m_scriptsRun.clear();
    m_backupFile.clear();

    // Nothing may hold the database while scripts rebuild it.
    if (m_host.dispatchProgramRunning()) {
        m_host.error(texts::kDispatchRunning);
        return Outcome::Refused;
    }
    if (m_host.startedEmbedded()) {
        m_host.error(texts::kEmbeddedStart);
        return Outcome::Refused;
    }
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
        || !platform::paths::ensureFolder(QStringLiteral("DBase/Updates"))) {
        m_host.error(QStringLiteral("Не могу создать директорию DBase/Updates"));
        return Outcome::Refused;
    }

    int version = options.currentVersion;
    if (version >= kNewestVersion) {
        if (options.fromMenu)
            m_host.message(texts::alreadyCurrent(version), texts::kAttention);
        return Outcome::AlreadyCurrent;
    }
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
    try {
        iLine = m_db.isILine();
        serverDatabase = m_db.isServerDatabase();
        if (version < 97)
            m_db.correctZuvModels();
        if (version < 147)
            m_db.seedCatalogues();
    } catch (const std::exception& e) {
        m_host.error(describe(e));
        return Outcome::Refused;
    }

    // From here on the tools work on the file: the shared connection goes,
    // and a full copy is taken so that no script can lose data.
    m_host.disconnect();
    m_backupFile = platform::paths::resolve(
        QStringLiteral("DBase/Updates/before_update_%1_%2.fbk")
            .arg(version)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"))));
    m_host.showWait(QStringLiteral("Резервное копирование БД перед обновлением"));
    const ToolResult backup = m_tools.backup(m_backupFile);
    if (!backup.ok) {
        m_backupFile.clear();
        return fail(QStringLiteral("Не удалось сделать резервную копию БД перед обновлением.\r\n"
                                   "Обновление не выполнялось.\r\n\r\n%1")
                        .arg(backup.output),
                    version);
    }
    m_host.hideWait();
    platform::trace(QStringLiteral("Резервная копия перед обновлением: ") + m_backupFile);

    bool functionsChecked = false;
    const auto& table = scriptTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (version >= kNewestVersion)
            break;
        if (version == 162 && !functionsChecked) {
            functionsChecked = true;
            try {
                m_db.ensureFunctionLibrary();
            } catch (const std::exception& e) {
                return fail(texts::kFunctionLibraryError + QStringLiteral("\r\n") + describe(e),
                            version);
            }
        }
        const ScriptEntry& entry = table[i];
        // The "I"-line twins are chosen in place of their plain entry, never
        // walked on their own.
        if (entry.version <= version || QString::fromLatin1(entry.resource).endsWith(u'I'))
            continue;
        const QString name = scriptFor(entry, iLine);
        const std::optional<QString> text = m_scripts.text(name);
        if (!text)
            return fail(QStringLiteral("Программа не содержит сценарий обновления %1.").arg(name),
                        version);
        QString file;
        if (!writeUpdateFile(*text, &file))
            return fail(texts::kUpdateFileMissing, version);

        if (i == 0) {
            // The base script creates every procedure anew.
            try {
                m_db.dropAllProcedures();
            } catch (const std::exception& e) {
                return fail(describe(e), version);
            }
        }

        m_host.showWait(texts::kWaitPrefix + QString::number(entry.version));
        platform::trace(QStringLiteral("Обновление БД: ") + name);
        m_scriptsRun << name;
        const ToolResult result = m_tools.runScript(file);
        int reached = version;
        QString readError;
        try {
            reached = m_db.readVersion();
        } catch (const std::exception& e) {
            readError = describe(e);
        }
        m_host.hideWait();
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
            return fail(text, readError.isEmpty() ? reached : version);
        }
        version = reached;
        m_host.setCurrentVersion(version);
    }

    QString done = texts::kUpdateDone;
    if (serverDatabase)
        done += QStringLiteral("\r\n") + texts::kServerReminder;
    m_host.message(done, texts::kAttention);
    m_host.endProgram();
    return Outcome::Completed;
}

} // namespace db::update
