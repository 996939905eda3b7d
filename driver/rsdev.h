#pragma once
// RSDevice: one concentrator of the ZUV-RS family behind the host's line —
// identification with clock and tariff upkeep, current values, the daily
// archive and the device description, written as TPollValue records into
// the host's result block.

#include "driver/DriverConfig.h"
#include "driver/Link.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rszuv {

/// Device types as identification and the pause query find them.
enum DeviceType : uint8_t {
    kTypeUnknown = 0,
    kTypeZuvRs = 1,      ///< 8 channels, two tariff zones
    kTypeZuv16Tl = 2,    ///< 16 channels, one counter each
    kTypeZuv8RsPause = 3 ///< an 8-channel device that answered the pause query
};

/// Error flag bits of a device.
enum ErrorFlag : uint32_t {
    kFlagFault = 1u << 0,
    kFlagClockCorrected = 1u << 1,
    kFlagBatteryLowOrShort = 1u << 2,
    kFlagBatteryRunning = 1u << 3,
};

/// Parameter codes of the value records.
enum ParamCode : int32_t {
    kParamDeviceMarker = 100,
    kParamCounterT1 = 11081,
    kParamCounterT2 = 13081,
    kParamLoop = 10088,
    kParamOperatingHours = 11060,
    kParamClockDeviation = 10069,
    kParamBattery = 10084,
    kParamErrorFlags = 10080,
    kParamArchiveHours = 1160,
    kParamArchiveT1 = 1181,
    kParamArchiveT2 = 3181,
};

class RSDevice {
public:
    struct Options {
        int retryWaitMs = 500;
        /// The computer's local time in day units; the real clock when empty.
        std::function<double()> clock;
    };

    /// `buffer` is the host's result block (its length in the 4 bytes
    /// before it); it stays the host's and may be null (no room at all).
    RSDevice(uint8_t address, HostLine line, void* buffer,
             std::shared_ptr<const IDriverConfig> config, LogSink log, Options options);

    /// Identification, run by every Open. `status` is the two-byte status
    /// area at that Open's buffer (null, or with less room, for none).
    int32_t initDevice(uint8_t* status, int32_t statusRoom);
    int32_t readCurrent(int32_t& count);
    /// `previousReading`: when the archive was last read (day units).
    int32_t readArchive(int32_t kind, double lastTime, double previousReading, int32_t& count);
    int32_t readDeviceInfo(int32_t& length);

    int32_t clockCheck();
    int32_t tariffCheck();
    int32_t firmwareQuery();

    int32_t goodReplies() const { return m_link.goodReplies(); }
    int32_t checksumRetries() const { return m_link.checksumRetries(); }
    uint8_t type() const { return m_type; }
    uint32_t errorFlags() const { return m_errorFlags; }
    double deviceClock() const { return m_deviceClock; }
    const std::string& firmware() const { return m_firmware; }

    /// The room of the host's result block in bytes (0 when it has none).
    int32_t bufferBytes() const;

private:
    int32_t exchange(uint8_t command, int minData);
    int32_t read8Channels(int32_t& count);
    int32_t read16Channels(int32_t& count);
    void putRecord(int32_t index, int32_t channel, int32_t param, double value, double time,
                   bool logIt);
    void log(const std::string& utf8) const;
    double now() const;

    Link m_link;
    uint8_t* m_buffer;
    std::shared_ptr<const IDriverConfig> m_config;
    LogSink m_log;
    Options m_options;

    uint8_t m_type = kTypeUnknown;
    bool m_statusAvailable = false;
    uint8_t m_savedStatus = 0;
    uint32_t m_errorFlags = 0;
    double m_deviceClock = 0;
    std::string m_firmware;
    uint8_t m_pauseChannel = 0;
    uint8_t m_pauseValue = 0;
    uint16_t m_archiveIndex = 0;
    int32_t m_capacity = 0;
    int32_t m_entryStart = 0;
};

} // namespace rszuv
