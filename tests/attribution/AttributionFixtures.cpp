/*
 * Builds inputs for the attribution tests: property-list dictionaries of text, property-list files
 * in XML or binary form, minimal app bundles, and process samples holding only the fields
 * attribution reads.
 */
#include "attribution/AttributionFixtures.h"

#include <memory>
#include <plist/plist.h>
#include <stdexcept>

#include "testlib/TestSupport.h"

namespace quarn::test {

PlistValue textDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
    PlistValue::Dictionary dictionary;
    for (const auto& [key, value] : entries) dictionary.emplace_back(key, PlistValue::string(value));
    return PlistValue::dictionary(std::move(dictionary));
}

void writePlist(const std::filesystem::path& file, const PlistValue& value, PlistFormat format) {
    // Both formats start from the XML text, and the binary form is produced from it, so one
    // serialiser feeds both.
    const std::string xml = plist::toXML(value);
    if (format == PlistFormat::xml) {
        writeFile(file, xml);
        return;
    }
    writeFile(file, binaryPlist(xml));
}

void makeBundle(const std::filesystem::path& bundle, const std::optional<PlistValue>& info, PlistFormat format) {
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    if (info) writePlist(bundle / "Contents" / "Info.plist", *info, format);
}

ProcessSample makeSample(int32_t pid, int32_t ppid, uint32_t uid, std::string name, std::optional<std::string> path) {
    ProcessSample sample;
    // The second key field is the pid plus a fixed offset, e.g. pid 42 gives 1'700'000'042, so
    // distinct pids give distinct keys.
    sample.key = ProcKey{pid, 1'700'000'000 + pid};
    sample.ppid = ppid;
    sample.uid = uid;
    sample.name = std::move(name);
    sample.path = std::move(path);
    return sample;
}

}  // namespace quarn::test
