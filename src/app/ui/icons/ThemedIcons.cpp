#include "app/ui/icons/ThemedIcons.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace quarn {
namespace {

std::optional<fs::FileState> stateOf(const QString& path) {
    return fs::fileState(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

}  // namespace

ThemedIcons::ThemedIcons(IconSearch search, IconDecoder& decoder) : search_(std::move(search)), decoder_(&decoder) {}

void ThemedIcons::readThemes() {
    themes_ = IconThemes::read(search_, descriptions_.get());
    stamps_ = themes_->folderStamps();
}

QImage ThemedIcons::load(const QString& name, int pixels) {
    std::lock_guard lock(mutex_);
    if (!themes_) readThemes();
    auto [found, added] = answers_.try_emplace({name, pixels});
    if (added) search({name, pixels}, found->second);
    return found->second.image;
}

void ThemedIcons::search(const IconRequest& request, Answer& answer) {
    using Candidate = AppIconLoader::Candidate;
    using Place = AppIconLoader::Place;
    // The file drawn is still what it was: nothing after it can take its place.
    const bool kept = answer.place && stateOf(answer.file.path) == answer.file.state;
    const auto visit = [&](int theme, int /*root*/) { return !kept || theme <= answer.place->theme; };
    Answer next;
    AppIconLoader::search(request.name, request.pixels, *themes_, visit, [&](const Candidate& candidate, const Place& place) {
        if (kept && place >= *answer.place) {
            next.image = answer.image;
            next.place = answer.place;
            next.file = answer.file;
            return true;
        }
        Tried tried{candidate.path, stateOf(candidate.path)};
        if (!answer.image.isNull() && tried == answer.file) {
            next.image = answer.image;
        } else if (std::find(answer.refused.begin(), answer.refused.end(), tried) != answer.refused.end()) {
            next.refused.push_back(std::move(tried));
            return false;
        } else {
            IconDecoder::Decoded decoded = AppIconLoader::decode(candidate, request.pixels, *decoder_);
            // No worker to ask: nothing is known of the file, which the next look tries again.
            if (decoded.outcome == IconDecoder::Outcome::unavailable) {
                next.unanswered = true;
                return false;
            }
            if (decoded.image.isNull()) {
                next.refused.push_back(std::move(tried));
                return false;
            }
            next.image = std::move(decoded.image);
        }
        next.place = place;
        next.file = std::move(tried);
        return true;
    }, &folders_);
    answer = std::move(next);
}

std::vector<IconRequest> ThemedIcons::changes() {
    std::lock_guard lock(mutex_);
    if (!themes_) return {};
    const IconThemes::FolderStamps now = themes_->folderStamps();
    const bool changed = now != stamps_;
    bool sameThemes = true;
    if (changed) {
        const IconThemes before = *themes_;
        readThemes();
        folders_.clear();
        sameThemes = themes_->sameSearch(before);
        // What changes after the first look is seen at the next.
        if (sameThemes) stamps_ = now;
    }

    std::vector<IconRequest> alter;
    for (auto& [request, answer] : answers_) {
        // While nothing changed, only the icons no worker could decode are searched again.
        if (!changed && !answer.unanswered) continue;
        // Places in other themes say nothing: the file drawn is still not decoded again.
        if (!sameThemes) answer.place.reset();
        const qint64 shown = answer.image.cacheKey();
        search({request.first, request.second}, answer);
        if (answer.image.cacheKey() != shown) alter.push_back({request.first, request.second});
    }
    return alter;
}

}  // namespace quarn
