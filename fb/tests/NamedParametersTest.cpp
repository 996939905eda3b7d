/*
 * Table-driven test of parseNamedParameters. Each Case gives an input statement, the text expected
 * with every named parameter replaced by "?", and the list of names in marker order. The cases
 * show that names inside string literals, q-strings, quoted identifiers and comments are left
 * alone, and that a "::" or a colon followed by a space is not a parameter.
 */
#include "fb/NamedParameters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct Case {
    const char* what;
    const char* sql;
    const char* expected;
    // There is one entry per "?" in the result, in order, with "" for a "?" already in the input.
    // A repeated name appears again each time, in the spelling used at that place.
    QStringList markers;
};

class NamedParameters : public ::testing::TestWithParam<Case> {};

TEST_P(NamedParameters, ReplacesOnlyParametersOutsideLiteralsAndComments)
{
    const Case& c = GetParam();
    const fb::ParsedSql parsed = fb::parseNamedParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.sql, QString::fromUtf8(c.expected)) << c.what;
    EXPECT_EQ(parsed.markers, c.markers) << c.what;
}

// The last case shows that an unterminated literal swallows the rest of the text, so no names are
// found after its opening quote.
INSTANTIATE_TEST_SUITE_P(
    Table, NamedParameters,
    ::testing::Values(
        Case{"plain", "select * from ahp3 (:cid,:did,:io,:rtype)", "select * from ahp3 (?,?,?,?)",
             {"cid", "did", "io", "rtype"}},
        Case{"no parameters", "select 1 from rdb$database", "select 1 from rdb$database", {}},
        Case{"repeated name", "select * from t where a = :x or b = :X or c = :y",
             "select * from t where a = ? or b = ? or c = ?", {"x", "X", "y"}},
        Case{"string literal with colon and doubled quote", "select 'it''s :x' from t where a = :a",
             "select 'it''s :x' from t where a = ?", {"a"}},
        Case{"q-string", "select q'{a :b ' c}' from t where d = :d", "select q'{a :b ' c}' from t where d = ?", {"d"}},
        Case{"quoted identifier", "select \"A:B\" from t where \"C\" = :c", "select \"A:B\" from t where \"C\" = ?",
             {"c"}},
        Case{"line comment", "select a -- :not_me\nfrom t where b = :b", "select a -- :not_me\nfrom t where b = ?",
             {"b"}},
        Case{"block comment", "select /* :no, 'x */ a from t where b = :b", "select /* :no, 'x */ a from t where b = ?",
             {"b"}},
        Case{"double colon and bare colon", "select a::b, ': ' from t where c = : d", "select a::b, ': ' from t where c = : d",
             {}},
        Case{"positional marker kept", "insert into t values (?, :name)", "insert into t values (?, ?)", {"", "name"}},
        Case{"names with digits, underscore and dollar", "select :p1, :_x, :a$b from rdb$database",
             "select ?, ?, ? from rdb$database", {"p1", "_x", "a$b"}},
        Case{"cyrillic literal", "select 'кв. :1' from t where n = :n", "select 'кв. :1' from t where n = ?", {"n"}},
        Case{"unterminated literal runs to the end", "select 'abc :x", "select 'abc :x", {}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // The test name comes from the case's description, with every non-alphanumeric character
        // turned into an underscore. "no parameters" becomes "no_parameters", and "double colon
        // and bare colon" becomes "double_colon_and_bare_colon".
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
