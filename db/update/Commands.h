#pragma once

#include "db/update/UpdateHost.h"

#include <QString>

#include <optional>

namespace fb {
class Attachment;
}

namespace db::update {

class ServerTools;
class ScriptLoader;

// ---------------------------------------------------------------------------
// "Сброс версии"

/// The version an answer of the input box stands for: not a number gives 0,
/// a negative number gives `defaultVersion` (itself never below 0).
int versionFromAnswer(const QString& answer, int defaultVersion);

/// Asks for a version (default: current − 1), stores it in DBVERSION and
/// shows "Версия сброшена на N". A version below 31 on a database that
/// already has the workstation's tables would run the base script over a
/// live schema (all procedures dropped and rebuilt from the base), so it
/// needs a second confirmation. Returns the version re-read, or std::nullopt
/// when nothing was written. Throws fb::Error.
std::optional<int> resetVersion(UpdateHost& host, fb::Attachment& attachment, int currentVersion);

// ---------------------------------------------------------------------------
// "Проверить типы ЗУВ-ов"

/// Asks first, and says "Выполнено" at the end, when started from the menu.
/// Returns false when the operator cancelled. Throws fb::Error.
bool checkZuvModels(UpdateHost& host, fb::Attachment& attachment, bool fromMenu);

// ---------------------------------------------------------------------------
// Current values ("Мгновеные значения")

/// Where the current-values file lives. The server writes it, so the folder
/// must be writable by the server's user and named by ExternalFileAccess in
/// the server's configuration.
struct CurrentValuesPlace {
    /// The folder (setting; default "/var/lib/orvelbase/db").
    QString folder = QStringLiteral("/var/lib/orvelbase/db");
    /// The file's name in it (from the same setting; default "rashod_m").
    QString name = QStringLiteral("rashod_m");
    /// The server's configuration file, read only.
    QString firebirdConf = QStringLiteral("/etc/firebird/3.0/firebird.conf");

    QString file() const { return folder + u'/' + name; }
    QString copy() const { return folder + u'/' + name + QStringLiteral("_copy"); }
};

/// True when the configuration text lets the server use external files in
/// `folder`: "ExternalFileAccess = Full", or "Restrict" with `folder` among
/// its ";"-separated folders. The last uncommented line counts.
bool externalFileAccessAllows(const QString& confText, const QString& folder);

/// The script that turns recording on (`enable`) or off, with the file's
/// path in place. std::nullopt when the path cannot go into an SQL literal
/// (a quote or a control character).
std::optional<QString> currentValuesScript(const ScriptLoader& scripts, bool enable,
                                           const CurrentValuesPlace& place);

struct CurrentValuesRequest {
    bool enable = true;
    int currentVersion = 0;
    QString location;
    /// Attachments to the database (ours included); std::nullopt when unknown.
    std::optional<int> attachments;
};

/// "Разрешить": returns the check state the item must show afterwards
/// (the requested one on success, the previous one otherwise). The shared
/// connection is closed for the script and opened again.
bool setCurrentValuesRecording(UpdateHost& host, ServerTools& tools, const ScriptLoader& scripts,
                               const CurrentValuesPlace& place, const CurrentValuesRequest& request);

/// "Новый файл": renames the file to "rashod_m_copy" (replacing the old
/// copy) while the shared connection is closed. Returns true on success.
bool newCurrentValuesFile(UpdateHost& host, const CurrentValuesPlace& place,
                          std::optional<int> attachments);

/// "Информация": "Размер файла данных (мб): N".
QString currentValuesInfo(const CurrentValuesPlace& place);

} // namespace db::update
