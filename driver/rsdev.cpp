/*
 * RSDevice drives one metering device over the host's line. It builds command frames through
 * m_link, exchanges them, and stores decoded readings as TPollValue records in the host's buffer,
 * whose byte length sits just in front of it. initDevice has to run first: it sets m_type from the
 * reply and, for the 8-channel model, checks the clock and the tariff schedule. readCurrent,
 * readArchive and readDeviceInfo then branch on m_type. exchange takes the pause and archive-index
 * parameters from member fields, so callers set those fields just before each call. A status byte
 * saved by initDevice is carried into the next 8-channel current reading.
 */
#include "driver/rsdev.h"

#include "driver/DayTime.h"
#include "driver/Text.h"

#include <cmath>
#include <cstring>

namespace rszuv {
namespace {

// A current reading is only started when all of its records fit.
constexpr int32_t kRecords8Channels = 48;
// 48 records is 16 tariff counters, plus 8×3 loop/hours/deviation records, plus 8 battery records.
// 81 records is one marker, plus 16 counters, plus 16×4 loop/hours/battery/error records.
constexpr int32_t kRecords16Channels = 81;
constexpr int32_t kRecordSize = static_cast<int32_t>(sizeof(TPollValue));

// Clocks further apart than this (5.904 minutes) are corrected.
constexpr double kClockTolerance = 0.0041;

// Returns the log-line prefix for a parameter. Parameters not listed, such as the device marker,
// get an empty prefix.
const char* labelOf(int32_t param)
{
    switch (param) {
    case kParamCounterT1:
    case kParamCounterT2:
    case kParamArchiveT1:
    case kParamArchiveT2:
        return "Канал: ";
    case kParamLoop:
        return "Шлейф: ";
    case kParamOperatingHours:
        return "Наработка: ";
    case kParamClockDeviation:
        return "DeltaT: ";
    case kParamBattery:
        return "Аккумулятор: ";
    case kParamErrorFlags:
        return "Код ошибки: ";
    case kParamArchiveHours:
        return "Время наработки: ";
    default:
        return "";
    }
}

} // namespace

RSDevice::RSDevice(uint8_t address, HostLine line, void* buffer,
                   std::shared_ptr<const IDriverConfig> config, LogSink log, Options options)
    : m_link(address, line, log, options.retryWaitMs),
      m_buffer(static_cast<uint8_t*>(buffer)),
      m_config(std::move(config)),
      m_log(std::move(log)),
      m_options(std::move(options))
{
}

void RSDevice::log(const std::string& utf8) const
{
    if (m_log)
        m_log(toCp1251(utf8));
}

double RSDevice::now() const
{
    return m_options.clock ? m_options.clock() : localNow();
}

// The host stores the buffer's byte length in the RSZ_BUFFER_LENGTH_PREFIX bytes in front of it. A
// null buffer or a non-positive length counts as 0.
int32_t RSDevice::bufferBytes() const
{
    if (!m_buffer)
        return 0;
    int32_t length = 0;
    std::memcpy(&length, m_buffer - RSZ_BUFFER_LENGTH_PREFIX, sizeof length);
    return length > 0 ? length : 0;
}

// No bounds check is done here. readCurrent checks the record count before it starts, and
// readArchive checks each index against m_capacity.
void RSDevice::putRecord(int32_t index, int32_t channel, int32_t param, double value, double time,
                         bool logIt)
{
    TPollValue v{channel, param, value, time};
    std::memcpy(m_buffer + static_cast<size_t>(index) * sizeof(TPollValue), &v, sizeof v);
    if (logIt)
        log(format("%s%d %d %s", labelOf(param), channel, param, generalNumber(value).c_str()));
}

// Callers read reply data from byte 3 onward. The minData they pass equals the number of data
// bytes they then index; for example, 79 covers bytes 3..81.
int32_t RSDevice::exchange(uint8_t command, int minData)
{
    int length = 0;
    switch (command) {
    case 2: {
        // Date and time of the moment the frame is built.
        const CivilTime t = decodeDayTime(now());
        // The year goes out as an offset from 2000 in one byte.
        length = m_link.buildFrame(2, {static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.minute),
                                       static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.day),
                                       static_cast<uint8_t>(t.month),
                                       static_cast<uint8_t>(t.year - 2000)});
        break;
    }
    case 4:
        // Channel 0 sends only the value. Any other channel sends the channel number first, then
        // the value.
        length = m_pauseChannel == 0 ? m_link.buildFrame(4, {m_pauseValue})
                                     : m_link.buildFrame(4, {m_pauseChannel, m_pauseValue});
        break;
    case 7:
        // The archive index is sent low byte first.
        length = m_link.buildFrame(7, {static_cast<uint8_t>(m_archiveIndex & 0xFF),
                                       static_cast<uint8_t>(m_archiveIndex >> 8)});
        break;
    case 11:
        // The same command number writes the tariff schedule of an 8-channel
        // device and clears the counters of a 16-channel one.
        length = m_type == kTypeZuv16Tl ? m_link.buildFrame(11, {16})
                                        : m_link.buildFrame(11, {0, 0, 7, 23});
        break;
    case 12:
        length = m_link.buildFrame(12, {0, 0});
        break;
    default:
        length = m_link.buildFrame(command, {});
        break;
    }
    return m_link.exchange(length, minData);
}

