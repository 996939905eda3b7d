// An operator's walk through the real main window on a small demo
// installation: Step 1 with a house chosen; Step 2 for every kind of system
// the demo has and every archive kind it offers; Step 3 with a month's chart,
// its average line, bounds, the delta of two parameters and a zoom. At each
// stop the test checks what a person would look at. With ORVEL_SHOTS naming a
// folder, every stop is also saved there as a numbered picture of the window.
#include "../AppFixture.h"
#include "../HouseDatabase.h"

#include "browser/ui/GridModels.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step1Page.h"
#include "browser/ui/Step2Page.h"
#include "browser/ui/Step3Page.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "ui/testing/FakeOperator.h"
#include "fb/Transaction.h"
#include "sim/demo/DemoSite.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using browser::ValuesModel;

namespace {

constexpr int kHouse = 1;
constexpr int kDemoDays = 40;
/// The heat meter's hourly codes the charts use: flows G1 and G2, temperature T1.
constexpr int kFlow1 = 1;
constexpr int kFlow2 = 2;
constexpr int kSupplyTemperature = simdemo::kSupplyTemperatureCode;
/// The bounds the demo gives the supply temperature of its heat meters.
constexpr double kLowerBound = simdemo::kSupplyTemperatureMin;
constexpr double kUpperBound = simdemo::kSupplyTemperatureMax;

/// The demo installation of the walk, made once for all its tests: three
/// houses with 40 days of values (three-phase electricity meters, bounds on
/// the heat meters' supply temperature).
class DemoInstallation {
public:
    static const QString& path()
    {
        static DemoInstallation demo;
        return demo.m_path;
    }

private:
    DemoInstallation()
    {
        m_path = m_dir.filePath(QStringLiteral("demo.fdb"));
        db::testing::FreshCopy::copyTemplateTo(m_path);
        // The fill need not wait for every page write of a throwaway file.
        QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), m_path});
        fb::Attachment attachment = fb::Attachment::attach(m_path, fb::ConnectionParams{});
        simdemo::DemoOptions options;
        options.houses = 3;
        options.days = kDemoDays;
        simdemo::generateDemoSite(attachment, options);
        attachment.detach();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

/// The first row for which `matches` holds, or -1.
template <class Row, class Predicate>
int indexWhere(const QList<Row>& rows, Predicate matches)
{
    const auto it = std::find_if(rows.begin(), rows.end(), matches);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

QString cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

} // namespace

