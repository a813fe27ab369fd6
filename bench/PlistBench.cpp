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
