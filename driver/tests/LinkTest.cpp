// The link as the host's callbacks see it: request frames, the checks of a
// reply in their order, the retries with their counters, and the rule for
// replies with an even number of high-bit data bytes. The conversations run
// against a simulated ZUV-16 TL, whose Open is exactly one identification
// and whose current reading is exactly one command 5.
#include "driver/tests/DriverTestSupport.h"

using namespace rszuvtest;
using simzuv::Fault;

using ReadCalls = std::vector<std::pair<int32_t, int32_t>>;

/// (capacity, count) of every read the driver asked the line for.
ReadCalls readCalls(const simzuv::Line& line)
{
    ReadCalls calls;
    for (const auto& r : line.reads)
        calls.emplace_back(r.capacity, r.count);
    return calls;
}

TEST(Link, RequestFrameOfIdentification)
{
    Bench b(simzuv::Model::Zuv16Tl, 5);
    ASSERT_EQ(b.session.open(5), 0);
    ASSERT_GE(b.line.frames.size(), 2u);
    EXPECT_EQ(b.line.frames[0].bytes, (std::vector<uint8_t>{0x85, 0x01, 0x00, 0x7A}));
    // The reply is read as header, then data and checksum.
    EXPECT_EQ(readCalls(b.line), (ReadCalls{{255, 3}, {252, 4}}));
}

struct RetryRow {
    const char* name;
    std::vector<Fault> faults;
    int32_t writeFailure;  // 0: none
    int32_t readFailure;   // 0: none
    int readFailureAt;     // which read call fails (0 = header)
    int32_t result;
    int requests;
    int32_t good;
    int32_t retries;
    int crcLines;
};

class LinkRetries : public ::testing::TestWithParam<RetryRow> {};

TEST_P(LinkRetries, Identification)
{
    const RetryRow& row = GetParam();
    Bench b(simzuv::Model::Zuv16Tl);
    for (const auto& f : row.faults)
        b.device.corruptNext(f);
    if (row.writeFailure)
        b.line.failNextWrite(row.writeFailure);
    if (row.readFailure) {
        // Let the reads before the failing one through.
        if (row.readFailureAt == 1) {
            b.line.failNextRead(0);
        }
        b.line.failNextRead(row.readFailure);
    }
    EXPECT_EQ(b.session.open(1), row.result);
    EXPECT_EQ(countOf(b.line.commands(), 1), row.requests);
    int32_t good = -1, retries = -1;
    b.session.statistics(good, retries);
    EXPECT_EQ(good, row.good);
    EXPECT_EQ(retries, row.retries);
    EXPECT_EQ(linesContaining(b.session.log(), QStringLiteral("Повтор: ошибка CRC")), row.crcLines);
    // Nothing is ever asked for beyond the working buffer.
    for (const auto& r : b.line.reads)
        EXPECT_LE(r.count, r.capacity);
}

const Fault crc{Fault::Checksum};

