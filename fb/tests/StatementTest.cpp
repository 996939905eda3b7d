/*
 * Tests fb::Statement against a table T that has one column per supported type and is created in
 * the fixture's fresh database before each test. The tests bind and read every type, including
 * NULL, through named and positional parameters. They check WIN1251 conversion of literals,
 * parameters, names and error texts, numeric conversions in the getters, parameters taking their
 * type from the bound value, repeated names, procedures and RETURNING, Verbatim syntax and server
 * error details. They also check that a statement keeps working as its transaction is committed
 * and restarted.
 */
#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace {

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.attachment().execute(QStringLiteral(
            "create table T (ID integer not null primary key, S smallint, I integer, B bigint,"
            " N numeric(15,2), N4 numeric(18,4), F float, D double precision, C char(10), V varchar(50),"
            " DT date, TM time, TS timestamp, BL blob sub_type 0, TX blob sub_type 1, BO boolean)"));
    }

    fb::testing::TempDatabase db;
};

TEST_F(StatementTest, EveryTypeRoundTripsThroughNamedParameters)
{
    // The leading zero and high-bit bytes check that the blob is handled as binary data rather
    // than text, and the 100000 filler bytes make it long.
    const QByteArray binary = QByteArray::fromHex("00ff10807f") + QByteArray(100000, 'x');
    // A leap day just before midnight with milliseconds, which checks both date and sub-second
    // time handling.
    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    {
        fb::Transaction tr(db.attachment());
        fb::Statement ins(tr, QStringLiteral(
            "insert into T (ID, S, I, B, N, N4, F, D, C, V, DT, TM, TS, BL, TX, BO) values"
            " (:id, :s, :i, :b, :n, :n4, :f, :d, :c, :v, :dt, :tm, :ts, :bl, :tx, :bo)"));
        // The text uses sixteen distinct names, so there are sixteen parameters.
        EXPECT_EQ(ins.parameterCount(), 16);
        ins.setInt32(QStringLiteral("id"), 1);
        // A SMALLINT column accepts a value bound with setInt32.
        ins.setInt32(QStringLiteral("s"), -123);
        ins.setInt32(QStringLiteral("i"), 2147483647);
        ins.setInt64(QStringLiteral("b"), -9000000000000000000LL);
        ins.setDouble(QStringLiteral("n"), -1234.5);
        // The NUMERIC(18,4) value is bound as text and reads back as "0.0001".
        ins.setString(QStringLiteral("n4"), QStringLiteral("0.0001"));
        ins.setDouble(QStringLiteral("f"), 0.5);
        ins.setDouble(QStringLiteral("d"), 1.0 / 3.0);
        ins.setString(QStringLiteral("c"), QStringLiteral("ABC"));
        ins.setString(QStringLiteral("v"), QStringLiteral("Счётчик №5 «ХВС»"));
        ins.setDate(QStringLiteral("dt"), QDate(1858, 11, 17));
        ins.setTime(QStringLiteral("tm"), QTime(0, 0, 0, 1));
        ins.setTimestamp(QStringLiteral("ts"), stamp);
        ins.setBlob(QStringLiteral("bl"), binary);
        ins.setString(QStringLiteral("tx"), QStringLiteral("Тестовая улица, д. 1"));
        // setValue with a bool fills the BOOLEAN column.
        ins.setValue(QStringLiteral("bo"), true);
        ins.execute();
        EXPECT_EQ(ins.affectedRows(), 1);
        tr.commit();
    }

    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement sel(tr, QStringLiteral("select * from T where ID = :id"));
    // Index 0 addresses the parameter written as ":id".
    sel.setInt32(0, 1);
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.getInt32(QStringLiteral("S")), -123);
    EXPECT_EQ(sel.getInt32(QStringLiteral("I")), 2147483647);
    EXPECT_EQ(sel.getInt64(QStringLiteral("B")), -9000000000000000000LL);
    EXPECT_EQ(sel.getDouble(QStringLiteral("N")), -1234.5);
    // Read as text, a NUMERIC keeps its scale, so -1234.5 in NUMERIC(15,2) gives "-1234.50".
    EXPECT_EQ(sel.getString(QStringLiteral("N")), QStringLiteral("-1234.50"));
    EXPECT_EQ(sel.getString(QStringLiteral("N4")), QStringLiteral("0.0001"));
    EXPECT_EQ(sel.getDouble(QStringLiteral("F")), 0.5);
    EXPECT_EQ(sel.getDouble(QStringLiteral("D")), 1.0 / 3.0);
    EXPECT_EQ(sel.getString(QStringLiteral("C")), QStringLiteral("ABC"));
    // CHAR(10) holds "ABC" padded with spaces. getString returns "ABC" while getBlob returns all
    // ten bytes.
    EXPECT_EQ(sel.getBlob(QStringLiteral("C")), QByteArray("ABC       ")) << "padding kept in the bytes";
    EXPECT_EQ(sel.getString(QStringLiteral("V")), QStringLiteral("Счётчик №5 «ХВС»"));
    EXPECT_EQ(sel.getDate(QStringLiteral("DT")), QDate(1858, 11, 17));
    EXPECT_EQ(sel.getTime(QStringLiteral("TM")), QTime(0, 0, 0, 1));
    EXPECT_EQ(sel.getDateTime(QStringLiteral("TS")), stamp);
    // A DATE column read as a date and time gives midnight of that day.
    EXPECT_EQ(sel.getDateTime(QStringLiteral("DT")), QDateTime(QDate(1858, 11, 17), QTime(0, 0)));
    EXPECT_EQ(sel.getBlob(QStringLiteral("BL")), binary);
    EXPECT_EQ(sel.getString(QStringLiteral("TX")), QStringLiteral("Тестовая улица, д. 1"));
    EXPECT_EQ(sel.getBool(QStringLiteral("BO")), true);

    EXPECT_EQ(sel.columnCount(), 16);
    EXPECT_EQ(sel.columnName(0), QStringLiteral("ID"));
    // columnIndex finds the column N from "n".
    EXPECT_EQ(sel.columnType(sel.columnIndex(QStringLiteral("n"))), fb::ColumnType::Numeric);
    EXPECT_EQ(sel.columnType(sel.columnIndex(QStringLiteral("C"))), fb::ColumnType::Char);
    EXPECT_EQ(sel.columnType(sel.columnIndex(QStringLiteral("TX"))), fb::ColumnType::TextBlob);
    EXPECT_EQ(sel.columnType(sel.columnIndex(QStringLiteral("BL"))), fb::ColumnType::Blob);
    EXPECT_EQ(sel.columnType(sel.columnIndex(QStringLiteral("TS"))), fb::ColumnType::Timestamp);
    // The one inserted row has been read, so there is no next row.
    EXPECT_FALSE(sel.fetch());
}

