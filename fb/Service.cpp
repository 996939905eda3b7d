/*
 * Owns an attachment to a server's service manager. attach builds a service parameter block with
 * the credentials and attaches through the client provider. Service then holds the IService
 * pointer until detach, a move or destruction gives it up, and serverVersion sends one query item
 * and reads the tagged reply.
 */
#include "fb/Service.h"

#include "fb/Internal.h"

#include <ibase.h>

#include <utility>

namespace fb {

Service Service::attach(const QString& host, const ConnectionParams& params)
{
    detail::ParameterBlock spb(Firebird::IXpbBuilder::SPB_ATTACH);
    spb.insertCredentials(params);
    // An empty host gives the local name "service_mgr"; "db1" gives "db1:service_mgr".
    const QByteArray name = host.isEmpty() ? QByteArray("service_mgr") : (host + QStringLiteral(":service_mgr")).toUtf8();
    const unsigned length = spb.length();
    const unsigned char* buffer = spb.data();
    spb.check();
    detail::Status status;
    Firebird::IService* handle = detail::provider()->attachServiceManager(&status, name.constData(), length, buffer);
    status.check();
    return Service(handle);
}

Service::Service(Firebird::IService* handle)
    : m_handle(handle)
{
}

Service::Service(Service&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

Service& Service::operator=(Service&& other) noexcept
{
    // Before taking over the other handle, the current one is detached and any error ignored,
    // since a noexcept move must not throw.
    if (this != &other) {
        if (m_handle) {
            try {
                detach();
            } catch (const Error&) {
            }
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Service::~Service()
{
    if (m_handle) {
        try {
            detach();
        } catch (const Error&) {
        }
    }
}

QString Service::serverVersion()
{
    if (!m_handle)
        throw Error(QStringLiteral("The service manager is not attached"));
    const unsigned char items[] = {isc_info_svc_server_version};
    unsigned char buffer[1024] = {};
    detail::Status status;
    m_handle->query(&status, 0, nullptr, sizeof items, items, sizeof buffer, buffer);
    status.check();
    if (buffer[0] != isc_info_svc_server_version)
        throw Error(QStringLiteral("The server did not report its version"));
    // The reply is a tag byte, a two-byte length read with isc_portable_integer, then that many
    // bytes of text. With 1024 bytes and a 3-byte header, lengths above 1021 are refused, so the
    // copy stays inside the buffer.
    const auto length = static_cast<qsizetype>(isc_portable_integer(buffer + 1, 2));
    if (length > static_cast<qsizetype>(sizeof buffer) - 3)
        throw Error(QStringLiteral("The server did not report its version"));
    return QString::fromLatin1(reinterpret_cast<const char*>(buffer + 3), length);
}

void Service::detach()
{
    if (!m_handle)
        return;
    detail::Status status;
    m_handle->detach(&status); // releases the interface on success
    if (status.failed())
        m_handle->release();
    // The handle is cleared before the status check, so the object counts as detached even when
    // detach() throws.
    m_handle = nullptr;
    status.check();
}

bool Service::isAttached() const
{
    return m_handle != nullptr;
}

Firebird::IService* Service::handle() const
{
    return m_handle;
}

} // namespace fb
