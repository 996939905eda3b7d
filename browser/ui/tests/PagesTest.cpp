// The three pages on a complete database: a house with a pulse water meter,
// a heat meter and a three-phase electricity meter, one flat with its own
// meter, and a heat point. The pages run offscreen on the real data module.
#include "browser/ui/ArchiveWindow.h"
#include "browser/ui/GridModels.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step1Page.h"
#include "browser/ui/Step2Page.h"
#include "browser/ui/Step3Page.h"

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "ui/testing/FakeOperator.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTableView>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace browser {
namespace {

// Seeds a fresh database through prepare, connects the data module to it, installs the three
// browser pages on offscreen hosts and drives them the way an operator would, checking trees,
// grids, the shared selection record and database rows. The Pages fixture owns the database copy,
// the data module, the selection and a FakeOperator whose scripted texts and confirms answer every
// dialog; shownBy reads back what the pages displayed. Model testers watch both step-2 models for
// the whole test and are cleared before the pages are deleted. AverageReading extends the fixture
// with a chart request built from the water meter's first value row.
constexpr int kHouse = 1;
constexpr int kConc = 901;
constexpr int kWaterChannel = 1;  // pulse meter, FACTOR 100 pulses per unit
constexpr int kHeatChannel = 2;   // heat meter read by a driver
constexpr int kPowerChannel = 3;  // three-phase electricity meter
constexpr int kFlatChannel = 4;   // flat 12

// Seeds two streets and two houses, where only house 1 has a concentrator and an account pattern.
// It adds one meter type with factor 100 and four channels on concentrator 901. Only channel 4 is
// given a flat (12), so the house grid for flat 0 holds the other three channels.
void prepare(fb::Attachment& attachment)
{
    using db::testing::at;
    // Every row written through seed becomes visible only with seed.commit() at the end.
    db::testing::Seed seed(attachment);
    seed.street(1, "Ленина")
        .street(2, "Мира")
        .house({.id = kHouse, .street = 1, .number = "10", .accountPattern = "45XXX"})
        .house({.id = 2, .street = 2, .number = "3", .building = "2"})
        .concentrator({.id = kConc, .house = kHouse})
        .meterType({.id = 5, .name = "СВ-15", .factor = 100})
        .channel({.id = kWaterChannel, .concentrator = kConc, .input = 1, .meterType = 5, .service = 1, .serial = "777"})
        .channel({.id = kHeatChannel, .concentrator = kConc, .input = 2, .meterType = 1005, .service = 3, .serial = "555"})
        .channel({.id = kPowerChannel, .concentrator = kConc, .input = 3, .meterType = 1015, .service = 4,
                  .serial = "333", .transformerRatio = 10})
        .channel({.id = kFlatChannel, .concentrator = kConc, .input = 4, .meterType = 5, .service = 2, .serial = "121",
                  .flat = 12});
    // Hourly water volume: latest value and five archive hours.
    seed.latest(kWaterChannel, 1, 1234, at("2024-03-01 05:00"));
    // Hours 01:00 to 05:00 carry 100 to 500 pulses. At factor 100 they chart as 1 to 5, summing to
    // 15, which the chart and average-reading tests rely on.
    for (int h = 1; h <= 5; ++h)
        seed.archive(kWaterChannel, 1, QDateTime(QDate(2024, 3, 1), QTime(h, 0)), 100.0 * h);
    // Heat meter: hourly temperature.
    seed.latest(kHeatChannel, 21, 65.5, at("2024-03-01 05:00"));
    // Three phases of current values.
    const int codes[] = {10050, 10051, 10052, 10096, 10097, 10098, 10053, 10054, 10055, 10090, 10091, 10092};
    // The values pair with codes by index, giving the power channel twelve latest rows. That is
    // why its values grid shows 12 rows.
    const double values[] = {10, 10, 10, 8, 8, 8, 6, 6, 6, 230, 231, 229};
    for (int i = 0; i < 12; ++i)
        seed.latest(kPowerChannel, codes[i], values[i], at("2024-03-01 05:00"));
    // Flat 12's only value is a latest row with code 1.
    seed.latest(kFlatChannel, 1, 50, at("2024-03-01 05:00"));
    seed.commit();
}

/// Every box and question the pages showed, in order (the input boxes left out).
QStringList shownBy(const ui::testing::FakeOperator& person)
{
    // Input prompts (AskText) are skipped, so the list holds only messages and confirmations.
    QStringList out;
    for (const auto& call : person.calls)
        if (call.kind != ui::testing::FakeOperator::Kind::AskText)
            out << call.text;
    return out;
}

// Every test gets its own fresh database copy and a new set of pages. Members are destroyed in
// reverse order, so the database copy outlives the data module.
class Pages : public ::testing::Test {
protected:
    // Order matters here. The database is seeded before the data module connects, the fake
    // operator is attached before any tree is built, and the model testers are attached before the
    // trees fill the models, so every reset is checked.
    void SetUp() override
    {
        prepare(database.attachment());
        const QString path = database.path();
        // The lambda holds its own copy of the path. The user comes from default connection
        // parameters.
        dm.setSettingsSource([path] {
            app::TdmSettings s;
            s.databaseName = path;
            s.user = fb::ConnectionParams{}.user;
            return s;
        });
        // An ASSERT in SetUp ends the test here if connecting does not return 0.
        ASSERT_EQ(dm.Connect(), 0);
        // The pages fill the shared selection record as rows are chosen, and every test reads its
        // results from there.
        pages = installPages(&host1, &host2, &host3, dm, selection);
        pages->setPerson(person);
        // Both grids' models are watched through every test: a broken
        // row count, index or signal order stops the run at once.
        for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
                 &pages->step2().systemsModel(), &pages->step2().valuesModel()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        // false builds the unsorted house tree; SortedTreeBuildsTheProgramsOwnLabels rebuilds it
        // with true.
        pages->rebuildHouseTree(false);
        pages->rebuildHeatPointTree();
        host2.resize(800, 700);
    }

