/*
 * Follows one queued command until the polling service rewrites its value. arm stores the watched
 * channel, code and value time and starts the host's one-second timer, and each tick calls step.
 * step stops the timer, reloads the host's values, and either ends the follow-up with a message or
 * restarts the timer. commandDone writes the status line for a finished command and, on success,
 * steps at once. The optional watch is the only state that clear, arm, step and commandDone share;
 * the timer flag mirrors what the host was last told.
 */
#include "browser/commands/FollowUp.h"

#include "platform/Format.h"
#include "polling/Contract.h"

#include <cstdlib>

namespace commands {

FollowUp::FollowUp(FollowUpHost& host, std::function<QDateTime()> clock)
    : m_host(host)
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
}

void FollowUp::clear()
{
    // Only the watch is dropped. A timer still running makes the next step end at once and clear
    // the status bar.
    m_watch.reset();
}

void FollowUp::arm(int channel, int code, const QDateTime& time)
{
    // Any earlier watch is replaced.
    m_watch = Watch{channel, code, time};
    setTimer(true);
}

void FollowUp::setTimer(bool running)
{
    m_timerRunning = running;
    m_host.setTimerRunning(running);
}

void FollowUp::step()
{
    // The timer is stopped before anything else. Only the path that keeps watching restarts it, so
    // an ended follow-up leaves it stopped.
    setTimer(false);
    if (!m_watch || m_watch->channel != m_host.selectedChannel()) {
        // The operator went on to another channel: the follow-up ends.
        m_watch.reset();
        m_host.setStatusText(QString());
        return;
    }
    try {
        const QList<browser::ValueRow> rows = m_host.reloadValues();
        if (!rows.isEmpty()) {
            // The last row is the fallback when no row carries the watched code. Rows whose code
            // is empty are never matched.
            const browser::ValueRow* row = &rows.last();
            for (const auto& r : rows) {
                if (r.code && *r.code == m_watch->code) {
                    row = &r;
                    break;
                }
            }
            // A change means one time is valid and the other is not, or both are valid and at
            // least 1 ms apart. Example: watched 12:00:00.000 and row 12:00:00.000 gives no
            // change, so the timer runs again; a row at 12:05:00 is 300000 ms away and ends the
            // follow-up.
            const bool changed = row->time.isValid() != m_watch->time.isValid()
                                 || (row->time.isValid() && std::llabs(m_watch->time.msecsTo(row->time)) >= 1);
            if (changed) {
                m_watch.reset();
                m_host.setStatusText(QString());
                m_host.showMessage(updatedText());
                m_host.reloadValues();
                return;
            }
        }
    } catch (...) {
        // The polling service may be writing right now; try again next second.
    }
    // This is reached when the reload answered no rows, the time did not change, or the reload
    // threw.
    setTimer(true);
}

void FollowUp::commandDone(int concentrator, int errorCode)
{
    // Only the time-of-day part of the clock is shown.
    m_host.setStatusText(commandDoneText(m_clock().time(), concentrator, errorCode));
    // Without a watched command (a run for all meters, or the follow-up
    // already ended) the step would only wipe the line just written.
    if (errorCode == polling::contract::kCommandDoneOk && m_watch)
        step();
}

QString FollowUp::commandDoneText(const QTime& now, int concentrator, int errorCode)
{
    QString text = platform::fmt::time(now) + QStringLiteral(" Выполнена команда для конц.: ")
                   + QString::number(concentrator) + QStringLiteral(", код ошибки: ")
                   + QString::number(errorCode);
    // Only the success code adds the request to wait, matching the step that commandDone runs only
    // for that code.
    if (errorCode == polling::contract::kCommandDoneOk)
        text += QStringLiteral(". Ожидайте обновления данных");
    return text;
}

QString FollowUp::updatedText()
{
    return QStringLiteral("Значение обновлено");
}

} // namespace commands
