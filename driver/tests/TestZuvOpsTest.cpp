// What the settings window does on the line, driven through the driver's
// core on a simulated bus: the opening steps on the host's device, and every
// action on a scratch device that leaves the host's device and result block
// as they were.
#include "driver/tests/ZuvBus.h"

#include "driver/settings/TestZuvOps.h"
#include "driver/rsdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using rszuvtest::DirectLine;
using namespace rszuv::settings;
using simzuv::Concentrator;
using simzuv::Fault;
using simzuv::Model;

namespace {

// Fixture over the simulated bus; open only opens the host device, leaving the opening steps to
// each test.
class TestZuv : public rszuvtest::ZuvBus {
protected:
    void open(uint8_t address) { openHost(address); }

    /// The data bytes of the requests sent, with their command.
    std::vector<std::vector<uint8_t>> requests() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : line.frames)
            if (f.toDevice)
                out.emplace_back(f.bytes.begin(), f.bytes.end() - 1);  // without the checksum
        return out;
    }
};

// Each row gives a model and firmware and what the opening steps decide: window shown, type, pause
// query and clearing. On a ZUV-16 TL, 21.0 gets no pause query while 21.1 and 22.5 do; a silent
// reply hides the window yet still leaves the host typed.
TEST_F(TestZuv, OpeningStepsByTypeAndFirmware)
{
    struct Row {
        Model model;
        uint8_t major, minor;
        bool failQuery;
        bool show;
        uint8_t type;
        bool pauseQuery, clear;
    } rows[] = {
        {Model::ZuvRs, 0, 0, false, true, rszuv::kTypeZuvRs, false, false},        // no pause answer
        {Model::Zuv8RsPause, 0, 0, false, true, rszuv::kTypeZuv8RsPause, true, false},
        {Model::Zuv16Tl, 21, 1, false, true, rszuv::kTypeZuv16Tl, true, true},
        {Model::Zuv16Tl, 21, 0, false, true, rszuv::kTypeZuv16Tl, false, true},
        {Model::Zuv16Tl, 22, 5, false, true, rszuv::kTypeZuv16Tl, true, true},
        {Model::Zuv16Tl, 21, 1, true, false, rszuv::kTypeZuv16Tl, false, false},  // no window
    };
    for (const auto& row : rows) {
        // A fresh line and bus per row, with the single device always at address 4.
        line = simzuv::Line{};
        devices.clear();
        Concentrator& d = add(row.model, 4);
        d.firmwareMajor = row.major;
        d.firmwareMinor = row.minor;
        open(4);
        if (row.failQuery)
            d.corruptNext({Fault::Silence});
        const Opening o = openingSteps(*host);
        // One number names the row, e.g. model value × 10000 + 21 × 100 + 1 for firmware 21.1.
        SCOPED_TRACE(int(row.model) * 10000 + row.major * 100 + row.minor);
        EXPECT_EQ(o.show, row.show);
        EXPECT_EQ(host->type(), row.type);
        if (!row.show)
            continue;
        EXPECT_EQ(o.type, row.type);
        EXPECT_EQ(o.pauseQuery, row.pauseQuery);
        EXPECT_EQ(o.clear, row.clear);
        if (row.model == Model::Zuv16Tl) {
            // A ZUV-16 TL sends exactly one request while opening, and a second opening sends
            // none.
            EXPECT_EQ(requests(), (std::vector<std::vector<uint8_t>>{{0x84, 13, 0}}));
            line.clear();
            openingSteps(*host);
            EXPECT_TRUE(line.frames.empty()) << "the firmware is read once";
        }
    }
}

TEST_F(TestZuv, OpeningPauseQueryAlwaysSendsZero)
{
    add(Model::Zuv8RsPause, 4).pause = 3;
    open(4);
    uint8_t inForce = 0;
    // Even after a configured write of 6 failed, the opening query ends in 0 and the device keeps
    // its pause of 3.
    line.failNextWrite(simzuv::Line::kTimeout);
    ASSERT_NE(host->pause(0, 6, inForce), 0);  // a configured write that failed
    line.clear();
    EXPECT_EQ(openingSteps(*host).type, rszuv::kTypeZuv8RsPause);
    EXPECT_EQ(requests(), (std::vector<std::vector<uint8_t>>{{0x84, 4, 1, 0}}));
    EXPECT_EQ(devices[0]->pause, 3);
}

