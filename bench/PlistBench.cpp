#include <benchmark/benchmark.h>

#include <string>

#include "platform/PropertyList.h"

namespace {

// A hostile launchd list: 100,000 arrays opened one inside the other,
// some 700 KB. It must be refused quickly, without reaching the parser.
void BM_PlistDeepXmlRefused(benchmark::State& state) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < 100'000; ++i) text += "<array>";
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlistDeepXmlRefused)->Unit(benchmark::kMicrosecond);

// A 170-byte binary list whose arrays each name the next level 15 times,
// five levels deep: it would expand to some 800,000 values. The expansion
// bound follows the file's size, so it is refused by the pre-scan.
std::string sharedReferences() {
    std::string bytes = "bplist00";
    std::string offsets;
    for (int level = 0; level < 5; ++level) {
        offsets += static_cast<char>(bytes.size());
        bytes += "\xAF\x10\x0F";  // an array of 15
        bytes += std::string(15, static_cast<char>(level + 1));
    }
    offsets += static_cast<char>(bytes.size());
    bytes += '\x09';  // true
    const auto table = static_cast<char>(bytes.size());
    bytes += offsets;
    bytes += std::string(6, '\0') + '\x01' + '\x01';  // offset and reference size
    bytes += std::string(7, '\0') + '\x06' + std::string(8, '\0') + std::string(7, '\0') + table;
    return bytes;
}

void BM_PlistSharedReferencesRefused(benchmark::State& state) {
    const std::string bytes = sharedReferences();
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(bytes));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlistSharedReferencesRefused)->Unit(benchmark::kMicrosecond);

// An ordinary Info.plist, for comparison with the refusal above.
void BM_PlistInfoXml(benchmark::State& state) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>com.example.Editor</string>"
        "<key>CFBundleName</key><string>Editor</string>"
        "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
        "<key>CFBundleExecutable</key><string>Editor</string>"
        "<key>LSUIElement</key><true/>"
        "<key>CFBundleDocumentTypes</key><array><dict><key>CFBundleTypeName</key><string>Text</string></dict></array>"
        "</dict></plist>";
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(text));
}
BENCHMARK(BM_PlistInfoXml)->Unit(benchmark::kMicrosecond);

}  // namespace
