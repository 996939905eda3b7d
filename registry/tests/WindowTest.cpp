// The registration window offscreen on a complete database, opened from
// the main menu as the workstation does, locked and unlocked.
#include "registry/RegistrationWindow.h"
#include "registry/RegistryFeature.h"

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "selection/QuickModeRecord.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"
#include "ui/testing/FakeOperator.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace registry {
namespace {

using Kind = ui::testing::FakeOperator::Kind;

/// The main window as the feature sees it.
class TestShell : public ui::Shell {
public:
    // The data module is held by reference and must outlive the shell; TearDown resets the shell
    // before disconnecting for that reason.
    explicit TestShell(app::Tdm& dm)
        : m_dm(dm), m_menu(*m_window.menuBar())
    {
    }
    QWidget* mainWindow() override { return &m_window; }
    ui::MainMenu& menu() override { return m_menu; }
    ui::ShellEvents& events() override { return m_events; }
    // Every message, error and confirmation the window raises goes to the fake operator, which
    // records the texts and answers confirmations from its queued list.
    ui::Operator& person() override { return operatorAtDesk; }
    app::Tdm* dataModule() const override { return &m_dm; }
    browser::QuickModeRecord& selection() override { return m_selection; }
    QWidget* pageHost(int) override { return &m_window; }
    bool isConnected() const override { return m_dm.isConnected(); }
    // Public flag that tests set directly to simulate an unlocked workstation.
    bool isUnlocked() const override { return unlocked; }
    int databaseVersion() const override { return m_dm.dbVersion(); }
    bool unattended() const override { return false; }
    bool hasCommandLineParameters() const override { return false; }
    bool showStep(int) override { return true; }
    void setStatusText(const QString&) override {}
    void waitShow(const QString&) override {}
    void waitHide() override {}
    void showTextFile(const QString&) override {}
    void markDisconnected() override {}
    bool reconnect() override { return true; }
    void setDatabaseVersion(int) override {}
    void showVersionStatus() override {}
    // Counts end requests instead of quitting, so a test can check whether cancelling ends the
    // program.
    void endProgram() override { ++endings; }

    ui::testing::FakeOperator operatorAtDesk;
    bool unlocked = false;
    int endings = 0;

private:
    app::Tdm& m_dm;
    // Declared before m_menu so the window exists when the menu is built on its menu bar; swapping
    // the two would build the menu on an unconstructed window.
    QMainWindow m_window;
    ui::MainMenu m_menu;
    ui::ShellEvents m_events;
    browser::QuickModeRecord m_selection;
};

class RegistrationWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own fresh database copy, so the seed rows and a test's writes never
        // reach another test.
        database = std::make_unique<db::testing::FreshCopy>();
        // Seed rows: houses 1 and 2 on one street, device type 5, concentrator 905 on house 1 with
        // channel 51 on flat 12. The tests depend on these ids: 905 is taken, 906 is free, and
        // house 2 is the move target. DEVICE uses update or insert so row 5 is written whether or
        // not the copy already holds it.
        for (const char* sql : {
                 "insert into STREET (ID_STREET, REGION_ID, NAME) values (1, 2, 'Ленина')",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, DN, TOTAL_PEOPLE) values (1, 1, '5', 2, 120)",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER) values (2, 1, '7')",
                 "update or insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (5, 'СВ-15', 100, 8) "
                 "matching (ID_DEVICE)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (905, 2, 1)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (51, 905, 1, 5, 1, '777', 12, 0)",
             }) {
            // Each statement gets its own committed transaction. The inner scope ends the
            // statement before the commit.
            fb::Transaction tr(database->attachment());
            {
                fb::Statement st(tr, QString::fromUtf8(sql));
                st.execute();
            }
            tr.commit();
        }
        app::TdmSettings settings;
        settings.databaseName = database->path();
        settings.user = QStringLiteral("SYSDBA");
        // The data module reads its settings through this callback, so it connects to the copy's
        // path.
        dm.setSettingsSource([settings] { return settings; });
        // Connect returns 0 on success; a failure stops SetUp before the shell is built.
        ASSERT_EQ(dm.Connect(), 0);
        shell = std::make_unique<TestShell>(dm);
        // The feature is expected to claim the miRegistration menu item, which the first test
        // asserts; finishInstallation then routes menu messages to the fake operator.
        install(*shell);
        shell->menu().finishInstallation([this](const QString& text) { shell->operatorAtDesk.message(text); });
    }

    void TearDown() override
    {
        shell.reset();
        dm.Disconnect();
    }

    QString one(const QString& sql)
    {
        fb::Transaction tr(database->attachment());
        fb::Statement st(tr, sql);
        const auto rows = st.fetchAll();
        return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
    }

    /// Runs `work` on the registration window once the menu item opened it.
    void openWith(const std::function<void(RegistrationWindow&)>& work)
    {
        // The menu item opens the window modally, so trigger() blocks. The zero-delay timer runs
        // the work inside that modal loop, where the window is the active modal widget.
        QTimer::singleShot(0, [work] {
            auto* window = qobject_cast<RegistrationWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            work(*window);
            // Rejecting a window the work left open lets trigger() return; otherwise the test
            // would hang in the modal loop.
            if (window->isVisible())
                window->reject();
        });
        shell->menu().item(QStringLiteral("miRegistration"))->trigger();
    }

    std::unique_ptr<db::testing::FreshCopy> database;
    app::Tdm dm;
    std::unique_ptr<TestShell> shell;
};

