// Small builders for the attribution tests: property lists on disk (XML or
// binary), app bundles, a counting property-list reader and process samples.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/model/ProcessSample.h"
#include "platform/PropertyList.h"

namespace quarn::test {

enum class PlistFormat { xml, binary };

// A dictionary of text values, in the given order.
PlistValue textDictionary(const std::vector<std::pair<std::string, std::string>>& entries);

// Writes `value` as a property list, creating missing folders.
void writePlist(const std::filesystem::path& file, const PlistValue& value, PlistFormat format = PlistFormat::xml);

// Creates `bundle` (an .app folder) with Contents/MacOS and, when given, an Info.plist.
void makeBundle(const std::filesystem::path& bundle, const std::optional<PlistValue>& info,
                PlistFormat format = PlistFormat::xml);

// Reads through the system reader and counts every read.
class CountingPlistReader final : public PlistReader {
public:
    std::optional<PlistValue> read(const std::filesystem::path& file) const override {
        ++reads;
        {
            std::lock_guard lock(mutex_);
            files_.push_back(file);
        }
        return PlistReader::system().read(file);
    }
    std::vector<std::filesystem::path> files() const {
        std::lock_guard lock(mutex_);
        return files_;
    }

    mutable std::atomic<int> reads{0};

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::filesystem::path> files_;
};

// A sample with the fields attribution looks at.
ProcessSample makeSample(int32_t pid, int32_t ppid, uint32_t uid, std::string name,
                         std::optional<std::string> path = std::nullopt);

}  // namespace quarn::test