    // The testers go first so that none is left watching a model that is being destroyed. Then the
    // pages are deleted before the data module disconnects.
    void TearDown() override
    {
        testers.clear();
        delete pages;
        dm.Disconnect();
    }

    /// Chooses the house and shows Step 2 as the wizard does.
    void openHouse()
    {
        ASSERT_TRUE(pages->selectHouse(kHouse));
        pages->stepShown(1, 0);
    }

    // Searches the grid's current rows linearly and returns -1 when the channel is not shown, for
    // example after a flat filter.
    int rowOfChannel(int channel)
    {
        const QList<SystemRow>& rows = pages->step2().systemsModel().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].channelId == channel)
                return i;
        return -1;
    }

    // An out-of-range cell yields an invalid index whose data converts to an empty string.
    QString cell(const QAbstractItemModel& model, int row, int column)
    {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    }

    // Reads only the first column of the first row, in a transaction of its own that is committed.
    // It returns -1 when there is no row and 0 when the value is null.
    int scalar(const QString& sql)
    {
        fb::Transaction tr(database.attachment());
        fb::Statement st(tr, sql);
        st.execute();
        const int value = st.fetch() ? st.getInt32(0).value_or(0) : -1;
        st.close();
        tr.commit();
        return value;
    }

    db::testing::FreshCopy database;
    app::Tdm dm;
    QuickModeRecord selection;
    QWidget host1, host2, host3;
    BrowserPages* pages = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    ui::testing::FakeOperator person;
};

TEST_F(Pages, HouseTreeSelectionGivesAddressAndAccountPattern)
{
    // Streets are the top-level nodes and houses are their children. A house label is "д." plus
    // the number, with ", стр." and the building appended when a building is set.
    QTreeWidget* tree = pages->step1().houseTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Ленина"));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("д.10"));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("д.3, стр.2"));

    EXPECT_TRUE(pages->selectHouse(kHouse));
    EXPECT_EQ(pages->addressText(), QStringLiteral("Ленина, д.10"));
    EXPECT_EQ(pages->step1().accountPattern(), QStringLiteral("45XXX"));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0)->child(0));

    // A street clears the selection, so "Далее" would be refused.
    pages->step1().chooseNode(tree->topLevelItem(1));
    EXPECT_EQ(pages->selectedHouse(), 0);
    EXPECT_FALSE(pages->selectHouse(4711));
}

