#include "driver/intdriver.h"

#include "driver/DayTime.h"
#include "driver/DriverConfig.h"
#include "driver/Text.h"
#include "driver/rsdev.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#ifndef RSZUV_FILE_VERSION
#error "RSZUV_FILE_VERSION must be set by the build"
#endif

extern "C" RSZ_EXPORT __attribute__((used)) const char RSZUV_VersionInfo[] =
    RSZ_VERSION_MARKER_TAG
    "FileVersion=" RSZUV_FILE_VERSION "\n"
    "FileDescription=Драйвер ЗУВ-RS\n"
    "InternalName=rszuv\n"
    "OriginalFilename=rszuv.drv\n"
    "Comments=Драйвер опроса стороннего оборудования\n"
    "Abi=" RSZ_ABI_VERSION "\n";

namespace rszuv {
namespace {

// The process-wide settings, from library load to unload. Devices keep a
// counted copy, so one that outlives the unload still reads valid settings.
std::shared_ptr<const IDriverConfig>* g_config = nullptr;

__attribute__((constructor)) void libraryAttach()
{
    debugOut("RSZUV BEGIN DLL");
    debugOut("Process attached");
    try {
        char exe[PATH_MAX + 1] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
        if (n > 0)
            exe[n] = '\0';
        debugOut(exe);
        g_config = new std::shared_ptr<const IDriverConfig>(DriverConfig::load(settingsPath(exe)));
    } catch (...) {
        g_config = nullptr;  // the library still loads; every key stays at its default
    }
}

__attribute__((destructor)) void libraryDetach()
{
    debugOut("Process deattached");
    delete g_config;
    g_config = nullptr;
}

constexpr int kLogBufferSize = 512;

// Waits between repeated requests: 500 ms on a real line. The test host
// shortens them through RSZUV_RETRY_WAIT_MS so that its retry tables run
// quickly; no real host sets it.
int retryWaitMs()
{
    const char* v = std::getenv("RSZUV_RETRY_WAIT_MS");
    if (!v || !*v)
        return 500;
    char* end = nullptr;
    const long ms = std::strtol(v, &end, 10);
    if (*end != '\0' || ms < 0 || ms > 500)
        return 500;
    return static_cast<int>(ms);
}

struct TDriver {
    IPollDriver iface;  // first member: the host's pointer is the object's address
    std::atomic<int32_t> refs{1};
    std::unique_ptr<RSDevice> device;
    RszLogProc logProc = nullptr;
    uint32_t context = 0;
    std::unique_ptr<char[]> logBuffer;