TEST_F(TestZuv, SweepLeavesTheHostDeviceAsItWas)
{
    add(Model::Zuv16Tl, 1).operatingMinutes = 600;
    add(Model::ZuvRs, 2);  // an 8-channel device in the middle of the bus
    Concentrator& third = add(Model::Zuv16Tl, 3);
    third.operatingMinutes = 750;
    third.status = 0x40;  // charging
    Concentrator& own = add(Model::Zuv16Tl, 5);
    own.status = 0x81;    // fault flag, running on the battery
    open(5);
    int32_t count = 0;
    // Polling first fills the host's state and result block, so the snapshots below hold real
    // values.
    ASSERT_EQ(host->readCurrent(count), 0);
    const Opening o = openingSteps(*host);
    ASSERT_TRUE(o.show);
    const auto before = host->state();
    const std::string block = buffer.bytes(buffer.size());

    ZuvTester tester(*host, o);
    SweepGrid grid;
    std::vector<int> steps;
    // The callback receives the number of addresses done, and returning true lets the sweep go on;
    // the second sweep passes no callback at all.
    tester.sweep(grid, {1, 3}, "12:00", [&](int done) {
        steps.push_back(done);
        return true;
    });
    // A second sweep where the third concentrator's operating time went down.
    third.operatingMinutes = 700;
    tester.sweep(grid, {1, 3}, "12:10", nullptr);

    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(host->state(), before) << "type, flags, clock, firmware, pause bytes and counters";
    // The own device's status 0x81 gives these two flags; the charging third device adds nothing.
    EXPECT_EQ(host->state().errorFlags, rszuv::kFlagFault | rszuv::kFlagBatteryRunning);
    EXPECT_EQ(buffer.bytes(buffer.size()), block) << "readings never land in the host's block";
    EXPECT_TRUE(buffer.guardIntact());

    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(1, 0), "12:00");
    EXPECT_EQ(grid.cell(6, 0), "12:10");
    // Address 2, the 8-channel device, is row 2 and reads as "--", like a failed address.
    EXPECT_EQ(grid.cell(0, 2), "2");
    EXPECT_EQ(grid.cell(1, 2), "--");
    // Expected counters follow address × 1000 + channel index: 3000 to 3015 for address 3.
    EXPECT_EQ(grid.cell(1, 3),
              "3000 3001 3002 3003 3004 3005 3006 3007 3008 3009 3010 3011 3012 3013 3014 3015");
    // 750 minutes / 60 = 12.5 hours, shown as "12,500"; the later 700 gives "11,667", which is
    // lower and so highlighted, while address 1 stays at 600.
    EXPECT_EQ(grid.cell(2, 3), "12,500");
    EXPECT_EQ(grid.cell(3, 3), "заряжается");
    EXPECT_EQ(grid.cell(4, 3), "1E 0C 00 00");
    EXPECT_EQ(grid.cell(5, 3), "---");
    EXPECT_EQ(grid.cell(7, 3), "11,667");
    EXPECT_TRUE(grid.lowered(7, 3));
    EXPECT_FALSE(grid.lowered(7, 1));

    // "Обнулить" still reaches the window's own ZUV-16 TL in the clearing form.
    line.clear();
    // The request starts with 0x85, address 5 in its low seven bits, so only the window's own
    // device is cleared and the third keeps 3000.
    EXPECT_STREQ(tester.clearCounters().c_str(), kCleared);
    EXPECT_EQ(requests(), (std::vector<std::vector<uint8_t>>{{0x85, 11, 1, 16}}));
    EXPECT_EQ(own.counters[0], 0u);
    EXPECT_EQ(third.counters[0], 3000u);

    // The host polls its own concentrator again.
    ASSERT_EQ(host->readCurrent(count), 0);
    ASSERT_EQ(count, 81);
    EXPECT_EQ(buffer.record(2).value, 0.0);
    EXPECT_EQ(line.frames[line.frames.size() - 2].bytes[0], 0x85);
}

TEST_F(TestZuv, SweepStopsWhenAskedAfterTheCurrentAddress)
{
    for (uint8_t a = 1; a <= 4; ++a)
        add(Model::Zuv16Tl, a);
    open(1);
    ZuvTester tester(*host, openingSteps(*host));
    SweepGrid grid;
    line.clear();
    // The callback answers false once two addresses are done, so addresses 3 and 4 are never
    // asked.
    tester.sweep(grid, {1, 4}, "t", [](int done) { return done < 2; });
    for (const auto& r : requests())
        EXPECT_LE(r[0] & 0x7F, 2) << "nothing sent past the address the stop came at";
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.blockStart(), 6) << "the sweep still closes its block";
}

