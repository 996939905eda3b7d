#include "sim/demo/DemoSite.h"
#include "sim/demo/RegistryDemo.h"

#include "db/Schema.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "fb/testing/TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Two days of a one-house site: every kind of channel gets values, and the
// pulse meters' hourly rows plus the open hour add up to the counts sent.
TEST(DemoSite, TwoDaysOfValuesThroughTheIntake)
{
    fb::testing::TempDatabase database;
    db::buildFreshDatabase(database.attachment());
    simdemo::DemoOptions options;
    options.houses = 1;
    options.days = 2;
    options.lastDay = QDate(2024, 3, 2);
    const simdemo::DemoSummary summary = simdemo::generateDemoSite(database.attachment(), options);
    EXPECT_GT(summary.channels, 10);
    EXPECT_GT(summary.values, 48 * 20);

    fb::Transaction tr(database.attachment(), fb::TransactionOptions::readOnlyCommitted());
    auto scalar = [&](const QString& sql) {
        fb::Statement st(tr, sql);
        st.execute();
        EXPECT_TRUE(st.fetch()) << sql.toStdString();
        return st.getDouble(0).value_or(-1);
    };
    // Every channel has a latest value.
    EXPECT_EQ(scalar("select count(*) from CHANNEL c where not exists "
                     "(select 1 from LASTRHV l where l.CHANNEL_ID = c.ID_CHANNEL)"), 0);
    // Pulse channels: code-1 rows + 10081 = last count (counting starts at 1).
    fb::Statement pulses(tr, "select c.ID_CHANNEL, "
                             "(select sum(RASHOD_VALUE) from RASHOD2004 r where r.CHANNEL_ID = c.ID_CHANNEL and r.PARAM = 1), "
                             "(select R_VALUE from LASTRHV l where l.CHANNEL_ID = c.ID_CHANNEL and l.PARAM = 10081), "
                             "(select R_VALUE from LASTRHV l where l.CHANNEL_ID = c.ID_CHANNEL and l.PARAM = 11081) "
                             "from CHANNEL c where c.DEVICE_ID < 1000");
    pulses.execute();
    int checked = 0;
    while (pulses.fetch()) {
        EXPECT_DOUBLE_EQ(pulses.getDouble(1).value_or(0) + pulses.getDouble(2).value_or(0),
                         pulses.getDouble(3).value_or(-1))
            << "channel " << *pulses.getInt32(0);
        ++checked;
    }
    EXPECT_EQ(checked, 10);
    // Readings follow the reference readings; heat meters have daily rows.
    EXPECT_EQ(scalar("select count(*) from LASTRHV where PARAM = 11001"), 10);
    EXPECT_GE(scalar("select count(*) from RASHOD2004 where PARAM = 1160"), 2);
    // The outdoor sensor: an hourly average for every hour but the first.
    EXPECT_EQ(scalar("select count(*) from RASHOD2004 where PARAM = 29"), 47);
    EXPECT_EQ(scalar("select count(*) from EVENTS where SOURCE_TYPE = 0 and CODE = 10"), 1);
    tr.commit();
}

// What the registration window shows on the demo: every IP device with its
// polling settings and an RS identifier of its own on its master, two
// houses' meters on one master line, and the street list of the look-up.
TEST(DemoSite, RegistrationSeesMastersAndTheStreetList)
{
    fb::testing::TempDatabase database;
    db::buildFreshDatabase(database.attachment());
    simdemo::DemoOptions options;
    options.houses = 2;
    options.days = 1;
    options.lastDay = QDate(2024, 3, 2);
    simdemo::generateDemoSite(database.attachment(), options);
    QTemporaryDir site;
    QDir(site.path()).mkdir(QStringLiteral("DBase"));
    simdemo::addRegistryDemo(database.attachment(), site.filePath(QStringLiteral("DBase/demo.fdb.part")));

    fb::Transaction tr(database.attachment(), fb::TransactionOptions::readOnlyCommitted());
    auto scalar = [&](const QString& sql) {
        fb::Statement st(tr, sql);
        st.execute();
        EXPECT_TRUE(st.fetch()) << sql.toStdString();
        return st.getDouble(0).value_or(-1);
    };
    EXPECT_EQ(scalar("select count(*) from CONC c where c.IP_ADDRESS is not null and not exists "
                     "(select 1 from CONC_IP_NASTR n where n.CONC_ID = c.ID_CONC)"), 0);
    EXPECT_EQ(scalar("select count(*) from (select IP_ADDRESS, RS_NUM from CONC where IP_ADDRESS is not null "
                     "group by IP_ADDRESS, RS_NUM having count(*) > 1)"), 0);
    EXPECT_EQ(scalar("select count(distinct c.HOUSE_ID) from CONC c join CONC_IP_NASTR n on n.CONC_ID = c.ID_CONC "
                     "where c.IP_ADDRESS = '192.168.10.250' and n.RS_INTERFACE_NUM = 2"), 2);
    EXPECT_EQ(scalar("select count(*) from CHANNEL ch where not exists (select 1 from CONC c where c.ID_CONC = ch.CONC_ID)"), 0);
    EXPECT_TRUE(QFile::exists(site.filePath(QStringLiteral("street.dat"))));
}