int32_t RSDevice::initDevice(uint8_t* status, int32_t statusRoom)
{
    log("InitDevice");
    // Resetting m_type first means a failed identification leaves the type unknown, so the readers
    // return RSZ_UNKNOWN_TYPE or RSZ_NO_ARCHIVE.
    m_type = kTypeUnknown;
    m_errorFlags = 0;
    int32_t r = exchange(1, 3);
    if (r != 0)
        return r;
    // Byte 3 of the reply is the type. In the flags byte, bit 0 only changes the log line, and bit
    // 1 requests a status read.
    const uint8_t typeByte = m_link.at(3);
    const uint8_t flags = m_link.at(5);
    if (typeByte == 1) {
        m_type = kTypeZuvRs;
        log("Тип: ЗУВ-RS");
    } else if (typeByte == 10) {
        m_type = kTypeZuv16Tl;
        log("Тип: ЗУВ-16-TL-RS");
    } else {
        return RSZ_UNKNOWN_DEVICE;
    }
    if (m_type == kTypeZuvRs) {
        log((flags & 1) ? "Необходима коррекция времени" : "Проверяю текущее время");
        r = clockCheck();
        if (r != 0)
            return r;
        r = tariffCheck();
        if (r != 0)
            return r;
    }
    // The host asks for status by putting 1 in the first byte of its status area.
    const bool hostAsks = status && statusRoom >= 1 && status[0] == 1;
    if ((flags & 2) || hostAsks) {
        log("Читаю оперативные даныне");
        r = exchange(9, 1);
        if (r != 0)
            return r;
        m_statusAvailable = true;
        m_savedStatus = m_link.at(3);
        // The status byte is also kept in m_savedStatus, so the next 8-channel reading can add
        // battery records without asking the device again. The 16-channel model reports zeros
        // here.
        uint8_t area[2] = {18, m_savedStatus};
        if (m_type == kTypeZuv16Tl) {
            m_savedStatus = 0;
            area[0] = area[1] = 0;
        }
        if (status && statusRoom >= 2)
            std::memcpy(status, area, 2);
        return 0;
    }
    // When no status is read, the host's first byte is cleared.
    if (status && statusRoom >= 1)
        status[0] = 0;
    return 0;
}

int32_t RSDevice::clockCheck()
{
    log("Проверка времени устройства");
    int32_t r = exchange(3, 6);
    if (r != 0)
        return r;
    // Reply bytes 3..8 hold second, minute, hour, day, month, and year offset, in that order.
    const CivilTime t{2000 + m_link.at(8), m_link.at(7), m_link.at(6),
                      m_link.at(5), m_link.at(4), m_link.at(3)};
    if (!isValid(t))
        return RSZ_BAD_DATA;
    m_deviceClock = encodeDayTime(t);
    log("Текущее время: " + formatDateTime(m_deviceClock));
    if (m_type != kTypeZuv16Tl) {
        const double computer = now();
        // The difference is measured in days. For example, clocks 0.005 day (7.2 minutes) apart
        // are corrected. The new time goes into the frame when command 2 is built, and
        // m_deviceClock takes the time read just before that.
        if (std::fabs(computer - m_deviceClock) > kClockTolerance) {
            m_errorFlags |= kFlagClockCorrected;
            log("Необходимо обновление");
            const double sent = now();
            r = exchange(2, 0);
            if (r == 0)
                m_deviceClock = sent;
            return r;
        }
    }
    return 0;
}

int32_t RSDevice::tariffCheck()
{
    if (m_type != kTypeZuvRs && m_type != kTypeZuv8RsPause)
        return 0;
    log("Проверка тарифного расписания");
    int32_t r = exchange(12, 2);
    if (r != 0)
        return r;
    const uint8_t t1 = m_link.at(3), t2 = m_link.at(4);
    log(format("Тариф1: %d Тариф2: %d", t1, t2));
    // 7 and 23 are the schedule that command 11 writes to an 8-channel device, so any other pair
    // gets rewritten.
    if (t1 == 7 && t2 == 23)
        return 0;
    log("Необходима корректировка");
    return exchange(11, 0);
}

