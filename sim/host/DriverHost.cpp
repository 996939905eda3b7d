/*
 * Loads a driver shared library, checks its entry point and interface version, then hosts driver
 * objects in Sessions whose write, read and log callbacks go to a simulated line. Each Session
 * registers itself in a global map under a fresh context number, and the static callbacks find
 * their session from the context they receive. A ResultBuffer holds the block the driver fills:
 * its length sits in the four bytes just before the address handed over, the block starts as
 * kFill, and a kGuard area behind it lets guardIntact detect writes past the end. Helpers convert
 * day units (days since the 1899-12-30 epoch, fraction is time of day) to and from QDateTime.
 */
#include "sim/host/DriverHost.h"

#include "driver/DriverVersion.h"
#include "platform/Cp1251.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace simhost {

// ---------------------------------------------------------------- library

DriverLibrary::DriverLibrary(const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than at its first call; RTLD_LOCAL keeps its symbols out of the global namespace.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = LoadError::CannotLoad;
        // dlerror can return null, hence the guard before concatenating.
        m_errorText = "cannot load " + path + ": " + (why ? why : "");
        return;
    }
    m_entry = reinterpret_cast<RszGetDriverProc>(dlsym(m_handle, RSZ_ENTRY_POINT));
    if (!m_entry) {
        m_error = LoadError::EntryPointMissing;
        m_errorText = "entry point missing in " + path + ": " RSZ_ENTRY_POINT;
        return;
    }
    // The exported marker is a string that must start with the tag; the rest is parsed as
    // name=value pairs. Without the marker m_version stays empty and the Abi check below reports
    // "unknown".
    const auto* marker = static_cast<const char*>(dlsym(m_handle, RSZ_VERSION_SYMBOL));
    const size_t tagLength = std::strlen(RSZ_VERSION_MARKER_TAG);
    if (marker && std::strncmp(marker, RSZ_VERSION_MARKER_TAG, tagLength) == 0)
        m_version = rszuv::parseVersionBlock(marker + tagLength);
    const auto abi = m_version.find("Abi");
    if (abi == m_version.end() || abi->second != RSZ_ABI_VERSION) {
        m_error = LoadError::BadVersion;
        m_errorText = "bad version of " + path + ": interface " +
                      (abi == m_version.end() ? std::string("unknown") : abi->second) +
                      ", expected " RSZ_ABI_VERSION;
        // Clearing the entry makes create() return null, so a library with the wrong interface
        // never yields driver objects; its handle stays open until destruction.
        m_entry = nullptr;
    }
}

DriverLibrary::~DriverLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

IPollDriver* DriverLibrary::create() const
{
    if (!m_entry)
        return nullptr;
    IPollDriver* driver = nullptr;
    // If the entry leaves the pointer untouched, null is returned; otherwise the caller owns one
    // reference.
    m_entry(&driver);
    return driver;
}

// ---------------------------------------------------------------- buffer

ResultBuffer::ResultBuffer(int32_t bytes) : m_size(bytes < 0 ? 0 : bytes)
{
    // [pad 4][length 4][block][guard], the block 8-byte aligned
    const size_t total = 8 + static_cast<size_t>(m_size) + kGuardSize;
    // Storage is whole uint64_t words, so the base and the block at base+8 are 8-byte aligned. For
    // 4096 bytes: 8 + 4096 + 64 = 4168, which is 521 words.
    m_storage.assign((total + 7) / 8, 0);
    auto* base = reinterpret_cast<uint8_t*>(m_storage.data());
    // The length goes at base+4, exactly four bytes before data(); the first four bytes stay zero.
    std::memcpy(base + 4, &m_size, 4);
    reset();
    // The guard is set after reset(), which fills only the m_size block bytes.
    std::memset(base + 8 + m_size, kGuard, kGuardSize);
}

void* ResultBuffer::data()
{
    return reinterpret_cast<uint8_t*>(m_storage.data()) + 8;
}

const uint8_t* ResultBuffer::block() const
{
    return reinterpret_cast<const uint8_t*>(m_storage.data()) + 8;
}

void ResultBuffer::reset()
{
    std::memset(data(), kFill, static_cast<size_t>(m_size));
}

bool ResultBuffer::guardIntact() const
{
    int32_t length = 0;
    // Reading the length back also catches a driver that wrote just before its block.
    std::memcpy(&length, block() - 4, 4);
    if (length != m_size)
        return false;
    for (int i = 0; i < kGuardSize; ++i)
        if (block()[m_size + i] != kGuard)
            return false;
    return true;
}

TPollValue ResultBuffer::record(int index) const
{
    TPollValue v{};
    // A record is copied only when all of it lies inside the block; any other index yields a
    // zeroed record. memcpy avoids unaligned reads.
    if (index >= 0 && static_cast<size_t>(index + 1) * sizeof v <= static_cast<size_t>(m_size))
        std::memcpy(&v, block() + static_cast<size_t>(index) * sizeof v, sizeof v);
    return v;
}

