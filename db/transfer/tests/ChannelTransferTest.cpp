/*
 * Tests moving a channel's values between two databases through its exported files. Each test
 * exports from a source copy, imports into another channel of a target copy, and compares the
 * archive and latest-value tables on both sides. The fixture gives every test two fresh copies
 * with one channel each and a temporary folder. store fills the source through the same UCV
 * procedure the import uses, and archive and latest read back sorted rows. Further tests cover bad
 * rows, batched commits with progress, empty channels, a missing file, names that try to leave the
 * folder and an export that fails half-way.
 */
#include "db/transfer/ChannelTransfer.h"

#include "db/testing/FreshDatabase.h"
#include "fb/Error.h"
#include "fb/testing/TempDatabase.h"
#include "platform/Cp1251.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace db::transfer;
using db::testing::FreshCopy;

namespace {

// Parses the fixed "yyyy-MM-dd hh:mm:ss" form the tests use; any other text gives an invalid
// QDateTime.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The source installation: a heat meter (type 1001) on input 1 of controller
// 101, channel 10, cold water; the target: another database whose channel 77
// sits on concentrator 300, input 4.
class ChannelTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The channel numbers and inputs differ between source and target, so a passing import
        // shows that values follow the channel argument, not the file.
        setUpChannel(source, 101, 10, 1);
        setUpChannel(target, 300, 77, 4);
        // The folder is only named here; writeFile or the export creates it.
        folder = dir.filePath(QStringLiteral("DBase"));
    }

    static void setUpChannel(FreshCopy& db, int conc, int channel, int input)
    {
        fb::Transaction tr(db.attachment());
        fb::Statement(tr, QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (%1, 101, 1)")
                              .arg(conc))
            .execute();
        // Device 1001 and service 1 supply the meter-type and service names that the first test
        // expects from channelFileNaming.
        fb::Statement(tr, QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, "
                                         "SERV_ID, FLAT) values (%1, %2, %3, 1001, 1, 0)")
                              .arg(channel)
                              .arg(conc)
                              .arg(input))
            .execute();
        tr.commit();
    }

    static void store(FreshCopy& db, int channel, const std::vector<std::tuple<double, const char*, int>>& values)
    {
        fb::Transaction tr(db.attachment());
        // The statement is prepared once and executed for each value, with the channel bound a
        // single time.
        fb::Statement st(tr, QStringLiteral("execute procedure UCV (:c, :lv, :lvt, :p, 32)"));
        st.setInt32(QStringLiteral("c"), channel);
        for (const auto& [value, time, param] : values) {
            st.setDouble(QStringLiteral("lv"), value);
            st.setTimestamp(QStringLiteral("lvt"), at(time));
            st.setInt32(QStringLiteral("p"), param);
            st.execute();
        }
        tr.commit();
    }

    static std::vector<fb::Row> rows(FreshCopy& db, const QString& sql)
    {
        // Reads in a read-only committed transaction, so only committed data is compared.
        fb::Transaction tr(db.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, sql);
        return st.fetchAll();
    }

    // The default bounds span every stored time. Rows are ordered by code and time, so vectors
    // from two databases compare element by element.
    static std::vector<fb::Row> archive(FreshCopy& db, int channel, const char* from = "1900-01-01 00:00:00",
                                        const char* to = "2100-01-01 00:00:00")
    {
        return rows(db, QStringLiteral("select PARAM, REC_DATE, RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = %1 "
                                       "and REC_DATE >= '%2' and REC_DATE <= '%3' order by PARAM, REC_DATE")
                            .arg(channel)
                            .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
    }

    static std::vector<fb::Row> latest(FreshCopy& db, int channel)
    {
        return rows(db, QStringLiteral("select PARAM, REC_DATE, R_VALUE from LASTRHV where CHANNEL_ID = %1 "
                                       "order by PARAM")
                            .arg(channel));
    }

    ImportResult import(const QString& file, int channel)
    {
        // A new transaction on the target for each import; the test leaves starting and committing
        // it to importChannel.
        fb::Transaction tr(target.attachment());
        return importChannel(tr, file, channel);
    }

    QString writeFile(const QString& name, const QString& text)
    {
        // Creates the export folder so hand-written files sit where exported ones would; the text
        // is encoded in code page 1251 like real files.
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::cp1251::encode(text));
        return path;
    }

    FreshCopy source;
    FreshCopy target;
    QTemporaryDir dir;
    QString folder;
};

