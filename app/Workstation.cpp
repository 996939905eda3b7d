#include "app/Workstation.h"

#include "app/CommandLine.h"
#include "app/TOrvelBaseWindow.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step1Page.h"
#include "data/Tdm.h"
#include "platform/Paths.h"
#include "platform/Trace.h"
#include "settings/CryptoClass.h"
#include "ui/ErrorBox.h"
#include "ui/ProgressViewer.h"
#include "ui/TWaitForm.h"

#include <QApplication>
#include <QPixmap>
#include <QSocketNotifier>
#include <QScreen>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace app {

OrvelApplication::OrvelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool OrvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        messages::commandFailed(std::current_exception());
        return false;
    }
}

namespace {

// Termination signals are blocked in every thread before the first one
// starts, so they never land in a thread of the embedded database engine: an
// engine interrupted that way can spin on its way out while holding the
// machine-wide lock every other database user waits for. The main thread
// takes them from a signalfd and ends the run through the event loop.
sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

/// Set once a termination signal came. One that arrives while the start-up
/// steps wait in a box ends that box's loop; the main loop, not running
/// yet then, must not start at all.
bool g_terminationRequested = false;

void quitOnTerminationSignals(QObject* owner)
{
    const sigset_t set = terminationSignals();
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [fd] {
        signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == sizeof info) {
        }
        platform::trace(QStringLiteral("Termination signal"));
        if (!g_terminationRequested) {
            g_terminationRequested = true;
            // A box open now or opened by the steps still to run would keep
            // its own loop going: close each as it comes until the end.
            auto* closer = new QTimer(QCoreApplication::instance());
            closer->setInterval(100);
            QObject::connect(closer, &QTimer::timeout, [] {
                if (QWidget* box = QApplication::activeModalWidget())
                    box->close();
                QCoreApplication::quit();
            });
            closer->start();
        }
        QCoreApplication::quit();
    });
}

} // namespace

int runWorkstation(int argc, char** argv)
{
    {
        const sigset_t set = terminationSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }

    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kProgressViewerSwitch) == 0)
            return runProgressViewer(argc, argv);

    // Scheduled runs come without a display: draw nowhere rather than fail.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    OrvelApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvelBase"));
    quitOnTerminationSignals(&application);

    QStringList parameters = application.arguments().mid(1);
    if (!platform::paths::initSiteFolder(parameters)) {
        std::fprintf(stderr, "orvelbase: the site folder cannot be created or entered\n");
        return 2;
    }
    const CommandLine commandLine = CommandLine::parse(parameters);
    platform::tracing::setUnattended(commandLine.unattended());

    // The wait object and the password scrambler exist before any window.
    TWaitForm::instance();
    settings::TCryptoClass::instance();

    TOrvelBaseWindow window(commandLine);
    Tdm dm;
    window.setDataModule(&dm);

    // ORVEL_SCREENSHOT=file.png: a picture of the whole screen a few seconds
    // after start-up, for checking the demo on a virtual display.
    const QString screenshot = qEnvironmentVariable("ORVEL_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(5000, &window, [screenshot] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(screenshot);
        });
    }
    window.show();
    window.formShow();

    // ORVEL_EXIT_WHEN_READY=1, for measuring the start-up: as soon as the
    // event loop runs after the show steps, one line "ready connected=C
    // nodes=N" (N: the entries of the Step 1 address tree) goes to the
    // standard output and the program ends.
    if (qEnvironmentVariable("ORVEL_EXIT_WHEN_READY") == u"1") {
        QTimer::singleShot(0, &window, [&window] {
            int nodes = 0;
            if (browser::BrowserPages* pages = window.browserPages())
                for (QTreeWidgetItemIterator it(pages->step1().houseTree()); *it; ++it)
                    ++nodes;
            std::printf("ready connected=%d nodes=%d\n", window.databaseConnected() ? 1 : 0, nodes);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    const int loop = g_terminationRequested ? 0 : application.exec();
    // The window goes before the data module it reports to.
    dm.setPerson(nullptr);
    return window.exitCode() != 0 ? window.exitCode() : loop;
}

} // namespace app
