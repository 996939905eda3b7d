// The channel commands inside the main window: the administrator lock and
// what it opens, the values-grid menu writing into COMMANDS, the follow-up
// ending on message 2825, the searches of "Дополнительно" — and, under a
// session bus with the loopback server, the whole round trip with the
// polling service's stand-in running as a separate process.
#include "AppFixture.h"
#include "HouseDatabase.h"

#include "app/AdminLock.h"
#include "app/WindowMessages.h"
#include "browser/ui/ChannelCommands.h"
#include "browser/ui/PageQueries.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step2Page.h"
#include "data/Tdm.h"
#include "db/Schema.h"
#include "fb/testing/TempDatabase.h"
#include "platform/Cp1251.h"
#include "ui/testing/FakeOperator.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <deque>

using app::AdminLock;
using app::TOrvelBaseWindow;

namespace {

/// A heat meter of type 1027 on input 2 of the IP device 905 in house 7:
/// polled (state 10082 = 1), clock 8 minutes off, and a writable mass
/// (code 10010, allowed 0 .. 100000).
constexpr int kDevice = 905;
// The id of the heat meter's channel; the COMMANDS rows and the LASTRHV statements below also use
// it as the literal 5.
constexpr int kHeatChannel = 5;

// Every fixture here calls this after apptest::prepareHouse, since the concentrator is placed in
// apptest::kHouse; one commit at the end makes all seeded rows visible to the window's own
// connection.
void prepareHeatMeter(fb::Attachment& attachment)
{
    using db::testing::at;
    db::testing::Seed(attachment)
        .concentrator({.id = kDevice, .house = apptest::kHouse, .ipAddress = "10.1.1.5"})
        .channel({.id = kHeatChannel, .concentrator = kDevice, .input = 2, .meterType = 1027, .service = 3, .serial = "T5"})
        .latest(kHeatChannel, 10082, 1, at("2026-12-14 10:00"))
        .latest(kHeatChannel, 10010, 12.5, at("2026-12-14 10:00"))
        .latest(kHeatChannel, 10069, 8, at("2026-12-14 10:00"))
        .commit();
}

/// The index of the row of `code` in the values grid, or -1.
int valueRowOf(browser::Step2Page& step2, int code)
{
    // A row without a code counts as code 0, so asking for 0 would find the first codeless row.
    const auto& rows = step2.valuesModel().rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).code.value_or(0) == code)
            return i;
    return -1;
}

// The index of the systems-grid row for `channel`, or -1; every caller asserts a non-negative
// result before using it.
int systemRowOf(browser::Step2Page& step2, int channel)
{
    const auto& rows = step2.systemsModel().rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).channelId == channel)
            return i;
    return -1;
}

} // namespace

// --- the password file ---------------------------------------------------------

