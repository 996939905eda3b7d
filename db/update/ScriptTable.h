#pragma once

#include <QString>

#include <array>
#include <optional>

namespace db::update {

/// The schema version the newest script stores.
inline constexpr int kNewestVersion = 188;

/// One update script: the version it brings the database to and the name of
/// the carried script ("FIX40"; the file is "<name>.sql" in the script folder).
struct ScriptEntry {
    int version;
    const char* resource;
};

inline constexpr std::size_t kScriptCount = 150;

/// Every update script in the order the walk runs them: the base script
/// (31 "FIXDB", its "I"-line twin "FIXDBI"), then one script per version up
/// to 188. The doubled versions 44 and 67 carry an "I"-line twin right after
/// the plain entry. Versions without a script are simply absent.
const std::array<ScriptEntry, kScriptCount>& scriptTable();

/// The script to run for `entry`: the "I"-line twin of "FIXDB", "FIX44" and
/// "FIX67" when the database is of the "I" line, else the entry's own name.
QString scriptFor(const ScriptEntry& entry, bool iLine);

/// Reads the carried update scripts ("<name>.sql", UTF-8) from a folder: the
/// program's resources (":/dbupdate") or any folder a test points it at.
class ScriptLoader {
public:
    explicit ScriptLoader(QString folder = QStringLiteral(":/dbupdate"));

    /// The script's text, or std::nullopt when the folder has no such script.
    std::optional<QString> text(const QString& name) const;

    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};

} // namespace db::update
