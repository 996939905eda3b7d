#pragma once
// Reading a driver file's version without loading it: the driver carries its
// version block as a marker string that lies verbatim in the file. The
// workstation uses this to decide whether an installed copy must be replaced;
// loading a library just to ask its version would run its start-up code.

#include "driver/PollDriver.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace rszuv {

/// The lines name=value of a version block (without the opening tag).
inline std::map<std::string, std::string> parseVersionBlock(std::string_view block)
{
    std::map<std::string, std::string> fields;
    while (!block.empty()) {
        const size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            fields.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        if (end == std::string_view::npos)
            break;
        block.remove_prefix(end + 1);
    }
    return fields;
}

/// The version block of the driver file at `path`, found by scanning the
/// file for the marker tag; empty when the file cannot be read or carries
/// no marker. Texts other than FileVersion are UTF-8.
inline std::map<std::string, std::string> readVersionInfo(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view tag = RSZ_VERSION_MARKER_TAG;
    const size_t at = bytes.find(tag);
    if (at == std::string::npos)
        return {};
    const size_t start = at + tag.size();
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos)
        return {};
    return parseVersionBlock(std::string_view(bytes).substr(start, end - start));
}

/// "FileVersion" of the driver file at `path` ("18.0.4.61"), or nothing.
inline std::optional<std::string> readFileVersion(const std::string& path)
{
    auto fields = readVersionInfo(path);
    const auto it = fields.find("FileVersion");
    if (it == fields.end())
        return std::nullopt;
    return it->second;
}

} // namespace rszuv
