// What Steps 1 and 2 read and write, on a complete database through the
// shared data module: the house and heat-point trees, the heat-point
// commands, the flats of a house, the connection box and the deletion of
// values. Every write is checked against the rows of the tables before it.
#include "browser/AddressData.h"
#include "browser/SystemData.h"

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <gtest/gtest.h>

namespace browser {
namespace {

using db::testing::at;

/// Two streets of region 2 and one of region 3; heat point 5 supplies
/// houses 1 and 2; concentrator 901 on IP with two channels, 902 without an
/// IP address, 903 on IP without channels.
class BrowserData : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::testing::Seed(database.attachment())
            .street(1, "Ленина")
            .street(2, "Мира")
            .street(3, "Лесная", 3)
            .house({.id = 1, .street = 1, .number = "10"})
            .house({.id = 2, .street = 1, .number = "12", .building = "2", .sortNumber = 2})
            .house({.id = 3, .street = 2, .number = "3", .korpus = "1"})
            .house({.id = 4, .street = 3, .number = "7"})
            .exec("insert into CTP (ID_CTP, NAME, DOGOVOR) values (5, 'ЦТП-5', 'Д-5')")
            .exec("update HOUSE set CTP_ID = 5 where ID_HOUSE in (1, 2)")
            .concentrator({.id = 901, .house = 1, .ipAddress = "10.0.0.5"})
            .concentrator({.id = 902, .house = 1})
            .concentrator({.id = 903, .house = 2, .ipAddress = "10.0.0.6"})
            .exec("insert into CONC_IP_NASTR (CONC_ID, MASTER, RS_INTERFACE, RS_INTERFACE_NUM, RS_BAUD, RS_DATA, "
                  "RS_PARITY, RS_STOPBIT, INTERVAL_OPROSA) values (901, 2, 1, 1, 9600, 8, 2, 1, 600)")
            .exec("insert into CONC_IP_NASTR (CONC_ID, MASTER) values (902, 0)")
            .exec("insert into CONC_IP_NASTR (CONC_ID, MASTER) values (903, 0)")
            .channel({.id = 11, .concentrator = 901, .input = 2, .meterType = 1001, .service = 3, .serial = "A2"})
            .channel({.id = 12, .concentrator = 901, .input = 1, .meterType = 1001, .service = 3, .serial = "A1",
                      .flat = 12})
            .channel({.id = 13, .concentrator = 902, .input = 1, .meterType = 1001, .service = 2, .serial = "B1",
                      .flat = 1001, .inputName = "магазин"})
            .exec("insert into DEV_INFO (ID_CHANNEL, INFO, UPDATE_TIME) values (12, 'ВКТ-7 в.2', '2024-03-01 05:00')")
            .commit();
        seedValues();
    }

    /// The latest values and archive records of channels 11 and 12, written
    /// anew over whatever values the tables hold.
    void seedValues()
    {
        db::testing::Seed(database.attachment())
            .exec("delete from LASTRHV")
            .exec("delete from RASHOD2004")
            .latest(11, 1, 10, at("2024-03-01 05:00"))
            .latest(11, 2, 20, at("2024-03-01 05:00"))
            .latest(12, 1, 30, at("2024-03-01 05:00"))
            .archive(11, 1, at("2024-03-01 04:00"), 4)
            .archive(11, 1, at("2024-03-01 05:00"), 5)
            .archive(11, 2, at("2024-03-01 05:00"), 50)
            .archive(12, 1, at("2024-03-01 05:00"), 500)
            .commit();
    }

    void connect()
    {
        const QString path = database.path();
        dm.setSettingsSource([path] {
            app::TdmSettings s;
            s.databaseName = path;
            s.user = fb::ConnectionParams{}.user;
            return s;
        });
        ASSERT_EQ(dm.Connect(), 0);
    }

    void TearDown() override { dm.Disconnect(); }

