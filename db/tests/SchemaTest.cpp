/*
 * Checks the build scripts and the schema they produce: the script order and lookup, the version
 * markers in the schema script, a sorted manifest of user metadata read from the Firebird system
 * tables, the seed data, and the plans of archive queries. The script tests call the db functions
 * directly. The fixture tests run through FreshDatabaseTest, whose rows, scalar, tr and database
 * members query the fixture's database. SchemaManifest::metadata turns the catalogue into one
 * sorted text line per object, so the manifest file can be compared line by line or rewritten from
 * it.
 */
#include "db/testing/FreshDatabase.h"

#include "db/Schema.h"
#include "fb/Script.h"

#include <firebird/Interface.h>

#include <QFile>
#include <QSet>
#include <QTextStream>

using db::testing::FreshDatabaseTest;

// The expected layout is three fixed scripts, then the procedure scripts, then seed.sql last;
// requiring at least 5 entries keeps the procedures slice non-empty, so with exactly 5 it holds
// just order[3].
TEST(SchemaScripts, BuildOrderRunsBaseSchemaFunctionsProceduresSeed)
{
    const QStringList order = db::buildOrder();
    ASSERT_GE(order.size(), 5);
    EXPECT_EQ(order.mid(0, 3), (QStringList{"base.sql", "schema.sql", "functions.sql"}));
    EXPECT_EQ(order.back(), "seed.sql");
    // mid(3, size - 4) takes everything between functions.sql and seed.sql; with 7 entries it
    // takes indices 3 to 5.
    QStringList procedures = order.mid(3, order.size() - 4);
    for (const QString& name : procedures)
        EXPECT_TRUE(name.startsWith("procedures/")) << name.toStdString();
    // The procedure scripts must already come in name order, so numeric prefixes such as 10-
    // decide the run order.
    QStringList sorted = procedures;
    sorted.sort();
    EXPECT_EQ(procedures, sorted);
    EXPECT_TRUE(procedures.contains("procedures/10-intake.sql"));
}

TEST(SchemaScripts, UnknownScriptIsAnError)
{
    // Looking up a name that is not among the scripts must throw std::runtime_error rather than
    // return empty text.
    EXPECT_THROW(db::scriptText("nothing.sql"), std::runtime_error);
}

TEST(SchemaScripts, SchemaIsInVersionOrder)
{
    QString text = db::scriptText("schema.sql");
    QTextStream in(&text);
    // Each '-- version N' marker must be strictly above the previous one, and the last must equal
    // kSchemaVersion.
    int last = 0;
    int groups = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.startsWith("-- version "))
            continue;
        // 11 is the length of the '-- version ' prefix, so '-- version 42' gives 42; a non-numeric
        // tail gives 0 from toInt and fails the ordering check.
        const int version = line.mid(11).toInt();
        EXPECT_GT(version, last) << line.toStdString();
        last = version;
        ++groups;
    }
    EXPECT_EQ(last, db::kSchemaVersion);
    // More than 20 markers are required, so a script cut down to a few groups fails even when it
    // ends on the current version.
    EXPECT_GT(groups, 20);
}

namespace {

// Renders a catalogue field description as SQL type text for the manifest. Codes 7, 8 and 16 print
// as NUMERIC(precision,scale) when the scale is negative or the sub-type is 1 or 2, else as
// SMALLINT, INTEGER or BIGINT; for example, type 8 with scale -2 and precision 9 gives
// NUMERIC(9,2). Character types prefer the character length and fall back to the byte length when
// it is 0. Unknown codes print as TYPEn, so they still show in a manifest diff.
QString typeText(int type, int subType, int length, int precision, int scale, int charLength)
{
    switch (type) {
    case 7:
    case 8:
    case 16:
        if (scale < 0 || subType == 1 || subType == 2)
            return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-scale);
        return type == 7 ? "SMALLINT" : type == 8 ? "INTEGER" : "BIGINT";
    case 10: return "FLOAT";
    case 27: return "DOUBLE PRECISION";
    case 12: return "DATE";
    case 13: return "TIME";
    case 35: return "TIMESTAMP";
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength ? charLength : length);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength ? charLength : length);
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default: return QStringLiteral("TYPE%1").arg(type);
    }
}

// Catalogue names come back padded with trailing blanks, and trimming them keeps the manifest
// lines stable.
QString trimmed(const QVariant& v)
{
    return v.toString().trimmed();
}

} // namespace