class Walk : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        const QString demo = DemoInstallation::path();
        dm.setSettingsSource([demo] { return apptest::connectionTo(demo); });
        window = makeWindow();
        window->setDataModule(&dm);
        window->show();
        ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
        // Whatever the pages would have shown in a box; the walk expects none.
        pages().setPerson(person);
        shots = qEnvironmentVariable("ORVEL_SHOTS");
        if (!shots.isEmpty())
            QDir().mkpath(shots);
    }

    void TearDown() override
    {
        EXPECT_TRUE(person.calls.isEmpty()) << person.calls.first().text.toStdString();
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
        window.reset();
        dm.setPerson(nullptr);
        dm.Disconnect();
        AppFixture::TearDown();
    }

    browser::BrowserPages& pages() const { return *window->browserPages(); }
    browser::Step2Page& step2() const { return pages().step2(); }
    browser::Step3Page& step3() const { return pages().step3(); }

    QPushButton* button(const char* name) const
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    /// Saves the window as the next numbered picture when ORVEL_SHOTS is set.
    void shot(const QString& name)
    {
        // Layout requests travel up to the window one posted event at a time.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (shots.isEmpty())
            return;
        const QString file = QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(++shotNumber, 2, 10, QChar(u'0')).arg(name));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
    }

    void clickHouse()
    {
        QTreeWidget* tree = pages().step1().houseTree();
        QTreeWidgetItem* house = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->parent() && (*it)->data(0, Qt::UserRole).toInt() == kHouse)
                house = *it;
        ASSERT_NE(house, nullptr);
        tree->scrollToItem(house);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(house).center());
        ASSERT_EQ(window->selectedHouse(), kHouse);
    }

    void next()
    {
        const int step = window->currentStep();
        QTest::mouseClick(button("btNext"), Qt::LeftButton);
        ASSERT_EQ(window->currentStep(), step + 1) << m_messages.join('\n').toStdString();
    }

    void back()
    {
        const int step = window->currentStep();
        QTest::mouseClick(button("btBack"), Qt::LeftButton);
        ASSERT_EQ(window->currentStep(), step - 1);
    }

    /// A click on a row of a grid, scrolled into view first.
    static void clickRow(QTableView* grid, int row, int column)
    {
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    }

    /// The flat box item whose text is `text` or ends with "(" + text + ")".
    int flatItem(const QString& text) const
    {
        QComboBox* box = step2().flatBox();
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i) == text || box->itemText(i).endsWith(u'(' + text + u')'))
                return i;
        return -1;
    }

    int valueRowOfCode(int code) const
    {
        return indexWhere(step2().valuesModel().rows(), [code](const browser::ValueRow& r) { return r.code == code; });
    }

    int systemRowOfMeter(int meterType) const
    {
        return indexWhere(step2().systemsModel().rows(),
                          [meterType](const browser::SystemRow& r) { return r.meterType == meterType; });
    }

    /// Every row of the values grid has its name, value and time.
    void expectReadableValues(const QString& where) const
    {
        const ValuesModel& values = step2().valuesModel();
        ASSERT_GT(values.rowCount(), 0) << where.toStdString();
        for (int r = 0; r < values.rowCount(); ++r) {
            for (int column : {ValuesModel::kName, ValuesModel::kValue, ValuesModel::kTime})
                EXPECT_FALSE(cell(values, r, column).trimmed().isEmpty())
                    << where.toStdString() << " row " << r << " column " << column;
        }
    }

    /// Both pickers as the operator sets them.
    void setInterval(const QDate& from, const QDate& to)
    {
        window->findChild<QDateEdit*>(QStringLiteral("DTP1"))->setDate(from);
        window->findChild<QDateEdit*>(QStringLiteral("DTP2"))->setDate(to);
        ASSERT_EQ(window->quickMode().dateFrom, from);
        ASSERT_EQ(window->quickMode().dateTo, to);
    }

    /// A chart is drawn: a title, points and, for a single series (two
    /// drawn side by side have none), statistics.
    void expectChart(int series) const
    {
        EXPECT_FALSE(step3().title().startsWith(QStringLiteral("Параметры выборки не заданы")));
        EXPECT_TRUE(step3().title().startsWith(window->quickMode().address + u'\n'))
            << step3().title().toStdString();
        EXPECT_TRUE(step3().series(series)->isVisible());
        EXPECT_GE(step3().series(series)->count(), 28);
        const QString max = step3().findChild<QLabel*>(QStringLiteral("lValue"))->text();
        EXPECT_EQ(max.endsWith(QStringLiteral("--")), series == browser::kSecondSeries) << max.toStdString();
    }

    QAction* chartItem(const char* text) const
    {
        QAction* item = step3().menuAction(QString::fromUtf8(text));
        EXPECT_NE(item, nullptr) << text;
        return item;
    }

    app::Tdm dm;
    std::unique_ptr<app::TOrvelBaseWindow> window;
    ui::testing::FakeOperator person;
    QString shots;
    static inline int shotNumber = 0; // numbered on through both tests
};

