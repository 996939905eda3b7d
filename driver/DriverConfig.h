#pragma once
// The driver's process-wide settings: one text file of lines name=value,
// read once when the library is loaded and shared read-only by every device.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rszuv {

/// What a device may ask of the settings.
class IDriverConfig {
public:
    virtual ~IDriverConfig() = default;
    /// True when the file existed and was read.
    virtual bool isLoaded() const = 0;
    /// The text after "=" of the first line named `name` (names compare
    /// without regard to letter case), or empty.
    virtual std::string getValue(std::string_view name) const = 0;
    /// The value as an integer, or -1 when missing or not a number.
    virtual int getInt(std::string_view name) const = 0;
    /// The value as a number, or -1 when missing or not a number.
    virtual double getFloat(std::string_view name) const = 0;
};

class DriverConfig final : public IDriverConfig {
public:
    /// Reads the file at `path` (relative to the current folder). A missing
    /// or unreadable file leaves the settings empty and not loaded.
    static std::shared_ptr<DriverConfig> load(const std::string& path);
    /// Settings from a text already in memory (loaded).
    static std::shared_ptr<DriverConfig> fromText(std::string_view text);

    DriverConfig();
    ~DriverConfig() override;

    bool isLoaded() const override { return m_loaded; }
    std::string getValue(std::string_view name) const override;
    int getInt(std::string_view name) const override;
    double getFloat(std::string_view name) const override;

private:
    void setText(std::string_view text);

    std::vector<std::string> m_lines;
    bool m_loaded = false;
};

/// The settings file of the driver, seen from the current folder. The
/// polling logger runs in its own folder, beside "settings"; any other host
/// (the workstation's driver scan) runs one folder below and reaches it
/// through "..". The host is recognised by "lorixlogger" in its executable
/// path, letter case included.
std::string settingsPath(std::string_view hostExecutablePath);

} // namespace rszuv
