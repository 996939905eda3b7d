// The settings window's bookkeeping without widgets: the sweep grid's
// blocks, highlight and widths, and what the engineer may type.
#include "driver/settings/TestZuvModel.h"

#include <gtest/gtest.h>

using namespace rszuv::settings;

namespace {

// The five fields land in a block's five columns in order; only the operating time varies.
SweepReading reading(const std::string& hours)
{
    return SweepReading{"1 2 3", hours, "норма", "00 01 00 00", "---"};
}

} // namespace

// A fresh grid holds the address column and one empty block of five. Each sweep fills the block at
// blockStart and appends the next, so after n sweeps there are 6 + 5n columns and blockStart is 1
// + 5n.
TEST(TestZuvModel, EachSweepFillsTheNextBlockAndAppendsAnEmptyOne)
{
    SweepGrid grid;
    ASSERT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.rowCount(), 0);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(grid.blockStart(), 1 + 5 * n) << n << " sweeps";
        grid.beginSweep("t" + std::to_string(n));
        grid.put(7, reading("1,000"));
        grid.putFailed(8);
        grid.endSweep();
        EXPECT_EQ(grid.columnCount(), 6 + 5 * (n + 1));
        EXPECT_EQ(grid.rowCount(), 3) << "row 0 and one row per address, added once";
    }
    const char* captions[] = {"ЗУВ", "Имп.", "Наработка", "АКБ", "Наработка", "Время ЗУВ"};
    // Captions repeat every five columns after column 0; for column 7, (7 - 1) % 5 + 1 = 2 picks
    // "Наработка".
    for (int c = 0; c < grid.columnCount(); ++c)
        EXPECT_EQ(grid.column(c).caption, captions[c == 0 ? 0 : (c - 1) % 5 + 1]) << c;
    // Column 0 lists the addresses in the order of their first reading, one row each from row 1.
    EXPECT_EQ(grid.cell(0, 1), "7");
    EXPECT_EQ(grid.cell(0, 2), "8");
    for (int n = 0; n < 4; ++n) {
        const int b = 1 + 5 * n;
        EXPECT_EQ(grid.cell(b, 0), "t" + std::to_string(n));
        EXPECT_EQ(grid.cell(b, 1), "1 2 3");
        EXPECT_EQ(grid.cell(b + 1, 1), "1,000");
        EXPECT_EQ(grid.cell(b + 4, 1), "---");
        // A failed address shows "--" in the block's first column and leaves the others empty.
        EXPECT_EQ(grid.cell(b, 2), "--");
        EXPECT_EQ(grid.cell(b + 1, 2), "");
    }
    // After four sweeps the fifth block starts at column 21 and is still empty.
    EXPECT_EQ(grid.cell(21, 1), "") << "the appended block waits empty";

    grid.clear();  // "Заново"
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.blockStart(), 1);
}

// Only a number lower than in the same row of the previous block counts; "--", an empty cell or
// non-numeric text on either side never does.
TEST(TestZuvModel, OperatingTimeThatWentDownIsHighlighted)
{
    struct Row {
        const char* before;
        const char* now;
        bool lowered;
    } rows[] = {
        {"100,500", "100,499", true},
        {"100,500", "100,500", false},
        {"100,500", "101,000", false},
        {"100.5", "99", true},  // a point reads as well
        {"--", "1,000", false},
        {"5,000", "--", false},
        {"", "1,000", false},
        {"5,000", "", false},
        {"5,000", "abc", false},
    };
    for (const auto& row : rows) {
        SweepGrid grid;
        for (const char* hours : {row.before, row.now}) {
            grid.beginSweep("t");
            if (std::string(hours) == "--")
                grid.putFailed(3);
            else
                grid.put(3, reading(hours));
            grid.endSweep();
        }
        // Address 3 is row 1, and the second block's operating time is column 7, that is 6 + 1.
        EXPECT_EQ(grid.lowered(7, 1), row.lowered) << row.before << " -> " << row.now;
        EXPECT_FALSE(grid.lowered(2, 1)) << "the first block has nothing to compare with";
        EXPECT_FALSE(grid.lowered(7, 0)) << "row 0 holds times";
        EXPECT_FALSE(grid.lowered(6, 1));
        EXPECT_FALSE(grid.lowered(9, 1)) << "raw bytes are no operating time";
    }
}

