/*
 * Tests the reading and report procedures on one database built once per suite from the schema
 * scripts. SetUp inserts a small house in each test's own transaction, and TearDown rolls it back.
 * The one test that must commit sets `committed`, and TearDown then deletes the fixture rows
 * explicitly. Helpers write archive rows (RASHOD2004), latest values (LASTRHV) and reference
 * readings (COUNTER_ETALON). `select` and `one` turn a selectable procedure's rows into
 * column-name maps, which the tests check against numbers worked out by hand from the fixture.
 */
#include "db/Schema.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A small house (id 50, "Ленина д.5"):
//  - wired ZUV-16 number 10: flat 5 cold water (channel 1) and hot water
//    (channel 2), a two-tariff electricity pulse meter of flat 5 (channel 4,
//    weight 0.5) and a cold-water meter of flat 9 without any data (channel 8);
//  - radio ZUV-KM 16777300 with flat 7's cold-water meter (channel 3), which
//    keeps daily cumulative pulse counters;
//  - serial controller 901 with a VIS.T heating meter (channel 5), a digital
//    electricity meter of flat 7 with transformer ratio 2 (channel 6) and a
//    TREM heat meter that archives cumulative totals hourly (channel 7).
// Pulse weight of the water meters: 0.01 m3 per pulse (factor 100).
class Readings : public ::testing::Test {
protected:
    // One database for the whole suite (building it takes long); every test
    // works in its own transaction, rolled back at the end.
    static void SetUpTestSuite()
    {
        // Built once for the whole suite and kept in a static pointer. Every test attaches its
        // transaction to this one database, so whatever a test commits is seen by all later tests.
        shared = std::make_unique<fb::testing::TempDatabase>();
        db::buildFreshDatabase(shared->attachment());
    }

    // Dropping the pointer destroys the temporary database after the last test.
    static void TearDownTestSuite() { shared.reset(); }

    void TearDown() override
    {
        // A test that committed leaves the transaction inactive, so rollback is only called on one
        // still running.
        if (tr && tr->isActive())
            tr->rollback();
        if (committed) {
            // The read-only test had to commit the fixture: take it out again.
            tr.emplace(shared->attachment());
            // Deletes children before parents: archive, latest values, references and events
            // first, then channels, concentrators, devices, house and street. Only fixture keys
            // are covered; channels 10 to 14 added by single tests are never committed.
            for (const char* sql : {"delete from RASHOD2004 where CHANNEL_ID between 1 and 8",
                                    "delete from LASTRHV where CHANNEL_ID between 1 and 8",
                                    "delete from COUNTER_ETALON where CHANNEL_ID between 1 and 8",
                                    "delete from EVENTS where SOURCE_TYPE = 10",
                                    "delete from CHANNEL where ID_CHANNEL between 1 and 8",
                                    "delete from CONC where ID_CONC in (10, 16777300, 901)",
                                    "delete from DEVICE where ID_DEVICE in (1, 2)",
                                    "delete from HOUSE where ID_HOUSE = 50",
                                    "delete from STREET where ID_STREET = 50"})
                exec(sql);
            tr->commit();
        }
        // Destroys the transaction object, so the next SetUp can emplace a fresh one.
        tr.reset();
    }

    void exec(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        st.execute();
    }

    // An empty result set gives nullopt; otherwise the first column of the first row.
    std::optional<double> scalar(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        st.execute();
        if (!st.fetch())
            return std::nullopt;
        return st.getDouble(0);
    }

    // Times must be written as "yyyy-MM-dd hh:mm"; text in any other form gives an invalid
    // QDateTime.
    static QDateTime at(const QString& text)
    {
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
    }

    static std::unique_ptr<fb::testing::TempDatabase> shared;
    std::optional<fb::Transaction> tr;
    // Set only by the read-only test after it commits the fixture; it makes TearDown delete the
    // committed rows.
    bool committed = false;

    void SetUp() override
    {
        // Every insert below runs in this test's transaction, so each test sees the same starting
        // house and its changes vanish on rollback.
        tr.emplace(shared->attachment());
        exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (50, 2, 'Ленина')");
        exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (50, 50, '5')");
        // Device 1 has factor 100, so 100 pulses make one unit of a water reading. Device 2 has
        // factor 0.5, so one electricity pulse adds 0.5.
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 100, 1)");
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (2, 'СО-И', 0.5, 1)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (10, 2, 50)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (16777300, 4, 50)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (901, 101, 50)");
        // Arguments are id, concentrator, input, device, service, flat and residents. Flat 0 marks
        // a house-level meter, as on the three channels of controller 901.
        channel(1, 10, 1, 1, 1, 5, 3);
        channel(2, 10, 2, 1, 2, 5, 3);
        channel(3, 16777300, 1, 1, 1, 7, 1);
        channel(4, 10, 3, 2, 4, 5, 0);
        channel(5, 901, 1, 1001, 3, 0, 0);
        channel(6, 901, 2, 1014, 4, 7, 0);
        channel(7, 901, 3, 1004, 3, 0, 0);
        channel(8, 10, 4, 1, 1, 9, 2);
        // Transformer ratio 2: the house electricity reports are expected to double every register
        // of channel 6.
        exec("update CHANNEL set KT = 2 where ID_CHANNEL = 6");

        // Wired hourly pulses; the record of 00:00 closes the previous day.
        arc(1, 1, "2024-03-01 00:00", 40);
        arc(1, 1, "2024-03-01 01:00", 10);
        arc(1, 1, "2024-03-01 12:00", 20);
        arc(1, 1, "2024-03-02 00:00", 30);
        arc(1, 1, "2024-03-02 05:00", 100);
        // Kind 1, primary reference of 500 at the end of 29.02: channel 1 counts forward from it.
        reference(1, 0, "2024-02-29", 500, 1, 1);

        arc(2, 1, "2024-03-01 06:00", 50);
        arc(2, 1, "2024-03-02 06:00", 70);
        // Channel 2 has only a kind-2 (corrective) reading on a later day, so its readings must be
        // counted backwards.
        reference(2, 0, "2024-03-02", 800, 2, 0);

        // Radio counters: daily cumulative pulses, restarted on 03.03.
        arc(3, 1101, "2024-02-25 00:00", 900);
        arc(3, 1101, "2024-03-01 00:00", 1000);
        arc(3, 1101, "2024-03-02 00:00", 1100);
        // 30 after 1100 is a counter restart; the tests expect it to count as 30 pulses, not as a
        // negative step.
        arc(3, 1101, "2024-03-03 00:00", 30);

