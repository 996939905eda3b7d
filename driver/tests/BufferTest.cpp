// The host's result block: every operation checks its room before writing
// and answers 701 rather than write past it. The block is followed by a
// guard area that must stay untouched.
#include "driver/tests/DriverTestSupport.h"

#include <cstring>

using namespace rszuvtest;
using simzuv::Model;

namespace {

// Checks that every byte from fromByte onward still holds the buffer's fill value.
bool untouched(simhost::ResultBuffer& buffer, int fromByte = 0)
{
    const auto* p = static_cast<const uint8_t*>(buffer.data());
    for (int i = fromByte; i < buffer.size(); ++i)
        if (p[i] != simhost::ResultBuffer::kFill)
            return false;
    return true;
}

} // namespace

TEST(ResultBlock, CurrentReadingNeedsRoomForAllItsRecords)
{
    struct Row {
        const char* name;
        Model model;
        int32_t bytes;
        int32_t result;
        int32_t count;
    } rows[] = {
        {"eight_channels_47", Model::ZuvRs, 47 * 24, 701, 0},
        {"eight_channels_48_minus_one_byte", Model::ZuvRs, 48 * 24 - 1, 701, 0},
        {"eight_channels_48", Model::ZuvRs, 48 * 24, 0, 48},
        {"sixteen_channels_80", Model::Zuv16Tl, 80 * 24 + 23, 701, 0},
        {"sixteen_channels_81", Model::Zuv16Tl, 81 * 24, 0, 81},
        {"empty_block", Model::Zuv16Tl, 0, 701, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b(row.model, 1, row.bytes);
        // With a new status read by Open, the 8-channel reading carries its battery records, which
        // makes 48.
        b.device.status = 0x30;
        b.device.newStatus = true;
        ASSERT_EQ(b.session.open(1), 0);
        // Refilling after Open makes untouched() judge only what readCurrent wrote.
        b.session.buffer().reset();
        b.line.clear();
        int32_t count = -1;
        EXPECT_EQ(b.session.readCurrent(count), row.result);
        EXPECT_EQ(count, row.count);
        EXPECT_TRUE(b.session.buffer().guardIntact());
        if (row.result != 0) {
            EXPECT_TRUE(untouched(b.session.buffer()));
            EXPECT_TRUE(b.line.frames.empty());  // refused before asking the device
        }
    }
}

TEST(ResultBlock, NegativeLengthMeansNoRoom)
{
    Bench b(Model::ZuvRs, 1, 4096);
    auto* block = static_cast<uint8_t*>(b.session.buffer().data());
    const int32_t negative = -100;
    // The 4 bytes just before the block hold its length; -100 there means no room at all.
    std::memcpy(block - 4, &negative, 4);
    ASSERT_EQ(b.session.open(1), 0);
    int32_t count = -1;
    EXPECT_EQ(b.session.readCurrent(count), RSZ_BUFFER_FULL);
    EXPECT_EQ(count, 0);
}

TEST(ResultBlock, DeviceDescriptionMustFit)
{
    // The longest description: a ZUV-16 TL with firmware 21.01 and 16 pauses.
    int32_t full = 0;
    {
        Bench b(Model::Zuv16Tl, 1, 4096);
        ASSERT_EQ(b.session.open(1), 0);
        ASSERT_EQ(b.session.readDeviceInfo(full), 0);
        ASSERT_GT(full, 200);
    }
    // The exact length of the longest description fits; one byte less, or 10 bytes, is refused and
    // nothing is written.
    for (int32_t bytes : {full, full - 1, 10}) {
        SCOPED_TRACE(bytes);
        Bench b(Model::Zuv16Tl, 1, bytes);
        ASSERT_EQ(b.session.open(1), 0);
        b.session.buffer().reset();
        int32_t length = -1;
        const int32_t r = b.session.readDeviceInfo(length);
        if (bytes == full) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(length, full);
        } else {
            EXPECT_EQ(r, RSZ_BUFFER_FULL);
            EXPECT_EQ(length, 0);
            EXPECT_TRUE(untouched(b.session.buffer()));
        }
        EXPECT_TRUE(b.session.buffer().guardIntact());
    }
}

TEST(ResultBlock, StatusAreaOfAnOpenWithoutRoom)
{
    // A later Open's block of one byte takes the first status byte only.
    Bench b(Model::ZuvRs);
    b.device.newStatus = true;
    simhost::ResultBuffer small(1);
    // A later Open's own block of 1 byte, then one of 0 bytes, must not spill the status area past
    // its guard.
    ASSERT_EQ(b.session.open(1, true, small.data()), 0);
    EXPECT_TRUE(small.guardIntact());
    simhost::ResultBuffer none(0);
    b.device.newStatus = true;
    ASSERT_EQ(b.session.open(1, true, none.data()), 0);
    EXPECT_TRUE(none.guardIntact());
}
