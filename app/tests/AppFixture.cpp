/*
 * Gives each shell test its own temporary site folder, current directory, dispatch folder and
 * D-Bus name, collects message boxes in m_messages, and resets tracing and the wait window;
 * TearDown restores the sink, tracing, wait window and directory that SetUp changed.
 */
#include "AppFixture.h"

#include "app/DbusPort.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/Trace.h"
#include "settings/ConfigReader.h"
#include "ui/TWaitForm.h"

#include <QCoreApplication>
#include <QDir>

void AppFixture::SetUp()
{
    // Without the temporary folder there is no site to point the paths at, so the test stops here.
    ASSERT_TRUE(m_dir.isValid());
    m_oldCurrent = QDir::currentPath();
    platform::paths::setSiteFolder(site());
    QDir::setCurrent(site());
    settings::TConfigReader::setDispatchFolder(sitePath(QStringLiteral("no-dispatch")));
    // The process id in the name keeps tests running side by side on one session bus from claiming
    // the same name.
    qputenv("ORVEL_DBUS_NAME",
            QByteArray("org.orvel.OrvelBase.test_") + QByteArray::number(QCoreApplication::applicationPid()));
    app::messages::setSink([this](app::messages::Kind, const QString& text) { m_messages << text; });
    platform::tracing::setEnabled(false);
    app::TWaitForm::instance().setSilent(false);
    app::TWaitForm::instance().Hide();
}

void AppFixture::TearDown()
{
    app::messages::setSink({});
    platform::tracing::setEnabled(false);
    app::TWaitForm::instance().Hide();
    QDir::setCurrent(m_oldCurrent);
}

std::unique_ptr<app::TOrvelBaseWindow> AppFixture::makeWindow(const QStringList& parameters)
{
    return std::make_unique<app::TOrvelBaseWindow>(app::CommandLine::parse(parameters));
}

void AppFixture::writeSettings(const QString& dbPath)
{
    QDir(site()).mkpath(QStringLiteral("settings"));
    // Only DBPath is filled in; ServerIP stays empty and the lines end in CRLF.
    QString text = QStringLiteral("[RemoteConnections]\r\n[PARAMS]\r\n[Main database]\r\nServerIP=\r\nDBPath=")
                   + dbPath + QStringLiteral("\r\n");
    platform::textfile::writeText(sitePath(QStringLiteral("settings/database.ini")), text);
}

QString AppFixture::traceText() const
{
    return platform::textfile::readText(platform::tracing::filePath());
}

bool sessionBusAvailable()
{
    return app::DbusPort::sessionBusAvailable();
}