        // Two-tariff electricity: night hours are 23..6.
        reference(4, 0, "2024-02-29", 100, 1, 1);
        reference(4, 1, "2024-02-29", 50, 1, 1);
        arc(4, 1, "2024-03-01 03:00", 8);
        arc(4, 1, "2024-03-01 10:00", 6);
        arc(4, 1, "2024-03-01 23:00", 4);
        arc(4, 1, "2024-03-02 00:00", 2);

        // VIS.T: hourly heat (Gcal), running minutes, volumes and
        // temperatures; totals now and then, the latest kept in LASTRHV.
        arc(5, 50, "2024-03-01 01:00", 0.1);
        arc(5, 50, "2024-03-01 02:00", 0.2);
        arc(5, 50, "2024-03-01 13:00", 0.05);
        arc(5, 60, "2024-03-01 01:00", 60);
        arc(5, 60, "2024-03-01 02:00", 30);
        arc(5, 60, "2024-03-01 13:00", 60);
        arc(5, 1, "2024-03-01 01:00", 2.5);
        arc(5, 30, "2024-03-01 01:00", 70);
        arc(5, 30, "2024-03-01 02:00", 72);
        // Totals (1060 running time, 1050 heat, 1001 volume) at 00:00 and 12:00. Hourly records
        // after the last total are added on top of it.
        arc(5, 1060, "2024-03-01 00:00", 99);
        arc(5, 1050, "2024-03-01 00:00", 10);
        arc(5, 1050, "2024-03-01 12:00", 10.25);
        arc(5, 1001, "2024-03-01 00:00", 49);
        // The latest values repeat the 12:00 totals.
        latest(5, 1060, "2024-03-01 12:00", 100);
        latest(5, 1050, "2024-03-01 12:00", 10.25);
        latest(5, 1001, "2024-03-01 12:00", 50);

        // Digital electricity meter: daily and monthly tariff registers.
        latest(6, 1171, "2024-03-02 00:00", 1010);
        arc(6, 1171, "2024-03-01 00:00", 1000);
        arc(6, 1171, "2024-03-02 00:00", 1010);
        arc(6, 3171, "2024-03-01 00:00", 500);
        arc(6, 3171, "2024-03-02 00:00", 503);
        arc(6, 1271, "2024-03-01 00:00", 990);
        // Monthly register 1271: its 01.04 row closes March.
        arc(6, 1271, "2024-04-01 00:00", 1300);

        // TREM: cumulative totals every hour (code base 1000).
        latest(7, 1050, "2024-03-02 01:00", 21.5);
        latest(7, 1060, "2024-03-02 01:00", 525);
        arc(7, 1060, "2024-03-01 00:00", 500);
        arc(7, 1060, "2024-03-02 00:00", 524);
        arc(7, 1060, "2024-03-02 01:00", 525);
        arc(7, 1050, "2024-03-01 00:00", 20);
        arc(7, 1050, "2024-03-02 00:00", 21.5);
        arc(7, 1001, "2024-03-01 00:00", 300);
        arc(7, 1001, "2024-03-02 00:00", 310);
        arc(7, 1002, "2024-03-01 00:00", 290);
        arc(7, 1002, "2024-03-02 00:00", 299);
        // Only a mass register (1012) for the third flow, which NAR_ITOG is expected to use in
        // place of a volume.
        arc(7, 1012, "2024-03-02 00:00", 5);
    }

    // The serial number becomes 'N' followed by the channel id. The resident count goes into
    // IN_OUT, which KVARRASH returns as P_COUNT.
    void channel(int id, int conc, int input, int device, int service, int flat, int residents)
    {
        exec(QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, "
                            "UIN, FLAT, IN_OUT) values (%1, %2, %3, %4, %5, 'N%1', %6, %7)")
                 .arg(id).arg(conc).arg(input).arg(device).arg(service).arg(flat).arg(residents));
    }

    // Bound parameters, so values keep full double precision and times keep their minutes.
    void arc(int channel, int param, const QString& time, double value)
    {
        fb::Statement st(*tr, QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                                             "values (:c, :p, :t, :v)"));
        st.setInt32(QStringLiteral("c"), channel);
        st.setInt32(QStringLiteral("p"), param);
        st.setTimestamp(QStringLiteral("t"), at(time));
        st.setDouble(QStringLiteral("v"), value);
        st.execute();
    }

    void latest(int channel, int param, const QString& time, double value)
    {
        fb::Statement st(*tr, QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, REC_DATE, R_VALUE) "
                                             "values (:c, :p, :t, :v)"));
        st.setInt32(QStringLiteral("c"), channel);
        st.setInt32(QStringLiteral("p"), param);
        st.setTimestamp(QStringLiteral("t"), at(time));
        st.setDouble(QStringLiteral("v"), value);
        st.execute();
    }

    // register_ picks the register: 0 is reported as the first tariff, 1 as the second (channel 4:
    // 100 and 50). kind is stored in A: 1 reference, 2 corrective, 3 computed by the procedures.
    // primary is stored in B.
    void reference(int channel, int register_, const QString& date, double value, int kind, int primary)
    {
        fb::Statement st(*tr, QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                                             "values (:c, :n, :d, :v, :a, :b)"));
        st.setInt32(QStringLiteral("c"), channel);
        st.setInt32(QStringLiteral("n"), register_);
        st.setDate(QStringLiteral("d"), QDate::fromString(date, Qt::ISODate));
        st.setDouble(QStringLiteral("v"), value);
        st.setInt32(QStringLiteral("a"), kind);
        st.setInt32(QStringLiteral("b"), primary);
        st.execute();
    }

    /// The rows of a selectable procedure as maps of column name to value.
    std::vector<QVariantMap> select(const QString& sql)
    {
        fb::Statement st(*tr, sql);
        st.execute();
        std::vector<QVariantMap> result;
        const QStringList names = st.columnNames();
        while (st.fetch()) {
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i)
                row.insert(names[i], st.value(i));
            result.push_back(row);
        }
        return result;
    }

    QVariantMap one(const QString& sql)
    {
        const auto result = select(sql);
        // Records a failure when the count is not exactly one, but the test goes on. A missing row
        // gives an empty map, whose lookups all read as invalid.
        EXPECT_EQ(result.size(), 1u) << sql.toStdString();
        return result.empty() ? QVariantMap() : result.front();
    }
};

std::unique_ptr<fb::testing::TempDatabase> Readings::shared;

