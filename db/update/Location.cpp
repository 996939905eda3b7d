/*
 * Parses database locations into host and path, and decides whether a host is this computer.
 */
#include "db/update/Location.h"

namespace db::update {

DatabaseLocation splitLocation(const QString& location)
{
    // Checked before the colon split, because the IPv6 loopback itself contains colons.
    if (location.startsWith(QStringLiteral("::1:")))
        return {QStringLiteral("::1"), location.mid(4)};
    const qsizetype colon = location.indexOf(u':');
    if (colon < 0)
        return {QString(), location};
    return {location.left(colon), location.mid(colon + 1)};
}

bool isLocalLocation(const QString& location)
{
    QString host = splitLocation(location).host.trimmed();
    // Strips the port: "srv/3050" becomes "srv", and "[::1]" loses its brackets before the
    // comparison.
    const qsizetype port = host.indexOf(u'/');
    if (port >= 0)
        host = host.left(port);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
           || host == u"127.0.0.1" || host == u"::1";
}

} // namespace db::update
