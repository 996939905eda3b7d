// The polling cycle against simulated concentrators through the loaded
// driver: what Open sends for each device state, the current-value records
// of both families against the device's own state, and the device
// description.
#include "driver/tests/DriverTestSupport.h"

#include <QDateTime>

#include <cmath>
#include <functional>

using namespace rszuvtest;
using simzuv::Fault;
using simzuv::Model;

namespace {

// Each row gives the command numbers Open must send, the first block bytes afterwards, and a log
// line.
struct OpenRow {
    const char* name;
    Model model;
    std::function<void(simzuv::Concentrator&)> setup;
    // 1 makes the host ask for the status; 0x55 is a value that Open must overwrite or leave in
    // place.
    uint8_t hostStatus;  // first byte of the block before Open
    int32_t result;
    std::vector<int> commands;
    std::vector<int> statusArea;  // expected first bytes of the block
    const char* logLine;          // a line the log must hold, or null
};

void none(simzuv::Concentrator&) {}

// A command-3 reply whose clock fields the driver rejects, used by rs_impossible_clock for result
// 101.
const std::vector<uint8_t> badClockReply = simzuv::replyFrame(1, 3, {0, 0, 0, 1, 13, 26});

} // namespace

class OpenSequence : public ::testing::TestWithParam<OpenRow> {};

