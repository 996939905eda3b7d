#include "db/testing/FreshDatabase.h"

using db::testing::FreshDatabaseTest;

namespace {

struct DisplayRow {
    int param;
    QString name;
    QString unit;
    double value;
    double vmin;
    double vmax;
    int allowWrite;
};

class Browse : public FreshDatabaseTest {
protected:
    std::vector<DisplayRow> ahp3(int channel, int rtype)
    {
        fb::Statement st(*tr, "select * from AHP3 (:cid, :did, :io, :rtype)");
        st.setInt32("cid", channel);
        st.setInt32("did", 0);
        st.setInt32("io", 0);
        st.setInt32("rtype", rtype);
        st.execute();
        std::vector<DisplayRow> out;
        while (st.fetch())
            out.push_back({*st.getInt32("PARAM"), *st.getString("NAMEPARAM"), *st.getString("PARAMUNIT"),
                           *st.getDouble("RVALUES"), *st.getDouble("VMIN"), *st.getDouble("VMAX"),
                           *st.getInt32("ALLOWRITE")});
        return out;
    }

    void value(int channel, int param, double v)
    {
        exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) "
                            "values (%1, %2, %3, '2024-03-01 10:00')").arg(channel).arg(param).arg(v));
    }
};

} // namespace

TEST_F(Browse, ElectricityShowsTariffsAndTransformerRatio)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (901, 111, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT, KT) "
         "values (1, 901, 1, 1015, 4, 0, 10)");
    value(1, 11070, 5);    // energy, tariff 1
    value(1, 15070, 7);    // energy, tariff 3
    value(1, 10090, 230);  // voltage, not scaled
    value(1, 10069, 2);    // clock difference: writable for this type
    value(1, 3070, 1);     // hourly: not a current value
    const auto rows = ahp3(1, 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].param, 10069);
    EXPECT_EQ(rows[0].allowWrite, 1);
    EXPECT_EQ(rows[1].param, 10090);
    EXPECT_EQ(rows[1].name, "Uf1");
    EXPECT_EQ(rows[1].value, 230);
    EXPECT_EQ(rows[2].param, 11070);
    EXPECT_EQ(rows[2].name, "W (НИ)");
    EXPECT_EQ(rows[2].value, 50);
    EXPECT_EQ(rows[2].allowWrite, 0);
    EXPECT_EQ(rows[3].param, 15070);
    EXPECT_EQ(rows[3].name, "W(T3) (НИ)");
    EXPECT_EQ(rows[3].unit, "кВт*ч");
    EXPECT_EQ(rows[3].value, 70);
    EXPECT_EQ(rows[3].vmin, -100000);
    EXPECT_EQ(rows[3].vmax, 100000);

    const auto hourly = ahp3(1, 1);
    ASSERT_EQ(hourly.size(), 1u);
    EXPECT_EQ(hourly[0].param, 3070);
    EXPECT_TRUE(hourly[0].name.startsWith("W(T2)"));
}

TEST_F(Browse, HeatMeterShowsHoursAndGcalCompanion)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (101, 101, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (2, 101, 1, 1001, 3, 0)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (2, 30, 50, 95)");
    value(2, 30, 70);
    value(2, 60, 120);   // minutes on this meter type
    value(2, 77, 1);     // no catalogue row
    value(2, 1054, 1000);
    const auto rows = ahp3(2, 1);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].param, 30);
    EXPECT_EQ(rows[0].vmin, 50);
    EXPECT_EQ(rows[0].vmax, 95);
    EXPECT_EQ(rows[1].param, 60);
    EXPECT_EQ(rows[1].value, 2);
    EXPECT_EQ(rows[2].name, "Unck 77");
    EXPECT_EQ(rows[2].unit, "-");
    EXPECT_EQ(rows[3].param, 1050);
    EXPECT_EQ(rows[3].name, "Q* (НИ)");
    EXPECT_EQ(rows[3].unit, "Гкал");
    EXPECT_NEAR(rows[3].value, 0.85984, 1e-9);
    EXPECT_EQ(rows[4].param, 1054);
    EXPECT_EQ(rows[4].name, "W (НИ)");
    EXPECT_EQ(rows[4].unit, "кВт*ч");
    EXPECT_EQ(rows[4].value, 1000);

    EXPECT_EQ(scalar("select SUBJ from AHP3_PARAM (2)"), 2);
}