int32_t RSDevice::firmwareQuery()
{
    int32_t r = exchange(13, 2);
    if (r != 0)
        return r;
    // Example: bytes 20 and 1 give "20.01". The fixed two-digit fields let readDeviceInfo compare
    // versions as plain strings.
    m_firmware = format("%.2d.%.2d", m_link.at(3), m_link.at(4));
    return 0;
}

int32_t RSDevice::pause(uint8_t channel, uint8_t value, uint8_t& inForce)
{
    m_pauseChannel = channel;
    m_pauseValue = value;
    const int32_t r = exchange(4, channel == 0 ? 1 : 2);
    if (r != 0)
        return r;
    // The setting sits at byte 3 in a whole-device answer and at byte 4 in a per-channel answer,
    // after the echoed channel.
    inForce = m_link.at(channel == 0 ? 3 : 4);
    if (channel == 0 && m_type == kTypeZuvRs)
        m_type = kTypeZuv8RsPause;
    return 0;
}

int32_t RSDevice::clearCounters()
{
    if (m_type != kTypeZuv16Tl)
        return RSZ_UNKNOWN_TYPE;
    return exchange(11, 0);
}

// The new device shares this device's line, settings, log sink and options. Its type and firmware
// are preset, so it can be used without running initDevice.
std::unique_ptr<RSDevice> RSDevice::scratch(uint8_t address, void* buffer, uint8_t type,
                                            const std::string& firmware) const
{
    auto d = std::make_unique<RSDevice>(address, m_link.line(), buffer, m_config, m_log, m_options);
    d->m_type = type;
    d->m_firmware = firmware;
    return d;
}

RSDevice::State RSDevice::state() const
{
    return State{address(),      m_type,         m_statusAvailable, m_savedStatus,
                 m_errorFlags,   m_deviceClock,  m_firmware,        m_pauseChannel,
                 m_pauseValue,   m_archiveIndex, m_capacity,        m_entryStart,
                 goodReplies(),  checksumRetries()};
}

int32_t RSDevice::readCurrent(int32_t& count)
{
    count = 0;
    m_errorFlags = 0;
    // Each reading starts with cleared error flags. The buffer's size in records is checked before
    // anything is sent, so a buffer that is too small never triggers an exchange.
    if (m_type == kTypeZuvRs || m_type == kTypeZuv8RsPause) {
        if (bufferBytes() / kRecordSize < kRecords8Channels)
            return RSZ_BUFFER_FULL;
        return read8Channels(count);
    }
    if (m_type == kTypeZuv16Tl) {
        if (bufferBytes() / kRecordSize < kRecords16Channels)
            return RSZ_BUFFER_FULL;
        return read16Channels(count);
    }
    return RSZ_UNKNOWN_TYPE;
}

int32_t RSDevice::read8Channels(int32_t& count)
{
    int32_t r = exchange(5, 80);
    if (r != 0)
        return r;
    const CivilTime dt{2000 + m_link.at(71), m_link.at(70), m_link.at(69), m_link.at(68),
                       m_link.at(67), 0};
    if (!isValid(dt))
        return RSZ_BAD_DATA;
    const double t = now();
    // The deviation is the device time minus the computer time, in minutes. For example, a device
    // 2 minutes behind gives -2.
    const double deviation = (encodeDayTime(dt) - t) * 1440.0;
    int32_t n = 0;
    for (int c = 1; c <= 8; ++c)
        for (int tariff = 1; tariff <= 2; ++tariff)
            putRecord(n++, c, tariff == 1 ? kParamCounterT1 : kParamCounterT2,
                      m_link.u32(3 + ((c - 1) * 2 + (tariff - 1)) * 4), t, true);
    // A 24-bit count of minutes, turned into hours.
    const double hours = m_link.u24(72) / 60.0;
    for (int c = 1; c <= 8; ++c) {
        putRecord(n++, c, kParamLoop, m_link.at(74 + c), t, true);
        putRecord(n++, c, kParamOperatingHours, hours, t, true);
        putRecord(n++, c, kParamClockDeviation, deviation, t, true);
    }
    // If this status query fails, the reading still succeeds, but it has no battery records and
    // the count is 40. The battery value is taken from bits 4..6 of the status byte.
    if (!m_statusAvailable && exchange(9, 1) == 0) {
        m_savedStatus = m_link.at(3);
        m_statusAvailable = true;
    }
    if (m_statusAvailable) {
        // The saved status serves one reading only; the next reading queries the device again.
        m_statusAvailable = false;
        for (int c = 1; c <= 8; ++c)
            putRecord(n++, c, kParamBattery, (m_savedStatus >> 4) & 7, t, true);
    }
    count = n;
    return 0;
}

