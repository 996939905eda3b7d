#include "db/testing/FreshDatabase.h"

#include <iterator>

using db::testing::FreshDatabaseTest;

namespace {

// A small installation: a wired ZUV-16 (number 100) with a cold-water pulse
// meter on input 1 (weight 0.01, flat 5) and an electricity pulse meter on
// input 2; a serial controller (101) with a heat meter; a heat-point
// controller (201) with a sensor; and an IP concentrator for ZUV-RS (5).
class Intake : public FreshDatabaseTest {
protected:
    void SetUp() override
    {
        FreshDatabaseTest::SetUp();
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (1, 'ВСКМ', 0.01, 1)");
        exec("insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (2, 'СО-И', 1000, 1)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (100, 2, 1)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (101, 101, 1)");
        exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (201, 201, 1)");
        exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
             "values (10, 100, 1, 1, 1, 5)");
        exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
             "values (11, 100, 2, 2, 4, 5)");
        exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
             "values (20, 101, 1, 1001, 3, 0)");
        exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, FLAT) "
             "values (30, 201, 1, 1100, 3, 0)");
    }

    std::optional<double> latest(int channel, int param)
    {
        return scalar(QStringLiteral("select R_VALUE from LASTRHV where CHANNEL_ID = %1 and PARAM = %2")
                          .arg(channel).arg(param));
    }

    std::optional<double> archived(int channel, int param, const QString& time)
    {
        return scalar(QStringLiteral("select RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = %1 "
                                     "and PARAM = %2 and REC_DATE = '%3'")
                          .arg(channel).arg(param).arg(time));
    }

    double count(const QString& sql) { return scalar(sql).value_or(-1); }
};

} // namespace

TEST_F(Intake, UnknownConcentratorOrInputWritesNothing)
{
    ucv2(999, 1, 12.5, "2024-03-01 10:00", 10030, 1);
    ucv2(100, 16, 500, "2024-03-01 10:00", 0, 2);
    ucv2(101, 7, 12.5, "2024-03-01 10:00", 30, 1);
    EXPECT_EQ(count("select count(*) from LASTRHV"), 0);
    EXPECT_EQ(count("select count(*) from RASHOD2004"), 0);
    EXPECT_EQ(count("select count(*) from EVENTS"), 0);
}

TEST_F(Intake, DigitalMeterValuesGoToLatestAndArchive)
{
    struct Call {
        double value;
        const char* time;
        int param;
    };
    // Hourly values are archived; a current value only becomes the latest.
    const Call calls[] = {
        {61.5, "2024-03-01 10:00", 30},     // hourly supply temperature
        {62.0, "2024-03-01 11:00", 30},
        {60.0, "2024-03-01 09:00", 30},     // late: archived, latest unchanged
        {1700, "2024-03-01 12:00", 31},     // sensor fault above 1500: latest only
        {0.5, "2024-03-01 11:00", 1050},    // cumulative heat
        {0.5, "2024-03-01 11:00", 1050},    // duplicate: one archive row
        {64.2, "2024-03-01 11:05", 10030},  // current value
        {0, "2024-03-01 11:05", 0},         // code 0 is ignored
        {0, "2024-03-01 11:00", 80},        // error mask 0 is ignored
    };
    for (const Call& c : calls)
        ucv2(101, 1, c.value, c.time, c.param, 1);

    EXPECT_EQ(latest(20, 30), 62.0);
    EXPECT_EQ(archived(20, 30, "2024-03-01 09:00"), 60.0);
    EXPECT_EQ(archived(20, 30, "2024-03-01 11:00"), 62.0);
    EXPECT_EQ(latest(20, 31), 1700);
    EXPECT_EQ(count("select count(*) from RASHOD2004 where PARAM = 31"), 0);
    EXPECT_EQ(count("select count(*) from RASHOD2004 where PARAM = 1050"), 1);
    EXPECT_EQ(latest(20, 10030), 64.2);
    EXPECT_EQ(count("select count(*) from RASHOD2004 where PARAM = 10030"), 0);
    EXPECT_EQ(count("select count(*) from LASTRHV where PARAM in (0, 80)"), 0);
}