constexpr double kEps = 1e-6;
// kWh per Gcal, used where NOTIPU_RASHOD reports heat registers in kWh.
constexpr double kGcalToKwh = 1163.0070710829922;

void expectNear(const QVariant& actual, double expected, const char* what)
{
    // ASSERT only leaves this helper, not the test, so the remaining checks and loop cases still
    // run after a null.
    ASSERT_TRUE(actual.isValid()) << what << " is null";
    EXPECT_NEAR(actual.toDouble(), expected, kEps) << what;
}

// --- pulse counts ---------------------------------------------------------

struct PulseCase {
    const char* what;
    int channel;
    const char* start;
    const char* stop;
    // rashod is the whole period, or the day zone for a two-tariff meter. rashod2 is the night
    // zone.
    double rashod;
    double rashod2;
};

TEST_F(Readings, PulsesCountedPerConcentratorKind)
{
    // Wired: 01.03 takes 10 + 20 + 30 = 60, and two days add the 100 of 02.03 05:00, giving 160.
    // Radio from 01.03: base 1000, then +100 and the restart's 30, giving 130. From 28.02 the base
    // is the 900 of 25.02, adding another 100. The electricity day zone has 6, the night zone 8 +
    // 4 + 2.
    const PulseCase cases[] = {
        // 00:00 of 01.03 closes 29.02; 00:00 of 02.03 closes 01.03.
        {"wired day", 1, "2024-03-01", "2024-03-02", 10 + 20 + 30, 0},
        {"wired two days", 1, "2024-03-01", "2024-03-03", 160, 0},
        {"wired nothing archived", 8, "2024-03-01", "2024-03-02", 0, 0},
        // Radio: the row at the start is the base; a restart counts in full.
        {"radio from its own row", 3, "2024-03-01", "2024-03-03", 100 + 30, 0},
        {"radio base from the months before", 3, "2024-02-28", "2024-03-03", 100 + 100 + 30, 0},
        {"radio first row ever", 3, "2024-02-20", "2024-02-26", 0, 0},
        // Two-tariff electricity: day zone 07..22, night the rest.
        {"electricity split", 4, "2024-03-01", "2024-03-02", 6, 8 + 4 + 2},
    };
    for (const PulseCase& c : cases) {
        // The last argument is 0 in every case.
        const QVariantMap row = one(QStringLiteral("select * from IPU_RASHOD (%1, '%2', '%3', 0)")
                                        .arg(c.channel).arg(c.start, c.stop));
        expectNear(row["RASHOD"], c.rashod, c.what);
        expectNear(row["RASHOD2"], c.rashod2, c.what);
    }
}

TEST_F(Readings, CounterIncrementsKeepTheLastTime)
{
    // Sums the increments of one code: 1100 - 1000 plus the 30 after the restart. LASTVALTIME is
    // the newest row used, and RESET stays null even though a restart was counted.
    const QVariantMap row = one("select * from IPU_RASHOD_CHANNEL (3, 1101, '2024-03-01', '2024-03-03', 0)");
    expectNear(row["RASHOD"], 130, "sum");
    EXPECT_EQ(row["LASTVALTIME"].toDateTime(), at("2024-03-03 00:00"));
    EXPECT_FALSE(row["RESET"].isValid());
}

// --- readings from reference readings ------------------------------------

TEST_F(Readings, ReadingCountsForwardFromTheReferenceAndKeepsTheDay)
{
    // The 60 wired pulses of 01.03 divided by factor 100 give 0.6 on top of the reference 500.
    // LASTVALTIME is the closing 00:00 record of 02.03.
    const QVariantMap row = one("select * from IPU_NEW_VALUE2 (1, 100, '2024-03-01', '2024-03-01')");
    expectNear(row["OLD_POK"], 500, "start");
    expectNear(row["RASH"], 0.6, "consumption");
    expectNear(row["NEW_POK"], 500.6, "end");
    EXPECT_EQ(row["LASTVALTIME"].toDateTime(), at("2024-03-02 00:00"));
    EXPECT_EQ(row["CE_ID"].isValid(), true);
    EXPECT_EQ(row["PPP"].toInt(), 1);
    EXPECT_EQ(row["CONC_ID"].toInt(), 10);

    // The reading at the end of 01.03 is kept as a computed reading ...
    EXPECT_NEAR(scalar("select R_VALUE from COUNTER_ETALON where CHANNEL_ID = 1 and A = 3 "
                       "and REC_DATE = '2024-03-01'").value_or(0),
                500.6, kEps);
    // ... and the next day counts on from it.
    const QVariantMap next = one("select * from IPU_NEW_VALUE2 (1, 100, '2024-03-02', '2024-03-02')");
    // 02.03 has only the 100 pulses of 05:00, so 500.6 + 1.0 = 501.6.
    expectNear(next["OLD_POK"], 500.6, "next start");
    expectNear(next["NEW_POK"], 501.6, "next end");
}

TEST_F(Readings, ReadingCountsBackFromALaterReference)
{
    // Corrective reading 800 at the end of 02.03; 01.03 and 02.03 counted 50 and 70.
    const QVariantMap row = one("select * from IPU_NEW_VALUE2 (2, 100, '2024-03-01', '2024-03-01')");
    // Counting back from 800 at the end of 02.03: 02.03 used 0.7 and 01.03 used 0.5, so 01.03
    // starts at 800 - 1.2 = 798.8 and ends at 799.3.
    expectNear(row["OLD_POK"], 800 - 1.2, "start");
    expectNear(row["NEW_POK"], 800 - 1.2 + 0.5, "end");
    // Nothing older than the reference is written back.
    EXPECT_EQ(scalar("select count(*) from COUNTER_ETALON where CHANNEL_ID = 2 and A = 3"), 0);
}