int32_t RSDevice::read16Channels(int32_t& count)
{
    int32_t r = exchange(5, 79);
    if (r != 0)
        return r;
    const double t = now();
    int32_t n = 0;
    // The marker record has channel -1 and time 0, and it is not logged.
    putRecord(n++, -1, kParamDeviceMarker, 0, 0, false);
    for (int c = 1; c <= 16; ++c)
        putRecord(n++, c, kParamCounterT1, m_link.u32(9 + (c - 1) * 4), t, true);
    // Byte 73 holds minutes and the 24-bit field at 74 holds hours. For example, 30 and 100 give
    // 100.5.
    const double hours = m_link.at(73) / 60.0 + m_link.u24(74);
    m_savedStatus = m_link.at(81);
    if (m_savedStatus & 1)
        m_errorFlags |= kFlagFault;
    // Code 8 sets the running flag and is reported as 7. Codes 2 and 3 set the low-or-short flag,
    // and 2 is reported as 1.
    int battery = m_savedStatus >> 4;
    if (battery == 8)
        m_errorFlags |= kFlagBatteryRunning;
    if (battery == 2 || battery == 3)
        m_errorFlags |= kFlagBatteryLowOrShort;
    if (battery == 2)
        battery = 1;
    else if (battery == 8)
        battery = 7;
    for (int c = 1; c <= 16; ++c) {
        // Each byte from 77 holds four 2-bit loop states. For example, channel 6 uses byte 78,
        // shifted right by 2.
        const int loop = (m_link.at(77 + (c - 1) / 4) >> (((c - 1) * 2) % 8)) & 3;
        putRecord(n++, c, kParamLoop, loop, t, true);
        putRecord(n++, c, kParamOperatingHours, hours, t, true);
        putRecord(n++, c, kParamBattery, battery, t, true);
        // Every channel receives the same flags, collected above.
        putRecord(n++, c, kParamErrorFlags, m_errorFlags, t, true);
    }
    count = n;
    return 0;
}

int32_t RSDevice::readArchive(int32_t kind, double lastTime, double previousReading,
                              int32_t& count)
{
    count = 0;
    if (m_type != kTypeZuvRs && m_type != kTypeZuv8RsPause)
        return RSZ_NO_ARCHIVE;
    // Only kind 2 reads anything. Other kinds succeed and return no records.
    if (kind != 2)
        return 0;
    // The device closes its day shortly before midnight; an archive read in
    // the last minutes of the day could catch the entry half written.
    // (Compared in whole minutes: 23:50 plus ten minutes must not round back
    // into the same day.)
    const CivilTime clock = decodeDayTime(m_deviceClock);
    // Example: at 23:49 the check is 1429+10 = 1439, so the archive is read; from 23:50 on it is
    // skipped.
    if (clock.hour * 60 + clock.minute + 10 >= 24 * 60)
        return 0;
    m_capacity = bufferBytes() / kRecordSize;
    // Readings less than 0.25 day (six hours) apart return nothing.
    if (now() - previousReading < 0.25)
        return 0;
    // Only days after the one containing lastTime are wanted.
    const double from = wholeDay(lastTime) + 1;
    if (wholeDay(m_deviceClock) < from) {
        log("Еще рано читать архив ");
        return 0;
    }
    int32_t r = exchange(6, 2);
    if (r != 0)
        return r;
    const int n = m_link.dataLength();
    if (n != 2 && n < 4)
        return RSZ_BAD_CHECKSUM;  // the count would lie in the checksum
    // A 2-byte answer carries the count at byte 3; a longer one carries it at byte 5.
    long long c = n == 2 ? m_link.u16(3) : m_link.u16(5);
    log(format("History buff count is %lld", c));
    // Only the entries the host lacks: the index counts days back from today.
    const double d = wholeDay(m_deviceClock) - from + 3;
    // Example: the device's day is D and from is D-2, so d is 5. If the device reports more than 5
    // entries, the count is capped to 5, and indices 4, 3 and 2 are read.
    if (d > 2 && d < static_cast<double>(c))
        c = static_cast<long long>(d);
    // With fewer than 3 entries there is no index of 2 or more to read.
    if (c < 3)
        return 0;
    for (long long index = c - 1; index >= 2; --index) {
        m_archiveIndex = static_cast<uint16_t>(index);
        r = exchange(7, 72);
        if (r != 0)
            return r;
        const CivilTime rt{2000 + m_link.at(71), m_link.at(70), m_link.at(69), m_link.at(68),
                           m_link.at(67), 0};
        if (!isValid(rt))
            return RSZ_BAD_DATA;
        const double recordTime = encodeDayTime(rt);
        // Entries dated before from are skipped, but they still cost an exchange.
        if (wholeDay(recordTime) < from)
            continue;
        // Each entry writes 24 records (8 channels × 3). m_entryStart marks where this entry
        // begins.
        m_entryStart = count;
        log("Время архивной записи: " + formatDate(recordTime));
        const double hours = m_link.u24(72) / 60.0;
        for (int ch = 1; ch <= 8; ++ch) {
            const std::pair<int32_t, double> values[] = {
                {kParamArchiveHours, hours},
                {kParamArchiveT1, m_link.u32(3 + (ch - 1) * 8)},
                {kParamArchiveT2, m_link.u32(3 + (ch - 1) * 8 + 4)},
            };
            for (const auto& [param, value] : values) {
                // An entry reaches the host whole or not at all.
                if (count >= m_capacity) {
                    count = m_entryStart;
                    return RSZ_BUFFER_FULL;
                }
                putRecord(count++, ch, param, value, recordTime, true);
            }
        }
    }
    return 0;
}

