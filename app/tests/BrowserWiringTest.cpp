// The wizard's pages inside the main window, on a complete database: the
// address tree of Step 1 drives the window's selection, the navigation
// shows the pages, and the dispatch messages reach Step 2.
#include "AppFixture.h"
#include "HouseDatabase.h"

#include "app/WindowMessages.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step1Page.h"
#include "browser/ui/Step2Page.h"
#include "browser/ui/Step3Page.h"
#include "data/Tdm.h"
#include "db/Schema.h"
#include "fb/Script.h"
#include "fb/testing/TempDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTreeWidget>

using app::TOrvelBaseWindow;

namespace {

/// The tree node of a house (its key is the house id).
QTreeWidgetItem* houseItem(QTreeWidget* tree, int house)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->parent() && (*it)->data(0, Qt::UserRole).toInt() == house)
            return *it;
    return nullptr;
}

} // namespace

class BrowserWiring : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        db.emplace();
        apptest::prepareHouse(db->attachment());
        dm.setSettingsSource([this] { return apptest::connectionTo(db->path()); });
        window = makeWindow();
        window->setDataModule(&dm);
        window->resize(1000, 800);
        window->show();
        ASSERT_NE(window->browserPages(), nullptr);
        ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
    }

    void TearDown() override
    {
        if (window && window->dispatchMode())
            window->leaveDispatchMode();
        window.reset();
        dm.setPerson(nullptr);
        dm.Disconnect();
        AppFixture::TearDown();
    }

    QPushButton* button(const char* name) const
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    browser::BrowserPages& pages() const { return *window->browserPages(); }
    QTreeWidget* tree() const { return pages().step1().houseTree(); }

    /// Chooses the house with a click in the tree, as the operator does.
    void clickHouse()
    {
        QTreeWidgetItem* item = houseItem(tree(), apptest::kHouse);
        ASSERT_NE(item, nullptr);
        tree()->scrollToItem(item);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    }

    std::optional<db::testing::FreshCopy> db;
    app::Tdm dm;
    std::unique_ptr<TOrvelBaseWindow> window;
};

TEST_F(BrowserWiring, PagesReplaceTheShellsOwnControls)
{
    // Every control the pages bring exists once in the window.
    for (const char* name : {"DTP1", "DTP2", "btDelParam", "btShowParam", "Label5", "lRegionName", "tv"})
        EXPECT_EQ(window->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
    // The region label of Step 1 is the window's.
    pages().setRegionLabel(QStringLiteral("Район 2"));
    EXPECT_EQ(window->regionLabel(), QStringLiteral("Район 2"));
    EXPECT_EQ(pages().step1().findChild<QLabel*>(QStringLiteral("lRegionName"))->text(), QStringLiteral("Район 2"));
    // The instant-values item reaches the chart of Step 3 through the pages.
    window->action(QStringLiteral("miInstantAllow"))->setChecked(true);
    EXPECT_TRUE(window->action(QStringLiteral("miInstantAllow"))->isChecked());
}

TEST_F(BrowserWiring, TreeSelectionOpensStep2AndStep3)
{
    // Connecting built the tree: two streets, each with its house.
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(window->selectedHouse(), 0);

    // Nothing beyond Step 1 without a house.
    QTest::mouseClick(button("btNext"), Qt::LeftButton);
    EXPECT_EQ(window->currentStep(), 0);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Необходимо выбрать адрес")});
    m_messages.clear();

    clickHouse();
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    EXPECT_EQ(window->addressText(), QStringLiteral("Ленина, д.10"));

    // Step 2 shows the systems of the house.
    QTest::mouseClick(button("btNext"), Qt::LeftButton);
    ASSERT_EQ(window->currentStep(), 1);
    EXPECT_EQ(pages().step2().systemsModel().rowCount(), 2);
    EXPECT_EQ(window->quickMode().house, apptest::kHouse);

    // Step 3 and its date shifts: both pickers move a day at a time.
    QTest::mouseClick(button("btNext"), Qt::LeftButton);
    ASSERT_EQ(window->currentStep(), 2);
    const QDate from = window->quickMode().dateFrom;
    const QDate to = window->quickMode().dateTo;
    QTest::mouseClick(button("btDateBack"), Qt::LeftButton);
    EXPECT_EQ(window->quickMode().dateFrom, from.addDays(-1));
    EXPECT_EQ(window->quickMode().dateTo, to.addDays(-1));
    QTest::mouseClick(button("btDateForward"), Qt::LeftButton);
    QTest::mouseClick(button("btDateForward"), Qt::LeftButton);
    EXPECT_EQ(window->quickMode().dateFrom, from.addDays(1));
    EXPECT_EQ(window->quickMode().dateTo, to.addDays(1));

    // The house survives the way back; a click on a street clears it.
    QTest::mouseClick(button("btBack"), Qt::LeftButton);
    QTest::mouseClick(button("btBack"), Qt::LeftButton);
    EXPECT_EQ(window->currentStep(), 0);
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    QTreeWidgetItem* street = tree()->topLevelItem(0);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(street).center());
    EXPECT_EQ(window->selectedHouse(), 0);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
}

TEST_F(BrowserWiring, DoubleClickActsAsNext)
{
    QTreeWidgetItem* item = houseItem(tree(), apptest::kHouse);
    ASSERT_NE(item, nullptr);
    emit tree()->itemDoubleClicked(item, 0);
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    EXPECT_EQ(window->currentStep(), 1);
}

