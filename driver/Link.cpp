#include "driver/Link.h"

#include "driver/Text.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace rszuv {

Link::Link(uint8_t address, HostLine line, LogSink log, int retryWaitMs)
    : m_address(address), m_line(line), m_log(std::move(log)), m_retryWaitMs(retryWaitMs)
{
}

uint8_t Link::checksum(const uint8_t* bytes, int length)
{
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(-sum);
}

int Link::buildFrame(uint8_t command, std::initializer_list<uint8_t> data)
{
    m_command = command;
    m_work[0] = static_cast<uint8_t>(m_address | 0x80);
    m_work[1] = command;
    m_work[2] = static_cast<uint8_t>(data.size());
    int n = 3;
    for (uint8_t b : data)
        m_work[static_cast<size_t>(n++)] = b;
    m_work[static_cast<size_t>(n)] = checksum(m_work.data(), n);
    return n + 1;
}

void Link::log(const char* utf8) const
{
    if (m_log)
        m_log(toCp1251(utf8));
}

void Link::wait() const
{
    if (m_retryWaitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_retryWaitMs));
}

void Link::discardAnnounced(int count)
{
    // The serial line keeps what a reply brought until someone reads it: a
    // reply that announced more than the buffer holds is read off the line
    // and thrown away, piece by piece into the data part of the buffer, so
    // that its tail cannot pass for the start of the next reply. A length
    // byte that was damaged on the way announces more than arrived: the
    // host's read then ends with its time-out, and the line is quiet again,
    // which is all that is wanted here.
    while (count > 0) {
        const int piece = std::min(count, kBufferSize - 3);
        if (m_line.read(m_line.context, m_work.data() + 3, kBufferSize - 3, piece) != 0)
            return;
        count -= piece;
    }
}

int32_t Link::exchange(int length, int minData)
{
    if (!m_line.write || !m_line.read)
        return RSZ_INVALID_ARGUMENT;
    if (length < 4 || length > kBufferSize)
        return RSZ_INVALID_ARGUMENT;
    std::memcpy(m_resend.data(), m_work.data(), static_cast<size_t>(length));
    int attempts = 0;
    bool haveSaved = false;
    for (;;) {
        if (attempts > 0)
            std::memcpy(m_work.data(), m_resend.data(), static_cast<size_t>(length));
        int32_t r = m_line.write(m_line.context, m_work.data(), length);
        if (r != 0)
            return r;
        r = m_line.read(m_line.context, m_work.data(), kBufferSize, 3);
        if (r != 0)
            return r;
        const int n = m_work[2];
        const bool oversized = n > kMaxData;
        if (!oversized) {
            r = m_line.read(m_line.context, m_work.data() + 3, kBufferSize - 3, n + 1);
            if (r != 0)
                return r;
        } else {
            discardAnnounced(n + 1);
        }
        // An oversized reply is refused on its header alone: its data never
        // counts, only the header checks can speak before it is taken as
        // damaged.
        int32_t result = 0;
        if (m_work[0] != (m_address | 0x80))
            result = RSZ_WRONG_ADDRESS;
        else if (m_work[1] != (m_command | 0x80))
            result = RSZ_WRONG_COMMAND;
        else if (oversized || checksum(m_work.data(), n + 3) != m_work[static_cast<size_t>(n + 3)] ||
                 n < minData)
            result = RSZ_BAD_CHECKSUM;

        if (result == RSZ_BAD_CHECKSUM && attempts < kMaxAttempts) {
            log("Повтор: ошибка CRC");
            haveSaved = false;
            ++attempts;
            wait();
            ++m_retries;
            continue;
        }
        if (result != 0)
            return result;
        ++m_good;

        // A line disturbance tends to flip the high bits of bytes in pairs,
        // so a reply with an even number of them is only believed when a
        // second reading confirms every one of them.
        int highBits = 0;
        for (int i = 3; i < n + 3; ++i)
            if (m_work[static_cast<size_t>(i)] & 0x80)
                ++highBits;
        if (highBits == 0 || highBits % 2 == 1)
            return 0;
        log("В данных обнаружено четное число (Byte and $80)  = $80");
        ++attempts;
        if (!haveSaved) {
            m_saved = m_work;
            haveSaved = true;
        } else {
            bool mismatch = false;
            for (int i = 3; i < n + 3; ++i) {
                const uint8_t now = m_work[static_cast<size_t>(i)];
                const uint8_t before = m_saved[static_cast<size_t>(i)];
                if ((now & 0x80) && !(before & 0x80)) {
                    if (m_log)
                        m_log(toCp1251(format(
                            "Несоответствие пред.буфера и нового в уст.бите в байте %d стало %X было %X",
                            i, now, before)));
                    mismatch = true;
                    break;
                }
            }
            if (!mismatch)
                return 0;
        }
        if (attempts >= kMaxAttempts)
            return RSZ_BAD_DATA;
        log("Повторный запрос данных");
        wait();
    }
}

} // namespace rszuv
