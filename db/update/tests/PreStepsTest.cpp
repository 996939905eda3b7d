// The steps the update takes in the database besides the scripts: the
// catalogue seeding of old databases and the function library at 162.
#include "db/Schema.h"
#include "db/update/CatalogueSeeding.h"
#include "db/update/FbUpdateDatabase.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace db::update {
namespace {

// Returns the first column of the first row, read in a read-only committed transaction, or an
// invalid QVariant when the query yields no row.
QVariant scalar(fb::Attachment& a, const QString& sql)
{
    fb::Transaction tx(a, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, sql);
    st.execute();
    return st.fetch() ? st.row().value(0) : QVariant();
}

TEST(CatalogueSeeding, OldDatabaseGetsItsCataloguesOnce)
{
    fb::testing::TempDatabase db;
    fb::Attachment& a = db.attachment();
    // Builds the schema from base.sql, then adds one row each to DEVICE, PARAMETR and SERVICE so
    // the seeding meets existing rows rather than empty tables.
    fb::runScript(a, db::scriptText(QStringLiteral("base.sql")));
    a.execute(QStringLiteral("insert into DEVICE (ID_DEVICE, NAME, MAX_DIGIT) values (1016, 'СПТ 943', 1)"));
    a.execute(QStringLiteral("insert into PARAMETR (ID_PARAMETR, NAME) values (1, 'старое имя')"));
    a.execute(QStringLiteral("insert into SERVICE (ID_SERV, NAME) values (1, 'Вода')"));

    // The test expects DEVICE 1016 and parameter 1 to get new names, SERVICE 1 to keep its name,
    // six services in all and no parameters above 100.
    seedCatalogues(a);
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from DEVICE where ID_DEVICE = 1012")).toString(), u"СПТ 943");
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from DEVICE where ID_DEVICE = 1016")).toString(), u"Меркурий236");
    EXPECT_EQ(scalar(a, QStringLiteral("select MAX_DIGIT from DEVICE where ID_DEVICE = 1014")).toInt(), 11);
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from CONCENTRATOR where ID_MODEL = 4")).toString(), u"ЗУВ-КМ");
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from PARAMETR where ID_PARAMETR = 1")).toString(), u"Объем подающий");
    EXPECT_EQ(scalar(a, QStringLiteral("select count(*) from PARAMETR where ID_PARAMETR > 100")).toInt(), 0);
    // An existing service keeps its name.
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from SERVICE where ID_SERV = 1")).toString(), u"Вода");
    EXPECT_EQ(scalar(a, QStringLiteral("select count(*) from SERVICE")).toInt(), 6);

    // Joins four table counts into one "a/b/c/d" string, so a single comparison shows that a
    // second seeding adds no rows.
    const QString counts = QStringLiteral(
        "select (select count(*) from DEVICE) || '/' || (select count(*) from CONCENTRATOR) || '/' "
        "|| (select count(*) from PARAMETR) || '/' || (select count(*) from SERVICE) from RDB$DATABASE");
    const QString before = scalar(a, counts).toString();
    // Renaming parameter 1 before reseeding checks that the second pass restores its name while
    // adding nothing.
    a.execute(QStringLiteral("update PARAMETR set NAME = 'снова' where ID_PARAMETR = 1"));
    seedCatalogues(a);
    EXPECT_EQ(scalar(a, counts).toString(), before);
    EXPECT_EQ(scalar(a, QStringLiteral("select NAME from PARAMETR where ID_PARAMETR = 1")).toString(), u"Объем подающий");
}

TEST(FunctionLibrary, FunctionsAndTariffSettingsAreMadeSure)
{
    fb::testing::TempDatabase db;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tariff.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The INI has two sections with CRLF line ends; the test later reads T1, DayT1 and Org's
        // FlatStart back from TARIFF_SETT.
        f.write("[Kvar]\r\nFlatStart=1\r\nT1=6\r\nT2=22\r\nDayT1=1.1;7.1;\r\n[Org]\r\nFlatStart=5000\r\n");
    }
    FbUpdateDatabase::Options options;
    // The first path does not exist, so the expected values can only come from the second file.
    options.tariffIniFiles = {dir.filePath(QStringLiteral("missing/tariff.ini")), ini};
    // The test's own attachment is detached before FbUpdateDatabase opens the database by location
    // and params, and attachAgain reopens it afterwards to read the results.
    db.attachment().detach();
    FbUpdateDatabase database(db.location(), db.params(), nullptr, options);
    database.ensureFunctionLibrary();
    // A second run finds everything in place.
    database.ensureFunctionLibrary();

    fb::Attachment a = db.attachAgain();
    EXPECT_EQ(scalar(a, QStringLiteral("select T1 from TARIFF_SETT where SECTION = 'Kvar'")).toInt(), 6);
    EXPECT_EQ(scalar(a, QStringLiteral("select DAYT1 from TARIFF_SETT where SECTION = 'Kvar'")).toString(), u"1.1;7.1;");
    EXPECT_EQ(scalar(a, QStringLiteral("select FLATSTART from TARIFF_SETT where SECTION = 'Org'")).toInt(), 5000);
    // One month after January 31 in 2024 must land on February 29, the month end of a leap year.
    EXPECT_EQ(scalar(a, QStringLiteral("select cast(F_ADDMONTH(timestamp '2024-01-31 10:00', 1) as date) "
                                       "from RDB$DATABASE")).toDate(),
              QDate(2024, 2, 29));
    a.detach();
}

} // namespace
} // namespace db::update
