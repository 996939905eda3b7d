#include "db/update/FirebirdTools.h"

#include "db/update/Location.h"
#include "platform/Cp1251.h"
#include "platform/ProcessRunner.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace db::update {

FirebirdTools::FirebirdTools(QString location, fb::ConnectionParams params, Programs programs)
    : m_location(std::move(location)), m_params(std::move(params)), m_programs(std::move(programs))
{
}

FirebirdTools::FirebirdTools(QString location, fb::ConnectionParams params)
    : FirebirdTools(std::move(location), std::move(params), Programs{})
{
}

QString FirebirdTools::missingTool()
{
    for (const QString& program : {m_programs.isql, m_programs.gbak}) {
        const bool found = program.contains(u'/')
                               ? QFileInfo::exists(program)
                               : !QStandardPaths::findExecutable(program).isEmpty();
        if (!found)
            return QStringLiteral("Не найдена программа %1 (пакет firebird3.0-utils).\r\n"
                                  "(Не найдена СУБД Firebird)")
                .arg(program);
    }
    return {};
}

QStringList FirebirdTools::scriptArguments(const QString& scriptFile) const
{
    return {QStringLiteral("-q"),  QStringLiteral("-bail"), QStringLiteral("-m"),
            QStringLiteral("-m2"), QStringLiteral("-ch"),   QStringLiteral("WIN1251"),
            QStringLiteral("-i"),  scriptFile,              m_location};
}

QStringList FirebirdTools::backupArguments(const QString& backupFile) const
{
    const DatabaseLocation where = splitLocation(m_location);
    if (where.host.isEmpty())
        return {QStringLiteral("-b"), where.path, backupFile};
    return {QStringLiteral("-b"), QStringLiteral("-se"),
            where.host + QStringLiteral(":service_mgr"), where.path, backupFile};
}

QMap<QString, QString> FirebirdTools::environment() const
{
    return {{QStringLiteral("ISC_USER"), m_params.user},
            {QStringLiteral("ISC_PASSWORD"), m_params.password}};
}

ToolResult FirebirdTools::run(const QString& program, const QStringList& arguments)
{
    platform::ProcessOptions options;
    options.environment = environment();
    options.mergeOutput = true;
    const platform::ProcessResult process = platform::runAndWait(program, arguments, options);
    ToolResult result;
    result.ok = process.ok();
    result.exitCode = process.exitCode;
    // The tools speak in the connection's code page.
    result.output = platform::cp1251::decode(process.output);
    if (!process.errorText.isEmpty())
        result.output = process.errorText + QStringLiteral("\r\n") + result.output;
    else if (!result.ok && result.output.trimmed().isEmpty())
        result.output = QStringLiteral("Программа %1 завершилась с кодом %2")
                            .arg(program)
                            .arg(process.exitCode);
    return result;
}

ToolResult FirebirdTools::runScript(const QString& scriptFile)
{
    return run(m_programs.isql, scriptArguments(scriptFile));
}

ToolResult FirebirdTools::backup(const QString& backupFile)
{
    return run(m_programs.gbak, backupArguments(backupFile));
}

} // namespace db::update
