#pragma once

#include <QString>
#include <QStringList>

namespace fb {
class Attachment;
}

namespace db {

/// The schema version the carried scripts build and the workstation expects.
inline constexpr int kSchemaVersion = 188;

/// The carried scripts in the order a new database is built from them:
/// "base.sql" (the polling service's tables), "schema.sql", "functions.sql",
/// every "procedures/*.sql" in file-name order, "seed.sql".
QStringList buildOrder();

/// The text of a carried script by its name relative to the script folder
/// ("schema.sql", "procedures/10-intake.sql"). Throws std::runtime_error when
/// the program carries no such script.
QString scriptText(const QString& name);

/// Builds a complete version-188 database on an empty attachment by running
/// every script of `buildOrder()` with the script runner. Throws fb::Error
/// naming the script and the failing statement.
void buildFreshDatabase(fb::Attachment& attachment);

} // namespace db