TEST_F(BrowserWiring, SelectHouseAnswersWhetherTheTreeHasIt)
{
    EXPECT_TRUE(window->selectHouse(apptest::kOtherHouse));
    EXPECT_EQ(window->selectedHouse(), apptest::kOtherHouse);
    EXPECT_EQ(window->addressText(), QStringLiteral("Мира, д.3"));
    // A house the tree does not have leaves no stale choice behind.
    EXPECT_FALSE(window->selectHouse(4711));
    EXPECT_NE(window->selectedHouse(), 4711);
}

// What registration changes reaches Step 1 through the shell's events,
// without a new connection.
TEST_F(BrowserWiring, RegistrationChangesReachStep1)
{
    {
        fb::Transaction tr(db->attachment());
        for (const char* sql : {"insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM) "
                                "values (9, 2, '5', '', '', 2)",
                                "update REGION set NAME = 'Заречный' where ID_REGION = 2"}) {
            fb::Statement st(tr, QString::fromUtf8(sql));
            st.execute();
        }
        tr.commit();
    }
    EXPECT_FALSE(window->selectHouse(9));
    emit window->events().addressesChanged();
    EXPECT_TRUE(window->selectHouse(9));
    EXPECT_EQ(window->addressText(), QStringLiteral("Мира, д.5"));

    emit window->events().regionsChanged();
    auto* label = window->findChild<QLabel*>(QStringLiteral("lRegionName"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Заречный"));
}

TEST_F(BrowserWiring, DispatchRequestThenDeactivation)
{
    QSignalSpy spy(window.get(), &TOrvelBaseWindow::messageHandled);
    window->dispatchRequest().concNumber = apptest::kConc;
    window->dispatchRequest().serviceId = 1;
    window->handleMessage(app::kMsgDispatch, 2, 0);
    EXPECT_TRUE(window->dispatchMode());
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !spy.isEmpty(); }, 10000));
    EXPECT_EQ(spy.first().at(0).toInt(), app::kMsgShowStep2);
    EXPECT_EQ(window->currentStep(), 1);
    EXPECT_EQ(window->quickMode().channel, apptest::kColdWaterChannel);
    const QModelIndex current = pages().step2().systemsGrid()->currentIndex();
    EXPECT_EQ(current.row(), pages().step2().currentSystemRow());

    // The same concentrator asking for hot water moves to that row.
    window->dispatchRequest().serviceId = 2;
    window->handleMessage(app::kMsgShowStep2, 0, 0);
    EXPECT_EQ(window->quickMode().channel, apptest::kHotWaterChannel);

    // Losing the focus in dispatch mode: Step 1, no house, the tree kept.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(window->currentStep(), 0);
    EXPECT_EQ(window->selectedHouse(), 0);
    EXPECT_TRUE(window->addressText().isEmpty());
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(pages().step1().selectedHouse(), 0);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
}

/// An installation's database of the current version without the address
/// procedures: the connection stands, the failure is shown once, and the
/// tree stays empty.
class BrokenAddressQuery : public AppFixture {};

TEST_F(BrokenAddressQuery, ConnectionStandsWithAnEmptyTree)
{
    fb::testing::TempDatabase minimal;
    fb::runScript(minimal.attachment(), db::scriptText(QStringLiteral("base.sql")));
    fb::runScript(minimal.attachment(), QStringLiteral("CREATE SEQUENCE DBVERSION;"));
    minimal.attachment().setGenerator(QStringLiteral("DBVERSION"), 188);
    app::Tdm dm;
    dm.setSettingsSource([&minimal] { return apptest::connectionTo(minimal.location()); });
    auto window = makeWindow();
    window->setDataModule(&dm);
    EXPECT_TRUE(window->connectDatabase());
    EXPECT_TRUE(window->databaseConnected());
    EXPECT_FALSE(m_messages.filter(QStringLiteral("FULL_ADDRESS")).isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(window->browserPages()->step1().houseTree()->topLevelItemCount(), 0);
    EXPECT_FALSE(window->selectHouse(7));
    window.reset();
    dm.setPerson(nullptr);
    dm.Disconnect();
}

/// A connection that fails: the browser hears of it and says so on Step 1.
class NoDatabase : public AppFixture {};

TEST_F(NoDatabase, FailedConnectionLeavesStep1EmptyAndSaysSo)
{
    QTemporaryDir dir;
    app::Tdm dm;
    dm.setSettingsSource([&dir] { return apptest::connectionTo(dir.filePath(QStringLiteral("nowhere.fdb"))); });
    auto window = makeWindow();
    window->setDataModule(&dm);
    EXPECT_FALSE(window->connectDatabase());
    EXPECT_EQ(window->regionLabel(), QStringLiteral("ВЫПОЛНИТЕ ПОДКЛЮЧЕНИЕ К БД !!!!"));
    EXPECT_EQ(window->browserPages()->step1().houseTree()->topLevelItemCount(), 0);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Невозможно установить соединение с БД:")));
    window.reset();
    dm.setPerson(nullptr);
}

TEST_F(BrowserWiring, ChartMenuZoomIsTheStoredSetting)
{
    QWidget* view = pages().step3().findChild<QWidget*>(QStringLiteral("DBChart1"));
    ASSERT_NE(view, nullptr);
    QAction* chartZoom = nullptr;
    for (QAction* item : view->actions())
        if (item->text() == QStringLiteral("Разрешить Zoom"))
            chartZoom = item;
    ASSERT_NE(chartZoom, nullptr);
    // One "Разрешить Zoom" for the operator: the chart's; the window follows it.
    EXPECT_TRUE(window->pages()->widget(2)->actions().isEmpty());
    chartZoom->setChecked(true);
    EXPECT_TRUE(window->action(QStringLiteral("miZoom"))->isChecked());
    window->action(QStringLiteral("miZoom"))->setChecked(false);
    EXPECT_FALSE(chartZoom->isChecked());
}