TEST(AdminLockTest, InitialCodeUntilAPasswordIsSet)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ap.d_"));
    // While no password has been set, accepts() compares against the code this function returns.
    AdminLock lock(file, [] { return QStringLiteral("0990"); });
    EXPECT_TRUE(lock.accepts(QStringLiteral("0990")));
    EXPECT_FALSE(lock.accepts(QStringLiteral("0991")));
    // An empty answer is refused even though it would otherwise be the simplest guess.
    EXPECT_FALSE(lock.accepts(QString()));

    // Refusals keep the file as it was (here: missing).
    EXPECT_EQ(lock.change(QStringLiteral("abc"), QStringLiteral("abd")), AdminLock::Change::Mismatch);
    // Both refusals come before any successful change, which is why the file must still be missing
    // at the next check.
    EXPECT_EQ(lock.change(QString(), QString()), AdminLock::Change::Empty);
    EXPECT_FALSE(QFile::exists(file));

    // A change needs the two texts equal and non-empty; a Cyrillic password exercises the
    // conversion to code page 1251 that the digest below depends on.
    ASSERT_EQ(lock.change(QStringLiteral("Пароль"), QStringLiteral("Пароль")), AdminLock::Change::Changed);
    EXPECT_FALSE(lock.accepts(QStringLiteral("0990"))) << "the initial code stops working";
    EXPECT_TRUE(lock.accepts(QStringLiteral("Пароль")));
    // The digest is taken over the 1251 bytes, written as upper-case hex.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds a single line: 32 upper-case hex digits followed by CRLF.
    EXPECT_EQ(f.readAll(), QByteArray("08F8E03BD59A7C67DC44028B3E073D5E\r\n"));
    // Group and others must have no read bit left on the password file.
    EXPECT_EQ(f.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    f.close();

    // The comparison is exact text: a lower-case digest never matches.
    QFile lower(file);
    // Rewriting the file with the same digest in lower case shows that accepts() compares the
    // stored text exactly, without folding case.
    ASSERT_TRUE(lower.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lower.write("08f8e03bd59a7c67dc44028b3e073d5e\r\n");
    lower.close();
    EXPECT_FALSE(lock.accepts(QStringLiteral("Пароль")));
}

// --- the commands inside the main window ------------------------------------------

class ChannelCommandsWindow : public AppFixture {
protected:
    // The settings source must be set before connectDatabase; the window is shown so that context
    // menus and visibility checks behave as on screen; channelCommands() is fetched after
    // connecting and asserted non-null before the fake operator is attached.
    void SetUp() override
    {
        AppFixture::SetUp();
        db.emplace();
        apptest::prepareHouse(db->attachment());
        prepareHeatMeter(db->attachment());
        dm.setSettingsSource([this] { return apptest::connectionTo(db->path()); });
        window = makeWindow();
        window->setDataModule(&dm);
        window->resize(1000, 800);
        window->show();
        ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
        commands = window->channelCommands();
        ASSERT_NE(commands, nullptr);
        // Status texts the commands set through the fake operator are passed on to the window's
        // own operator, so statusText() checks see them.
        person.window = &window->person();
        commands->setPerson(person);
    }

    void TearDown() override
    {
        // The window goes first while dm still exists, since it was given a pointer to it; then
        // the data module drops its operator and its connection before the base class restores the
        // site state.
        window.reset();
        dm.setPerson(nullptr);
        dm.Disconnect();
        AppFixture::TearDown();
    }

    browser::Step2Page& step2() { return window->browserPages()->step2(); }

    /// Step 2 of house 7 with the heat meter chosen and the row of `code` current.
    void chooseHeatMeterValue(int code)
    {
        // Selecting the house and showing step index 1 fill the systems grid; choosing the system
        // row fills the values grid, which must happen before valueRowOf can find the code.
        ASSERT_TRUE(window->selectHouse(apptest::kHouse));
        ASSERT_TRUE(window->showStep(1));
        const int system = systemRowOf(step2(), kHeatChannel);
        ASSERT_GE(system, 0);
        step2().chooseSystemRow(system);
        const int value = valueRowOf(step2(), code);
        ASSERT_GE(value, 0);
        step2().valuesGrid()->selectRow(value);
        // Both the selection and the current index point at the row, so code reading either one
        // sees the same value.
        step2().valuesGrid()->setCurrentIndex(step2().valuesModel().index(value, 1));
    }

    // Reads COMMANDS in ID order in a read-only committed transaction, so rows the window's
    // connection has committed are visible; CID and PARAM become doubles so one list type holds
    // all three columns, and nulls read as 0.
    QList<QList<double>> commandRows()
    {
        QList<QList<double>> rows;
        fb::Transaction tr(db->attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select CID, PARAM, VAL from COMMANDS order by ID"));
        st.execute();
        while (st.fetch())
            rows << QList<double>{double(st.getInt32(0).value_or(0)), double(st.getInt32(1).value_or(0)),
                                  st.getDouble(2).value_or(0)};
        st.close();
        tr.commit();
        return rows;
    }

    void exec(const QString& sql)
    {
        // One statement per transaction; the inner scope closes the statement before the commit.
        fb::Transaction tr(db->attachment());
        {
            fb::Statement st(tr, sql);
            st.execute();
        }
        tr.commit();
    }

    std::optional<db::testing::FreshCopy> db;
    app::Tdm dm;
    std::unique_ptr<TOrvelBaseWindow> window;
    browser::ChannelCommands* commands = nullptr;
    /// Input boxes answered from its texts (nullopt = Cancel), every question
    /// answered OK; the boxes join the window's own in m_messages, and the
    /// status bar stays the window's.
    struct Person : ui::testing::FakeOperator {
        // `seen` is a reference to the fixture's m_messages, which the base class constructs
        // before this member, so boxes from the commands and from the window end up in one list.
        explicit Person(QStringList& seen)
            : seen(seen)
        {
        }
        void error(const QString& text, const QString& detail = {}) override
        {
            FakeOperator::error(text, detail);
            seen << text;
        }
        void message(const QString& text, const QString& caption = {}) override
        {
            FakeOperator::message(text, caption);
            seen << text;
        }
        void warning(const QString& text, const QString& caption = {}) override
        {
            FakeOperator::warning(text, caption);
            seen << text;
        }
        bool confirm(const QString& text, const QString& caption = {}) override
        {
            // The base still records the question, but every confirmation is answered yes so
            // commands that ask before acting always go on.
            FakeOperator::confirm(text, caption);
            return true;
        }
        void setStatusText(const QString& text) override
        {
            FakeOperator::setStatusText(text);
            // `window` stays null until SetUp points it at the window's operator, so earlier
            // status texts go only to the fake.
            if (window)
                window->setStatusText(text);
        }
        QStringList& seen;
        ui::Operator* window = nullptr;
    } person{m_messages};
};

TEST_F(ChannelCommandsWindow, TheLockOpensTheSystemsMenuAndTheWrites)
{
    QTableView* systems = step2().systemsGrid();
    EXPECT_FALSE(window->isUnlocked());
    // Before unlocking, the systems grid has no context menu and the settings menu is disabled.
    EXPECT_EQ(systems->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(window->action(QStringLiteral("mSettings"))->isEnabled());

    // A wrong code leaves the lock closed and produces exactly one message box.
    window->passwordCommand([] { return QStringLiteral("1234"); });
    EXPECT_FALSE(window->isUnlocked());
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Пароль не верен")});

    // The initial code unlocks: the password item turns into its reset form, the settings menu is
    // enabled and the systems grid gets a custom context menu.
    window->passwordCommand([] { return QStringLiteral("0990"); });
    ASSERT_TRUE(window->isUnlocked());
    EXPECT_EQ(window->action(QStringLiteral("miPassword"))->text(), QStringLiteral("Сброс пароля"));
    EXPECT_TRUE(window->action(QStringLiteral("mSettings"))->isEnabled());
    EXPECT_EQ(systems->contextMenuPolicy(), Qt::CustomContextMenu);

    // Locked again: no menu, and a write is refused before its dialog.
    window->passwordCommand();
    EXPECT_FALSE(window->isUnlocked());
    EXPECT_EQ(systems->contextMenuPolicy(), Qt::NoContextMenu);
    chooseHeatMeterValue(10010);
    bool dialogShown = false;
    // The dialog only records that it was reached; a locked write must refuse before calling it
    // and leave COMMANDS empty.
    commands->setEntryDialog([&](const commands::ValueEntry&) -> std::optional<commands::EntryAnswer> {
        dialogShown = true;
        return commands::EntryAnswer{20.0, false};
    });
    // Cleared so that the refusal is the only message compared below.
    m_messages.clear();
    window->findChild<QAction*>(QStringLiteral("miWriteValue"))->trigger();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Запись возможна только с введенным паролем!")});
    EXPECT_TRUE(commandRows().isEmpty());
}

TEST_F(ChannelCommandsWindow, WriteValueIsFollowedUntilTheNewValueArrives)
{
    window->passwordCommand([] { return QStringLiteral("0990"); });
    chooseHeatMeterValue(10010);

    // The menu as it opens on the writable mass of an IP device.
    commands->prepareGraphMenu();
    QAction* write = window->findChild<QAction*>(QStringLiteral("miWriteValue"));
    EXPECT_TRUE(write->isEnabled());
    EXPECT_EQ(write->text(), QStringLiteral("Записать значение"));
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("miReread"))->isEnabled());

    std::optional<commands::ValueEntry> shown;
    // The captured entry lets the test check the range text the dialog would show; the answer
    // writes 20.
    commands->setEntryDialog([&](const commands::ValueEntry& entry) -> std::optional<commands::EntryAnswer> {
        shown = entry;
        return commands::EntryAnswer{20.0, false};
    });
    write->trigger();
    ASSERT_TRUE(shown.has_value()) << m_messages.join('\n').toStdString();
    // The current value 12.5 is followed by the allowed range 0 .. 100000, each with two decimals
    // and a comma as separator.
    EXPECT_EQ(shown->rangeText(), QStringLiteral("12,50 диапазон: [0,00 ... 100000,00]"));
    // Input 2 of the device: the code carries the channel-number offset.
    EXPECT_EQ(commandRows(), (QList<QList<double>>{{5, 2010010, 20}}));
    EXPECT_EQ(window->statusText(), QStringLiteral("Ожидайте... Выполнение команды для : 905"));
    EXPECT_TRUE(commands->timer().isActive());
    // The command is also logged to a file in the site folder, in code page 1251, with the value
    // shown to three decimals and a comma.
    QFile log(QDir(site()).filePath(QStringLiteral("orvelbase_command.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(platform::cp1251::decode(log.readAll()).contains(QStringLiteral("Конц: 905, Параметр: 10010, Значение: 20,000")));

    // The polling service reports an error: only the status line.
    window->handleMessage(app::kMsgCommandDone, kDevice, 3);
    EXPECT_TRUE(window->statusText().endsWith(QStringLiteral("конц.: 905, код ошибки: 3")));
    EXPECT_FALSE(m_messages.contains(QStringLiteral("Значение обновлено")));

    // Done, but the value has not arrived yet: the timer keeps looking.
    window->handleMessage(app::kMsgCommandDone, kDevice, 0);
    EXPECT_TRUE(commands->timer().isActive());
    EXPECT_FALSE(m_messages.contains(QStringLiteral("Значение обновлено")));

    // The new value arrives; the next tick ends the follow-up.
    exec(QStringLiteral("update LASTRHV set R_VALUE = 20, REC_DATE = '2026-12-14 10:05' "
                        "where CHANNEL_ID = 5 and PARAM = 10010"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_messages.contains(QStringLiteral("Значение обновлено")); }, 5000));
    // Once the value is seen the timer stops, the status line is cleared and the values grid is
    // reloaded with 20.
    EXPECT_FALSE(commands->timer().isActive());
    EXPECT_TRUE(window->statusText().isEmpty());
    const int row = valueRowOf(step2(), 10010);
    ASSERT_GE(row, 0);
    EXPECT_DOUBLE_EQ(step2().valuesModel().rows().at(row).value, 20.0);
}

TEST_F(ChannelCommandsWindow, SystemsMenuFollowsTheChosenMeter)
{
    window->passwordCommand([] { return QStringLiteral("0990"); });
    chooseHeatMeterValue(10010);
    // Menu items are enabled from the chosen meter; the expected states follow the device number
    // and the meter kind set up in prepareHeatMeter.
    commands->prepareAdminsMenu();
    auto enabled = [&](const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };
    EXPECT_TRUE(enabled("miTestPoll"));     // an IP device: 905 % 1000 >= 900
    EXPECT_TRUE(enabled("miHeatFormula"));  // a heat meter read by a driver, heating
    EXPECT_FALSE(enabled("miZuvReadings")); // not a pulse meter

    // A comment goes through its input box and shows Step 2 again.
    person.texts = {QStringLiteral("узел учета ИТП")};
    window->findChild<QAction*>(QStringLiteral("miComment"))->trigger();
    const int row = systemRowOf(step2(), kHeatChannel);
    ASSERT_GE(row, 0);
    EXPECT_EQ(step2().systemsModel().rows().at(row).meterInput, QStringLiteral("узел учета ИТП"));

    // The channel's data round trip through its file, into the same channel.
    person.texts.clear();
    window->findChild<QAction*>(QStringLiteral("miExportChannel"))->trigger();
    ASSERT_FALSE(m_messages.isEmpty());
    const QString done = m_messages.last();
    ASSERT_TRUE(done.startsWith(QStringLiteral("Задание выполнено.\r\nСм. файл "))) << done.toStdString();
    // The completion message ends with the export file's path; a second file with '2' appended is
    // written beside it.
    const QString file = done.mid(QStringLiteral("Задание выполнено.\r\nСм. файл ").size());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + QLatin1Char('2')));
    // Removing the latest mass makes the import the only way the row can come back.
    exec(QStringLiteral("delete from LASTRHV where CHANNEL_ID = 5 and PARAM = 10010"));
    // The chooser hands the import the exported path instead of opening a file dialog.
    commands->setImportFileChooser([&] { return file; });
    window->findChild<QAction*>(QStringLiteral("miImportChannel"))->trigger();
    EXPECT_GE(valueRowOf(step2(), 10010), 0) << "the latest values came back from the file: "
                                              << m_messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ChannelCommandsWindow, SearchesFindTheMeterAndTheConcentrator)
{
    // Non-residential premises of the house with a meter of their own.
    exec(QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, "
                        "WINP) values (6, 345, 4, 5, 1, 'N77', 1005, 0, 'Офис')"));

    // The serial leads through Step 1 to the meter's row in Step 2.
    person.texts = {QStringLiteral("T5")};
    window->findChild<QAction*>(QStringLiteral("miSearchMeter"))->trigger();
    EXPECT_EQ(window->currentStep(), 1);
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    EXPECT_EQ(window->quickMode().channel, kHeatChannel);

    // A meter of non-residential premises: its flat is chosen in the flat
    // box ("Офис (1005)"), and blanks around the answer do not matter.
    person.texts = {QStringLiteral("N77 ")};
    window->findChild<QAction*>(QStringLiteral("miSearchMeter"))->trigger();
    EXPECT_EQ(window->quickMode().channel, 6);
    EXPECT_TRUE(step2().flatBox()->currentText().contains(QStringLiteral("1005")))
        << step2().flatBox()->currentText().toStdString();

    person.texts = {QStringLiteral("no-such-serial")};
    window->findChild<QAction*>(QStringLiteral("miSearchMeter"))->trigger();
    EXPECT_EQ(m_messages.last(), QStringLiteral("Номер не найден в БД"));

    struct Case {
        const char* answer;
        const char* message;
    };
    // Text that is neither a number nor an address is refused, an unknown number is named in the
    // message, and both the answer -5 and the device's IP address lead to concentrator 905.
    for (const Case& c : {Case{"abc", "Формат номера неверен"}, Case{"777", "Концентратор 777 не найден в БД"},
                          Case{"-5", "Концентратор 905 зарегистрирован: "}, Case{"10.1.1.5", "Концентратор 905 зарегистрирован: "}}) {
        person.texts = {QString::fromUtf8(c.answer)};
        window->findChild<QAction*>(QStringLiteral("miSearchConc"))->trigger();
        // Checked first because last() on an empty list would be undefined.
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_TRUE(m_messages.last().startsWith(QString::fromUtf8(c.message))) << c.answer << ": "
                                                                                << m_messages.last().toStdString();
    }
}

