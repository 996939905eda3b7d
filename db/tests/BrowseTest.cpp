/*
 * Checks the AHP3 display procedure, AHP3_PARAM and the address and lookup procedures against a
 * fresh copy of the complete database. Each test inserts its concentrators, channels, bounds and
 * latest values with plain SQL inside the fixture's single transaction, which is rolled back at
 * tear-down, so no test sees another's rows. The Browse fixture wraps AHP3 in two ways. It reads
 * typed DisplayRow records for the focused tests. In the last display test it joins every column
 * to text, so whole rows can be compared with recorded output. As the expected rows show, display
 * kind 0 lists current values, 1 hourly, 2 daily and 3 monthly.
 */
#include "db/testing/FreshDatabase.h"

using db::testing::FreshDatabaseTest;

namespace {

// The AHP3 columns the focused tests check. TTTIME, FULLNAME and the writable range are not read
// here; the recorded-rows test covers them as text.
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
    // Runs AHP3 for one channel and display kind with the meter-type and io arguments fixed at 0,
    // so the meter type comes from the channel row. Rows are kept in the order the procedure
    // returns them, which the tests expect to be by code. Each getter's result is dereferenced, so
    // callers only list rows whose values and ranges are present.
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

    // Stores a latest value at one fixed stamp. The tests that use it compare values and names,
    // never the time.
    void value(int channel, int param, double v)
    {
        exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) "
                            "values (%1, %2, %3, '2024-03-01 10:00')").arg(channel).arg(param).arg(v));
    }
};

} // namespace

// Channel 1 uses meter type 1015 on service 4 with KT 10. Energy codes are multiplied by the
// ratio, so 5 becomes 50 and 7 becomes 70, while voltage 10090 keeps 230. The hourly code 3070 is
// not a kind-0 row, so four rows remain, ordered by code, with 10069 first.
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

    // Kind 1 returns only the hourly code, and its tariff step 2 shows in the name.
    const auto hourly = ahp3(1, 1);
    ASSERT_EQ(hourly.size(), 1u);
    EXPECT_EQ(hourly[0].param, 3070);
    EXPECT_TRUE(hourly[0].name.startsWith("W(T2)"));
}

// Meter type 1001 keeps times in minutes, so 120 at code 60 is shown as 2. A BOUNDS row replaces
// the default range of code 30 with 50 to 95.
TEST_F(Browse, HeatMeterShowsHoursAndGcalCompanion)
{
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (101, 101, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (2, 101, 1, 1001, 3, 0)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (2, 30, 50, 95)");
    value(2, 30, 70);
    value(2, 60, 120);   // minutes on this meter type
    value(2, 77, 1);     // no catalogue row
    // 1000 kWh at cumulative code 1054 adds a companion row at code 1050 in Gcal, 1000 ×
    // 0.00085984 = 0.85984, listed before the 1054 row itself.
    value(2, 1054, 1000);
    const auto rows = ahp3(2, 1);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].param, 30);
    EXPECT_EQ(rows[0].vmin, 50);
    EXPECT_EQ(rows[0].vmax, 95);
    EXPECT_EQ(rows[1].param, 60);
    EXPECT_EQ(rows[1].value, 2);
    // Code 77 has no catalogue row, so its name is built from the code and its unit is "-".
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

    // Only hourly values exist on this channel, and SUBJ is 2. The pulse test expects 1 + 2 + 4
    // once current, hourly and daily values are present.
    EXPECT_EQ(scalar("select SUBJ from AHP3_PARAM (2)"), 2);
}

TEST_F(Browse, ModbusParametersComeFromTheMap)
{
    // Concentrator 902 points to Modbus map 3 through MB_DEVICE, so code 10600, the current value
    // of parameter 600, takes its name, writability and WRITEMAX 90 from the MODBUS_SETT row. The
    // SMALLNAME is shown as stored, long as it is. Only current values exist, and SUBJ is 1.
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
    // Meter type 1 is inserted with factor 0.01 on a model-2 concentrator, flat 5.
    exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (4, 100, 1, 1, 1, 5)");
    value(4, 1, 30);
    value(4, 10081, 12);
    value(4, 11001, 123.45678);
    value(4, 11081, 5000);
    value(4, 1181, 4900);
    // The three current codes 10081, 11001 and 11081 give three kind-0 rows. Code 1 is the single
    // hourly row, and 1181 is the single daily row.
    EXPECT_EQ(ahp3(4, 0).size(), 3u);
    const auto hourly = ahp3(4, 1);
    ASSERT_EQ(hourly.size(), 1u);
    EXPECT_EQ(hourly[0].name, "Vпод");
    const auto daily = ahp3(4, 2);
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].param, 1181);
    EXPECT_EQ(scalar("select SUBJ from AHP3_PARAM (4)"), 1 + 2 + 4);
    // No monthly code exists, so kind 3 is empty. Channel 999 has no rows at all and shows
    // nothing.
    EXPECT_TRUE(ahp3(4, 3).empty());
    EXPECT_TRUE(ahp3(999, 0).empty());
}

