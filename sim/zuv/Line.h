#pragma once
// A simulated RS-485 line: the host's write and read callbacks end here, the
// concentrators on the line answer. It counts the bytes both ways (for the
// time they would take on a real line) and keeps every frame.

#include "sim/zuv/Concentrator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace simzuv {

class Line {
public:
    /// Host codes of the simulated line.
    static constexpr int32_t kTimeout = 1460;      ///< fewer bytes arrived than asked
    static constexpr int32_t kBadRequest = 122;    ///< asked for more than the buffer holds

    struct Frame {
        bool toDevice;
        std::vector<uint8_t> bytes;
    };
    struct ReadCall {
        int32_t capacity;
        int32_t count;
    };

    void attach(Concentrator& device) { m_devices.push_back(&device); }

    int32_t write(const uint8_t* data, int32_t length);
    int32_t read(uint8_t* buffer, int32_t capacity, int32_t count);

    /// The next write (or read) returns `code` instead of working; a code
    /// of 0 lets that call work normally (to reach a later one).
    void failNextWrite(int32_t code) { m_writeFailures.push_back(code); }
    void failNextRead(int32_t code) { m_readFailures.push_back(code); }

    /// The command numbers of the requests sent, in order.
    std::vector<int> commands() const;
    void clear();
    /// Bytes received and not read yet.
    size_t unread() const { return m_pending.size(); }

    std::vector<Frame> frames;
    std::vector<ReadCall> reads;
    bool keepFrames = true;  ///< keep `frames` and `reads`
    /// What a reply left unread stays on the line for the next read, as on
    /// a real serial line whose host does not purge its input before a
    /// request. Off: every request starts on an empty line.
    bool keepUnread = true;
    uint64_t bytesToDevice = 0;
    uint64_t bytesFromDevice = 0;
    /// Called for every frame as it passes (for watching a conversation).
    std::function<void(const Frame&)> onFrame;

private:
    void record(bool toDevice, const uint8_t* data, size_t length);

    std::vector<Concentrator*> m_devices;
    std::deque<uint8_t> m_pending;
    std::deque<int32_t> m_writeFailures, m_readFailures;
};

} // namespace simzuv
