// The window's read and the browser's parameter catalogue, on a fresh database with the shell's
// house: where a concentrator named by the dispatch software stands, and the
// parameter catalogue of "Коды параметров".
#include "HouseDatabase.h"

#include "app/ShellQueries.h"
#include "browser/ui/PageQueries.h"
#include "data/Tdm.h"

#include <gtest/gtest.h>

namespace {

class ShellQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::prepareHouse(database.attachment());
        const QString path = database.path();
        // The lambda captures the path by value, so the data module always connects to this test's
        // fresh copy; `Connect` returns 0 on success, and any other value stops the test before a
        // query runs.
        dm.setSettingsSource([path] { return apptest::connectionTo(path); });
        ASSERT_EQ(dm.Connect(), 0);
    }

    void TearDown() override { dm.Disconnect(); }

    db::testing::FreshCopy database;
    app::Tdm dm;
};

// An unknown id, 4711, must give no house, just as a concentrator placed nowhere does.
TEST_F(ShellQueries, HouseOfAConcentrator)
{
    const struct {
        const char* name;
        int concentrator;
        std::optional<int> house;
    } cases[] = {
        {"placed in a house", apptest::kConc, apptest::kHouse},
        {"placed nowhere", apptest::kHomelessConc, std::nullopt},
        {"unknown", 4711, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::houseOfConcentrator(dm, c.concentrator), c.house);
    }
}

TEST_F(ShellQueries, ParameterCatalogueBelow500InOrder)
{
    // Row 499 gets padded values to check that `parameterRows` trims them; row 500 checks that the
    // catalogue stops below 500.
    db::testing::Seed(database.attachment())
        .exec("update or insert into PARAMETR (ID_PARAMETR, NAME, SMALLNAME, UNIT) "
              "values (499, ' Энергия ', ' W ', ' кВт*ч ') matching (ID_PARAMETR)")
        .exec("update or insert into PARAMETR (ID_PARAMETR, NAME) values (500, 'за каталогом') matching (ID_PARAMETR)")
        .commit();
    const QList<browser::ParameterRow> rows = browser::parameterRows(dm);
    ASSERT_FALSE(rows.isEmpty());
    // Each id must be strictly greater than the one before, so the rows come sorted and with no
    // duplicates.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].id, rows[i].id);
    EXPECT_LT(rows.last().id, 500);
    const browser::ParameterRow& last = rows.last();
    // After the checks above the last row is the highest id below 500, here the seeded 499.
    EXPECT_EQ(last.id, 499);
    EXPECT_EQ(last.name, QStringLiteral("Энергия"));
    EXPECT_EQ(last.shortName, QStringLiteral("W"));
    EXPECT_EQ(last.unit, QStringLiteral("кВт*ч"));
}

} // namespace
