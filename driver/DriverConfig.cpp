/*
 * Holds settings text as lines and looks up name=value pairs by name, ignoring the case of ASCII
 * letters. load and fromText build a shared instance and mark it loaded only once its text is
 * stored. getInt and getFloat trim the raw value and parse it, giving -1 when it is missing or
 * malformed, so a stored -1 cannot be told apart from an error.
 */
#include "driver/DriverConfig.h"

#include "driver/Text.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace rszuv {
namespace {

// Folds only ASCII A–Z to lower case; other bytes must match exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

DriverConfig::DriverConfig()
{
    debugOut("TDriverConfig.Create");
}

DriverConfig::~DriverConfig()
{
    debugOut("TDriverConfig.Destroy");
}

std::shared_ptr<DriverConfig> DriverConfig::load(const std::string& path)
{
    auto config = std::make_shared<DriverConfig>();
    std::ifstream in(path, std::ios::binary);
    // A missing file still yields an instance, just empty and not loaded.
    if (!in)
        return config;
    debugOut("TDriverConfig.InitOK");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a hard read error rejects the text.
    if (in.bad())
        return config;
    config->setText(text);
    config->m_loaded = true;
    return config;
}

std::shared_ptr<DriverConfig> DriverConfig::fromText(std::string_view text)
{
    auto config = std::make_shared<DriverConfig>();
    config->setText(text);
    config->m_loaded = true;
    return config;
}

void DriverConfig::setText(std::string_view text)
{
    m_lines.clear();
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Strips a CR so CRLF files split like LF ones; a final newline adds no empty line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::string DriverConfig::getValue(std::string_view name) const
{
    for (const auto& line : m_lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;  // section headers and comments carry no keys
        // The name is compared untrimmed, so "Port =1" does not match "Port", and the first
        // matching line wins.
        if (sameName(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return {};
}

int DriverConfig::getInt(std::string_view name) const
{
    const std::string value(trimmed(getValue(name)));
    if (value.empty())
        return -1;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // Rejects trailing text such as "12abc" and values outside the 32-bit int range.
    if (errno != 0 || *end != '\0' || n < -2147483647L - 1 || n > 2147483647L)
        return -1;
    return static_cast<int>(n);
}

double DriverConfig::getFloat(std::string_view name) const
{
    std::string value(trimmed(getValue(name)));
    if (value.empty())
        return -1;
    // Accepts a decimal comma: "1,5" reads as 1.5.
    for (char& c : value)
        if (c == ',')
            c = '.';
    std::istringstream in(value);
    // The classic locale keeps '.' as the separator whatever the global locale is.
    in.imbue(std::locale::classic());
    double d = 0;
    in >> d;
    // Requires the whole value to be consumed, so "1.5x" gives -1.
    if (in.fail() || !in.eof())
        return -1;
    return d;
}

std::string settingsPath(std::string_view hostExecutablePath)
{
    const std::string path = "settings/lxlog_rszuv.ini";
    // The match is case-sensitive.
    if (hostExecutablePath.find("lorixlogger") == std::string_view::npos)
        return "../" + path;
    return path;
}

} // namespace rszuv
