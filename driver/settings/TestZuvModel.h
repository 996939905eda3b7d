#pragma once
// The bookkeeping of the settings and test window, apart from any widget:
// what the engineer may type, how readings become cell texts, and the sweep
// grid that compares ZUV-16 TL concentrators of a bus from sweep to sweep.
// Texts are UTF-8; the window shows them as they are.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rszuv::settings {

/// Refusal of anything the engineer typed that is not a value in range.
inline constexpr const char* kBadValue = "Указано некорректное значение";

/// A whole number in `low`..`high`, blanks around it allowed; nothing for
/// anything else (letters, fractions, empty text, out of range).
std::optional<int> wholeNumber(const std::string& text, int low, int high);

/// The pause grid's 16 cells, all checked before anything is written:
/// whole numbers 1-10, or 0 for a channel left as it is. Nothing when a
/// single cell fails.
std::optional<std::array<uint8_t, 16>> pauseCells(const std::array<std::string, 16>& cells);

/// Input limits: one value for every channel of a ZUV-16 TL, and the
/// whole-device pause of a ZUV-8RS.
inline constexpr int kChannelPauseMax = 10;
inline constexpr int kDevicePauseMax = 7;

/// The addresses a sweep covers. Edits that are not numbers stand for 0
/// and 31; addresses clamp to the bus's 0-127 (the frame carries seven
/// bits). Nothing when the last lies below the first.
struct AddressRange {
    int first = 0;
    int last = 0;
    int count() const { return last - first + 1; }
};
std::optional<AddressRange> sweepRange(const std::string& firstText, const std::string& lastText);

/// Battery state code as the sweep grid shows it.
std::string batteryText(int code);
/// Operating hours with three decimals and a decimal comma.
std::string hoursText(double hours);
/// Bytes as two-digit upper-case hexadecimal numbers separated by blanks.
std::string hexBytes(const uint8_t* bytes, int count);
/// A cell text as a number (decimal comma or point); nothing for "--",
/// empty cells and other text.
std::optional<double> cellNumber(const std::string& text);

/// One concentrator's reading in a sweep block.
struct SweepReading {
    std::string counters;   ///< the 16 counters separated by blanks
    std::string hours;      ///< hoursText of channel 1's operating time
    std::string battery;    ///< batteryText of channel 1
    std::string rawHours;   ///< reply bytes 73-76 in hexadecimal
    std::string clock;      ///< the device clock, or "---"
};

/// The sweep grid: column 0 holds the addresses, then one block of five
/// columns per sweep (counters, operating time, battery, raw operating-time
/// bytes, device clock) and an empty block ready for the next one. Row 0
/// holds the time of each sweep, rows 1 and on one address each.
class SweepGrid {
public:
    struct Column {
        std::string caption;
        int width;
    };
    static constexpr int kBlock = 5;
    static constexpr int kHidden = 1;

    SweepGrid();

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const Column& column(int c) const { return m_columns.at(static_cast<size_t>(c)); }
    /// Empty outside the grid.
    const std::string& cell(int c, int row) const;

    /// The first column of the block the next sweep fills.
    int blockStart() const { return columnCount() - kBlock; }

    /// Starts a sweep at `time`: row 0 on the first sweep, its time in the
    /// block's first column.
    void beginSweep(const std::string& time);
    /// The reading of `address` in the current block, or "--" when the
    /// concentrator gave none.
    void put(int address, const SweepReading& reading);
    void putFailed(int address);
    /// Closes the sweep: a new empty block with the captions and widths of
    /// columns 1 to 5.
    void endSweep();

    /// An operating time that went down since the previous block: both
    /// cells numbers and the new one below the old.
    bool lowered(int c, int row) const;

    /// The three "Скрыть …" boxes: hidden columns get width 1.
    void hideClock(bool hide);
    void hideBattery(bool hide);
    void hideHours(bool hide);

    /// "Заново": only the first six columns, no rows.
    void clear();

private:
    int rowOf(int address);
    void setCell(int c, int row, std::string text);
    void setWidths(bool hide, int width, std::initializer_list<int> kinds);

    std::vector<Column> m_columns;
    std::vector<std::vector<std::string>> m_rows;
};

} // namespace rszuv::settings
