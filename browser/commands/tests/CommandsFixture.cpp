#include "CommandsFixture.h"

#include "fb/Statement.h"
#include "fb/Transaction.h"

namespace commands::testing {

void CommandsTest::SetUp()
{
    database = std::make_unique<db::testing::FreshCopy>();
    for (const char* sql : {
             "insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Ленина')",
             "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (1, 1, '5')",
             "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (2, 1, '7')",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) values (901, 5, 1, '10.0.0.5')",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (902, 5, 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (903, 5, 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (904, 5, 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (905, 2, 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (500, 5, 1)",
             "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (950, 5, 2)",
         })
        exec(QString::fromUtf8(sql));
    struct Ch { int id, conc, input, type, serv; const char* uin; int flat; };
    for (const Ch& c : {Ch{11, 901, 1, 1001, 3, "A1", 0}, Ch{12, 901, 3, 1001, 2, "A1", 0}, Ch{21, 902, 1, 1001, 3, "B1", 0},
                        Ch{31, 903, 1, 1001, 3, "C1", 0}, Ch{32, 903, 2, 1007, 3, "C2", 0}, Ch{41, 904, 1, 1005, 2, "D1", 0},
                        Ch{51, 500, 1, 1001, 3, "E1", 0}, Ch{61, 950, 1, 1001, 3, "F1", 0},
                        Ch{81, 905, 1, 5, 1, "777", 12}, Ch{82, 905, 2, 5, 2, "778", 12}})
        exec(QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, "
                            "IN_OUT, WINP) values (%1, %2, %3, %4, %5, '%6', %7, 0, 'вход %3')")
                 .arg(c.id).arg(c.conc).arg(c.input).arg(c.type).arg(c.serv).arg(QString::fromLatin1(c.uin)).arg(c.flat));
    for (const auto& [channel, param, value] : std::initializer_list<std::tuple<int, int, double>>{
             {11, 10082, 1}, {12, 10082, 1}, {21, 10082, 0}, {11, 10069, 7}, {21, 10069, 3}, {31, 10069, -12},
             {51, 10069, 20}, {61, 10069, 20}, {11, 20, 1.5}})
        exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (%1, %2, %3, "
                            "'2026-12-14 10:00')").arg(channel).arg(param).arg(value));

    app::TdmSettings settings;
    settings.databaseName = database->path();
    settings.user = QStringLiteral("SYSDBA");
    dm.setSettingsSource([settings] { return settings; });
    ASSERT_EQ(dm.Connect(), 0);
}

void CommandsTest::TearDown()
{
    dm.Disconnect();
}

void CommandsTest::exec(const QString& sql)
{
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
    if (st.fetch())
        v = st.getDouble(0);
    st.close();
    tr.commit();
    return v;
}

browser::QuickModeRecord CommandsTest::selection() const
{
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
