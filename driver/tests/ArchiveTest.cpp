// Daily archive reading with the computer's clock fixed: when it reads, how
// far back, whole entries, and a full result block. The protocol core is
// driven directly so that the clock can be set; the line and the
// concentrator are the simulated ones.
#include "driver/tests/DriverTestSupport.h"

#include "driver/DayTime.h"
#include "driver/Text.h"
#include "driver/rsdev.h"
#include "sim/host/DriverHost.h"
#include "sim/zuv/Line.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

using rszuvtest::DirectLine;

namespace {

// Drives RSDevice directly with a clock callback that returns `now`, so the archive's timing rules
// see the fixed clock instead of the computer's.
class Archive : public ::testing::Test {
protected:
    simzuv::Line line;
    simzuv::Concentrator device{simzuv::Model::ZuvRs, 1};
    std::unique_ptr<simhost::ResultBuffer> buffer;
    std::unique_ptr<rszuv::RSDevice> rs;
    std::vector<std::string> log;
    // Time in the host's day units, where 1 is one day; now - 1 is the same hour yesterday.
    double now = 0;

    void SetUp() override
    {
        // The device's write and read callbacks reach the simulated line through this static
        // pointer, so it must be set before any exchange.
        DirectLine::line = &line;
        line.attach(device);
        // Every channel gets its own counter, 0x4000 + 0x100·i + 0x40 + i; channel index 2 gets
        // 0x4242, so a record put in the wrong place shows up.
        for (int i = 0; i < 16; ++i)
            device.counters[size_t(i)] = 0x4000u + 0x100u * uint32_t(i) + 0x40u + uint32_t(i);
        device.operatingMinutes = 100000;
    }

    /// The computer's clock and the device's both stand at `clock`; Open
    /// has run.
    void start(const QDateTime& clock, int archiveDays, int32_t records = 200)
    {
        device.frozenClock = clock;
        device.fillDailyArchive(archiveDays);
        now = simhost::toDayTime(clock);
        // The block has room for `records` records of 24 bytes each, which is the size the
        // full-block cases below cut.
        buffer = std::make_unique<simhost::ResultBuffer>(records * 24);
        rszuv::RSDevice::Options options;
        // A zero retry wait keeps the silent-reply cases from waiting.
        options.retryWaitMs = 0;
        options.clock = [this] { return now; };
        rs = std::make_unique<rszuv::RSDevice>(
            1, rszuv::HostLine{0, &DirectLine::write, &DirectLine::read}, buffer->data(), nullptr,
            [this](const std::string& s) { log.push_back(s); }, options);
        // This is Open with no status area. The line and log are cleared after it, so the checks
        // below see only the archive exchange.
        ASSERT_EQ(rs->initDevice(nullptr, 0), 0);
        line.clear();
        log.clear();
    }

    int32_t read(double lastTime, int32_t& count, double previousReading = -1)
    {
        // Kind 2 is the daily archive. By default the previous archive reading lies a day back,
        // which is old enough for the timing rules.
        return rs->readArchive(2, lastTime, previousReading < 0 ? now - 1 : previousReading, count);
    }

    /// The archive indexes asked for, a repeated request counted once.
    std::vector<int> indexes() const
    {
        std::vector<int> out;
        int last = -1;
        for (const auto& f : line.frames) {
            if (!f.toDevice || f.bytes[1] != 7)
                continue;
            // Command-7 frames carry the archive index in bytes 3 and 4, low byte first. A run of
            // the same index, as from retries, counts once.
            const int index = f.bytes[3] | (f.bytes[4] << 8);
            if (index != last)
                out.push_back(index);
            last = index;
        }
        return out;
    }

