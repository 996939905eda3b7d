/*
 * Carries out the update menu's commands: resetting the stored version, checking ZUV models,
 * switching current-values recording on or off, starting a new current-values file and reporting
 * its size. They talk to the operator through UpdateHost, to the server through ServerTools and
 * fb::Attachment, and get script texts from ScriptLoader. setCurrentValuesRecording runs its
 * checks in a fixed order and returns the previous check state at the first refusal. It then
 * writes the script with QSaveFile in CP1251, closes the shared connection while the tool runs and
 * reopens it on both outcomes.
 */
#include "db/update/Commands.h"

#include "db/update/FbUpdateDatabase.h"
#include "db/update/Location.h"
#include "db/update/ScriptTable.h"
#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace db::update {

// Examples: " 45 " gives 45; "abc" gives 0; "-3" with a default of 44 gives 44, and with a default
// of -1 gives 0. "0" also gives 0.
int versionFromAnswer(const QString& answer, int defaultVersion)
{
    bool number = false;
    const int value = answer.trimmed().toInt(&number);
    if (!number)
        return 0;
    if (value < 0)
        return std::max(defaultVersion, 0);
    return value;
}

std::optional<int> resetVersion(UpdateHost& host, fb::Attachment& attachment, int currentVersion)
{
    // Current 45 gives 44 as the suggestion; current 0 gives 0.
    const int defaultVersion = std::max(currentVersion - 1, 0);
    const std::optional<QString> answer =
        host.askText(QStringLiteral("Установить значение версии БД"), QStringLiteral("Версия"),
                     QString::number(defaultVersion));
    // A cancelled input box writes nothing.
    if (!answer)
        return std::nullopt;
    const int version = versionFromAnswer(*answer, defaultVersion);
    // BOUNDS comes with the base script: below 31 the next update would run
    // the base script again over the working schema.
    if (version < 31 && tableExists(attachment, QStringLiteral("BOUNDS"))
        && !host.confirm(QStringLiteral("Версия %1 ниже 31: следующее обновление заново выполнит "
                                        "базовый сценарий поверх рабочей БД и удалит все "
                                        "процедуры.\r\nУстановить версию %1?")
                             .arg(version),
                         texts::kAttention))
        return std::nullopt;
    // The version is read back after being written, so the host shows and returns what the
    // database now holds.
    attachment.setGenerator(QStringLiteral("DBVERSION"), version);
    const int stored = readStoredVersion(attachment);
    host.setCurrentVersion(stored);
    host.message(QStringLiteral("Версия сброшена на %1").arg(stored), texts::kAttention);
    return stored;
}

// When fromMenu is false, as inside an update run, there is no question and no message, so the
// result is true unless correctZuvModels throws.
bool checkZuvModels(UpdateHost& host, fb::Attachment& attachment, bool fromMenu)
{
    if (fromMenu
        && !host.confirm(QStringLiteral("Проверить автоматически правильность указания типов ЗУВ?"),
                         texts::kAttention))
        return false;
    correctZuvModels(attachment);
    if (fromMenu)
        host.message(QStringLiteral("Выполнено"), texts::kAttention);
    return true;
}

// Every uncommented line whose key is ExternalFileAccess, in any case, overwrites setting, so the
// last one wins. No such line leaves the setting empty, which gives false.
bool externalFileAccessAllows(const QString& confText, const QString& folder)
{
    QString setting;
    for (const QString& raw : platform::textfile::splitLines(confText)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(QStringLiteral("ExternalFileAccess"),
                                                       Qt::CaseInsensitive) != 0)
            continue;
        setting = line.mid(eq + 1).trimmed();
    }
    if (setting.compare(QStringLiteral("Full"), Qt::CaseInsensitive) == 0)
        return true;
    if (!setting.startsWith(QStringLiteral("Restrict"), Qt::CaseInsensitive))
        return false;
    const QString wanted = QDir::cleanPath(folder);
    // Skips the eight characters of "Restrict". Example: "Restrict /a; /var/lib/x/" gives " /a"
    // and " /var/lib/x/"; after trim and cleanPath the second equals "/var/lib/x". Paths compare
    // exactly, with case.
    const QStringList folders = setting.mid(8).split(u';', Qt::SkipEmptyParts);
    for (const QString& f : folders)
        if (QDir::cleanPath(f.trimmed()) == wanted)
            return true;
    return false;
}

std::optional<QString> currentValuesScript(const ScriptLoader& scripts, bool enable,
                                           const CurrentValuesPlace& place)
{
    const QString file = place.file();
    // The path is pasted into SQL text in place of the placeholder, so a quote or a control
    // character rejects it before any script is loaded.
    for (const QChar c : file)
        if (c == u'\'' || c.unicode() < 0x20)
            return std::nullopt;
    std::optional<QString> text =
        scripts.text(enable ? QStringLiteral("UCV_M_ALLOW") : QStringLiteral("UCV_M_DEALLOW"));
    // Every occurrence of the placeholder is replaced. A script that the loader does not find
    // stays std::nullopt.
    if (text)
        text->replace(QStringLiteral("%RASHOD_M_FILE%"), file);
    return text;
}

