#pragma once

#include "browser/commands/FollowUp.h"
#include "browser/commands/ValueEntry.h"
#include "selection/QuickModeRecord.h"
#include "ui/Operator.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app {
class Tdm;
}

namespace commands {

/// What the value-entry dialog answered with "Ok".
struct EntryAnswer {
    double value = 0.0;
    /// "Повторить для всех приборов данного типа в доме?" was checked.
    bool allMeters = false;
};

/// Runs the value-entry dialog prepared from the entry; std::nullopt on Cancel.
using EntryDialog = std::function<std::optional<EntryAnswer>(const ValueEntry&)>;

/// Queues commands for the polling service: rows of COMMANDS on the writing
/// transaction Tr2, each command (or each run for all meters) one unit of
/// work, committed or rolled back as a whole, and the command log
/// "orvelbase_command.txt" in the site folder.
class CommandQueue {
public:
    /// `clock` gives the time of the log lines (default: now); `logPath`
    /// another log file (default: "orvelbase_command.txt" in the site folder).
    CommandQueue(app::Tdm& dm, ui::Operator& person, std::function<QDateTime()> clock = {},
                 QString logPath = {});
    /// Another operator from here on (tests).
    void setPerson(ui::Operator& person) { m_person = &person; }

    /// The PARAM of a command: the code, plus n × 1000000 for channel number n other than 1.
    static int commandParam(int code, int channelNumber);

    /// The commands-allowed check: the channel's latest polling state (code
    /// 10082) is above 0. Otherwise shows its error and answers false.
    bool commandsAllowed(int channel);

    /// "Записать значение" / "Коррекция времени" on the chosen value row.
    /// `locked`: the program is locked. Answers true when a command was queued.
    bool writeValue(const browser::QuickModeRecord& selection, const WritableValue& row, bool locked,
                    FollowUp& followUp, const EntryDialog& dialog);

    /// "Перечитать данные": `reload` reloads the values of the selected
    /// system and answers its first row (code and time), which the follow-up
    /// watches. Answers true when the poll was queued.
    bool reread(const browser::QuickModeRecord& selection, FollowUp& followUp,
                const std::function<std::optional<browser::ValueRow>()>& reload);

    /// Inserts one command row for the selected channel (code offset by the
    /// channel number), committed, and writes its "Конц" log line.
    void queueOne(const browser::QuickModeRecord& selection, int code, double value);

    /// The channels of the run for all meters: channel 1 of every
    /// concentrator above 900 of the selection's house with the selection's
    /// meter type; for code 10069 only those whose deviation is 5 minutes or more.
    QList<int> allMeterChannels(const browser::QuickModeRecord& selection, int code);

    /// Queues `code` with `value` for every channel of allMeterChannels in one
    /// unit of work; the "Канал" log lines are written once it is committed.
    /// Answers the number of commands queued.
    int queueForAllMeters(const browser::QuickModeRecord& selection, int code, double value);

    const QString& logPath() const { return m_logPath; }

    static QString commandsRefusedText();
    static QString lockedText();
    static QString clockInSyncText();
    static QString waitingText(int concentrator);
    static QString rereadText(int concentrator);

private:
    void insertCommand(int channel, int param, double value);
    void appendLog(const QStringList& lines);
    QString logStamp() const;

    app::Tdm& m_dm;
    ui::Operator* m_person;
    std::function<QDateTime()> m_clock;
    QString m_logPath;
};

} // namespace commands
