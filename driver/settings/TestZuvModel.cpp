/*
 * Parsing and formatting helpers for the test window, plus the storage behind SweepGrid. m_columns
 * holds a caption and width per column and m_rows one vector of texts per row. A sweep runs
 * beginSweep, then put or putFailed for each address, then endSweep, which appends the next empty
 * block and widens every row to match. The hide functions change only widths, matched by column
 * index modulo five.
 */
#include "driver/settings/TestZuvModel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace rszuv::settings {
namespace {

// Trims only blanks and tabs; an all-blank text becomes empty.
std::string trimmed(const std::string& text)
{
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// The first six columns, the last five of them also the pattern of every
// block a sweep appends.
const SweepGrid::Column kFirstColumns[] = {
    {"ЗУВ", 64}, {"Имп.", 229}, {"Наработка", 72}, {"АКБ", 47}, {"Наработка", 71}, {"Время ЗУВ", 103},
};

// Column kinds within a block: c mod 5.
constexpr int kHours = 2, kBattery = 3, kRawHours = 4, kClock = 0;

} // namespace

std::optional<int> wholeNumber(const std::string& text, int low, int high)
{
    const std::string t = trimmed(text);
    // At most a sign and ten digits, or eleven digits, so strtoll cannot overflow and only the
    // range check decides.
    if (t.empty() || t.size() > 11)
        return std::nullopt;
    // A lone sign is refused.
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return std::nullopt;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (v < low || v > high)
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<std::array<uint8_t, 16>> pauseCells(const std::array<std::string, 16>& cells)
{
    std::array<uint8_t, 16> values{};
    for (size_t i = 0; i < cells.size(); ++i) {
        // Each cell must hold 0 to 10; one bad cell refuses all sixteen.
        const auto v = wholeNumber(cells[i], 0, kChannelPauseMax);
        if (!v)
            return std::nullopt;
        values[i] = static_cast<uint8_t>(*v);
    }
    return values;
}

std::optional<AddressRange> sweepRange(const std::string& firstText, const std::string& lastText)
{
    auto address = [](const std::string& text, int fallback) {
        // Any number that fits an int is clamped, not replaced. For example, "200" becomes 127 and
        // "-5" becomes 0, while "abc" or "99999999999" in the last edit fall back to 31.
        const auto v = wholeNumber(text, -2147483647 - 1, 2147483647);
        const int a = v ? *v : fallback;
        return a < 0 ? 0 : a > 127 ? 127 : a;
    };
    AddressRange r{address(firstText, 0), address(lastText, 31)};
    if (r.last < r.first)
        return std::nullopt;
    return r;
}

std::string batteryText(int code)
{
    switch (code) {
    case 0:
        return "норма";
    case 1:
        return "остутст.";
    case 3:
        return "замкнут";
    case 4:
        return "заряжается";
    case 7:
        return "питание от АКБ";
    default:
        return "?? : " + std::to_string(code);
    }
}

std::string hoursText(double hours)
{
    char text[64];
    // For example, 12.5 becomes "12,500".
    std::snprintf(text, sizeof text, "%.3f", hours);
    std::string s = text;
    for (char& ch : s)
        if (ch == '.')
            ch = ',';
    return s;
}

std::string hexBytes(const uint8_t* bytes, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        if (i > 0)
            s += ' ';
        s += text;
    }
    return s;
}

std::optional<double> cellNumber(const std::string& text)
{
    std::string t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    // For example, "12,500" becomes 12.5. "--" passes this loop, but strtod consumes nothing, so
    // the end check refuses it.
    for (char& ch : t) {
        if (ch == ',')
            ch = '.';
        else if ((ch < '0' || ch > '9') && ch != '.' && ch != '-' && ch != '+')
            return std::nullopt;  // also keeps strtod off "inf", "nan" and exponents
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno != 0)
        return std::nullopt;
    return v;
}

SweepGrid::SweepGrid()
{
    clear();
}

const std::string& SweepGrid::cell(int c, int row) const
{
    // A static string, so the returned reference stays valid after the call.
    static const std::string kEmpty;
    if (row < 0 || row >= rowCount() || c < 0 || c >= columnCount())
        return kEmpty;
    return m_rows[static_cast<size_t>(row)][static_cast<size_t>(c)];
}

void SweepGrid::setCell(int c, int row, std::string text)
{
    // at() throws when the row or column does not exist.
    m_rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(c)) = std::move(text);
}

