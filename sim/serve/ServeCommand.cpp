// `orvel-sim serve`: the polling service's stand-in on a database.
#include "sim/SimCommand.h"
#include "sim/serve/PollingService.h"

#include "fb/Attachment.h"
#include "fb/Error.h"
#include "polling/Contract.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <csignal>
#include <ctime>

#include <pthread.h>
#include <signal.h>
#include <cstdio>

namespace {

/// SIGINT and SIGTERM. They are blocked in every thread before the
/// database engine starts its own threads, and taken here between passes:
/// a signal that lands in one of the engine's threads leaves the engine
/// unable to close the database.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

/// Waits up to `ms` milliseconds; true when a stop signal came.
bool stopRequested(int ms)
{
    const sigset_t set = stopSignals();
    // Splits milliseconds into seconds and nanoseconds, e.g. 200 gives {0, 200000000}.
    const timespec wait{ms / 1000, long(ms % 1000) * 1000000L};
    // sigtimedwait returns the signal number and consumes it, or -1 on timeout.
    return sigtimedwait(&set, nullptr, &wait) > 0;
}

QString dbusName()
{
    // An environment variable can replace the default bus name.
    const QString name = qEnvironmentVariable(polling::contract::kDbusNameVariable);
    return name.isEmpty() ? QString::fromLatin1(polling::contract::kDbusService) : name;
}

/// Posts a message to the workstation's port; lost when nobody owns the name.
void postToWorkstation(int msg, int wParam, int lParam)
{
    QDBusMessage call = QDBusMessage::createMethodCall(dbusName(), QString::fromLatin1(polling::contract::kDbusPath),
                                                       QString::fromLatin1(polling::contract::kDbusInterface),
                                                       QString::fromLatin1(polling::contract::kDbusPostMessage));
    call << msg << wParam << lParam;
    // The workstation is not started by the bus; with no owner of the name the message is lost.
    call.setAutoStartService(false);
    // send() only reports whether the message could be queued, not whether anyone received it.
    const bool sent = QDBusConnection::sessionBus().send(call);
    std::printf("posted %d (%d, %d)%s\n", msg, wParam, lParam, sent ? "" : " - no session bus");
    std::fflush(stdout);
}

int serveMain(const QStringList& args)
{
    QString location;
    bool once = false;
    // Interval is at least one second; cycles -1 means no limit.
    int intervalSeconds = 60;
    int cycles = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--once"))
            once = true;
        else if (a == QLatin1String("--interval") && i + 1 < args.size())
            intervalSeconds = qMax(1, args.at(++i).toInt());
        else if (a == QLatin1String("--cycles") && i + 1 < args.size())
            cycles = args.at(++i).toInt();
        else if (location.isEmpty() && !a.startsWith(QLatin1String("--")))
            location = a;
        else {
            std::fprintf(stderr, "orvel-sim serve: unknown argument '%s'\n", qPrintable(a));
            return 2;
        }
    }
    if (location.isEmpty()) {
        std::fprintf(stderr, "usage: orvel-sim serve <database> [--once] [--interval SECONDS] [--cycles N]\n");
        return 2;
    }
    const sigset_t stop = stopSignals();
    // Blocked before attaching, so the engine's threads inherit the mask and the signals stay
    // pending for sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    fb::ConnectionParams params;
    // The user is set only when ISC_USER is present; the password is taken as is, possibly empty.
    if (const QString user = qEnvironmentVariable("ISC_USER"); !user.isEmpty())
        params.user = user;
    params.password = qEnvironmentVariable("ISC_PASSWORD");
    try {
        fb::Attachment attachment = fb::Attachment::attach(location, params);
        sim::serve::PollingService service(attachment, postToWorkstation);
        service.loadDevices();
        std::printf("serving %lld devices of %s\n", qlonglong(service.devices().size()), qPrintable(location));
        std::fflush(stdout);
        int polls = 0;
        QElapsedTimer sincePoll;
        // The first poll happens at once, before any command pass.
        service.pollAll();
        ++polls;
        sincePoll.start();
        for (;;) {
            const int done = service.executeCommands();
            if (done > 0) {
                std::printf("executed %d command(s)\n", done);
                std::fflush(stdout);
            }
            // Lets queued D-Bus traffic go out between passes.
            QCoreApplication::processEvents();
            // --once stops after the first command pass; --cycles counts polls including the
            // first, so 1 also stops there. Otherwise the 200 ms wait sets the loop's pace and
            // ends it on a signal.
            if (once || (cycles >= 0 && polls >= cycles) || stopRequested(200))
                break;
            if (sincePoll.elapsed() >= qint64(intervalSeconds) * 1000) {
                // Reloading before each poll lets new channels join.
                service.loadDevices();
                service.pollAll();
                ++polls;
                sincePoll.restart();
            }
        }
        // Detached explicitly on a normal exit; a database error ends with 1 instead.
        attachment.detach();
    } catch (const fb::Error& e) {
        std::fprintf(stderr, "orvel-sim serve: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Registers the runner under the name "serve" with its usage line.
ORVEL_SIM_COMMAND(serve, "serve", "<database> [--once] [--interval S] [--cycles N]: the polling service's stand-in",
                  serveMain);
