#include "settings/CryptoClass.h"

#include "platform/Cp1251.h"

#include <QRandomGenerator>

namespace settings {
namespace {

// The generator's constants. Frozen: every stored password of every
// installation was scrambled with them.
constexpr std::int32_t kMultiplier = 1103515245;
constexpr std::int32_t kIncrement = 12345;
constexpr std::int32_t kModulus = 2147483647;
constexpr std::int32_t kSeed = 1450238807;

constexpr int kHeader = 5;
constexpr int kMaxPadding = 20;

// k × multiplier + increment in 32-bit signed arithmetic that wraps, then the
// remainder with the sign of the dividend (so the key word may be negative).
std::int32_t next(std::int32_t k)
{
    const auto wrapped = std::int32_t(std::uint32_t(k) * std::uint32_t(kMultiplier)
                                      + std::uint32_t(kIncrement));
    return wrapped % kModulus;
}

void xorWord(QByteArray& block, qsizetype at, std::int32_t k, int count)
{
    const auto word = std::uint32_t(k);
    for (int i = 0; i < count; ++i)
        block[at + i] = char(std::uint8_t(block[at + i]) ^ std::uint8_t(word >> (8 * i)));
}

// The same walk scrambles and unscrambles. The block has at least 5 bytes.
void walk(QByteArray& block)
{
    std::int32_t k = kSeed;
    qsizetype at = 0;
    for (;;) {
        k = next(k);
        xorWord(block, at, k, 4);
        const qsizetype rest = block.size() - (at + 4);
        if (rest >= 5) {
            at += 4;
            continue;
        }
        // 2 to 4 trailing bytes reuse the last key word; a single one stays.
        if (rest >= 2)
            xorWord(block, at + 4, k, int(rest));
        return;
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

TCryptoClass& TCryptoClass::instance()
{
    static TCryptoClass shared;
    return shared;
}

TCryptoClass::TCryptoClass()
    : m_random([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })
{
}

TCryptoClass::TCryptoClass(RandomSource random)
    : m_random(std::move(random))
{
}

QString TCryptoClass::Scramble(const QString& text) const
{
    if (text.size() > kMaxLength)
        return {};
    const QByteArray password = platform::cp1251::encode(text);
    auto draw = [this](int bound) { return std::uint8_t(m_random(bound)); };

    // Drawn in this order: padding n, bytes 1 to 3, the offset r, then the
    // filler bytes from byte 6 to the end.
    const int n = draw(kMaxPadding);
    QByteArray block(kHeader + n + password.size(), '\0');
    block[0] = char(draw(256));
    block[1] = char(draw(256));
    std::uint8_t third = draw(255);
    block[2] = char(third == 0 ? 10 : third);
    const int s = 6 + (n > 0 ? draw(n) : 0);
    block[3] = char(s);
    block[4] = char(password.size());
    for (qsizetype i = kHeader; i < block.size(); ++i)
        block[i] = char(draw(256));
    for (qsizetype i = 0; i < password.size(); ++i)
        block[s - 1 + i] = password[i];

    const char plainThird = block[2];
    walk(block);
    block[2] = plainThird;
    return QString::fromLatin1(block.toHex().toUpper());
}

QString TCryptoClass::Unscramble(const QString& hex, int* status) const
{
    auto answer = [status](int code, const QString& text = {}) {
        if (status)
            *status = code;
        return text;
    };
    QByteArray block(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) {
        const int hi = hexDigit(hex.at(2 * i));
        const int lo = hexDigit(hex.at(2 * i + 1));
        block[i] = char(hi < 0 || lo < 0 ? 0 : hi * 16 + lo);
    }
    if (block.size() <= 4)
        return answer(TooShort);
    walk(block);
    const int s = std::uint8_t(block[3]);
    const int length = std::uint8_t(block[4]);
    // The password never starts inside the header and never runs past the
    // end of the block.
    if (s < kHeader + 1 || block.size() < s + length - 1)
        return answer(BadHeader);
    return answer(Ok, platform::cp1251::decode(block.mid(s - 1, length)));
}

} // namespace settings
