#include "platform/DisplaySource.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

// The connectors of every DRM card: class/drm/<card>-<connector>/ holds
// "status" (connected, disconnected, unknown), "enabled" (enabled,
// disabled) and "modes" (one "WIDTHxHEIGHT" per line, the preferred mode
// first). The card entries themselves (card0, renderD128) have no status.
constexpr const char* drmFolder = "class/drm";
constexpr const char* connectedStatus = "connected";
constexpr const char* enabledState = "enabled";
constexpr uint64_t maxAttributeBytes = 64 * 1024;

std::string firstLine(const stdfs::path& file) {
    auto content = fs::readRegularFile(file, maxAttributeBytes);
    if (!content) return {};
    std::string_view text(*content);
    text = text.substr(0, text.find('\n'));
    return std::string(text);
}

// "1920x1080" (interlaced modes end in "i") gives the width and height;
// absent when the line is no mode.
std::optional<DisplayMode> parseMode(std::string_view line) {
    const auto readNumber = [&line](int64_t& into) {
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), into);
        if (error != std::errc() || end == line.data() || into <= 0) return false;
        line.remove_prefix(static_cast<size_t>(end - line.data()));
        return true;
    };
    DisplayMode mode;
    if (!readNumber(mode.width) || line.empty() || line.front() != 'x') return std::nullopt;
    line.remove_prefix(1);
    if (!readNumber(mode.height)) return std::nullopt;
    return mode;  // the kernel lists no refresh rate here, so it stays 0
}

// Connectors that are connected and enabled, in name order, so the first
// one is the same on every read; it stands for the main display.
std::vector<stdfs::path> activeConnectors(const stdfs::path& sysfsRoot) {
    std::vector<stdfs::path> active;
    std::error_code error;
    for (stdfs::directory_iterator it(sysfsRoot / drmFolder, error), end; !error && it != end; it.increment(error)) {
        const stdfs::path& connector = it->path();
        if (firstLine(connector / "status") != connectedStatus) continue;
        if (firstLine(connector / "enabled") != enabledState) continue;
        active.push_back(connector);
    }
    std::sort(active.begin(), active.end());
    return active;
}

class DrmDisplaySource final : public DisplaySource {
public:
    explicit DrmDisplaySource(stdfs::path sysfsRoot) : root_(std::move(sysfsRoot)) {}

    std::optional<int64_t> activeDisplayCount(int64_t capacity) const override {
        const auto count = static_cast<int64_t>(activeConnectors(root_).size());
        return std::min(count, std::max<int64_t>(capacity, 0));
    }

    std::optional<DisplayMode> mainDisplayMode() const override {
        const auto connectors = activeConnectors(root_);
        if (connectors.empty()) return std::nullopt;
        return parseMode(firstLine(connectors.front() / "modes"));
    }

private:
    stdfs::path root_;
};

}  // namespace

std::unique_ptr<DisplaySource> DisplaySource::drm(const std::filesystem::path& sysfsRoot) {
    return std::make_unique<DrmDisplaySource>(sysfsRoot);
}

const DisplaySource& DisplaySource::system() {
    static const DrmDisplaySource source("/sys");
    return source;
}

}  // namespace quarn
