// The Docker impact card: the VM footprint beside the containers' memory,
// Docker's disk figures, the biggest containers and the advice text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/inspect/DockerScanner.h"
#include "kit/model/SeriesPoint.h"

namespace quarn {

struct DockerFigure {
    std::string title;
    std::string value;
};

struct DockerCardContent {
    std::string heading;                      // "Docker Desktop VM"
    std::string badge;                        // "read-only"
    std::string refreshHelp;                  // the refresh button's tooltip
    DockerFigure footprint;                   // "VM footprint"
    bool showBreakdown = false;               // Docker answered: the rows below are shown
    std::vector<DockerFigure> memoryRows;     // containers, their memory, the VM overhead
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

    static DockerCardContent content(int64_t vmMemory, const std::vector<SeriesPoint>& series,
                                     const std::optional<DockerSummary>& docker);

    // Memory change per hour over the last 120 points; 0 without two
    // points apart in time.
    static double trendPerHour(const std::vector<SeriesPoint>& series);
    // The VM footprint not explained by the containers, never below 0.
    static int64_t overhead(int64_t vmMemory, const DockerSummary& docker);
    static std::string advice(int64_t vmMemory, const std::optional<DockerSummary>& docker, double trendPerHour);
    // The containers' memory summed without wrapping.
    static int64_t containerMemory(const DockerSummary& docker);
};

}  // namespace quarn
