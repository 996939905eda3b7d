#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// MD5 (RFC 1321) of bytes as 32 upper-case hexadecimal digits.
QString md5Hex(const QByteArray& bytes);

/// MD5 of a file's content as 32 upper-case hexadecimal digits, read in
/// pieces; empty when the file cannot be read.
QString md5OfFile(const QString& path);

} // namespace platform