    void forward(const std::string& line)
    {
        if (!logProc || !logBuffer)
            return;
        const size_t n = line.size() < kLogBufferSize - 1 ? line.size() : kLogBufferSize - 1;
        std::memcpy(logBuffer.get(), line.data(), n);
        logBuffer[n] = '\0';
        logProc(context, logBuffer.get());
    }
};

// The host's interface pointer is the object's address.
static_assert(std::is_standard_layout_v<TDriver>);
static_assert(offsetof(TDriver, iface) == 0);

TDriver* self(IPollDriver* p)
{
    return reinterpret_cast<TDriver*>(p);
}

// No C++ exception may reach the host: every operation ends here.
template <typename F>
int32_t guarded(F&& f)
{
    try {
        return f();
    } catch (...) {
        return RSZ_INTERNAL_ERROR;
    }
}

int32_t QueryInterface(IPollDriver* p, const void* iid, void** out)
{
    if (!p || !iid || !out)
        return RSZ_E_POINTER;
    static const unsigned char kNull[16] = {};
    if (std::memcmp(iid, kNull, sizeof kNull) != 0) {
        *out = nullptr;
        return RSZ_E_NOINTERFACE;
    }
    self(p)->refs.fetch_add(1);
    *out = p;
    return 0;
}

int32_t AddRef(IPollDriver* p)
{
    if (!p)
        return 0;
    return self(p)->refs.fetch_add(1) + 1;
}

int32_t Release(IPollDriver* p)
{
    if (!p)
        return 0;
    const int32_t left = self(p)->refs.fetch_sub(1) - 1;
    if (left == 0) {
        delete self(p);
        debugOut("RSZUV Destoy driver");
    }
    return left;
}

int32_t Open(IPollDriver* p, uint32_t context, int32_t address, RszWriteProc write,
             RszReadProc read, RszLogProc logProc, void* buffer, int32_t)
{
    if (!p)
        return RSZ_INVALID_ARGUMENT;
    return guarded([&]() -> int32_t {
        TDriver* d = self(p);
        d->logProc = logProc;
        if (!d->device) {
            if (!write || !read)
                return RSZ_INVALID_ARGUMENT;
            d->context = context;
            d->logBuffer = std::make_unique<char[]>(kLogBufferSize);
            RSDevice::Options options;
            options.retryWaitMs = retryWaitMs();
            d->device = std::make_unique<RSDevice>(
                static_cast<uint8_t>(address), HostLine{context, write, read}, buffer,
                g_config ? *g_config : nullptr, [d](const std::string& line) { d->forward(line); },
                std::move(options));
        }
        // The status area lies at the start of this call's block.
        uint8_t* status = static_cast<uint8_t*>(buffer);
        int32_t room = 0;
        if (status)
            std::memcpy(&room, status - RSZ_BUFFER_LENGTH_PREFIX, sizeof room);
        return d->device->initDevice(status, room);
    });
}

// The operations on the device share their guard: an out-value the host
// must give, set to 0 first; 702 while no device exists.
template <typename F>
int32_t onDevice(IPollDriver* p, int32_t* out, F&& operation)
{
    if (!p || !out)
        return RSZ_INVALID_ARGUMENT;
    *out = 0;
    return guarded([&]() -> int32_t {
        TDriver* d = self(p);
        if (!d->device)
            return RSZ_NO_DEVICE;
        int32_t n = 0;
        const int32_t r = operation(*d->device, n);
        *out = n;
        return r;
    });
}

int32_t ReadCurrent(IPollDriver* p, int32_t, int32_t* count)
{
    return onDevice(p, count, [](RSDevice& d, int32_t& n) { return d.readCurrent(n); });
}

int32_t ReadDeviceInfo(IPollDriver* p, int32_t, int32_t* length)
{
    return onDevice(p, length, [](RSDevice& d, int32_t& n) { return d.readDeviceInfo(n); });
}

int32_t ReadArchive(IPollDriver* p, int32_t kind, int32_t, double lastTime, int32_t* count)
{
    // Told that the last reading was a day ago, the device's six-hour
    // minimum between archive readings never holds a host back.
    return onDevice(p, count, [&](RSDevice& d, int32_t& n) {
        return d.readArchive(kind, lastTime, localNow() - 1.0, n);
    });
}

int32_t ReturnOne(IPollDriver*)
{
    return 1;
}

void DoNothing(IPollDriver*) {}

int32_t Slot11(IPollDriver*)
{
    return 904;
}

void GetDriverInfo(IPollDriver*, void* dest)
{
    if (!dest)
        return;
    TDriverInfo info{};
    info.deviceType = 1;
    // Short strings: a length byte, then code page 1251.
    const std::string name = toCp1251("ЗУВ-RS");
    info.name[0] = static_cast<uint8_t>(name.size());
    std::memcpy(info.name + 1, name.data(), name.size());
    const std::string developer = "OrvelBase";
    info.developer[0] = static_cast<uint8_t>(developer.size());
    std::memcpy(info.developer + 1, developer.data(), developer.size());
    info.reserved = 0;
    std::memcpy(dest, &info, sizeof info);
}

void GetStatistics(IPollDriver* p, int32_t* good, int32_t* retries)
{
    const TDriver* d = p ? self(p) : nullptr;
    const bool live = d && d->device;
    if (good)
        *good = live ? d->device->goodReplies() : 0;
    if (retries)
        *retries = live ? d->device->checksumRetries() : 0;
}

void Slot13(IPollDriver*, int32_t* value)
{
    if (value)
        *value = 0;
}

uint8_t Slot14(IPollDriver*)
{
    return 0;
}

void NoEnumerator(IPollDriver*, void** out)
{
    if (out)
        *out = nullptr;
}

// The settings and test window lives with the polling side's tools on this
// platform; the driver itself shows no window.
void ShowSettings(IPollDriver*, uintptr_t, int32_t, int32_t, int32_t, int32_t) {}

const IPollDriverVtbl kVtbl = {
    QueryInterface, AddRef, Release, Open, ReadCurrent, ReadDeviceInfo, ReadArchive,
    ReturnOne, GetDriverInfo, ReturnOne, DoNothing, Slot11, GetStatistics, Slot13,
    Slot14, NoEnumerator, ShowSettings, NoEnumerator,
};

} // namespace
} // namespace rszuv

extern "C" void PS_GETDriver(IPollDriver** out)
{
    if (!out)
        return;
    auto* d = new (std::nothrow) rszuv::TDriver;
    if (d)
        d->iface.vtbl = &rszuv::kVtbl;
    *out = d ? &d->iface : nullptr;
    rszuv::debugOut("RSZUV PS_GETDriver");
}