TEST_F(Walk, Step2ShowsEveryKindOfSystemInEveryArchiveKind)
{
    // Step 1: the address tree with the house chosen.
    QTreeWidget* tree = pages().step1().houseTree();
    EXPECT_GE(tree->topLevelItemCount(), 2);
    clickHouse();
    EXPECT_FALSE(window->addressText().isEmpty());
    shot(QStringLiteral("step1-house"));

    next();
    const QString address = window->quickMode().address;
    EXPECT_EQ(step2().findChild<QLabel*>(QStringLiteral("lHouse"))->text(), address);
    EXPECT_GT(step2().flatBox()->count(), 1);

    // The house itself, an apartment with its water meters, and the common
    // areas' pulse electricity meter.
    QSet<int> metersSeen;
    const char* const kindNames[] = {"now", "hour", "day", "month"};
    for (const QString& flat : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2001")}) {
        const int item = flatItem(flat);
        ASSERT_GE(item, 0) << flat.toStdString();
        step2().chooseFlat(item);
        const browser::SystemsModel& systems = step2().systemsModel();
        ASSERT_GT(systems.rowCount(), 0) << flat.toStdString();
        for (int row = 0; row < systems.rowCount(); ++row) {
            clickRow(step2().systemsGrid(), row, 2);
            ASSERT_EQ(step2().currentSystemRow(), row);
            const browser::SystemRow& system = systems.rows().at(row);
            metersSeen.insert(system.meterType);
            for (int column : {2, 3, 4, 5})
                EXPECT_FALSE(cell(systems, row, column).trimmed().isEmpty()) << "flat " << flat.toStdString();
            const auto& enabled = step2().archiveKindsEnabled();
            ASSERT_TRUE(enabled[0] || enabled[1] || enabled[2] || enabled[3]);
            for (int kind = 0; kind < 4; ++kind) {
                if (!enabled[kind])
                    continue;
                QToolButton* b = step2().findChild<QToolButton*>(
                    QString::fromLatin1(kind == 0 ? "sbNow" : kind == 1 ? "sbHour" : kind == 2 ? "sbDays" : "sbMonth"));
                QTest::mouseClick(b, Qt::LeftButton);
                ASSERT_EQ(window->quickMode().archiveKind, kind);
                const QString where = QStringLiteral("flat %1 %2 %3").arg(flat, system.meterName, QString::fromLatin1(kindNames[kind]));
                expectReadableValues(where);
                // A three-phase meter's current values bring the phase diagrams.
                if (system.meterType == 1015 && kind == 0) {
                    EXPECT_TRUE(step2().phaseDiagramsShown());
                    EXPECT_TRUE(step2().findChild<QLabel*>(QStringLiteral("lblEleInfo"))->text().startsWith(
                        QStringLiteral("Кмощн. = ")));
                }
                shot(QStringLiteral("step2-flat%1-type%2-%3").arg(flat).arg(system.meterType).arg(QString::fromLatin1(kindNames[kind])));
            }
        }
    }
    // Heat meter, three-phase electricity meter, outdoor sensor, Modbus
    // controller, the two pulse water meters and the pulse electricity meter.
    for (int type : {1001, 1015, 1100, 1201, 1, 2, 10})
        EXPECT_TRUE(metersSeen.contains(type)) << type;
}

