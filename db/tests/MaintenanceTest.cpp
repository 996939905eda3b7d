/*
 * Checks the maintenance helpers against a fresh copy of the full database. The helpers detect
 * database flavours from schema features, reset generators from the largest stored keys and drop
 * computed data when a pulse type changes; one test also checks the keys a channel insert is
 * given. Each test starts in the fixture's writing transaction. Tests whose helper works on the
 * attachment itself commit that transaction first, so the rows and schema changes are visible to
 * it.
 */
#include "db/testing/FreshDatabase.h"

#include "db/Maintenance.h"

using db::testing::FreshDatabaseTest;

TEST_F(FreshDatabaseTest, FlavoursOfAFreshDatabaseAndAServerDatabase)
{
    // Ends the fixture's transaction before working on the attachment directly; TearDown then only
    // resets an already finished transaction.
    tr->commit();
    db::Flavours plain = db::detectFlavours(database.attachment());
    EXPECT_FALSE(plain.serverDatabase);
    EXPECT_FALSE(plain.iLine);
    EXPECT_FALSE(plain.replica);

    // Adds the three schema features the detection looks for, run straight on the attachment;
    // after all three, every flag is expected set.
    database.attachment().execute("alter table REGION add IP varchar(15)");
    database.attachment().execute("alter table LASTRHV add ATIME timestamp");
    database.attachment().execute("create table REP$RASHOD2004 (CHANNEL_ID integer)");
    db::Flavours server = db::detectFlavours(database.attachment());
    EXPECT_TRUE(server.serverDatabase);
    EXPECT_TRUE(server.iLine);
    EXPECT_TRUE(server.replica);
}

TEST_F(FreshDatabaseTest, GeneratorsFollowTheLargestKeys)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (500, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER) values (41, 500, 1)");
    exec("insert into CTP (ID_CTP, NAME) values (7, 'ЦТП-7')");
    // Committed so that rebuildGenerators, which works on the attachment and not on this
    // transaction, sees the inserted keys.
    tr->commit();
    const auto values = db::rebuildGenerators(database.attachment());
    // One returned value per generator in the rebuild list.
    ASSERT_EQ(values.size(), db::rebuiltGenerators().size());
    // Each generator is expected at its table's largest key plus one: 500 gives 501, 41 gives 42,
    // 7 gives 8, and an empty table gives 1.
    EXPECT_EQ(database.attachment().generatorValue("GEN_CONC_ID"), 501);
    EXPECT_EQ(database.attachment().generatorValue("GEN_CHANNEL_ID"), 42);
    EXPECT_EQ(database.attachment().generatorValue("CTPID"), 8);
    EXPECT_EQ(database.attachment().generatorValue("GEN_PROBLEM_ID"), 1);  // empty table

    // With a second argument, a generator of an empty table is expected to take that value,
    // clamped to 0 when negative: -5 gives 0, 1000 gives 1000.
    db::rebuildGenerators(database.attachment(), -5);  // never below 0
    EXPECT_EQ(database.attachment().generatorValue("GEN_TEMPER_GRAPH_ID"), 0);
    db::rebuildGenerators(database.attachment(), 1000);
    EXPECT_EQ(database.attachment().generatorValue("GEN_COUNTER_ETALON_ID"), 1000);
}

TEST_F(FreshDatabaseTest, ChannelKeysKeepTheGeneratorAhead)
{
    // A server database gives channels the largest key plus one; the polling
    // service's own inserts must not collide afterwards.
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (500, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER) values (300, 500, 1)");
    // No ID_CHANNEL given: the insert is expected to get 301, one above the largest key 300, and
    // KT defaults to 1.
    exec("insert into CHANNEL (CONC_ID, CHANNEL_NUMBER) values (500, 2)");
    EXPECT_EQ(scalar("select ID_CHANNEL from CHANNEL where CHANNEL_NUMBER = 2"), 301);
    EXPECT_EQ(scalar("select KT from CHANNEL where CHANNEL_NUMBER = 2"), 1);
}

TEST_F(FreshDatabaseTest, EditingAPulseTypeDropsWhatWasComputedFromIt)
{
    exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
    exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (2, 'ВСГ', 0.01, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) values (1, 100, 1, 1, 1, 5)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) values (2, 100, 2, 2, 2, 5)");
    for (int channel : {1, 2}) {
        exec(QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                            "values (%1, 0, '2024-01-01', 10, 1, 1)").arg(channel));
        exec(QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                            "values (%1, 0, '2024-02-01', 20, 3, 0)").arg(channel));
        for (int param : {11001, 13001, 10081})
            exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) "
                                "values (%1, %2, 1, '2024-02-02')").arg(channel).arg(param));
    }
    // Only channel 1 uses device 1. Its kind-3 reference and its 11001 and 13001 latest values go;
    // its kind-1 reference and 10081 stay. Channel 2, on device 2, keeps all five rows.
    const db::PulseRecompute removed = db::recomputePulseType(*tr, 1);
    EXPECT_EQ(removed.computedReadings, 1);
    EXPECT_EQ(removed.currentReadings, 2);
    EXPECT_EQ(scalar("select count(*) from COUNTER_ETALON where CHANNEL_ID = 1"), 1);  // kind 1 stays
    EXPECT_EQ(scalar("select count(*) from LASTRHV where CHANNEL_ID = 1"), 1);         // 10081 stays
    EXPECT_EQ(scalar("select count(*) from COUNTER_ETALON where CHANNEL_ID = 2"), 2);
    EXPECT_EQ(scalar("select count(*) from LASTRHV where CHANNEL_ID = 2"), 3);
    EXPECT_TRUE(db::pulseRecomputeWarning().startsWith("Будут удалены текущие показания"));
}
