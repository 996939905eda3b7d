/*
 * Exercises the database's meter registration procedures (ADD_RADIO_ZUV, ADD_ADFWEB,
 * DELETE_RADIO_ZUV, SHOW_RADIO_ZUVS) against a fresh database seeded with one device, one street
 * and two houses. The Registration fixture wraps ADD_RADIO_ZUV in add() and reads single values
 * through count(). In the three TEST_F cases, later steps depend on rows made by earlier calls, so
 * the order of calls matters. RegistrationFaults replays each kFaults entry: it runs the setup
 * inserts, makes one procedure call, checks RES and compares a sorted text dump of the
 * registration tables with the expected rows.
 */
#include "db/testing/FreshDatabase.h"

#include <algorithm>

using db::testing::FreshDatabaseTest;

namespace {

class Registration : public FreshDatabaseTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the seed rows land in the fresh database. The street is
        // inserted before the two houses that refer to it, and device 1 is the meter type the
        // tests register.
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
        // Every argument is bound by name, while the third argument (1) and the text 'ком' are
        // fixed for all calls. With cid 0 the call creates a channel and NEW_CID reports its id;
        // passing an existing channel id re-registers that channel instead, as the move steps do.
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
        // RES is dereferenced, so it must not be null. A null NEW_CID becomes 0.
        return {*st.getInt32(0), st.getInt32(1).value_or(0)};
    }

    // Serves counts and single columns alike. Here -1 stands for no row or a null value, so a
    // missing row is not mistaken for a count of 0.
    double count(const QString& sql) { return scalar(sql).value_or(-1); }
};

} // namespace

TEST_F(Registration, WiredZuvChannelsAndTheirResults)
{
    // Input 1 of the not yet existing concentrator 102 creates both the channel and concentrator
    // 102, which gets MODEL_ID 2.
    const auto first = add(1, 5, 1, "1001", 102, 1);
    EXPECT_EQ(first.first, 0);
    EXPECT_GT(first.second, 0);
    EXPECT_EQ(count("select MODEL_ID from CONC where ID_CONC = 102"), 2);
    EXPECT_EQ(add(1, 6, 1, "1002", 102, 1).first, 2);  // input taken
    EXPECT_EQ(add(1, 6, 7, "1002", 102, 2).first, 3);  // unknown meter type
    EXPECT_EQ(add(1, 6, 1, "1001", 102, 2).first, 4);  // serial of the same type
    EXPECT_EQ(add(1, 6, 1, "0", 102, 2).first, 0);     // serial 0 may repeat
    // After this step 102 holds inputs 1, 2 and 3.
    EXPECT_EQ(add(1, 7, 1, "0", 102, 3).first, 0);

    // Moving the channel to a concentrator that does not exist yet creates
    // it and removes the emptied old one only when nothing is left on it.
    EXPECT_EQ(add(1, 5, 1, "1001", 314, 1, 0, 0, 0, first.second).first, 0);
    // first.second is the channel that was moved; it now sits on 314.
    EXPECT_EQ(count("select CONC_ID from CHANNEL where ID_CHANNEL = " + QString::number(first.second)), 314);
    // 102 survives because inputs 2 and 3 are still on it.
    EXPECT_EQ(count("select count(*) from CONC where ID_CONC = 102"), 1);
    // Moving all channels of 102 (inputs 2 and 3) onto 314 (input 1) merges them.
    const int other = *scalar("select ID_CHANNEL from CHANNEL where CONC_ID = 102 and CHANNEL_NUMBER = 2");
    // move = 2 moves every channel of 102. Inputs 2 and 3 join input 1 on 314, giving 3 channels,
    // and 102, left empty, is deleted.
    EXPECT_EQ(add(1, 6, 1, "0", 314, 2, 0, 0, 0, other, 2).first, 0);
    EXPECT_EQ(count("select count(*) from CHANNEL where CONC_ID = 314"), 3);
    EXPECT_EQ(count("select count(*) from CONC where ID_CONC = 102"), 0);
}

