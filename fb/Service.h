#pragma once

#include "fb/Attachment.h"

#include <QString>

#include <memory>

namespace Firebird {
class IService;
}

namespace fb {

namespace detail {
struct ServiceState;
}

/// An attachment to a server's service manager, the door to backup,
/// restore, validation and statistics (gbak, gfix and gstat run inside the
/// server through it, so no tool process and no password on a command line).
///
/// For now it attaches and reads the server's version; the maintenance
/// actions come as further members that start an action and hand its output
/// lines to a callback while the server works.
///
/// Move-only; the destructor detaches and ignores failures.
class Service {
public:
    /// Attaches to the service manager of `host` ("localhost", "10.0.0.5"),
    /// or of the embedded engine when `host` is empty. Throws fb::Error
    /// (server unreachable, login refused).
    static Service attach(const QString& host, const ConnectionParams& params);

    Service(Service&& other) noexcept;
    Service& operator=(Service&& other) noexcept;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service();

    /// The server's version text ("LI-V3.0.11.33703 Firebird 3.0"). Throws fb::Error.
    QString serverVersion();

    /// Detaches. Throws fb::Error; the service is detached afterwards either way.
    void detach();

    bool isAttached() const;

    /// The client library's interface; nullptr once detached.
    Firebird::IService* handle() const;

private:
    explicit Service(Firebird::IService* handle);
    Firebird::IService* m_handle = nullptr;
};

} // namespace fb