    /// The 24 records of archive entry `index`, starting at record `first`.
    void expectEntry(int first, int index)
    {
        // An entry yields 3 records for each of 8 channels, 24 in all: hours as minutes / 60, then
        // the even and odd counters, each stamped with the entry's time.
        const simzuv::ArchiveEntry& e = device.archive[size_t(index)];
        const double t = simhost::toDayTime(e.time);
        int i = first;
        for (int c = 1; c <= 8; ++c) {
            const std::pair<int, double> want[] = {
                {1160, e.operatingMinutes / 60.0},
                {1181, double(e.counters[size_t((c - 1) * 2)])},
                {3181, double(e.counters[size_t((c - 1) * 2 + 1)])},
            };
            for (const auto& [param, value] : want) {
                const TPollValue v = buffer->record(i++);
                EXPECT_EQ(v.channel, c);
                EXPECT_EQ(v.param, param);
                EXPECT_DOUBLE_EQ(v.value, value) << "record " << i - 1;
                EXPECT_NEAR(v.time, t, 1e-9);
            }
        }
    }

    bool logged(const char* utf8) const
    {
        // The driver logs in CP1251, so the wanted UTF-8 line is converted before comparing.
        const std::string want = rszuv::toCp1251(utf8);
        for (const auto& l : log)
            if (l == want)
                return true;
        return false;
    }
};

const QDate kDay(2026, 3, 10);

} // namespace

TEST_F(Archive, DailyHostGetsTheEntryThatClosedYesterday)
{
    // At noon with the last reading a day ago, one entry is read: index 2, dated 10 March.
    start(QDateTime(kDay, QTime(12, 0)), 10);
    int32_t count = 0;
    ASSERT_EQ(read(now - 1, count), 0);
    ASSERT_EQ(count, 24);
    EXPECT_EQ(indexes(), (std::vector<int>{2}));
    expectEntry(0, 2);
    EXPECT_TRUE(logged("History buff count is 12"));
    EXPECT_TRUE(logged("Время архивной записи: 10.03.2026"));
}

TEST_F(Archive, ClampedToTheDaysTheHostLacksOldestFirst)
{
    start(QDateTime(kDay, QTime(8, 30)), 30);
    int32_t count = 0;
    // From 7 March 08:30, entries 8, 9 and 10 March are missing; they are read oldest first, so a
    // higher index is an older day.
    ASSERT_EQ(read(now - 3, count), 0);  // the host has everything up to 7 March
    ASSERT_EQ(count, 72);
    EXPECT_EQ(indexes(), (std::vector<int>{4, 3, 2}));
    expectEntry(0, 4);
    expectEntry(24, 3);
    expectEntry(48, 2);
    EXPECT_EQ(buffer->record(0).time, simhost::toDayTime(QDateTime(QDate(2026, 3, 8), QTime(0, 0))));
}

TEST_F(Archive, HostFarBehindGetsWhatTheDeviceHas)
{
    start(QDateTime(kDay, QTime(8, 30)), 3);
    int32_t count = 0;
    // A host 100 days behind gets only the three entries the device holds.
    ASSERT_EQ(read(now - 100, count), 0);
    EXPECT_EQ(count, 72);
    EXPECT_EQ(indexes(), (std::vector<int>{4, 3, 2}));
}

TEST_F(Archive, EntriesBeforeTheHostsDayAreSkipped)
{
    start(QDateTime(kDay, QTime(8, 30)), 5);
    // Entry 3 is given a date from 20 days earlier. It is still asked for, but its records are
    // dropped, so entries 4 and 2 sit back to back.
    device.archive[3].time = QDateTime(kDay.addDays(-20), QTime(0, 0));
    int32_t count = 0;
    ASSERT_EQ(read(now - 3, count), 0);
    EXPECT_EQ(indexes(), (std::vector<int>{4, 3, 2}));
    ASSERT_EQ(count, 48);
    expectEntry(0, 4);
    expectEntry(24, 2);
}

