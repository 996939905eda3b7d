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

    /// Command 4: channel 0 is the whole device, 1-16 one channel of a
    /// ZUV-16 TL; value 0 only asks. `inForce` receives the value the device
    /// reports. A type-1 device that answers the whole-device form is a
    /// ZUV-8RS with pause setting (type 3).
    int32_t pause(uint8_t channel, uint8_t value, uint8_t& inForce);
    /// Command 11 in its clearing form: only for a ZUV-16 TL, anything else
    /// gets 908 without a frame (the same command would rewrite the tariff
    /// schedule of an 8-channel device).
    int32_t clearCounters();

    /// A device on the same line, log, settings and options as this one,
    /// but with its own address, result block (length prefix before it, as
    /// the host's) and state: what it does never touches this device. It
    /// starts with `type` and `firmware` as if identified.
    std::unique_ptr<RSDevice> scratch(uint8_t address, void* buffer, uint8_t type,
                                      const std::string& firmware) const;

    /// Everything the device keeps between operations, for comparison.
    struct State {
        uint8_t address, type;
        bool statusAvailable;
        uint8_t savedStatus;
        uint32_t errorFlags;
        double deviceClock;
        std::string firmware;
        uint8_t pauseChannel, pauseValue;
        uint16_t archiveIndex;
        int32_t capacity, entryStart, goodReplies, checksumRetries;
        bool operator==(const State&) const = default;
    };
    State state() const;

    int32_t goodReplies() const { return m_link.goodReplies(); }
    int32_t checksumRetries() const { return m_link.checksumRetries(); }
    uint8_t type() const { return m_type; }
    uint8_t address() const { return m_link.address(); }
    /// The working buffer: the last reply after a successful exchange.
    const uint8_t* lastReply() const { return m_link.reply(); }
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