TEST_F(Registration, RadioModulesHangOnTheirRepeater)
{
    const int mac = 0x0A0B0C0D;  // above 16777216
    // Registers the module on input 1, hung on repeater number 301 with repeater mac 0x00112233
    // and repeater channel 4.
    const auto r = add(1, 12, 1, "555", mac, 1, 301, 0x00112233, 4);
    EXPECT_EQ(r.first, 0);
    // The module row gets MODEL_ID 4, and its RADIO_ID equals the repeater channel passed (4). The
    // repeater 301 gets a row of its own with MODEL_ID 3.
    EXPECT_EQ(count(QStringLiteral("select MODEL_ID from CONC where ID_CONC = %1").arg(mac)), 4);
    EXPECT_EQ(count(QStringLiteral("select RADIO_ID from CONC where ID_CONC = %1").arg(mac)), 4);
    EXPECT_EQ(count("select MODEL_ID from CONC where ID_CONC = 301"), 3);

    // Columns are indexed in the select's order, so index 4 is RP_NUM, 5 is RP_MAC and 6 is
    // RP_CHANNEL.
    const auto shown = rows("select FLAT, SERV, DEV, KM_MAC, RP_NUM, RP_MAC, RP_CHANNEL, CID from SHOW_RADIO_ZUVS (1)");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][1].toString(), QString("ХВС"));
    // DEV is the name of device 1 inserted in SetUp.
    EXPECT_EQ(shown[0][2].toString(), QString("ВСКМ"));
    EXPECT_EQ(shown[0][4].toString(), QString("301"));
    // RP_MAC is compared as the decimal text of the repeater mac.
    EXPECT_EQ(shown[0][5].toString(), QString::number(0x00112233));
    EXPECT_EQ(shown[0][6].toInt(), 4);

    // The house changes: module and repeater move with it.
    EXPECT_EQ(add(2, 12, 1, "555", mac, 1, 301, 0x00112233, 4, r.second).first, 0);
    // Passing r.second with house 2 re-registers the same channel, and both the module row and the
    // repeater row now carry HOUSE_ID 2.
    EXPECT_EQ(count(QStringLiteral("select HOUSE_ID from CONC where ID_CONC = %1").arg(mac)), 2);
    EXPECT_EQ(count("select HOUSE_ID from CONC where ID_CONC = 301"), 2);

    // Deleting refuses a channel with values unless asked to.
    exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (%1, 11081, 1, "
                        "'2024-03-01')").arg(r.second));
    // The arguments are channel, module number, repeater number, force flag and a last flag fixed
    // at 1. The statement is executed twice, and only force changes between the runs.
    fb::Statement del(*tr, "select RES from DELETE_RADIO_ZUV (:cid, :mac, 301, :force, 1)");
    del.setInt32("cid", r.second);
    del.setInt32("mac", mac);
    del.setInt32("force", 0);
    del.execute();
    ASSERT_TRUE(del.fetch());
    // With force 0 and a LASTRHV value present the call gives RES 1, and the channel is still
    // there for the forced run.
    EXPECT_EQ(del.getInt32(0), 1);
    del.setInt32("force", 1);
    del.execute();
    ASSERT_TRUE(del.fetch());
    EXPECT_EQ(del.getInt32(0), 0);
    // The forced delete removes the channel's value row along with both the module row and the
    // repeater row.
    EXPECT_EQ(count("select count(*) from CONC"), 0);
    EXPECT_EQ(count("select count(*) from LASTRHV"), 0);
}

TEST_F(Registration, GatewayApartments)
{
    // Gateway 905 with MODEL_ID 111 is inserted directly. ADD_ADFWEB takes the flat, a fixed 2,
    // the gateway, the position and the serial.
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) values (905, 111, 1, '192.168.0.1')");
    // This lambda shadows the fixture's add for the rest of the test.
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
    // Serial A1 is already on position 1, so position 2 is refused with RES 1 and no row is added.
    EXPECT_EQ(add(4, 2, "A1"), 1);
    EXPECT_EQ(add(4, 1, "A2"), 0);  // the same position is updated
    // Only position 1 exists, now with flat 4 and serial A2. DEVICE_ID 1203 comes from the
    // procedure, not from any argument.
    const auto ch = rows("select FLAT, UIN, DEVICE_ID, SERV_ID from CHANNEL where CONC_ID = 905");
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0][0].toInt(), 4);
    EXPECT_EQ(ch[0][1].toString(), QString("A2"));
    EXPECT_EQ(ch[0][2].toInt(), 1203);
}