namespace {

QString recordingQuestion(const CurrentValuesPlace& place)
{
    return QStringLiteral("Внимание! Данная функция является ДОПОЛНИТЕЛЬНОЙ!\r\n\r\n"
                          "Вы должны предварительно настроить разрешения для пользователей "
                          "Windows на доступ к папке %1\r\n"
                          "См. справку: раздел \"Мгновенные значения\"."
                          "\r\n\r\nВ противном случае включение функции приведет к "
                          "неработоспособности системы Учета\r\n\r\n"
                          "Продолжить включение функции?")
        .arg(place.folder);
}

bool attachmentsRefused(UpdateHost& host, std::optional<int> attachments)
{
    // An unknown count is refused as well as a count above one, because the count includes our own
    // attachment.
    if (!attachments) {
        host.error(texts::kAttachmentsUnknown);
        return true;
    }
    if (*attachments > 1) {
        host.error(texts::kOtherAttachments);
        return true;
    }
    return false;
}

} // namespace

bool setCurrentValuesRecording(UpdateHost& host, ServerTools& tools, const ScriptLoader& scripts,
                               const CurrentValuesPlace& place, const CurrentValuesRequest& request)
{
    // The menu item showed the opposite of the request, so every refusal returns that opposite
    // state.
    const bool previous = !request.enable;
    if (!host.confirm(recordingQuestion(place), texts::kAttention))
        return previous;
    if (request.currentVersion < 59) {
        host.message(QStringLiteral("Необходимо предварительно обновить БД до версии 59"),
                     texts::kAttention);
        return previous;
    }
    // Only turning recording on needs a local database and the folder checks below; turning it off
    // skips them.
    if (request.enable && !isLocalLocation(request.location)) {
        host.error(texts::kOnlyLocal);
        return previous;
    }
    if (attachmentsRefused(host, request.attachments))
        return previous;
    const QString missing = tools.missingTool();
    if (!missing.isEmpty()) {
        host.error(missing);
        return previous;
    }
    if (request.enable) {
        if (!QDir().mkpath(place.folder)) {
            host.error(QStringLiteral("Не могу создать директорию ") + place.folder);
            return previous;
        }
        // The server's configuration belongs to its administrator: we say
        // what is missing instead of editing it.
        if (!externalFileAccessAllows(platform::textfile::readText(place.firebirdConf),
                                      place.folder)) {
            host.error(QStringLiteral("Сервер БД не разрешает внешние файлы в папке %1.\r\n"
                                      "Добавьте в %2 строку\r\nExternalFileAccess = Restrict %1\r\n"
                                      "и перезапустите сервер БД.")
                           .arg(place.folder, place.firebirdConf));
            return previous;
        }
    }
    const std::optional<QString> script = currentValuesScript(scripts, request.enable, place);
    if (!script) {
        host.error(QStringLiteral("Недопустимый путь файла мгновенных значений: ") + place.file());
        return previous;
    }
    if (!platform::paths::ensureFolder(QStringLiteral("DBase/Updates"))) {
        host.error(QStringLiteral("Не могу создать директорию DBase/Updates"));
        return previous;
    }
    const QString file = platform::paths::resolve(texts::kUpdateFile);
    QSaveFile out(file);
    const QByteArray bytes = platform::cp1251::encode(*script);
    // A short write counts as a failure. QSaveFile replaces the update file only on commit, so a
    // failed write leaves any earlier file intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        host.error(texts::kUpdateFileMissing);
        return previous;
    }
    // The shared connection is closed while the tool runs the script and is reopened on both the
    // failure and the success path.
    host.disconnect();
    const ToolResult result = tools.runScript(file);
    if (!result.ok) {
        host.error(QStringLiteral("Ошибка выполнения сценария мгновенных значений.\r\n\r\n")
                   + result.output.trimmed());
        host.reconnect();
        return previous;
    }
    host.message(request.enable ? QStringLiteral("Обработка мгновенных значений возобновлена")
                                : QStringLiteral("Обработка мгновенных значений остановлена"),
                 texts::kAttention);
    host.reconnect();
    return request.enable;
}

bool newCurrentValuesFile(UpdateHost& host, const CurrentValuesPlace& place,
                          std::optional<int> attachments)
{
    if (attachmentsRefused(host, attachments))
        return false;
    host.disconnect();
    bool ok = true;
    // An old copy is removed first, because QFile::rename does not overwrite an existing target.
    // If the removal fails, the rename is not attempted.
    if (QFile::exists(place.copy()))
        ok = QFile::remove(place.copy());
    ok = ok && QFile::rename(place.file(), place.copy());
    // The connection is reopened before the result is reported, whatever the outcome.
    host.reconnect();
    if (ok)
        host.message(QStringLiteral("Текущий Файл данных переименован"), texts::kAttention);
    else
        host.error(QStringLiteral("Ошибка доступа к файлу"));
    return ok;
}

QString currentValuesInfo(const CurrentValuesPlace& place)
{
    // A missing file has size 0. Integer division rounds down, so a file of 3.9 MB shows 3.
    const qint64 size = QFileInfo(place.file()).size();
    return QStringLiteral("Размер файла данных (мб): %1").arg(size / (1024 * 1024));
}

} // namespace db::update
