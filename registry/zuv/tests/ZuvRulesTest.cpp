/*
 * Unit tests pin down the parsing rules of the ZUV registry import: mapping service names to
 * codes, reading hexadecimal MAC numbers and file names, splitting semicolon fields and deriving
 * RS numbers of IP devices. Each table-driven test runs every row through one function and streams
 * the input into the failure message, so a broken row is named in the log.
 */
#include "registry/zuv/ZuvRules.h"

#include <gtest/gtest.h>

using namespace registry::zuv;

TEST(ZuvRules, ServiceNamesCompareWithoutCase)
{
    // The lambda is the list of extra services passed to serviceCode. Only a case-insensitive
    // match of "Пар" yields 201, and the "ПАР" row expects that code, so names outside the fixed
    // letters reach this list.
    auto list = [](const QString& name) -> std::optional<int> {
        if (name.compare(QStringLiteral("Пар"), Qt::CaseInsensitive) == 0)
            return 201;
        return std::nullopt;
    };
    // The rows cover full names, one-letter abbreviations, upper-cased forms, surrounding blanks
    // and an empty name. A name that matches nothing expects nullopt.
    const struct { const char* text; std::optional<int> code; } cases[] = {
        {"ЭЛЕ", 4}, {"Э", 4}, {"Электроэнергия", 4}, {"ЭЛЕКТРОЭНЕРГИЯ", 4}, {"ХВС", 1}, {"х", 1},
        {"ОТО", 3}, {"О", 3}, {"ГВС", 2}, {"Г", 2},
        // upper-cased by the import: still hot-water return and gas, never heating
        {"ГВСо", 102}, {"ГВСО", 102}, {"Го", 102}, {"ГО", 102}, {"ГАЗ", 5}, {"Га", 5}, {"ГА", 5},
        {" хвс ", 1}, {"ПАР", 201}, {"Вода", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serviceCode(QString::fromUtf8(c.text), list), c.code) << c.text;
}

TEST(ZuvRules, MacAddressesAndNumbers)
{
    // Cyrillic letters shaped like hex digits read as those digits, as in "ВСЕ" giving 0xBCE.
    // Leading zeros and surrounding blanks are ignored. An empty text, a non-hex letter or
    // seventeen F digits give nullopt, and nine digits still parse beyond 32 bits.
    const struct { const char* text; std::optional<qint64> value; } hex[] = {
        {"1021A05", 0x1021A05}, {"01021А05", 0x1021A05} /* Cyrillic А */, {"1F021А05", 0x1F021A05},
        {"ВСЕ", 0xBCE}, {"abc", 0xABC}, {"", std::nullopt}, {"12G", std::nullopt},
        {"FFFFFFFFFFFFFFFFF", std::nullopt}, {" 7FFFFFFF ", 0x7FFFFFFF}, {"100000000", 0x100000000},
    };
    for (const auto& c : hex)
        EXPECT_EQ(parseHex(QString::fromUtf8(c.text)), c.value) << c.text;

    // The rows mark both edges of the KM range: 0x1000001 and 0xF010101 are accepted, while
    // 0xFFFFFF below and 0xF010102 above are refused.
    EXPECT_FALSE(isKmMac(0xFFFFFF));
    EXPECT_FALSE(isKmMac(kStartMac));  // 16777216 would show in neither grid
    EXPECT_TRUE(isKmMac(0x1000001));
    EXPECT_TRUE(isKmMac(0x1021A05));
    EXPECT_TRUE(isKmMac(0xF010101));
    EXPECT_FALSE(isKmMac(0xF010102));
    // 0x1EFFFFFF lies below the RP range, and 0x7FFFFFFF is its highest accepted value.
    EXPECT_FALSE(isRpMac(0x1EFFFFFF));
    EXPECT_TRUE(isRpMac(0x1F021A05));
    EXPECT_TRUE(isRpMac(0x7FFFFFFF));
    EXPECT_FALSE(isRpMac(0x80000000));  // above INTEGER: refused, never wrapped
    // Wired numbers run up to 16777215 and exclude 0, so kStartMac is refused here just as it is
    // refused as a KM MAC.
    EXPECT_FALSE(isWiredNumber(0));
    EXPECT_TRUE(isWiredNumber(16777215));
    EXPECT_FALSE(isWiredNumber(kStartMac));

    // A MAC prints as eight upper-case hex digits with leading zeros, while a small number prints
    // in decimal.
    EXPECT_EQ(concentratorText(0x1021A05), QStringLiteral("01021A05"));
    EXPECT_EQ(concentratorText(314), QStringLiteral("314"));
}

TEST(ZuvRules, FileNamesAndFields)
{
    // The base name is read as decimal, or as hex after "$". A name that is neither gives 0, and
    // only the "$" names count as setup files.
    EXPECT_EQ(fileNameNumber(QStringLiteral("/x/520093697.csv")), 520093697);
    EXPECT_EQ(fileNameNumber(QStringLiteral("$1F021A05.csv")), 0x1F021A05);
    EXPECT_EQ(fileNameNumber(QStringLiteral("дом 5.csv")), 0);
    EXPECT_TRUE(isSetupFileName(QStringLiteral("$1F000001.csv")));
    EXPECT_FALSE(isSetupFileName(QStringLiteral("520093696.csv")));

    // splitFields cuts the line to the requested count and pads missing fields with empty text.
    EXPECT_EQ(splitFields(QStringLiteral("1;Х;a;b"), 3), (QStringList{"1", "Х", "a"}));
    EXPECT_EQ(splitFields(QStringLiteral("1;Х"), 4), (QStringList{"1", "Х", "", ""}));
    // A lone "#" is not a comment line, but "#x" is.
    EXPECT_TRUE(isCommentLine(QStringLiteral("#x")));
    EXPECT_FALSE(isCommentLine(QStringLiteral("#")));
    // Each ";", CR and LF becomes one blank, so "a;b\r\nc" gives two blanks between b and c.
    EXPECT_EQ(exportField(QStringLiteral("a;b\r\nc")), QStringLiteral("a b  c"));
    // Code 1 gives "Х". Code 4 gives its number unless the second argument asks for the letter.
    EXPECT_EQ(serviceLetter(1), QStringLiteral("Х"));
    EXPECT_EQ(serviceLetter(4), QStringLiteral("4"));
    EXPECT_EQ(serviceLetter(4, true), QStringLiteral("Э"));
}

TEST(ZuvRules, IpDeviceFields)
{
    // For example, type 1016 keeps the last two digits of "12345678" and 1014 the digits between
    // the letters. Types 1017 and 1001, and a serial without digits, give empty text.
    const struct { int type; const char* serial; const char* rs; } cases[] = {
        {1016, "12345678", "78"}, {1015, "1200", "200"}, {1018, "999", "99"},
        {1014, "AB123456CD", "123456"}, {1017, "1234", ""}, {1001, "12345678", ""}, {1016, "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedRsNumber(c.type, QString::fromUtf8(c.serial)), QString::fromUtf8(c.rs)) << c.type << c.serial;
    // Interface names compare without case, and an unknown one gives nullopt; parity code 7 prints
    // "N".
    EXPECT_EQ(interfaceCode(QStringLiteral("rs-485")), 1);
    EXPECT_EQ(interfaceCode(QStringLiteral("RS-422")), std::nullopt);
    EXPECT_EQ(parityCode(QStringLiteral("E")), 2);
    EXPECT_EQ(parityLetter(7), QStringLiteral("N"));
}
