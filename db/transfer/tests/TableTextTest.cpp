/*
 * Tests the tab-separated text form a table is moved in. writeTableFile writes a statement's rows
 * to a file, RowReader splits the file back into TextRow fields, and bindRow converts those fields
 * through SAMPLE's column types into an insert on COPY. The fixture builds both tables with
 * identical columns in a temporary database. Each test either checks the exact bytes written or
 * loads a file and compares rows. The expected files are CP1251 text with CRLF endings and a NUL
 * character for NULL.
 */
#include "db/transfer/TableText.h"

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace db::transfer;

namespace {

// One column of each kind the conversion handles: integer key, text, double, numeric, timestamp,
// date, time and float. NAME at index 1 is the only text column, which the round-trip test relies
// on. Both tables use this list, so COPY accepts exactly what SAMPLE yields.
const QString kColumns = QStringLiteral(
    "(ID integer not null, NAME varchar(60), V double precision, N numeric(18,4),"
    " T timestamp, D date, TM time, F float)");

// A table written to a file and loaded back into a twin table through the
// column types of the first, the way the settings transfer moves a table.
class TableText : public ::testing::Test {
protected:
    // Each test gets a fresh database and a fresh temporary folder, so the file at path never
    // exists before the test writes it.
    void SetUp() override
    {
        db.attachment().execute(QStringLiteral("create table SAMPLE ") + kColumns);
        db.attachment().execute(QStringLiteral("create table COPY ") + kColumns);
        path = dir.filePath(QStringLiteral("sample.raw"));
    }

