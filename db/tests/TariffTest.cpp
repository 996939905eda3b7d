/*
 * Tests the database function F_TARIFF_ZONE, the loading of tariff settings from an ini file into
 * the database, the pulse-splitting contexts F_IPU_*, and the date helpers F_ADDMONTH and
 * F_ADDHOUR. The TariffZones fixture wraps one select of F_TARIFF_ZONE in the fixture's
 * transaction, so each check reads as zone(model, flat, time).
 */
#include "db/testing/FreshDatabase.h"

#include "db/Tariff.h"
#include "platform/IniFile.h"

#include <QTemporaryDir>

using db::testing::FreshDatabaseTest;

namespace {

class TariffZones : public FreshDatabaseTest {
protected:
    // Returns the zone the function reports for the model, flat number and time; a null result
    // gives 0.
    int zone(int model, int flat, const QString& time)
    {
        fb::Statement st(*tr, "select F_TARIFF_ZONE (:m, :f, :t) from RDB$DATABASE");
        st.setInt32("m", model);
        st.setInt32("f", flat);
        st.setTimestamp("t", at(time));
        st.execute();
        EXPECT_TRUE(st.fetch());
        return st.getInt32(0).value_or(0);
    }
};

} // namespace

TEST_F(TariffZones, DefaultsSplitTheDayAtSevenAndTwentyThree)
{
    // With no stored settings, day zone 1 runs from 07:00 up to but not including 23:00, so both
    // 06:00 and 23:00 fall in zone 2.
    EXPECT_EQ(zone(2, 5, "2024-03-01 06:00"), 2);
    EXPECT_EQ(zone(2, 5, "2024-03-01 07:00"), 1);
    EXPECT_EQ(zone(2, 5, "2024-03-01 22:00"), 1);
    EXPECT_EQ(zone(2, 5, "2024-03-01 23:00"), 2);
}

TEST_F(TariffZones, SettingsFromTariffIni)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tariff.ini");
    {
        platform::IniFile ini(path);
        ini.writeInteger("Kvar", "T1", 8);
        ini.writeString("Kvar", "DayT2", "1.1; 8.3;");
        ini.writeString("Kvar", "DayCalendarT1", "9.03;");
        ini.writeInteger("Org", "FlatStart", 1001);
        ini.writeInteger("Org", "T1", 6);
        ini.writeInteger("Org", "T2", 20);
    }
    const auto sections = db::readTariffIni(platform::IniFile(path));
    // Kvar has no FlatStart and is read with flatStart 1 and the default T2 of 23, while Org takes
    // its FlatStart of 1001.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].flatStart, 1);
    EXPECT_EQ(sections[0].t2, 23);
    EXPECT_EQ(sections[1].flatStart, 1001);
    db::storeTariffSettings(*tr, sections);

    EXPECT_EQ(zone(2, 5, "2024-03-01 07:30"), 2);    // apartments: day from 8
    EXPECT_EQ(zone(2, 1001, "2024-03-01 07:30"), 1);  // premises: day from 6
    EXPECT_EQ(zone(2, 1001, "2024-03-01 20:30"), 2);
    EXPECT_EQ(zone(2, 5, "2024-03-08 12:00"), 2);    // listed holiday: night all day
    EXPECT_EQ(zone(2, 5, "2024-03-09 02:00"), 1);    // listed working day: day all day
    EXPECT_EQ(zone(4, 5, "2024-03-08 12:00"), 1);    // date lists only for wired ZUVs
}

TEST_F(TariffZones, SplitContextsAddPulsesPerZone)
{
    // Each F_IPU_PREPARE returns a context handle; F_IPU_DATA feeds a value and a time into that
    // context and returns 0 on success.
    const int handle = *scalar("select F_IPU_PREPARE() from RDB$DATABASE");
    EXPECT_EQ(handle, 1);
    fb::Statement feed(*tr, "select F_IPU_DATA (:h, 2, 5, 1, :v, :t) from RDB$DATABASE");
    const std::pair<double, const char*> records[] = {
        {10, "2024-03-01 03:00"}, {7, "2024-03-01 09:00"}, {5, "2024-03-01 23:00"}, {2, "2024-03-01 12:00"}};
    for (const auto& [value, time] : records) {
        feed.setInt32("h", handle);
        feed.setDouble("v", value);
        feed.setTimestamp("t", at(time));
        feed.execute();
        ASSERT_TRUE(feed.fetch());
        EXPECT_EQ(feed.getInt32(0), 0);
    }
    // Zone 1 sums the day pulses 7 + 2 = 9 and zone 2 the night pulses 10 + 5 = 15, under the
    // default split at 07:00 and 23:00.
    EXPECT_EQ(scalar("select F_IPU_RESULT (1, 1) from RDB$DATABASE"), 9);
    EXPECT_EQ(scalar("select F_IPU_RESULT (1, 2) from RDB$DATABASE"), 15);
    // Handle 9 was never prepared, so feeding it returns -1.
    EXPECT_EQ(scalar("select F_IPU_DATA (9, 2, 5, 1, 1, current_timestamp) from RDB$DATABASE"), -1);
    // Five contexts at most.
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(scalar("select F_IPU_PREPARE() from RDB$DATABASE"), i);
    // A sixth prepare returns 0 while all contexts are taken; closing context 3 frees its slot,
    // and the next prepare reuses 3.
    EXPECT_EQ(scalar("select F_IPU_PREPARE() from RDB$DATABASE"), 0);
    EXPECT_EQ(scalar("select F_IPU_CLOSE (3) from RDB$DATABASE"), 0);
    EXPECT_EQ(scalar("select F_IPU_PREPARE() from RDB$DATABASE"), 3);
    // Months and hours.
    EXPECT_EQ(rows("select F_ADDMONTH (timestamp '2024-01-31 10:00', 1) from RDB$DATABASE")[0][0].toDateTime(),
              at("2024-02-29 10:00"));
    // Two hours past 23:00 on 31 January gives 01:00 on 1 February, so both the day and the month
    // carry over.
    EXPECT_EQ(rows("select F_ADDHOUR (timestamp '2024-01-31 23:00', 2) from RDB$DATABASE")[0][0].toDateTime(),
              at("2024-02-01 01:00"));
}
