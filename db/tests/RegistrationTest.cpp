#include "db/testing/FreshDatabase.h"

using db::testing::FreshDatabaseTest;

namespace {

class Registration : public FreshDatabaseTest {
protected:
    void SetUp() override
    {
        FreshDatabaseTest::SetUp();
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
        exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Садовая')");
        exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (1, 1, '1')");
        exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (2, 1, '2')");
    }

    /// RES and NEW_CID of one registration.
    std::pair<int, int> add(int house, int flat, int dev, const QString& uin, int conc, int input,
                            int rpNum = 0, int rpMac = 0, int rpChannel = 0, int cid = 0, int move = 1)
    {
        fb::Statement st(*tr, "select RES, NEW_CID from ADD_RADIO_ZUV (:hid, :flat, 1, :dev, :uin, :km, :kc, "
                              "'ком', :rn, :rm, :rc, :cid, :mv)");
        st.setInt32("hid", house);
        st.setInt32("flat", flat);
        st.setInt32("dev", dev);
        st.setString("uin", uin);
        st.setInt32("km", conc);
        st.setInt32("kc", input);
        st.setInt32("rn", rpNum);
        st.setInt32("rm", rpMac);
        st.setInt32("rc", rpChannel);
        st.setInt32("cid", cid);
        st.setInt32("mv", move);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return {*st.getInt32(0), st.getInt32(1).value_or(0)};
    }

    double count(const QString& sql) { return scalar(sql).value_or(-1); }
};

} // namespace

TEST_F(Registration, WiredZuvChannelsAndTheirResults)
{
    const auto first = add(1, 5, 1, "1001", 102, 1);
    EXPECT_EQ(first.first, 0);
    EXPECT_GT(first.second, 0);
    EXPECT_EQ(count("select MODEL_ID from CONC where ID_CONC = 102"), 2);
    EXPECT_EQ(add(1, 6, 1, "1002", 102, 1).first, 2);  // input taken
    EXPECT_EQ(add(1, 6, 7, "1002", 102, 2).first, 3);  // unknown meter type
    EXPECT_EQ(add(1, 6, 1, "1001", 102, 2).first, 4);  // serial of the same type
    EXPECT_EQ(add(1, 6, 1, "0", 102, 2).first, 0);     // serial 0 may repeat
    EXPECT_EQ(add(1, 7, 1, "0", 102, 3).first, 0);

    // Moving the channel to a concentrator that does not exist yet creates
    // it and removes the emptied old one only when nothing is left on it.
    EXPECT_EQ(add(1, 5, 1, "1001", 314, 1, 0, 0, 0, first.second).first, 0);
    EXPECT_EQ(count("select CONC_ID from CHANNEL where ID_CHANNEL = " + QString::number(first.second)), 314);
    EXPECT_EQ(count("select count(*) from CONC where ID_CONC = 102"), 1);
    // Moving all channels of 102 (inputs 2 and 3) onto 314 (input 1) merges them.
    const int other = *scalar("select ID_CHANNEL from CHANNEL where CONC_ID = 102 and CHANNEL_NUMBER = 2");
    EXPECT_EQ(add(1, 6, 1, "0", 314, 2, 0, 0, 0, other, 2).first, 0);
    EXPECT_EQ(count("select count(*) from CHANNEL where CONC_ID = 314"), 3);
    EXPECT_EQ(count("select count(*) from CONC where ID_CONC = 102"), 0);
}

TEST_F(Registration, RadioModulesHangOnTheirRepeater)
{
    const int mac = 0x0A0B0C0D;  // above 16777216
    const auto r = add(1, 12, 1, "555", mac, 1, 301, 0x00112233, 4);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(count(QStringLiteral("select MODEL_ID from CONC where ID_CONC = %1").arg(mac)), 4);
    EXPECT_EQ(count(QStringLiteral("select RADIO_ID from CONC where ID_CONC = %1").arg(mac)), 4);
    EXPECT_EQ(count("select MODEL_ID from CONC where ID_CONC = 301"), 3);

    const auto shown = rows("select FLAT, SERV, DEV, KM_MAC, RP_NUM, RP_MAC, RP_CHANNEL, CID from SHOW_RADIO_ZUVS (1)");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][1].toString(), QString("ХВС"));
    EXPECT_EQ(shown[0][2].toString(), QString("ВСКМ"));
    EXPECT_EQ(shown[0][4].toString(), QString("301"));
    EXPECT_EQ(shown[0][5].toString(), QString::number(0x00112233));
    EXPECT_EQ(shown[0][6].toInt(), 4);

    // The house changes: module and repeater move with it.
    EXPECT_EQ(add(2, 12, 1, "555", mac, 1, 301, 0x00112233, 4, r.second).first, 0);
    EXPECT_EQ(count(QStringLiteral("select HOUSE_ID from CONC where ID_CONC = %1").arg(mac)), 2);
    EXPECT_EQ(count("select HOUSE_ID from CONC where ID_CONC = 301"), 2);

    // Deleting refuses a channel with values unless asked to.
    exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (%1, 11081, 1, "
                        "'2024-03-01')").arg(r.second));
    fb::Statement del(*tr, "select RES from DELETE_RADIO_ZUV (:cid, :mac, 301, :force, 1)");
    del.setInt32("cid", r.second);
    del.setInt32("mac", mac);
    del.setInt32("force", 0);
    del.execute();
    ASSERT_TRUE(del.fetch());
    EXPECT_EQ(del.getInt32(0), 1);
    del.setInt32("force", 1);
    del.execute();
    ASSERT_TRUE(del.fetch());
    EXPECT_EQ(del.getInt32(0), 0);
    EXPECT_EQ(count("select count(*) from CONC"), 0);
    EXPECT_EQ(count("select count(*) from LASTRHV"), 0);
}

TEST_F(Registration, GatewayApartments)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) values (905, 111, 1, '192.168.0.1')");
    auto add = [&](int flat, int channel, const QString& uin) {
        fb::Statement st(*tr, "select RES from ADD_ADFWEB (:f, 2, 905, :c, :u)");
        st.setInt32("f", flat);
        st.setInt32("c", channel);
        st.setString("u", uin);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return *st.getInt32(0);
    };
    EXPECT_EQ(add(3, 1, "A1"), 0);
    EXPECT_EQ(add(4, 2, "A1"), 1);
    EXPECT_EQ(add(4, 1, "A2"), 0);  // the same position is updated
    const auto ch = rows("select FLAT, UIN, DEVICE_ID, SERV_ID from CHANNEL where CONC_ID = 905");
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0][0].toInt(), 4);
    EXPECT_EQ(ch[0][1].toString(), QString("A2"));
    EXPECT_EQ(ch[0][2].toInt(), 1203);
}
