#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <functional>

namespace fb {
class Attachment;
class Transaction;
}

namespace sim::serve {

/// What one simulated device reports at each poll.
struct SimDevice {
    int concentrator = 0;
    int channelNumber = 0;
    /// Deviation of the device clock from ours, in minutes (code 10069).
    double clockOffsetMinutes = 0.0;
    /// Values written by commands, by code; reported at every poll.
    QMap<int, double> values;
};

/// The polling service's stand-in: one simulated device per channel of every
/// concentrator above 900. It executes the workstation's COMMANDS rows on
/// those devices, writes what the devices report through UCV2, deletes what
/// it executed and announces each command with message 2825.
class PollingService {
public:
    /// Posts a message to the workstation (2825: concentrator, error code).
    using PostMessage = std::function<void(int msg, int wParam, int lParam)>;

    /// Error codes of message 2825 besides 0 (done).
    static constexpr int kUnknownChannel = 1;
    static constexpr int kNotPolled = 2;

    PollingService(fb::Attachment& attachment, PostMessage post, std::function<QDateTime()> clock = {});

    /// Reads the channels of the polled concentrators (again), keeping the
    /// state of devices it knows already.
    void loadDevices();
    const QHash<int, SimDevice>& devices() const { return m_devices; }

    /// Executes every committed command in ID order: each is carried out,
    /// the device polled at once, the row deleted (committed), then 2825
    /// posted. Answers the number of commands taken.
    int executeCommands();

    /// Polls every device: polling state 10082 = 1, clock deviation 10069
    /// and every written value, through UCV2, committed.
    void pollAll();

private:
    void poll(fb::Transaction& tr, const SimDevice& device);

    fb::Attachment& m_attachment;
    PostMessage m_post;
    std::function<QDateTime()> m_clock;
    QHash<int, SimDevice> m_devices;
};

} // namespace sim::serve
