#include "app/present/growth/DockerImpactCardPresenter.h"

#include <algorithm>

#include "app/present/common/OutsideText.h"
#include "app/present/common/SaturatingMath.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

int64_t DockerImpactCardPresenter::containerMemory(const DockerSummary& docker) {
    int64_t total = 0;
    for (const auto& container : docker.containers) total = saturating::add(total, container.memory);
    return total;
}

double DockerImpactCardPresenter::trendPerHour(const std::vector<SeriesPoint>& series) {
    if (series.empty()) return 0;
    const std::size_t count = std::min<std::size_t>(series.size(), 120);
    const auto& first = series[series.size() - count];
    const auto& last = series.back();
    if (last.ts <= first.ts) return 0;
    const double hours = static_cast<double>(last.ts - first.ts) / 3600.0;
    return (static_cast<double>(last.memory) - static_cast<double>(first.memory)) / hours;
}

int64_t DockerImpactCardPresenter::overhead(int64_t vmMemory, const DockerSummary& docker) {
    return std::max<int64_t>(saturating::sub(vmMemory, containerMemory(docker)), 0);
}

std::string DockerImpactCardPresenter::advice(int64_t vmMemory, const std::optional<DockerSummary>& docker,
                                        double trendPerHour) {
    if (!docker || !docker->available) {
        return T("Docker CLI is unavailable, so Quarn can only show the VM footprint. Start Docker Desktop to get the "
                 "container and disk breakdown.");
    }
    std::vector<std::string> parts;
    if (vmMemory >= 1 && saturating::mul(4, containerMemory(*docker)) < vmMemory) {
        parts.push_back(T("Most of this footprint is VM overhead and page cache, not the running containers."));
    }
    if (docker->buildCacheBytes && *docker->buildCacheBytes > buildCacheNoteBytes) {
        parts.push_back(T("Build cache is %@. `docker builder prune` can reclaim that disk.",
                          Fmt::bytes(docker->buildCacheBytes)));
    }
    parts.push_back(trendPerHour > static_cast<double>(risingBytesPerHour)
                        ? T("The VM footprint is still rising in the observed window; check active builds or "
                            "containers.")
                        : T("The VM footprint is flat in the observed window."));
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

DockerCardContent DockerImpactCardPresenter::content(int64_t vmMemory, const std::vector<SeriesPoint>& series,
                                               const std::optional<DockerSummary>& docker) {
    DockerCardContent out;
    out.heading = T("Docker Desktop VM");
    out.badge = T("read-only");
    out.refreshHelp = T("Refresh Docker data");
    out.footprint = {T("VM footprint"), Fmt::bytes(vmMemory)};
    out.showBreakdown = docker && docker->available;
    if (out.showBreakdown) {
        out.memoryRows = {{T("Running containers"), std::to_string(docker->containers.size())},
                          {T("Container memory"), Fmt::bytes(containerMemory(*docker))},
                          {T("VM overhead / page cache"), Fmt::bytes(overhead(vmMemory, *docker))}};
        if (docker->imagesBytes) out.diskRows.push_back({T("Images on disk"), Fmt::bytes(docker->imagesBytes)});
        if (docker->buildCacheBytes) out.diskRows.push_back({T("Build cache"), Fmt::bytes(docker->buildCacheBytes)});
        if (docker->volumesBytes) out.diskRows.push_back({T("Volumes"), Fmt::bytes(docker->volumesBytes)});
        for (std::size_t k = 0; k < docker->containers.size() && k < 3; ++k) {
            out.containers.push_back(
                {outside_text::line(docker->containers[k].name), Fmt::bytes(docker->containers[k].memory)});
        }
    } else {
        out.statusText = docker && docker->error ? outside_text::line(*docker->error) : T("Reading Docker data…");
    }
    out.advice = advice(vmMemory, docker, trendPerHour(series));
    out.footnote = T("No model is used. Quarn combines the Docker VM's footprint history with docker stats and "
                     "docker system df.");
    return out;
}

}  // namespace quarn
