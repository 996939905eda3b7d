#pragma once

#include "browser/ValuesGrid.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace commands {

/// What the follow-up needs of the main window.
class FollowUpHost {
public:
    virtual ~FollowUpHost() = default;
    /// The channel of the current selection (0 when none).
    virtual int selectedChannel() const = 0;
    /// Reloads the values of the selected system (as choosing its row) and
    /// answers the rows, first to last. May throw: the follow-up swallows it.
    virtual QList<browser::ValueRow> reloadValues() = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual void showMessage(const QString& text) = 0;
    /// Starts or stops the one-second timer `Timer1`, whose tick calls step().
    virtual void setTimerRunning(bool running) = 0;
};

/// Follows a queued command until the polling service has written the new
/// value: the watched channel, code and the time of the value as it was when
/// the command was queued. Armed by a single-channel command, cleared when a
/// value entry starts; it never runs for commands repeated for all meters.
class FollowUp {
public:
    struct Watch {
        int channel = 0;
        int code = 0;
        QDateTime time;
    };

    /// `clock` gives the time shown for message 2825 (default: now).
    explicit FollowUp(FollowUpHost& host, std::function<QDateTime()> clock = {});

    /// Forgets the watched channel (a new value entry starts).
    void clear();
    /// Watches `channel`'s `code` from `time` and starts the timer.
    void arm(int channel, int code, const QDateTime& time);
    std::optional<Watch> watch() const { return m_watch; }
    bool timerRunning() const { return m_timerRunning; }

    /// The timer step: stops the timer; when another channel is selected now,
    /// clears the status bar and ends. Otherwise reloads the values and looks
    /// at the first row of the watched code (the last row when none has it):
    /// a time 1 ms or more away from the watched one ends the follow-up with
    /// "Значение обновлено" and a second reload; else (and when the reload
    /// failed) the timer runs again.
    void step();

    /// Message 2825 from the polling service: the status line, and with
    /// error code 0 the step at once while a command is watched.
    void commandDone(int concentrator, int errorCode);

    /// The status text of message 2825.
    static QString commandDoneText(const QTime& now, int concentrator, int errorCode);
    static QString updatedText();

private:
    void setTimer(bool running);

    FollowUpHost& m_host;
    std::function<QDateTime()> m_clock;
    std::optional<Watch> m_watch;
    bool m_timerRunning = false;
};

} // namespace commands