TEST_F(TestZuv, RefusedInputSendsNothing)
{
    add(Model::Zuv16Tl, 1);
    add(Model::Zuv8RsPause, 2);
    open(1);
    ZuvTester sixteen(*host, openingSteps(*host));
    // A second driver device on the same result buffer for address 2, initialised and opened like
    // the host.
    auto eight = host->scratch(2, buffer.data(), rszuv::kTypeZuvRs, "");
    eight->initDevice(nullptr, 0);
    ZuvTester device(*eight, openingSteps(*eight));
    line.clear();

    std::array<std::string, 16> cells;
    cells.fill("5");
    // Each refusal comes before sending: cells above 10 or not numbers, an all-channels value of 0
    // (unlike a cell, where 0 means leave as is), and a device value above 7 or with a comma.
    for (const char* bad : {"11", "x", "", "-1"}) {
        auto broken = cells;
        broken[15] = bad;
        EXPECT_STREQ(sixteen.writeChannels(broken).c_str(), kBadValue) << bad;
    }
    for (const char* bad : {"0", "11", "x", ""})
        EXPECT_STREQ(sixteen.writeAllChannels(bad, nullptr).c_str(), kBadValue) << bad;
    for (const char* bad : {"0", "8", "x", "6,5"})
        EXPECT_STREQ(device.writeDevice(bad).c_str(), kBadValue) << bad;
    EXPECT_TRUE(line.frames.empty());
    // Clearing on an 8-channel device fails without sending a frame.
    EXPECT_STREQ(device.clearCounters().c_str(), kClearFailed) << "no clearing for an 8-channel device";
    EXPECT_TRUE(line.frames.empty());
}

TEST_F(TestZuv, PauseQueryAndWrites)
{
    Concentrator& tl = add(Model::Zuv16Tl, 1);
    Concentrator& rs8 = add(Model::Zuv8RsPause, 2);
    rs8.pause = 4;
    for (int i = 0; i < 16; ++i)
        tl.channelPauses[size_t(i)] = uint8_t(1 + i % 7);
    open(1);
    ZuvTester sixteen(*host, openingSteps(*host));
    auto other = host->scratch(2, buffer.data(), rszuv::kTypeZuvRs, "");
    other->initDevice(nullptr, 0);
    ZuvTester device(*other, openingSteps(*other));

    std::vector<std::pair<int, int>> seen;
    auto collect = [&](int ch, int v) { seen.emplace_back(ch, v); };
    auto reading = sixteen.queryPause(collect);
    EXPECT_TRUE(reading.complete);
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen[9], std::make_pair(10, 3));

    // A failure part-way ends the reading with what came so far.
    seen.clear();
    // Four good replies then silence: the reading ends incomplete with the four channels already
    // passed on.
    for (int i = 0; i < 4; ++i)
        tl.corruptNext({Fault::None});
    tl.corruptNext({Fault::Silence});
    reading = sixteen.queryPause(collect);
    EXPECT_FALSE(reading.complete);
    EXPECT_EQ(seen.size(), 4u);

    std::array<std::string, 16> cells;
    cells.fill("2");
    cells[0] = "0";  // channel 1 left as it is
    EXPECT_EQ(sixteen.writeChannels(cells), "");
    // Channel 1 keeps its 1 because its cell is 0; the rest become 2.
    EXPECT_EQ(tl.channelPauses[0], 1);
    EXPECT_EQ(tl.channelPauses[15], 2);

    seen.clear();
    // Spaces around the value are trimmed, and the callback sees every channel written.
    EXPECT_EQ(sixteen.writeAllChannels(" 6 ", collect), "");
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_EQ(tl.channelPauses[7], 6);

    // Two good replies, then silence on the third request ends the write there.
    for (int i = 0; i < 2; ++i)
        tl.corruptNext({Fault::None});
    tl.corruptNext({Fault::Silence});
    line.clear();
    EXPECT_STREQ(sixteen.writeChannels(cells).c_str(), kWriteFailed);
    EXPECT_EQ(requests().size(), 3u) << "the first failure stops the write";

    EXPECT_EQ(device.queryPause(nullptr).message, "Настроенное значение паузы: 4");
    EXPECT_STREQ(device.writeDevice("7").c_str(), kWritten);
    EXPECT_EQ(rs8.pause, 7);
    for (int i = 0; i < 5; ++i)
        rs8.corruptNext({Fault::Checksum});
    EXPECT_STREQ(device.writeDevice("3").c_str(), kWriteFailed);
}

TEST_F(TestZuv, SinglePollShowsTheCounters)
{
    add(Model::Zuv16Tl, 1);
    add(Model::ZuvRs, 2);
    open(1);
    ZuvTester sixteen(*host, openingSteps(*host));
    // pollOnce gives one string per channel, 16 here and 8 for the ZuvRs, or a single "--" when
    // the device stays silent.
    const auto cells = sixteen.pollOnce();
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[0], "1000");
    EXPECT_EQ(cells[15], "1015");

    auto eight = host->scratch(2, buffer.data(), rszuv::kTypeZuvRs, "");
    eight->initDevice(nullptr, 0);
    ZuvTester rs(*eight, openingSteps(*eight));
    const auto rsCells = rs.pollOnce();
    ASSERT_EQ(rsCells.size(), 8u);
    EXPECT_EQ(rsCells[1], "2002") << "tariff 1 of channel 2";

    devices[0]->corruptNext({Fault::Silence});
    EXPECT_EQ(sixteen.pollOnce(), std::vector<std::string>{"--"});
}

} // namespace