TEST_F(Readings, ZuvRsCountersAndItsCurrentReading)
{
    // Two meters on a ZUV-RS (model 5): one with daily pulse counters in the
    // period, one whose concentrator restarted and only has its current reading.
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (55, 5, 50)");
    channel(12, 55, 1, 1, 1, 11, 1);
    channel(13, 55, 2, 1, 1, 12, 1);
    reference(12, 0, "2024-02-29", 200, 1, 1);
    reference(13, 0, "2024-02-29", 300, 1, 1);
    arc(12, 1181, "2024-03-01 00:00", 1000);
    arc(12, 1181, "2024-03-02 00:00", 1050);
    latest(13, 11001, "2024-03-01 15:00", 305);

    // Channel 12: daily counter 1181 rises from 1000 to 1050, and 50 pulses / 100 gives 200.5.
    // Channel 13 has no counters, so its latest 11001 value (305) closes the period.
    QVariantMap row = one("select * from IPU_NEW_VALUE2 (12, 100, '2024-03-01', '2024-03-01')");
    expectNear(row["NEW_POK"], 200.5, "from the counters");
    EXPECT_EQ(row["LASTVALTIME"].toDateTime(), at("2024-03-02 00:00"));

    row = one("select * from IPU_NEW_VALUE2 (13, 100, '2024-03-01', '2024-03-01')");
    expectNear(row["OLD_POK"], 300, "start");
    expectNear(row["NEW_POK"], 305, "current reading");
    expectNear(row["RASH"], 5, "consumption");
    EXPECT_EQ(row["LASTVALTIME"].toDateTime(), at("2024-03-01 15:00"));
    // A reading taken during the day is not kept as the day's reading.
    EXPECT_EQ(scalar("select count(*) from COUNTER_ETALON where CHANNEL_ID = 13 and A = 3"), 0);
}

TEST_F(Readings, EnteredReadingWinsOverAComputedOneOfTheSameDay)
{
    // Both readings are for the same day: the kind-2 value 700, not the computed 999, becomes the
    // start of 02.03.
    reference(1, 0, "2024-03-01", 999, 3, 0);
    reference(1, 0, "2024-03-01", 700, 2, 0);
    const QVariantMap row = one("select * from IPU_NEW_VALUE2 (1, 100, '2024-03-02', '2024-03-02')");
    expectNear(row["OLD_POK"], 700, "start");
}

TEST_F(Readings, NoReferenceReadingGivesNoRow)
{
    EXPECT_TRUE(select("select * from IPU_NEW_VALUE2 (8, 100, '2024-03-01', '2024-03-01')").empty());
    // A reference dated more than 30 days after the period is not used.
    reference(8, 0, "2024-05-01", 10, 1, 1);
    EXPECT_TRUE(select("select * from IPU_NEW_VALUE2 (8, 100, '2024-03-01', '2024-03-01')").empty());
}

TEST_F(Readings, ReadingInAReadOnlyTransactionWritesNothingAndWorks)
{
    // The fixture is committed so a second, read-only transaction can see it; `committed` makes
    // TearDown remove it.
    tr->commit();
    committed = true;
    fb::Transaction ro(shared->attachment(), fb::TransactionOptions::readOnlyCommitted());
    // In a read-only transaction the procedure still returns the forward-counted reading and
    // writes no kind-3 row. The count of 0 also shows none was committed earlier.
    fb::Statement st(ro, "select NEW_POK from IPU_NEW_VALUE2 (1, 100, '2024-03-01', '2024-03-01')");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_NEAR(*st.getDouble(0), 500.6, kEps);
    // Closed before the next statement runs on the same transaction.
    st.close();
    fb::Statement count(ro, "select count(*) from COUNTER_ETALON where A = 3");
    count.execute();
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.getInt32(0), 0);
    ro.rollback();
}

// --- tariff readings of electricity meters --------------------------------

struct TariffCase {
    const char* what;
    int tariff;
    const char* date1;
    const char* date2;
    double oldReading;
    double newReading;
};

TEST_F(Readings, DigitalMeterTariffReadings)
{
    // Channel 6, asked as device 1014. Tariff 0 reads daily register 1171, and tariff 1 reads
    // 3171. A whole month is expected from monthly register 1271 (990 to 1300). Tariff 3 has no
    // register and gives zeros. The transformer ratio is not applied here.
    const TariffCase cases[] = {
        {"day register", 0, "2024-03-01", "2024-03-01", 1000, 1010},
        {"night register", 1, "2024-03-01", "2024-03-01", 500, 503},
        {"whole month from the monthly register", 0, "2024-03-01", "2024-03-31", 990, 1300},
        {"empty tariff", 3, "2024-03-01", "2024-03-01", 0, 0},
    };
    for (const TariffCase& c : cases) {
        const QVariantMap row = one(QStringLiteral("select * from DEV_NEW_VALUE_TARIFF (%1, 6, 1014, '%2', '%3')")
                                        .arg(c.tariff).arg(c.date1, c.date2));
        expectNear(row["OLD_POK"], c.oldReading, c.what);
        expectNear(row["NEW_POK"], c.newReading, c.what);
        expectNear(row["RASH"], c.newReading - c.oldReading, c.what);
    }
}

TEST_F(Readings, ElectricityReportGivesZonesOfPulseAndDigitalMeters)
{
    // One row per electricity meter of house 50: the pulse meter of flat 5 first, then the digital
    // meter of flat 7.
    const auto result = select("select * from KVARRASH3_ELE (50, '2024-03-01', '2024-03-01', 0)");
    ASSERT_EQ(result.size(), 2u);
    const QVariantMap& pulse = result[0];
    EXPECT_EQ(pulse["FLAT"].toInt(), 5);
    expectNear(pulse["OLD_T1"], 100, "pulse day start");
    // 6 day-zone pulses * 0.5 = 3 on top of 100. The night zone has 14 * 0.5 = 7 on top of 50.
    expectNear(pulse["NEW_T1"], 103, "pulse day end");
    expectNear(pulse["OLD_T2"], 50, "pulse night start");
    expectNear(pulse["RASH_T2"], 7, "pulse night consumption");
    EXPECT_FALSE(pulse["NEW_T3"].isValid());
    const QVariantMap& digital = result[1];
    EXPECT_EQ(digital["FLAT"].toInt(), 7);
    EXPECT_EQ(digital["KT"].toInt(), 2);
    // The digital registers times KT 2: 1000 becomes 2000, the 10 step becomes 20, and the night
    // step 3 becomes 6.
    expectNear(digital["OLD_T1"], 2000, "digital day start times ratio");
    expectNear(digital["RASH_T1"], 20, "digital day consumption times ratio");
    expectNear(digital["RASH_T2"], 6, "digital night consumption times ratio");
    EXPECT_EQ(digital["NEW_DATE"].toDateTime(), at("2024-03-02 00:00"));
}

// --- digital meters and the value of a code over an interval ----------------

