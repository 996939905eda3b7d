/*
 * Computes MD5 digests with QCryptographicHash as upper-case hexadecimal text. The file variant
 * streams the content through the open QFile and returns an empty string when opening or reading
 * fails.
 */
#include "platform/Md5.h"

#include <QCryptographicHash>
#include <QFile>

namespace platform {

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString md5OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace platform
