#pragma once
// Small text helpers of the driver. The driver links nothing but the C++
// standard library, so it carries its own narrow code page 1251 table for
// the Russian texts of its log lines and device description.

#include <string>
#include <string_view>

namespace rszuv {

/// UTF-8 to code page 1251 for the driver's own texts: ASCII, the Russian
/// alphabet with Ё/ё and the few signs the texts use; anything else
/// becomes '?'.
std::string toCp1251(std::string_view utf8);

/// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// A number in general format as the host's operators read it: up to 15
/// significant digits, no trailing zeros, decimal comma.
std::string generalNumber(double value);

/// Debug output: one line to standard error, only when the environment
/// variable RSZUV_DEBUG is set to a non-empty value (read once).
void debugOut(const char* text);

} // namespace rszuv
