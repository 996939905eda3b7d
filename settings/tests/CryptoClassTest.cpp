/*
 * Tests TCryptoClass password scrambling. Scramble turns text into an upper-case hex block with
 * random padding, and Unscramble reverses it, reporting Ok, TooShort or BadHeader through an
 * optional status pointer. A seeded linear congruential source replaces the real random draws, so
 * blocks are reproducible. A golden vector pins the stored format, round trips cover every length
 * and padding, and damaged or arbitrary input must give empty text with a failing status.
 */
#include "settings/CryptoClass.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace settings;

namespace {

// A reproducible random source; `padding` forces the first draw (the
// padding n) when it is not negative.
TCryptoClass::RandomSource sequence(quint32 seed, int padding = -1)
{
    // The lambda is not mutable, so its state lives behind shared pointers that a const call can
    // still update.
    auto state = std::make_shared<quint32>(seed);
    auto first = std::make_shared<bool>(true);
    return [state, first, padding](int bound) {
        if (*first && padding >= 0) {
            *first = false;
            return padding;
        }
        *first = false;
        *state = *state * 1664525u + 1013904223u;
        // Dropping the low 8 bits skips the generator's shortest-period bits; the result lies in
        // 0..bound-1.
        return int((*state >> 8) % quint32(bound));
    };
}

QByteArray blockOf(const QString& hex)
{
    // Turns scrambled hex text back into raw bytes, so single bytes can be inspected or flipped.
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

// Frozen: a stored password must unscramble with every later build.
TEST(CryptoClass, GoldenVector)
{
    // Seed 12345 with padding forced to 7 fixes every draw, so the output must match character for
    // character.
    const TCryptoClass crypto(sequence(12345, 7));
    const QString scrambled = crypto.Scramble(QStringLiteral("masterkey"));
    EXPECT_EQ(scrambled, QStringLiteral("58C34F0D9C53DDC70C8EE6B12B98088FE5F76D728B"));
    int status = -1;
    // A default-constructed instance reads the block, so unscrambling needs no particular random
    // source.
    EXPECT_EQ(TCryptoClass().Unscramble(QStringLiteral("58C34F0D9C53DDC70C8EE6B12B98088FE5F76D728B"), &status), "masterkey");
    EXPECT_EQ(status, TCryptoClass::Ok);
}

TEST(CryptoClass, RoundTripsEveryLengthAndPadding)
{
    const TCryptoClass reader;
    QString text;
    for (int length = 0; length <= TCryptoClass::kMaxLength; ++length) {
        for (int n = 0; n < 20; ++n) {
            const TCryptoClass crypto(sequence(quint32(length * 100 + n), n));
            const QString scrambled = crypto.Scramble(text);
            // Each byte takes two hex digits, and a block has 5 bytes plus n padding bytes plus
            // one per character. For example, length 3 with n 2 gives 2*(5+2+3) = 20 digits.
            ASSERT_EQ(scrambled.size(), 2 * (5 + n + length)) << length << " " << n;
            EXPECT_EQ(scrambled, scrambled.toUpper());
            int status = -1;
            EXPECT_EQ(reader.Unscramble(scrambled, &status), text) << length << " " << n;
            EXPECT_EQ(status, TCryptoClass::Ok);
        }
        // Cyrillic and Latin, all within code page 1251.
        text += length % 2 ? QChar(u'Ж' + length % 20) : QChar(u'a' + length % 26);
    }
}

TEST(CryptoClass, TheSamePasswordScramblesDifferentlyEachTime)
{
    const TCryptoClass& crypto = TCryptoClass::instance();
    const QString a = crypto.Scramble(QStringLiteral("пароль"));
    const QString b = crypto.Scramble(QStringLiteral("пароль"));
    // Fresh padding on each call makes two scrambles of one password differ, yet both read back.
    EXPECT_NE(a, b);
    EXPECT_EQ(crypto.Unscramble(a), QStringLiteral("пароль"));
    EXPECT_EQ(crypto.Unscramble(b), QStringLiteral("пароль"));
}

TEST(CryptoClass, OneCharacterWithoutPaddingSitsAtByteSix)
{
    const TCryptoClass crypto(sequence(7, 0));
    const QString scrambled = crypto.Scramble(QStringLiteral("x"));
    const QByteArray block = blockOf(scrambled);
    // Padding 0 and one character give 5+0+1 = 6 bytes.
    ASSERT_EQ(block.size(), 6);
    // Byte 3 is stored in plain: a number 1..254.
    EXPECT_GE(quint8(block[2]), 1);
    EXPECT_LE(quint8(block[2]), 254);
    EXPECT_EQ(crypto.Unscramble(scrambled), "x");

    // With any other content at byte 6 the password changes, so it is there.
    QByteArray changed = block;
    changed[5] = char(changed[5] ^ 0x01);
    // The read-back becomes "y", one code above "x".
    EXPECT_EQ(crypto.Unscramble(QString::fromLatin1(changed.toHex())), "y");
}

TEST(CryptoClass, PasswordsLongerThanSixtyAreNotStored)
{
    // Over the limit, Scramble returns an empty string rather than a shortened block.
    EXPECT_EQ(TCryptoClass::instance().Scramble(QString(61, u'a')), "");
    EXPECT_FALSE(TCryptoClass::instance().Scramble(QString(60, u'a')).isEmpty());
}

TEST(CryptoClass, DamagedInputsGiveEmptyTextWithAStatus)
{
    const TCryptoClass crypto(sequence(99, 3));
    const QString good = crypto.Scramble(QStringLiteral("secret"));
    struct Case {
        QString input;
        int status;
        QString text;
    };
    // Four bytes or fewer is TooShort, lower-case hex reads as Ok, and a block cut by 4 bytes
    // fails the header check.
    const Case cases[] = {
        {"", TCryptoClass::TooShort, ""},
        {"01020304", TCryptoClass::TooShort, ""},
        {"010203040", TCryptoClass::TooShort, ""},       // odd: the last digit is ignored
        {good + "F", TCryptoClass::Ok, "secret"},
        {good.left(good.size() - 8), TCryptoClass::BadHeader, ""},   // cut short
        {good.toLower(), TCryptoClass::Ok, "secret"},
    };
    for (const Case& c : cases) {
        int status = -1;
        EXPECT_EQ(crypto.Unscramble(c.input, &status), c.text) << c.input.toStdString();
        EXPECT_EQ(status, c.status) << c.input.toStdString();
    }

    // A header pointing into the header or past the end is refused: flip
    // the stored position (byte 4) and the length (byte 5).
    for (int byte : {3, 4}) {
        for (int flip : {0x80, 0x0F, 0x05}) {
            QByteArray block = blockOf(good);
            block[byte] = char(block[byte] ^ flip);
            int status = -1;
            const QString text = crypto.Unscramble(QString::fromLatin1(block.toHex()), &status);
            // A flip must get past the length check. Some flips still land inside the block and
            // read Ok, but any other status must come with empty text.
            EXPECT_NE(status, TCryptoClass::TooShort);
            if (status != TCryptoClass::Ok) {
                EXPECT_TRUE(text.isEmpty());
            }
        }
    }
}

TEST(CryptoClass, ArbitraryTextNeverReadsOutsideTheBlock)
{
    // Seed 4711 makes the 5000 strings the same on every run.
    QRandomGenerator random(4711);
    // Mixes hex digits of both cases with characters that are not hex at all.
    const QString alphabet = QStringLiteral("0123456789ABCDEFabcdefXZ -;Ж");
    const TCryptoClass crypto;
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int length = random.bounded(0, 160);
        for (int j = 0; j < length; ++j)
            text += alphabet.at(random.bounded(qsizetype(alphabet.size())));
        int status = -1;
        const QString plain = crypto.Unscramble(text, &status);
        ASSERT_TRUE(status == TCryptoClass::Ok || status == TCryptoClass::TooShort
                    || status == TCryptoClass::BadHeader);
        if (status != TCryptoClass::Ok) {
            EXPECT_TRUE(plain.isEmpty());
        }
        // Each character needs at least two hex digits, so the text may be at most half the
        // input's length.
        EXPECT_LE(plain.size(), text.size() / 2);
    }
}
