/*
 * Reads and writes the installation's text files, converting to and from code page 1251 through
 * cp1251 and splitting or joining CR LF lines. writeText and writeLines both end in writeBytes.
 * writeBytes replaces the file through QSaveFile, or, when no file can be created in the folder,
 * writes an existing writable file in place and traces that. appendLine adds one line without
 * rewriting the file. Every write failure becomes a FileError through fail.
 */
#include "platform/TextFile.h"

#include "platform/Cp1251.h"
#include "platform/Trace.h"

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

// Example: "a\r\nb\rc\n" gives a, b, c; "a\n\nb" keeps the empty middle line; empty text gives no
// lines.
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
        // CR followed by LF is one line end, so the LF is skipped and does not end an extra empty
        // line.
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
    // ownerOnly takes priority; otherwise an existing file keeps its current permissions, and a
    // new file gets none set, so the system default applies.
    const QFileDevice::Permissions permissions =
        options.ownerOnly ? kOwnerOnly : existed ? QFileInfo(path).permissions() : QFileDevice::Permissions();
    if (options.atomic) {
        QSaveFile file(path);
        // The fallback to an in-place write is ours, below, so that it is
        // taken only when the replace is impossible and never unnoticed.
        file.setDirectWriteFallback(false);
        if (file.open(QIODevice::WriteOnly)) {
            // The temporary file must carry the final permissions before the rename.
            if (permissions)
                file.setPermissions(permissions);
            if (file.write(bytes) != bytes.size())
                fail(path, file.errorString());
            if (!file.commit())
                fail(path, file.errorString());
            return;
        }
        // The in-place write is used only for an existing, writable file; a missing or read-only
        // file throws with QSaveFile's error.
        if (!existed || !QFileInfo(path).isWritable())
            fail(path, file.errorString());
        trace(QStringLiteral("Файл \"%1\" записан на месте, без замены: в каталоге нельзя создать файл (%2)")
                  .arg(path, file.errorString()));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(path, file.errorString());
    // Permissions are changed only when they differ from the wanted ones.
    if (permissions && file.permissions() != permissions)
        file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(path, file.errorString());
}

void writeText(const QString& path, const QString& text, const WriteOptions& options)
{
    writeBytes(path, cp1251::encode(text), options);
}

void writeLines(const QString& path, const QStringList& lines, const WriteOptions& options)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    // An empty list writes an empty file, with no lone CR LF.
    if (options.finalLineEnd && !lines.isEmpty())
        text += QStringLiteral("\r\n");
    writeText(path, text, options);
}

void appendLine(const QString& path, const QString& line, bool ownerOnly)
{
    QFile file(path);
    // The permissions passed to open apply only when the file is created; an existing file is
    // handled just below.
    const bool opened = ownerOnly ? file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)
                                  : file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!opened)
        fail(path, file.errorString());
    // A file left readable by others from before is closed to them now.
    if (ownerOnly && file.permissions() != kOwnerOnly)
        file.setPermissions(kOwnerOnly);
    const QByteArray bytes = cp1251::encode(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(path, file.errorString());
}

} // namespace textfile
} // namespace platform
