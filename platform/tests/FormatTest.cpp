/*
 * Tests the fmt helpers: numbers always written with a decimal comma, fixed or trimmed to a number
 * of decimals; dates and times in day-first form; and parsers that read back what is written while
 * rejecting partial or ambiguous text.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace platform;

TEST(Format, NumbersUseACommaWhateverTheLocale)
{
    // A locale with a decimal point is set to show that the comma does not come from the locale;
    // the default is reset to the C locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double value;
        int decimals;
        const char* fixed;
        const char* trimmed;
    };
    // Edge cases: -0.0001 to two decimals rounds to zero and loses its sign, 0.05 to one decimal
    // rounds up to 0,1, and trimmed strips trailing zeros and then the comma, so 3,0 becomes 3.
    const Case cases[] = {
        {12.5, 2, "12,50", "12,5"},
        {3.0, 1, "3,0", "3"},
        {100, 0, "100", "100"},
        {1234567.125, 3, "1234567,125", "1234567,125"},
        {-0.0001, 2, "0,00", "0"},
        {-2.5, 4, "-2,5000", "-2,5"},
        {0.05, 1, "0,1", "0,1"},
        {10, 2, "10,00", "10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::fixed(c.value, c.decimals), QString::fromUtf8(c.fixed)) << c.value;
        EXPECT_EQ(fmt::trimmed(c.value, c.decimals), QString::fromUtf8(c.trimmed)) << c.value;
    }
    EXPECT_EQ(fmt::trimZeros("100"), "100");
    EXPECT_EQ(fmt::trimZeros("1,"), "1");
    QLocale::setDefault(QLocale::c());
}

TEST(Format, DatesAndTimes)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(fmt::date(t.date()), "05.03.2024");
    EXPECT_EQ(fmt::date(QDate()), "");
    EXPECT_EQ(fmt::dateTime(t), "05.03.2024 07:08:09");
    EXPECT_EQ(fmt::shortDateTime(t), "05.03.24 07:08");
    EXPECT_EQ(fmt::time(t.time()), "07:08:09");
}

TEST(Format, ParsesWhatItWritesAndAcceptsEitherSeparator)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Either separator and a leading sign are accepted, and the integer or fraction part may be
    // missing; a second comma, a blank as thousands separator, "nan" or an exponent without digits
    // fails.
    const Case cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {" -3 ", -3.0}, {"+0,25", 0.25}, {",5", 0.5}, {"7.", 7.0},
        // The general format's exponent form reads back (a bound of 0,00005 shows as "5e-05").
        {"1e5", 1e5}, {"5e-05", 5e-05}, {"1,234E-05", 1.234e-05}, {"e5", std::nullopt}, {"1e", std::nullopt},
        {"", std::nullopt}, {"1,2,3", std::nullopt}, {"1 000", std::nullopt},
        {"abc", std::nullopt}, {"nan", std::nullopt}, {"-", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fmt::parseNumber(QString::fromUtf8(c.text)), c.value) << c.text;

    EXPECT_EQ(fmt::parseInt(" 42 "), 42);
    EXPECT_EQ(fmt::parseInt("-7"), -7);
    EXPECT_EQ(fmt::parseInt("4.0"), std::nullopt);
    // An eleven-digit value is rejected as an integer, as is the decimal form "4.0".
    EXPECT_EQ(fmt::parseInt("99999999999"), std::nullopt);

    EXPECT_EQ(fmt::parseDate("05.03.2024"), QDate(2024, 3, 5));
    // A one-digit day and month are accepted; ISO order and an impossible date such as 30 February
    // are not.
    EXPECT_EQ(fmt::parseDate("5.3.2024"), QDate(2024, 3, 5));
    EXPECT_EQ(fmt::parseDate("2024-03-05"), std::nullopt);
    EXPECT_EQ(fmt::parseDate("30.02.2024"), std::nullopt);

    EXPECT_EQ(fmt::parseDateTime("05.03.2024 07:08:09"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // The form shortDateTime writes, with a two-digit year and no seconds, also parses; a date
    // alone is not a date-time.
    EXPECT_EQ(fmt::parseDateTime("05.03.24 07:08"), QDateTime(QDate(2024, 3, 5), QTime(7, 8)));
    EXPECT_EQ(fmt::parseDateTime("05.03.2024"), std::nullopt);
    EXPECT_EQ(fmt::parseTime("23:59:59"), QTime(23, 59, 59));
    EXPECT_EQ(fmt::parseTime("24:00"), std::nullopt);
}
