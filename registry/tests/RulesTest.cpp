/*
 * Table tests for the registry rule helpers. They cover parsing text into a 64-bit number and into
 * a concentrator number, the text and model derived from a number, and the checks and defaults for
 * text fields. Each table row pairs one input with its expected results, so the rows record how
 * edge inputs are handled: spaces, Cyrillic letters, overflow and bad characters.
 */
#include "registry/Rules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace registry;

TEST(Rules, NumbersAreDecimalElseHexadecimalInSixtyFourBits)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> wide;
        // Empty where the text parses but the value does not fit an int. For example, 0x8000000A
        // is above 0x7FFFFFFF.
        std::optional<int> conc;
    };
    const Case cases[] = {
        {"901", 901, 901},
        {" 16777216 ", 16777216, 16777216},
        {"1A2B3C4D", 0x1A2B3C4D, 0x1A2B3C4D},
        {"1a2b3c4d", 0x1A2B3C4D, 0x1A2B3C4D},
        {"0F010101", 0xF010101, 0xF010101},
        // Cyrillic А, В, С, Е typed on a Russian keyboard are hex digits.
        {"\xD0\x90\xD0\x92\xD0\xA1\xD0\x95", 0xABCE, 0xABCE},
        {"1\xD0\xB0", 0x1A, 0x1A},
        {"7FFFFFFF", 0x7FFFFFFF, 0x7FFFFFFF},
        // Above INTEGER: read, but no concentrator number.
        {"8000000A", 0x8000000ALL, std::nullopt},
        {"80000000", 80000000, 80000000},  // decimal first
        {"4294967296", 4294967296LL, std::nullopt},
        {"FFFFFFFFFFFFFFFFF", std::nullopt, std::nullopt},
        {"12G", std::nullopt, std::nullopt},
        {"\xD0\x94", std::nullopt, std::nullopt},  // Д is no hex digit
        {"", std::nullopt, std::nullopt},
        {"-5", -5, -5},
    };
    for (const Case& c : cases) {
        // The Cyrillic cases are written as UTF-8 bytes, so the text has to be decoded as UTF-8
        // before parsing.
        const QString text = QString::fromUtf8(c.text);
        // Streaming the raw text names the failing row in the test output.
        EXPECT_EQ(parseWideNumber(text), c.wide) << c.text;
        EXPECT_EQ(parseConcNumber(text), c.conc) << c.text;
    }
}

TEST(Rules, NumberTextsModelsAndIpNumbers)
{
    // 16777216 comes back in decimal, while 16777216 plus one comes back as eight hex digits with
    // a leading zero.
    EXPECT_EQ(concNumberText(16777216), "16777216");
    EXPECT_EQ(concNumberText(16777217), "01000001");
    EXPECT_EQ(concNumberText(0x1A2B3C4D), "1A2B3C4D");

    struct ModelCase {
        int type;
        bool ip;
        std::int64_t number;
        int model;
    };
    // For type 0 without IP, the number alone moves the model from 2 to 4, while type 1100 gives
    // 201 with or without IP.
    for (const ModelCase& c : {ModelCase{0, false, 16777216, 2}, ModelCase{0, false, 16777217, 4},
                               ModelCase{0, true, 901, 5}, ModelCase{1100, false, 5, 201}, ModelCase{1100, true, 905, 201},
                               ModelCase{1015, true, 905, 111}, ModelCase{1015, false, 5, 101}})
        EXPECT_EQ(modelFor(c.type, c.ip, c.number), c.model) << c.type << ' ' << c.ip << ' ' << c.number;

    // Together with the false cases, these fence 901 to 999 and 1901 to 1999 on both sides; 25999
    // also counts.
    for (int n : {901, 999, 1901, 1999, 25999})
        EXPECT_TRUE(isIpDeviceNumber(n)) << n;
    for (int n : {0, 900, 1000, 1900, 2000, 5, 16777216})
        EXPECT_FALSE(isIpDeviceNumber(n)) << n;
}

TEST(Rules, TextFields)
{
    for (const char* ip : {"10.0.0.5", "192.168.100.254", "0.0.0.0"})
        EXPECT_TRUE(isIpv4(QString::fromLatin1(ip))) << ip;
    // A trailing space, appended text, a negative sign, an octet above 255, letters and a missing
    // octet are all rejected.
    for (const char* ip : {"", "10.0.0", "10.0.0.256", "10.0.0.5 ", "1.2.3.4; rm -rf /", "-1.2.3.4", "a.b.c.d"})
        EXPECT_FALSE(isIpv4(QString::fromLatin1(ip))) << ip;

    // An empty account passes; otherwise the cases accept exactly ten digits and nothing else.
    EXPECT_TRUE(isAccountPattern(""));
    EXPECT_TRUE(isAccountPattern("4500123456"));
    for (const char* pa : {"450012345", "45001234567", "45001234X6", "4500 23456"})
        EXPECT_FALSE(isAccountPattern(QString::fromLatin1(pa))) << pa;

    // This name is eight characters with its spaces and still passes a limit of six, so the spaces
    // are not counted.
    EXPECT_TRUE(isName(QStringLiteral(" Ленина "), 6));
    EXPECT_FALSE(isName(QStringLiteral("   "), 64));
    EXPECT_FALSE(isName(QString(65, u'я'), 64));

    // Empty building and block parts are dropped, but the house prefix stays even with no number.
    EXPECT_EQ(houseText("5", "", ""), QStringLiteral("д.5"));
    EXPECT_EQ(houseText("5", "2", "1"), QStringLiteral("д.5, стр.2, корп.1"));
    EXPECT_EQ(houseText("", "", "3"), QStringLiteral("д., корп.3"));

    EXPECT_EQ(extraSettingsDefault(1033), QStringLiteral("810201"));
    // 1062 has a present but empty default, unlike 1015, which has none at all.
    EXPECT_EQ(extraSettingsDefault(1062), QString());
    EXPECT_EQ(extraSettingsDefault(1027)->split(u';').size(), 4);
    EXPECT_FALSE(extraSettingsDefault(1015));
    EXPECT_EQ(extraSettingsHint(1001), extraSettingsNotNeededText());
}