TEST_F(Archive, TimingRules)
{
    struct Row {
        const char* name;
        QTime clock;
        double lastDaysAgo;
        double previousHoursAgo;
        bool exchanges;
        const char* line;
    } rows[] = {
        {"same_day", QTime(12, 0), 0, 24, false, "Еще рано читать архив "},
        {"device_at_23_55", QTime(23, 55), 2, 24, false, nullptr},
        {"device_at_23_50", QTime(23, 50), 2, 24, false, nullptr},
        {"device_at_23_49", QTime(23, 49), 2, 24, true, nullptr},
        {"read_5_hours_ago", QTime(12, 0), 2, 5, false, nullptr},
        {"read_6_hours_ago", QTime(12, 0), 2, 6.01, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start(QDateTime(kDay, row.clock), 5);
        // count starts at 9, so the rows without an exchange show it being reset to 0.
        int32_t count = 9;
        EXPECT_EQ(read(now - row.lastDaysAgo, count, now - row.previousHoursAgo / 24), 0);
        EXPECT_EQ(!line.frames.empty(), row.exchanges);
        if (!row.exchanges) {
            EXPECT_EQ(count, 0);
        }
        if (row.line) {
            EXPECT_TRUE(logged(row.line));
        }
    }
}

TEST_F(Archive, FullBlockDeliversWholeEntriesOnly)
{
    // Room for 30 records holds one entry. Entry 3 is still read before the full block is found,
    // and only whole entries are delivered; room for 23 delivers none.
    start(QDateTime(kDay, QTime(9, 0)), 5, /*records=*/30);
    int32_t count = 0;
    EXPECT_EQ(read(now - 3, count), RSZ_BUFFER_FULL);
    EXPECT_EQ(count, 24);
    EXPECT_EQ(indexes(), (std::vector<int>{4, 3}));
    expectEntry(0, 4);
    EXPECT_TRUE(buffer->guardIntact());

    start(QDateTime(kDay, QTime(9, 0)), 5, /*records=*/72);
    EXPECT_EQ(read(now - 3, count), 0);
    EXPECT_EQ(count, 72);
    EXPECT_TRUE(buffer->guardIntact());

    start(QDateTime(kDay, QTime(9, 0)), 5, /*records=*/23);
    EXPECT_EQ(read(now - 3, count), RSZ_BUFFER_FULL);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(buffer->guardIntact());
}

TEST_F(Archive, LongCountForm)
{
    // The device answers the archive size in its long form; 6 is logged and two entries are read.
    device.longArchiveSize = true;
    start(QDateTime(kDay, QTime(9, 0)), 4);
    int32_t count = 0;
    ASSERT_EQ(read(now - 2, count), 0);
    EXPECT_EQ(count, 48);
    EXPECT_TRUE(logged("History buff count is 6"));
}

TEST_F(Archive, FailuresKeepCompleteEntries)
{
    start(QDateTime(kDay, QTime(9, 0)), 5);
    // A 72-byte reply filled with 0x11 whose time bytes give 30 February.
    std::vector<uint8_t> bad(72, 0x11);
    bad[64] = 0;   // minute
    bad[65] = 0;   // hour
    bad[66] = 30;  // 30 February
    bad[67] = 2;
    bad[68] = 26;
    device.corruptNext({simzuv::Fault::None});  // count
    device.corruptNext({simzuv::Fault::None});  // index 4
    device.corruptNext({simzuv::Fault::Raw, {}, 0, false, simzuv::replyFrame(1, 7, bad)});
    int32_t count = 0;
    // The bad third reply (index 3) fails the read, yet the 24 records of entry 4 stay counted; a
    // silent reply below does the same.
    EXPECT_EQ(read(now - 3, count), RSZ_BAD_DATA);
    EXPECT_EQ(count, 24);

    start(QDateTime(kDay, QTime(9, 0)), 5);
    device.corruptNext({simzuv::Fault::None});
    device.corruptNext({simzuv::Fault::None});
    device.corruptNext({simzuv::Fault::Silence});
    EXPECT_EQ(read(now - 3, count), simzuv::Line::kTimeout);
    EXPECT_EQ(count, 24);
}

TEST_F(Archive, SixteenChannelDevicesKeepNone)
{
    // Type byte 10 is a 16-channel device; the read is refused before any frame.
    device.typeByte = 10;
    start(QDateTime(kDay, QTime(9, 0)), 5);
    int32_t count = 5;
    EXPECT_EQ(read(now - 3, count), RSZ_NO_ARCHIVE);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(line.frames.empty());
}
