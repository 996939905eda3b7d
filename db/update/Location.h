#pragma once

#include <QString>

namespace db::update {

/// A database location split at its first ":" into the server's host and
/// the path on that server; no host means the embedded engine.
struct DatabaseLocation {
    QString host;
    QString path;
};

/// Splits "host:path" (also "host/port:path" and "::1:path"); a location
/// without ":" is a bare path.
DatabaseLocation splitLocation(const QString& location);

/// True when the database lives on this computer: no host, or the host is
/// "localhost", "127.0.0.1" or "::1" (a port after "/" is ignored). Any other
/// name counts as remote: a computer name may well be another machine.
bool isLocalLocation(const QString& location);

} // namespace db::update
