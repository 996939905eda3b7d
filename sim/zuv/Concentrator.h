#pragma once
// Simulated concentrators of the ZUV-RS family: they answer every command of
// the link from their own state, and can be told to damage their next
// replies the way a real line does.

#include <QDateTime>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace simzuv {

enum class Model {
    ZuvRs,        ///< 8 channels, two tariffs; ignores the pause command
    Zuv8RsPause,  ///< 8 channels, answers the whole-device pause command
    Zuv16Tl,      ///< 16 channels, one counter each, TL protocol
};

/// One daily archive entry (8-channel devices).
struct ArchiveEntry {
    QDateTime time;                    ///< minute precision
    std::array<uint32_t, 16> counters{};  ///< channel c, tariff t at (c-1)*2 + (t-1)
    uint32_t operatingMinutes = 0;
};

/// What to do to a reply.
struct Fault {
    enum Kind {
        None,       ///< the reply as it is (a placeholder in a sequence)
        Checksum,   ///< wrong checksum byte
        Address,    ///< from another address (valid checksum unless badChecksum)
        Command,    ///< for another command (valid checksum)
        HighBits,   ///< high bit set on the frame offsets given (checksum kept valid)
        Oversize,   ///< length byte announces `value` data bytes (the frame stays as it was)
        Truncate,   ///< only `value` data bytes, valid checksum
        Silence,    ///< no reply at all
        Raw,        ///< the bytes given instead of the reply
    } kind;
    std::vector<int> offsets = {};
    int value = 0;
    bool badChecksum = false;
    std::vector<uint8_t> bytes = {};
};

class Concentrator {
public:
    Concentrator(Model model, uint8_t address);

    // --- device state, open to the tests that script a conversation ---
    Model model;
    uint8_t address;
    uint8_t typeByte;  ///< what identification reports: 1 (8-channel) or 10 (16-channel)
    std::array<uint32_t, 16> counters{};  ///< 8-channel: (c-1)*2 + (t-1); 16-channel: c-1
    std::array<uint8_t, 16> loops{};      ///< 8-channel: one byte; 16-channel: two bits
    qint64 clockOffsetSecs = 0;           ///< device clock minus the computer's clock
    std::optional<QDateTime> frozenClock; ///< a clock that does not run
    bool clockNeedsCorrection = false;    ///< identification flag bit 0
    bool newStatus = false;               ///< identification flag bit 1, cleared by command 9
    uint8_t tariff1 = 7, tariff2 = 23;
    uint8_t status = 0;  ///< status byte (command 9; 16-channel also in current values)
    uint32_t operatingMinutes = 0;
    uint8_t firmwareMajor = 21, firmwareMinor = 1;
    uint8_t pause = 0;
    std::array<uint8_t, 16> channelPauses{};
    bool longArchiveSize = false;  ///< command 6 answers with 4 data bytes
    std::vector<ArchiveEntry> archive;  ///< by record index

    /// The device clock now.
    QDateTime clock() const;
    void setClock(const QDateTime& t);

    /// Entries for the last `days` closed days: index i (from 2) holds the
    /// entry stamped 00:00 of the day i - 2 days before today's device
    /// date; indexes 0 and 1 hold the running values.
    void fillDailyArchive(int days);

    /// Damages the next reply (one fault per reply, in order).
    void corruptNext(Fault fault) { m_faults.push_back(std::move(fault)); }
    size_t pendingFaults() const { return m_faults.size(); }

    /// The reply to one request frame, or nothing (silence).
    std::optional<std::vector<uint8_t>> answer(const uint8_t* frame, int length);

    /// Requests this device answered or ignored, in order (kept while
    /// keepRequests is set).
    std::vector<std::vector<uint8_t>> requests;
    bool keepRequests = true;

private:
    std::optional<std::vector<uint8_t>> reply(uint8_t command, const uint8_t* data, int n);
    bool eightChannels() const { return model != Model::Zuv16Tl; }

    std::deque<Fault> m_faults;
};

/// The frame around `data`: address|0x80, command|0x80, N, data, checksum.
std::vector<uint8_t> replyFrame(uint8_t address, uint8_t command, const std::vector<uint8_t>& data);
uint8_t frameChecksum(const uint8_t* bytes, size_t length);

} // namespace simzuv