TEST_F(Readings, DigitalHeatMeterReadingsInKwh)
{
    // Heat register 1050 rises from 20 to 21.5 Gcal, and both figures are expected in kWh.
    QVariantMap row = one("select * from NOTIPU_RASHOD (7, 3, '2024-03-01', '2024-03-02')");
    expectNear(row["OLD_POK"], 20 * kGcalToKwh, "start");
    expectNear(row["RASH"], 1.5 * kGcalToKwh, "consumption");
    EXPECT_EQ(row["ACT_DATE"].toDateTime(), at("2024-03-02 00:00"));
    // An archive that begins inside the period counts from its first reading.
    row = one("select * from NOTIPU_RASHOD (7, 3, '2024-02-28', '2024-03-02')");
    expectNear(row["RASH"], 1.5 * kGcalToKwh, "archive begins in the period");
    // A meter without registers gives zeros, not an error.
    row = one("select * from NOTIPU_RASHOD (8, 1, '2024-03-01', '2024-03-02')");
    expectNear(row["RASH"], 0, "no register");
}

struct ParamCase {
    const char* what;
    int channel;
    int device;
    int param;
    const char* start;
    const char* stop;
    double value;
};

TEST_F(Readings, ValueOfACodeFollowsTheMeterType)
{
    // Code 1003 wraps: 99990 to 99999 is 9, the wrap to 4 counts 4, then 4 to 10 is 6, which
    // totals 19.
    arc(7, 1003, "2024-03-05 00:00", 99990);
    arc(7, 1003, "2024-03-05 12:00", 99999);
    arc(7, 1003, "2024-03-05 13:00", 4);
    arc(7, 1003, "2024-03-06 00:00", 10);
    arc(7, 60, "2024-03-03 00:00", 1000);
    arc(7, 60, "2024-03-04 00:00", 1024.03);
    arc(7, 60, "2024-03-05 00:00", 1047.95);
    // The device argument, not the channel's own device, chooses the rule: channel 7 is asked as
    // 1002 in the running-time cases. A day of 24.03 hours is rounded to 24, while 23.92 is kept.
    // VIS.T heat takes the 0.25 between totals plus the 0.05 hour after 12:00.
    const ParamCase cases[] = {
        {"pulse sum leaves 00:00 to the day before", 1, 1, 1, "2024-03-01 00:00", "2024-03-02 00:00", 60},
        {"cumulative difference", 7, 1004, 1050, "2024-03-01 00:00", "2024-03-02 00:00", 1.5},
        {"counter wrap", 7, 1004, 1003, "2024-03-05 00:00", "2024-03-06 00:00", 10 + 99999 - 99990},
        {"running day rounded to 24", 7, 1002, 60, "2024-03-03 00:00", "2024-03-04 00:00", 24},
        {"running day too short stays", 7, 1002, 60, "2024-03-04 00:00", "2024-03-05 00:00", 23.92},
        {"VIS.T day from totals and later hours", 5, 1001, 50, "2024-03-01 00:00", "2024-03-02 00:00", 0.25 + 0.05},
        {"VIS.T running minutes as hours", 5, 1001, 60, "2024-03-01 00:00", "2024-03-01 02:00", 1.5},
        {"VIS.T temperature average", 5, 1001, 30, "2024-03-01 00:00", "2024-03-01 02:00", 71},
    };
    for (const ParamCase& c : cases) {
        const QVariantMap row = one(QStringLiteral("select * from GETPARAM2 (%1, %2, %3, '%4', '%5', null)")
                                        .arg(c.channel).arg(c.device).arg(c.param).arg(c.start, c.stop));
        expectNear(row["RV"], c.value, c.what);
    }
    // Nothing archived: one row with no value.
    const QVariantMap empty = one("select * from GETPARAM2 (8, 1, 1, '2024-03-01', '2024-03-02', null)");
    // Still exactly one row, with RV null rather than zero.
    EXPECT_FALSE(empty["RV"].isValid());
}

// --- apartment reports ------------------------------------------------------

TEST_F(Readings, WaterConsumptionPerFlat)
{
    // Events of source type 10 (concentrator 10): codes 100 at 10:00 and 101 at 12:00. The pair
    // takes two hours off the reachable time of that concentrator's flats.
    exec("insert into EVENTS (SOURCE_TYPE, CODE, TIME1) values (10, 100, '2024-03-01 10:00')");
    exec("insert into EVENTS (SOURCE_TYPE, CODE, TIME1) values (10, 101, '2024-03-01 12:00')");
    // Rows are expected in flat order 5, 7, 9. Cold water is 0.6 for flat 5 and 1.0 for flat 7
    // (radio, 100 pulses / 100). Hot water is 0.5 (50 / 100). Flats 5 and 9 sit on concentrator 10
    // and get 23 hours with status 1. Flat 7 on the radio concentrator keeps 25 hours with status
    // 0.
    const auto result = select("select * from KVARRASH (50, '2024-03-01', '2024-03-01', 1, 1000)");
    ASSERT_EQ(result.size(), 3u);
    struct Expected {
        int flat;
        double cold;
        double hot;
        int residents;
        double hours;
        int status;
    };
    const Expected expected[] = {
        {5, 0.6, 0.5, 3, 25 - 2, 1},
        {7, 1.0, 0, 1, 25, 0},
        {9, 0, 0, 2, 23, 1},
    };
    for (size_t i = 0; i < result.size(); ++i) {
        const QVariantMap& row = result[i];
        EXPECT_EQ(row["OLDFLAT"].toInt(), expected[i].flat);
        expectNear(row["RASHHVS"], expected[i].cold, "cold");
        expectNear(row["RASHGVS"], expected[i].hot, "hot");
        EXPECT_EQ(row["P_COUNT"].toInt(), expected[i].residents);
        expectNear(row["TNAR"], expected[i].hours, "reachable hours");
        EXPECT_EQ(row["TNARSTATUS"].toInt(), expected[i].status);
    }
}

TEST_F(Readings, ReadingsPerMeterOfAHouse)
{
    // Flats only: the meters with a reference reading, and the digital ones
    // except electricity (which has its own report).
    const auto result = select("select * from KVARRASH2_JF (50, '2024-03-01', '2024-03-01', 0)");
    QStringList seen;
    for (const QVariantMap& row : result)
        seen << QStringLiteral("%1/%2").arg(row["FLAT"].toInt()).arg(row["CID"].toInt());
    EXPECT_EQ(seen, (QStringList{"5/1", "5/2", "5/4"}));
    expectNear(result[0]["NEW_POK"], 500.6, "cold water end");
    EXPECT_EQ(result[0]["ACT_DATE"].toDateTime(), at("2024-03-02 00:00"));
    EXPECT_EQ(result[0]["UIN"].toString(), QString("N1"));
    // Serial replaced by concentrator * 10 + input.
    const auto numbered = select("select UIN from KVARRASH2_JF (50, '2024-03-01', '2024-03-01', 1)");
    ASSERT_FALSE(numbered.empty());
    EXPECT_EQ(numbered[0]["UIN"].toString(), QString("101"));
}

