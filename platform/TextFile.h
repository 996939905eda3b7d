#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

/// Text files of the installation: code page 1251, lines ended by CR LF.
namespace textfile {

/// How a file is written.
struct WriteOptions {
    /// Write to a temporary name in the same folder, flush, then rename, so
    /// that a reader (an outside party, the polling service) never sees a
    /// half-written file. Only when no file can be made in the folder (the
    /// dispatch software's folder) but the file itself is writable is it
    /// written in place instead, and the trace says so.
    bool atomic = true;
    /// The file is readable and writable by its owner only after the write
    /// (settings and password files), an existing file included. Without it
    /// an existing file keeps its permissions.
    bool ownerOnly = false;
    /// End the last line with CR LF too (writeLines only).
    bool finalLineEnd = true;
};

/// Splits decoded text into lines, accepting CR LF, LF and a lone CR as line
/// ends. A final line end does not make an extra empty line.
QStringList splitLines(const QString& text);

/// The whole file decoded from 1251; empty when it cannot be read (`ok`
/// tells the difference).
QString readText(const QString& path, bool* ok = nullptr);

/// The lines of the file (see splitLines); empty when it cannot be read.
QStringList readLines(const QString& path, bool* ok = nullptr);

/// Writes raw bytes. Throws FileError when the file cannot be written; the
/// old content is then left untouched when `atomic` is set.
void writeBytes(const QString& path, const QByteArray& bytes, const WriteOptions& options = {});

/// Writes text as given (encoded to 1251, line ends untouched).
void writeText(const QString& path, const QString& text, const WriteOptions& options = {});

/// Writes the lines joined by CR LF. Throws FileError.
void writeLines(const QString& path, const QStringList& lines, const WriteOptions& options = {});

/// Appends one line ended by CR LF, creating the file when missing.
/// `ownerOnly`: the file is (made) readable and writable by its owner only.
/// Throws FileError.
void appendLine(const QString& path, const QString& line, bool ownerOnly = false);

} // namespace textfile
} // namespace platform
