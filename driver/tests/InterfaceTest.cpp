// The library as a host sees it: loading, identity, the constant slots, the
// object's lifecycle and what it does with arguments it cannot use.
#include "driver/tests/DriverTestSupport.h"

#include "driver/DriverVersion.h"

#include <dlfcn.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>

using namespace rszuvtest;

namespace {

IPollDriver* newDriver()
{
    IPollDriver* d = driver().create();
    EXPECT_NE(d, nullptr);
    return d;
}

} // namespace

TEST(DriverLibrary, LoadsAndExportsOnlyItsEntryAndVersion)
{
    ASSERT_TRUE(driver().ok()) << driver().errorText();
    // RTLD_NOLOAD hands back a handle only if driver() has already loaded the library, so the
    // symbols are looked up in that same copy rather than a fresh load; dlclose then drops only
    // the reference this call added.
    void* handle = dlopen(RSZUV_DRV_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "PS_GETDriver"), nullptr);
    EXPECT_NE(dlsym(handle, "RSZUV_VersionInfo"), nullptr);
    // Internal names stay inside the library.
    for (const char* hidden : {"_ZN5rszuv4Link8exchangeEii", "_ZN5rszuv8toCp1251ESt17basic_string_viewIcSt11char_traitsIcEE",
                               "_ZN5rszuv12DriverConfig4loadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"})
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
    dlclose(handle);
}

TEST(DriverLibrary, VersionIsReadFromTheFileWithoutLoadingIt)
{
    // The version is read from the file on disk without loading it, and a path that does not exist
    // yields an empty optional rather than an error.
    EXPECT_EQ(rszuv::readFileVersion(RSZUV_DRV_PATH), std::optional<std::string>("18.0.4.61"));
    const auto info = rszuv::readVersionInfo(RSZUV_DRV_PATH);
    EXPECT_EQ(info.at("InternalName"), "rszuv");
    EXPECT_EQ(info.at("OriginalFilename"), "rszuv.drv");
    EXPECT_EQ(QString::fromStdString(info.at("FileDescription")), QStringLiteral("Драйвер ЗУВ-RS"));
    EXPECT_EQ(QString::fromStdString(info.at("Comments")),
              QStringLiteral("Драйвер опроса стороннего оборудования"));
    // The exported block says the same as the file.
    EXPECT_EQ(driver().versionInfo(), info);
    EXPECT_FALSE(rszuv::readFileVersion("/nonexistent/rszuv.drv").has_value());
}

TEST(DriverLibrary, EachLoadFailureHasItsOwnError)
{
    // The temporary directory lives until the test ends, so the plain-text file is still on disk
    // when its row tries to load it.
    QTemporaryDir dir;
    const std::string text = (dir.path() + QStringLiteral("/text.drv")).toStdString();
    std::ofstream(text) << "not a library";
    struct Row {
        std::string path;
        simhost::DriverLibrary::LoadError error;
        const char* words;
    } rows[] = {
        {"/nonexistent/rszuv.drv", simhost::DriverLibrary::LoadError::CannotLoad, "cannot load"},
        {text, simhost::DriverLibrary::LoadError::CannotLoad, "cannot load"},
        {RSZUV_NOENTRY_PATH, simhost::DriverLibrary::LoadError::EntryPointMissing, "entry point missing"},
        {RSZUV_BADVERSION_PATH, simhost::DriverLibrary::LoadError::BadVersion, "bad version"},
    };
    // Each row builds its own library object, and whatever kind of failure it reports, create()
    // must return null, so a library that failed to load never hands out a driver object.
    for (const auto& row : rows) {
        simhost::DriverLibrary lib(row.path);
        EXPECT_EQ(lib.error(), row.error) << row.path;
        EXPECT_NE(lib.errorText().find(row.words), std::string::npos) << lib.errorText();
        EXPECT_EQ(lib.create(), nullptr);
    }
    EXPECT_FALSE(rszuv::readFileVersion(RSZUV_BADVERSION_PATH).has_value());
}