TEST_P(OpenSequence, CommandsAndStatusArea)
{
    const OpenRow& row = GetParam();
    Bench b(row.model);
    row.setup(b.device);
    auto* block = static_cast<uint8_t*>(b.session.buffer().data());
    block[0] = row.hostStatus;
    EXPECT_EQ(b.session.open(1), row.result);
    EXPECT_EQ(b.line.commands(), row.commands);
    for (size_t i = 0; i < row.statusArea.size(); ++i)
        EXPECT_EQ(block[i], row.statusArea[i]) << "status byte " << i;
    if (row.logLine) {
        EXPECT_TRUE(b.session.log().contains(QString::fromUtf8(row.logLine)))
            << b.session.log().join('\n').toStdString();
    }
    EXPECT_TRUE(b.session.buffer().guardIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenSequence,
    ::testing::Values(
        OpenRow{"rs_in_order", Model::ZuvRs, none, 0x55, 0, {1, 3, 12}, {0, 0xCD}, "Проверяю текущее время"},
        OpenRow{"rs_clock_6min_behind", Model::ZuvRs, [](auto& d) { d.clockOffsetSecs = -360; }, 0x55, 0,
                {1, 3, 2, 12}, {0}, "Необходимо обновление"},
        OpenRow{"rs_clock_5min_behind", Model::ZuvRs, [](auto& d) { d.clockOffsetSecs = -300; }, 0x55, 0,
                {1, 3, 12}, {0}, nullptr},
        OpenRow{"rs_clock_6min_ahead", Model::ZuvRs, [](auto& d) { d.clockOffsetSecs = 360; }, 0x55, 0,
                {1, 3, 2, 12}, {0}, nullptr},
        OpenRow{"rs_clock_flag", Model::ZuvRs, [](auto& d) { d.clockNeedsCorrection = true; }, 0x55, 0,
                {1, 3, 12}, {0}, "Необходима коррекция времени"},
        OpenRow{"rs_tariff_7_22", Model::ZuvRs, [](auto& d) { d.tariff2 = 22; }, 0x55, 0, {1, 3, 12, 11},
                {0}, "Тариф1: 7 Тариф2: 22"},
        OpenRow{"rs_new_status", Model::ZuvRs, [](auto& d) { d.newStatus = true; d.status = 0x35; }, 0x55, 0,
                {1, 3, 12, 9}, {18, 0x35}, "Читаю оперативные даныне"},
        OpenRow{"rs_host_asks_status", Model::ZuvRs, [](auto& d) { d.status = 0x20; }, 1, 0, {1, 3, 12, 9},
                {18, 0x20}, nullptr},
        OpenRow{"rs_status_fails", Model::ZuvRs,
                [](auto& d) { d.newStatus = true; d.corruptNext({Fault::None}); d.corruptNext({Fault::None});
                              // Identification, clock and tariff replies pass, and the status
                              // reply (command 9) comes back faulted, so Open returns 602 with the
                              // host's byte left at 0x55.
                              d.corruptNext({Fault::None}); d.corruptNext({Fault::Command}); },
                0x55, 602, {1, 3, 12, 9}, {0x55}, nullptr},
        OpenRow{"tl16", Model::Zuv16Tl, none, 0x55, 0, {1}, {0, 0xCD}, "Тип: ЗУВ-16-TL-RS"},
        OpenRow{"tl16_new_status", Model::Zuv16Tl, [](auto& d) { d.newStatus = true; d.status = 0x35; }, 0x55,
                0, {1, 9}, {0, 0}, nullptr},
        OpenRow{"unknown_type", Model::ZuvRs, [](auto& d) { d.typeByte = 5; }, 0x55, 100, {1}, {0x55}, nullptr},
        OpenRow{"rs_impossible_clock", Model::ZuvRs,
                [](auto& d) { d.corruptNext({Fault::None}); d.corruptNext({Fault::Raw, {}, 0, false, badClockReply}); },
                0x55, 101, {1, 3}, {0x55}, nullptr},
        OpenRow{"rs_clock_silent", Model::ZuvRs,
                [](auto& d) { d.corruptNext({Fault::None}); d.corruptNext({Fault::Silence}); }, 0x55,
                simzuv::Line::kTimeout, {1, 3}, {0x55}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenCycle, ClockCorrectionSetsTheDeviceClock)
{
    Bench b(Model::ZuvRs);
    b.device.clockOffsetSecs = -360;
    ASSERT_EQ(b.session.open(1), 0);
    // After the correction the device clock must lie within 2 seconds of the computer's.
    EXPECT_LE(std::abs(b.device.clockOffsetSecs), 2);
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Проверка времени устройства")));
}

TEST(OpenCycle, TariffWriteCarriesTheBoundaries)
{
    Bench b(Model::ZuvRs);
    b.device.tariff1 = 6;
    ASSERT_EQ(b.session.open(1), 0);
    // A tariff-1 boundary of 6 is rewritten, and the write carries both boundaries, 7 and 23.
    EXPECT_EQ(b.device.tariff1, 7);
    EXPECT_EQ(b.device.tariff2, 23);
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Необходима корректировка")));
}

TEST(OpenCycle, TypeFollowsTheLatestIdentification)
{
    Bench b(Model::ZuvRs);
    ASSERT_EQ(b.session.open(1), 0);
    // Type byte 10 on the second Open makes a 16-channel device: only identification is sent, and
    // the reading gives 81 records.
    b.device.typeByte = 10;
    b.line.clear();
    ASSERT_EQ(b.session.open(1), 0);
    EXPECT_EQ(b.line.commands(), cmds({1}));  // no clock or tariff check
    int32_t count = 0;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    EXPECT_EQ(count, 81);
    b.device.typeByte = 7;
    // An unknown type on a later Open also makes readCurrent refuse with a zero count.
    EXPECT_EQ(b.session.open(1), 100);
    EXPECT_EQ(b.session.readCurrent(count), RSZ_UNKNOWN_TYPE);
    EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------- current values

namespace {

struct Expected {
    int channel;
    int param;
    double value;
};

void expectRecords(const simhost::Session& s, const simhost::ResultBuffer& buf, const std::vector<Expected>& want)
{
    for (size_t i = 0; i < want.size(); ++i) {
        const TPollValue v = buf.record(static_cast<int>(i));
        EXPECT_EQ(v.channel, want[i].channel) << "record " << i;
        EXPECT_EQ(v.param, want[i].param) << "record " << i;
        EXPECT_NEAR(v.value, want[i].value, 1e-9) << "record " << i;
    }
}

void setUpEightChannels(simzuv::Concentrator& d)
{
    for (int i = 0; i < 16; ++i)
        d.counters[static_cast<size_t>(i)] = 0x100u * static_cast<uint32_t>(i) + 7 + static_cast<uint32_t>(i);
    for (int c = 0; c < 8; ++c)
        d.loops[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 1);
    // 1830 minutes are 30.5 hours, logged with a comma; status 0x35 gives battery (0x35 >> 4) & 7
    // = 3.
    d.operatingMinutes = 1830;
    d.status = 0x35;
}

// Record order is 16 counters (channel by channel, tariff 1 then 2), then loop, hours and
// deviation for each channel, then 8 battery records: 48 in all, or 40 without battery.
std::vector<Expected> eightChannelRecords(const simzuv::Concentrator& d, double deviation, bool battery)
{
    std::vector<Expected> want;
    for (int c = 1; c <= 8; ++c)
        for (int t = 1; t <= 2; ++t)
            want.push_back({c, t == 1 ? 11081 : 13081, double(d.counters[size_t((c - 1) * 2 + t - 1)])});
    for (int c = 1; c <= 8; ++c) {
        want.push_back({c, 10088, double(d.loops[size_t(c - 1)])});
        want.push_back({c, 11060, d.operatingMinutes / 60.0});
        want.push_back({c, 10069, deviation});
    }
    if (battery)
        for (int c = 1; c <= 8; ++c)
            want.push_back({c, 10084, double((d.status >> 4) & 7)});
    return want;
}

} // namespace

TEST(CurrentValues, EightChannelsAfterAnOpenThatReadTheStatus)
{
    Bench b(Model::ZuvRs);
    setUpEightChannels(b.device);
    b.device.newStatus = true;
    ASSERT_EQ(b.session.open(1), 0);
    b.line.clear();

    const double before = simhost::toDayTime(QDateTime::currentDateTime());
    int32_t count = 0;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    const double after = simhost::toDayTime(QDateTime::currentDateTime());
    ASSERT_EQ(count, 48);
    EXPECT_EQ(b.line.commands(), cmds({5}));  // the status of Open is reported, not read again
    // Record 18 is channel 1's deviation, after 16 counters, its loop and its hours.
    const double deviation = b.session.buffer().record(18).value;
    EXPECT_GT(deviation, -1.05);  // the device clock carries no seconds
    EXPECT_LE(deviation, 0.02);
    expectRecords(b.session, b.session.buffer(), eightChannelRecords(b.device, deviation, true));
    const double t = b.session.buffer().record(0).time;
    EXPECT_GE(t, before - 1e-6);
    EXPECT_LE(t, after + 1e-6);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(b.session.buffer().record(i).time, t);
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Канал: 3 11081 1035")));
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Наработка: 1 11060 30,5")));
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Аккумулятор: 8 10084 3")));

    // The next reading asks for the status itself...
    b.line.clear();
    // Status 0x40 gives battery 4 in the last record, 47.
    b.device.status = 0x40;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    EXPECT_EQ(count, 48);
    EXPECT_EQ(b.line.commands(), cmds({5, 9}));
    EXPECT_EQ(b.session.buffer().record(47).value, 4);
    // ...and goes without battery records when that fails.
    b.device.corruptNext({Fault::None});
    // The status reply is silent: the reading still succeeds, but without the 8 battery records.
    b.device.corruptNext({Fault::Silence});
    ASSERT_EQ(b.session.readCurrent(count), 0);
    EXPECT_EQ(count, 40);
    EXPECT_TRUE(b.session.buffer().guardIntact());
}

TEST(CurrentValues, EightChannelClockDeviationInMinutes)
{
    Bench b(Model::ZuvRs);
    ASSERT_EQ(b.session.open(1), 0);
    // Three hours ahead gives a deviation of about 180 minutes.
    b.device.clockOffsetSecs = 3 * 3600;  // the device runs three hours ahead
    int32_t count = 0;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    const double deviation = b.session.buffer().record(18).value;
    EXPECT_GT(deviation, 180 - 1.05);
    EXPECT_LE(deviation, 180.02);
}

TEST(CurrentValues, EightChannelImpossibleClockGives101)
{
    Bench b(Model::ZuvRs);
    ASSERT_EQ(b.session.open(1), 0);
    std::vector<uint8_t> data(80, 0);
    data[64 + 0] = 0;   // minute
    // Hour 25 sits in the clock bytes at offset 64 of the current-value reply; the reading fails
    // with 101 and a zero count.
    data[64 + 1] = 25;  // hour 25
    data[64 + 2] = 1;
    data[64 + 3] = 1;
    data[64 + 4] = 26;
    b.device.corruptNext({Fault::Raw, {}, 0, false, simzuv::replyFrame(1, 5, data)});
    int32_t count = 7;
    EXPECT_EQ(b.session.readCurrent(count), 101);
    EXPECT_EQ(count, 0);
}

struct SixteenRow {
    const char* name;
    uint8_t status;
    int battery;
    int flags;
};

class SixteenChannels : public ::testing::TestWithParam<SixteenRow> {};

TEST_P(SixteenChannels, RecordsAgainstTheDeviceState)
{
    const SixteenRow& row = GetParam();
    Bench b(Model::Zuv16Tl);
    for (int c = 0; c < 16; ++c) {
        b.device.counters[size_t(c)] = 0x100u * static_cast<uint32_t>(c) + 0x10 + static_cast<uint32_t>(c);
        b.device.loops[size_t(c)] = static_cast<uint8_t>(c % 4);
    }
    // 70000·60 + 45 minutes are 70000.75 hours.
    b.device.operatingMinutes = 70000 * 60 + 45;  // hours above 65535 need the third byte
    b.device.status = row.status;
    ASSERT_EQ(b.session.open(1), 0);
    int32_t count = 0;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    // 81 records are 1 marker, 16 counters, and 4 records for each of the 16 channels.
    ASSERT_EQ(count, 81);
    const TPollValue marker = b.session.buffer().record(0);
    EXPECT_EQ(marker.channel, -1);
    EXPECT_EQ(marker.param, 100);
    std::vector<Expected> want{{-1, 100, 0}};
    for (int c = 1; c <= 16; ++c)
        want.push_back({c, 11081, double(b.device.counters[size_t(c - 1)])});
    for (int c = 1; c <= 16; ++c) {
        want.push_back({c, 10088, double((c - 1) % 4)});
        want.push_back({c, 11060, 70000.75});
        want.push_back({c, 10084, double(row.battery)});
        want.push_back({c, 10080, double(row.flags)});
    }
    expectRecords(b.session, b.session.buffer(), want);
    EXPECT_TRUE(b.session.buffer().guardIntact());
    EXPECT_EQ(linesContaining(b.session.log(), QStringLiteral("Код ошибки: ")), 16);
}

// Each row gives the battery and flags expected for a status byte; 0x81 gives 7 and 9, the flags
// of 0x01 and 0x80 added.
INSTANTIATE_TEST_SUITE_P(
    Table, SixteenChannels,
    ::testing::Values(SixteenRow{"normal", 0x00, 0, 0}, SixteenRow{"fault", 0x01, 0, 1},
                      SixteenRow{"absent_raw2", 0x20, 1, 4}, SixteenRow{"shorted_raw3", 0x30, 3, 4},
                      SixteenRow{"charging", 0x40, 4, 0}, SixteenRow{"on_battery_raw8", 0x80, 7, 8},
                      SixteenRow{"fault_on_battery", 0x81, 7, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- description

struct InfoRow {
    const char* name;
    Model model;
    std::function<void(simzuv::Concentrator&)> setup;
    int32_t result;
    const char* text;  // UTF-8, lines joined by CR LF
    std::vector<int> commands;
};

class DeviceInfo : public ::testing::TestWithParam<InfoRow> {};

TEST_P(DeviceInfo, Text)
{
    const InfoRow& row = GetParam();
    Bench b(row.model);
    row.setup(b.device);
    // Open's result is not checked, so the unknown row reads its description after a failed Open.
    b.session.open(1);
    b.line.clear();
    int32_t length = -1;
    EXPECT_EQ(b.session.readDeviceInfo(length), row.result);
    const std::string bytes = b.session.buffer().bytes(length);
    // The description comes back in CP1251 with CR LF between lines.
    EXPECT_EQ(fromCp1251(bytes), QString::fromUtf8(row.text));
    EXPECT_EQ(b.line.commands(), row.commands);
    EXPECT_TRUE(b.session.buffer().guardIntact());
}

namespace {
std::string sixteenPauses(int upTo)
{
    std::string s;
    for (int c = 1; c <= upTo; ++c)
        s += "\r\nДлит.паузы" + std::to_string(c) + "=" + std::to_string(c % 8);
    return s;
}
void fw(simzuv::Concentrator& d, int major, int minor)
{
    d.firmwareMajor = static_cast<uint8_t>(major);
    d.firmwareMinor = static_cast<uint8_t>(minor);
    for (int c = 0; c < 16; ++c)
        d.channelPauses[size_t(c)] = static_cast<uint8_t>((c + 1) % 8);
}
const std::string fullSixteen = "Тип=16-канальный\r\nПО=21.01\r\nПеремычка 1/10=1\r\nTL-протокол=106бит" + sixteenPauses(16);
const std::string twoSixteen = "Тип=16-канальный\r\nПО=21.03\r\nПеремычка 1/10=10\r\nTL-протокол=40бит" + sixteenPauses(2);
std::vector<int> pauseQueries(int n)
{
    return std::vector<int>(size_t(n), 4);
}
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceInfo,
    ::testing::Values(
        InfoRow{"rs8_pause", Model::Zuv8RsPause, [](auto& d) { d.pause = 3; }, 0,
                "Тип=8-канальный\r\nДлит.паузы=3", {4}},
        InfoRow{"rs_without_pause", Model::ZuvRs, none, 0, "Тип=8-канальный", {4}},
        InfoRow{"tl16_fw21", Model::Zuv16Tl, [](auto& d) { fw(d, 21, 1); d.status = 0x06; }, 0,
                fullSixteen.c_str(), concat({13, 9}, pauseQueries(16))},
        InfoRow{"tl16_fw21_pause_fails", Model::Zuv16Tl,
                [](auto& d) {
                    fw(d, 21, 3);
                    d.status = 0;
                    for (int i = 0; i < 5; ++i)  // identification, firmware, status, channels 1 and 2
                        d.corruptNext({Fault::None});
                    d.corruptNext({Fault::Silence});
                },
                0, twoSixteen.c_str(), {13, 9, 4, 4, 4}},
        InfoRow{"tl16_fw20", Model::Zuv16Tl, [](auto& d) { fw(d, 20, 5); }, 0,
                "Тип=16-канальный\r\nПО=20.05\r\nПеремычка 1/10=10\r\nTL-протокол=40бит", {13, 9}},
        InfoRow{"tl16_fw19", Model::Zuv16Tl, [](auto& d) { fw(d, 19, 10); }, 0, "Тип=16-канальный\r\nПО=19.10",
                {13}},
        InfoRow{"tl16_no_firmware", Model::Zuv16Tl, [](auto& d) { d.corruptNext({Fault::None}); d.corruptNext({Fault::Silence}); },
                simzuv::Line::kTimeout, "Тип=16-канальный", {13}},
        InfoRow{"unknown", Model::ZuvRs, [](auto& d) { d.typeByte = 3; }, 0, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceInfo, PauseAnswerMakesTheDeviceAnArchiveKeepingType3)
{
    Bench b(Model::Zuv8RsPause);
    ASSERT_EQ(b.session.open(1), 0);
    int32_t n = 0;
    // Reading the description asks for the pause, and the answer makes the device type 3.
    ASSERT_EQ(b.session.readDeviceInfo(n), 0);
    // Type 3 still reads like an 8-channel device.
    ASSERT_EQ(b.session.readCurrent(n), 0);
    EXPECT_EQ(n, 48);
}

// ---------------------------------------------------------------- archive, as the host calls it

TEST(ArchiveCall, OtherKindsAndSixteenChannelDevices)
{
    Bench rs(Model::ZuvRs);
    ASSERT_EQ(rs.session.open(1), 0);
    rs.line.clear();
    // Every kind but 2 returns 0 with a zero count and sends no frame.
    for (int kind : {0, 1, 3, 4}) {
        int32_t count = 9;
        EXPECT_EQ(rs.session.readArchive(kind, 0, count), 0) << kind;
        EXPECT_EQ(count, 0);
    }
    EXPECT_TRUE(rs.line.frames.empty());

    Bench tl(Model::Zuv16Tl);
    ASSERT_EQ(tl.session.open(1), 0);
    int32_t count = 9;
    // A 16-channel device answers the daily kind with RSZ_NO_ARCHIVE.
    EXPECT_EQ(tl.session.readArchive(2, 0, count), RSZ_NO_ARCHIVE);
    EXPECT_EQ(count, 0);
}
