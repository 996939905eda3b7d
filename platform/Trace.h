#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace platform {

/// The debug trace category ("orvel.trace"), off by default; every traced
/// line is mirrored to it ("QT_LOGGING_RULES=orvel.trace.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

/// Appends "dd.MM.yyyy hh:mm:ss text" (CR LF, code page 1251) to
/// "DBase/!a.txt" under the site folder when the trace is on; does nothing
/// otherwise. Never throws: a trace that cannot be written is lost.
///
/// Nothing here takes a password: callers trace texts that carry none.
void trace(const QString& text);

/// Switches of the debug trace; process-wide, main thread.
namespace tracing {

/// True when the first parameter (program name not counted) is "/debug".
bool requestedBy(const QStringList& parameters);

void setEnabled(bool on);
bool isEnabled();

/// Unattended runs ("/silent", "/backup_l", "/backup_ce", "/auto"): every
/// message of report() also goes to standard error.
void setUnattended(bool on);
bool isUnattended();

/// A message an unattended run cannot show in a box: traced, and written
/// to standard error when unattended.
void report(const QString& text);

/// The trace file, "DBase/!a.txt" under the site folder.
QString filePath();

} // namespace tracing
} // namespace platform