    // Values are bound by position in kColumns order, and each row is committed in its own
    // transaction before any export reads it.
    void insert(const QVariantList& values)
    {
        fb::Transaction tr(db.attachment());
        fb::Statement st(tr, QStringLiteral("insert into SAMPLE values (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < values.size(); ++i)
            st.setValue(i, values[i]);
        st.execute();
        tr.commit();
    }

    // Ordering by ID keeps the file's line order equal to the order rows() returns, so line i of
    // the file is row i of both tables. The result is the count of rows written.
    std::int64_t exportTable()
    {
        fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select * from SAMPLE order by ID"));
        return writeTableFile(st, path);
    }

    /// Loads the file into COPY; returns the rows that failed to convert.
    int importTable()
    {
        // The types come from a select on SAMPLE rather than COPY; both have the same columns, as
        // in the settings transfer. All rows share one transaction, so rows that converted are
        // committed even when others failed.
        fb::Transaction tr(db.attachment());
        fb::Statement shape(tr, QStringLiteral("select * from SAMPLE"));
        const std::vector<fb::ColumnType> types = columnTypes(shape);
        fb::Statement ins(tr, QStringLiteral("insert into COPY values (?, ?, ?, ?, ?, ?, ?, ?)"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        RowReader reader(file);
        TextRow row;
        int failed = 0;
        // A ParseError from bindRow skips only that row's execute and is counted. Any other
        // exception leaves the loop and fails the test.
        while (reader.next(row)) {
            try {
                bindRow(ins, row, types);
                ins.execute();
            } catch (const ParseError&) {
                ++failed;
            }
        }
        tr.commit();
        return failed;
    }

    // Ordered by ID so that SAMPLE's and COPY's rows pair up by index in the comparisons.
    std::vector<fb::Row> rows(const QString& table)
    {
        fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select * from %1 order by ID").arg(table));
        return st.fetchAll();
    }

    QByteArray fileBytes()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void writeFile(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    fb::testing::TempDatabase db;
    QTemporaryDir dir;
    QString path;
};

// Builds a local date-time; the time parts default to midnight with zero milliseconds.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST_F(TableText, ValuesSurviveTheRoundTrip)
{
    const QVariant null;
    struct Case {
        const char* what;
        QVariantList written;
        // A null QString stands for a NULL NAME and an empty one for empty text; the check on
        // isNull tells them apart.
        QString nameAfter; // the text as it comes back
    };
    // Each case aims at one edge. Tab, CR and LF are dropped from text because they would split
    // fields or lines. Empty text must stay non-NULL because NULL has its own NUL marker. Values
    // such as 1/3, the smallest subnormal 4.9e-324 and the largest double test that the written
    // text reads back to the same bits. Millisecond times and a leap day test the date forms.
    const Case cases[] = {
        {"all NULL", {1, null, null, null, null, null, null, null}, QString()},
        {"Cyrillic text", {2, QStringLiteral("ул. Ленина, д. 5 «ХВС» №7"), 1.5, 2.5, at(2024, 3, 1), QDate(2024, 3, 1),
                           QTime(0, 0), 0.1f},
         QStringLiteral("ул. Ленина, д. 5 «ХВС» №7")},
        {"tab and line breaks removed", {3, QStringLiteral("a\tb\r\nc\rd\ne"), -0.0001, -12345678901234.5678,
                                         at(2024, 3, 1, 23, 59, 59), QDate(1999, 12, 31), QTime(23, 59, 59), -2.5f},
         QStringLiteral("abcde")},
        {"empty text is not NULL", {4, QString(""), 1e20, 0.0001, at(2000, 2, 29, 12, 0, 0, 250), QDate(2000, 2, 29),
                                    QTime(12, 0, 0, 5), 3.4e38f},
         QString("")},
        {"doubles at their limits", {5, QStringLiteral("x"), 1.0 / 3.0, 0, at(2024, 1, 1, 0, 0, 0, 1), null, null,
                                     std::numeric_limits<float>::min()},
         QStringLiteral("x")},
        {"tiny and huge", {6, QStringLiteral("\x01"), 4.9e-324, 1, null, null, null, null}, QStringLiteral("\x01")},
        {"largest double", {7, QStringLiteral("0"), std::numeric_limits<double>::max(), -1, null, null, null, null},
         QStringLiteral("0")},
        {"negative large", {8, QStringLiteral("-"), -123456789.123456789, 99999999999999.9999, null, null, null, null},
         QStringLiteral("-")},
    };
    for (const Case& c : cases)
        insert(c.written);

    // One file line per case: eight rows written, and none may fail on the way back.
    EXPECT_EQ(exportTable(), std::size(cases));
    EXPECT_EQ(importTable(), 0);

    const std::vector<fb::Row> before = rows(QStringLiteral("SAMPLE"));
    const std::vector<fb::Row> after = rows(QStringLiteral("COPY"));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        for (int col = 0; col < before[i].size(); ++col) {
            SCOPED_TRACE(col);
            // NAME is compared with the expected text, not with SAMPLE, because tab and line
            // breaks are lost on the way: "a\tb\r\nc\rd\ne" comes back as "abcde".
            if (col == 1) {
                EXPECT_EQ(after[i][1].isNull(), cases[i].nameAfter.isNull());
                EXPECT_EQ(after[i][1].toString(), cases[i].nameAfter);
            } else if (before[i][col].typeId() == QMetaType::Double) {
                // Exact: the shortest text reads back to the very same double.
                EXPECT_EQ(after[i][col].toDouble(), before[i][col].toDouble());
            } else {
                // Numeric, date, time and timestamp columns must come back equal as QVariants,
                // milliseconds included.
                EXPECT_EQ(after[i][col], before[i][col]);
            }
        }
    }
}

// Pins the exact file bytes. Decimals use a comma and dates use day.month.year. A timestamp shows
// milliseconds only when they are non-zero (".250" in row 2, none in row 1). 1e20 is written as
// "1e+20", and 0.1f as its shortest text "0,1". A tab inside text is simply removed.
TEST_F(TableText, FileTextIs1251WithNullCharactersAndCrLf)
{
    insert({1, QStringLiteral("Дом\t№5"), -0.5, 12.5, at(2024, 3, 1), QDate(2024, 3, 1), QVariant(), 0.1f});
    insert({2, QVariant(), 1e20, 0.0001, at(2024, 3, 1, 9, 5, 7, 250), QVariant(), QTime(9, 5, 7), QVariant()});
    exportTable();

    const QByteArray expected = platform::cp1251::encode(QStringLiteral(
        "1\tДом№5\t-0,5\t12,5\t01.03.2024 00:00:00\t01.03.2024\t\u0000\t0,1\r\n"
        "2\t\u0000\t1e+20\t0,0001\t01.03.2024 09:05:07.250\t\u0000\t09:05:07\t\u0000\r\n"));
    EXPECT_EQ(fileBytes(), expected);
}

// The reader must also accept a point as well as a comma, hours without a leading zero, a time
// without seconds, LF-only endings, a last line with no ending and ISO date-times. An empty NAME
// field stays empty text, while a NUL field becomes NULL.
TEST_F(TableText, ReadsCommaAndPointAndTheOldDateForms)
{
    // Lines as other writers left them: "." or "," in numbers, hours without
    // a leading zero, a timestamp at midnight written as the date alone.
    writeFile(platform::cp1251::encode(QStringLiteral(
        "1\tТест\t1.5\t2,25\t1.3.2024 9:05:00\t01.03.2024\t9:05\t0.5\r\n"
        "2\t\t-1,5e3\t-7.125\t01.03.2024\t1.3.2024\t23:59:59,5\t-0,25\n"
        "3\t\u0000\t\u0000\t\u0000\t2024-03-01 10:00:00\t\u0000\t\u0000\t\u0000")));
    EXPECT_EQ(importTable(), 0);

    const std::vector<fb::Row> got = rows(QStringLiteral("COPY"));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0][1].toString(), QStringLiteral("Тест"));
    EXPECT_EQ(got[0][2].toDouble(), 1.5);
    EXPECT_EQ(got[0][3].toDouble(), 2.25);
    EXPECT_EQ(got[0][4].toDateTime(), at(2024, 3, 1, 9, 5));
    EXPECT_EQ(got[0][6].toTime(), QTime(9, 5));
    EXPECT_FALSE(got[1][1].isNull());
    EXPECT_EQ(got[1][1].toString(), QString());
    EXPECT_EQ(got[1][2].toDouble(), -1500.0);
    EXPECT_EQ(got[1][3].toDouble(), -7.125);
    EXPECT_EQ(got[1][4].toDateTime(), at(2024, 3, 1));
    EXPECT_EQ(got[1][5].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(got[1][6].toTime(), QTime(23, 59, 59, 500));
    EXPECT_EQ(got[1][7].toDouble(), -0.25);
    EXPECT_TRUE(got[2][1].isNull());
    EXPECT_TRUE(got[2][2].isNull());
    EXPECT_EQ(got[2][4].toDateTime(), at(2024, 3, 1, 10));
}

// Each bad field throws ParseError for its own row only. Rows 2 to 7 fail, which is six rows: a
// word for a number, an impossible day or hour, five fields instead of eight, "6.5" for an integer
// and "1,2,3" with two separators. Only rows 1 and 8 land in COPY.
TEST_F(TableText, AFieldThatDoesNotConvertFailsOnlyItsRow)
{
    writeFile(platform::cp1251::encode(QStringLiteral(
        "1\ta\t1,5\t1\t01.03.2024\t\u0000\t\u0000\t\u0000\r\n"
        "2\ta\tпять\t1\t01.03.2024\t\u0000\t\u0000\t\u0000\r\n"      // not a number
        "3\ta\t1\t1\t31.02.2024 10:00:00\t\u0000\t\u0000\t\u0000\r\n" // no such day
        "4\ta\t1\t1\t01.03.2024 25:00\t\u0000\t\u0000\t\u0000\r\n"    // no such hour
        "5\ta\t1\t1\t01.03.2024\r\n"                                  // too few fields
        "6.5\ta\t1\t1\t01.03.2024\t\u0000\t\u0000\t\u0000\r\n"        // not a whole number
        "7\ta\t1,2,3\t1\t01.03.2024\t\u0000\t\u0000\t\u0000\r\n"
        "8\ta\t1\t1\t01.03.2024\t\u0000\t\u0000\t\u0000\r\n")));
    EXPECT_EQ(importTable(), 6);
    const std::vector<fb::Row> got = rows(QStringLiteral("COPY"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0].toInt(), 1);
    EXPECT_EQ(got[1][0].toInt(), 8);
}

// An empty result still creates the file, with zero bytes.
TEST_F(TableText, EmptyResultWritesAnEmptyFileAndProgressCountsRows)
{
    EXPECT_EQ(exportTable(), 0);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(fileBytes().isEmpty());

    // Inserts 12000 IDs on the server with every other column NULL.
    db.attachment().execute(QStringLiteral(
        "execute block as declare i integer = 0; begin"
        " while (i < 12000) do begin insert into SAMPLE (ID) values (:i); i = i + 1; end end"));
    std::vector<std::int64_t> calls;
    fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, QStringLiteral("select ID from SAMPLE"));
    // The progress callback is called every 5000 rows: with 12000 rows it sees 5000 and 10000, and
    // nothing for the final partial block. The return value is still the full count.
    EXPECT_EQ(writeTableFile(st, path, [&](std::int64_t n) { calls.push_back(n); }), 12000);
    EXPECT_EQ(calls, (std::vector<std::int64_t>{5000, 10000}));
    // One CRLF per row, so a row whose fields are all NULL still takes a line.
    EXPECT_EQ(fileBytes().count("\r\n"), 12000);
}

TEST(TableTextRows, SplitsFieldsAndKeepsEmptyLines)
{
    QBuffer buffer;
    // The length is given explicitly because of the embedded NUL; without it the array would end
    // at "a\t".
    buffer.setData(QByteArray("a\t\0\t\r\n\r\nb\n", 10));
    buffer.open(QIODevice::ReadOnly);
    RowReader reader(buffer);
    TextRow row;
    ASSERT_TRUE(reader.next(row));
    // The first line holds three fields: "a", then the NUL marker read as no value, then an empty
    // field read as empty text.
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], QStringLiteral("a"));
    EXPECT_FALSE(row[1].has_value());
    EXPECT_EQ(row[2], QString(""));
    // An empty line is returned as a row with one field rather than skipped.
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row.size(), 1u);
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row[0], QStringLiteral("b"));
    // The count covers every line read, the empty one included; the last line ends in LF alone.
    EXPECT_EQ(reader.lineNumber(), 3);
    EXPECT_FALSE(reader.next(row));
}

} // namespace
