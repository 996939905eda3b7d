/*
 * Drives a main window through its D-Bus port the way outside dispatch software would. The test
 * sends calls from a second session-bus connection and watches the window's messageHandled signal.
 * SetUp seeds a fresh database copy with the test house, points the data module at it with a
 * password, and opens the client connection. Each test sends asynchronous method calls and waits
 * on a QSignalSpy until the matching message codes have been handled. Several tests also check
 * that the password never reaches the trace file or the recorded messages.
 */
#include "AppFixture.h"
#include "HouseDatabase.h"

#include "app/DbusPort.h"
#include "app/WindowMessages.h"
#include "data/Tdm.h"
#include "platform/Trace.h"

#include <QAction>
#include <QTableView>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using app::DbusPort;
using app::TOrvelBaseWindow;

namespace {
// A distinctive password, so that its absence from the trace and messages can be checked by plain
// substring search.
const QString kPassword = QStringLiteral("Zx9-parol-7731");
// The client connection is registered under this name, and TearDown closes it by the same name.
const QString kClient = QStringLiteral("dispatch-client");
} // namespace

/// A main window on a complete database and the real D-Bus port, driven
/// from a second bus connection as the dispatch software would drive it.
class Dispatch : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // GTEST_SKIP leaves SetUp at once, so no database or client connection is made when the
        // bus is missing.
        if (!sessionBusAvailable())
            GTEST_SKIP() << "no session bus (the suite runs under dbus-run-session)";
        db.emplace();
        apptest::prepareHouse(db->attachment());
        // The lambda reads db->path() each time the data module asks for settings, so db must stay
        // alive as long as dm may connect.
        dm.setSettingsSource([this] { return apptest::connectionTo(db->path(), kPassword); });
        // A separate named connection makes the calls arrive from another bus peer, as they would
        // from a different program.
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClient);
        ASSERT_TRUE(client.isConnected());
    }

    void TearDown() override
    {
        // The window was handed &dm, so it is destroyed before dm disconnects and before the
        // database copy goes away.
        window.reset();
        dm.Disconnect();
        QDBusConnection::disconnectFromBus(kClient);
        AppFixture::TearDown();
    }

    void openWindow(const QStringList& parameters = {})
    {
        window = makeWindow(parameters);
        window->setDataModule(&dm);
        // The spy records every messageHandled emission from the moment the window exists;
        // handled() counts these records.
        spy = std::make_unique<QSignalSpy>(window.get(), &TOrvelBaseWindow::messageHandled);
    }

    /// Calls the port from the client connection without blocking the
    /// window's own thread.
    void call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(DbusPort::serviceName(), DbusPort::objectPath(),
                                                              DbusPort::interfaceName(), method);
        message.setArguments(arguments);
        // send() queues the call without waiting for a reply. The window runs on this same thread,
        // so blocking here would deadlock; the reply-free call is processed later, inside
        // qWaitFor.
        ASSERT_TRUE(client.send(message));
    }

    void processIt(int houseType, int conc, int service)
    {
        // The last two arguments are wrapped as uchar so they travel as D-Bus bytes rather than
        // ints.
        call(QStringLiteral("ProcessIt"),
             {houseType, conc, QVariant::fromValue(uchar(service)), QVariant::fromValue(uchar(0))});
    }

    /// Waits until message `msg` was handled (n-th time).
    bool handled(int msg, int times = 1)
    {
        // Spins the event loop until enough records carry `msg` as their first argument, giving up
        // after 10 s. For example, handled(kMsgDispatch, 3) needs three recorded dispatch
        // messages.
        return QTest::qWaitFor([&] {
            int count = 0;
            for (const QList<QVariant>& args : *spy)
                count += args.at(0).toInt() == msg;
            return count >= times;
        }, 10000);
    }

    // Optional, so the database copy is built only after the bus check has passed.
    std::optional<db::testing::FreshCopy> db;
    app::Tdm dm;
    std::unique_ptr<TOrvelBaseWindow> window;
    std::unique_ptr<QSignalSpy> spy;
    // An unconnected placeholder until SetUp replaces it with the real client connection.
    QDBusConnection client{QString()};
};

