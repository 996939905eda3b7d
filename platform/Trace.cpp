/*
 * Keeps the process-wide trace switches in one function-local TraceState, and appends timestamped
 * lines to the site's trace file through textfile::appendLine with owner-only permissions. report
 * calls trace and, during unattended runs, also writes to standard error.
 */
#include "platform/Trace.h"

#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace platform {

// The category defaults to warning level, so the debug lines of trace stay silent unless logging
// rules enable them.
Q_LOGGING_CATEGORY(lcTrace, "orvel.trace", QtWarningMsg)

namespace {

struct TraceState {
    bool enabled = false;
    bool unattended = false;
};

TraceState& state()
{
    static TraceState s;
    return s;
}

} // namespace

void trace(const QString& text)
{
    // The line goes to the category before the enabled check, so this mirror works even with the
    // file trace off.
    qCDebug(lcTrace).noquote() << text;
    if (!state().enabled)
        return;
    const QString path = tracing::filePath();
    try {
        // The trace file's folder is created on every call, since the site folder may not yet
        // contain DBase.
        QDir().mkpath(QFileInfo(path).path());
        // The trace names files, users and databases: its owner's eyes only.
        textfile::appendLine(path, fmt::dateTime(QDateTime::currentDateTime()) + u' ' + text, true);
    } catch (const FileError&) {
        // A trace must never stop the work it describes.
    }
}

namespace tracing {

bool requestedBy(const QStringList& parameters)
{
    return !parameters.isEmpty() && parameters.first() == u"/debug";
}

void setEnabled(bool on)
{
    state().enabled = on;
}

bool isEnabled()
{
    return state().enabled;
}

void setUnattended(bool on)
{
    state().unattended = on;
}

bool isUnattended()
{
    return state().unattended;
}

void report(const QString& text)
{
    trace(text);
    if (state().unattended) {
        // Standard error is flushed after each message, so it is written out before the run goes
        // on.
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

QString filePath()
{
    return paths::resolve(QStringLiteral("DBase\\!a.txt"));
}

} // namespace tracing
} // namespace platform