    /// Every row of a statement, its columns joined by "|" and the rows by
    /// "; ", read in a transaction of its own (what another workstation
    /// would see). Times read "yyyy-MM-dd hh:mm", numbers plainly.
    std::string table(const QString& sql)
    {
        fb::Transaction tr(database.attachment());
        fb::Statement st(tr, sql);
        st.execute();
        QStringList rows;
        while (st.fetch()) {
            QStringList columns;
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                if (v.isNull())
                    columns << QStringLiteral("null");
                else if (v.typeId() == QMetaType::QDateTime)
                    columns << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
                else if (v.typeId() == QMetaType::Double)
                    columns << QString::number(v.toDouble());
                else
                    columns << v.toString();
            }
            rows << columns.join(u'|');
        }
        st.close();
        tr.commit();
        return rows.join(QStringLiteral("; ")).toStdString();
    }

    std::string heatPoints() { return table(QStringLiteral("select ID_CTP, NAME, DOGOVOR from CTP order by NAME")); }
    std::string houseHeatPoints() { return table(QStringLiteral("select ID_HOUSE, CTP_ID from HOUSE order by ID_HOUSE")); }

    db::testing::FreshCopy database;
    app::Tdm dm;
};

/// The tree as indented lines: "text" for roots, "  text" for children.
QStringList lines(const QList<TreeNode>& roots, const QString& indent = {})
{
    QStringList out;
    for (const TreeNode& n : roots) {
        out << indent + n.text;
        out << lines(n.children, indent + QStringLiteral("  "));
    }
    return out;
}