// Hiding sets columns 2 to 5 of each block to width 1; showing them again gives 34 to the middle
// three, not their starting widths, and 103 to the last.
TEST(TestZuvModel, HideBoxesSetWidthsInEveryBlock)
{
    SweepGrid grid;
    const int initial[] = {64, 229, 72, 47, 71, 103};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid.column(c).width, initial[c]) << c;

    // All three boxes are ticked when the window opens.
    grid.hideClock(true);
    grid.hideBattery(true);
    grid.hideHours(true);
    grid.beginSweep("t");
    grid.endSweep();
    const int hidden[] = {64, 229, 1, 1, 1, 1, 229, 1, 1, 1, 1};
    ASSERT_EQ(grid.columnCount(), 11);
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(grid.column(c).width, hidden[c]) << c;

    grid.hideClock(false);
    grid.hideBattery(false);
    grid.hideHours(false);
    const int shown[] = {64, 229, 34, 34, 34, 103, 229, 34, 34, 34, 103};
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(grid.column(c).width, shown[c]) << c;

    grid.hideBattery(true);
    EXPECT_EQ(grid.column(3).width, 1);
    EXPECT_EQ(grid.column(8).width, 1);
    EXPECT_EQ(grid.column(7).width, 34);
    // clear rebuilds the blocks but keeps the widths the boxes set.
    grid.clear();
    EXPECT_EQ(grid.column(3).width, 1) << "Заново keeps what the boxes say";
}

TEST(TestZuvModel, CellTexts)
{
    const std::pair<int, const char*> battery[] = {
        {0, "норма"}, {1, "остутст."}, {3, "замкнут"}, {4, "заряжается"}, {7, "питание от АКБ"},
        {2, "?? : 2"}, {8, "?? : 8"}, {15, "?? : 15"},
    };
    for (const auto& [code, text] : battery)
        EXPECT_EQ(batteryText(code), text) << code;
    // Three decimals with a comma: 1000000 / 3 gives "333333,333".
    EXPECT_EQ(hoursText(12.5), "12,500");
    EXPECT_EQ(hoursText(1000000.0 / 3), "333333,333");
    EXPECT_EQ(hoursText(0), "0,000");
    const uint8_t bytes[] = {0x1E, 0x0C, 0x00, 0xAB};
    EXPECT_EQ(hexBytes(bytes, 4), "1E 0C 00 AB");
}

// wholeNumber accepts only a whole number within [low, high] after trimming spaces; fractions,
// empty text and fourteen digits are refused.
TEST(TestZuvModel, InputLimits)
{
    struct Row {
        const char* text;
        int high;
        bool ok;
    } rows[] = {
        {"6", 10, true},    {"1", 10, true},   {"10", 10, true}, {" 6 ", 10, true},
        {"0", 10, false},   {"11", 10, false}, {"-1", 10, false}, {"abc", 10, false},
        {"6.5", 10, false}, {"", 10, false},   {"99999999999999", 10, false},
        {"7", 7, true},     {"8", 7, false},   {"0", 7, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(wholeNumber(row.text, 1, row.high).has_value(), row.ok) << row.text << " in 1-" << row.high;
    EXPECT_EQ(wholeNumber(" 6 ", 1, 10), 6);

    std::array<std::string, 16> cells;
    cells.fill("6");
    // In a pause cell 0 is accepted and kept, marking a channel to leave as it is.
    cells[4] = "0";  // left as it is
    ASSERT_TRUE(pauseCells(cells));
    EXPECT_EQ((*pauseCells(cells))[4], 0);
    EXPECT_EQ((*pauseCells(cells))[15], 6);
    for (const char* bad : {"11", "x", "", "-2", "3,5"}) {
        auto broken = cells;
        // One bad cell refuses the whole set.
        broken[15] = bad;  // the last cell: nothing is written before it is checked
        EXPECT_FALSE(pauseCells(broken)) << bad;
    }
}

// An unreadable first address becomes 0 and an unreadable last one 31, both are clamped to 0..127,
// and a last below the first gives nothing: "40" with "x" becomes 40..31 and is refused.
TEST(TestZuvModel, SweepAddresses)
{
    struct Row {
        const char* first;
        const char* last;
        int from, to;  // -1: nothing to do
    } rows[] = {
        {"1", "3", 1, 3},     {"x", "y", 0, 31},    {"", "", 0, 31},       {"-5", "200", 0, 127},
        {"130", "140", 127, 127}, {"5", "3", -1, -1}, {"40", "x", -1, -1}, {"7", "7", 7, 7},
    };
    for (const auto& row : rows) {
        const auto range = sweepRange(row.first, row.last);
        if (row.from < 0) {
            EXPECT_FALSE(range) << row.first << ".." << row.last;
            continue;
        }
        ASSERT_TRUE(range) << row.first << ".." << row.last;
        EXPECT_EQ(range->first, row.from);
        EXPECT_EQ(range->last, row.to);
    }
}