TEST_F(Intake, DailyArchivedCurrentValuesOnlyAroundMidnight)
{
    ucv2(101, 1, 5, "2024-03-01 00:30", 10030, 26);
    ucv2(101, 1, 6, "2024-03-01 14:00", 10030, 26);
    ucv2(101, 1, 2000000, "2024-03-02 00:30", 10031, 26);  // above 1000000: ignored
    EXPECT_EQ(count("select count(*) from RASHOD2004 where PARAM = 10030"), 1);
    EXPECT_EQ(archived(20, 10030, "2024-03-01 00:30"), 5);
    EXPECT_FALSE(latest(20, 10031).has_value());
}

// Hourly code-1 rows plus the open hour (10081) always add up to the pulses
// that were accepted, however the counts arrive.
TEST_F(Intake, PulseCountsAreConserved)
{
    struct Poll {
        double count;
        const char* time;
    };
    const Poll polls[] = {
        {500, "2024-03-01 10:05"}, {520, "2024-03-01 10:35"}, {545, "2024-03-01 11:05"},
        {545, "2024-03-01 11:35"}, {560, "2024-03-01 13:10"}, {575, "2024-03-02 00:10"},
        {12, "2024-03-02 00:40"},  // counter restart: 12 pulses, not a negative amount
        {30, "2024-03-02 01:05"},
    };
    for (const Poll& p : polls)
        ucv2(100, 1, p.count, p.time, 0, 2);
    const double accepted = 500 + 20 + 25 + 0 + 15 + 15 + 12 + 18;
    const double hourly = count("select sum(RASHOD_VALUE) from RASHOD2004 where CHANNEL_ID = 10 and PARAM = 1");
    EXPECT_DOUBLE_EQ(hourly + latest(10, 10081).value_or(0), accepted);
    EXPECT_EQ(archived(10, 1, "2024-03-01 11:00"), 520 + 25);  // the first count opens the channel
    EXPECT_EQ(archived(10, 1, "2024-03-02 01:00"), 12 + 18);
    // At midnight the running count is kept as the daily counter.
    EXPECT_EQ(archived(10, 1181, "2024-03-02 00:00"), 575);
    EXPECT_EQ(latest(10, 11081), 30);
    EXPECT_EQ(count("select count(*) from EVENTS"), 0);
}

TEST_F(Intake, ImplausiblePulseIncrementIsDroppedAndJournalled)
{
    ucv2(100, 1, 1000, "2024-03-01 10:00", 0, 2);
    // One minute later 100 pulses on a cold-water meter: the limit is
    // 2000 * (1/1440) / 0.0416, about 33 pulses.
    ucv2(100, 1, 1100, "2024-03-01 10:01", 0, 2);
    EXPECT_EQ(latest(10, 10081), 1000);
    const auto ev = rows("select SOURCE_TYPE, CODE, DESCRIPTION from EVENTS");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0][0].toInt(), 100);
    EXPECT_EQ(ev[0][1].toInt(), 33);
    EXPECT_EQ(ev[0][2].toString(), QString("Имп.: 1000 >> 1100 maxDelta = 33.39"));
    // An electricity meter may give 20000 pulses an hour.
    ucv2(100, 2, 1000, "2024-03-01 10:00", 0, 2);
    ucv2(100, 2, 1100, "2024-03-01 10:01", 0, 2);
    EXPECT_EQ(latest(11, 10081), 1100);
}

