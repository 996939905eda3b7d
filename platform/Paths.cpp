/*
 * Locates the program's files. The site folder is the cleaned program folder unless setSiteFolder
 * has overridden it. initSiteFolder chooses that override from "--site", the ORVEL_SITE variable
 * or the program folder, and also makes it the working directory. normalize rewrites leading
 * relative components to the one spelling in knownFolders, and resolve then prefixes the site
 * folder. File-name and IPv4 helpers sit alongside.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform::paths {
namespace {

QString& siteOverride()
{
    // A function-local static shared by siteFolder and setSiteFolder; empty means there is no
    // override.
    static QString folder;
    return folder;
}

// The one spelling of each of the system's folders; the old program wrote
// some of them in two ways ("Settings" and "settings").
const QStringList& knownFolders()
{
    static const QStringList folders = {
        QStringLiteral("DBase"),
        QStringLiteral("DBase/Reports"),
        QStringLiteral("DBase/EIRC"),
        QStringLiteral("DBase/ЭНЕРГО"),
        QStringLiteral("DBase/МОЭК"),
        QStringLiteral("DBase/RAW"),
        QStringLiteral("DBase/Trubles"),
        QStringLiteral("settings"),
        QStringLiteral("extensions"),
        QStringLiteral("extensions/drv"),
    };
    return folders;
}

QString clean(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

QString programFolder()
{
    // Without an application object, the working directory stands in for the program folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString programPath()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString siteFolder()
{
    return siteOverride().isEmpty() ? clean(programFolder()) : siteOverride();
}

void setSiteFolder(const QString& folder)
{
    siteOverride() = folder.isEmpty() ? QString() : clean(folder);
}

bool initSiteFolder(QStringList& parameters)
{
    QString chosen;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QString& p = parameters.at(i);
        // Only the first "--site" is taken, and it is removed together with its value so later
        // parsing never sees them; a trailing "--site" with no value is left in place.
        if (p == u"--site" && i + 1 < parameters.size()) {
            chosen = parameters.at(i + 1);
            parameters.remove(i, 2);
            break;
        }
        if (p.startsWith(u"--site=")) {
            chosen = p.mid(7);
            parameters.remove(i);
            break;
        }
    }
    if (chosen.isEmpty())
        chosen = qEnvironmentVariable("ORVEL_SITE");
    if (chosen.isEmpty())
        chosen = programFolder();
    chosen = clean(chosen);
    // On failure the current override stays as it was and the caller gets false.
    if (!QDir().mkpath(chosen) || !QDir::setCurrent(chosen))
        return false;
    setSiteFolder(chosen);
    return true;
}

QString normalize(const QString& name)
{
    QString path = name;
    path.replace(u'\\', u'/');
    // Absolute and drive-letter names ("C:x") only get their backslashes turned into slashes.
    if (QDir::isAbsolutePath(path) || (path.size() > 1 && path.at(1) == u':'))
        return path;
    QStringList parts = path.split(u'/');
    QString prefix;
    for (QString& part : parts) {
        bool matched = false;
        for (const QString& known : knownFolders()) {
            const qsizetype cut = known.lastIndexOf(u'/');
            const QString parent = cut < 0 ? QString() : known.left(cut);
            // A part matches only under the already matched prefix, so "dbase/reports/x.txt"
            // becomes "DBase/Reports/x.txt". Matching stops at the first unknown part, which is
            // why "x/settings" is unchanged.
            if (parent == prefix && known.mid(cut + 1).compare(part, Qt::CaseInsensitive) == 0) {
                part = known.mid(cut + 1);
                matched = true;
                break;
            }
        }
        if (!matched)
            break;
        prefix = prefix.isEmpty() ? part : prefix + u'/' + part;
    }
    return parts.join(u'/');
}

QString resolve(const QString& name)
{
    const QString path = normalize(name);
    if (QDir::isAbsolutePath(path))
        return path;
    QString full = siteFolder() + u'/' + path;
    // An empty name resolves to the site folder itself rather than to a path ending in "/".
    return path.isEmpty() ? siteFolder() : full;
}

bool ensureFolder(const QString& name)
{
    return QDir().mkpath(resolve(name));
}

QString safeFileName(const QString& text, QChar replacement)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(text.size());
    for (const QChar c : text)
        name += (c.category() == QChar::Other_Control || c == QChar(0x7F) || forbidden.contains(c))
                    ? replacement
                    : c;
    // Repeats until no ".." remains, so the name cannot refer to a parent folder: with '_' as the
    // replacement, "a..b" becomes "a_b".
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QString(replacement));
    qsizetype begin = 0;
    qsizetype end = name.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == u'.'; };
    while (begin < end && trimmable(name.at(begin)))
        ++begin;
    while (end > begin && trimmable(name.at(end - 1)))
        --end;
    // Blanks and dots at both ends are removed, then the name is cut to 200 characters; an empty
    // result becomes the replacement alone.
    name = name.mid(begin, end - begin).left(200);
    return name.isEmpty() ? QString(replacement) : name;
}

bool isValidIPv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // Each of the four parts must be 1 to 3 ASCII digits no greater than 255; "010" passes,
        // while "1..2.3" fails on its empty part.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace platform::paths