class SchemaManifest : public FreshDatabaseTest {
protected:
    /// One line per table, column with its type, index, constraint, trigger,
    /// procedure, function and generator of the user's objects.
    QStringList metadata()
    {
        QStringList lines;
        // Throughout, a system flag of 0 or null excludes the server's own objects, so only
        // objects the scripts create are listed.
        for (const fb::Row& r : rows("select rdb$relation_name from rdb$relations "
                                     "where coalesce(rdb$system_flag, 0) = 0"))
            lines << "TABLE " + trimmed(r[0]);
        // Each column joins its relation field to the domain in rdb$fields for the type data, and
        // takes NOT NULL from the relation field's own flag; nullable numbers are coalesced to 0
        // so toInt never sees null.
        for (const fb::Row& r : rows(
                 "select rf.rdb$relation_name, rf.rdb$field_name, f.rdb$field_type, "
                 "coalesce(f.rdb$field_sub_type, 0), f.rdb$field_length, coalesce(f.rdb$field_precision, 0), "
                 "coalesce(f.rdb$field_scale, 0), coalesce(f.rdb$character_length, 0), "
                 "coalesce(rf.rdb$null_flag, 0) "
                 "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                 "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                 "where coalesce(r.rdb$system_flag, 0) = 0"))
            lines << QStringLiteral("COLUMN %1.%2 %3%4")
                         .arg(trimmed(r[0]), trimmed(r[1]),
                              typeText(r[2].toInt(), r[3].toInt(), r[4].toInt(), r[5].toInt(),
                                       r[6].toInt(), r[7].toInt()),
                              r[8].toInt() ? " NOT NULL" : "");
        // The subquery orders the segments by position before list() joins them, so a two-column
        // index prints as (A,B) in key order; indexes whose names start with RDB$ are left out.
        for (const fb::Row& r : rows(
                 "select i.rdb$index_name, i.rdb$relation_name, coalesce(i.rdb$unique_flag, 0), "
                 "coalesce(i.rdb$index_type, 0), "
                 "(select list(trim(s.rdb$field_name), ',') from (select s2.rdb$field_name from rdb$index_segments s2 "
                 " where s2.rdb$index_name = i.rdb$index_name order by s2.rdb$field_position) s) "
                 "from rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0 "
                 "and i.rdb$index_name not starting with 'RDB$'"))
            lines << QStringLiteral("INDEX %1 ON %2 (%3)%4%5")
                         .arg(trimmed(r[0]), trimmed(r[1]), trimmed(r[4]),
                              r[2].toInt() ? " UNIQUE" : "", r[3].toInt() ? " DESC" : "");
        // Only primary key, foreign key and unique constraints are listed, by name, type and
        // table.
        for (const fb::Row& r : rows("select rdb$constraint_name, rdb$constraint_type, rdb$relation_name "
                                     "from rdb$relation_constraints "
                                     "where rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE')"))
            lines << QStringLiteral("CONSTRAINT %1 %2 ON %3").arg(trimmed(r[0]), trimmed(r[1]), trimmed(r[2]));
        for (const fb::Row& r : rows("select rdb$trigger_name, rdb$relation_name from rdb$triggers "
                                     "where coalesce(rdb$system_flag, 0) = 0"))
            lines << QStringLiteral("TRIGGER %1 ON %2").arg(trimmed(r[0]), trimmed(r[1]));
        for (const fb::Row& r : rows("select rdb$procedure_name from rdb$procedures "
                                     "where coalesce(rdb$system_flag, 0) = 0"))
            lines << "PROCEDURE " + trimmed(r[0]);
        for (const fb::Row& r : rows("select rdb$function_name from rdb$functions "
                                     "where coalesce(rdb$system_flag, 0) = 0"))
            lines << "FUNCTION " + trimmed(r[0]);
        for (const fb::Row& r : rows("select rdb$generator_name from rdb$generators "
                                     "where coalesce(rdb$system_flag, 0) = 0"))
            lines << "GENERATOR " + trimmed(r[0]);
        // Sorting makes the result independent of catalogue order, so a regenerated manifest
        // differs only where objects changed.
        lines.sort();
        return lines;
    }
};

