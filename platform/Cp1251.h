#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// Code page 1251, the encoding of every text file, settings file and
/// database string of the installation. Our own table, independent of the
/// machine's locale and of ICU.
///
/// Encoding: characters that have no place in 1251 become '?' (the same
/// replacement the old workstation produced), so a file is always written.
/// Decoding: every byte decodes; the one unassigned byte 0x98 decodes to
/// U+0098 so that arbitrary bytes survive a round trip.
namespace cp1251 {

QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype size);
QByteArray encode(const QString& text);

/// True when every character of `text` has a place in 1251.
bool canEncode(const QString& text);

/// The character of one byte.
char16_t toUnicode(unsigned char byte);

/// The byte of one character, or -1 when it has none.
int fromUnicode(char16_t ch);

} // namespace cp1251
} // namespace platform