TEST_F(RegistrationWindowTest, LockedTheSettingsMenuIsClosedUnlockedTheWindowRegistersAndStepOneRereads)
{
    ui::MainMenu& menu = shell->menu();
    ASSERT_TRUE(menu.isTaken(QStringLiteral("miRegistration")));
    // While locked, the settings menu is disabled; unlocking enables it again.
    menu.setUnlocked(false);
    EXPECT_FALSE(menu.item(QStringLiteral("mSettings"))->isEnabled());
    menu.setUnlocked(true);
    ASSERT_TRUE(menu.item(QStringLiteral("mSettings"))->isEnabled());

    QSignalSpy reread(&shell->events(), &ui::ShellEvents::addressesChanged);
    // One queued yes answers the confirmation that ok() asks before writing to the database.
    shell->operatorAtDesk.confirms = {true};
    openWith([](RegistrationWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Внесение изменений в Базу Данных"));
        ASSERT_EQ(w.model().rowCount(), 1);
        // A new device on house 2: a ZUV-16 numbered by "+".
        ASSERT_TRUE(w.selectNode({NodeKind::House, 2}));
        w.deviceNumber()->setText(QStringLiteral("905"));
        w.meterType()->setCurrentIndex(w.meterType()->findData(0));
        // Rejected because 905 is already in the database; the error text is checked after the
        // window closes.
        w.addDevice();  // 905 is taken
        w.deviceNumber()->setText(QStringLiteral("906"));
        w.addDevice();
        EXPECT_EQ(w.currentNode(), (NodeRef{NodeKind::Device, 906}));
        w.channelInput()->setValue(1);
        w.service()->setCurrentIndex(0);
        w.pulseType()->setCurrentIndex(w.pulseType()->findData(5));
        w.flat()->setValue(3);
        w.addChannel();
        ASSERT_TRUE(w.currentNode());
        EXPECT_EQ(w.currentNode()->kind, NodeKind::Channel);
        // The expected labels show flat 3 on both the new channel and its parent device 906.
        EXPECT_EQ(w.model().itemFromIndex(w.tree().currentIndex())->text(), QStringLiteral("1. ХВС Пр.[кв.3]"));
        EXPECT_EQ(w.model().itemFromIndex(w.tree().currentIndex().parent())->text(), QStringLiteral("906 [кв.3]"));
        w.ok();
    });
    EXPECT_EQ(shell->operatorAtDesk.textsOf(Kind::Error),
              QStringList{QStringLiteral("Концентратор 905 уже зарегистрирован в БД")});
    EXPECT_EQ(shell->operatorAtDesk.textsOf(Kind::Confirm), QStringList{QStringLiteral("Внести изменения в БД?")});
    // Saving emits addressesChanged once and does not end the program.
    EXPECT_EQ(reread.count(), 1);
    EXPECT_EQ(shell->endings, 0);
    EXPECT_EQ(one("select HOUSE_ID from CONC where ID_CONC = 906"), "2");
    EXPECT_EQ(one("select MODEL_ID from CONC where ID_CONC = 906"), "2");
    EXPECT_EQ(one("select UIN from CHANNEL where CONC_ID = 906"), "");
}

TEST_F(RegistrationWindowTest, DraggingMovesAndCancelEndsTheProgram)
{
    shell->unlocked = true;
    shell->menu().setUnlocked(true);
    QSignalSpy reread(&shell->events(), &ui::ShellEvents::addressesChanged);
    shell->operatorAtDesk.confirms = {true};
    openWith([](RegistrationWindow& w) {
        ASSERT_TRUE(w.selectNode({NodeKind::Device, 905}));
        const QModelIndex device = w.tree().currentIndex();
        ASSERT_TRUE(w.selectNode({NodeKind::House, 2}));
        const QModelIndex house = w.tree().currentIndex();
        w.tree().setCurrentIndex(device);
        // Simulates dragging device 905 onto house 2. The queued yes confirms the move, and its
        // text is checked after the window closes.
        w.tree().dropped(device, house);
        ASSERT_TRUE(w.currentNode());
        EXPECT_EQ(*w.currentNode(), (NodeRef{NodeKind::Device, 905}));
        EXPECT_EQ(w.model().itemFromIndex(w.tree().currentIndex().parent())->data(RegistrationWindow::IdRole), 2);
        // The IP check box takes the next free IP number for an empty field.
        w.deviceNumber()->clear();
        w.ipConnection()->click();
        EXPECT_EQ(w.deviceNumber()->text(), QStringLiteral("906"));
        EXPECT_TRUE(w.ipAddress()->isEnabled());
        // Cancel tells the operator the changes will be undone and asks for a restart. The checks
        // below show the move already stored and endProgram called once.
        w.cancel();
    });
    EXPECT_EQ(shell->operatorAtDesk.textsOf(Kind::Confirm).first(),
              QStringLiteral("Выполнить перенос концентратора 905 [кв.12]\r\nИз [ д.5 ]\r\nВ  [ д.7 ]"));
    EXPECT_EQ(shell->operatorAtDesk.textsOf(Kind::Message).last(),
              QStringLiteral("Все изменения будут отменены.\r\nНеобходимо перезапустить программу!"));
    // The confirmed move is in the database even though the window was cancelled.
    EXPECT_EQ(one("select HOUSE_ID from CONC where ID_CONC = 905"), "2");
    EXPECT_EQ(reread.count(), 1);
    EXPECT_EQ(shell->endings, 1);
}

} // namespace
} // namespace registry