TEST_F(Pages, SortedTreeBuildsTheProgramsOwnLabels)
{
    pages->rebuildHouseTree(true);
    QTreeWidget* tree = pages->step1().houseTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QStringList houses;
    for (int i = 0; i < 2; ++i)
        houses << tree->topLevelItem(i)->child(0)->text(0);
    // contains is used because the test does not pin which street sorts first. The sorted build
    // writes the compact "д.3,c.2" form instead of the unsorted label.
    EXPECT_TRUE(houses.contains(QStringLiteral("д.3,c.2"))) << houses.join(u'|').toStdString();
}

TEST_F(Pages, ChoosingTheHouseFillsSystemsGridAndSelection)
{
    openHouse();
    const SystemsModel& systems = pages->step2().systemsModel();
    // Column 2 holds the service name and column 5 holds "concentrator(input)".
    ASSERT_EQ(systems.rowCount(), 3); // flat 0 only
    EXPECT_EQ(cell(systems, 0, 2), QStringLiteral("ХВС"));
    EXPECT_EQ(cell(systems, 0, 5), QStringLiteral("901(1)"));
    EXPECT_EQ(pages->step2().findChild<QLabel*>(QStringLiteral("lHouse"))->text(), QStringLiteral("Ленина, д.10"));

    // The first row is chosen at once and fills the whole selection.
    EXPECT_EQ(selection.channel, kWaterChannel);
    EXPECT_EQ(selection.house, kHouse);
    EXPECT_EQ(selection.serial, QStringLiteral("777"));
    EXPECT_EQ(selection.meterType, 5);
    EXPECT_EQ(selection.meterName, QStringLiteral("СВ-15"));
    EXPECT_EQ(selection.service, 1);
    EXPECT_EQ(selection.concentrator, kConc);
    EXPECT_EQ(selection.channelNumber, 1);
    // 0.01 is 1 divided by the meter type's factor of 100.
    EXPECT_DOUBLE_EQ(selection.coefficient, 0.01);
    EXPECT_EQ(selection.address, QStringLiteral("Ленина, д.10"));
    EXPECT_EQ(selection.flat, QStringLiteral("0"));
    EXPECT_TRUE(selection.dateFrom.isValid());
}