TEST_F(ChannelTransfer, ExportedChannelImportsIntoAnotherChannelOfAnotherDatabase)
{
    store(source, 10, {
        {12.3456, "2024-02-28 23:00:00", 1},   // before the period
        {1.25, "2024-03-01 00:00:00", 1},      // first instant of the period
        {1.5, "2024-03-01 01:00:00", 1},
        {-0.0001, "2024-03-01 01:00:00", 30},
        {61.5, "2024-03-01 10:00:00", 30},
        {100000.5, "2024-03-02 00:00:00", 1050}, // last instant of the period
        {7.0, "2024-03-02 01:00:00", 1},       // after the period
        {64.2, "2024-03-02 10:05:00", 10030},  // current values: latest only
        {1234.5678, "2024-03-02 10:05:00", 11001},
    });

    const ChannelFileNaming naming = [&] {
        fb::Transaction tr(source.attachment(), fb::TransactionOptions::readOnlyCommitted());
        return channelFileNaming(tr, 10);
    }();
    EXPECT_EQ(naming.service, QStringLiteral("ХВС"));
    EXPECT_EQ(naming.meterType, QStringLiteral("ВИС.Т"));
    EXPECT_EQ(naming.concentrator, 101);
    EXPECT_EQ(naming.channelNumber, 1);

    const QString file = exportChannel(source.attachment(), 10, at("2024-03-01 00:00:00"),
                                       at("2024-03-02 00:00:00"), naming, folder);
    // The name joins service, meter type, concentrator 101, input 1 and channel 10.
    EXPECT_EQ(file, QDir(folder).filePath(QStringLiteral("ХВС-ВИС.Т-101-1-10.exp")));
    ASSERT_TRUE(QFile::exists(file));
    // The companion file of latest values is the data file's name with "2" appended.
    ASSERT_TRUE(QFile::exists(file + "2"));

    const ImportResult first = import(file, 77);
    EXPECT_EQ(first.skipped, 0) << first.problems.join(u'\n').toStdString();
    // Five archive rows fall inside the period (1.25, 1.5, -0.0001, 61.5, 100000.5), and the
    // latest values cover five codes (1, 30, 1050, 10030, 11001).
    EXPECT_EQ(first.loaded, 5 + 5); // archive rows of the period + every latest value

    // The period's archive rows, and the latest value of an archive code,
    // which the procedure archives like any value it is given (here code 1
    // at 01:00 of the day after the period).
    const std::vector<fb::Row> expectedArchive = rows(source, QStringLiteral(
        "select PARAM, REC_DATE, RASHOD_VALUE from RASHOD2004 r where CHANNEL_ID = 10 "
        "and (REC_DATE >= '2024-03-01 00:00:00' and REC_DATE <= '2024-03-02 00:00:00' "
        "or exists (select 1 from LASTRHV l where l.CHANNEL_ID = 10 and l.PARAM = r.PARAM "
        "and l.REC_DATE = r.REC_DATE)) order by PARAM, REC_DATE"));
    ASSERT_EQ(expectedArchive.size(), 6u);
    EXPECT_EQ(archive(target, 77), expectedArchive);
    EXPECT_EQ(latest(target, 77), latest(source, 10));
    // Nothing lands under the source's channel number in the target.
    EXPECT_TRUE(archive(target, 10).empty());

    // The procedure keeps every value once: a second load adds nothing.
    const ImportResult second = import(file, 77);
    EXPECT_EQ(second.skipped, 0);
    EXPECT_EQ(archive(target, 77), expectedArchive);
    EXPECT_EQ(latest(target, 77), latest(source, 10));
}

TEST_F(ChannelTransfer, BadRowsAreSkippedAndCountedTheOthersLoad)
{
    const QString file = writeFile(QStringLiteral("hand.exp"), QStringLiteral(
        "1,5\t01.03.2024 10:00:00\t1\r\n"
        "abc\t01.03.2024 11:00:00\t1\r\n"          // value is not a number
        "2,5\t01.03.2024 12:00:00\r\n"             // a column missing
        "1e20\t01.03.2024 13:00:00\t1\r\n"         // too large for the archive: the procedure refuses it
        "3.5\t01.03.2024 14:00:00\t1\r\n"));
    const ImportResult result = import(file, 77);
    EXPECT_EQ(result.loaded, 2);
    EXPECT_EQ(result.skipped, 3);
    ASSERT_EQ(result.problems.size(), 3);
    // Each problem starts with the file name without its folder and the line number counted from
    // 1.
    EXPECT_TRUE(result.problems[0].startsWith(QStringLiteral("hand.exp:2:")));
    EXPECT_TRUE(result.problems[1].startsWith(QStringLiteral("hand.exp:3:")));
    EXPECT_TRUE(result.problems[2].startsWith(QStringLiteral("hand.exp:4:")));

    const std::vector<fb::Row> got = archive(target, 77);
    ASSERT_EQ(got.size(), 2u);
    // Only the two good rows reach the archive, in time order.
    EXPECT_EQ(got[0][2].toDouble(), 1.5);
    EXPECT_EQ(got[1][2].toDouble(), 3.5);
}

