#pragma once

#include <QObject>
#include <QtDBus/qtdbusglobal.h>
#include <QString>

namespace app {

/// The request the dispatch software hands over (house type, concentrator,
/// service code, show-all flag) and its kind (2: show the concentrator).
struct DispatchRequest {
    int houseType = 0;
    int concNumber = 0;
    int serviceId = 0;
    bool showAll = false;
    int kind = 0;
};

/// What the port needs from the main window.
class DbusPortHost {
public:
    virtual ~DbusPortHost() = default;
    /// Queues a window message (1042, 1135, 2825) to the main thread.
    virtual void postMessage(int msg, int wParam, int lParam) = 0;
    virtual DispatchRequest& dispatchRequest() = 0;
    virtual bool dispatchMode() const = 0;
    /// Clears dispatch mode and gives the close box back.
    virtual void leaveDispatchMode() = 0;
    /// Another copy was started: show normally and come to the foreground.
    virtual void comeForward() = 0;
};

/// The workstation's port on the session bus.
///
/// The object at objectPath() exports PostMessage (what other programs
/// posted to the window), the two automation calls of the dispatch software
/// (IamServer, ProcessIt) and ComeForward (a second copy asking the first to
/// show itself). The well-known name is owned by the one running
/// workstation that has finished its start-up; whoever cannot get it knows
/// that another copy runs.
///
/// The name is serviceName(): "org.orvel.OrvelBase", or ORVEL_DBUS_NAME
/// (tests running side by side on one bus each use their own).
class DbusPort : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvel.OrvelBase")
public:
    explicit DbusPort(DbusPortHost& host, QObject* parent = nullptr);
    ~DbusPort() override;

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

    /// True when a session bus answers.
    static bool sessionBusAvailable();

    /// Puts the object on the bus (without the name). False without a bus.
    bool exportObject();

    /// Asks for the well-known name; true when this process owns it now.
    bool claimName();
    bool ownsName() const;

    /// True when another process owns the well-known name.
    static bool nameOwnedByOther();

    /// Asks the copy that owns the name to come forward; true when the
    /// request was sent.
    static bool askOwnerToComeForward();

public slots:
    /// Queues the message to the main thread (no reply).
    Q_NOREPLY void PostMessage(int msg, int wParam, int lParam);
    /// "Started from the dispatch software": leaves dispatch mode when in it.
    void IamServer();
    /// Stores the request (kind 2) and posts 1042 with parameter 2.
    void ProcessIt(int HouseType, int ConcNumber, uchar ServID, uchar ShowAll);
    Q_NOREPLY void ComeForward();

private:
    DbusPortHost& m_host;
    bool m_exported = false;
    bool m_ownsName = false;
};

} // namespace app