TEST_F(Pages, ChoosingASystemShowsItsValuesWithTheDisplayRules)
{
    openHouse();
    Step2Page& step2 = pages->step2();
    const ValuesModel& values = step2.valuesModel();

    // The pulse meter has only hourly rows: "Час." is pressed, "Мгн." off.
    EXPECT_EQ(selection.archiveKind, kHourly);
    // archiveKindsEnabled is indexed by archive kind.
    EXPECT_FALSE(step2.archiveKindsEnabled()[kCurrent]);
    EXPECT_TRUE(step2.archiveKindsEnabled()[kHourly]);
    ASSERT_EQ(values.rowCount(), 1);
    EXPECT_EQ(cell(values, 0, ValuesModel::kCode), QStringLiteral("1"));
    EXPECT_EQ(cell(values, 0, ValuesModel::kValue), QStringLiteral("12,34")); // 1234 pulses × 0.01
    EXPECT_EQ(cell(values, 0, ValuesModel::kTime), QStringLiteral("01.03.24 05:00"));

    step2.chooseSystemRow(rowOfChannel(kHeatChannel));
    EXPECT_EQ(selection.channel, kHeatChannel);
    EXPECT_DOUBLE_EQ(selection.coefficient, 1.0);
    // The heat meter is not a pulse type, so its coefficient is 1 and 65.5 is shown unchanged.
    ASSERT_EQ(values.rowCount(), 1);
    EXPECT_EQ(cell(values, 0, ValuesModel::kValue), QStringLiteral("65,5"));
    EXPECT_FALSE(step2.phaseDiagramsShown());

    step2.chooseSystemRow(rowOfChannel(kPowerChannel));
    // The power channel has only latest rows, so choosing it switches the archive kind to current
    // values.
    EXPECT_EQ(selection.archiveKind, kCurrent);
    EXPECT_EQ(selection.transformerRatio, 10);
    EXPECT_EQ(values.rowCount(), 12);
    EXPECT_TRUE(step2.phaseDiagramsShown());
    auto* kt = step2.findChild<QLabel*>(QStringLiteral("lblKt"));
    EXPECT_FALSE(kt->isHidden());
    // The label shows the channel's transformer ratio of 10.
    EXPECT_EQ(kt->text(), QStringLiteral("Kt=K(I)*K(U)=10"));
    EXPECT_TRUE(step2.findChild<QLabel*>(QStringLiteral("lblEleInfo"))->text().startsWith(QStringLiteral("Кмощн. = ")));

    // A kind without rows for this channel gives an empty grid, not an error.
    step2.chooseArchiveKind(kMonthly);
    EXPECT_EQ(selection.archiveKind, kMonthly);
    EXPECT_EQ(values.rowCount(), 0);
    EXPECT_FALSE(step2.phaseDiagramsShown());

    // Moving onto another system with the keyboard chooses it as a click does.
    step2.systemsGrid()->setFocus();
    const int heat = rowOfChannel(kHeatChannel);
    // The key points toward the heat row from wherever the cursor is. Only the agreement between
    // the grid cursor and the selection is asserted, not which row ends up current.
    QTest::keyClick(step2.systemsGrid(), heat < step2.currentSystemRow() ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(step2.currentSystemRow(), step2.systemsGrid()->currentIndex().row());
    EXPECT_EQ(selection.channel, step2.systemsModel().rows().at(step2.currentSystemRow()).channelId);
}

TEST_F(Pages, FlatBoxFiltersTheSystems)
{
    openHouse();
    QComboBox* box = pages->step2().flatBox();
    // The box lists flat 0 and every flat that has a channel, in this case only 12.
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("0"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("12"));

    // Index 1 is flat 12. Choosing it leaves only channel 4 and refills the selection from that
    // row, including its service 2.
    pages->step2().chooseFlat(1);
    const SystemsModel& systems = pages->step2().systemsModel();
    ASSERT_EQ(systems.rowCount(), 1);
    EXPECT_EQ(systems.rows()[0].channelId, kFlatChannel);
    EXPECT_EQ(selection.channel, kFlatChannel);
    EXPECT_EQ(selection.flat, QStringLiteral("12"));
    EXPECT_EQ(selection.service, 2);
    EXPECT_EQ(pages->step2().findChild<QLabel*>(QStringLiteral("lHouse"))->text(),
              QStringLiteral("Ленина, д.10, кв.12"));
}

TEST_F(Pages, DispatchRequestChoosesTheRowOfTheRequestedService)
{
    ASSERT_TRUE(pages->selectHouse(kHouse));
    // The arguments are a concentrator and a service. The grid then lists every channel of that
    // concentrator across all flats, and the row whose service matches is chosen.
    pages->showDispatch(kConc, 3); // heating
    EXPECT_EQ(pages->step2().systemsModel().rowCount(), 4); // every channel of the concentrator
    EXPECT_EQ(selection.channel, kHeatChannel);
    EXPECT_EQ(pages->step2().systemsGrid()->currentIndex().row(), rowOfChannel(kHeatChannel));

    // Service 7 matches no row, so the first row, the water meter, is chosen instead.
    pages->showDispatch(kConc, 7); // no such row: the first is chosen
    EXPECT_EQ(selection.channel, kWaterChannel);
}

TEST_F(Pages, ChartFollowsTheStatementRows)
{
    openHouse();
    Step2Page& step2 = pages->step2();
    step2.valuesGrid()->selectRow(0);
    step2.chooseValueRow(0); // the interval follows the row: 01.03.2024
    EXPECT_EQ(step2.pickers().interval().from, QDate(2024, 3, 1));
    EXPECT_EQ(selection.dateTo, QDate(2024, 3, 1));

    // Shows Step 3 with the statement made on Step 2.
    pages->stepShown(2, 1);
    const Step3Page& step3 = pages->step3();
    ASSERT_TRUE(step3.statements()[0].has_value());
    EXPECT_EQ(step3.statements()[0]->source, SeriesSource::RawArchive);
    // One point is drawn for each of the five seeded archive hours.
    ASSERT_EQ(step3.series(kFirstSeries)->count(), 5);
    EXPECT_EQ(step3.model().series(kFirstSeries).points.size(), 5);
    // Values times the pulse weight of the place.
    EXPECT_DOUBLE_EQ(step3.series(kFirstSeries)->at(4).y(), 5.0);
    EXPECT_TRUE(step3.series(kFirstSeries)->isVisible());
    EXPECT_FALSE(step3.series(kSecondSeries)->isVisible());
    EXPECT_TRUE(step3.title().startsWith(QStringLiteral("Ленина, д.10\n")));
    // 5 is 500 × 0.01, and the sum 15 is 1+2+3+4+5.
    EXPECT_EQ(pages->step3().findChild<QLabel*>(QStringLiteral("lValue"))->text(), QStringLiteral("Max: 5,000"));
    EXPECT_EQ(pages->step3().findChild<QLabel*>(QStringLiteral("lSum"))->text(), QStringLiteral("Sum: 15,000"));
    // "0 .. max": b = 2 × 3 = 6 is above the largest value 5.
    EXPECT_DOUBLE_EQ(step3.leftAxis()->max(), 6.0);
    // So far nothing has been shown to the operator.
    EXPECT_TRUE(shownBy(person).isEmpty()) << shownBy(person).join(u'|').toStdString();

    // The next day has no rows: the chart says so and stays empty.
    pages->shiftDates(1);
    EXPECT_EQ(step3.series(kFirstSeries)->count(), 0);
    // Exactly one message is shown, and it reports the missing data.
    ASSERT_EQ(shownBy(person).size(), 1);
    EXPECT_TRUE(shownBy(person)[0].contains(QStringLiteral("нет данных по анализируемому параметру")));
    EXPECT_EQ(pages->step3().findChild<QLabel*>(QStringLiteral("lValue"))->text(), QStringLiteral("Max: --"));
}

TEST_F(Pages, ChartScaleModesAndZoom)
{
    openHouse();
    pages->step2().valuesGrid()->selectRow(0);
    pages->step2().chooseValueRow(0);
    pages->stepShown(2, 1);
    Step3Page& step3 = pages->step3();
    // The host is shown and events are processed so that the chart has a laid-out plot area, which
    // zoomIn below uses.
    host3.resize(800, 600);
    host3.show();
    QCoreApplication::processEvents();
    // The first argument is the upper bound and the second the lower: "50" then "10" gives the
    // range 10 to 50.
    step3.chooseScale(QStringLiteral("50"), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(step3.leftAxis()->min(), 10.0);
    EXPECT_DOUBLE_EQ(step3.leftAxis()->max(), 50.0);
    // Un-zooming comes back to the operator's scale, not an automatic one.
    step3.zoomIn(QRectF(step3.chart()->plotArea().center(), QSizeF(10, 10)));
    step3.unzoom();
    EXPECT_DOUBLE_EQ(step3.leftAxis()->min(), 10.0);
    EXPECT_DOUBLE_EQ(step3.leftAxis()->max(), 50.0);

    step3.setDelta(true); // one series only: the check is undone
    EXPECT_FALSE(step3.model().deltaOn());
    step3.averageGaps(); // pulse meter: refused
    EXPECT_TRUE(shownBy(person).last().contains(QStringLiteral("КМ-5")));

    // "Толщина линий": the width the window stores as `lw`; an unreadable
    // answer counts as 1.
    step3.setLineWidth(QStringLiteral("3"));
    EXPECT_EQ(step3.lineWidth(), 3);
    EXPECT_EQ(step3.series(kFirstSeries)->pen().width(), 3);
    // The width reaches both the value series and the max-bound series.
    EXPECT_EQ(step3.series(kMaxBoundSeries)->pen().width(), 3);
    step3.setLineWidth(QStringLiteral("толще"));
    EXPECT_EQ(step3.lineWidth(), 1);
}

/// "Записать средний расход" on the water meter's five hours of 01.03.2024
/// (1 to 5 m³ after the pulse weight): 15 m³ over the day from 00:00.
class AverageReading : public Pages {
protected:
    // Builds the request from the water meter's first value row of 01.03.2024. That covers the
    // chart buffer from the selected place, the picker interval and the selection's meter type,
    // address and channel. flatBoxEnabled is set so that the menu item is offered.
    void SetUp() override
    {
        Pages::SetUp();
        openHouse();
        pages->step2().valuesGrid()->selectRow(0);
        pages->step2().chooseValueRow(0);
        pages->chartBuffer().fillFromSelection(pages->step2().selectedPlaceSources());
        request.interval = pages->step2().pickers().interval();
        request.meterType = selection.meterType;
        request.address = selection.address;
        request.channel = selection.channel;
        request.flatBoxEnabled = true;
    }

    // Writes a kind-4 (A = 4) reading for channel 1 with B = 0 and the given tariff in DAY_NIGHT.
    // The date is parsed as ISO, and the row is committed in its own transaction.
    void insertReading(int tariff, const char* date, double value)
    {
        fb::Transaction tr(database.attachment());
        fb::Statement st(tr, QStringLiteral("insert into COUNTER_ETALON (CHANNEL_ID, DAY_NIGHT, REC_DATE, R_VALUE, A, B) "
                                            "values (1, :d, :t, :v, 4, 0)"));
        st.setInt32(QStringLiteral("d"), tariff);
        st.setTimestamp(QStringLiteral("t"), QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate));
        st.setDouble(QStringLiteral("v"), value);
        st.execute();
        tr.commit();
    }

    /// Kind-4 readings of the water meter as "tariff value date" lines, newest first.
    QStringList readings()
    {
        QStringList out;
        fb::Transaction tr(database.attachment());
        fb::Statement st(tr, QStringLiteral("select DAY_NIGHT, R_VALUE, REC_DATE, B from COUNTER_ETALON "
                                            "where CHANNEL_ID = 1 and A = 4 order by REC_DATE desc, CE_ID desc"));
        st.execute();
        while (st.fetch())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(*st.getInt32(0))
                       .arg(*st.getDouble(1))
                       .arg(st.getDateTime(2)->date().toString(Qt::ISODate))
                       .arg(st.getInt32(3).value_or(-1));
        st.close();
        tr.commit();
        return out;
    }

    // The recorded reading carries the current date, so the expected lines are built from today.
    QString today() const { return QDate::currentDate().toString(Qt::ISODate); }

    ChartRequest request;
};

TEST_F(AverageReading, OfferedOnlyWithTheFlatBoxEnabled)
{
    Step3Page& step3 = pages->step3();
    QAction* item = step3.menuAction(QStringLiteral("Записать средний расход"));
    ASSERT_NE(item, nullptr);
    request.flatBoxEnabled = false;
    // draw is run again after each flag change, because the item's visibility follows the request
    // passed to draw.
    ASSERT_TRUE(step3.draw(request));
    EXPECT_FALSE(item->isVisible());
    request.flatBoxEnabled = true;
    ASSERT_TRUE(step3.draw(request));
    EXPECT_TRUE(item->isVisible());
}

TEST_F(AverageReading, InsertsThenOverwritesTheNewestOfItsTariff)
{
    Step3Page& step3 = pages->step3();
    ASSERT_TRUE(step3.draw(request));
    // This older reading for the day tariff is the one the second recording overwrites.
    insertReading(0, "2024-01-10T00:00:00", 7);

    // The night tariff has no reading yet: one is inserted.
    person.texts = {QStringLiteral("1")};
    EXPECT_TRUE(step3.recordAverageConsumption());
    // Tariff 1 gets a new row holding 15, the day's total, dated today with B = 0. The tariff-0
    // row from January is untouched.
    EXPECT_EQ(readings(), (QStringList{QStringLiteral("1 15 %1 0").arg(today()), QStringLiteral("0 7 2024-01-10 0")}));

    // The day tariff has two: only the newer one takes the average.
    insertReading(0, "2023-12-01T00:00:00", 3);
    // The surrounding spaces are accepted, and the answer is read as tariff 0.
    person.texts = {QStringLiteral(" 0 ")};
    EXPECT_TRUE(step3.recordAverageConsumption());
    // The newest tariff-0 row, from 2024-01-10, now holds 15 and today's date. The row from
    // 2023-12-01 keeps its 3.
    EXPECT_EQ(readings(), (QStringList{QStringLiteral("1 15 %1 0").arg(today()),
                                       QStringLiteral("0 15 %1 0").arg(today()),
                                       QStringLiteral("0 3 2023-12-01 0")}));
    EXPECT_TRUE(shownBy(person).isEmpty()) << shownBy(person).join(u'|').toStdString();
}

TEST_F(AverageReading, CancelBadTariffOrEmptyChartWriteNothing)
{
    Step3Page& step3 = pages->step3();
    ASSERT_TRUE(step3.draw(request));
    insertReading(0, "2024-01-10T00:00:00", 7);
    const QStringList before = readings();
    // The four answers are Cancel, an out-of-range tariff, a word and an empty string. Each one
    // must leave the readings as they were.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("2")),
          std::optional<QString>(QStringLiteral("ночной")), std::optional<QString>(QString())}) {
        person.texts = {answer};
        EXPECT_FALSE(step3.recordAverageConsumption());
        EXPECT_EQ(readings(), before);
    }
    // The three refused answers each produce one message, while Cancel stays silent.
    EXPECT_EQ(shownBy(person).size(), 3); // every answer but Cancel is refused aloud

    // A day without rows: no average, and a good reading is not replaced by 0.
    request.interval = {QDate(2024, 3, 2), QDate(2024, 3, 2)};
    // The return value of draw is not checked here. Only the refusal to record an average matters.
    step3.draw(request);
    person.texts = {QStringLiteral("0")};
    EXPECT_FALSE(step3.recordAverageConsumption());
    EXPECT_EQ(readings(), before);
}

