/*
 * Builds the read-only Docker card, for either the desktop VM or the engine process, from the
 * process memory, its memory history and an optional docker summary. When the summary is
 * available, content fills the memory rows, the disk rows and up to three containers; otherwise it
 * fills a status line. advice joins sentences chosen from container memory, build cache size and
 * the memory trend. Memory sums and differences go through the saturating helpers.
 */
#include "app/present/growth/DockerImpactCardPresenter.h"

#include <algorithm>

#include "app/present/common/OutsideText.h"
#include "app/present/common/SaturatingMath.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

int64_t DockerImpactCardPresenter::containerMemory(const DockerSummary& docker) {
    int64_t total = 0;
    // Sums every container's memory through saturating::add, starting from zero for an empty list.
    for (const auto& container : docker.containers) total = saturating::add(total, container.memory);
    return total;
}

double DockerImpactCardPresenter::trendPerHour(const std::vector<SeriesPoint>& series) {
    if (series.empty()) return 0;
    // At most the last 120 points are used: with 300 points, first is series[180].
    const std::size_t count = std::min<std::size_t>(series.size(), 120);
    const auto& first = series[series.size() - count];
    const auto& last = series.back();
    // A single point, or timestamps that do not increase, give no trend.
    if (last.ts <= first.ts) return 0;
    // Timestamps are in seconds, hence the division by 3600. For example, 200 MB gained over 7200
    // s is 100 MB per hour.
    const double hours = static_cast<double>(last.ts - first.ts) / 3600.0;
    return (static_cast<double>(last.memory) - static_cast<double>(first.memory)) / hours;
}

int64_t DockerImpactCardPresenter::overhead(int64_t vmMemory, const DockerSummary& docker) {
    // The result is floored at zero, so containers reporting more than the VM footprint still give
    // an overhead of 0.
    return std::max<int64_t>(saturating::sub(vmMemory, containerMemory(docker)), 0);
}

std::string DockerImpactCardPresenter::advice(DockerCardKind kind, int64_t memory,
                                              const std::optional<DockerSummary>& docker, double trendPerHour) {
    const bool vm = kind == DockerCardKind::virtualMachine;
    // Without a summary, or with docker unavailable, the function returns a single fixed
    // explanation that differs for the VM and the engine.
    if (!docker || !docker->available) {
        return vm ? T("Docker CLI is unavailable, so Quarn can only show the VM footprint. Start Docker Desktop to get "
                      "the container and disk breakdown.")
                  : T("Quarn reads the containers and Docker's disk use through the docker command. Start Docker, or "
                      "let this user use it (the docker group), to see them.");
    }
    std::vector<std::string> parts;
    // For the VM only: containers using under a quarter of a positive footprint add the overhead
    // sentence. For example, 1 GB of containers in a 6 GB footprint gives 4 GB, which is under 6
    // GB.
    if (vm && memory >= 1 && saturating::mul(4, containerMemory(*docker)) < memory) {
        parts.push_back(T("Most of this footprint is VM overhead and page cache, not the running containers."));
    }
    // The build cache sentence appears only for a cache strictly above buildCacheNoteBytes; an
    // absent cache adds nothing.
    if (docker->buildCacheBytes && *docker->buildCacheBytes > buildCacheNoteBytes) {
        parts.push_back(T("Build cache is %@. `docker builder prune` can reclaim that disk.",
                          Fmt::bytes(docker->buildCacheBytes)));
    }
    // Rising requires a rate strictly greater than risingBytesPerHour, so a falling or short
    // series, whose rate is 0 or less, reads as flat.
    const bool rising = trendPerHour > static_cast<double>(risingBytesPerHour);
    if (vm) {
        parts.push_back(rising ? T("The VM footprint is still rising in the observed window; check active builds or "
                                   "containers.")
                               : T("The VM footprint is flat in the observed window."));
    } else {
        parts.push_back(rising ? T("The engine's memory is still rising in the observed window; check active builds.")
                               : T("The engine's memory is flat in the observed window."));
    }
    std::string text;
    // Parts are joined with single spaces. A trend sentence is always added, so the text here is
    // never empty.
    for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

DockerCardContent DockerImpactCardPresenter::content(DockerCardKind kind, int64_t memory,
                                                     const std::vector<SeriesPoint>& series,
                                                     const std::optional<DockerSummary>& docker) {
    const bool vm = kind == DockerCardKind::virtualMachine;
    DockerCardContent out;
    out.heading = vm ? T("Docker Desktop VM") : T("Docker Engine");
    out.badge = T("read-only");
    out.refreshHelp = T("Refresh Docker data");
    // Only the VM card has a footprint figure; the engine card leaves it unset.
    if (vm) out.footprint = DockerFigure{T("VM footprint"), Fmt::bytes(memory)};
    out.showBreakdown = docker && docker->available;
    if (out.showBreakdown) {
        out.memoryRows = {{T("Running containers"), std::to_string(docker->containers.size())},
                          {T("Container memory"), Fmt::bytes(containerMemory(*docker))}};
        if (vm) out.memoryRows.push_back({T("VM overhead / page cache"), Fmt::bytes(overhead(memory, *docker))});
        // Each disk row appears only when its figure is present.
        if (docker->imagesBytes) out.diskRows.push_back({T("Images on disk"), Fmt::bytes(docker->imagesBytes)});
        if (docker->buildCacheBytes) out.diskRows.push_back({T("Build cache"), Fmt::bytes(docker->buildCacheBytes)});
        if (docker->volumesBytes) out.diskRows.push_back({T("Volumes"), Fmt::bytes(docker->volumesBytes)});
        // Lists the first three containers in the summary's order.
        for (std::size_t k = 0; k < docker->containers.size() && k < 3; ++k) {
            out.containers.push_back(
                {outside_text::line(docker->containers[k].name), Fmt::bytes(docker->containers[k].memory)});
        }
    } else {
        // Shows the summary's error when it has one; otherwise the loading text, which also covers
        // having no summary at all.
        out.statusText = docker && docker->error ? outside_text::line(*docker->error) : T("Reading Docker data…");
    }
    // advice runs in both branches, so an unavailable docker still gets its explanation sentence.
    out.advice = advice(kind, memory, docker, trendPerHour(series));
    out.footnote = vm ? T("No model is used. Quarn combines the Docker VM's footprint history with docker stats and "
                          "docker system df.")
                      : T("No model is used. Quarn reads docker stats and docker system df. The containers run as "
                          "processes of their own: their memory is not part of the engine's.");
    return out;
}

}  // namespace quarn
