/*
 * Builds the replies of simulated concentrators. answer validates a request's length, checksum and
 * address, then reply turns the command byte into data drawn from the public device state, and
 * replyFrame wraps that data with address, command, length and checksum. Faults queued by
 * corruptNext are taken one per valid request addressed to this device and damage the finished
 * frame. The device clock is either frozen or an offset from the computer's clock, and
 * fillDailyArchive derives its entries from the current counters and operating minutes.
 */
#include "sim/zuv/Concentrator.h"

namespace simzuv {
namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Little-endian: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putU24(std::vector<uint8_t>& out, uint32_t v)
{
    // Only the low three bytes are written, little-endian; higher bits are dropped.
    for (int i = 0; i < 3; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Minute, hour, day, month, year - 2000: the clock as current values and
// archive entries carry it.
void putShortTime(std::vector<uint8_t>& out, const QDateTime& t)
{
    out.push_back(static_cast<uint8_t>(t.time().minute()));
    out.push_back(static_cast<uint8_t>(t.time().hour()));
    out.push_back(static_cast<uint8_t>(t.date().day()));
    out.push_back(static_cast<uint8_t>(t.date().month()));
    // The year is stored as an offset from 2000 in one byte.
    out.push_back(static_cast<uint8_t>(t.date().year() - 2000));
}

} // namespace

uint8_t frameChecksum(const uint8_t* bytes, size_t length)
{
    // Byte sum modulo 256, negated, so a whole valid frame including this byte sums to 0. For
    // example, bytes 0x81 0x83 0x00 sum to 0x04, giving a checksum of 0xFC.
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(-sum);
}

std::vector<uint8_t> replyFrame(uint8_t address, uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f;
    f.reserve(data.size() + 4);
    f.push_back(static_cast<uint8_t>(address | 0x80));
    f.push_back(static_cast<uint8_t>(command | 0x80));
    // The length byte is the data size cast to 8 bits. The largest reply built here is command 5
    // on an 8-channel device: 64 + 5 + 3 + 8 = 80 bytes.
    f.push_back(static_cast<uint8_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    // The checksum covers the header and data and is appended last.
    f.push_back(frameChecksum(f.data(), f.size()));
    return f;
}

Concentrator::Concentrator(Model m, uint8_t a)
    : model(m), address(a), typeByte(m == Model::Zuv16Tl ? 10 : 1)
{
}

QDateTime Concentrator::clock() const
{
    // A frozen clock stands still. Otherwise the device time is the computer's time shifted by
    // clockOffsetSecs.
    if (frozenClock)
        return *frozenClock;
    return QDateTime::currentDateTime().addSecs(clockOffsetSecs);
}

void Concentrator::setClock(const QDateTime& t)
{
    // Keeps the clock's mode: a frozen clock is replaced, while a running one gets a new offset so
    // it keeps running from t.
    if (frozenClock)
        frozenClock = t;
    else
        clockOffsetSecs = QDateTime::currentDateTime().secsTo(t);
}

void Concentrator::fillDailyArchive(int days)
{
    archive.clear();
    const QDateTime now = clock();
    const QDate today = now.date();
    // Builds days + 2 entries. Entries 0 and 1 copy the running values at today's current minute.
    // Entry i from 2 on is 00:00 of the day i - 2 days back, with each counter reduced by 10 per
    // day back and the operating minutes by 1440 per day back, floored at 0. Example: a counter of
    // 25 gives 5 at i = 4 and 0 at i = 5.
    for (int i = 0; i < days + 2; ++i) {
        ArchiveEntry e;
        if (i < 2) {
            e.time = QDateTime(today, QTime(now.time().hour(), now.time().minute()));
            e.counters = counters;
            e.operatingMinutes = operatingMinutes;
        } else {
            const int back = i - 2;
            e.time = QDateTime(today.addDays(-back), QTime(0, 0));
            for (size_t k = 0; k < e.counters.size(); ++k)
                e.counters[k] = counters[k] > static_cast<uint32_t>(back * 10)
                                    ? counters[k] - static_cast<uint32_t>(back * 10) : 0;
            e.operatingMinutes = operatingMinutes > static_cast<uint32_t>(back * 1440)
                                     ? operatingMinutes - static_cast<uint32_t>(back * 1440) : 0;
        }
        archive.push_back(e);
    }
}

std::optional<std::vector<uint8_t>> Concentrator::answer(const uint8_t* frame, int length)
{
    // Every frame is kept, including the ones ignored below.
    if (keepRequests)
        requests.emplace_back(frame, frame + length);
    // A frame damaged on its way, or for another device, goes unanswered.
    if (length < 4 || frame[2] + 4 != length || frameChecksum(frame, static_cast<size_t>(length)) != 0)
        return std::nullopt;
    // The request must carry the high bit and this device's 7-bit address.
    if ((frame[0] & 0x80) == 0 || (frame[0] & 0x7F) != address)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> r = reply(frame[1], frame + 3, frame[2]);
    // Faults are used up only by valid requests addressed here, even when reply returned nothing.
    if (m_faults.empty())
        return r;
    Fault f = std::move(m_faults.front());
    m_faults.pop_front();
    // Silence and Raw apply even to commands the device does not answer.
    if (f.kind == Fault::Silence)
        return std::nullopt;
    if (f.kind == Fault::Raw)
        return f.bytes;
    // Other faults need a reply to damage; on an unsupported command the fault is dropped unused.
    if (!r)
        return r;
    std::vector<uint8_t>& b = *r;
    // Recomputes the checksum over every byte but the last.
    auto reseal = [&b] { b.back() = frameChecksum(b.data(), b.size() - 1); };
    switch (f.kind) {
    case Fault::Checksum:
        b.back() = static_cast<uint8_t>(b.back() + 1);
        break;
    case Fault::Address:
        // The next address is masked to 7 bits, so address 127 becomes 0 and is sent as 0x80.
        b[0] = static_cast<uint8_t>(((address + 1) & 0x7F) | 0x80);
        reseal();
        break;
    case Fault::Command:
        b[1] = static_cast<uint8_t>(((b[1] + 1) & 0x7F) | 0x80);
        reseal();
        break;
    case Fault::HighBits:
        for (int off : f.offsets)
            if (off >= 0 && static_cast<size_t>(off) + 1 < b.size())
                b[static_cast<size_t>(off)] |= 0x80;
        reseal();
        break;
    case Fault::Oversize:
        // The checksum is not recomputed, so the frame no longer sums to 0 unless value equals the
        // real data length.
        b[2] = static_cast<uint8_t>(f.value);
        break;
    case Fault::Truncate:
        // A value larger than the data present leaves the reply whole.
        if (f.value >= 0 && static_cast<size_t>(f.value) + 4 <= b.size()) {
            b.resize(static_cast<size_t>(f.value) + 4);
            b[2] = static_cast<uint8_t>(f.value);
            reseal();
        }
        break;
    default:
        break;
    }
    // Applied after any other change, so an Address fault can also carry a bad checksum.
    if (f.badChecksum)
        b.back() = static_cast<uint8_t>(b.back() + 1);
    return r;
}

std::optional<std::vector<uint8_t>> Concentrator::reply(uint8_t command, const uint8_t* data, int n)
{
    std::vector<uint8_t> d;
    switch (command) {
    case 1: {
        // Bit 0 is clockNeedsCorrection and bit 1 is newStatus; with both set the byte is 3.
        const uint8_t flags = static_cast<uint8_t>((clockNeedsCorrection ? 1 : 0) | (newStatus ? 2 : 0));
        d = {typeByte, 0, flags};
        break;
    }
    case 2: {
        if (n != 6)
            return std::nullopt;
        // Data order is second, minute, hour, day, month, year - 2000. An impossible date such as
        // month 13 gets no reply.
        const QDateTime t(QDate(2000 + data[5], data[4], data[3]), QTime(data[2], data[1], data[0]));
        if (!t.isValid())
            return std::nullopt;
        setClock(t);
        clockNeedsCorrection = false;
        break;
    }
    case 3: {
        const QDateTime t = clock();
        // Same byte order that command 2 takes.
        d = {static_cast<uint8_t>(t.time().second()), static_cast<uint8_t>(t.time().minute()),
             static_cast<uint8_t>(t.time().hour()), static_cast<uint8_t>(t.date().day()),
             static_cast<uint8_t>(t.date().month()), static_cast<uint8_t>(t.date().year() - 2000)};
        break;
    }
    case 4:
        if (n == 1) {
            // The one-byte form is the whole-device pause, only on Zuv8RsPause. A value outside
            // 1..7 reads the pause without changing it.
            if (model != Model::Zuv8RsPause)
                return std::nullopt;
            if (data[0] >= 1 && data[0] <= 7)
                pause = data[0];
            d = {pause};
        } else if (n == 2) {
            // The per-channel pause needs a 16-channel device with firmware major 21 or later; the
            // reply echoes the channel and its pause.
            if (model != Model::Zuv16Tl || data[0] < 1 || data[0] > 16)
                return std::nullopt;
            if (firmwareMajor < 21)
                return std::nullopt;
            uint8_t& p = channelPauses[data[0] - 1];
            if (data[1] >= 1 && data[1] <= 7)
                p = data[1];
            d = {data[0], p};
        } else {
            return std::nullopt;
        }
        break;
    case 5:
        if (eightChannels()) {
            // 8-channel layout: 16 counters, short time, 3-byte operating minutes and 8 loop
            // bytes, 80 data bytes in all.
            for (int i = 0; i < 16; ++i)
                putU32(d, counters[static_cast<size_t>(i)]);
            putShortTime(d, clock());
            putU24(d, operatingMinutes);
            for (int c = 0; c < 8; ++c)
                d.push_back(loops[static_cast<size_t>(c)]);
        } else {
            // 16-channel layout: six zero bytes, then 16 counters, then minutes within the hour,
            // then hours as 24 bits, so 125 minutes gives 5 then 2. Loops follow as two bits each,
            // channel b*4+k at bits 2k, and the status byte comes last.
            d.assign(6, 0);
            for (int c = 0; c < 16; ++c)
                putU32(d, counters[static_cast<size_t>(c)]);
            d.push_back(static_cast<uint8_t>(operatingMinutes % 60));
            putU24(d, operatingMinutes / 60);
            for (int b = 0; b < 4; ++b) {
                uint8_t byte = 0;
                for (int k = 0; k < 4; ++k)
                    byte |= static_cast<uint8_t>((loops[static_cast<size_t>(b * 4 + k)] & 3) << (k * 2));
                d.push_back(byte);
            }
            d.push_back(status);
        }
        break;
    case 6: {
        if (!eightChannels())
            return std::nullopt;
        // The count is truncated to 16 bits and sent little-endian; longArchiveSize puts two zero
        // bytes in front.
        const uint16_t count = static_cast<uint16_t>(archive.size());
        if (longArchiveSize)
            d = {0, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
        else
            d = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
        break;
    }
    case 7: {
        if (!eightChannels() || n != 2)
            return std::nullopt;
        // Two-byte little-endian index; an index past the archive gets no reply.
        const size_t index = data[0] | (data[1] << 8);
        if (index >= archive.size())
            return std::nullopt;
        const ArchiveEntry& e = archive[index];
        for (int i = 0; i < 16; ++i)
            putU32(d, e.counters[static_cast<size_t>(i)]);
        putShortTime(d, e.time);
        putU24(d, e.operatingMinutes);
        break;
    }
    case 9:
        d = {status};
        // Reading the status clears the identification flag bit 1.
        newStatus = false;
        break;
    case 11:
        if (eightChannels()) {
            if (n != 4)
                return std::nullopt;
            // Only data bytes 2 and 3 are used; bytes 0 and 1 are ignored.
            tariff1 = data[2];
            tariff2 = data[3];
        } else {
            // The 16-channel form accepts only the single byte 16 and zeroes every counter.
            if (n != 1 || data[0] != 16)
                return std::nullopt;
            counters.fill(0);
        }
        break;
    case 12:
        if (!eightChannels())
            return std::nullopt;
        d = {tariff1, tariff2};
        break;
    case 13:
        if (eightChannels())
            return std::nullopt;
        d = {firmwareMajor, firmwareMinor};
        break;
    default:
        return std::nullopt;  // commands 8, 10 and anything else do not exist
    }
    return replyFrame(address, command, d);
}

} // namespace simzuv