TEST(DriverObject, IdentityRecordByteForByte)
{
    IPollDriver* d = newDriver();
    // The block is 40 bytes filled with 0xEE, while the record is 36 bytes, so any write past the
    // record shows up as a changed byte in the loop below.
    unsigned char info[40];
    std::memset(info, 0xEE, sizeof info);
    d->vtbl->GetDriverInfo(d, info);
    const unsigned char expected[36] = {
        0x01, 0x00, 0x00, 0x00,                                      // device type 1
        0x06, 0xC7, 0xD3, 0xC2, 0x2D, 0x52, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // "ЗУВ-RS"
        0x09, 'O', 'r', 'v', 'e', 'l', 'B', 'a', 's', 'e', 0, 0,     // developer
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(std::memcmp(info, expected, sizeof expected), 0);
    for (size_t i = 36; i < sizeof info; ++i)
        EXPECT_EQ(info[i], 0xEE) << "byte " << i << " written past the record";
    d->vtbl->Release(d);
}

TEST(DriverObject, ConstantSlots)
{
    IPollDriver* d = newDriver();
    // These slots answer fixed values with no device opened; Slot10 is called only to show that it
    // returns.
    EXPECT_EQ(d->vtbl->Slot7(d), 1);
    EXPECT_EQ(d->vtbl->Slot9(d), 1);
    d->vtbl->Slot10(d);
    EXPECT_EQ(d->vtbl->Slot11(d), 904);
    // Each out-parameter is first pointed at a live value, so a zero or null afterwards proves the
    // driver wrote it rather than left it alone.
    int32_t value = 77;
    d->vtbl->Slot13(d, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d->vtbl->Slot14(d), 0);
    void* ranges = &value;
    d->vtbl->GetParamRanges(d, &ranges);
    EXPECT_EQ(ranges, nullptr);
    void* defaults = &value;
    d->vtbl->GetDefaultValues(d, &defaults);
    EXPECT_EQ(defaults, nullptr);
    d->vtbl->ShowSettings(d, 0, 100, 20, 0, 0);  // no device: nothing happens
    d->vtbl->Release(d);
}

TEST(DriverObject, QueryInterfaceAnswersOnlyTheNullIdentifier)
{
    IPollDriver* d = newDriver();
    const unsigned char nullId[16] = {};
    unsigned char otherId[16] = {};
    otherId[3] = 1;
    void* out = nullptr;
    EXPECT_EQ(d->vtbl->QueryInterface(d, nullId, &out), 0);
    EXPECT_EQ(out, d);
    // out is reset to d before the refused query, so the next check proves that a refusal clears
    // it to null.
    out = d;
    EXPECT_EQ(d->vtbl->QueryInterface(d, otherId, &out), RSZ_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A null identifier pointer and a null out-pointer are both answered with RSZ_E_POINTER
    // instead of being dereferenced.
    EXPECT_EQ(d->vtbl->QueryInterface(d, nullptr, &out), RSZ_E_POINTER);
    EXPECT_EQ(d->vtbl->QueryInterface(d, nullId, nullptr), RSZ_E_POINTER);
    // One reference from PS_GETDriver, one from the successful query.
    EXPECT_EQ(d->vtbl->AddRef(d), 3);
    // The last Release returns 0, and the object is not touched after it.
    EXPECT_EQ(d->vtbl->Release(d), 2);
    EXPECT_EQ(d->vtbl->Release(d), 1);
    EXPECT_EQ(d->vtbl->Release(d), 0);
}

TEST(DriverObject, OperationsBeforeOpenAnswer702)
{
    IPollDriver* d = newDriver();
    // count starts at 99 before each call, so every check proves the no-device path writes 0.
    int32_t count = 99;
    EXPECT_EQ(d->vtbl->ReadCurrent(d, 0, &count), RSZ_NO_DEVICE);
    EXPECT_EQ(count, 0);
    count = 99;
    EXPECT_EQ(d->vtbl->ReadDeviceInfo(d, 0, &count), RSZ_NO_DEVICE);
    EXPECT_EQ(count, 0);
    count = 99;
    EXPECT_EQ(d->vtbl->ReadArchive(d, 2, 0, 45000.0, &count), RSZ_NO_DEVICE);
    EXPECT_EQ(count, 0);
    int32_t good = 5, retries = 5;
    d->vtbl->GetStatistics(d, &good, &retries);
    EXPECT_EQ(good, 0);
    EXPECT_EQ(retries, 0);
    d->vtbl->Release(d);
}

TEST(DriverObject, NullPointersAreAnsweredWithACode)
{
    {
        ASSERT_TRUE(driver().ok());
        // The entry point is looked up in the already loaded copy and called with a null
        // out-pointer; the test only needs the call to return.
        auto entry = reinterpret_cast<RszGetDriverProc>(
            dlsym(dlopen(RSZUV_DRV_PATH, RTLD_NOW | RTLD_NOLOAD), RSZ_ENTRY_POINT));
        ASSERT_NE(entry, nullptr);
        entry(nullptr);
    }
    Bench b(simzuv::Model::Zuv16Tl);
    IPollDriver* d = b.session.driver();
    EXPECT_EQ(d->vtbl->ReadCurrent(d, 0, nullptr), RSZ_INVALID_ARGUMENT);
    EXPECT_EQ(d->vtbl->ReadDeviceInfo(d, 0, nullptr), RSZ_INVALID_ARGUMENT);
    EXPECT_EQ(d->vtbl->ReadArchive(d, 2, 0, 0, nullptr), RSZ_INVALID_ARGUMENT);
    // Methods with no result code are given null pointers and must simply return.
    d->vtbl->GetDriverInfo(d, nullptr);
    d->vtbl->GetStatistics(d, nullptr, nullptr);
    d->vtbl->Slot13(d, nullptr);
    d->vtbl->GetParamRanges(d, nullptr);
    d->vtbl->GetDefaultValues(d, nullptr);
    // Without callbacks there is no device to create.
    EXPECT_EQ(d->vtbl->Open(d, 1, 1, nullptr, nullptr, nullptr, b.session.buffer().data(), 0),
              RSZ_INVALID_ARGUMENT);
    // The Open refused for missing callbacks leaves the object without a device, so reading
    // answers RSZ_NO_DEVICE and not one frame reaches the line.
    int32_t count = 0;
    EXPECT_EQ(b.session.readCurrent(count), RSZ_NO_DEVICE);
    EXPECT_TRUE(b.line.frames.empty());
}

TEST(DriverObject, NullResultBlockMeansNoRoom)
{
    // No Session here: Open gets the DirectLine callbacks and a null result block, so
    // identification runs on the wire but values have no room.
    simzuv::Line line;
    simzuv::Concentrator device(simzuv::Model::Zuv16Tl, 1);
    line.attach(device);
    DirectLine::line = &line;
    IPollDriver* d = newDriver();
    // Identification works; values have nowhere to go.
    EXPECT_EQ(d->vtbl->Open(d, 7, 1, &DirectLine::write, &DirectLine::read, nullptr, nullptr, 0), 0);
    int32_t count = 5;
    EXPECT_EQ(d->vtbl->ReadCurrent(d, 0, &count), RSZ_BUFFER_FULL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(d->vtbl->ReadDeviceInfo(d, 0, &count), RSZ_BUFFER_FULL);
    EXPECT_EQ(count, 0);
    // Every command listed comes from Open; ReadCurrent and ReadDeviceInfo add none, so the lack
    // of room is found before any request is sent.
    EXPECT_EQ(line.commands(), cmds({1, 13, 9, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    d->vtbl->Release(d);
}

TEST(DriverObject, TwoObjectsAreIndependent)
{
    // Different addresses and counter values make any mix-up between the two objects show as a
    // wrong value.
    Bench first(simzuv::Model::Zuv16Tl, 3);
    Bench second(simzuv::Model::Zuv16Tl, 4);
    first.device.counters[0] = 111;
    second.device.counters[0] = 222;
    ASSERT_EQ(first.session.open(3), 0);
    ASSERT_EQ(second.session.open(4), 0);
    int32_t count = 0;
    ASSERT_EQ(first.session.readCurrent(count), 0);
    EXPECT_EQ(first.session.buffer().record(1).value, 111);
    {
        // Releasing the first object leaves the second untouched.
        simhost::Session gone(driver(), first.line);
        ASSERT_EQ(gone.open(3), 0);
    }
    ASSERT_EQ(second.session.readCurrent(count), 0);
    EXPECT_EQ(second.session.buffer().record(1).value, 222);
    int32_t good = 0, retries = 0;
    first.session.statistics(good, retries);
    // Both objects report the same two good exchanges, so the released object's Open on the first
    // line did not add to the first object's count.
    EXPECT_EQ(good, 2);
    second.session.statistics(good, retries);
    EXPECT_EQ(good, 2);
}

TEST(DriverObject, LaterOpenKeepsAddressAndCallbacksButTakesTheNewLog)
{
    simzuv::Line line;
    simzuv::Concentrator five(simzuv::Model::Zuv16Tl, 5);
    simzuv::Concentrator six(simzuv::Model::Zuv16Tl, 6);
    line.attach(five);
    line.attach(six);
    simhost::Session s(driver(), line);
    ASSERT_EQ(s.open(5, /*withLog=*/false), 0);
    EXPECT_TRUE(s.rawLog.empty());
    ASSERT_EQ(s.open(6, /*withLog=*/true), 0);
    EXPECT_EQ(s.log().value(0), QStringLiteral("InitDevice"));
    // Request frames start with the address ORed with 0x80, so 0x85 and 0x86 tell the two devices
    // apart; both Opens went to address 5, and the later Open's address 6 is not used.
    int toFive = 0, toSix = 0;
    for (const auto& f : line.frames) {
        if (f.toDevice && f.bytes[0] == 0x85)
            ++toFive;
        if (f.toDevice && f.bytes[0] == 0x86)
            ++toSix;
    }
    EXPECT_EQ(toFive, 2);
    EXPECT_EQ(toSix, 0);
    ASSERT_EQ(s.open(6, /*withLog=*/false), 0);
    EXPECT_EQ(s.rawLog.size(), 2u);  // "InitDevice", "Тип: ..." of the second Open only
}
