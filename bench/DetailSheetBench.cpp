// Opening the process details sheet with a long command line: the sheet is
// built, shown and laid out with the command line as the presenter bounds
// it (whole up to the bound, the first part of a longer one). The figure
// that matters is the time until the sheet is on screen, kept below 0.3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/present/process/ProcessDetailPresenter.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "app/ui/pages/process/ProcessFactsPort.h"
#include "BenchApplication.h"
#include "BenchRuns.h"

namespace quarn {
namespace {

// Answers at once with the facts it was given.
class FixedFacts final : public ProcessFactsPort {
public:
    explicit FixedFacts(ProcessFacts facts) : facts_(std::move(facts)) {}
    void load(int32_t, QObject*, Result result) override { result(facts_); }

private:
    ProcessFacts facts_;
};

// The arguments of each shape, about `bytes` long when joined.
std::vector<std::string> arguments(int64_t shape, int64_t bytes) {
    std::vector<std::string> out{"/usr/bin/java"};
    std::size_t total = out.front().size();
    const auto add = [&](std::string argument) {
        total += argument.size() + 1;
        out.push_back(std::move(argument));
    };
    switch (shape) {
        case 0: {  // a class path: one argument of many short words
            std::string path;
            while (static_cast<int64_t>(path.size()) < bytes) path += "/usr/share/java/lib-" + std::to_string(path.size()) + ".jar:";
            add("-cp");
            add(path);
            break;
        }
        case 1:  // a browser's flags: many arguments
            while (static_cast<int64_t>(total) < bytes) add("--enable-features=Feature" + std::to_string(out.size()));
            break;
        case 2:  // a script: a line for every two bytes
            add("-c");
            add(std::string(static_cast<std::size_t>(bytes), '\n'));
            break;
        default:  // one word without a break
            add(std::string(static_cast<std::size_t>(bytes), 'a'));
            break;
    }
    return out;
}

EnrichedProcess process() {
    EnrichedProcess p;
    p.sample.key = {4321, 1'700'000'000};
    p.sample.ppid = 1;
    p.sample.name = "java";
    p.sample.path = "/usr/bin/java";
    p.sample.footprint = 200 << 20;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.display = "Example";
    return p;
}

// Arguments: the shape (0 class path, 1 flags, 2 lines, 3 one word) and the
// command line's length in bytes.
void BM_DetailSheetOpen(benchmark::State& state) {
    bench::ensureApplication();
    FakeModelServices fakes;
    AppModel model(fakes.services());
    ProcessViewServices services;
    services.now = [] { return 1'700'000'100.0; };
    services.facts = std::make_shared<FixedFacts>(ProcessFacts::make(arguments(state.range(0), state.range(1)), "/", {}, 1));
    std::size_t shown = 0;
    for (auto _ : state) {
        auto* sheet = new ProcessDetailView(model, process(), services, nullptr);
        sheet->show();
        QApplication::processEvents();
        shown = static_cast<std::size_t>(sheet->findChild<QTextEdit*>(QStringLiteral("commandLine"))->toPlainText().size());
        delete sheet;
        QApplication::processEvents();
    }
    state.counters["shown_chars"] = static_cast<double>(shown);
    model.shutdown(std::chrono::milliseconds(0));
}
BENCHMARK(BM_DetailSheetOpen)
    ->ArgsProduct({{0, 1, 2, 3}, {30'000, static_cast<int64_t>(ProcessDetailPresenter::commandByteLimit), 2'000'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterations(5));

}  // namespace
}  // namespace quarn
