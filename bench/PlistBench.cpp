#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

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

std::string bigEndian(uint64_t value, int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    return bytes;
}

// A binary list whose arrays each name the next level 15 times, five levels
// deep: it would expand to some 800,000 values from a few dozen references.
// Padded with `padding` bytes no reference reaches, so a bound tied to the
// file's size would let it through. It is refused by the pre-scan.
std::string sharedReferences(std::size_t padding) {
    std::string bytes = "bplist00";
    std::vector<uint64_t> offsets;
    for (int level = 0; level < 5; ++level) {
        offsets.push_back(bytes.size());
        bytes += "\xAF\x10\x0F";  // an array of 15
        bytes += std::string(15, static_cast<char>(level + 1));
    }
    offsets.push_back(bytes.size());
    bytes += '\x09';  // true
    bytes += std::string(padding, '\0');
    const uint64_t table = bytes.size();
    for (const uint64_t offset : offsets) bytes += bigEndian(offset, 4);
    bytes += std::string(6, '\0') + '\x04' + '\x01';  // offset and reference size
    bytes += bigEndian(offsets.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

void BM_PlistSharedReferencesRefused(benchmark::State& state) {
    const std::string bytes = sharedReferences(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(bytes));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlistSharedReferencesRefused)->Arg(0)->Arg(60'000)->Unit(benchmark::kMicrosecond);

// An XML list of the largest size read, all tiny values: some 600,000 of
// them, past the values a list may hold. Refused by the pre-scan.
void BM_PlistXmlOfTinyValuesRefused(benchmark::State& state) {
    std::string text = "<plist><array>";
    while (text.size() + 7 + 16 < quarn::plist::maxFileBytes) text += "<true/>";
    text += "</array></plist>";
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlistXmlOfTinyValuesRefused)->Unit(benchmark::kMillisecond);

// A binary list of one array of 30,000 references, some 60 KB: as many
// values as it holds references, read whole.
void BM_PlistBinaryArrayOf30000(benchmark::State& state) {
    const uint32_t count = 30'000;
    std::string bytes = "bplist00";
    bytes += "\xAF\x12" + bigEndian(count, 4);
    for (uint32_t i = 0; i < count; ++i) bytes += bigEndian(1, 2);
    const uint64_t trueAt = bytes.size();
    bytes += '\x09';
    const uint64_t table = bytes.size();
    bytes += bigEndian(8, 4) + bigEndian(trueAt, 4);
    bytes += std::string(6, '\0') + '\x04' + '\x02';
    bytes += bigEndian(2, 8) + bigEndian(0, 8) + bigEndian(table, 8);
    for (auto _ : state) benchmark::DoNotOptimize(quarn::plist::parse(bytes));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlistBinaryArrayOf30000)->Unit(benchmark::kMillisecond);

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
