/*
 * The shared fixture. SetUp makes a fresh database copy, seeds streets, houses, concentrators,
 * channels and latest values, commits, then connects dm to that copy; TearDown disconnects it.
 * exec() runs one statement in a write transaction, scalar() reads one number, and selection()
 * describes channel 11. Every expected number in the tests rests on this seed.
 */
#include "CommandsFixture.h"

#include "fb/Statement.h"
#include "fb/Transaction.h"

namespace commands::testing {

void CommandsTest::SetUp()
{
    database = std::make_unique<db::testing::FreshCopy>();
    db::testing::Seed seed(database->attachment());
    seed.street(1, "Ленина")
        .house({.id = 1, .street = 1, .number = "5"})
        .house({.id = 2, .street = 1, .number = "7"})
        .concentrator({.id = 901, .house = 1, .model = 5, .ipAddress = "10.0.0.5"});
    // Concentrator 500 is also in house 1.
    for (int conc : {902, 903, 904, 500})
        seed.concentrator({.id = conc, .house = 1, .model = 5});
    // Concentrator 905 has model 2, and 950 is the only one in house 2.
    seed.concentrator({.id = 905, .house = 1, .model = 2}).concentrator({.id = 950, .house = 2, .model = 5});
    struct Ch { int id, conc, input, type, serv; const char* uin; int flat; };
    // Fields are id, concentrator, input, type, service, serial, flat. Channels 11 and 12 share
    // "A1" on 901, and 81 and 82 on 905 are flat 12 with "777" and "778".
    for (const Ch& c : {Ch{11, 901, 1, 1001, 3, "A1", 0}, Ch{12, 901, 3, 1001, 2, "A1", 0}, Ch{21, 902, 1, 1001, 3, "B1", 0},
                        Ch{31, 903, 1, 1001, 3, "C1", 0}, Ch{32, 903, 2, 1007, 3, "C2", 0}, Ch{41, 904, 1, 1005, 2, "D1", 0},
                        Ch{51, 500, 1, 1001, 3, "E1", 0}, Ch{61, 950, 1, 1001, 3, "F1", 0},
                        Ch{81, 905, 1, 5, 1, "777", 12}, Ch{82, 905, 2, 5, 2, "778", 12}})
        seed.channel({.id = c.id, .concentrator = c.conc, .input = c.input, .meterType = c.type, .service = c.serv,
                      .serial = QString::fromLatin1(c.uin), .flat = c.flat,
                      .inputName = QStringLiteral("вход %1").arg(c.input)});
    // Latest values per channel and code: 10082 is 1, 1, 0; code 10069 deviations are 7, 3, -12,
    // 20, 20; code 20 on channel 11 is 1.5. All carry the same time.
    for (const auto& [channel, param, value] : std::initializer_list<std::tuple<int, int, double>>{
             {11, 10082, 1}, {12, 10082, 1}, {21, 10082, 0}, {11, 10069, 7}, {21, 10069, 3}, {31, 10069, -12},
             {51, 10069, 20}, {61, 10069, 20}, {11, 20, 1.5}})
        seed.latest(channel, param, value, db::testing::at(QStringLiteral("2026-12-14 10:00")));
    // Committed before dm connects, so its connection sees the seed.
    seed.commit();

    app::TdmSettings settings;
    settings.databaseName = database->path();
    settings.user = QStringLiteral("SYSDBA");
    // The settings are captured by value in the lambda, which returns a copy of them.
    dm.setSettingsSource([settings] { return settings; });
    // The assert requires Connect() to return 0 before any test runs.
    ASSERT_EQ(dm.Connect(), 0);
}

void CommandsTest::TearDown()
{
    dm.Disconnect();
}

void CommandsTest::exec(const QString& sql)
{
    // A write transaction. The statement is scoped so it is destroyed before the commit.
    fb::Transaction tr(database->attachment());
    {
        fb::Statement st(tr, sql);
        st.execute();
    }
    tr.commit();
}

std::optional<double> CommandsTest::scalar(const QString& sql)
{
    fb::Transaction tr(database->attachment(), fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, sql);
    st.execute();
    std::optional<double> v;
    // Reads column 0 of the first row; no row leaves the result empty.
    if (st.fetch())
        v = st.getDouble(0);
    // The statement is closed before the commit.
    st.close();
    tr.commit();
    return v;
}

browser::QuickModeRecord CommandsTest::selection() const
{
    // Matches channel 11 as seeded: house 1, serial A1, type 1001, service 3, concentrator 901,
    // input 1, flat "0".
    browser::QuickModeRecord r;
    r.channel = 11;
    r.house = 1;
    r.serial = QStringLiteral("A1");
    r.meterType = 1001;
    r.service = 3;
    r.concentrator = 901;
    r.channelNumber = 1;
    r.flat = QStringLiteral("0");
    return r;
}

} // namespace commands::testing