TEST_F(Pages, DeletingValuesEndsWithoutWritingOnCancel)
{
    openHouse();
    Step2Page& step2 = pages->step2();
    step2.deleteSelectedValues(); // nothing selected
    ASSERT_EQ(shownBy(person).size(), 1);
    EXPECT_EQ(shownBy(person)[0], QStringLiteral("Необходимо указать удаляемые параметры."));

    step2.valuesGrid()->selectRow(0);
    // Refusing the first confirmation ends the delete, so the latest row survives.
    person.confirms = {false};
    step2.deleteSelectedValues();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from LASTRHV where CHANNEL_ID = 1")), 1);

    // OK, then "not the whole archive": the latest value and its hour go.
    step2.valuesGrid()->selectRow(0);
    person.confirms = {true, false};
    step2.deleteSelectedValues();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from LASTRHV where CHANNEL_ID = 1")), 0);
    // The five archive hours lose only the 05:00 row of the latest value, leaving 4.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from RASHOD2004 where CHANNEL_ID = 1")), 4);
    EXPECT_EQ(step2.valuesModel().rowCount(), 0);
}

TEST_F(Pages, ParameterArchiveWindowEditsTheRecordUnderTheCursor)
{
    openHouse();
    Step2Page& step2 = pages->step2();
    step2.valuesGrid()->selectRow(0);
    step2.chooseValueRow(0);
    // Cancelling the prompt means no window is opened.
    person.texts = {std::nullopt};
    EXPECT_EQ(step2.openParameterArchive(), nullptr); // Cancel

    person.texts = {QStringLiteral("1")};
    TTestForm* form = step2.openParameterArchive();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("TestForm"));
    // The window lists the five seeded archive hours.
    ASSERT_EQ(form->grid()->rowCount(), 5);

    form->grid()->setCurrentCell(1, 0); // 02:00
    form->valueEdit()->setText(QStringLiteral("7,5"));
    form->updateCurrent();
    // The value is multiplied by 10 because scalar reads an integer, so the comma decimal "7,5"
    // shows up as 75.
    EXPECT_EQ(scalar(QStringLiteral("select rashod_value * 10 from RASHOD2004 where CHANNEL_ID = 1 "
                                    "and REC_DATE = '2024-03-01 02:00'")), 75);

    form->valueEdit()->setText(QStringLiteral("7; drop table HOUSE"));
    // The stored 7.5 must stay unchanged.
    form->updateCurrent(); // not a number: nothing is written
    EXPECT_EQ(scalar(QStringLiteral("select rashod_value * 10 from RASHOD2004 where CHANNEL_ID = 1 "
                                    "and REC_DATE = '2024-03-01 02:00'")), 75);

    person.confirms = {false, false}; // "Вы уверены?" not OK: nothing happens
    form->deleteCurrent();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from RASHOD2004 where CHANNEL_ID = 1")), 5);
    person.confirms = {false, true}; // this parameter only
    form->deleteCurrent();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from RASHOD2004 where CHANNEL_ID = 1")), 4);
    // The test owns the window it opened and deletes it.
    delete form;

    // Current values are shown only: the archive record of the same hour
    // stays whatever the operator presses.
    const QList<ArchiveRecord> instant{{QDateTime(QDate(2024, 3, 1), QTime(3, 0)), 1.0}};
    // The last argument, true, builds a show-only window over the given record list. That is why
    // the value edit is disabled even though both confirmations are OK.
    TTestForm shown(dm, 1, 1, instant, person, nullptr, true);
    shown.grid()->setCurrentCell(0, 0);
    EXPECT_FALSE(shown.valueEdit()->isEnabled());
    person.confirms = {true, true};
    shown.deleteCurrent();
    shown.valueEdit()->setText(QStringLiteral("9"));
    shown.updateCurrent();
    // Still 4 archive rows, as left by the delete above.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from RASHOD2004 where CHANNEL_ID = 1")), 4);
}

