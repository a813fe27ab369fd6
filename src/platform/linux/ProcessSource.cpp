#include "platform/ProcessSource.h"

namespace quarn {
namespace {

// Placeholder answers until the /proc reader lands: every question fails,
// which callers already handle as "cannot be read".
class ProcProcessSource final : public ProcessSource {
public:
    void processTable(std::vector<ProcessEntry>& out) const override { out.clear(); }
    std::optional<ProcessEntry> process(int32_t) const override { return std::nullopt; }
    std::optional<std::string> executablePath(int32_t) const override { return std::nullopt; }
    std::optional<ResourceUsage> resourceUsage(int32_t) const override { return std::nullopt; }
    std::optional<int32_t> threadCount(int32_t) const override { return std::nullopt; }
    std::optional<std::string> workingDirectory(int32_t) const override { return std::nullopt; }
    std::vector<std::string> arguments(int32_t) const override { return {}; }
    std::vector<std::string> openFilePaths(int32_t, std::size_t) const override { return {}; }
};

}  // namespace

const ProcessSource& ProcessSource::system() {
    static const ProcProcessSource source;
    return source;
}

}  // namespace quarn