TEST_F(Intake, CurrentReadingFollowsTheReferenceReading)
{
    exec("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
         "values (10, 0, '2024-02-29', 100, 1, 1)");
    ucv2(100, 1, 1000, "2024-03-01 10:05", 0, 2);
    ucv2(100, 1, 1010, "2024-03-01 10:35", 0, 2);
    ucv2(100, 1, 1030, "2024-03-01 11:05", 0, 2);
    // 100 + 0.01 * 1030 pulses since the reference day
    EXPECT_NEAR(latest(10, 11001).value_or(0), 110.3, 1e-9);
    // A corrective reading drops the current reading so that it is recomputed.
    exec("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
         "values (10, 0, '2024-03-01', 200, 2, 0)");
    EXPECT_FALSE(latest(10, 11001).has_value());
    ucv2(100, 1, 1040, "2024-03-02 00:05", 0, 2);
    // 200 + 0.01 * the 10 pulses counted since the new reference
    EXPECT_NEAR(latest(10, 11001).value_or(0), 200.1, 1e-9);
}

TEST_F(Intake, NoReferenceReadingNoCurrentReading)
{
    ucv2(100, 1, 1000, "2024-03-01 10:05", 0, 2);
    EXPECT_FALSE(latest(10, 11001).has_value());
}

TEST_F(Intake, HeatPointControllerAveragesPerHour)
{
    ucv2(201, 1, 10, "2024-03-01 10:00", 10033, 6);
    ucv2(201, 1, 20, "2024-03-01 10:20", 10033, 6);  // (1*10 + 20) / 2
    ucv2(201, 1, 30, "2024-03-01 10:40", 10033, 6);  // (2*15 + 30) / 3
    EXPECT_DOUBLE_EQ(latest(30, 10029).value_or(0), 20);
    EXPECT_EQ(latest(30, 10081), 2);
    ucv2(201, 1, 40, "2024-03-01 11:00", 10033, 6);  // (3*20 + 40) / 4
    EXPECT_DOUBLE_EQ(archived(30, 29, "2024-03-01 11:00").value_or(0), 25);
    EXPECT_EQ(latest(30, 10081), 0);
    ucv2(201, 1, 99, "2024-03-01 10:50", 10033, 6);  // older: ignored
    EXPECT_DOUBLE_EQ(latest(30, 10029).value_or(0), 25);
}

TEST_F(Intake, BoundsStateFollowsTheLatestValue)
{
    exec("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (20, 10030, 40, 90)");
    ucv2(101, 1, 95, "2024-03-01 10:00", 10030, 1);
    EXPECT_EQ(count("select STATUS from BOUNDS"), 1);
    EXPECT_EQ(count("select SVALUE from BOUNDS"), 95);
    ucv2(101, 1, 97, "2024-03-01 10:10", 10030, 1);  // still out: first violation kept
    EXPECT_EQ(count("select SVALUE from BOUNDS"), 95);
    ucv2(101, 1, 70, "2024-03-01 10:20", 10030, 1);
    EXPECT_EQ(count("select STATUS from BOUNDS"), 0);
    EXPECT_EQ(count("select SVALUE from BOUNDS"), 70);
}