TEST_F(StatementTest, NullRoundTripsInEveryColumn)
{
    {
        fb::Transaction tr(db.attachment());
        fb::Statement ins(tr, QStringLiteral(
            "insert into T (ID, S, I, B, N, F, D, C, V, DT, TM, TS, BL, TX, BO) values"
            " (1, :s, :i, :b, :n, :f, :d, :c, :v, :dt, :tm, :ts, :bl, :tx, :bo)"));
        // Bind real values first, then NULL over them: the NULL must win.
        ins.setInt32(QStringLiteral("s"), 5);
        ins.setString(QStringLiteral("v"), QStringLiteral("x"));
        ins.setInt32(QStringLiteral("s"), std::nullopt);
        ins.setInt32(QStringLiteral("i"), std::nullopt);
        ins.setInt64(QStringLiteral("b"), std::nullopt);
        ins.setDouble(QStringLiteral("n"), std::nullopt);
        // Each setter here binds NULL in its own way: std::nullopt, setNull, an invalid QVariant,
        // a null QString, an invalid date, time or timestamp, and a null QByteArray.
        ins.setNull(QStringLiteral("f"));
        ins.setValue(QStringLiteral("d"), QVariant());
        ins.setString(QStringLiteral("c"), QString());
        ins.setString(QStringLiteral("v"), QString());
        ins.setDate(QStringLiteral("dt"), QDate());
        ins.setTime(QStringLiteral("tm"), QTime());
        ins.setTimestamp(QStringLiteral("ts"), QDateTime());
        ins.setBlob(QStringLiteral("bl"), QByteArray());
        // :tx and :bo never bound: NULL.
        ins.execute();
        tr.commit();
    }
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement sel(tr, QStringLiteral("select S, I, B, N, F, D, C, V, DT, TM, TS, BL, TX, BO from T"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    // Every NULL column reads as NULL three ways: isNull, an invalid QVariant from value and
    // std::nullopt from getString.
    for (int i = 0; i < sel.columnCount(); ++i) {
        SCOPED_TRACE(sel.columnName(i).toStdString());
        EXPECT_TRUE(sel.isNull(i));
        EXPECT_FALSE(sel.value(i).isValid());
        EXPECT_EQ(sel.getString(i), std::nullopt);
    }
    EXPECT_EQ(sel.getInt32(QStringLiteral("I")), std::nullopt);
    EXPECT_EQ(sel.getDouble(QStringLiteral("N")), std::nullopt);
    EXPECT_EQ(sel.getDateTime(QStringLiteral("TS")), std::nullopt);
    EXPECT_EQ(sel.getBlob(QStringLiteral("BL")), std::nullopt);
}

TEST_F(StatementTest, CyrillicArrivesIntactThroughLiteralsAndParameters)
{
    const QString literal = QStringLiteral("Тестовая улица");
    const QString param = QStringLiteral("кв. Ёлка №7");
    {
        fb::Transaction tr(db.attachment());
        fb::Statement ins(tr, QStringLiteral("insert into T (ID, V, C) values (1, 'Тестовая улица', :c)"));
        ins.setString(QStringLiteral("c"), QStringLiteral("Ёж"));
        ins.execute();
        fb::Statement ins2(tr, QStringLiteral("insert into T (ID, V) values (2, :v)"));
        ins2.setString(QStringLiteral("v"), param);
        ins2.execute();
        tr.commit();
    }
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    // The literal in the text and the parameter compare equal on the server,
    // and the column holds one byte per letter in 1251.
    fb::Statement sel(tr, QStringLiteral(
        "select ID, V, C, octet_length(V), ascii_val(V) from T"
        " where V = 'Тестовая улица' or V = :p order by ID"));
    sel.setString(QStringLiteral("p"), param);
    // fetchAll runs the statement itself, as no execute precedes it.
    const std::vector<fb::Row> rows = sel.fetchAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), literal);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Ёж"));
    // octet_length equals the number of letters, so each letter is stored as one byte.
    EXPECT_EQ(rows[0][3].toLongLong(), literal.size());
    EXPECT_EQ(rows[0][4].toInt(), 0xD2) << "'Т' in 1251";
    EXPECT_EQ(rows[1][1].toString(), param);
    EXPECT_EQ(rows[1][4].toInt(), 0xEA) << "'к' in 1251";

    // The column alias is converted as well as the literal.
    fb::Statement lit(tr, QStringLiteral("select 'Привет, мир' as \"Итог\" from rdb$database"));
    lit.execute();
    ASSERT_TRUE(lit.fetch());
    EXPECT_EQ(lit.getString(0), QStringLiteral("Привет, мир"));
    EXPECT_EQ(lit.columnName(0), QStringLiteral("Итог"));
}