TEST_F(Readings, HouseMetersAgainstFlatMeters)
{
    // A house cold-water meter on the wired concentrator.
    channel(14, 10, 6, 1, 1, 0, 0);
    arc(14, 1, "2024-03-01 09:00", 200);
    const auto result = select("select * from DPU_KPU (50, '2024-03-01', '2024-03-01')");
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result[0]["SID"].toInt(), 1);
    expectNear(result[0]["DPU"], 2.0, "house meter");
    expectNear(result[0]["KPU"], 0.6 + 1.0, "flat meters");
    expectNear(result[0]["DELTA"], 2.0 - 1.6, "difference");

    // Region 2 is the region of street 50. The first text argument is the house prefix in ADDRESS
    // ("Ленина д.5").
    const auto utility = select("select * from MVK_REPORT (2, '2024-03-01', '2024-03-01', 'д', 'стр', 'корп')");
    bool found = false;
    for (const QVariantMap& row : utility)
        if (row["HID"].toInt() == 50) {
            found = true;
            EXPECT_EQ(row["ADDRESS"].toString(), QString("Ленина д.5"));
            expectNear(row["HVS"], 1.6, "flats cold");
            expectNear(row["GVS"], 0.5, "flats hot");
            expectNear(row["HVS_DOM"], 2.0, "house cold");
        }
    EXPECT_TRUE(found);
}

TEST_F(Readings, ConsumptionPerMeterAddsTariffs)
{
    // Channel 4: day 6 * 0.5 = 3 and night 14 * 0.5 = 7, with R as their sum 10.
    const auto result = select("select * from KPURASH (50, '2024-03-01', '2024-03-01', 0)");
    double electricity = -1;
    for (const QVariantMap& row : result)
        if (row["CID"].toInt() == 4) {
            expectNear(row["R1"], 3, "day");
            expectNear(row["R2"], 7, "night");
            electricity = row["R"].toDouble();
        }
    EXPECT_NEAR(electricity, 10, kEps);
    // The digital electricity meter of a flat and the house heat meters are not listed.
    for (const QVariantMap& row : result)
        EXPECT_NE(row["CID"].toInt(), 6);
}

// --- heat meters ------------------------------------------------------------

TEST_F(Readings, HourlySheetHasTwentyFourRowsEndingAtMidnight)
{
    // One day gives 24 hourly rows stamped at the end of each hour, from 01:00 to 00:00 of 02.03.
    // TNAR is minutes / 60, so 60 gives 1.0 and 30 gives 0.5. GPOD comes from code 1 and TPOD from
    // code 30. The 06:00 row has no data and its Q is null.
    const auto result = select("select * from DAYS_STAT_TS (5, '2024-03-01', '2024-03-01', 1, 3, 1001)");
    ASSERT_EQ(result.size(), 24u);
    EXPECT_EQ(result.front()["TDATE"].toDateTime(), at("2024-03-01 01:00"));
    EXPECT_EQ(result.back()["TDATE"].toDateTime(), at("2024-03-02 00:00"));
    expectNear(result[0]["Q"], 0.1, "first hour heat");
    expectNear(result[0]["TNAR"], 1.0, "first hour running");
    expectNear(result[0]["GPOD"], 2.5, "first hour volume");
    expectNear(result[1]["TPOD"], 72, "second hour temperature");
    expectNear(result[1]["TNAR"], 0.5, "second hour running");
    EXPECT_FALSE(result[5]["Q"].isValid());

    // Over two days the rows are daily and stamped at the start of the day. The day's heat follows
    // the GETPARAM2 rule: 0.25 between totals plus 0.05.
    const auto daily = select("select * from DAYS_STAT_TS (5, '2024-03-01', '2024-03-02', 1, 3, 1001)");
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(daily[0]["TDATE"].toDateTime(), at("2024-03-01 00:00"));
    expectNear(daily[0]["Q"], 0.30, "day heat");
}

TEST_F(Readings, TotalsOfAMeterWithHourlyTotals)
{
    // D1 is the end and D2 the start of the period. T comes from 1060, Q from 1050, and G1 and G2
    // from 1001 and 1002.
    const QVariantMap row = one("select * from NAR_ITOG (7, '2024-03-01', '2024-03-01', 1, 1004)");
    EXPECT_EQ(row["D1"].toDateTime(), at("2024-03-02 00:00"));
    EXPECT_EQ(row["D2"].toDateTime(), at("2024-03-01 00:00"));
    expectNear(row["T1_1"], 524, "running at end");
    expectNear(row["T1_2"], 500, "running at start");
    expectNear(row["Q1_1"], 21.5, "heat at end");
    expectNear(row["Q1_2"], 20, "heat at start");
    expectNear(row["G1_1"], 310, "supply at end");
    expectNear(row["G2_2"], 290, "return at start");
    // No volume of the third flow: the mass register stands in.
    expectNear(row["G3_1"], 5, "third flow at end");
    // Marks that G3 came from the mass register.
    EXPECT_EQ(row["WHAT_IN_V3"].toInt(), 10);
}

TEST_F(Readings, TotalsOfAVistCarriedOverHourlyRecords)
{
    // The end is carried from the 12:00 totals over the 13:00 hour: 100 + 60 minutes gives 101,
    // and 10.25 + 0.05 gives 10.30. No volume hour follows 12:00, so G1 stays 50.
    const QVariantMap row = one("select * from NAR_ITOG (5, '2024-03-01', '2024-03-01', 1, 1001)");
    EXPECT_EQ(row["D1"].toDateTime(), at("2024-03-01 13:00"));
    expectNear(row["T1_1"], 101, "running at end");
    expectNear(row["Q1_1"], 10.30, "heat at end");
    expectNear(row["G1_1"], 50, "supply at end");
    EXPECT_EQ(row["D2"].toDateTime(), at("2024-03-01 00:00"));
    expectNear(row["T1_2"], 99, "running at start");
    expectNear(row["Q1_2"], 10, "heat at start");
    expectNear(row["G1_2"], 49, "supply at start");
    // Running-time balance of the period: 60 + 30 + 60 minutes.
    expectNear(row["TNAR"], 2.5 + 0 + 0, "running hours");
}

