/*
 * Stands in for the polling service on the database. loadDevices builds one SimDevice per channel
 * of a concentrator above 900, pollAll writes each device's state through the UCV2 statement, and
 * executeCommands drains the COMMANDS table. The device map persists across reloads, so values set
 * by commands and clock corrections survive; only concentrator and channel number are refreshed.
 * Each command gets its own transaction that applies it, polls the device, deletes the row and
 * commits before the message is posted, so the workstation can read the result when notified.
 */
#include "sim/serve/PollingService.h"

#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "polling/Contract.h"

#include <QList>

namespace sim::serve {

namespace contract = polling::contract;

namespace {
// Devices of concentrators from this number on are polled and take commands.
constexpr int kFirstPolledConcentrator = 900;
// The kind of source this stand-in reports as (a plain device value).
constexpr int kSourceType = 1;
} // namespace

// An empty clock falls back to the current local time; callers can pass a fixed one.
PollingService::PollingService(fb::Attachment& attachment, PostMessage post, std::function<QDateTime()> clock)
    : m_attachment(attachment)
    , m_post(std::move(post))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
}

void PollingService::loadDevices()
{
    fb::Transaction tr(m_attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, QStringLiteral("select c.id_channel, c.conc_id, c.channel_number from channel c "
                                        "where c.conc_id > :first order by c.id_channel"));
    // The comparison is strict, so concentrator 900 itself is not polled.
    st.setInt32(QStringLiteral("first"), kFirstPolledConcentrator);
    QHash<int, SimDevice> devices;
    for (const fb::Row& r : st.fetchAll()) {
        const int channel = r.at(0).toInt();
        // value() yields a default device for a new channel, while a known one keeps its values
        // and offset.
        SimDevice device = m_devices.value(channel);
        if (!m_devices.contains(channel))
            // A few minutes off either way, the same at every start.
            device.clockOffsetMinutes = double((channel * 7) % 21 - 10);
        device.concentrator = r.at(1).toInt();
        device.channelNumber = r.at(2).toInt();
        devices.insert(channel, device);
    }
    tr.commit();
    // The whole map is replaced, so channels no longer listed are dropped.
    m_devices = devices;
}

void PollingService::poll(fb::Transaction& tr, const SimDevice& device)
{
    // One statement per poll, rebound for each code.
    fb::Statement st(tr, QString::fromLatin1(contract::kUcv2Sql));
    const QDateTime now = m_clock();
    auto send = [&](int code, double value) {
        st.setInt32(QStringLiteral("cc"), device.concentrator);
        st.setInt32(QStringLiteral("ch"), device.channelNumber);
        st.setDouble(QStringLiteral("lv"), value);
        // All rows of one poll share one timestamp.
        st.setTimestamp(QStringLiteral("lvt"), now);
        st.setInt32(QStringLiteral("p"), code);
        st.setInt32(QStringLiteral("t"), kSourceType);
        st.execute();
    };
    // State and clock deviation go first, then written values in ascending code, the QMap's order.
    send(contract::kCodePollingState, 1);
    send(contract::kCodeClockDeviation, device.clockOffsetMinutes);
    for (auto it = device.values.constBegin(); it != device.values.constEnd(); ++it)
        send(it.key(), it.value());
}

void PollingService::pollAll()
{
    // One transaction for all devices; nothing is visible until the commit.
    fb::Transaction tr(m_attachment);
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it)
        poll(tr, it.value());
    tr.commit();
}

int PollingService::executeCommands()
{
    struct Command { qint64 id; int channel; int param; double value; };
    QList<Command> queue;
    {
        // A snapshot of committed rows; commands added later wait for the next call.
        fb::Transaction tr(m_attachment, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select ID, CID, PARAM, VAL from COMMANDS order by ID"));
        for (const fb::Row& r : st.fetchAll())
            queue.append({r.at(0).toLongLong(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toDouble()});
        tr.commit();
    }
    if (queue.isEmpty())
        return 0;
    // Reloaded so commands on channels added since the last load are found.
    loadDevices();
    for (const Command& c : queue) {
        int concentrator = 0;
        int error = contract::kCommandDoneOk;
        fb::Transaction tr(m_attachment);
        auto found = m_devices.find(c.channel);
        if (found == m_devices.end()) {
            fb::Statement st(tr, QStringLiteral("select conc_id from channel where id_channel = :c"));
            st.setInt32(QStringLiteral("c"), c.channel);
            const auto rows = st.fetchAll();
            // A channel missing from CHANNEL gives kUnknownChannel with concentrator 0; one that
            // exists but is not polled gives kNotPolled with its own concentrator.
            error = rows.empty() ? kUnknownChannel : kNotPolled;
            concentrator = rows.empty() ? 0 : rows.front().at(0).toInt();
        } else {
            SimDevice& device = found.value();
            concentrator = device.concentrator;
            // The code travels with the input number on top; the device is the channel itself.
            const int code = c.param % contract::kChannelCodeOffset;
            // A clock deviation command zeroes the offset whatever its value; poll-again stores
            // nothing and only causes the poll below.
            if (code == contract::kCodeClockDeviation)
                device.clockOffsetMinutes = 0.0;
            else if (code != contract::kParamPollAgain)
                device.values.insert(code, c.value);
            poll(tr, device);
        }
        // The row is deleted in every case, so a command that failed is not taken again.
        fb::Statement del(tr, QStringLiteral("delete from COMMANDS where ID = :id"));
        del.setInt64(QStringLiteral("id"), c.id);
        del.execute();
        tr.commit();
        // Posted only after the commit, so the result is already readable.
        if (m_post)
            m_post(contract::kMsgCommandDone, concentrator, error);
    }
    // The count includes commands that ended with an error.
    return int(queue.size());
}

} // namespace sim::serve
