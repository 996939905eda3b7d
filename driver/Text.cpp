/*
 * Converts the driver's UTF-8 texts to code page 1251, builds printf-style and decimal-comma
 * number strings, and writes debug lines to standard error. The functions are independent; the
 * only shared state is debugOut's switch, cached on its first call.
 */
#include "driver/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rszuv {

std::string toCp1251(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = 0;
        // The lead byte sets the sequence length: 110xxxxx gives two bytes, 1110xxxx three,
        // 11110xxx four. A continuation byte or any other lead byte gives one '?', and decoding
        // resumes at the next byte.
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back('?');
            ++i;
            continue;
        }
        // A sequence cut short by the end of the input yields a single '?' and ends the
        // conversion.
        if (i + len > utf8.size()) {
            out.push_back('?');
            break;
        }
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // А..я form one unbroken run of 64 code points, and that run maps onto 0xC0..0xFF. For
        // example, U+0410 becomes 0xC0 and U+044F becomes 0xFF. Ё and ё lie outside the run and
        // get their own bytes.
        if (cp >= 0x0410 && cp <= 0x044F)
            out.push_back(static_cast<char>(0xC0 + (cp - 0x0410)));
        else if (cp == 0x0401)
            out.push_back(static_cast<char>(0xA8));
        else if (cp == 0x0451)
            out.push_back(static_cast<char>(0xB8));
        else if (cp == 0x2116)
            out.push_back(static_cast<char>(0xB9));  // №
        else if (cp == 0x00B0)
            out.push_back(static_cast<char>(0xB0));  // °
        else
            out.push_back('?');
    }
    return out;
}

std::string format(const char* fmt, ...)
{
    char small[256];
    va_list args;
    va_start(args, fmt);
    // The first vsnprintf consumes args, so a copy is kept for a second pass. The second pass runs
    // only when the n result bytes do not fit the 256-byte stack buffer. It formats into n+1 bytes
    // to leave room for the terminator, then trims back to n.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    std::string out;
    // A negative count means formatting failed, and the result is an empty string.
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

std::string generalNumber(double value)
{
    // Examples: 1234.5 gives "1234,5", and 2.0 gives "2", because %g drops trailing zeros.
    std::string text = format("%.15g", value);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

void debugOut(const char* text)
{
    // A function-local static, so the environment is read once, on the first call, with
    // thread-safe initialization.
    static const bool enabled = [] {
        const char* v = std::getenv("RSZUV_DEBUG");
        return v && *v;
    }();
    if (enabled)
        std::fprintf(stderr, "%s\n", text);
}

} // namespace rszuv