// --- the round trip with the polling service's stand-in ----------------------------------

/// The workstation and the polling service share the database through the
/// server on loopback; the service runs as its own process and answers over
/// the session bus, as on a real installation.
class CommandRoundTrip : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Without a session bus the service process could not answer, so the test is skipped
        // rather than failed.
        if (!sessionBusAvailable())
            GTEST_SKIP() << "no session bus (the suite runs under dbus-run-session)";
        server = fb::testing::loopbackServer();
        QString why;
        // serverReachable fills `why`, which is shown in the skip message.
        if (!server || !fb::testing::serverReachable(*server, &why))
            GTEST_SKIP() << "no Firebird server on loopback: " << why.toStdString();
        database = std::make_unique<fb::testing::TempDatabase>(*server);
        // The schema is built first, because the seeds below insert into its tables.
        db::buildFreshDatabase(database->attachment());
        apptest::prepareHouse(database->attachment());
        prepareHeatMeter(database->attachment());
        // The window connects to the server database with the same user and password the service
        // process gets through its environment.
        dm.setSettingsSource([this] {
            app::TdmSettings s;
            s.databaseName = database->location();
            s.user = database->params().user;
            s.password = database->params().password;
            return s;
        });
        window = makeWindow();
        window->setDataModule(&dm);
        window->show();
        // The window must own its D-Bus name, or message 2825 from the service process could not
        // reach it.
        ASSERT_TRUE(window->port().ownsName());
        ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
    }

    void TearDown() override
    {
        window.reset();
        dm.setPerson(nullptr);
        dm.Disconnect();
        // The database is dropped only after the data module has disconnected, so no connection of
        // the window is open when it goes.
        database.reset();
        AppFixture::TearDown();
    }

    std::optional<fb::testing::TestServer> server;
    std::unique_ptr<fb::testing::TempDatabase> database;
    app::Tdm dm;
    std::unique_ptr<TOrvelBaseWindow> window;
};