TEST_F(Dispatch, RequestBeforeConnectingWaitsThenShowsStep2)
{
    // "/debug" comes first, so tracing is on; the trace is read at the end of the test.
    openWindow({QStringLiteral("/debug")});
    window->show();
    ASSERT_TRUE(window->port().ownsName());

    // The request arrives before any database connection. The window stores it, enters dispatch
    // mode, marks it pending and disables the database menu.
    processIt(12, 345, 2);
    ASSERT_TRUE(handled(app::kMsgDispatch));
    EXPECT_EQ(window->dispatchRequest().houseType, 12);
    EXPECT_EQ(window->dispatchRequest().concNumber, 345);
    EXPECT_EQ(window->dispatchRequest().serviceId, 2);
    EXPECT_EQ(window->dispatchRequest().kind, 2);
    EXPECT_TRUE(window->dispatchMode());
    EXPECT_TRUE(window->dispatchPending()) << "not connected yet";
    EXPECT_FALSE(window->action(QStringLiteral("mDbWork"))->isEnabled());

    // Connecting processes the pending request: the concentrator's house is
    // chosen in the tree, then Step 2 shows with the hot-water row chosen.
    ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
    // Connecting consumed the pending request, which selected the house that concentrator 345
    // belongs to.
    EXPECT_FALSE(window->dispatchPending());
    EXPECT_EQ(window->selectedHouse(), apptest::kHouse);
    EXPECT_EQ(window->addressText(), QStringLiteral("Ленина, д.10"));
    ASSERT_TRUE(handled(app::kMsgShowStep2));
    // Steps are counted from zero, so 1 is Step 2.
    EXPECT_EQ(window->currentStep(), 1);
    // Service 2 selects the hot-water channel of concentrator 345, for today's date only.
    EXPECT_EQ(window->quickMode().channel, apptest::kHotWaterChannel);
    EXPECT_EQ(window->quickMode().dateFrom, QDate::currentDate());
    EXPECT_EQ(window->quickMode().dateTo, QDate::currentDate());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();

    // No closing in dispatch mode; the window falls back to Step 1.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentStep(), 0);

    // The polling service reports an executed command.
    call(QStringLiteral("PostMessage"), {app::kMsgCommandDone, 345, 0});
    ASSERT_TRUE(handled(app::kMsgCommandDone));
    EXPECT_TRUE(window->statusText().endsWith(
        QStringLiteral(" Выполнена команда для конц.: 345, код ошибки: 0. Ожидайте обновления данных")));

    // The dispatch software lets go.
    call(QStringLiteral("IamServer"), {});
    // IamServer has no arguments; the window leaves dispatch mode asynchronously, so the test
    // polls for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->dispatchMode(); }, 10000));
    EXPECT_TRUE(window->action(QStringLiteral("mDbWork"))->isEnabled());
    EXPECT_TRUE(window->close());

    const QString trace = traceText();
    // Each marker has to appear in the trace, but unlike the start-up test, their order is not
    // checked here.
    for (const char* line : {"Message  HT:12  CN:345 SID:2", "HwCreateImVigiroCommand", "HwCreateImVigiroCommand 3",
                             "HwCreateImVigiroCommand 4", "Answer on Vigiro Query", "Answer on not Super Query",
                             "Go-go post"})
        EXPECT_TRUE(trace.contains(QString::fromUtf8(line))) << line;
    // The password was set through the settings source and must not leak into the trace.
    EXPECT_FALSE(trace.contains(kPassword));
    EXPECT_TRUE(m_messages.filter(kPassword).isEmpty());
}

TEST_F(Dispatch, UnknownConcentratorAndConcentratorZero)
{
    openWindow();
    // This test connects first, so every request is processed at once and is never left pending.
    ASSERT_TRUE(window->connectDatabase()) << m_messages.join('\n').toStdString();
    m_messages.clear();

    struct Case {
        int conc;
        QString message;
    };
    const Case cases[] = {
        {999, QStringLiteral("Не возможно определить адрес установки концентратора\nНомер: 999")},
        // A concentrator without a house is no better.
        {346, QStringLiteral("Не возможно определить адрес установки концентратора\nНомер: 346")},
        // Concentrator 0 only clears the pending mark.
        {0, QString()},
    };
    // The spy keeps every earlier emission, so the n-th case waits for the n-th dispatch message,
    // not just any one.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conc);
        m_messages.clear();
        processIt(1, c.conc, 1);
        ASSERT_TRUE(handled(app::kMsgDispatch, ++round));
        // Concentrator 0 expects no message at all; the other cases expect exactly one line naming
        // the number.
        EXPECT_EQ(m_messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_FALSE(window->dispatchPending());
        // A failed lookup selects no house and leaves the wizard on Step 1.
        EXPECT_EQ(window->selectedHouse(), 0);
        EXPECT_EQ(window->currentStep(), 0);
    }
}

TEST_F(Dispatch, ShowStepTracesStartUpMarkers)
{
    openWindow({QStringLiteral("/debug")});
    window->show();
    // formShow runs the start-up steps, which connect to the database and write the markers below.
    window->formShow();
    EXPECT_TRUE(window->databaseConnected()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(window->statusText(), QStringLiteral("БД: ") + db->path());

    const QString trace = traceText();
    // The search position only moves forward, so the markers must appear in the listed order. A
    // missing marker gives -1, which fails EXPECT_GE, and std::max keeps the position unchanged so
    // the later markers are still checked.
    qsizetype at = 0;
    for (const char* marker : {"C1", "C7", "S1", "S2 Delete Events", "S6", "S7"}) {
        // Each marker must fill a whole trace line: an hh:mm:ss time stamp, a blank, the marker
        // and CR LF.
        const QRegularExpression line(QStringLiteral("\\d\\d:\\d\\d:\\d\\d ") + QString::fromUtf8(marker)
                                      + QStringLiteral("\r\n"));
        const qsizetype found = trace.indexOf(line, at);
        EXPECT_GE(found, at) << marker << " missing or out of order in\n" << trace.toStdString();
        at = std::max(at, found);
    }
    EXPECT_FALSE(trace.contains(kPassword));
}

TEST_F(Dispatch, SecondCopyHandsOverToTheFirst)
{
    openWindow();
    ASSERT_TRUE(window->port().ownsName());
    // The window exists but has not been shown; the test expects the second copy to bring it
    // forward.
    EXPECT_FALSE(window->isVisible());

    // The second copy runs in a site of its own (its database is missing);
    // silent, so that its connection failure shows no box.
    QTemporaryDir secondSite;
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child process run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORVEL_TEST"), QStringLiteral("1"));
    // The child looks for the same bus name, so it finds the first window as the owner of that
    // name.
    env.insert(QStringLiteral("ORVEL_DBUS_NAME"), DbusPort::serviceName());
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(ORVELBASE_EXE), {QStringLiteral("--site"), secondSite.path(), QStringLiteral("/silent")});
    ASSERT_TRUE(second.waitForStarted());
    // Waits up to a minute for the child process to finish on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Standard error is printed only when the exit code is not 0.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The first copy came forward.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
    // Handing over did not cost the first window its bus name.
    EXPECT_TRUE(window->port().ownsName());
}
