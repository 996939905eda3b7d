/*
 * Converts between code page 1251 bytes and UTF-16 text one character at a time. Bytes below 0x80
 * map to themselves, and 0xC0..0xFF map arithmetically onto a contiguous block of characters. The
 * 64 bytes in between are looked up in kUpper. decode and encode apply toUnicode and fromUnicode
 * to each element, and canEncode uses the -1 result of fromUnicode to test a text before it is
 * written.
 */
#include "Cp1251.h"

#include <array>

namespace platform::cp1251 {
namespace {

// Upper half 0x80..0xBF; 0xC0..0xFF are А..я in order (U+0410..U+044F).
constexpr std::array<char16_t, 64> kUpper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

} // namespace

char16_t toUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char16_t(0x0410 + (byte - 0xC0));
    // Here the byte is 0x80..0xBF, so the index is 0..63.
    return kUpper[byte - 0x80];
}

int fromUnicode(char16_t ch)
{
    if (ch < 0x80)
        return ch;
    // The arithmetic inverse of toUnicode's upper block: U+0411 gives 0xC0 + 1 = 0xC1.
    if (ch >= 0x0410 && ch <= 0x044F)
        return 0xC0 + (ch - 0x0410);
    // A linear search of the 64 entries; the first match wins.
    for (std::size_t i = 0; i < kUpper.size(); ++i)
        if (kUpper[i] == ch)
            return int(0x80 + i);
    return -1;
}

QString decode(const char* data, qsizetype size)
{
    // One QChar per byte, so the result has exactly `size` characters; the loop fills every slot
    // left uninitialized here.
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(toUnicode(static_cast<unsigned char>(data[i])));
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = fromUnicode(c.unicode());
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

bool canEncode(const QString& text)
{
    for (QChar c : text)
        if (fromUnicode(c.unicode()) < 0)
            return false;
    return true;
}

} // namespace platform::cp1251
