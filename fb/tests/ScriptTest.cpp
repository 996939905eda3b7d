/*
 * Tests splitScript, which cuts a script into statement texts with their starting lines and
 * honours SET TERM, and runScript, which executes a script on an attachment. The runScript tests
 * check the returned count, that execution stops at the first failure with the statement number
 * and line in the message, and that CREATE DATABASE is refused. The RunScript fixture gives each
 * test a fresh database and reads results back through a separate read-only transaction.
 */
#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace {

// Each ScriptStatement is reduced to its line and text so whole splits compare with one EXPECT_EQ.
std::vector<std::pair<int, QString>> linesAndTexts(const QString& script)
{
    std::vector<std::pair<int, QString>> out;
    for (const fb::ScriptStatement& s : fb::splitScript(script))
        out.emplace_back(s.line, s.text);
    return out;
}

using Split = std::vector<std::pair<int, QString>>;

TEST(SplitScript, TerminatorsInsideLiteralsCommentsAndBodiesAreText)
{
    const QString script = QStringLiteral(
        "/* header; with a terminator */\n"
        "SET SQL DIALECT 3;\n"
        "insert into T values (1, 'a;b', 'it''s;');  -- trailing; comment\n"
        "create table \"X;Y\" (A integer);\n"
        "SET TERM ^ ;\n"
        "create procedure P as\n"
        "begin\n"
        "  insert into T values (2, ';', '^');\n"
        "end^\n"
        "SET TERM ; ^\n"
        "\n"
        "commit;\n"
        "select 1 from rdb$database");
    EXPECT_EQ(linesAndTexts(script),
              (Split{{2, QStringLiteral("SET SQL DIALECT 3")},
                     {3, QStringLiteral("insert into T values (1, 'a;b', 'it''s;')")},
                     {4, QStringLiteral("create table \"X;Y\" (A integer)")},
                     {5, QStringLiteral("SET TERM ^")},
                     {6, QStringLiteral("create procedure P as\nbegin\n  insert into T values (2, ';', '^');\nend")},
                     {10, QStringLiteral("SET TERM ;")},
                     {12, QStringLiteral("commit")},
                     {13, QStringLiteral("select 1 from rdb$database")}}));
}

TEST(SplitScript, EmptyStatementsAndCommentOnlyTailsVanish)
{
    // Lone terminators and a trailing comment produce no statements, and the two-character
    // terminator "!!" works like a single one.
    EXPECT_EQ(linesAndTexts(QStringLiteral(";;\n  ;\n-- only a comment\n")), Split{});
    EXPECT_EQ(linesAndTexts(QStringLiteral("set term !! ;\nselect 1 from rdb$database!!\nset term ;!!")),
              (Split{{1, QStringLiteral("set term !!")},
                     {2, QStringLiteral("select 1 from rdb$database")},
                     {3, QStringLiteral("set term ;")}}));
}

class RunScript : public ::testing::Test {
protected:
    // Each call opens its own read-only read-committed transaction, so it sees only committed
    // data, and the transaction ends when the function returns.
    std::vector<fb::Row> rows(const QString& sql)
    {
        fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement s(tr, sql);
        return s.fetchAll();
    }

    fb::testing::TempDatabase db;
};

TEST_F(RunScript, BuildsTablesProceduresAndDataAsIsqlWould)
{
    const QString script = QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "SET NAMES WIN1251;\n"
        "CREATE GENERATOR DBVERSION;\n"
        "CREATE TABLE REGION (ID_REGION INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));\n"
        "INSERT INTO REGION VALUES (2, 'Тестовая область');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE ADD_REGION (ID INTEGER, NAME VARCHAR(40)) RETURNS (RESULT INTEGER) AS\n"
        "BEGIN\n"
        "  /* a body with its own terminators; */\n"
        "  INSERT INTO REGION VALUES (:ID, :NAME);\n"
        "  RESULT = 0;\n"
        "  SUSPEND;\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT WORK;\n"
        "EXECUTE PROCEDURE ADD_REGION (3, 'Район №3');\n"
        "SET GENERATOR DBVERSION TO 188;\n");
    // runScript returns 6 for this script, which splits into eleven statements.
    EXPECT_EQ(fb::runScript(db.attachment(), script), 6);

    EXPECT_EQ(rows(QStringLiteral("select ID_REGION, NAME from REGION order by 1")),
              (std::vector<fb::Row>{{qlonglong(2), QStringLiteral("Тестовая область")},
                                    {qlonglong(3), QStringLiteral("Район №3")}}));
    // The SET GENERATOR at the end of the script took effect.
    EXPECT_EQ(db.attachment().generatorValue(QStringLiteral("DBVERSION")), 188);
}

TEST_F(RunScript, StopsAtTheFirstFailureNamingTheStatement)
{
    const QString script = QStringLiteral(
        "CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY);\n"
        "INSERT INTO A VALUES (1);\n"
        "\n"
        "-- the broken one\n"
        "INSERT INTO A VALUES (1);\n"
        "CREATE TABLE B (ID INTEGER);\n");
    try {
        fb::runScript(db.attachment(), script);
        FAIL() << "expected the key violation";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Statement 3 (line 5): INSERT INTO A VALUES (1)\n")))
            << e.what();
        EXPECT_TRUE(e.hasCode(isc_unique_key_violation)) << e.what();
    }
    EXPECT_EQ(rows(QStringLiteral("select count(*) from A")), (std::vector<fb::Row>{{qlonglong(0)}}))
        << "the uncommitted insert is rolled back, the committed DDL stays";
    // Table B does not exist, so the select throws.
    EXPECT_THROW(rows(QStringLiteral("select * from B")), fb::Error) << "nothing after the failure ran";
}

TEST_F(RunScript, RefusesWhatOnlyTheScriptToolCanDo)
{
    try {
        fb::runScript(db.attachment(), QStringLiteral("CREATE DATABASE 'x.fdb';\n"));
        FAIL() << "expected a refusal";
    } catch (const fb::Error& e) {
        // A refused statement gets the same "Statement N (line L)" prefix as a failing one.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Statement 1 (line 1): CREATE DATABASE"))) << e.what();
    }
}

} // namespace