namespace {

/// One fault of the registration procedures: the rows before, the call, its
/// result and every row of the registration tables after.
struct ProcedureCase {
    // Also serves as the test name, so it must be unique and consist only of letters, digits or
    // underscores.
    const char* name;
    // Run in order through exec before the call, so later rows may refer to earlier ones.
    std::vector<const char*> setup;
    const char* call;  ///< a select whose first column is RES
    // The RES the call must return; a null RES never matches.
    int res;
    // Compared after sorting, so the order here is free. LASTRHV rows (L lines) must be listed
    // too, because tables() dumps them.
    std::vector<const char*> after;  ///< CONC, CHANNEL, BOUNDS, COMMANDS rows
};

// Lets gtest print a failing case by its name instead of raw bytes.
void PrintTo(const ProcedureCase& c, std::ostream* os) { *os << c.name; }

// Inherits Registration, so the seed device, street and houses exist before each case's setup
// runs.
class RegistrationFaults : public Registration, public ::testing::WithParamInterface<ProcedureCase> {
protected:
    std::vector<std::string> tables()
    {
        std::vector<std::string> out;
        // Renders each row as one line tagged K (CONC), C (CHANNEL as id, conc/input, flat,
        // serial, WINP), B, Q or L. coalesce turns null into '-', so a null WINP shows as "w-"
        // while an empty one shows as "w".
        const char* sql =
            "select 'K ' || ID_CONC || ' m' || MODEL_ID || ' h' || HOUSE_ID || ' u' || coalesce(UIN, '-') || ' r' "
            "|| coalesce(RADIO_ID, '-') from CONC "
            "union all select 'C ' || ID_CHANNEL || ' ' || CONC_ID || '/' || CHANNEL_NUMBER || ' f' || FLAT || ' u' "
            "|| coalesce(UIN, '-') || ' w' || coalesce(WINP, '-') from CHANNEL "
            "union all select 'B ' || CHANNEL_ID || ' ' || PARAM from BOUNDS "
            "union all select 'Q ' || CID || ' ' || PARAM from COMMANDS "
            "union all select 'L ' || CHANNEL_ID || ' ' || PARAM from LASTRHV order by 1";
        for (const fb::Row& row : rows(QString::fromLatin1(sql)))
            out.push_back(row[0].toString().toStdString());
        return out;
    }
};

// Channel ids are given by hand here; the generator moves past them.
const ProcedureCase kFaults[] = {
    {"RadioChannelWithoutItsRepeaterRowChanges",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915973, 4, 1, '301', 4)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 16915973, 1, 1, 1, '555', 12, 0)"},
     "select RES from ADD_RADIO_ZUV (1, 14, 1, 1, '555', 16915973, 1, null, 301, 520231429, 4, 50, 0)",
     0,
     {"C 50 16915973/1 f14 u555 w", "K 16915973 m4 h1 u301 r4"}},
    {"RepeaterMacNeverOverwritesAWiredZuvOfTheSameNumber",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (301, 2, 1, '0', 0)",
      "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915973, 4, 1, '301', 4)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 16915973, 1, 1, 1, '555', 12, 0)"},
     "select RES from ADD_RADIO_ZUV (1, 12, 1, 1, '555', 16915973, 1, '', 301, 520231429, 4, 50, 0)",
     0,
     {"C 50 16915973/1 f12 u555 w-", "K 16915973 m4 h1 u301 r4", "K 301 m2 h1 u0 r0"}},
    {"AStaleChannelIdNeverBecomesANewChannel",
     {},
     "select RES from ADD_RADIO_ZUV (1, 12, 1, 1, '555', 102, 1, '', 0, 0, 0, 999, 0)",
     6,
     {}},
    {"ModuleNumberThatIsNoNumberCountsAsNoRepeater",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915973, 4, 1, 'abc', null)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 16915973, 1, 1, 1, '555', 12, 0)"},
     "select RES from ADD_RADIO_ZUV (1, 12, 1, 1, '556', 16915973, 1, '', 0, 0, 0, 50, 0)",
     0,
     {"C 50 16915973/1 f12 u556 w", "K 16915973 m4 h1 uabc r-"}},
    {"MovingAllChannelsRefusesAnInputOfAChannelMovingAlong",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (102, 2, 1, '0', 0)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 102, 1, 1, 1, '1', 1, 0)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (51, 102, 2, 1, 1, '2', 2, 0)"},
     "select RES from ADD_RADIO_ZUV (1, 1, 1, 1, '1', 314, 2, '', 0, 0, 0, 50, 2)",
     2,
     {"C 50 102/1 f1 u1 w-", "C 51 102/2 f2 u2 w-", "K 102 m2 h1 u0 r0"}},
    {"DeletingAChannelTakesItsBoundsAndCommands",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (102, 2, 1, '0', 0)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 102, 1, 1, 1, '1', 1, 0)",
      "insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (50, 11081, 0, 10)",
      "insert into COMMANDS (CID, PARAM, VAL) values (50, 11001, 5)",
      "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (50, 11081, 1, '2026-01-01')"},
     "select RES from DELETE_RADIO_ZUV (50, 102, 0, 1, 1)",
     0,
     {"K 102 m2 h1 u0 r0"}},
    {"ARepeaterWithChannelsOfItsOwnStays",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (301, 3, 1, '520231429', null)",
      "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915973, 4, 1, '301', 4)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 16915973, 1, 1, 1, '555', 12, 0)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (51, 301, 1, 1, 1, '0', 0, 0)"},
     "select RES from DELETE_RADIO_ZUV (50, 16915973, 301, 1, 1)",
     0,
     {"C 51 301/1 f0 u0 w-", "K 301 m3 h1 u520231429 r-"}},
    {"DeletingFollowsTheChannelNotTheCallersNumber",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915973, 4, 1, '301', 4)",
      "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, UIN, RADIO_ID) values (16915974, 4, 1, '301', 4)",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 16915973, 1, 1, 1, '555', 12, 0)"},
     "select RES from DELETE_RADIO_ZUV (50, 16915974, 301, 1, 0)",
     0,
     {"K 16915974 m4 h1 u301 r4"}},
    {"AGatewayPositionMayKeepItsOwnSerial",
     {"insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) values (905, 111, 1, '10.0.0.9')",
      "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
      "values (50, 905, 1, 1203, 1, 'A1', 3, 0)"},
     "select RES from ADD_ADFWEB (4, 1, 905, 1, 'A1')",
     0,
     {"C 50 905/1 f4 uA1 w-", "K 905 m111 h1 u- r-"}},
};

TEST_P(RegistrationFaults, RowsAfterTheCall)
{
    const ProcedureCase& c = GetParam();
    for (const char* sql : c.setup)
        exec(QString::fromUtf8(sql));
    // This snapshot, taken right after setup, is used only in the failure message.
    const auto before = tables();
    // The call runs on the fixture transaction, so it sees the setup rows.
    fb::Statement st(*tr, QString::fromUtf8(c.call));
    st.execute();
    ASSERT_TRUE(st.fetch());
    // getInt32 returns an optional, so a null RES fails this comparison as well.
    EXPECT_EQ(st.getInt32(0), c.res);
    // Closing ends the call's cursor before tables() queries the same transaction.
    st.close();
    std::vector<std::string> expected;
    for (const char* row : c.after)
        expected.push_back(row);
    // Both sides are sorted with std::sort, so the collation used by the SQL order by does not
    // affect the comparison.
    std::sort(expected.begin(), expected.end());
    auto after = tables();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected) << "rows before: " << ::testing::PrintToString(before);
}

// Each kFaults entry becomes one test named by its name field.
INSTANTIATE_TEST_SUITE_P(Procedures, RegistrationFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
