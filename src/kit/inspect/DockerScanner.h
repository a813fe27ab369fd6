// How much memory Docker's running containers use and how much disk its
// images, build cache and volumes take, read from the Docker command-line
// tool's JSON-lines output. Never fails: what could not be read is absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class CommandRunner;

// One running container as `docker stats` reports it.
struct DockerContainer {
    std::string id;          // the container ID, or the name when the tool gives no ID
    std::string name;        // the container name, "unknown" when missing
    int64_t memory = 0;      // memory in use, bytes
    double cpuPercent = 0;   // CPU in percent as the tool reports it

    friend bool operator==(const DockerContainer&, const DockerContainer&) = default;
};

struct DockerSummary {
    bool available = false;                    // at least one of the two tool runs succeeded
    std::vector<DockerContainer> containers;   // largest memory first
    std::optional<int64_t> imagesBytes;        // disk used by images, bytes
    std::optional<int64_t> buildCacheBytes;    // disk used by the build cache, bytes
    std::optional<int64_t> volumesBytes;       // disk used by local volumes, bytes
    std::optional<std::string> error;          // why Docker was not read (localised)

    // The sum of the containers' memory, bytes.
    int64_t containerMemory() const;
};

class DockerScanner {
public:
    // A hung Docker daemon must not hold the scan longer than this per run.
    static constexpr double runTimeoutSeconds = 4;

    // Whether an engine could answer the tool, told without starting anything.
    using EngineCheck = std::function<bool()>;

    // Scans with the real tool at the build's candidate paths, where an
    // engine could answer it.
    static DockerSummary scan();
    // Scans with the first executable of `candidates`, run through `runner`.
    // `engineCheck` is asked only once a tool is found (a machine without
    // Docker pays no check); where it says no engine could answer, the tool
    // is not started and the summary says what a run that reached no engine
    // says. Without it the tool always runs.
    static DockerSummary scan(const CommandRunner& runner, const std::vector<std::filesystem::path>& candidates,
                              double timeoutSeconds = runTimeoutSeconds, const EngineCheck& engineCheck = {});

    // The first executable of `candidates`; absent: none is.
    static std::optional<std::filesystem::path> findTool(const std::vector<std::filesystem::path>& candidates);
    // Runs `tool` for the containers and the disk figures.
    static DockerSummary scanWith(const CommandRunner& runner, const std::filesystem::path& tool,
                                  double timeoutSeconds = runTimeoutSeconds);
    // What a scan says without the tool, and where no engine could answer it.
    static DockerSummary toolMissing();
    static DockerSummary engineUnreachable();

    // Whether an engine could answer the tool: the socket of the user's
    // current Docker context takes a connection (one of the usual ones
    // where the context cannot be read), its TCP address does within
    // runTimeoutSeconds, or it names an engine over SSH. A host the tool
    // could not use has none. Starts nothing.
    static bool engineMayAnswer();

    // The build's candidate paths of the tool, in search order.
    static std::vector<std::filesystem::path> candidatePaths();

    // A size as the tool prints it ("512MiB", "1.5kB", "12.3 MB") in bytes;
    // 0 when it cannot be read.
    static int64_t parseSize(std::string_view text);

    // The containers of `docker stats --format {{json .}}` output, largest first.
    static std::vector<DockerContainer> parseContainers(std::string_view text);
    // Fills the disk figures from `docker system df --format {{json .}}` output.
    static void parseDisk(std::string_view text, DockerSummary& summary);

    // The tool's standard output when it exits with status 0 within the
    // time-out and the output is UTF-8; absent otherwise.
    static std::optional<std::string> run(const CommandRunner& runner, const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments, double timeoutSeconds);
};

}  // namespace quarn

template <>
struct std::hash<quarn::DockerContainer> {
    std::size_t operator()(const quarn::DockerContainer& container) const noexcept;
};
