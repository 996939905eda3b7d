#pragma once

#include "fb/Attachment.h"

#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace fb::testing {

/// Where the throwaway databases of the tests live.
///
/// Embedded engine by default. With ORVEL_TEST_FB_SERVER=host the databases
/// are created through the server on that host instead, as SYSDBA with the
/// password from ORVEL_TEST_FB_PASSWORD or, when that is not set, from the
/// server's SYSDBA.password file (readable by root only).
struct TestServer {
    /// The host part of the location ("localhost").
    QString host;
    ConnectionParams params;
};

/// The server the environment names (ORVEL_TEST_FB_SERVER), or std::nullopt.
std::optional<TestServer> configuredServer();

/// The loopback server that scripts/fbserver starts: "localhost" with the
/// SYSDBA password of /etc/firebird/3.0/SYSDBA.password (or
/// ORVEL_TEST_FB_PASSWORD). std::nullopt when no password can be read.
std::optional<TestServer> loopbackServer();

/// True when a server answers on `server.host` (a service-manager attachment
/// succeeds); `why` gets the reason when not.
bool serverReachable(const TestServer& server, QString* why = nullptr);

/// A fresh WIN1251 database for one test.
///
/// Created in a new temporary folder under the name of the running test
/// ("<Suite>_<Test>.fdb"), attached, and on destruction detached (open
/// transactions rolled back), dropped and removed with its folder.
/// Attach a second time with `attachAgain()` to play another user.
///
/// Throws fb::Error when the database cannot be created (the test fails).
class TempDatabase {
public:
    /// Embedded, or through the server of ORVEL_TEST_FB_SERVER when set.
    TempDatabase();
    /// Through `server` ("host:" prefix, folder made writable for the server's user).
    explicit TempDatabase(const TestServer& server);
    ~TempDatabase();

    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    /// The attachment made at creation.
    Attachment& attachment() { return *m_attachment; }

    /// The location to attach to ("path" or "host:path").
    const QString& location() const { return m_location; }

    /// The file's path on this machine.
    const QString& path() const { return m_path; }

    /// The parameters the database was created with.
    const ConnectionParams& params() const { return m_params; }

    /// A second, independent attachment to the same database.
    Attachment attachAgain() const;

private:
    void create(const std::optional<TestServer>& server);
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_location;
    ConnectionParams m_params;
    std::optional<Attachment> m_attachment;
};

} // namespace fb::testing
