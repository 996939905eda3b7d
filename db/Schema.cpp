/*
 * Builds a new database from SQL scripts carried as Qt resources under ":/sql/": buildOrder lists
 * them, scriptText loads one by name, and buildFreshDatabase runs them in that order.
 */
#include "db/Schema.h"

#include "fb/Error.h"
#include "fb/Script.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace db {

namespace {
const QString kRoot = QStringLiteral(":/sql/");
}

QStringList buildOrder()
{
    QStringList order{QStringLiteral("base.sql"), QStringLiteral("schema.sql"),
                      QStringLiteral("functions.sql")};
    // QDir::Name sorts by file name, so a numeric prefix on a procedure script decides when it
    // runs.
    const QStringList procedures =
        QDir(kRoot + QStringLiteral("procedures"))
            .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : procedures)
        order << QStringLiteral("procedures/") + name;
    order << QStringLiteral("seed.sql");
    return order;
}

QString scriptText(const QString& name)
{
    QFile file(kRoot + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no carried script " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

void buildFreshDatabase(fb::Attachment& attachment)
{
    for (const QString& name : buildOrder()) {
        try {
            fb::runScript(attachment, scriptText(name));
        } catch (const fb::Error& e) {
            // The rethrown error names the failing script, and the run stops at that script.
            throw e.withPrefix(name);
        }
    }
}

} // namespace db