TEST_F(ChannelTransfer, LargeFileCommitsInBatchesAndReportsProgress)
{
    QString text;
    const QDateTime start = at("2024-01-01 00:00:00");
    // Rows an hour apart give 5200 distinct times, so none is dropped as already archived. The
    // count crosses the 1000-row commit batch five times and the 5000-row progress step once.
    for (int i = 0; i < 5200; ++i)
        text += QStringLiteral("%1\t%2\t1\r\n").arg(i).arg(start.addSecs(3600 * i).toString("dd.MM.yyyy hh:mm:ss"));
    const QString file = writeFile(QStringLiteral("big.exp"), text);

    std::vector<std::int64_t> calls;
    fb::Transaction tr(target.attachment());
    const ImportResult result = importChannel(tr, file, 77, [&](std::int64_t n) { calls.push_back(n); });
    EXPECT_EQ(result.loaded, 5200);
    // Progress comes at 5000 only; the last 200 rows do not reach another step.
    EXPECT_EQ(calls, std::vector<std::int64_t>{5000});
    // The final commit leaves the caller's transaction inactive.
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(archive(target, 77).size(), 5200u);
}

TEST_F(ChannelTransfer, EmptyChannelWritesEmptyFilesThatImportNothing)
{
    // Nothing was stored on channel 10 in this test, so both export queries return no rows.
    const QString file = exportChannel(source.attachment(), 10, at("2024-03-01 00:00:00"),
                                       at("2024-03-02 00:00:00"), ChannelFileNaming{"ХВС", "ВИС.Т", 101, 1}, folder);
    // An empty result writes zero bytes: no header and no line end.
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(QFileInfo(file + "2").size(), 0);
    const ImportResult result = import(file, 77);
    EXPECT_EQ(result.loaded, 0);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_TRUE(latest(target, 77).empty());
}

TEST_F(ChannelTransfer, MissingFileIsAnErrorThatNamesIt)
{
    const QString file = QDir(folder).filePath(QStringLiteral("нет.exp"));
    try {
        import(file, 77);
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        // The message carries the full path passed to importChannel.
        EXPECT_TRUE(e.message().contains(file));
    }
}

TEST_F(ChannelTransfer, NamesFromTheDatabaseCannotLeaveTheFolder)
{
    // Service and meter names are text the operator edits.
    const ChannelFileNaming naming{QStringLiteral("../../x"), QStringLiteral("a/b\\c..d:*?\"<>|\t"), 101, 1};
    // Each ".." and each refused character becomes one "_": "../../x" gives "____x", and the eight
    // characters from ":" to TAB give eight underscores.
    EXPECT_EQ(channelFileName(naming, 10).toStdString(), "____x-a_b_c_d________-101-1-10.exp");
    // A lone "." is kept, while ".." becomes "_".
    EXPECT_EQ(channelFileName({QStringLiteral(".."), QStringLiteral("."), 1, 2}, 3).toStdString(), "_-.-1-2-3.exp");

    store(source, 10, {{1.5, "2024-03-01 01:00:00", 1}});
    const QString file = exportChannel(source.attachment(), 10, at("2024-03-01 00:00:00"),
                                       at("2024-03-02 00:00:00"), naming, folder);
    // Despite the names, the file lands directly in the folder.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(folder).absolutePath());
    QStringList written;
    // Lists every file under the temporary directory, so a stray file elsewhere or a leftover
    // temporary file would show up.
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << QDir(dir.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written.join(u' ').toStdString(),
              "DBase/____x-a_b_c_d________-101-1-10.exp DBase/____x-a_b_c_d________-101-1-10.exp2");
}

// A database whose archive can be read but whose latest values cannot: the
// export fails half-way and must leave no file under the final names.
TEST(ChannelExport, FailureLeavesNoFile)
{
    fb::testing::TempDatabase db;
    // Only RASHOD2004 exists, so the archive query runs and the query for the companion file
    // fails.
    db.attachment().execute(QStringLiteral(
        "create table RASHOD2004 (CHANNEL_ID integer, PARAM integer, REC_DATE timestamp, RASHOD_VALUE numeric(15,4))"));
    db.attachment().execute(QStringLiteral(
        "insert into RASHOD2004 values (10, 1, '2024-03-01 10:00:00', 1.5)"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    EXPECT_THROW(exportChannel(db.attachment(), 10, at("2024-03-01 00:00:00"), at("2024-03-02 00:00:00"),
                               ChannelFileNaming{"ХВС", "ВИС.Т", 101, 1}, folder),
                 fb::Error);
    // Hidden files are listed too, so a temporary file left behind by the save would be caught.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
