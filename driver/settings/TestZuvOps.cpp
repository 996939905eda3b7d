/*
 * Runs the line actions of the settings and test window. openingSteps probes the host's own device
 * once and records its type, firmware and which buttons to enable. ZuvTester then builds a fresh
 * scratch device from the host for each action, pointed at the tester's own length-prefixed result
 * block. Pause queries and writes, counter clearing, single polls and address sweeps go through
 * these scratch devices. poll runs identification, the type-1 clock check and the current-value
 * read; pollOnce and sweepAddress then pick records out of the shared block by param and channel,
 * so each reading overwrites the one before it.
 */
#include "driver/settings/TestZuvOps.h"

#include "driver/DayTime.h"
#include "driver/Text.h"

#include <cstring>

namespace rszuv::settings {
namespace {

// The two channel counts: a ZUV-16 TL is queried, written and shown over 16 channels, and any
// other type is shown as 8 channels.
constexpr int kChannels16 = 16;
constexpr int kChannels8 = 8;
// Bytes 73-76 of a ZUV-16 TL current-values reply: operating minutes and hours.
constexpr int kRawHoursOffset = 73;

} // namespace

Opening openingSteps(RSDevice& host)
{
    Opening o;
    // This pause query is made only for its effect on the host's type, so its result is not
    // checked; the type is read again on the next line and below.
    if (host.type() == kTypeZuvRs) {
        uint8_t value = 0;
        host.pause(0, 0, value);  // an answer makes it type 3
    }
    // Only a ZUV-16 TL that has no firmware text yet asks for it. A non-zero result returns at
    // once, with show false and every other field at its default.
    if (host.type() == kTypeZuv16Tl && host.firmware().empty() && host.firmwareQuery() != 0)
        return o;
    o.show = true;
    o.type = host.type();
    o.firmware = host.firmware();
    // The firmware is compared as text, so "21.03" passes and "20.05" or "19.10" fail; a type-3
    // device gets the query whatever its firmware.
    o.pauseQuery = (o.type == kTypeZuv16Tl && o.firmware >= "21.01") || o.type == kTypeZuv8RsPause;
    o.clear = o.type == kTypeZuv16Tl;
    return o;
}

// m_block holds (8 + 4096) / 8 = 513 words, which is 4104 bytes. The first 8 bytes hold the length
// prefix, and the block itself starts 8-byte aligned at byte 8.
ZuvTester::ZuvTester(const RSDevice& host, const Opening& opening)
    : m_host(host),
      m_opening(opening),
      m_address(host.address()),
      m_block((8 + kBlockBytes) / sizeof(uint64_t))
{
    // The length goes into the RSZ_BUFFER_LENGTH_PREFIX bytes that end exactly where the block
    // starts, so a scratch device finds the block's room just before it.
    const int32_t length = kBlockBytes;
    std::memcpy(reinterpret_cast<uint8_t*>(m_block.data()) + 8 - RSZ_BUFFER_LENGTH_PREFIX, &length,
                sizeof length);
}

// Each call makes a new device owned by the caller. It starts with the window's opening type and
// firmware, and its block pointer skips the 8-byte prefix area.
std::unique_ptr<RSDevice> ZuvTester::device(int address)
{
    return m_host.scratch(static_cast<uint8_t>(address), reinterpret_cast<uint8_t*>(m_block.data()) + 8,
                          m_opening.type, m_opening.firmware);
}

// This is the same block viewed as records; only as many records as the last poll counted hold
// data from that reading.
const TPollValue* ZuvTester::records() const
{
    return reinterpret_cast<const TPollValue*>(reinterpret_cast<const uint8_t*>(m_block.data()) + 8);
}

ZuvTester::PauseReading ZuvTester::queryPause(const std::function<void(int, int)>& onValue)
{
    auto d = device(m_address);
    PauseReading out;
    uint8_t value = 0;
    // A ZUV-16 TL is asked channel by channel with set value 0. The first failure returns with
    // complete still false, so channels already reported stay shown but the write buttons stay
    // off.
    if (m_opening.type == kTypeZuv16Tl) {
        for (int ch = 1; ch <= kChannels16; ++ch) {
            if (d->pause(static_cast<uint8_t>(ch), 0, value) != 0)
                return out;
            if (onValue)
                onValue(ch, value);
        }
        out.complete = true;
        return out;
    }
    // A whole-device query that fails leaves nothing to show; the write
    // buttons open all the same, as the value may be set without reading it.
    out.complete = true;
    // Channel 0 asks for the whole-device pause; a failed read leaves the message empty.
    if (d->pause(0, 0, value) == 0)
        out.message = "Настроенное значение паузы: " + std::to_string(value);
    return out;
}

std::string ZuvTester::writeChannels(const std::array<std::string, 16>& cells)
{
    // pauseCells checks all 16 cells first, so one bad cell sends no frame at all.
    const auto values = pauseCells(cells);
    if (!values)
        return kBadValue;
    auto d = device(m_address);
    uint8_t inForce = 0;
    // The loop stops at the first channel that fails, and the channels before it keep their new
    // values. inForce receives the device's answer and is not used.
    for (int ch = 1; ch <= kChannels16; ++ch)
        if (d->pause(static_cast<uint8_t>(ch), (*values)[static_cast<size_t>(ch - 1)], inForce) != 0)
            return kWriteFailed;
    return {};
}

std::string ZuvTester::writeAllChannels(const std::string& input, const std::function<void(int, int)>& onValue)
{
    // The value must lie in 1..kChannelPauseMax. onValue runs only after a successful write, so a
    // failure at channel 5 has reported channels 1-4.
    const auto value = wholeNumber(input, 1, kChannelPauseMax);
    if (!value)
        return kBadValue;
    auto d = device(m_address);
    uint8_t inForce = 0;
    for (int ch = 1; ch <= kChannels16; ++ch) {
        if (d->pause(static_cast<uint8_t>(ch), static_cast<uint8_t>(*value), inForce) != 0)
            return kWriteFailed;
        if (onValue)
            onValue(ch, *value);
    }
    return {};
}

std::string ZuvTester::writeDevice(const std::string& input)
{
    // The range here is 1..kDevicePauseMax. Unlike the channel writes, success returns the
    // non-empty kWritten text.
    const auto value = wholeNumber(input, 1, kDevicePauseMax);
    if (!value)
        return kBadValue;
    uint8_t inForce = 0;
    return device(m_address)->pause(0, static_cast<uint8_t>(*value), inForce) == 0 ? kWritten
                                                                                  : kWriteFailed;
}

std::string ZuvTester::clearCounters()
{
    // The scratch device carries the window's type, never a swept one's:
    // only a ZUV-16 TL window sends the clearing form.
    return device(m_address)->clearCounters() == 0 ? kCleared : kClearFailed;
}

std::optional<int32_t> ZuvTester::poll(RSDevice& d)
{
    // The status area of identification is the window's own block.
    // The window never asks for the status itself: what an earlier reading
    // left in the block's first byte must not read as that request.
    uint8_t* block = reinterpret_cast<uint8_t*>(m_block.data()) + 8;
    block[0] = 0;
    if (d.initDevice(block, kBlockBytes) != 0)
        return std::nullopt;
    // The clock check follows the window's opening type, not the type the scratch device reports
    // after identification.
    if (m_opening.type == kTypeZuvRs && d.clockCheck() != 0)
        return std::nullopt;
    int32_t count = 0;
    // A reading with zero records counts as a failure, just as an error result does.
    if (d.readCurrent(count) != 0 || count <= 0)
        return std::nullopt;
    return count;
}

std::vector<std::string> ZuvTester::pollOnce()
{
    auto d = device(m_address);
    const auto count = poll(*d);
    if (!count)
        return {kNoReading};
    // The counters are the tariff-1 records of each channel, whichever
    // layout the device answered with.
    const int channels = d->type() == kTypeZuv16Tl ? kChannels16 : kChannels8;
    std::vector<std::string> cells(static_cast<size_t>(channels));
    const TPollValue* r = records();
    // Records with another param, or with a channel outside 1..channels, are skipped; a channel
    // that has no such record keeps an empty cell.
    for (int i = 0; i < *count; ++i)
        if (r[i].param == kParamCounterT1 && r[i].channel >= 1 && r[i].channel <= channels)
            cells[static_cast<size_t>(r[i].channel - 1)] = generalNumber(r[i].value);
    return cells;
}

std::optional<SweepReading> ZuvTester::sweepAddress(int address)
{
    auto d = device(address);
    const auto count = poll(*d);
    const TPollValue* r = records();
    // count is tested first, so r[0] is read only after a reading that has records. Only a ZUV-16
    // TL whose first record is the channel -1 device marker is accepted.
    if (!count || d->type() != kTypeZuv16Tl || r[0].channel != -1 || r[0].param != kParamDeviceMarker)
        return std::nullopt;
    SweepReading out;
    for (int i = 0; i < *count; ++i) {
        // This keeps channel-1 records and the tariff-1 counters of every channel. Hours and
        // battery therefore come from channel 1, and the counters are joined with spaces in record
        // order.
        if (r[i].channel != 1 && r[i].param != kParamCounterT1)
            continue;
        if (r[i].param == kParamCounterT1)
            out.counters += (out.counters.empty() ? "" : " ") + generalNumber(r[i].value);
        else if (r[i].param == kParamOperatingHours)
            out.hours = hoursText(r[i].value);
        else if (r[i].param == kParamBattery)
            out.battery = batteryText(static_cast<int>(r[i].value));
    }
    // These are four raw bytes of the last reply, shown in hex next to the decoded hours.
    out.rawHours = hexBytes(d->lastReply() + kRawHoursOffset, 4);
    // The device clock is shown only when the window was opened on type 1, even though the reading
    // itself must come from a ZUV-16 TL.
    out.clock = m_opening.type == kTypeZuvRs ? formatDateTime(d->deviceClock()) : kNoClock;
    return out;
}

void ZuvTester::sweep(SweepGrid& grid, const AddressRange& range, const std::string& time,
                      const std::function<bool(int)>& step)
{
    // beginSweep and endSweep bracket the loop even when step stops it early or the range is empty
    // (first > last).
    grid.beginSweep(time);
    for (int a = range.first; a <= range.last; ++a) {
        if (const auto reading = sweepAddress(a))
            grid.put(a, *reading);
        else
            grid.putFailed(a);
        // step receives the number of addresses done; for range 5..9, after address 7 it gets 3.
        if (step && !step(a - range.first + 1))
            break;
    }
    grid.endSweep();
}

} // namespace rszuv::settings