TEST_F(Pages, HeatPointCommands)
{
    Step1Page& step1 = pages->step1();
    person.texts = {std::nullopt};
    // No heat point exists before the first add is accepted.
    step1.addHeatPoint(); // Cancel
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CTP")), 0);

    person.texts = {QStringLiteral("ЦТП-1 (Д-5)")};
    step1.addHeatPoint();
    // The answer is split at the parenthesis into NAME, which keeps the trailing space, and
    // DOGOVOR.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CTP where NAME = 'ЦТП-1 ' and DOGOVOR = 'Д-5'")), 1);
    QTreeWidget* points = step1.heatPointTree();
    ASSERT_EQ(points->topLevelItemCount(), 1);

    // Attaching to a heat-point node writes that point's ID_CTP into HOUSE.CTP_ID and adds a child
    // labelled "street d.number" without a comma.
    step1.attachHouse(points->topLevelItem(0), kHouse);
    const int point = scalar(QStringLiteral("select ID_CTP from CTP"));
    EXPECT_EQ(scalar(QStringLiteral("select CTP_ID from HOUSE where ID_HOUSE = 1")), point);
    ASSERT_EQ(points->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(points->topLevelItem(0)->child(0)->text(0), QStringLiteral("Ленина д.10"));

    // Rebuilt from the database the house carries the long label.
    pages->rebuildHeatPointTree();
    ASSERT_EQ(points->topLevelItemCount(), 1);
    EXPECT_EQ(points->topLevelItem(0)->text(0), QStringLiteral("ЦТП-1 (Д-5)"));
    ASSERT_EQ(points->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(points->topLevelItem(0)->child(0)->text(0), QStringLiteral("Ленина д.10"));

    // A drop on a house node attaches to that node's heat point.
    step1.attachHouse(points->topLevelItem(0)->child(0), 2);
    EXPECT_EQ(scalar(QStringLiteral("select CTP_ID from HOUSE where ID_HOUSE = 2")), point);

    person.texts = {std::nullopt};
    step1.setContractForAll(); // Cancel
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CTP where DOGOVOR = 'Д-5'")), 1);

    // Deleting the point removes its CTP row, sets CTP_ID back to 0 for both attached houses and
    // clears the tree.
    step1.deleteNode(points->topLevelItem(0));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CTP")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from HOUSE where CTP_ID = 0")), 2);
    EXPECT_EQ(points->topLevelItemCount(), 0);
}

} // namespace
} // namespace browser
