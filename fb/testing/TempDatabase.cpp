/*
 * Finds a SYSDBA test server from the environment or from the server's password file, probes it
 * with a service-manager attachment, and makes one throwaway database per test in a new temporary
 * folder. The database is created either embedded at a plain path or through the server at
 * "host:path". Destruction reverses creation in order: drop the database (or force a detach when
 * the drop fails), release the attachment, then remove the folder.
 */
#include "fb/testing/TempDatabase.h"

#include "fb/Error.h"
#include "fb/Service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>


namespace fb::testing {

namespace {

const char kPasswordFile[] = "/etc/firebird/3.0/SYSDBA.password";

// The password line of the server's password file: ISC_PASSWORD="..." or
// ISC_PASSWORD=...
QString passwordFromFile()
{
    QFile file(QString::fromLatin1(kPasswordFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The quotes around the value are optional and surrounding whitespace is ignored. Both
    // ISC_PASSWORD="abc" and ISC_PASSWORD=abc capture abc. The value stops at a quote, CR or LF,
    // so CRLF files also work. The first matching line wins, and an unreadable file or no matching
    // line gives an empty string.
    static const QRegularExpression line(QStringLiteral("^\\s*ISC_PASSWORD\\s*=\\s*\"?([^\"\\r\\n]*)\"?\\s*$"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

// The environment variable takes precedence over the file. When neither yields a non-empty
// password the result is std::nullopt, so no TestServer ever carries an empty password.
std::optional<TestServer> serverOn(const QString& host)
{
    TestServer server;
    server.host = host;
    server.params.user = QStringLiteral("SYSDBA");
    server.params.password = qEnvironmentVariable("ORVEL_TEST_FB_PASSWORD");
    if (server.params.password.isEmpty())
        server.params.password = passwordFromFile();
    if (server.params.password.isEmpty())
        return std::nullopt;
    return server;
}

// Builds "Suite_Test" and replaces every character outside letters, digits and underscore with an
// underscore. For example "Table/NamedParameters" and "x/0" become "Table_NamedParameters_x_0".
// Outside a running test the name is "test".
QString currentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = info ? QStringLiteral("%1_%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                     QString::fromUtf8(info->name()))
                        : QStringLiteral("test");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_]"));
    return name.replace(unsafe, QStringLiteral("_"));
}

} // namespace

std::optional<TestServer> configuredServer()
{
    const QString host = qEnvironmentVariable("ORVEL_TEST_FB_SERVER");
    if (host.isEmpty())
        return std::nullopt;
    return serverOn(host);
}

std::optional<TestServer> loopbackServer()
{
    return serverOn(QStringLiteral("localhost"));
}

bool serverReachable(const TestServer& server, QString* why)
{
    try {
        // The probe attachment is detached at once. Any fb::Error counts as unreachable, a wrong
        // password included.
        Service::attach(server.host, server.params).detach();
        return true;
    } catch (const Error& e) {
        if (why)
            *why = e.message();
        return false;
    }
}

TempDatabase::TempDatabase()
{
    const std::optional<TestServer> server = configuredServer();
    // An unset variable selects the embedded engine. A set variable without a readable password
    // throws instead, so a misconfigured run fails rather than quietly testing the embedded
    // engine.
    if (!server && !qEnvironmentVariableIsEmpty("ORVEL_TEST_FB_SERVER"))
        throw Error(QStringLiteral("ORVEL_TEST_FB_SERVER is set, but no SYSDBA password is readable"));
    create(server);
}

TempDatabase::TempDatabase(const TestServer& server)
{
    create(server);
}

void TempDatabase::create(const std::optional<TestServer>& server)
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvel-fb-XXXXXX"));
    if (!m_dir->isValid())
        throw Error(QStringLiteral("Cannot make a temporary folder: %1").arg(m_dir->errorString()));
    m_path = m_dir->filePath(currentTestName() + QStringLiteral(".fdb"));
    // Everyone gets read, write and execute on the folder.
    if (server) {
        // The server creates the file as its own user: the folder must let it.
        QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::WriteOther | QFileDevice::ExeOther);
        m_location = server->host + QLatin1Char(':') + m_path;
        m_params = server->params;
    } else {
        // Embedded: user SYSDBA with no password.
        m_location = m_path;
        m_params.user = QStringLiteral("SYSDBA");
    }
    m_attachment.emplace(Attachment::create(m_location, m_params));
}

TempDatabase::~TempDatabase()
{
    if (m_attachment && m_attachment->isAttached()) {
        try {
            m_attachment->dropDatabase();
        } catch (const Error&) {
            // Another attachment still holds it; the folder goes anyway.
            m_attachment->forceDetach();
        }
    }
    // The attachment is released before the folder, so the database file is no longer held when
    // the folder is removed.
    m_attachment.reset();
    m_dir.reset();
}

Attachment TempDatabase::attachAgain() const
{
    return Attachment::attach(m_location, m_params);
}

} // namespace fb::testing