TEST_F(Walk, Step3ChartsAMonthWithAverageBoundsDeltaAndZoom)
{
    clickHouse();
    next();
    const int heat = systemRowOfMeter(1001);
    ASSERT_GE(heat, 0);
    clickRow(step2().systemsGrid(), heat, 2);
    QTest::mouseClick(step2().findChild<QToolButton*>(QStringLiteral("sbHour")), Qt::LeftButton);

    // A month of the supply temperature, which has bounds.
    const int temperature = valueRowOfCode(kSupplyTemperature);
    ASSERT_GE(temperature, 0);
    clickRow(step2().valuesGrid(), temperature, ValuesModel::kName);
    const QDate lastDay = QDate::currentDate().addDays(-1);
    setInterval(lastDay.addDays(-29), lastDay);
    shot(QStringLiteral("step2-month-chosen"));
    next();
    expectChart(browser::kFirstSeries);
    // One series: the bounds are drawn at once, at every point of the series.
    EXPECT_TRUE(chartItem("Границы")->isChecked());
    for (int bound : {browser::kMinBoundSeries, browser::kMaxBoundSeries}) {
        EXPECT_TRUE(step3().series(bound)->isVisible());
        EXPECT_EQ(step3().series(bound)->count(), step3().series(browser::kFirstSeries)->count());
    }
    EXPECT_DOUBLE_EQ(step3().series(browser::kMinBoundSeries)->at(0).y(), kLowerBound);
    EXPECT_DOUBLE_EQ(step3().series(browser::kMaxBoundSeries)->at(0).y(), kUpperBound);
    shot(QStringLiteral("step3-month-bounds"));

    chartItem("Среднее значение")->trigger();
    EXPECT_TRUE(step3().series(browser::kAverageSeries)->isVisible());
    ASSERT_EQ(step3().series(browser::kAverageSeries)->count(), 2);
    shot(QStringLiteral("step3-month-average"));

    // Zoom into the middle of the plot and back to the operator's scale.
    chartItem("Разрешить Zoom")->trigger();
    const double fullMin = step3().leftAxis()->min();
    const double fullMax = step3().leftAxis()->max();
    const QDateTime fullFrom = step3().bottomAxis()->min();
    const QDateTime fullTo = step3().bottomAxis()->max();
    const QRectF plot = step3().chart()->plotArea();
    step3().zoomIn(QRectF(plot.center() - QPointF(plot.width() / 6, plot.height() / 6),
                          QSizeF(plot.width() / 3, plot.height() / 3)));
    EXPECT_GT(step3().bottomAxis()->min(), fullFrom);
    EXPECT_LT(step3().bottomAxis()->max(), fullTo);
    shot(QStringLiteral("step3-month-zoomed"));
    step3().unzoom();
    EXPECT_EQ(step3().bottomAxis()->min(), fullFrom);
    EXPECT_EQ(step3().bottomAxis()->max(), fullTo);
    EXPECT_DOUBLE_EQ(step3().leftAxis()->min(), fullMin);
    EXPECT_DOUBLE_EQ(step3().leftAxis()->max(), fullMax);
    shot(QStringLiteral("step3-month-unzoomed"));

    // Two flows in the chart buffer through the values grid's menu, then
    // their difference.
    back();
    QAction* add = window->findChild<QAction*>(QStringLiteral("miAddChart"));
    ASSERT_NE(add, nullptr);
    for (int code : {kFlow1, kFlow2}) {
        const int row = valueRowOfCode(code);
        ASSERT_GE(row, 0) << code;
        clickRow(step2().valuesGrid(), row, ValuesModel::kName);
        add->trigger();
    }
    EXPECT_TRUE(pages().chartBuffer().hasTwo());
    setInterval(lastDay.addDays(-29), lastDay);
    next();
    expectChart(browser::kSecondSeries);
    EXPECT_TRUE(step3().series(browser::kFirstSeries)->isVisible());
    shot(QStringLiteral("step3-two-flows"));
    ASSERT_TRUE(chartItem("Дельта")->isEnabled());
    chartItem("Дельта")->trigger();
    EXPECT_TRUE(step3().model().deltaOn());
    EXPECT_FALSE(step3().series(browser::kFirstSeries)->isVisible());
    EXPECT_TRUE(step3().series(browser::kDeltaSeries)->isVisible());
    EXPECT_EQ(step3().series(browser::kDeltaSeries)->count(), step3().series(browser::kFirstSeries)->count());
    EXPECT_TRUE(step3().title().contains(QStringLiteral(" - "))) << step3().title().toStdString();
    EXPECT_FALSE(step3().findChild<QLabel*>(QStringLiteral("lSr"))->text().endsWith(QStringLiteral("--")));
    shot(QStringLiteral("step3-delta"));
}
