/*
 * Finds the Docker tool among the build's candidate paths and checks that an engine could answer.
 * It then runs `docker stats` and `docker system df` with JSON-lines output and parses both into a
 * DockerSummary. Sizes are read by a small hand-written matcher for one regular expression and
 * scaled by a unit table. Lines that are not JSON objects are skipped, and missing or non-string
 * fields fall back to defaults. A run that does not succeed, or that prints text that is not
 * UTF-8, counts as no output. The hash at the end mixes all four fields of a container, the same
 * fields its defaulted equality compares.
 */
#include "kit/inspect/DockerScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "BuildConfig.h"
#include "kit/model/ProcKey.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"
#include "platform/CommandRunner.h"
#include "platform/DockerSocket.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"

namespace quarn {
namespace {

using Json = nlohmann::json;

// ASCII-only tests that ignore the locale, so no byte outside ASCII counts as a digit, blank or
// letter.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes per unit. The pattern also admits PB, PiB, EB, EiB and a bare iB;
// Docker never prints those for the sizes read here, so they count as 0.
double unitMultiplier(std::string_view unit) {
    // Keys are upper case, as matchAt builds the unit: "kB" becomes "KB" at 1000 bytes per unit,
    // and "KiB" becomes "KIB" at 1024.
    static constexpr std::pair<std::string_view, double> units[] = {
        {"B", 1},
        {"KB", 1e3},
        {"KIB", 1024.0},
        {"MB", 1e6},
        {"MIB", 1024.0 * 1024},
        {"GB", 1e9},
        {"GIB", 1024.0 * 1024 * 1024},
        {"TB", 1e12},
        {"TIB", 1024.0 * 1024 * 1024 * 1024},
    };
    for (const auto& [name, multiplier] : units) {
        if (name == unit) return multiplier;
    }
    return 0;
}

struct SizeMatch {
    std::string_view number;  // digits, optionally "." and more digits
    std::string unit;         // upper case: [KMGTPE]?I?B
};

// The leftmost match of "([0-9]+(?:\.[0-9]+)?)\s*([KMGTPE]?i?B)" without
// regard to case, starting at `start`; the pattern never needs to give back
// a character, so each part is taken greedily.
std::optional<SizeMatch> matchAt(std::string_view text, size_t start) {
    // Example: "12.3 MB" gives number "12.3" and unit "MB"; "512MiB" gives "512" and "MIB".
    size_t i = start;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == start) return std::nullopt;
    size_t numberEnd = i;
    // The fraction is taken only when a digit follows the dot, so "5.B" keeps number "5" and then
    // fails at the dot.
    if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
        i += 1;
        while (i < text.size() && isDigit(text[i])) ++i;
        numberEnd = i;
    }
    while (i < text.size() && isSpace(text[i])) ++i;
    SizeMatch match{text.substr(start, numberEnd - start), {}};
    if (i < text.size() && std::string_view("KMGTPE").find(upper(text[i])) != std::string_view::npos) {
        match.unit += upper(text[i++]);
    }
    if (i < text.size() && upper(text[i]) == 'I') match.unit += upper(text[i++]);
    // Without a final B there is no match from this start, e.g. "3 files" or "4M".
    if (i >= text.size() || upper(text[i]) != 'B') return std::nullopt;
    match.unit += 'B';
    return match;
}

std::optional<SizeMatch> firstSizeMatch(std::string_view text) {
    size_t i = 0;
    // Tries each run of digits from the left: in "v2 used 3MB" the "2" fails at the "u", and "3MB"
    // matches.
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        if (auto match = matchAt(text, i)) return match;
        // A later start inside the same run of digits meets the same rest of
        // the text and cannot match either.
        while (i < text.size() && isDigit(text[i])) ++i;
    }
    return std::nullopt;
}

// A missing key, or a value of another type such as a number, gives the fallback.
std::string stringValue(const Json& object, const char* key, std::string_view fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::string(fallback);
    return it->get<std::string>();
}

// Every line of the text that parses as a JSON object, in order.
template <typename Visit>
void forEachObject(std::string_view text, Visit visit) {
    for (const auto line : text::nonEmptyLines(text)) {
        // With no callback and exceptions off, a malformed line yields a discarded value instead
        // of throwing.
        const Json value = Json::parse(line.begin(), line.end(), nullptr, false);
        if (value.is_discarded() || !value.is_object()) continue;
        visit(value);
    }
}

// Every "%" is removed and the rest must parse whole as a finite number: "12.5%" gives 12.5, while
// "", "n/a" or "nan%" give 0.
double parsePercent(std::string text) {
    std::erase(text, '%');
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
    return value;
}

}  // namespace

int64_t DockerSummary::containerMemory() const {
    int64_t total = 0;
    for (const auto& container : containers) total += container.memory;
    return total;
}

std::vector<std::filesystem::path> DockerScanner::candidatePaths() {
    std::vector<std::filesystem::path> paths;
    // Splits the build's list on ";" and drops empty pieces, so "a;;b" gives two paths.
    for (const auto path : text::split(build::dockerPaths, ';')) {
        if (!path.empty()) paths.emplace_back(path);
    }
    return paths;
}

DockerSummary DockerScanner::scan() {
    return scan(CommandRunner::system(), candidatePaths(), runTimeoutSeconds, [] { return engineMayAnswer(); });
}

bool DockerScanner::engineMayAnswer() {
    const auto settings = docker_socket::Settings::fromEnvironment(Folders::current().home);
    // A TCP engine has as long to take the connection as a run has to end.
    const auto tcpBound = std::chrono::milliseconds(static_cast<int64_t>(runTimeoutSeconds * 1000));
    return docker_socket::mayAnswer(docker_socket::endpoints(settings), tcpBound);
}