// One bounds row per case, all on the heat meter's current codes, each in
// its starting state; then one value per code through the intake. Every row
// is compared with its expected state afterwards, so a case that touched a
// neighbour's row would show too. A missing bound is no bound when a value
// enters the alarm and when it leaves it, whatever the size of the value;
// -100000 and 100000 (what the bounds dialog stores for an empty side) are
// no bounds either, as the values grid reads them.
TEST_F(Intake, BoundsStateTableOfCases)
{
    struct Case {
        const char* name;
        std::optional<double> vmin, vmax;
        std::optional<int> status;  // stored state before (null as older rows have it)
        double value;
        bool changes;    // the row takes the value, its time and the new state
        int statusAfter;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"lower_only_enters", 40.0, none, 0, 30, true, 1},
        {"lower_only_huge_stays_normal", 40.0, none, 0, 150000, false, 0},
        {"lower_only_huge_leaves_alarm", 40.0, none, 1, 150000, true, 0},
        {"lower_only_still_below", 40.0, none, 1, 35, false, 1},
        {"upper_only_enters", none, 90.0, 0, 95, true, 1},
        {"upper_only_very_negative_stays_normal", none, 90.0, 0, -150000, false, 0},
        {"upper_only_very_negative_leaves_alarm", none, 90.0, 1, -150000, true, 0},
        {"upper_only_still_above", none, 90.0, 1, 95, false, 1},
        {"both_enters_above_100000", 40.0, 90.0, 0, 120000, true, 1},
        {"both_enters_below", 40.0, 90.0, 0, 10, true, 1},
        {"both_leaves_inside", 40.0, 90.0, 1, 70, true, 0},
        {"both_leaves_on_the_lower_bound", 40.0, 90.0, 1, 40, true, 0},
        {"both_on_the_upper_bound_stays_normal", 40.0, 90.0, 0, 90, false, 0},
        {"both_still_above_100000", 40.0, 90.0, 1, 150000, false, 1},
        // The bounds dialog stores a side left empty as -100000 or 100000.
        {"lower_and_dialog_upper_huge_stays_normal", 40.0, 100000.0, 0, 150000, false, 0},
        {"lower_and_dialog_upper_huge_leaves_alarm", 40.0, 100000.0, 1, 150000, true, 0},
        {"lower_and_dialog_upper_enters_below", 40.0, 100000.0, 0, 30, true, 1},
        {"dialog_lower_and_upper_very_negative_leaves_alarm", -100000.0, 90.0, 1, -150000, true, 0},
        {"beyond_the_no_bound_values_is_no_bound", -200000.0, 200000.0, 1, 1e6, true, 0},
        {"no_bounds_never_enters", none, none, 0, 1e7, false, 0},
        {"no_bounds_leaves", none, none, 1, 1e7, true, 0},
        {"unknown_state_counts_as_normal", 40.0, 90.0, none, 95, true, 1},
    };
    const QString before = QStringLiteral("2024-02-01 08:00");
    const QString when = QStringLiteral("2024-03-01 10:00");
    const int firstCode = 10001;
    auto number = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'g', 17) : QStringLiteral("null");
    };
    int code = firstCode;
    for (const Case& c : cases) {
        exec(QStringLiteral("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX, STATUS, SVALUE, STIME) "
                            "values (20, %1, %2, %3, %4, -1, '%5')")
                 .arg(code).arg(number(c.vmin), number(c.vmax),
                                c.status ? QString::number(*c.status) : QStringLiteral("null"), before));
        ++code;
    }
    const auto rowsBefore = rows("select PARAM, VMIN, VMAX, STATUS, SVALUE, STIME from BOUNDS order by PARAM");
    ASSERT_EQ(rowsBefore.size(), std::size(cases));

    code = firstCode;
    for (const Case& c : cases)
        ucv2(101, 1, c.value, when, code++, 1);

    const auto rowsAfter = rows("select PARAM, VMIN, VMAX, STATUS, SVALUE, STIME from BOUNDS order by PARAM");
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fb::Row& was = rowsBefore[i];
        const fb::Row& now = rowsAfter[i];
        // The bounds themselves never change.
        EXPECT_EQ(now[0], was[0]);
        EXPECT_EQ(now[1], was[1]);
        EXPECT_EQ(now[2], was[2]);
        if (c.changes) {
            EXPECT_EQ(now[3].toInt(), c.statusAfter);
            EXPECT_DOUBLE_EQ(now[4].toDouble(), c.value);
            EXPECT_EQ(now[5].toDateTime(), at(when));
        } else {
            EXPECT_EQ(now[3], was[3]);
            EXPECT_EQ(now[4], was[4]);
            EXPECT_EQ(now[5], was[5]);
        }
    }
    // The values themselves went on to the latest values as usual.
    EXPECT_EQ(count("select count(*) from LASTRHV where CHANNEL_ID = 20"), double(std::size(cases)));
}