TEST_F(BrowserData, HouseTreeFollowsTheRegionAndTheSortedMode)
{
    struct Case {
        const char* name;
        bool sorted;
        int region;
        bool serverDatabase;
        QStringList tree;
    };
    const Case cases[] = {
        {"the region's streets from the address procedure", false, 2, false,
         {"Ленина", "  д.10", "  д.12, стр.2", "Мира", "  д.3, корп.1"}},
        {"another region", false, 3, false, {"Лесная", "  д.7"}},
        // Streets without a code get one node per house, in the order of the
        // houses' sort numbers; every region.
        {"sorted on the street codes", true, 2, false,
         {"Ленина", "  д.10", "Мира", "  д.3, корп.1", "Лесная", "  д.7", "Ленина", "  д.12,c.2"}},
        // Last: the column makes every later connect a server's.
        {"a server database holds every region", false, 2, true,
         {"Ленина", "  д.10", "  д.12, стр.2", "Лесная", "  д.7", "Мира", "  д.3, корп.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverDatabase)
            db::testing::Seed(database.attachment()).exec("alter table REGION add IP varchar(15)").commit();
        connect();
        dm.setCurrentRegion(c.region);
        EXPECT_EQ(lines(readHouseTree(dm, c.sorted)).join(u'/').toStdString(), c.tree.join(u'/').toStdString());
        dm.Disconnect();
    }
}

TEST_F(BrowserData, HeatPointTreeCarriesTheLongHouseLabels)
{
    connect();
    EXPECT_EQ(lines(readHeatPointTree(dm)).join(u'/').toStdString(), "ЦТП-5(Д-5)/  Ленина д.10/  Ленина д.12,c.2");
}

TEST_F(BrowserData, HeatPointCommandsWriteOnlyTheirRows)
{
    connect();
    const std::string houses = houseHeatPoints();
    EXPECT_EQ(heatPoints(), "5|ЦТП-5|Д-5");

    // A name already there answers its id and writes nothing.
    EXPECT_EQ(createHeatPoint(dm, {"ЦТП-5", "other"}), 5);
    EXPECT_EQ(heatPoints(), "5|ЦТП-5|Д-5");

    const int fresh = createHeatPoint(dm, {"ЦТП-6 ", "Д-6"});
    ASSERT_GT(fresh, 0);
    const std::string id = std::to_string(fresh);
    EXPECT_EQ(heatPoints(), "5|ЦТП-5|Д-5; " + id + "|ЦТП-6 |Д-6");

    updateHeatPoint(dm, fresh, {"ЦТП-7", ""});
    EXPECT_EQ(heatPoints(), "5|ЦТП-5|Д-5; " + id + "|ЦТП-7|");
    EXPECT_EQ(houseHeatPoints(), houses);

    setOneContract(dm, QStringLiteral("1234567890123456789"));
    EXPECT_EQ(heatPoints(), "5|ЦТП-5|123456789012345; " + id + "|ЦТП-7|123456789012345");

    attachHouse(dm, fresh, 3);
    EXPECT_EQ(houseHeatPoints(), "1|5; 2|5; 3|" + id + "; 4|null");

    // A house taken off keeps null; the houses of a deleted heat point keep 0.
    detachHouse(dm, 2);
    removeHeatPoint(dm, 5);
    EXPECT_EQ(houseHeatPoints(), "1|0; 2|null; 3|" + id + "; 4|null");
    EXPECT_EQ(heatPoints(), id + "|ЦТП-7|123456789012345");

    removeAllHeatPoints(dm);
    EXPECT_EQ(heatPoints(), "");
    EXPECT_EQ(houseHeatPoints(), "1|0; 2|0; 3|0; 4|0");
}

TEST_F(BrowserData, FlatsSplitIntoApartmentsAndPremises)
{
    connect();
    const HouseFlats flats = readFlats(dm, 1);
    EXPECT_EQ(flats.flats, (QList<int>{0, 12}));
    ASSERT_EQ(flats.premises.size(), 1);
    EXPECT_EQ(flats.premises[0].flat, 1001);
    EXPECT_EQ(flats.premises[0].meterInput, QStringLiteral("магазин"));

    EXPECT_TRUE(readFlats(dm, 3).flats.isEmpty());
}

TEST_F(BrowserData, ConnectionBoxOnlyForConcentratorsOnIp)
{
    connect();
    const std::optional<ConcentratorConnection> c = readConnection(dm, 901);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ipAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(c->master, 2);
    EXPECT_EQ(c->rsInterface, 1);
    EXPECT_EQ(c->baud, 9600);
    EXPECT_EQ(c->parity, 2);
    EXPECT_EQ(c->pollingSeconds, 600);
    // The device of the first input (channel 12 is input 1).
    EXPECT_EQ(c->deviceInfo, QStringLiteral("ВКТ-7 в.2"));
    EXPECT_EQ(c->updateTime, at("2024-03-01 05:00"));

    const std::optional<ConcentratorConnection> bare = readConnection(dm, 903);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->deviceInfo.isEmpty());

    EXPECT_FALSE(readConnection(dm, 902)); // no IP address
    EXPECT_FALSE(readConnection(dm, 904)); // no such concentrator
}

TEST_F(BrowserData, DeletingValuesTakesTheirArchiveRecords)
{
    const QString latest = QStringLiteral("select CHANNEL_ID, PARAM, R_VALUE from LASTRHV order by 1, 2");
    const QString archive = QStringLiteral("select CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE from RASHOD2004 "
                                           "order by 1, 2, 3");
    struct Case {
        const char* name;
        bool wholeArchive;
        QList<ValueRow> rows;
        std::string latestAfter;
        std::string archiveAfter;
    };
    ValueRow code1;
    code1.code = 1;
    code1.time = at("2024-03-01 05:00");
    ValueRow code2 = code1;
    code2.code = 2;
    const ValueRow plain; // a row without a code
    const Case cases[] = {
        {"the record of the row's hour", false, {code1},
         "11|2|20; 12|1|30",
         "11|1|2024-03-01 04:00|4; 11|2|2024-03-01 05:00|50; 12|1|2024-03-01 05:00|500"},
        {"the whole archive of both codes, a plain row skipped", true, {code1, plain, code2},
         "12|1|30",
         "12|1|2024-03-01 05:00|500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedValues();
        connect();
        deleteValues(dm, 11, c.rows, c.wholeArchive);
        EXPECT_EQ(table(latest), c.latestAfter);
        EXPECT_EQ(table(archive), c.archiveAfter);
        dm.Disconnect();
    }
}

} // namespace
} // namespace browser
