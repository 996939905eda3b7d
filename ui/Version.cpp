/*
 * Builds version and title texts from values fixed at build time. The file version and the
 * metrology digest come from build macros; the title is the caption plus the version text, and
 * message boxes use the program's file name as their title.
 */
#include "ui/Version.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace app {

QString fileVersion()
{
    return QStringLiteral(ORVEL_FILE_VERSION);
}

QString versionText(const QString& fileVersion)
{
    if (fileVersion.isEmpty())
        return QStringLiteral("0.0");
    QString text = fileVersion.mid(2);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        text[dot] = QLatin1Char('-');
    return text;
}

QString versionText()
{
    return versionText(fileVersion());
}

QString formCaption()
{
    return QStringLiteral("OrvelBase");
}

QString windowTitle()
{
    return formCaption() + QStringLiteral("  [версия ") + versionText() + QLatin1Char(']');
}

QString applicationTitle()
{
    // completeBaseName removes only the last extension.
    return QFileInfo(platform::paths::programPath()).completeBaseName();
}

QString declaredDigest()
{
    return QStringLiteral(ORVEL_METROLOGY_MD5);
}

} // namespace app
