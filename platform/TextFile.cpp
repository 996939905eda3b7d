#include "platform/TextFile.h"

#include "platform/Cp1251.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace textfile {
namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw FileError(QStringLiteral("Невозможно записать файл \"%1\": %2").arg(path, reason));
}

} // namespace

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString readText(const QString& path, bool* ok)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? cp1251::decode(file.readAll()) : QString();
}

QStringList readLines(const QString& path, bool* ok)
{
    return splitLines(readText(path, ok));
}

void writeBytes(const QString& path, const QByteArray& bytes, const WriteOptions& options)
{
    const bool existed = QFileInfo::exists(path);
    if (!options.atomic) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(path, file.errorString());
        if (!existed && options.ownerOnly)
            file.setPermissions(kOwnerOnly);
        if (file.write(bytes) != bytes.size() || !file.flush())
            fail(path, file.errorString());
        return;
    }
    QSaveFile file(path);
    // A settings file in a folder we may not create files in (the dispatch
    // software's folder) is still written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
    // The temporary file must carry the final permissions before the rename.
    if (existed)
        file.setPermissions(QFileInfo(path).permissions());
    else if (options.ownerOnly)
        file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size())
        fail(path, file.errorString());
    if (!file.commit())
        fail(path, file.errorString());
}

void writeText(const QString& path, const QString& text, const WriteOptions& options)
{
    writeBytes(path, cp1251::encode(text), options);
}

void writeLines(const QString& path, const QStringList& lines, const WriteOptions& options)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    if (options.finalLineEnd && !lines.isEmpty())
        text += QStringLiteral("\r\n");
    writeText(path, text, options);
}

void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(path, file.errorString());
    const QByteArray bytes = cp1251::encode(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(path, file.errorString());
}

} // namespace textfile
} // namespace platform
