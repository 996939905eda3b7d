#pragma once
// The concentrator link: request/reply frames over the host's callbacks.
//
//   +---------+---------+-----+------------+----------+
//   | addr|80 | command |  N  | N data ... | checksum |
//   +---------+---------+-----+------------+----------+
//     0         1         2     3 .. 2+N     3+N
//
// A reply carries the command OR 0x80. The checksum makes the byte sum of
// the whole frame 0 modulo 256. The link never touches the line itself: the
// host's write and read callbacks are its transport.

#include "driver/PollDriver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace rszuv {

/// The host's side of the line: its callbacks and the context handed back
/// to them unchanged.
struct HostLine {
    uint32_t context = 0;
    RszWriteProc write = nullptr;
    RszReadProc read = nullptr;
};

/// Receives one log line (code page 1251).
using LogSink = std::function<void(const std::string&)>;

class Link {
public:
    static constexpr int kBufferSize = 255;
    /// The most data bytes a reply may announce: header, data and checksum
    /// must fit the working buffer.
    static constexpr int kMaxData = kBufferSize - 4;
    static constexpr int kMaxAttempts = 4;

    /// `retryWaitMs` is the pause before each repeated request (500 on a
    /// real line). `log` may be empty.
    Link(uint8_t address, HostLine line, LogSink log, int retryWaitMs);

    /// Builds the request for `command` with `data` in the working buffer
    /// and returns its length (N + 4).
    int buildFrame(uint8_t command, std::initializer_list<uint8_t> data);

    /// Sends the request built last and reads its reply into the working
    /// buffer. Checks, in this order: host callbacks (their code, at once),
    /// reply address (601), reply command (602), integrity (603 after the
    /// checksum retries), then the even-high-bit rule (101). A reply that
    /// announces more data than the buffer holds, or fewer than `minData`
    /// data bytes, counts as damaged like a checksum error: its missing bytes
    /// are never read as data. What an oversized reply announced is read off
    /// the line and dropped before anything else is sent or returned.
    int32_t exchange(int length, int minData = 0);

    /// The working buffer: after a successful exchange the reply from 0.
    const uint8_t* reply() const { return m_work.data(); }
    uint8_t at(int offset) const { return m_work[static_cast<size_t>(offset)]; }
    int dataLength() const { return m_work[2]; }
    uint32_t u16(int offset) const { return at(offset) | (at(offset + 1) << 8); }
    uint32_t u24(int offset) const { return u16(offset) | (static_cast<uint32_t>(at(offset + 2)) << 16); }
    uint32_t u32(int offset) const { return u24(offset) | (static_cast<uint32_t>(at(offset + 3)) << 24); }

    uint8_t address() const { return m_address; }
    const HostLine& line() const { return m_line; }
    int32_t goodReplies() const { return m_good; }
    int32_t checksumRetries() const { return m_retries; }

    /// The two's complement of the byte sum of `length` bytes.
    static uint8_t checksum(const uint8_t* bytes, int length);

private:
    void log(const char* utf8) const;
    void wait() const;
    /// Reads `count` bytes off the line and drops them; stops at the first
    /// read the host refuses.
    void discardAnnounced(int count);

    uint8_t m_address;
    HostLine m_line;
    LogSink m_log;
    int m_retryWaitMs;
    uint8_t m_command = 0;
    std::array<uint8_t, kBufferSize> m_work{};
    std::array<uint8_t, kBufferSize> m_resend{};
    std::array<uint8_t, kBufferSize> m_saved{};
    int32_t m_good = 0;
    int32_t m_retries = 0;
};

} // namespace rszuv