std::vector<TPollValue> ResultBuffer::records(int count) const
{
    std::vector<TPollValue> out;
    // The count is not capped, so records past the block come back zeroed.
    for (int i = 0; i < count; ++i)
        out.push_back(record(i));
    return out;
}

std::string ResultBuffer::bytes(int length) const
{
    // A length beyond the block gives an empty string, not a partial one.
    if (length < 0 || length > m_size)
        return {};
    return std::string(reinterpret_cast<const char*>(block()), static_cast<size_t>(length));
}

// ---------------------------------------------------------------- session

namespace {
std::mutex g_sessionsLock;
std::map<uint32_t, Session*>& sessions()
{
    static std::map<uint32_t, Session*> s;
    return s;
}
// Incremented under the lock, so every live session gets its own context.
uint32_t g_nextContext = 0x5A000001;
} // namespace

Session::Session(const DriverLibrary& library, simzuv::Line& line, int32_t bufferBytes)
    : m_driver(library.create()), m_line(line), m_buffer(bufferBytes)
{
    std::lock_guard lock(g_sessionsLock);
    m_context = g_nextContext++;
    sessions()[m_context] = this;
}

Session::~Session()
{
    // Release runs while the session is still registered, so callbacks made during it still find
    // it.
    if (m_driver)
        m_driver->vtbl->Release(m_driver);
    std::lock_guard lock(g_sessionsLock);
    sessions().erase(m_context);
}

Session* Session::find(uint32_t context)
{
    std::lock_guard lock(g_sessionsLock);
    const auto it = sessions().find(context);
    return it == sessions().end() ? nullptr : it->second;
}

int32_t Session::writeProc(uint32_t context, const void* data, int32_t length)
{
    Session* s = find(context);
    // A context with no session, such as one already destroyed, answers kBadRequest.
    if (!s)
        return simzuv::Line::kBadRequest;
    return s->m_line.write(static_cast<const uint8_t*>(data), length);
}

int32_t Session::readProc(uint32_t context, void* buffer, int32_t capacity, int32_t count)
{
    Session* s = find(context);
    if (!s)
        return simzuv::Line::kBadRequest;
    return s->m_line.read(static_cast<uint8_t*>(buffer), capacity, count);
}

void Session::logProc(uint32_t context, const char* text)
{
    Session* s = find(context);
    if (!s || !text)
        return;
    // With keepLog off, lines still reach onLog.
    if (s->keepLog)
        s->rawLog.emplace_back(text);
    if (s->onLog)
        s->onLog(platform::cp1251::decode(text, static_cast<qsizetype>(std::strlen(text))));
}

int32_t Session::open(int32_t address, bool withLog, void* statusBlock)
{
    // m_driver is used without a check, so the library must have loaded. The session's own block
    // is passed unless statusBlock is given.
    return m_driver->vtbl->Open(m_driver, m_context, address, &Session::writeProc,
                                &Session::readProc, withLog ? &Session::logProc : nullptr,
                                statusBlock ? statusBlock : m_buffer.data(), 0);
}

int32_t Session::readCurrent(int32_t& count)
{
    return m_driver->vtbl->ReadCurrent(m_driver, 0, &count);
}

int32_t Session::readDeviceInfo(int32_t& length)
{
    return m_driver->vtbl->ReadDeviceInfo(m_driver, 0, &length);
}

int32_t Session::readArchive(int32_t kind, double lastTime, int32_t& count)
{
    return m_driver->vtbl->ReadArchive(m_driver, kind, 0, lastTime, &count);
}

void Session::statistics(int32_t& good, int32_t& retries)
{
    m_driver->vtbl->GetStatistics(m_driver, &good, &retries);
}

QStringList Session::log() const
{
    QStringList out;
    for (const auto& line : rawLog)
        out << platform::cp1251::decode(line.data(), static_cast<qsizetype>(line.size()));
    return out;
}

// ---------------------------------------------------------------- helpers

QDateTime fromDayTime(double dayTime)
{
    const QDate epoch(1899, 12, 30);
    const qint64 days = static_cast<qint64>(std::floor(dayTime));
    // floor keeps negative values right: -0.25 gives days -1 and fraction 0.75, so 18:00 on the
    // day before the epoch.
    const qint64 ms = std::llround((dayTime - static_cast<double>(days)) * 86400000.0);
    return QDateTime(epoch.addDays(days), QTime(0, 0)).addMSecs(ms);
}

double toDayTime(const QDateTime& t)
{
    const QDate epoch(1899, 12, 30);
    const QTime tod = t.time();
    // Milliseconds are kept, so toDayTime(fromDayTime(x)) returns x to within a millisecond.
    return static_cast<double>(epoch.daysTo(t.date())) + tod.msecsSinceStartOfDay() / 86400000.0;
}

QString describe(const TPollValue& v)
{
    // Channel padded to 3 and param to 6 characters, value with up to 15 significant digits; a
    // zero time prints as "-".
    return QStringLiteral("%1 %2 %3 %4")
        .arg(v.channel, 3)
        .arg(v.param, 6)
        .arg(v.value, 0, 'g', 15)
        .arg(v.time == 0 ? QStringLiteral("-")
                         : fromDayTime(v.time).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

} // namespace simhost
