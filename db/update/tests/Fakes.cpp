/*
 * Fakes for the update tests: FakeScripts writes one script per table entry, and
 * FakeTools::runScript reads its first line to log the name and set the fake database's version,
 * unless the name is listed as failing or silent.
 */
#include "Fakes.h"

#include "platform/Cp1251.h"

#include <QFile>

namespace db::update::testing {

ToolResult FakeTools::runScript(const QString& scriptFile)
{
    QFile file(scriptFile);
    if (!file.open(QIODevice::ReadOnly))
        return {false, 1, QStringLiteral("cannot open ") + scriptFile};
    const QStringList head =
        platform::cp1251::decode(file.readLine()).trimmed().mid(3).split(u' ');
    const QString name = head.value(0);
    *log << name;
    if (failing.contains(name))
        return {false, 1, QStringLiteral("Statement failed, SQLSTATE = 42S02\nTable unknown")};
    if (!silent.contains(name))
        db->version = head.value(1).toInt();
    return {true, 0, {}};
}

FakeScripts::FakeScripts()
{
    for (const ScriptEntry& e : scriptTable()) {
        QFile file(m_dir.filePath(QString::fromLatin1(e.resource) + QStringLiteral(".sql")));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("-- %1 %2\nSET NAMES WIN1251; -- Обновление\n")
                       .arg(QString::fromLatin1(e.resource))
                       .arg(e.version)
                       .toUtf8());
    }
}

} // namespace db::update::testing
