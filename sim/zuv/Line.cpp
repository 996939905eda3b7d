/*
 * Routes the host's writes to every attached concentrator and queues their replies as one byte
 * stream for later reads. Scripted failures are taken first from a separate queue for each
 * direction. record counts the bytes and, when frames are kept or watched, copies each one.
 */
#include "sim/zuv/Line.h"

#include <algorithm>

namespace simzuv {

void Line::record(bool toDevice, const uint8_t* data, size_t length)
{
    (toDevice ? bytesToDevice : bytesFromDevice) += length;
    // The byte counts grow even when no frame is copied.
    if (!keepFrames && !onFrame)
        return;
    Frame f{toDevice, std::vector<uint8_t>(data, data + length)};
    if (onFrame)
        onFrame(f);
    if (keepFrames)
        frames.push_back(std::move(f));
}

int32_t Line::write(const uint8_t* data, int32_t length)
{
    // A queued 0 is used up, and the call then works normally.
    if (!m_writeFailures.empty()) {
        const int32_t code = m_writeFailures.front();
        m_writeFailures.pop_front();
        if (code != 0)
            return code;
    }
    if (!data || length <= 0)
        return kBadRequest;
    // With keepUnread off, leftover reply bytes are dropped before the new request.
    if (!keepUnread)
        m_pending.clear();
    record(true, data, static_cast<size_t>(length));
    // Each device sees the request, and replies from several devices are appended in attachment
    // order.
    for (Concentrator* d : m_devices) {
        auto reply = d->answer(data, length);
        if (reply) {
            record(false, reply->data(), reply->size());
            m_pending.insert(m_pending.end(), reply->begin(), reply->end());
        }
    }
    return 0;
}

int32_t Line::read(uint8_t* buffer, int32_t capacity, int32_t count)
{
    // Recorded before any failure handling, so failed reads are listed too.
    if (keepFrames)
        reads.push_back({capacity, count});
    if (!m_readFailures.empty()) {
        const int32_t code = m_readFailures.front();
        m_readFailures.pop_front();
        if (code != 0)
            return code;
    }
    if (!buffer || count < 0 || count > capacity)
        return kBadRequest;
    // A short read drains everything: 3 bytes pending with count 5 leaves the queue empty and
    // returns kTimeout.
    if (m_pending.size() < static_cast<size_t>(count)) {
        m_pending.clear();
        return kTimeout;
    }
    std::copy_n(m_pending.begin(), count, buffer);
    m_pending.erase(m_pending.begin(), m_pending.begin() + count);
    return 0;
}

std::vector<int> Line::commands() const
{
    std::vector<int> out;
    for (const auto& f : frames)
        if (f.toDevice && f.bytes.size() > 1)
            out.push_back(f.bytes[1]);
    return out;
}

void Line::clear()
{
    frames.clear();
    reads.clear();
    // Pending bytes and queued failures are left as they are.
    bytesToDevice = bytesFromDevice = 0;
}

} // namespace simzuv