TEST_F(CommandRoundTrip, AWrittenValueComesBackFromThePollingService)
{
    window->passwordCommand([] { return QStringLiteral("0990"); });
    ASSERT_TRUE(window->selectHouse(apptest::kHouse));
    ASSERT_TRUE(window->showStep(1));
    browser::Step2Page& step2 = window->browserPages()->step2();
    step2.chooseSystemRow(systemRowOf(step2, kHeatChannel));
    const int row = valueRowOf(step2, 10010);
    ASSERT_GE(row, 0);
    step2.valuesGrid()->setCurrentIndex(step2.valuesModel().index(row, 1));
    browser::ChannelCommands* commands = window->channelCommands();
    commands->setEntryDialog([](const commands::ValueEntry&) -> std::optional<commands::EntryAnswer> {
        return commands::EntryAnswer{42.5, false};
    });
    window->findChild<QAction*>(QStringLiteral("miWriteValue"))->trigger();
    // A running timer shows that the command row was written and the follow-up has started.
    ASSERT_TRUE(commands->timer().isActive()) << m_messages.join('\n').toStdString();

    // The polling service takes the command, executes it on the device,
    // writes what the device reports and says so with message 2825.
    QSignalSpy handled(window.get(), &TOrvelBaseWindow::messageHandled);
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), database->params().user);
    env.insert(QStringLiteral("ISC_PASSWORD"), database->params().password);
    service.setProcessEnvironment(env);
    // Standard output and error are merged, so all of the service's output appears in failure
    // messages.
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(QStringLiteral(ORVEL_SIM_EXE), {QStringLiteral("serve"), database->location(), QStringLiteral("--once")});
    // Waits up to a minute for the service started with --once to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() == QProcess::NotRunning; }, 60000));
    const QString output = QString::fromLocal8Bit(service.readAll());
    ASSERT_EQ(service.exitCode(), 0) << output.toStdString();
    // The service reports posting 2825 for device 905 with error code 0, the same triple the loop
    // below looks for among the handled messages.
    EXPECT_TRUE(output.contains(QStringLiteral("posted 2825 (905, 0)"))) << output.toStdString();

    // The completion message arrives only after the timer has seen the new value written by the
    // service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_messages.contains(QStringLiteral("Значение обновлено")); }, 15000))
        << output.toStdString() << m_messages.join('\n').toStdString();
    bool sawCommandDone = false;
    for (const QList<QVariant>& args : handled)
        sawCommandDone |= args.at(0).toInt() == app::kMsgCommandDone && args.at(1).toInt() == kDevice
                          && args.at(2).toInt() == 0;
    EXPECT_TRUE(sawCommandDone);
    EXPECT_FALSE(commands->timer().isActive());
    const int updated = valueRowOf(step2, 10010);
    ASSERT_GE(updated, 0);
    EXPECT_DOUBLE_EQ(step2.valuesModel().rows().at(updated).value, 42.5);
}

