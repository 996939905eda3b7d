#include "app/Workstation.h"

#include "app/CommandLine.h"
#include "app/ErrorBox.h"
#include "app/ProgressViewer.h"
#include "app/TOrvelBaseWindow.h"
#include "app/TWaitForm.h"
#include "app/data/Tdm.h"
#include "app/settings/CryptoClass.h"
#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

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

int runWorkstation(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kProgressViewerSwitch) == 0)
            return runProgressViewer(argc, argv);

    // Scheduled runs come without a display: draw nowhere rather than fail.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    OrvelApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvelBase"));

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
    dm.setHost(&window);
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

    const int loop = application.exec();
    // The window goes before the data module it reports to.
    dm.setHost(nullptr);
    return window.exitCode() != 0 ? window.exitCode() : loop;
}

} // namespace app
