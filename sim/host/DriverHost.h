#pragma once
// A polling host for driver libraries: loads a driver file with dlopen,
// gives each driver object write, read and log callbacks on a simulated
// line and a result block with a guard area behind it, and reads the
// records back. The driver is reached only through its C interface.

#include "driver/PollDriver.h"
#include "sim/zuv/Line.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace simhost {

/// One loaded driver file.
class DriverLibrary {
public:
    enum class LoadError { None, CannotLoad, EntryPointMissing, BadVersion };

    explicit DriverLibrary(const std::string& path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    bool ok() const { return m_error == LoadError::None; }
    LoadError error() const { return m_error; }
    /// "cannot load ...", "entry point missing ..." or "bad version ...".
    const std::string& errorText() const { return m_errorText; }
    /// The exported version block (name=value).
    const std::map<std::string, std::string>& versionInfo() const { return m_version; }

    /// A new driver object (one reference, released by the caller), or null.
    IPollDriver* create() const;

private:
    void* m_handle = nullptr;
    RszGetDriverProc m_entry = nullptr;
    LoadError m_error = LoadError::None;
    std::string m_errorText;
    std::map<std::string, std::string> m_version;
};

/// A host-owned result block: the length in the 4 bytes before the address
/// the driver receives, then the block, then a guard area that must stay
/// untouched.
class ResultBuffer {
public:
    static constexpr uint8_t kFill = 0xCD;
    static constexpr uint8_t kGuard = 0xAB;
    static constexpr int kGuardSize = 64;

    explicit ResultBuffer(int32_t bytes);

    void* data();
    int32_t size() const { return m_size; }
    /// Every guard byte still as it was set.
    bool guardIntact() const;
    /// Sets the block to kFill again.
    void reset();
    TPollValue record(int index) const;
    std::vector<TPollValue> records(int count) const;
    /// `length` bytes from the start of the block.
    std::string bytes(int length) const;

private:
    const uint8_t* block() const;
    std::vector<uint64_t> m_storage;  // 8-byte aligned
    int32_t m_size;
};

/// One driver object polling one concentrator address on a line.
class Session {
public:
    Session(const DriverLibrary& library, simzuv::Line& line, int32_t bufferBytes = 4096);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    IPollDriver* driver() const { return m_driver; }
    ResultBuffer& buffer() { return m_buffer; }
    simzuv::Line& line() { return m_line; }
    uint32_t context() const { return m_context; }

    /// Open with the session's block (or `statusBlock`, a later Open's own),
    /// with or without a log callback.
    int32_t open(int32_t address, bool withLog = true, void* statusBlock = nullptr);
    int32_t readCurrent(int32_t& count);
    int32_t readDeviceInfo(int32_t& length);
    int32_t readArchive(int32_t kind, double lastTime, int32_t& count);
    void statistics(int32_t& good, int32_t& retries);

    /// Log lines as received (code page 1251) and decoded.
    std::vector<std::string> rawLog;
    bool keepLog = true;  ///< keep rawLog
    QStringList log() const;
    /// Called with each decoded log line as it arrives.
    std::function<void(const QString&)> onLog;

private:
    static int32_t writeProc(uint32_t context, const void* data, int32_t length);
    static int32_t readProc(uint32_t context, void* buffer, int32_t capacity, int32_t count);
    static void logProc(uint32_t context, const char* text);
    static Session* find(uint32_t context);

    IPollDriver* m_driver = nullptr;
    simzuv::Line& m_line;
    ResultBuffer m_buffer;
    uint32_t m_context;
};

/// A record as one line: "channel param value time".
QString describe(const TPollValue& v);

/// Day units to local date and time, and back.
QDateTime fromDayTime(double dayTime);
double toDayTime(const QDateTime& t);

} // namespace simhost