int SweepGrid::rowOf(int address)
{
    // Row 0 holds times, so the search starts at row 1. A new address is appended at the end, so
    // rows follow first appearance rather than address order.
    const std::string key = std::to_string(address);
    for (int r = 1; r < rowCount(); ++r)
        if (m_rows[static_cast<size_t>(r)][0] == key)
            return r;
    m_rows.emplace_back(static_cast<size_t>(columnCount()));
    m_rows.back()[0] = key;
    return rowCount() - 1;
}

void SweepGrid::beginSweep(const std::string& time)
{
    if (m_rows.empty())
        m_rows.emplace_back(static_cast<size_t>(columnCount()));
    // The time goes into row 0 above the block's counters column.
    setCell(blockStart(), 0, time);
}

void SweepGrid::put(int address, const SweepReading& reading)
{
    const int row = rowOf(address);
    const int b = blockStart();
    setCell(b, row, reading.counters);
    setCell(b + 1, row, reading.hours);
    setCell(b + 2, row, reading.battery);
    setCell(b + 3, row, reading.rawHours);
    setCell(b + 4, row, reading.clock);
}

void SweepGrid::putFailed(int address)
{
    const int row = rowOf(address);
    const int b = blockStart();
    setCell(b, row, "--");
    // The other four cells of the block are emptied.
    for (int c = b + 1; c < b + kBlock; ++c)
        setCell(c, row, {});
}

void SweepGrid::endSweep()
{
    // Columns 1 to 5 are copied with their current widths, so a hidden kind stays hidden in the
    // new block.
    for (int c = 1; c <= kBlock; ++c)
        m_columns.push_back(m_columns[static_cast<size_t>(c)]);
    for (auto& row : m_rows)
        row.resize(static_cast<size_t>(columnCount()));
}

bool SweepGrid::lowered(int c, int row) const
{
    // Only operating-time columns (c mod 5 equals 2) from column 7 on, each compared with the same
    // column one block to the left. For example, column 7 is compared with column 2.
    if (row < 1 || c < 1 + kBlock + 1 || c % kBlock != kHours)
        return false;
    const auto now = cellNumber(cell(c, row));
    const auto before = cellNumber(cell(c - kBlock, row));
    return now && before && *now < *before;
}

void SweepGrid::setWidths(bool hide, int width, std::initializer_list<int> kinds)
{
    // Column 0 is left alone; every block, including the empty one, is matched by kind.
    for (int c = 1; c < columnCount(); ++c)
        for (int kind : kinds)
            if (c % kBlock == kind)
                m_columns[static_cast<size_t>(c)].width = hide ? kHidden : width;
}

void SweepGrid::hideClock(bool hide)
{
    setWidths(hide, 103, {kClock});
}

void SweepGrid::hideBattery(bool hide)
{
    setWidths(hide, 34, {kBattery});
}

void SweepGrid::hideHours(bool hide)
{
    setWidths(hide, 34, {kHours, kRawHours});
}

void SweepGrid::clear()
{
    // Keeps the widths the hide boxes gave the first six columns.
    if (m_columns.empty())
        m_columns.assign(std::begin(kFirstColumns), std::end(kFirstColumns));
    // The rows are cleared as well, so the next beginSweep creates row 0 again.
    m_columns.resize(1 + kBlock);
    m_rows.clear();
}

} // namespace rszuv::settings
