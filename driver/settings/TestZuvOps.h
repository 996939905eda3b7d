#pragma once
// What the settings and test window does on the line, apart from any
// widget. The opening steps work on the host's own device (the pause answer
// that makes a type-1 device type 3 and the firmware read are meant to stay);
// every action after that works on a scratch device on the host's callbacks
// with a result block of its own, so a sweep over other addresses, a poll or
// a pause write leaves the host's device and result block as they were.
// Outcomes come back as the texts the window shows (UTF-8).

#include "driver/rsdev.h"
#include "driver/settings/TestZuvModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rszuv::settings {

inline constexpr const char* kWriteFailed = "Ошибка во время записи";
inline constexpr const char* kWritten = "Записано";
inline constexpr const char* kCleared = "Успешно";
inline constexpr const char* kClearFailed = "Ошибка";
inline constexpr const char* kNoReading = "--";
inline constexpr const char* kNoClock = "---";

/// What the opening steps found.
struct Opening {
    bool show = false;     ///< false: the firmware query failed, no window
    uint8_t type = kTypeUnknown;
    std::string firmware;
    bool pauseQuery = false;  ///< "Опросить" of the pause grid enabled
    bool clear = false;       ///< "Обнулить" enabled
};

/// The opening steps on the host's device: a type-1 device is asked for
/// its whole-device pause (value 0: a query never sets anything) and becomes
/// type 3 when it answers; a ZUV-16 TL without firmware text reads it, and
/// no window opens when that fails.
Opening openingSteps(RSDevice& host);

class ZuvTester {
public:
    /// Room of the window's own result block: a 16-channel reading.
    static constexpr int32_t kBlockBytes = 4096;

    ZuvTester(const RSDevice& host, const Opening& opening);

    uint8_t address() const { return m_address; }
    uint8_t type() const { return m_opening.type; }

    struct PauseReading {
        bool complete = false;  ///< every value read: the write buttons may be enabled
        std::string message;    ///< the whole-device value, for a message box
    };
    /// Pause query: a ZUV-16 TL channel by channel, `onValue(channel,
    /// value)` after each, stopping at the first failure; other types the
    /// whole device ("Настроенное значение паузы: " and the value).
    PauseReading queryPause(const std::function<void(int, int)>& onValue);

    /// "Записать" of a ZUV-16 TL: every cell checked before the first frame.
    /// Empty text on success.
    std::string writeChannels(const std::array<std::string, 16>& cells);
    /// "Записать одно для всех": 1-10, `onValue(channel, value)` for each
    /// channel written. Empty text on success.
    std::string writeAllChannels(const std::string& input, const std::function<void(int, int)>& onValue);
    /// "Записать" of an 8-channel device: the whole-device pause 1-7.
    std::string writeDevice(const std::string& input);
    /// "Обнулить": clears the counters of the window's ZUV-16 TL.
    std::string clearCounters();

    /// "Опросить" of the page "Один": the counters of the window's device
    /// (16, or tariff 1 of channels 1-8), or one "--".
    std::vector<std::string> pollOnce();

    /// One address of a range sweep; nothing when it gave no ZUV-16 TL
    /// reading.
    std::optional<SweepReading> sweepAddress(int address);
    /// A whole sweep into `grid`: `step(done)` after each address (repaint,
    /// progress); returning false ends the sweep after that address.
    void sweep(SweepGrid& grid, const AddressRange& range, const std::string& time,
               const std::function<bool(int)>& step);

private:
    /// A fresh device at `address` with the window's own result block.
    std::unique_ptr<RSDevice> device(int address);
    /// Identification, the clock check for a window opened on type 1, then
    /// current values; the number of records, or nothing.
    std::optional<int32_t> poll(RSDevice& d);
    const TPollValue* records() const;

    const RSDevice& m_host;
    Opening m_opening;
    uint8_t m_address;
    std::vector<uint64_t> m_block;  // length prefix, then the block, 8-byte aligned
};

} // namespace rszuv::settings