/// Every display row of three channels and every kind, column by column as
/// text, against rows recorded from the procedure: a heat meter whose type
/// keeps its times in minutes, an electricity meter with a transformer ratio
/// and a Modbus map, and values of a channel that has no channel row. The
/// codes cover tariff steps, cumulative heat in kWh with its Gcal companion,
/// codes outside the kinds, parameters without a catalogue row (with and
/// without a Modbus row), writable ranges with one or both limits, bounds
/// with missing limits, missing values and times, and day, month and year
/// boundaries.
TEST_F(Browse, DisplayRowsOfEveryKindStayAsRecorded)
{
    // Channel 11 is the minutes-keeping heat type on concentrator 101. Channel 12 is the
    // electricity type with KT 10 on the Modbus concentrator 902. Channel 13 gets values but no
    // CHANNEL row.
    exec("insert into MODBUS_INFO (ID, DEVNAME, BASE_REGISTER, RMTONE, ALLOW_HOLE) values (3, 'ПЛК', 0, 10, 0)");
    exec("insert into MODBUS_SETT (INFO_ID, MBREGTYPE, MBADDRESS, MBTYPE, PARAM, SMALLNAME, FULLNAME, "
         "MINW_VAL, MAXW_VAL, ALLOW_WRITE) values (3, 'HoldReg', 1, 'WORD', 600, 'Уставка', "
         "'Уставка температуры', 10, 90, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (101, 101, 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, MB_DEVICE) values (902, 111, 1, 3)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
         "values (11, 101, 1, 1001, 3, 0)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT, KT) "
         "values (12, 902, 1, 1015, 4, 0, 10)");
    // Writable ranges of meter type 1001: code 62 has both limits, code 65 only an upper one. They
    // appear as WRITEMIN and WRITEMAX on codes 62, 10062 and 65, and 65 stays not writable.
    exec("insert into DEV_PARAM (DEVICE_ID, PARAM_ID, MIN_VAL, MAX_VAL) values (1001, 62, 0, 100)");
    exec("insert into DEV_PARAM (DEVICE_ID, PARAM_ID, MIN_VAL, MAX_VAL) values (1001, 65, NULL, 5)");
    // One latest value as SQL text. A null pointer writes NULL, so missing values and times can be
    // recorded too.
    struct Value {
        int channel;
        int code;
        const char* value;  // nullptr: missing
        const char* time;   // nullptr: missing
    };
    // Codes -5, 0, 301 and 99999 show up as current rows. Code 1, with neither value nor time,
    // still gives a row with nulls. The times cross the leap day and the ends of a month and a
    // year.
    const Value values[] = {
        {11, -5, "1", "2024-03-01 00:00"},          {11, 0, "2", "2024-03-01 00:00"},
        {11, 1, nullptr, nullptr},                   {11, 30, "78.49891", "2024-02-29 23:00"},
        {11, 31, "56.5", "2024-02-29 23:59:59"},     {11, 60, "90", "2024-02-29 23:00"},
        {11, 65, "125", "2024-02-29 23:00"},         {11, 77, "-7.5", "2023-12-31 23:00"},
        {11, 101, "392.21311", "2024-02-29 00:00"},  {11, 201, "9000", "2024-02-01 00:00"},
        {11, 300, "3", "2024-02-01 00:00"},          {11, 301, "4", "2024-02-01 00:00"},
        {11, 1050, "19.19707", "2024-02-29 23:00"},  {11, 1054, "1000", "2024-02-29 23:00"},
        {11, 1060, "168", "2024-02-29 23:00"},       {11, 1201, "98765432.12345", "2024-01-01 00:00"},
        {11, 2001, "0.00001", "2024-02-29 23:00"},   {11, 3054, "2000", "2024-02-29 23:00"},
        {11, 10030, "78.5", "2024-03-01 00:05"},     {11, 10062, "30", "2024-03-01 00:05"},
        {11, 11054, "123.45678", "2024-03-01 00:05"}, {11, 12001, "5", "2024-03-01 00:05"},
        {11, 13054, "0", "2024-03-01 00:05"},        {11, 99999, "1", "2024-03-01 00:05"},
        {12, 3070, "1", "2024-02-29 23:00"},         {12, 10050, "2.5", "2024-03-01 00:05"},
        {12, 10069, "2", "2024-03-01 00:05"},        {12, 10090, "230", "2024-03-01 00:05"},
        {12, 10096, "0.75", "2024-03-01 00:05"},     {12, 10600, "55", "2024-03-01 00:05"},
        {12, 10601, "56", "2024-03-01 00:05"},       {12, 11054, "10", "2024-03-01 00:05"},
        {12, 11070, "5", "2024-03-01 00:05"},        {12, 15070, "7", "2024-03-01 00:05"},
        {13, 62, "120", "2024-02-29 23:00"},         {13, 10062, "30", "2024-03-01 00:05"},
    };
    // Each value and time is spliced into the SQL as written, with the time quoted, so the stored
    // values are exactly the strings above.
    for (const Value& v : values)
        exec(QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (%1, %2, %3, %4)")
                 .arg(v.channel)
                 .arg(v.code)
                 .arg(v.value ? QString::fromLatin1(v.value) : QStringLiteral("NULL"))
                 .arg(v.time ? QStringLiteral("'%1'").arg(QLatin1String(v.time)) : QStringLiteral("NULL")));
    // A bound with one limit missing shows the default on that side, so code 31 gets 20 and 1e+05.
    // Bounds on 1050 and 3050 apply to the Gcal companion rows derived from 1054 and 3054. The
    // bounds on 20000, which has no value, add no row.
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 30, 50, 95)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 31, 20, NULL)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 1050, NULL, 500)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 1054, 1, 2)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 3050, 3, 4)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 10030, 40, 90)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (11, 20000, 0, 1)");
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (12, 10096, 0, 1)");

    // Runs AHP3 with an explicit meter type and renders every column as text, with nulls as
    // "null", joined by "|" to match the recorded rows.
    auto display = [&](int channel, int did, int rtype) {
        fb::Statement st(*tr, "select * from AHP3 (:cid, :did, 0, :rtype)");
        st.setInt32("cid", channel);
        st.setInt32("did", did);
        st.setInt32("rtype", rtype);
        st.execute();
        QStringList out;
        while (st.fetch()) {
            QStringList fields;
            for (int i = 0; i < st.columnCount(); ++i)
                fields << st.getString(i).value_or(QStringLiteral("null"));
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    };
    // PARAM|NAMEPARAM|PARAMUNIT|RVALUES|TTTIME|VMIN|VMAX|FULLNAME|ALLOWRITE|WRITEMIN|WRITEMAX
    const struct {
        int channel;
        // With 0 the meter type comes from the channel row. Channel 13 has no channel row, so with
        // 1001 its minutes are converted (120 at 62 becomes 2, 30 at 10062 becomes 0.5) and the
        // writable range applies. With 0, 30 is shown as stored and is not writable.
        int did;
        // Kinds 0 to 3 return rows; 4 and -1 return none.
        int rtype;
        // Expected rows in order. On channel 11, minute codes show as hours: 90 becomes 1.5, 125
        // becomes 2.08333 and 168 becomes 2.8. On channel 12, KT 10 scales 10050, 10096 and 11054
        // (2.5 to 25, 0.75 to 7.5, 10 to 100) while 10090 stays 230.
        QStringList rows;
    } cases[] = {
        {11, 0, 0, {
             "-5|Unck -5|-|1.00000|2024-03-01T00:00:00.000|-1e+05|1e+05||0|null|null",
             "0|Unck 0|-|2.00000|2024-03-01T00:00:00.000|-1e+05|1e+05||0|null|null",
             "301|Unck 301|-|4.00000|2024-02-01T00:00:00.000|-1e+05|1e+05||0|null|null",
             "10030|Tпод|C|78.50000|2024-03-01T00:05:00.000|40|90|Средн. тем-ра подающая|0|null|null",
             "10062|tmin|ч|0.50000|2024-03-01T00:05:00.000|-1e+05|1e+05|Время (Расх < min)|1|0|100",
             "11050|Q* (НИ)|Гкал|0.10615|2024-03-01T00:05:00.000|-1e+05|1e+05|Тепловая энергия|0|null|null",
             "11054|W (НИ)|кВт*ч|123.45678|2024-03-01T00:05:00.000|-1e+05|1e+05|Тепловая энергия|0|null|null",
             "12001|Vпод(T2)|куб.м|5.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Объем подающий|0|null|null",
             "13050|Q* (НИ)|Гкал|0.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Тепловая энергия|0|null|null",
             "13054|W(T2) (НИ)|кВт*ч|0.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Тепловая энергия|0|null|null",
             "99999|Unck 999(T45)|-|1.00000|2024-03-01T00:05:00.000|-1e+05|1e+05||0|null|null",
        }},
        {11, 0, 1, {
             "1|Vпод|куб.м|null|null|-1e+05|1e+05|Объем подающий|0|null|null",
             "30|Tпод|C|78.49891|2024-02-29T23:00:00.000|50|95|Средн. тем-ра подающая|0|null|null",
             "31|Tобр|C|56.50000|2024-02-29T23:59:59.000|20|1e+05|Средн. тем-ра обратная|0|null|null",
             "60|tнар|ч|1.50000|2024-02-29T23:00:00.000|-1e+05|1e+05|Время наработки|0|null|null",
             "65|tall|ч|2.08333|2024-02-29T23:00:00.000|-1e+05|1e+05|Общее учтеное время|0|null|5",
             "77|Unck 77|-|-7.50000|2023-12-31T23:00:00.000|-1e+05|1e+05||0|null|null",
             "1050|Q (НИ)|ГКал|19.19707|2024-02-29T23:00:00.000|-1e+05|500|Тепловая энергия|0|null|null",
             "1050|Q* (НИ)|Гкал|0.85984|2024-02-29T23:00:00.000|-1e+05|500|Тепловая энергия|0|null|null",
             "1054|W (НИ)|кВт*ч|1000.00000|2024-02-29T23:00:00.000|1|2|Тепловая энергия|0|null|null",
             "1060|tнар (НИ)|ч|2.80000|2024-02-29T23:00:00.000|-1e+05|1e+05|Время наработки|0|null|null",
             "2001|Vпод(T2)|куб.м|0.00001|2024-02-29T23:00:00.000|-1e+05|1e+05|Объем подающий|0|null|null",
             "3050|Q* (НИ)|Гкал|1.71968|2024-02-29T23:00:00.000|3|4|Тепловая энергия|0|null|null",
             "3054|W(T2) (НИ)|кВт*ч|2000.00000|2024-02-29T23:00:00.000|-1e+05|1e+05|Тепловая энергия|0|null|null",
        }},
        {11, 0, 2, {
             "101|Vпод|куб.м|392.21311|2024-02-29T00:00:00.000|-1e+05|1e+05|Объем подающий|0|null|null",
        }},
        {11, 0, 3, {
             "201|Vпод|куб.м|9000.00000|2024-02-01T00:00:00.000|-1e+05|1e+05|Объем подающий|0|null|null",
             "300|Unck|Unck|3.00000|2024-02-01T00:00:00.000|-1e+05|1e+05|Неизвестный параметр|0|null|null",
             "1201|Vпод (НИ)|куб.м|98765432.12345|2024-01-01T00:00:00.000|-1e+05|1e+05|Объем подающий|0|null|null",
        }},
        {11, 0, 4, {}},
        {11, 0, -1, {}},
        {12, 0, 0, {
             "10050|Sf1|ВА|25.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Sf1|0|null|null",
             "10069|tdTm|мин|2.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Дельта времени Прибор-Система|1|0|0",
             "10090|Uf1|В|230.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Uf1|0|null|null",
             "10096|Pf1|Вт|7.50000|2024-03-01T00:05:00.000|0|1|Pf1|0|null|null",
             "10600|Уставка|-|55.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Уставка температуры|1|10|90",
             "10601|Unck 601|-|56.00000|2024-03-01T00:05:00.000|-1e+05|1e+05||0|null|null",
             "11050|Q* (НИ)|Гкал|0.08598|2024-03-01T00:05:00.000|-1e+05|1e+05|Qf2|0|null|null",
             "11054|Qf2 (НИ)|вар|100.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Qf2|0|null|null",
             "11070|W (НИ)|кВт*ч|50.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Суммарная энергия|0|null|null",
             "15070|W(T3) (НИ)|кВт*ч|70.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Суммарная энергия|0|null|null",
        }},
        {12, 0, 1, {
             "3070|W(T2) (НИ)|кВт*ч|10.00000|2024-02-29T23:00:00.000|-1e+05|1e+05|Суммарная энергия|0|null|null",
        }},
        {13, 1001, 0, {
             "10062|tmin|ч|0.50000|2024-03-01T00:05:00.000|-1e+05|1e+05|Время (Расх < min)|1|0|100",
        }},
        {13, 1001, 1, {
             "62|tmin|ч|2.00000|2024-02-29T23:00:00.000|-1e+05|1e+05|Время (Расх < min)|1|0|100",
        }},
        {13, 0, 0, {
             "10062|tmin|ч|30.00000|2024-03-01T00:05:00.000|-1e+05|1e+05|Время (Расх < min)|0|null|null",
        }},
        {999, 0, 0, {}},
    };
    // On failure each case prints its channel, meter type and kind, so a mismatch points to one
    // call.
    for (const auto& c : cases)
        EXPECT_EQ(display(c.channel, c.did, c.rtype), c.rows)
            << "channel " << c.channel << ", meter type " << c.did << ", kind " << c.rtype;
}