// Builds key=value lines separated by CRLF and converts them to code page 1251. The result is
// copied into the buffer without a terminator, and length reports its size.
int32_t RSDevice::readDeviceInfo(int32_t& length)
{
    length = 0;
    std::string text;
    int32_t result = 0;
    if (m_type == kTypeZuvRs || m_type == kTypeZuv8RsPause) {
        text = "Тип=8-канальный";
        m_pauseChannel = 0;
        m_pauseValue = 0;
        // Sending pause value 0 reads the current setting from byte 3 of the answer. A failure
        // here is not reported; the text then has no pause line, and the type stays as it was.
        if (exchange(4, 1) == 0) {
            int current = m_link.at(3);
            if (m_config && m_config->isLoaded()) {
                const int wanted = m_config->getInt("pause");
                log(format("Значение паузы из файла конфигурации: %d", wanted));
                // Only a configured value of 0..7 that differs from the device's is written back.
                // If that write fails, the reported pause keeps the device's old value.
                if (wanted >= 0 && wanted <= 7 && wanted != current) {
                    log(format("Длительность паузы %d не соотв. конфигурации %d", current, wanted));
                    m_pauseValue = static_cast<uint8_t>(wanted);
                    if (exchange(4, 1) == 0) {
                        log("Значение паузы обновлено");
                        current = wanted;
                    }
                }
            }
            text += format("\r\nДлит.паузы=%d", current);
            m_type = kTypeZuv8RsPause;
        }
    } else if (m_type == kTypeZuv16Tl) {
        text = "Тип=16-канальный";
        m_firmware.clear();
        result = firmwareQuery();
        if (result == 0) {
            text += "\r\nПО=" + m_firmware;
            // The string comparison works because firmwareQuery always writes two-digit fields.
            if (m_firmware >= "20.01" && exchange(9, 1) == 0) {
                const uint8_t s = m_link.at(3);
                text += std::string("\r\nПеремычка 1/10=") + ((s & 2) ? "1" : "10");
                text += std::string("\r\nTL-протокол=") + ((s & 4) ? "106бит" : "40бит");
            }
            if (m_firmware >= "21.01") {
                // The channels are queried in order with value 0, and the loop stops at the first
                // failed exchange.
                for (int ch = 1; ch <= 16; ++ch) {
                    m_pauseChannel = static_cast<uint8_t>(ch);
                    m_pauseValue = 0;
                    if (exchange(4, 2) != 0)
                        break;
                    text += format("\r\nДлит.паузы%d=%d", ch, m_link.at(4));
                }
            }
        }
    }
    const std::string bytes = toCp1251(text);
    // Text that does not fit leaves length at 0.
    if (static_cast<int32_t>(bytes.size()) > bufferBytes())
        return RSZ_BUFFER_FULL;
    if (!bytes.empty())
        std::memcpy(m_buffer, bytes.data(), bytes.size());
    length = static_cast<int32_t>(bytes.size());
    // For the 16-channel model, the firmware query's result is returned even when the text was
    // written. Otherwise the result is 0.
    return result;
}

} // namespace rszuv