DockerSummary DockerScanner::scan(const CommandRunner& runner, const std::vector<std::filesystem::path>& candidates,
                                  double timeoutSeconds, const EngineCheck& engineCheck) {
    const auto tool = findTool(candidates);
    if (!tool) return toolMissing();
    if (engineCheck && !engineCheck()) return engineUnreachable();
    return scanWith(runner, *tool, timeoutSeconds);
}

std::optional<std::filesystem::path> DockerScanner::findTool(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& path : candidates) {
        // Order matters: the first executable candidate wins even when a later one exists too.
        if (fs::isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

DockerSummary DockerScanner::toolMissing() {
    DockerSummary summary;
    summary.error = T("Docker CLI not found");
    return summary;
}

DockerSummary DockerScanner::engineUnreachable() {
    DockerSummary summary;
    summary.error = T("Docker is not running, or this user cannot reach its engine");
    return summary;
}

DockerSummary DockerScanner::scanWith(const CommandRunner& runner, const std::filesystem::path& tool,
                                      double timeoutSeconds) {
    DockerSummary summary;
    const auto stats = run(runner, tool, {"stats", "--no-stream", "--format", "{{json .}}"}, timeoutSeconds);
    // A failed stats run leaves the container list empty, but the disk run still goes ahead.
    if (stats) summary.containers = parseContainers(*stats);

    const auto disk = run(runner, tool, {"system", "df", "--format", "{{json .}}"}, timeoutSeconds);
    // The disk run decides the outcome. If it succeeds, the summary is available even when stats
    // failed. If only stats succeeded, it is available with the disk figures absent. If neither
    // succeeded, the result is engineUnreachable, with no containers.
    if (disk) {
        parseDisk(*disk, summary);
        summary.available = true;
        return summary;
    }
    if (!stats) return engineUnreachable();
    summary.available = true;
    return summary;
}

std::optional<std::string> DockerScanner::run(const CommandRunner& runner, const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments, double timeoutSeconds) {
    CommandRequest request;
    request.program = program.string();
    request.arguments = arguments;
    request.timeoutSeconds = timeoutSeconds;
    request.captureError = false;  // the tool's complaints are not read
    CommandResult result = runner.run(request);
    // A run that does not succeed and output that is not valid UTF-8 both give no output, which
    // scanWith treats as a failed run.
    if (!result.succeeded() || !text::isValidUTF8(result.output)) return std::nullopt;
    return std::move(result.output);
}

int64_t DockerScanner::parseSize(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    const auto match = firstSizeMatch(text);
    if (!match) return 0;
    double number = 0;
    const auto [end, error] =
        std::from_chars(match->number.data(), match->number.data() + match->number.size(), number);
    // The match's number is always digits with an optional fraction, and it must be consumed
    // whole.
    if (error != std::errc() || end != match->number.data() + match->number.size()) return 0;
    // "1.5kB" gives 1.5 × 1000 = 1500, and "512MiB" gives 512 × 1048576 = 536870912; a unit
    // outside the table, such as "PB", gives 0.
    const double bytes = number * unitMultiplier(match->unit);
    // Sizes too large for 64 bits (never printed by Docker) stay at the largest value.
    constexpr double limit = 9223372036854775807.0;
    if (!(bytes < limit)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(bytes);
}

std::vector<DockerContainer> DockerScanner::parseContainers(std::string_view text) {
    std::vector<DockerContainer> containers;
    forEachObject(text, [&containers](const Json& object) {
        DockerContainer container;
        container.name = stringValue(object, "Name", "unknown");
        container.id = stringValue(object, "ID", container.name);
        const std::string usage = stringValue(object, "MemUsage", "");
        // MemUsage reads like "1.2GiB / 7.6GiB"; only the part before " / " is kept, or the whole
        // text when there is no separator.
        container.memory = parseSize(std::string_view(usage).substr(0, usage.find(" / ")));
        // A missing CPUPerc reads as "0" and so as 0.
        container.cpuPercent = parsePercent(stringValue(object, "CPUPerc", "0"));
        containers.push_back(std::move(container));
    });
    // The sort is stable, so containers with equal memory keep the tool's order.
    std::stable_sort(containers.begin(), containers.end(),
                     [](const DockerContainer& a, const DockerContainer& b) { return a.memory > b.memory; });
    return containers;
}

void DockerScanner::parseDisk(std::string_view text, DockerSummary& summary) {
    forEachObject(text, [&summary](const Json& object) {
        const std::string type = stringValue(object, "Type", "");
        const int64_t size = parseSize(stringValue(object, "Size", ""));
        // Other types such as "Containers" are ignored. A type that never appears leaves its
        // figure absent, and a repeated one keeps the last line's size.
        if (type == "Images") {
            summary.imagesBytes = size;
        } else if (type == "Build Cache") {
            summary.buildCacheBytes = size;
        } else if (type == "Local Volumes") {
            summary.volumesBytes = size;
        }
    });
}

}  // namespace quarn

std::size_t std::hash<quarn::DockerContainer>::operator()(const quarn::DockerContainer& container) const noexcept {
    std::size_t seed = std::hash<std::string>{}(container.id);
    quarn::hashCombine(seed, std::hash<std::string>{}(container.name));
    quarn::hashCombine(seed, std::hash<int64_t>{}(container.memory));
    quarn::hashCombine(seed, std::hash<double>{}(container.cpuPercent));
    return seed;
}