TEST_F(Browse, ModbusParametersComeFromTheMap)
{
    exec("insert into MODBUS_INFO (ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values (3, 'ПЛК', 0, 10, 0)");
    exec("insert into MODBUS_SETT (INFO_ID, MBREGTYPE, MBADDRESS, MBTYPE, PARAM, SMALLNAME, FULLNAME, "
         "MINW_VAL, MAXW_VAL, ALLOW_WRITE) values (3, 'HoldReg', 1, 'WORD', 600, 'Уставка_длинное_имя', "
         "'Уставка температуры', 10, 90, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, MB_DEVICE) values (902, 111, 1, 3)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (3, 902, 1, 1201, 3, 0)");
    value(3, 10600, 55);
    const auto rows = ahp3(3, 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Уставка_длинное_имя");
    EXPECT_EQ(rows[0].allowWrite, 1);
    EXPECT_EQ(scalar("select WRITEMAX from AHP3 (3, 0, 0, 0)"), 90);
    EXPECT_EQ(scalar("select SUBJ from AHP3_PARAM (3)"), 1);
}

TEST_F(Browse, PulseMeterShowsConsumptionAndReading)
{
    exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (4, 100, 1, 1, 1, 5)");
    value(4, 1, 30);
    value(4, 10081, 12);
    value(4, 11001, 123.45678);
    value(4, 11081, 5000);
    value(4, 1181, 4900);
    EXPECT_EQ(ahp3(4, 0).size(), 3u);
    const auto hourly = ahp3(4, 1);
    ASSERT_EQ(hourly.size(), 1u);
    EXPECT_EQ(hourly[0].name, "Vпод");
    const auto daily = ahp3(4, 2);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].param, 1181);
    EXPECT_EQ(scalar("select SUBJ from AHP3_PARAM (4)"), 1 + 2 + 4);
    EXPECT_TRUE(ahp3(4, 3).empty());
    EXPECT_TRUE(ahp3(999, 0).empty());
}

TEST_F(Browse, AddressListsAndLookups)
{
    exec("insert into REGION (ID_REGION, NAME) values (3, 'Северный')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Садовая')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (2, 2, 'Абрикосовая')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (3, 3, 'Лесная')");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM) values (1, 1, '1', '4', '5', 2)");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, SORTNUM) values (2, 1, '3', 1)");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, SORTNUM) values (3, 3, '7', 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");

    QStringList list;
    for (const fb::Row& r : rows("select A_TYPE, ADDRESS from FULL_ADDRESS_REGION (2, 'д', 'стр', 'корп')"))
        list << QStringLiteral("%1 %2").arg(r[0].toInt()).arg(r[1].toString());
    EXPECT_EQ(list, (QStringList{"10000002 Абрикосовая", "10000001 Садовая", "2 д.3", "1 д.1, стр.4, корп.5"}));
    EXPECT_EQ(rows("select * from FULL_ADDRESS ('д', 'стр', 'корп')").size(), 6u);

    const auto a = rows("select ADDRESS, HOUSEID from FULLADDRESS_CONCID (100, 1, 'д', 'стр', 'корп')");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][0].toString(), QString("Район. Садовая, д.1, стр.4, корп.5"));
    EXPECT_EQ(a[0][1].toInt(), 1);
    EXPECT_TRUE(rows("select * from FULLADDRESS_CONCID (5, 1, 'д', 'стр', 'корп')").empty());

    EXPECT_EQ(scalar("select ID from GENSPEC_ID (0)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (1)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (2)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (7)"), 1);
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('00123')"), 123);
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('12A')"), 0);
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('')"), 0);
}
