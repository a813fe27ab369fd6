// The Docker card of the growth detail pane. Beside a virtual machine that
// runs Docker (Docker Desktop's) it sets the VM's footprint against the
// memory of the containers inside it; beside Docker's engine (dockerd),
// whose containers are processes of their own outside its memory, it shows
// the containers and nothing of a VM. Both show Docker's disk figures, the
// biggest containers and an advice text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/inspect/DockerScanner.h"
#include "kit/model/SeriesPoint.h"

namespace quarn {

// Which Docker process the card stands beside.
enum class DockerCardKind {
    virtualMachine,  // a VM that runs Docker: the containers' memory is inside its footprint
    engine,          // Docker's engine: the containers run beside it
};

struct DockerFigure {
    std::string title;
    std::string value;
};

struct DockerCardContent {
    std::string heading;                      // "Docker Desktop VM" or "Docker Engine"
    std::string badge;                        // "read-only"
    std::string refreshHelp;                  // the refresh button's tooltip
    std::optional<DockerFigure> footprint;    // "VM footprint"; absent beside the engine
    bool showBreakdown = false;               // Docker answered: the rows below are shown
    std::vector<DockerFigure> memoryRows;     // containers, their memory (and for a VM its overhead)
    std::vector<DockerFigure> diskRows;       // images, build cache, volumes (only those reported)
    std::vector<DockerFigure> containers;     // the first three containers: name and memory
    std::string statusText;                   // without the breakdown: the error or "Reading Docker data…"
    std::string advice;
    std::string footnote;
};

class DockerImpactCardPresenter {
public:
    static constexpr int64_t risingBytesPerHour = 134'217'728;
    static constexpr int64_t buildCacheNoteBytes = 1'000'000'000;

    // `memory` is the latest memory of the card's process (the VM's
    // footprint, the engine's own memory) and `series` its history.
    static DockerCardContent content(DockerCardKind kind, int64_t memory, const std::vector<SeriesPoint>& series,
                                     const std::optional<DockerSummary>& docker);

    // Memory change per hour over the last 120 points; 0 without two
    // points apart in time.
    static double trendPerHour(const std::vector<SeriesPoint>& series);
    // The VM footprint not explained by the containers, never below 0.
    static int64_t overhead(int64_t vmMemory, const DockerSummary& docker);
    static std::string advice(DockerCardKind kind, int64_t memory, const std::optional<DockerSummary>& docker,
                              double trendPerHour);
    // The containers' memory summed without wrapping.
    static int64_t containerMemory(const DockerSummary& docker);
};

}  // namespace quarn