TEST_F(StatementTest, GettersConvertBetweenNumericTypes)
{
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement sel(tr, QStringLiteral(
        "select cast(-0.05 as numeric(15,2)), cast(2.5 as numeric(9,1)), cast(-2.5 as numeric(4,1)),"
        " cast(12.5 as double precision), cast(' 42 ' as varchar(10)), cast('abc' as varchar(10)),"
        " cast(3000000000 as bigint), cast(7 as smallint), cast('1.5e3' as varchar(10))"
        " from rdb$database"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.getString(0), QStringLiteral("-0.05"));
    EXPECT_DOUBLE_EQ(*sel.getDouble(0), -0.05);
    // -0.05 rounds to 0, since its magnitude is below one half.
    EXPECT_EQ(sel.getInt64(0), 0);
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and the double 12.5 gives 13.
    EXPECT_EQ(sel.getInt32(1), 3) << "half away from zero";
    EXPECT_EQ(sel.getInt32(2), -3);
    EXPECT_EQ(sel.getInt32(3), 13);
    EXPECT_EQ(sel.getString(3), QStringLiteral("12.5"));
    // Text with spaces around a number converts. "abc" converts neither to a number nor to a date.
    EXPECT_EQ(sel.getInt32(4), 42);
    EXPECT_THROW(sel.getInt32(5), fb::Error);
    EXPECT_THROW(sel.getDate(5), fb::Error);
    // 3000000000 is larger than 2147483647, the largest 32-bit value.
    EXPECT_THROW(sel.getInt32(6), fb::Error) << "does not fit 32 bits";
    EXPECT_EQ(sel.getInt64(6), 3000000000LL);
    EXPECT_EQ(sel.getDouble(7), 7.0);
    // Text in exponent form converts, so "1.5e3" gives 1500.
    EXPECT_EQ(sel.getDouble(8), 1500.0);
    EXPECT_EQ(sel.value(0).toDouble(), -0.05);
    EXPECT_EQ(sel.value(6).toLongLong(), 3000000000LL);
}

TEST_F(StatementTest, ParametersTakeTheirTypeFromTheValue)
{
    fb::Transaction tr(db.attachment());
    fb::Statement ins(tr, QStringLiteral("insert into T (ID, N, I, DT, V) values (:id, :n, :i, :dt, :v)"));
    // Each value below is bound with a type other than its column's, and the reads after the
    // select show the column's type winning. The text "10" fills the integer ID, and the integer 7
    // reads back from NUMERIC(15,2) as "7.00".
    ins.setString(QStringLiteral("id"), QStringLiteral("10"));
    ins.setInt32(QStringLiteral("n"), 7);
    // The double 2.6 in an INTEGER column reads back as 3.
    ins.setDouble(QStringLiteral("i"), 2.6);
    ins.setString(QStringLiteral("dt"), QStringLiteral("2024-01-31"));
    ins.setInt32(QStringLiteral("v"), 123);
    ins.execute();
    // The same name appears twice, so one setValue binds both places, the SMALLINT and the
    // BOOLEAN.
    fb::Statement flag(tr, QStringLiteral("update T set S = :on, BO = :on where ID = 10"));
    flag.setValue(QStringLiteral("on"), true);
    flag.execute();
    fb::Statement sel(tr, QStringLiteral("select N, I, DT, V, S, BO from T where ID = 10"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.getString(0), QStringLiteral("7.00"));
    EXPECT_EQ(sel.getInt32(1), 3);
    EXPECT_EQ(sel.getDate(2), QDate(2024, 1, 31));
    EXPECT_EQ(sel.getString(3), QStringLiteral("123"));
    EXPECT_EQ(sel.getInt32(4), 1) << "a flag kept in a SMALLINT";
    EXPECT_EQ(sel.getBool(5), true);

    // A text too long for its column is the server's truncation error, not a cut.
    fb::Statement tooLong(tr, QStringLiteral("insert into T (ID, C) values (11, :c)"));
    // Eleven characters go into a CHAR(10) column.
    tooLong.setString(QStringLiteral("c"), QStringLiteral("12345678901"));
    try {
        tooLong.execute();
        FAIL() << "expected a truncation error";
    } catch (const fb::Error& e) {
        // Either the truncation code or the word in the message is accepted.
        EXPECT_TRUE(e.hasCode(isc_string_truncation) || e.message().contains(QStringLiteral("truncation")))
            << e.message().toStdString();
    }
}

TEST_F(StatementTest, RepeatedNameIsOneParameterBoundAtEveryPlace)
{
    fb::Transaction tr(db.attachment());
    // ":x" and ":X" are one parameter, so there are two parameters in total. The name keeps its
    // first spelling, and lookup ignores case.
    fb::Statement ins(tr, QStringLiteral("insert into T (ID, I, B) values (:x, :y, :X)"));
    ASSERT_EQ(ins.parameterCount(), 2);
    EXPECT_EQ(ins.parameterName(0), QStringLiteral("x"));
    EXPECT_EQ(ins.parameterIndex(QStringLiteral("Y")), 1);
    for (int id = 1; id <= 3; ++id) {
        // Index 0 binds both places of x, so ID and B always hold the same value.
        ins.setInt32(0, id);
        ins.setInt32(QStringLiteral("y"), id * 10);
        ins.execute();
    }
    fb::Statement sel(tr, QStringLiteral("select ID, I, B from T order by ID"));
    const std::vector<fb::Row> rows = sel.fetchAll();
    ASSERT_EQ(rows.size(), 3u);
    for (int id = 1; id <= 3; ++id) {
        const fb::Row& r = rows[static_cast<std::size_t>(id - 1)];
        EXPECT_EQ(r, (fb::Row{qlonglong(id), qlonglong(id * 10), qlonglong(id)}));
    }
    EXPECT_THROW(ins.setInt32(QStringLiteral("nope"), 1), fb::Error);
    // Valid indexes are 0 and 1.
    EXPECT_THROW(ins.setInt32(2, 1), fb::Error);
    // fetchAll has read past the last row, so no row is current.
    EXPECT_THROW(sel.getInt32(QStringLiteral("ID")), fb::Error) << "no current row after the last";
}

TEST_F(StatementTest, ProceduresExecutedAndSelected)
{
    db.attachment().execute(QStringLiteral(
        "create procedure SQUARE (X integer) returns (Y integer, T varchar(20)) as\n"
        "begin\n  Y = :X * :X;\n  T = 'квадрат';\nend"));
    db.attachment().execute(QStringLiteral(
        "create procedure UPTO (N integer) returns (K integer) as\n"
        "begin\n  K = 1;\n  while (K <= :N) do\n  begin\n    suspend;\n    K = K + 1;\n  end\nend"));

    fb::Transaction tr(db.attachment());
    fb::Statement exec(tr, QStringLiteral("execute procedure SQUARE (:x)"));
    exec.setInt32(QStringLiteral("x"), 12);
    exec.execute();
    // EXECUTE PROCEDURE returns a single row that is available right after execute, and fetchAll
    // then returns just that row.
    ASSERT_TRUE(exec.hasRow()) << "the output row is current at once";
    EXPECT_EQ(exec.getInt32(QStringLiteral("Y")), 144);
    EXPECT_EQ(exec.getString(QStringLiteral("T")), QStringLiteral("квадрат"));
    EXPECT_EQ(exec.fetchAll(), (std::vector<fb::Row>{{qlonglong(144), QStringLiteral("квадрат")}}));

    fb::Statement sel(tr, QStringLiteral("select K from UPTO (:n)"));
    sel.setInt32(QStringLiteral("n"), 4);
    const std::vector<fb::Row> rows = sel.fetchAll();
    ASSERT_EQ(rows.size(), 4u);
    // UPTO(4) suspends for K = 1 to 4, so the last row holds 4.
    EXPECT_EQ(rows.back().at(0).toInt(), 4);

    fb::Statement ret(tr, QStringLiteral("insert into T (ID, V) values (:id, 'x') returning ID * 2"));
    ret.setInt32(QStringLiteral("id"), 21);
    ret.execute();
    // The RETURNING row is current after execute: 21 times 2 gives 42.
    EXPECT_EQ(ret.getInt32(0), 42);
}

TEST_F(StatementTest, VerbatimLeavesPsqlVariablesToTheServer)
{
    fb::Transaction tr(db.attachment());
    // With Verbatim only the "?" is a parameter. ":N" and ":i" stay in the text for the server as
    // PSQL variables, and the block sums 1 to 10, giving 55.
    fb::Statement block(tr, QStringLiteral(
        "execute block (N integer = ?) returns (S integer) as\n"
        "declare variable i integer = 0;\n"
        "begin\n  S = 0;\n  while (i < :N) do\n  begin\n    i = i + 1;\n    S = S + :i;\n  end\n  suspend;\nend"),
        fb::Syntax::Verbatim);
    ASSERT_EQ(block.parameterCount(), 1);
    block.setInt32(0, 10);
    const std::vector<fb::Row> rows = block.fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 55);
}

TEST_F(StatementTest, ServerErrorsCarryTheServerMessageAndCodes)
{
    fb::Transaction tr(db.attachment());
    try {
        fb::Statement bad(tr, QStringLiteral("select * from NO_SUCH_TABLE"));
        FAIL() << "expected a prepare error";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Table unknown"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.what();
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_EQ(e.sqlState(), QStringLiteral("42S02"));
    }

    fb::Statement ins(tr, QStringLiteral("insert into T (ID) values (:id)"));
    ins.setInt32(QStringLiteral("id"), 1);
    ins.execute();
    try {
        // The second execute uses the same ID again, which violates the primary key.
        ins.execute();
        FAIL() << "expected a key violation";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.hasCode(isc_unique_key_violation)) << e.what();
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_EQ(e.sqlState(), QStringLiteral("23000"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("PRIMARY or UNIQUE KEY"))) << e.what();
    }

    // A user exception's text (written in 1251) comes back readable.
    db.attachment().execute(QStringLiteral("create exception E_NO_FLAT 'Нет такой квартиры'"));
    fb::Statement raise(tr, QStringLiteral("execute block as begin exception E_NO_FLAT; end"), fb::Syntax::Verbatim);
    try {
        raise.execute();
        FAIL() << "expected the user exception";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Нет такой квартиры"))) << e.what();
        EXPECT_TRUE(e.hasCode(isc_except)) << e.what();
    }
}

TEST_F(StatementTest, StatementFollowsItsTransactionAcrossRestarts)
{
    // Built without starting, so executing before ensureStarted throws.
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::write(), false);
    fb::Statement ins(tr, QStringLiteral("insert into T (ID) values (:id)"));
    EXPECT_THROW(ins.execute(), fb::Error) << "transaction not started";
    for (int id = 1; id <= 3; ++id) {
        // The same statement runs on each new server transaction started after a commit, without
        // being rebuilt.
        tr.ensureStarted();
        ins.setInt32(QStringLiteral("id"), id);
        ins.execute();
        tr.commit();
        EXPECT_FALSE(tr.isActive());
    }
    tr.ensureStarted();
    fb::Statement sel(tr, QStringLiteral("select ID from T order by ID"));
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    tr.commit();
    // Committing closed the cursor. After tr.start, fetchAll runs the statement again and sees all
    // three committed rows.
    EXPECT_THROW(sel.fetch(), fb::Error) << "the cursor ended with its transaction";
    tr.start();
    EXPECT_EQ(sel.fetchAll().size(), 3u);
}

} // namespace