TEST_F(Readings, TotalsOfAVktBroughtBackToTheEndsOfThePeriod)
{
    // A VKT-7 stamps its hours at their start and archived its totals only
    // at 05:00 of the day after the period.
    channel(11, 901, 4, 1007, 3, 0, 0);
    const QDateTime first = at("2024-03-01 00:00");
    for (int h = 0; h <= 28; ++h) {
        const QString t = first.addSecs(h * 3600).toString("yyyy-MM-dd hh:mm");
        arc(11, 60, t, 1);
        arc(11, 50, t, 0.5);
    }
    arc(11, 1060, "2024-03-02 05:00", 1000);
    arc(11, 1050, "2024-03-02 05:00", 50);
    const QVariantMap row = one("select * from NAR_ITOG (11, '2024-03-01', '2024-03-01', 1, 1007)");
    EXPECT_EQ(row["D1"].toDateTime(), at("2024-03-02 00:00"));
    EXPECT_EQ(row["D2"].toDateTime(), at("2024-03-01 00:00"));
    // Back from 05:00 to 02.03 00:00 means subtracting the 5 hours stamped 00:00 to 04:00, which
    // is 5 running hours and 2.5 of heat. To 01.03 00:00 it means subtracting all 29 hours: 29
    // running hours and 14.5 of heat.
    expectNear(row["T1_1"], 1000 - 5, "running at end");
    expectNear(row["T1_2"], 1000 - 29, "running at start");
    expectNear(row["Q1_1"], 50 - 2.5, "heat at end");
    expectNear(row["Q1_2"], 50 - 14.5, "heat at start");
}

TEST_F(Readings, HeatSheetsOfAnEmptyMeterDoNotFail)
{
    // Channel 8 has no heat data: NAR_ITOG still gives one row, of nulls.
    const QVariantMap row = one("select * from NAR_ITOG (8, '2024-03-01', '2024-03-01', 2, 1004)");
    EXPECT_FALSE(row["D1"].isValid());
    EXPECT_FALSE(row["Q1_1"].isValid());
    EXPECT_EQ(one("select * from DOSCHET_Q_OTO (8, '2024-03-01', 1001)")["Q"].toDouble(), 0.0);
    // The hourly sheet keeps its 24 rows even with no data.
    EXPECT_EQ(select("select * from DAYS_STAT_TS (8, '2024-03-01', '2024-03-01', 2, 3, 1004)").size(), 24u);
}

} // namespace

namespace {

// --- smaller procedures -----------------------------------------------------

TEST_F(Readings, TariffZoneOfAMoment)
{
    // Zone 2 before 07:00 and zone 1 from 07:00; 23:30 still gives zone 1.
    const std::pair<const char*, int> cases[] = {
        {"2024-03-01 00:00", 2}, {"2024-03-01 06:59", 2}, {"2024-03-01 07:00", 1},
        {"2024-03-01 23:30", 1},
    };
    for (const auto& [time, zone] : cases)
        EXPECT_EQ(one(QStringLiteral("select T_ID from TIME_TO_TARIF (1, '%1')").arg(time))["T_ID"].toInt(), zone)
            << time;
}

TEST_F(Readings, SecondColdWaterMeterIsKeptApart)
{
    exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (100, 'ХВС-Ф', 1, 1)");
    // Device 100, factor 1, on flat 5's cold water: its 4 pulses are kept apart in RASHHVS2 and
    // not added to RASHHVS.
    channel(10, 10, 5, 100, 1, 5, 3);
    arc(10, 1, "2024-03-01 08:00", 4);
    const auto result = select("select * from KVARRASH_SP (50, '2024-03-01', '2024-03-01', 1)");
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]["OLDFLAT"].toInt(), 5);
    expectNear(result[0]["RASHHVS"], 0.6, "cold");
    expectNear(result[0]["RASHHVS2"], 4, "second cold");
    expectNear(result[0]["RASHGVS"], 0.5, "hot");
    EXPECT_EQ(result[1]["OLDFLAT"].toInt(), 7);
    expectNear(result[1]["RASHHVS"], 1.0, "radio cold");
    EXPECT_EQ(result[2]["OLDFLAT"].toInt(), 9);
    expectNear(result[2]["RASHHVS"], 0, "no data");

    // A house with no meters still gives one row, flat 0 with zeros.
    const auto empty = select("select * from KVARRASH_SP (999, '2024-03-01', '2024-03-01', 1)");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["OLDFLAT"].toInt(), 0);
    expectNear(empty[0]["RASHHVS"], 0, "empty house");
}

TEST_F(Readings, ArchiveAndErrorStretchesOfAHeatMeter)
{
    auto stretches = [this](const QString& sql) {
        QStringList out;
        for (const QVariantMap& row : select(sql))
            out << row["INT_START"].toDateTime().toString("dd hh:mm") + "-"
                       + row["INT_STOP"].toDateTime().toString("dd hh:mm");
        return out;
    };
    // Consecutive archived hours join into one stretch (01:00 to 02:00). A lone hour gives a
    // stretch that starts and ends at 13:00.
    EXPECT_EQ(stretches("select * from LOAD_ARC_VIST (5, '2024-03-01', '2024-03-01')"),
              (QStringList{"01 01:00-01 02:00", "01 13:00-01 13:00"}));

    exec("insert into PROBLEM (ID, DEVICE_TYPE, DEVICE_ID, PROBLEM_CODE, DATE_OPEN, DATE_CLOSE) "
         "values (1, 4, 5, 2, '2024-03-01 01:00', '2024-03-01 03:00')");
    exec("insert into PROBLEM (ID, DEVICE_TYPE, DEVICE_ID, PROBLEM_CODE, DATE_OPEN, DATE_CLOSE) "
         "values (2, 4, 5, 4, '2024-03-01 03:30', '2024-03-01 05:00')");
    exec("insert into PROBLEM (ID, DEVICE_TYPE, DEVICE_ID, PROBLEM_CODE, DATE_OPEN, DATE_CLOSE) "
         "values (3, 4, 5, 8, '2024-03-01 10:00', '2024-03-01 11:00')");
    exec("insert into PROBLEM (ID, DEVICE_TYPE, DEVICE_ID, PROBLEM_CODE, DATE_OPEN, DATE_CLOSE) "
         "values (4, 4, 5, 8, '2024-02-01 10:00', '2024-02-01 11:00')");
    // Device type 4, device 5. Problems 30 minutes apart (01:00 to 03:00 and 03:30 to 05:00) are
    // expected to merge. The February one is outside the period.
    EXPECT_EQ(stretches("select * from LOAD_ERR_ARC_VIST (5, '2024-03-01', '2024-03-01')"),
              (QStringList{"01 01:00-01 05:00", "01 10:00-01 11:00"}));

    // Code 0 lists every problem of the period; code 8 only the matching one.
    const auto errors = select("select * from V_ERR1 (5, 0, '2024-03-01', '2024-03-01')");
    ASSERT_EQ(errors.size(), 3u);
    expectNear(errors[0]["HOURS"], 2, "first error hours");
    EXPECT_EQ(select("select * from V_ERR1 (5, 8, '2024-03-01', '2024-03-01')").size(), 1u);
}

