/*
 * Tests PollingService against a fresh database seeded with one house, two concentrators and three
 * channels. The service's posting callback is captured into `posted`, and its clock is read from
 * the fixture's `now`, so tests move time by changing `now`. Each test calls loadDevices before
 * polling or executing commands. It then checks the service's effects by querying lastrhv and
 * COMMANDS directly in read-only committed transactions.
 */
#include "sim/serve/PollingService.h"

#include "db/testing/FreshDatabase.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace sim::serve {
namespace {

class PollingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Channels 11 and 12 sit on concentrator 901 and channel 51 on concentrator 500; the first
        // test expects only 901's channels to be simulated.
        db::testing::Seed(database.attachment())
            .exec("insert into HOUSE (ID_HOUSE, NUMBER) values (1, '5')")
            .concentrator({.id = 901, .house = 1, .model = 5})
            .concentrator({.id = 500, .house = 1, .model = 2})
            .channel({.id = 11, .concentrator = 901, .input = 1, .meterType = 1001, .service = 3})
            .channel({.id = 12, .concentrator = 901, .input = 3, .meterType = 1001, .service = 2})
            .channel({.id = 51, .concentrator = 500, .input = 1, .meterType = 5, .service = 1, .flat = 4})
            .commit();
    }

    void exec(const QString& sql)
    {
        fb::Transaction tr(database.attachment());
        {
            // The statement lives in its own block so that it is destroyed before the transaction
            // commits.
            fb::Statement st(tr, sql);
            st.execute();
        }
        tr.commit();
    }

    /// Latest value and time of a channel's code, "none" when missing.
    QString latest(int channel, int code)
    {
        // The result reads "value @hh:mm", so a stored 1 at 10:00 gives "1 @10:00". Only the first
        // row is used and the date is dropped, so tests compare by time of day alone.
        fb::Transaction tr(database.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select r_value, rec_date from lastrhv where channel_id = %1 and param = %2")
                                 .arg(channel).arg(code));
        const auto rows = st.fetchAll();
        tr.commit();
        if (rows.empty())
            return QStringLiteral("none");
        return QStringLiteral("%1 @%2").arg(rows[0].at(0).toDouble()).arg(rows[0].at(1).toDateTime().toString("hh:mm"));
    }

    int count(const QString& sql)
    {
        fb::Transaction tr(database.attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, sql);
        st.execute();
        st.fetch();
        // A NULL count comes back as -1.
        const int n = st.getInt32(0).value_or(-1);
        st.close();
        tr.commit();
        return n;
    }

    db::testing::FreshCopy database;
    std::vector<std::tuple<int, int, int>> posted;
    // The tests advance this with addSecs; adding 60 seconds turns 10:00 into 10:01.
    QDateTime now{QDate(2026, 12, 15), QTime(10, 0)};
    // Declared after database, posted and now, so all three are constructed before the service
    // whose constructor and lambdas use them.
    PollingService service{database.attachment(), [this](int m, int w, int l) { posted.emplace_back(m, w, l); },
                           [this] { return now; }};
};

TEST_F(PollingServiceTest, SimulatesTheDevicesOfPolledConcentrators)
{
    service.loadDevices();
    // The two devices are channels 11 and 12; channel 51 on concentrator 500 is left out.
    EXPECT_EQ(service.devices().size(), 2);
    EXPECT_TRUE(service.devices().contains(11));
    EXPECT_FALSE(service.devices().contains(51));
    service.pollAll();
    EXPECT_EQ(latest(11, 10082), QStringLiteral("1 @10:00"));
    EXPECT_NE(latest(12, 10069), QStringLiteral("none"));
    // Channel 51 was not polled, so it has no latest row.
    EXPECT_EQ(latest(51, 10082), QStringLiteral("none"));
}

TEST_F(PollingServiceTest, ExecutesCommandsAndAnswersEachWith2825)
{
    service.loadDevices();
    service.pollAll();
    // Five commands: two for channels of 901, one for 51 on the unpolled concentrator, one for
    // unknown channel 999, and a second one for 11.
    for (const char* sql : {"insert into COMMANDS (CID, PARAM, VAL) values (12, 3000020, 2.5)",
                            "insert into COMMANDS (CID, PARAM, VAL) values (11, 10069, 0)",
                            "insert into COMMANDS (CID, PARAM, VAL) values (51, 20, 1)",
                            "insert into COMMANDS (CID, PARAM, VAL) values (999, 0, 0)",
                            "insert into COMMANDS (CID, PARAM, VAL) values (11, 0, 0)"})
        exec(QString::fromLatin1(sql));
    now = now.addSecs(60);
    // The return value counts refused commands too, and all rows are expected to be gone from
    // COMMANDS afterwards.
    EXPECT_EQ(service.executeCommands(), 5);

    EXPECT_EQ(count(QStringLiteral("select count(*) from COMMANDS")), 0);
    // Postings appear in insertion order; the unknown channel reports concentrator 0.
    const std::vector<std::tuple<int, int, int>> expected{
        {2825, 901, 0}, {2825, 901, 0}, {2825, 500, PollingService::kNotPolled},
        {2825, 0, PollingService::kUnknownChannel}, {2825, 901, 0}};
    EXPECT_EQ(posted, expected);
    // The written value and the corrected clock are what the device reports now.
    EXPECT_EQ(latest(12, 20), QStringLiteral("2.5 @10:01"));
    EXPECT_EQ(latest(11, 10069), QStringLiteral("0 @10:01"));
    EXPECT_EQ(latest(51, 20), QStringLiteral("none"));

    // And at every later poll.
    now = now.addSecs(3600);
    // An hour later the poll still reports the written values, now stamped 11:01.
    service.pollAll();
    EXPECT_EQ(latest(12, 20), QStringLiteral("2.5 @11:01"));
    EXPECT_EQ(latest(11, 10069), QStringLiteral("0 @11:01"));
    // The table is empty, so nothing runs and nothing more is posted.
    EXPECT_EQ(service.executeCommands(), 0);
    EXPECT_EQ(posted.size(), 5u);
}

} // namespace
} // namespace sim::serve
