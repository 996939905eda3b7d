/*
 * Queues device commands through the polling contract's insert statement and records them in a
 * text log. writeValue and reread first require a positive state code (10082) for the channel in
 * lastrhv, then insert inside a writeUnit and arm the caller's FollowUp with the channel, code and
 * time. writeValue can instead send one command to every matching meter of the house. The clock
 * and the log path can be passed in; the defaults are the current time and "orvelbase_command.txt"
 * resolved by platform paths.
 */
#include "browser/commands/CommandQueue.h"

#include "data/Tdm.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "polling/Contract.h"

#include <cmath>

namespace commands {

namespace contract = polling::contract;

namespace {
// A device clock that is less than this many minutes off is left alone.
constexpr double kClockToleranceMinutes = 5.0;
// Concentrators from this number on are polled devices that take commands.
constexpr int kFirstCommandConcentrator = 900;
} // namespace

CommandQueue::CommandQueue(app::Tdm& dm, ui::Operator& person, std::function<QDateTime()> clock, QString logPath)
    : m_dm(dm)
    , m_person(&person)
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
    , m_logPath(logPath.isEmpty() ? platform::paths::resolve(QStringLiteral("orvelbase_command.txt"))
                                  : std::move(logPath))
{
}

int CommandQueue::commandParam(int code, int channelNumber)
{
    // Channel 1 keeps the bare code. With offset K, channel 3 turns code C into C + 3K.
    if (channelNumber == 1)
        return code;
    return code + channelNumber * contract::kChannelCodeOffset;
}

bool CommandQueue::commandsAllowed(int channel)
{
    fb::Statement st = m_dm.readStatement(
        QStringLiteral("select l.r_value from lastrhv l where l.channel_id  = :id and l.param = 10082"));
    st.setInt32(QStringLiteral("id"), channel);
    st.execute();
    std::optional<double> state;
    if (st.fetch())
        state = st.getDouble(0);
    st.close();
    // With no lastrhv row, a null value or a state of 0 or below, commands are refused.
    if (state && *state > 0)
        return true;
    m_person->error(commandsRefusedText());
    return false;
}

bool CommandQueue::writeValue(const browser::QuickModeRecord& selection, const WritableValue& row,
                              bool locked, FollowUp& followUp, const EntryDialog& dialog)
{
    if (!commandsAllowed(selection.channel))
        return false;
    // The lock is checked only after the device check, so a device that is not polled reports that
    // first.
    if (locked) {
        m_person->error(lockedText());
        return false;
    }
    // Cleared before the dialog opens, so a cancelled dialog leaves no armed follow-up.
    followUp.clear();

    const ValueEntry entry(row);
    const std::optional<EntryAnswer> answer = dialog(entry);
    if (!answer)
        return false;
    // A single meter whose clock is close enough is not synchronised; the
    // run for all meters leaves such meters out by itself.
    if (entry.isClockCorrection() && !answer->allMeters
        && std::fabs(row.current) < kClockToleranceMinutes) {
        m_person->error(clockInSyncText());
        return false;
    }
    // A clock correction always sends 0, whatever value the dialog returned.
    const double value = entry.isClockCorrection() ? 0.0 : answer->value;

    m_person->setStatusText(waitingText(selection.concentrator));
    // The all-meters path arms no follow-up. It answers true even when no channel matched.
    if (answer->allMeters) {
        queueForAllMeters(selection, row.code, value);
        return true;
    }
    queueOne(selection, row.code, value);
    followUp.arm(selection.channel, row.code, row.time);
    return true;
}

bool CommandQueue::reread(const browser::QuickModeRecord& selection, FollowUp& followUp,
                          const std::function<std::optional<browser::ValueRow>()>& reload)
{
    if (!commandsAllowed(selection.channel))
        return false;
    // The values are reloaded before the poll request is queued, so the follow-up is armed with
    // the reading from before it. With no row or no code, it is armed with code 0 and a null time.
    const std::optional<browser::ValueRow> first = reload();
    // The poll request parameter is sent as it is, without the channel offset.
    m_dm.writeUnit([&] { insertCommand(selection.channel, contract::kParamPollAgain, 0.0); });
    followUp.arm(selection.channel, first && first->code ? *first->code : 0,
                 first ? first->time : QDateTime());
    m_person->setStatusText(rereadText(selection.concentrator));
    return true;
}

void CommandQueue::queueOne(const browser::QuickModeRecord& selection, int code, double value)
{
    // The database gets the offset parameter, while the log line shows the plain code and the
    // concentrator.
    m_dm.writeUnit([&] { insertCommand(selection.channel, commandParam(code, selection.channelNumber), value); });
    appendLog({logStamp() + QStringLiteral(" Конц: %1, Параметр: %2, Значение: %3 ")
                                .arg(selection.concentrator)
                                .arg(code)
                                .arg(platform::fmt::fixed(value, 3))});
}

QList<int> CommandQueue::allMeterChannels(const browser::QuickModeRecord& selection, int code)
{
    // For the clock deviation, only meters whose last recorded deviation is at least 5 minutes are
    // taken, the same tolerance that refuses a single meter below it.
    const bool clock = code == contract::kCodeClockDeviation;
    QString sql = QStringLiteral("select distinct c.id_channel from channel c join conc co on co.id_conc = c.conc_id ");
    if (clock)
        sql += QStringLiteral("join lastrhv l on l.channel_id = c.id_channel and l.param = 10069 ");
    // Only channel number 1 of concentrators numbered above 900 is taken. This is why the plain
    // code needs no offset in queueForAllMeters.
    sql += QStringLiteral("where co.house_id = :h and c.device_id = :d and c.channel_number = 1 "
                          "and co.id_conc > :first ");
    if (clock)
        sql += QStringLiteral("and abs(l.r_value) >= :tol ");
    sql += QStringLiteral("order by 1");
    fb::Statement st = m_dm.readStatement(sql);
    st.setInt32(QStringLiteral("h"), selection.house);
    st.setInt32(QStringLiteral("d"), selection.meterType);
    st.setInt32(QStringLiteral("first"), kFirstCommandConcentrator);
    if (clock)
        st.setDouble(QStringLiteral("tol"), kClockToleranceMinutes);
    QList<int> channels;
    for (const fb::Row& r : st.fetchAll())
        channels << r.at(0).toInt();
    return channels;
}

int CommandQueue::queueForAllMeters(const browser::QuickModeRecord& selection, int code, double value)
{
    const QList<int> channels = allMeterChannels(selection, code);
    QStringList lines;
    m_dm.writeUnit([&] {
        for (int channel : channels) {
            // The status text is set again for each channel inside the unit.
            m_person->setStatusText(waitingText(selection.concentrator));
            insertCommand(channel, code, value);
            lines << logStamp() + QStringLiteral(" Канал: %1, Параметр: %2, Значение: %3 ")
                                      .arg(channel)
                                      .arg(code)
                                      .arg(platform::fmt::fixed(value, 3));
        }
    });
    // Logged once committed, so the log never names a command that was rolled back.
    appendLog(lines);
    return int(channels.size());
}

void CommandQueue::insertCommand(int channel, int param, double value)
{
    fb::Statement st = m_dm.writeStatement(QString::fromLatin1(contract::kInsertCommandSql));
    st.setInt32(QStringLiteral("p1"), channel);
    st.setInt32(QStringLiteral("p2"), param);
    st.setDouble(QStringLiteral("p3"), value);
    st.execute();
}

void CommandQueue::appendLog(const QStringList& lines)
{
    try {
        // Lines are appended one at a time. A failure stops at that line and skips the rest.
        for (const QString& line : lines)
            platform::textfile::appendLine(m_logPath, line);
    } catch (const platform::Error& e) {
        // The commands are queued already; the operator learns that the log lacks them.
        m_person->error(e.message());
    }
}

QString CommandQueue::logStamp() const
{
    // The stamp comes from m_clock, so an injected clock fixes the logged times.
    return platform::fmt::dateTime(m_clock());
}

QString CommandQueue::commandsRefusedText()
{
    return QStringLiteral("Опрос устройства не выполняется или устройство отсутствует.\r\nВыполнение команд невозможно.");
}

QString CommandQueue::lockedText()
{
    return QStringLiteral("Запись возможна только с введенным паролем!");
}

QString CommandQueue::clockInSyncText()
{
    return QStringLiteral("Рассинхронизация времени устройства < 5 мин.\r\nСинхронизация запрещена.");
}

QString CommandQueue::waitingText(int concentrator)
{
    return QStringLiteral("Ожидайте... Выполнение команды для : ") + QString::number(concentrator);
}

QString CommandQueue::rereadText(int concentrator)
{
    return QStringLiteral("Ожидайте... Обновление данных для: ") + QString::number(concentrator);
}

} // namespace commands