TEST_F(Readings, LastThreeReferenceReadingsOfEachInput)
{
    reference(1, 0, "2024-03-01", 501, 3, 0);
    reference(1, 0, "2024-03-02", 502, 2, 0);
    reference(1, 0, "2024-03-03", 503, 3, 0);
    // One row per input of concentrator 10 (channels 1, 2, 4 and 8). Columns V1 to V3 hold the
    // newest three references: 503, then 502 of kind 2, then 501. The reference of 29.02 is
    // dropped as the fourth. Channel 8 has none, so its V1 is null.
    const auto result = select("select * from ZUV_READINGS (10)");
    ASSERT_EQ(result.size(), 4u);
    const QVariantMap& first = result[0];
    EXPECT_EQ(first["CHN"].toInt(), 1);
    EXPECT_EQ(first["FLAT"].toInt(), 5);
    EXPECT_EQ(first["SERV"].toString(), QString("ХВС"));
    expectNear(first["V1"], 503, "newest");
    EXPECT_EQ(first["T2"].toInt(), 2);
    expectNear(first["V3"], 501, "third");
    EXPECT_FALSE(result[3]["V1"].isValid());
}

TEST_F(Readings, LoadCheckListsSilentChannels)
{
    latest(1, 10082, "2024-03-05 00:00", 10);
    QStringList silent;
    // The five channels of the wired and radio concentrators are expected, channel 1 included
    // despite its later 10082 value. The channels of controller 901 are not. Sorted, since the
    // procedure's order is not checked.
    for (const QVariantMap& row : select("select * from CHECKLOAD ('2024-03-01 06:00')"))
        silent << row["UIN"].toString();
    silent.sort();
    EXPECT_EQ(silent, (QStringList{"N1", "N2", "N3", "N4", "N8"}));
}

TEST_F(Readings, EquipmentOfAHousePerConcentratorInput)
{
    // One row per concentrator, with one text column per input (C1 to C16). Concentrator 10 comes
    // first and controller 901 second; the third row is not checked.
    const auto result = select("select * from KVARDEV (50)");
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]["NCONC"].toInt(), 10);
    EXPECT_EQ(result[0]["C1"].toString(), QString("кв.5 ХВС"));
    EXPECT_EQ(result[0]["C3"].toString(), QString("кв.5 ЭЛЕ"));
    EXPECT_EQ(result[0]["C16"].toString(), QString());
    EXPECT_EQ(result[1]["NCONC"].toInt(), 901);
    EXPECT_EQ(result[1]["C1"].toString(), QString("Ввод ОТО"));
}

} // namespace

namespace {

TEST_F(Readings, CurrentElectricityReadingsOfAHouse)
{
    latest(6, 11071, "2024-03-02 10:00", 1012);
    latest(6, 13071, "2024-03-02 10:00", 504);
    // Pulse meter: day 100 + 3 and night 50 + 7. Digital meter: the latest 11071 and 13071 times
    // KT 2 give 2024 and 1008, and TSUM is their sum 3032.
    const auto result = select("select * from ELE_NOWPARAMS (50, 1, 0)");
    ASSERT_EQ(result.size(), 2u);
    // The pulse meter counted from its day and night reference readings.
    EXPECT_EQ(result[0]["CID"].toInt(), 4);
    expectNear(result[0]["T1"], 103, "pulse day");
    expectNear(result[0]["T2"], 57, "pulse night");
    // The digital meter's current registers, times the transformer ratio.
    EXPECT_EQ(result[1]["CID"].toInt(), 6);
    expectNear(result[1]["T1"], 2024, "digital day");
    expectNear(result[1]["T2"], 1008, "digital night");
    EXPECT_FALSE(result[1]["T3"].isValid());
    expectNear(result[1]["TSUM"], 3032, "sum");
    EXPECT_EQ(result[1]["REC_DATE"].toDateTime(), at("2024-03-02 10:00"));
}

TEST_F(Readings, ChartSeriesOfPulseCounters)
{
    arc(3, 3101, "2024-03-01 00:00", 7);
    arc(3, 3101, "2024-03-02 00:00", 9);
    // With code 3101 passed, tariff 1 gives the 1101 counters (1000, 1100), tariff 2 gives the
    // 3101 ones (7, 9), and tariff 0 their sum per day.
    const std::pair<int, std::vector<double>> cases[] = {
        {1, {1000, 1100}}, {2, {7, 9}}, {0, {1007, 1109}},
    };
    for (const auto& [tariff, values] : cases) {
        const auto result = select(QStringLiteral("select RV, RD from IPU_SHEET (3, 3101, '2024-03-01', "
                                                  "'2024-03-02', %1)").arg(tariff));
        ASSERT_EQ(result.size(), values.size()) << tariff;
        for (size_t i = 0; i < values.size(); ++i)
            expectNear(result[i]["RV"], values[i], "series value");
    }
}

TEST_F(Readings, InstalledMetersWithTheirAddress)
{
    bool found = false;
    // The three text arguments are the address abbreviations. Channel 1 is expected with its house
    // address, device name, concentrator, input and service.
    for (const QVariantMap& row : select("select * from GINSTDEV ('д', 'стр', 'корп')"))
        if (row["CID"].toInt() == 1) {
            found = true;
            EXPECT_EQ(row["FA"].toString(), QString("Ленина д.5"));
            EXPECT_EQ(row["PRIBOR"].toString(), QString("ВСКМ"));
            EXPECT_EQ(row["CON"].toInt(), 10);
            EXPECT_EQ(row["CN"].toInt(), 1);
            EXPECT_EQ(row["SID"].toInt(), 1);
        }
    EXPECT_TRUE(found);
}

} // namespace
