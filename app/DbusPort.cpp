/*
 * Connects the workstation to the session bus. It exports an object whose slots forward into the
 * DbusPortHost, claims the well-known name so that a single copy holds it, and asks the owner to
 * come forward when this copy cannot get it. Export and name are separate steps. Each is
 * remembered in a flag, so repeated calls return at once and the destructor undoes only what
 * succeeded. Every bus operation first checks that a session bus is connected and otherwise
 * returns false.
 */
#include "app/DbusPort.h"

#include "app/WindowMessages.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace app {

DbusPort::DbusPort(DbusPortHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

DbusPort::~DbusPort()
{
    // Without a connected bus, nothing is unregistered.
    if (!sessionBusAvailable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_ownsName)
        bus.unregisterService(serviceName());
    if (m_exported)
        bus.unregisterObject(objectPath());
}

QString DbusPort::serviceName()
{
    const QString name = qEnvironmentVariable("ORVEL_DBUS_NAME");
    // An unset or empty variable falls back to the default name.
    return name.isEmpty() ? QStringLiteral("org.orvel.OrvelBase") : name;
}

QString DbusPort::objectPath()
{
    return QStringLiteral("/OrvelBase");
}

QString DbusPort::interfaceName()
{
    return QStringLiteral("org.orvel.OrvelBase");
}

bool DbusPort::sessionBusAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool DbusPort::exportObject()
{
    if (m_exported)
        return true;
    if (!sessionBusAvailable())
        return false;
    m_exported = QDBusConnection::sessionBus().registerObject(objectPath(), this,
                                                              QDBusConnection::ExportAllSlots);
    return m_exported;
}

bool DbusPort::claimName()
{
    if (m_ownsName)
        return true;
    if (!sessionBusAvailable())
        return false;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // DontQueueService makes the request fail at once when the name is taken instead of waiting in
    // line. DontAllowReplacement stops a later copy from taking the name over.
    const auto reply = bus->registerService(serviceName(), QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_ownsName;
}

bool DbusPort::ownsName() const
{
    return m_ownsName;
}

bool DbusPort::nameOwnedByOther()
{
    if (!sessionBusAvailable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto owner = bus.interface()->serviceOwner(serviceName());
    // An owner that is this connection's own unique name, an empty owner, or a failed call all
    // count as not owned by another process.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() != bus.baseService();
}

bool DbusPort::askOwnerToComeForward()
{
    if (!sessionBusAvailable())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("ComeForward"));
    // send() does not wait for a reply, so true only means the message was queued, not that the
    // owner acted on it.
    call.setDelayedReply(false);
    return QDBusConnection::sessionBus().send(call);
}

void DbusPort::PostMessage(int msg, int wParam, int lParam)
{
    m_host.postMessage(msg, wParam, lParam);
}

void DbusPort::IamServer()
{
    if (m_host.dispatchMode())
        m_host.leaveDispatchMode();
}

void DbusPort::ProcessIt(int HouseType, int ConcNumber, uchar ServID, uchar ShowAll)
{
    // The request is written into the host's shared struct before the message is posted, because
    // the handler of kMsgDispatch reads it from there. A second call made before the first is
    // handled overwrites the first request.
    DispatchRequest& request = m_host.dispatchRequest();
    request.houseType = HouseType;
    request.concNumber = ConcNumber;
    request.serviceId = ServID;
    request.showAll = ShowAll != 0;
    request.kind = 2;
    m_host.postMessage(kMsgDispatch, 2, 0);
}

void DbusPort::ComeForward()
{
    m_host.comeForward();
}

} // namespace app