TEST_F(Browse, AddressListsAndLookups)
{
    // Region 2 is not inserted, so its name, which prefixes the concentrator address, comes with
    // the fresh copy. House 1 has a building and a korpus, so all three labels appear.
    exec("insert into REGION (ID_REGION, NAME) values (3, 'Северный')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Садовая')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (2, 2, 'Абрикосовая')");
    exec("insert into STREET (ID_STREET, REGION_ID, NAME) values (3, 3, 'Лесная')");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM) values (1, 1, '1', '4', '5', 2)");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, SORTNUM) values (2, 1, '3', 1)");
    exec("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, SORTNUM) values (3, 3, '7', 1)");
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");

    QStringList list;
    // Region 2's streets come first, with A_TYPE 10000000 plus the street id and ordered by name.
    // Its houses follow, ordered by SORTNUM. Street 3 of region 3 and its house are left out. The
    // three text arguments are the labels put before number, building and korpus.
    for (const fb::Row& r : rows("select A_TYPE, ADDRESS from FULL_ADDRESS_REGION (2, 'д', 'стр', 'корп')"))
        list << QStringLiteral("%1 %2").arg(r[0].toInt()).arg(r[1].toString());
    EXPECT_EQ(list, (QStringList{"10000002 Абрикосовая", "10000001 Садовая", "2 д.3", "1 д.1, стр.4, корп.5"}));
    // Without a region filter, three streets and three houses come back.
    EXPECT_EQ(rows("select * from FULL_ADDRESS ('д', 'стр', 'корп')").size(), 6u);

    // Concentrator 100 sits in house 1, and its address begins with the region name. Concentrator
    // 5 does not exist and yields no row.
    const auto a = rows("select ADDRESS, HOUSEID from FULLADDRESS_CONCID (100, 1, 'д', 'стр', 'корп')");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][0].toString(), QString("Район. Садовая, д.1, стр.4, корп.5"));
    EXPECT_EQ(a[0][1].toInt(), 1);
    EXPECT_TRUE(rows("select * from FULLADDRESS_CONCID (5, 1, 'д', 'стр', 'корп')").empty());

    // GENSPEC_ID is expected to give 4 for 0, 1 and 2, and 1 for 7.
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (0)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (1)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (2)"), 4);
    EXPECT_EQ(scalar("select ID from GENSPEC_ID (7)"), 1);
    // Leading zeros are read as a number, and text that is not all digits gives 0.
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('00123')"), 123);
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('12A')"), 0);
    EXPECT_EQ(scalar("select UIN from NEW_UIN_TO_INT ('')"), 0);
}
