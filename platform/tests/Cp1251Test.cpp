#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace platform;

// Every byte against the C library's own CP1251 converter (0x98 excepted,
// which the C library leaves undefined and we decode to U+0098).
TEST(Cp1251, EveryByteMatchesTheCLibrary)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    ASSERT_NE(cd, iconv_t(-1));
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue;
        char in = char(b);
        char16_t out = 0;
        char* inp = &in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(&out);
        size_t outLeft = 2;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << b;
        EXPECT_EQ(cp1251::toUnicode(static_cast<unsigned char>(b)), out) << "byte " << b;
        EXPECT_EQ(cp1251::fromUnicode(out), b) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp1251, RoundTripAndReplacement)
{
    const QString text = QStringLiteral("Шаг 1. Выбор адреса № 5 — «ЦТП» Ёё");
    EXPECT_EQ(cp1251::decode(cp1251::encode(text)), text);
    EXPECT_TRUE(cp1251::canEncode(text));

    // Characters outside the code page become '?', never a lost or shifted byte.
    const QString foreign = QStringLiteral("a\u4E2Db\u00E9");
    EXPECT_FALSE(cp1251::canEncode(foreign));
    EXPECT_EQ(cp1251::encode(foreign), QByteArray("a?b?"));

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(cp1251::encode(cp1251::decode(all)), all);
}