// The checked-in manifest lists every table, column, index, constraint,
// trigger and generator exactly, and the procedures and functions the rest
// of the system calls (routines of the report scripts may be added freely).
// Regenerate with ORVEL_WRITE_SCHEMA_MANIFEST=1.
TEST_F(SchemaManifest, FreshDatabaseMatchesManifest)
{
    // In write mode the manifest is rewritten from this database and the test is skipped.
    // Otherwise every manifest line must exist in the database, and every non-routine line from
    // the database must be in the manifest.
    const QStringList actual = metadata();
    QFile file(QStringLiteral(ORVEL_DB_MANIFEST));
    if (qEnvironmentVariableIsSet("ORVEL_WRITE_SCHEMA_MANIFEST")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the procedures of the intake, browse and OPC scripts are listed.
        const QString ours = db::scriptText("procedures/10-intake.sql") + db::scriptText("procedures/20-browse.sql")
                             + db::scriptText("procedures/30-opc.sql");
        for (const QString& line : actual) {
            // mid(10) strips the 'PROCEDURE ' prefix, and the name followed by a space must appear
            // after 'PROCEDURE ' in the three scripts. Lines that are not procedures are always
            // written.
            if (!line.startsWith("PROCEDURE ") || ours.contains("PROCEDURE " + line.mid(10) + " "))
                file.write((line + "\n").toUtf8());
        }
        GTEST_SKIP() << "manifest written";
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece left after the final newline.
    const QStringList expected = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    const QSet<QString> actualSet(actual.begin(), actual.end());
    const QSet<QString> expectedSet(expected.begin(), expected.end());
    for (const QString& line : expected)
        EXPECT_TRUE(actualSet.contains(line)) << "missing: " << line.toStdString();
    // Procedures and functions that are absent from the manifest are allowed, which lets routines
    // of the report scripts stay out of it.
    for (const QString& line : actual) {
        if (!line.startsWith("PROCEDURE ") && !line.startsWith("FUNCTION ")) {
            EXPECT_TRUE(expectedSet.contains(line)) << "not in the manifest: " << line.toStdString();
        }
    }
}

TEST_F(FreshDatabaseTest, SeedSetsVersionAndCatalogues)
{
    // The DBVERSION generator must hold the schema version, and spot checks of catalogue rows
    // confirm that the seed ran.
    EXPECT_EQ(database.attachment().generatorValue("DBVERSION"), db::kSchemaVersion);
    EXPECT_EQ(scalar("select count(*) from SERVICE where ID_SERV in (1, 2, 3, 4, 5, 102)"), 6);
    EXPECT_EQ(scalar("select MAX_DIGIT from DEVICE where ID_DEVICE = 1027"), 11);
    EXPECT_EQ(scalar("select count(*) from CONCENTRATOR where ID_MODEL in (2, 3, 4, 5, 101, 111, 201, 1001, 1002)"), 9);
    EXPECT_EQ(scalar("select count(*) from TEMPER_GRAPH_NAME"), 5);
    fb::Statement st(*tr, "select SMALLNAME, UNIT from PARAMETR where ID_PARAMETR = 39");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.getString(0), QString("Тхв"));
    // Running the seed again changes nothing and fails nowhere.
    tr->commit();
    EXPECT_NO_THROW(fb::runScript(database.attachment(), db::scriptText("seed.sql")));
    tr->start();
    EXPECT_EQ(scalar("select count(*) from PARAMETR where ID_PARAMETR = 39"), 1);
}

TEST_F(FreshDatabaseTest, ArchiveValueKeepsFiveDecimalsInEightBytes)
{
    // The data-format check at connection expects an 8-byte value column.
    EXPECT_EQ(scalar("select f.rdb$field_length from rdb$relation_fields rf join rdb$fields f "
                     "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = 'RASHOD2004' "
                     "and rf.rdb$field_name = 'RASHOD_VALUE'"), 8);
}

namespace {

// Asks the Firebird API for the short form of the statement's plan (the false argument) through a
// status wrapper that throws on error; a null plan gives empty text, which then fails the contains
// checks.
QString planOf(fb::Statement& st)
{
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::ThrowStatusWrapper status(master->getStatus());
    const char* plan = st.handle()->getPlan(&status, false);
    QString text = QString::fromUtf8(plan ? plan : "");
    status.dispose();
    return text;
}

} // namespace

// The archive holds years of hourly rows: the queries of the values grid and
// the procedures must reach them through the indexes, never by a scan.
TEST_F(FreshDatabaseTest, ArchiveQueriesUseTheIndexes)
{
    // Each case pairs a query with a name that its plan must contain.
    struct Case {
        const char* sql;
        const char* index;
    };
    const Case cases[] = {
        {"select REC_DATE, RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = :id and PARAM = :p "
         "and REC_DATE between :d1 and :d2 order by REC_DATE", "RASHOD2004_IDX1"},
        {"select first 1 RASHOD_VALUE, REC_DATE from RASHOD2004 where CHANNEL_ID = :id and PARAM = :p "
         "and REC_DATE <= :d order by REC_DATE desc", "RASHOD2004_IDX2"},
        {"select sum(RASHOD_VALUE) from RASHOD2004 where CHANNEL_ID = :id and PARAM = 1 "
         "and REC_DATE > :d1 and REC_DATE <= :d2", "RASHOD2004_IDX1"},
        {"select PARAM, R_VALUE, REC_DATE from LASTRHV where CHANNEL_ID = :id order by PARAM", "LASTRHV_IDX1"},
        {"select first 1 R_VALUE, REC_DATE from COUNTER_ETALON where CHANNEL_ID = :id and DAY_NIGHT = 0 "
         "and A in (1, 2, 3) and REC_DATE < :d order by REC_DATE desc", "COUNTER_ETALON"},
    };
    // No parameters are bound and nothing is fetched, because only the plan is read.
    for (const Case& c : cases) {
        fb::Statement st(*tr, c.sql);
        const QString plan = planOf(st);
        EXPECT_TRUE(plan.contains(c.index)) << c.sql << "\n" << plan.toStdString();
        // Every plan is also checked for a natural scan of the archive table, including the plans
        // of queries on other tables.
        EXPECT_FALSE(plan.contains("RASHOD2004 NATURAL")) << plan.toStdString();
    }
}