INSTANTIATE_TEST_SUITE_P(
    Table, LinkRetries,
    ::testing::Values(
        RetryRow{"clean", {}, 0, 0, 0, 0, 1, 1, 0, 0},
        RetryRow{"four_checksum_errors_then_good", {crc, crc, crc, crc}, 0, 0, 0, 0, 5, 1, 4, 4},
        RetryRow{"five_checksum_errors", {crc, crc, crc, crc, crc}, 0, 0, 0, 603, 5, 0, 4, 4},
        RetryRow{"other_address", {Fault{Fault::Address}}, 0, 0, 0, 601, 1, 0, 0, 0},
        RetryRow{"other_address_bad_checksum", {Fault{Fault::Address, {}, 0, true}}, 0, 0, 0, 601, 1, 0, 0, 0},
        RetryRow{"other_command", {Fault{Fault::Command}}, 0, 0, 0, 602, 1, 0, 0, 0},
        RetryRow{"other_command_bad_checksum", {Fault{Fault::Command, {}, 0, true}}, 0, 0, 0, 602, 1, 0, 0, 0},
        RetryRow{"checksum_then_other_address", {crc, Fault{Fault::Address}}, 0, 0, 0, 601, 2, 0, 1, 1},
        RetryRow{"host_write_error", {}, 1234, 0, 0, 1234, 0, 0, 0, 0},
        RetryRow{"host_read_error_header", {}, 0, 4321, 0, 4321, 1, 0, 0, 0},
        RetryRow{"host_read_error_data", {}, 0, 4322, 1, 4322, 1, 0, 0, 0},
        RetryRow{"silence", {Fault{Fault::Silence}}, 0, 0, 0, simzuv::Line::kTimeout, 1, 0, 0, 0},
        // More data announced than the buffer holds: refused on its header,
        // what it announced read off the line, and retried like any damaged
        // frame.
        RetryRow{"oversized_once", {Fault{Fault::Oversize, {}, 252}}, 0, 0, 0, 0, 2, 1, 1, 1},
        RetryRow{"oversized_always", std::vector<Fault>(5, Fault{Fault::Oversize, {}, 255}), 0, 0, 0, 603, 5, 0, 4, 4},
        RetryRow{"oversized_other_address", {Fault{Fault::Raw, {}, 0, false, {0x82, 0x81, 0xFC}}}, 0, 0, 0, 601, 1, 0, 0, 0},
        // A frame too short for its command's data is damaged too: its
        // missing bytes are never read as data.
        RetryRow{"short_once", {Fault{Fault::Truncate, {}, 1}}, 0, 0, 0, 0, 2, 1, 1, 1},
        RetryRow{"short_always", std::vector<Fault>(5, Fault{Fault::Truncate, {}, 0}), 0, 0, 0, 603, 5, 0, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Link, OversizedReplyIsDroppedNotRead)
{
    Bench b(simzuv::Model::Zuv16Tl);
    b.device.corruptNext(Fault{Fault::Oversize, {}, 252});
    ASSERT_EQ(b.session.open(1), 0);
    // Header of the oversized reply, what it announced (as much as the data
    // part of the buffer holds; the line has less and times out), then the
    // whole repeated exchange.
    EXPECT_EQ(readCalls(b.line), (ReadCalls{{255, 3}, {252, 252}, {255, 3}, {252, 4}}));
}

// A serial line keeps the bytes of a reply nobody read. After an oversized
// reply the exchange and the one after it must find the line as the next
// reply leaves it, not with the tail of the refused one in front.
struct StaleRow {
    const char* name;
    Fault fault;       // on the first current reading
    int32_t first;     // result of that exchange
    int firstRequests; // its command 5 requests
};

void PrintTo(const StaleRow& row, std::ostream* os)
{
    *os << row.name;
}

class LinkStaleBytes : public ::testing::TestWithParam<StaleRow> {};

/// A whole frame whose length byte announces `n` data bytes, all of them sent.
Fault announcedAndSent(uint8_t address, int n)
{
    std::vector<uint8_t> data(static_cast<size_t>(n));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    return Fault{Fault::Raw, {}, 0, false, simzuv::replyFrame(address, 5, data)};
}

TEST_P(LinkStaleBytes, NextExchangesReadTheirOwnReplies)
{
    const StaleRow& row = GetParam();
    Bench b(simzuv::Model::Zuv16Tl);
    ASSERT_TRUE(b.line.keepUnread);
    b.device.counters[2] = 123456;
    ASSERT_EQ(b.session.open(1), 0);
    b.line.clear();
    b.device.corruptNext(row.fault);
    int32_t count = 0;
    EXPECT_EQ(b.session.readCurrent(count), row.first);
    EXPECT_EQ(countOf(b.line.commands(), 5), row.firstRequests);
    EXPECT_EQ(b.line.unread(), 0u);
    for (const auto& r : b.line.reads)
        EXPECT_LE(r.count, r.capacity);
    // The next exchange on the same line.
    b.line.clear();
    ASSERT_EQ(b.session.readCurrent(count), 0);
    EXPECT_EQ(count, 81);
    bool third = false;
    for (int i = 0; i < count; ++i) {
        const TPollValue v = b.session.buffer().record(i);
        third = third || (v.channel == 3 && v.value == 123456);
    }
    EXPECT_TRUE(third) << "the third channel's counter is not among the values";
    EXPECT_EQ(countOf(b.line.commands(), 5), 1);
    int32_t good = 0, retries = 0;
    b.session.statistics(good, retries);
    EXPECT_EQ(retries, row.firstRequests - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkStaleBytes,
    ::testing::Values(
        // All the announced bytes arrived: read off in two pieces.
        StaleRow{"announced_255_all_sent", announcedAndSent(1, 255), 0, 2},
        StaleRow{"announced_252_all_sent", announcedAndSent(1, 252), 0, 2},
        // A damaged length byte: fewer bytes came than announced.
        StaleRow{"length_byte_damaged", Fault{Fault::Oversize, {}, 253}, 0, 2},
        // Refused at once for its address: nothing retried, line still cleared.
        StaleRow{"other_address_all_sent", announcedAndSent(2, 255), 601, 1},
        StaleRow{"other_address_length_damaged", Fault{Fault::Raw, {}, 0, false, {0x82, 0x85, 0xFE, 1, 2, 3}}, 601,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Link, ReplyWithoutDataIsValid)
{
    // Setting the clock is answered with N = 0.
    Bench b(simzuv::Model::ZuvRs);
    b.device.clockOffsetSecs = -3600;
    ASSERT_EQ(b.session.open(1), 0);
    EXPECT_EQ(b.line.commands(), cmds({1, 3, 2, 12}));
    EXPECT_EQ(b.line.frames[5].bytes, (std::vector<uint8_t>{0x81, 0x82, 0x00, 0xFD}));
}

// High-bit rule, on the 79 data bytes of a ZUV-16 TL current reading.
struct HighBitRow {
    const char* name;
    std::vector<Fault> faults;  // applied to the command 5 replies in turn
    int32_t result;
    int requests;
    int evenLines;
    int mismatchLines;
};

class LinkHighBits : public ::testing::TestWithParam<HighBitRow> {};

Fault high(std::vector<int> offsets)
{
    return Fault{Fault::HighBits, std::move(offsets)};
}

TEST_P(LinkHighBits, CurrentReading)
{
    const HighBitRow& row = GetParam();
    Bench b(simzuv::Model::Zuv16Tl);
    ASSERT_EQ(b.session.open(1), 0);
    for (const auto& f : row.faults)
        b.device.corruptNext(f);
    int32_t count = -1;
    EXPECT_EQ(b.session.readCurrent(count), row.result);
    EXPECT_EQ(count, row.result == 0 ? 81 : 0);
    EXPECT_EQ(countOf(b.line.commands(), 5), row.requests);
    const QStringList log = b.session.log();
    EXPECT_EQ(linesContaining(log, QStringLiteral("В данных обнаружено четное число (Byte and $80)  = $80")),
              row.evenLines);
    EXPECT_EQ(linesContaining(log, QStringLiteral("Несоответствие пред.буфера и нового в уст.бите в байте")),
              row.mismatchLines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkHighBits,
    ::testing::Values(
        HighBitRow{"none", {}, 0, 1, 0, 0},
        HighBitRow{"one", {high({10})}, 0, 1, 0, 0},
        HighBitRow{"three", {high({10, 20, 30})}, 0, 1, 0, 0},
        HighBitRow{"two_confirmed", {high({10, 11}), high({10, 11})}, 0, 2, 2, 0},
        // The second reading may lose high bits, never gain new ones.
        HighBitRow{"two_then_subset", {high({10, 11, 20, 21}), high({10, 11})}, 0, 2, 2, 0},
        HighBitRow{"two_then_odd", {high({10, 11}), high({10})}, 0, 2, 1, 0},
        HighBitRow{"disagreeing", {high({10, 11}), high({12, 13}), high({12, 13}), high({12, 13})}, 101, 4, 4, 3},
        HighBitRow{"agreeing_late", {high({10, 11}), high({12, 13}), high({10, 11})}, 0, 3, 3, 1},
        // A checksum error discards the reference: the next even reading
        // becomes the new reference.
        HighBitRow{"checksum_discards_reference",
                   {high({10, 11}), Fault{Fault::Checksum}, high({12, 13}), high({12, 13})}, 0, 4, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Link, MismatchLineNamesOffsetAndBothBytes)
{
    Bench b(simzuv::Model::Zuv16Tl);
    b.device.counters[0] = 0x00000010;  // bytes 9..12 of the reply
    ASSERT_EQ(b.session.open(1), 0);
    b.device.corruptNext(high({9, 10}));
    b.device.corruptNext(high({9, 12}));
    b.device.corruptNext(high({9, 10}));
    int32_t count = 0;
    ASSERT_EQ(b.session.readCurrent(count), 0);
    EXPECT_TRUE(b.session.log().contains(
        QStringLiteral("Несоответствие пред.буфера и нового в уст.бите в байте 12 стало 80 было 0")))
        << b.session.log().join('\n').toStdString();
    EXPECT_TRUE(b.session.log().contains(QStringLiteral("Повторный запрос данных")));
    // The accepted reading is the third one.
    EXPECT_EQ(b.session.buffer().record(1).value, 0x8090);
}