// --- "Коды параметров" --------------------------------------------------------------------

TEST(ParameterCodeList, GeneralCodesThenElectricityNumberedFromZero)
{
    // Codes 1 and 69 go under the general heading; 450 and 499 go under the electricity heading
    // with 400 taken off, so 450 → 50 and 499 → 99; an empty short name and unit still leave their
    // tab and empty parentheses.
    const QList<browser::ParameterRow> rows = {
        {1, QStringLiteral("Объем подающий"), QStringLiteral("Vпод"), QStringLiteral("куб.м")},
        {69, QStringLiteral("Дельта Прибор-Система"), QStringLiteral("tdTm"), QStringLiteral("мин")},
        {450, QStringLiteral("Полная мощность фаза 1"), QStringLiteral("Sf1"), QStringLiteral("ВА")},
        {499, QStringLiteral("Последний"), QString(), QString()},
    };
    EXPECT_EQ(browser::parameterCodeLines(rows),
              (QStringList{QStringLiteral("Коды параметров для всех типов Cистем"), QString(),
                           QStringLiteral("1\tVпод\t(куб.м)\tОбъем подающий"),
                           QStringLiteral("69\ttdTm\t(мин)\tДельта Прибор-Система"), QString(),
                           QStringLiteral("Коды параметров для системы: ЭЛЕКТРОЭНЕРГИИ"), QString(),
                           QStringLiteral("50\tSf1\t(ВА)\tПолная мощность фаза 1"),
                           QStringLiteral("99\t\t()\tПоследний")}));
}