TEST_F(Intake, OperatingTimeResetBooksDowntime)
{
    ucv2(101, 1, 500, "2024-03-01 20:00", 11060, 8);
    // The meter restarted its clock: 30 hours passed, it counts 2.
    ucv2(101, 1, 2, "2024-03-03 02:00", 11060, 8);
    EXPECT_DOUBLE_EQ(latest(20, 11066).value_or(0), 28);
    EXPECT_DOUBLE_EQ(archived(20, 166, "2024-03-01 00:00").value_or(0), 4);
    EXPECT_DOUBLE_EQ(archived(20, 166, "2024-03-02 00:00").value_or(0), 24);
    EXPECT_DOUBLE_EQ(latest(20, 166).value_or(0), 24);
}

TEST_F(Intake, ConcentratorEventsAndServiceRuns)
{
    fb::Statement st(*tr, "execute procedure CONCMARKEVENT (7, :c, :e, :t)");
    auto event = [&](int conc, int type, const QString& time) {
        st.setInt32("c", conc);
        st.setInt32("e", type);
        st.setTimestamp("t", at(time));
        st.execute();
    };
    event(0, 10, "2024-03-01 08:00");
    event(0, 11, "2024-03-01 18:00");
    event(100, 101, "2024-03-01 09:00");
    const auto runs = rows("select SOURCE_TYPE, CODE, TIME1, TIME2 from EVENTS where SOURCE_TYPE = 0");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][1].toInt(), 10);
    EXPECT_EQ(runs[0][2].toDateTime(), at("2024-03-01 08:00"));
    EXPECT_EQ(runs[0][3].toDateTime(), at("2024-03-01 18:00"));
    EXPECT_EQ(latest(10, 10082), 10);
    EXPECT_EQ(latest(11, 10082), 10);
    EXPECT_EQ(count("select count(*) from EVENTS where SOURCE_TYPE = 100 and CODE = 101"), 1);
}

TEST_F(Intake, OpcValuesGoToTheExchangeTable)
{
    ucv2(77, 0, 5, "2024-03-01 10:00", 12, 55);
    ucv2(77, 0, 5, "2024-03-01 10:01", 12, 55);
    ucv2(77, 0, 6, "2024-03-01 10:02", 12, 55);
    const auto opc = rows("select IP, RS, RS_TYPE, PARAM, PARAM_VALUE, STATUS, INTERFACENUM from DBOPC");
    ASSERT_EQ(opc.size(), 1u);
    EXPECT_EQ(opc[0][0].toString(), QString("1.1.1.1"));
    EXPECT_EQ(opc[0][1].toInt(), 77);
    EXPECT_EQ(opc[0][2].toInt(), 4001);
    EXPECT_EQ(opc[0][4].toInt(), 6);
}

TEST_F(Intake, HeatMeterErrorsBecomeProblemPeriods)
{
    fb::Statement st(*tr, "execute procedure UCV_VIST_ERR (:d, :e, 20)");
    auto error = [&](const QString& time, int code) {
        st.setTimestamp("d", at(time));
        st.setInt32("e", code);
        st.execute();
    };
    error("2024-03-01 10:00", 4);
    error("2024-03-01 11:00", 4);
    error("2024-03-01 12:00", 8);
    error("2024-03-01 13:00", 0);
    const auto p = rows("select PROBLEM_CODE, DATE_OPEN, DATE_CLOSE from PROBLEM where DEVICE_TYPE = 4 "
                        "and DEVICE_ID = 20 order by DATE_OPEN");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0].toInt(), 4);
    EXPECT_EQ(p[0][2].toDateTime(), at("2024-03-01 12:00"));
    EXPECT_EQ(p[1][0].toInt(), 8);
    EXPECT_EQ(p[1][2].toDateTime(), at("2024-03-01 13:00"));
}