TEST_F(ChannelCommandsWindow, ParameterCodesFileFromTheCatalogue)
{
    // The code list is produced without any message box once unlocked.
    window->passwordCommand([] { return QStringLiteral("0990"); });
    window->findChild<QAction*>(QStringLiteral("miParamCodes"))->trigger();
    ASSERT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    // The list is written to DBase/params.txt in code page 1251 with CRLF line ends.
    QFile file(QDir(site()).filePath(QStringLiteral("DBase/params.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = platform::cp1251::decode(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Коды параметров для всех типов Cистем\r\n\r\n1\tVпод\t(куб.м)\tОбъем подающий\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nКоды параметров для системы: ЭЛЕКТРОЭНЕРГИИ\r\n\r\n")));
}

TEST_F(ChannelCommandsWindow, RightClickChoosesTheSystemItActsOn)
{
    window->passwordCommand([] { return QStringLiteral("0990"); });
    ASSERT_TRUE(window->selectHouse(apptest::kHouse));
    ASSERT_TRUE(window->showStep(1));
    QTableView* systems = step2().systemsGrid();
    const int heat = systemRowOf(step2(), kHeatChannel);
    ASSERT_GE(heat, 0);
    // Another row is chosen first so that the right click has to change the choice; this assumes
    // the grid has at least two rows.
    step2().chooseSystemRow(heat == 0 ? 1 : 0);
    ASSERT_NE(window->quickMode().channel, kHeatChannel);

    // A point in column 2 of the heat row, with its global position mapped through the viewport as
    // a real mouse event carries.
    const QPoint at = systems->visualRect(step2().systemsModel().index(heat, 2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, systems->viewport()->mapToGlobal(at));
    // sendEvent delivers the event at once, so the checks right after it see its effect.
    QApplication::sendEvent(systems->viewport(), &event);
    EXPECT_EQ(window->quickMode().channel, kHeatChannel);
    EXPECT_TRUE(window->channelCommands()->adminsMenu()->isVisible());
    // The menu is closed so that the next check starts from a hidden menu.
    window->channelCommands()->adminsMenu()->close();

    // Locked, the systems grid has no menu at all.
    window->passwordCommand();
    // The same event after locking must not open the menu.
    QApplication::sendEvent(systems->viewport(), &event);
    EXPECT_FALSE(window->channelCommands()->adminsMenu()->isVisible());
}
