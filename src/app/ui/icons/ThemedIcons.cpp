#include "app/ui/icons/ThemedIcons.h"

#include <QFile>

#include <algorithm>
#include <filesystem>

namespace quarn {
namespace {

std::optional<fs::FileState> stateOf(const QString& path) {
    return fs::fileState(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

}  // namespace

ThemedIcons::ThemedIcons(IconSearch search) : search_(std::move(search)) {}

void ThemedIcons::readThemes() {
    themes_ = IconThemes::read(search_);
    stamps_ = themes_->folderStamps();
}

QImage ThemedIcons::load(const QString& name, int pixels) {
    std::lock_guard lock(mutex_);
    if (!themes_) readThemes();
    auto [found, added] = answers_.try_emplace({name, pixels});
    Answer& answer = found->second;
    if (added || answer.searchAll || !answer.changed.empty()) search({name, pixels}, answer);
    return answer.image;
}

void ThemedIcons::search(const IconRequest& request, Answer& answer) {
    using Candidate = AppIconLoader::Candidate;
    using Place = AppIconLoader::Place;
    // The file drawn was replaced or removed: it may no longer be the one.
    if (answer.place && stateOf(answer.file.path) != answer.file.state) answer.searchAll = true;
    const bool all = answer.searchAll;
    Answer next;
    next.searchAll = false;
    bool taken = false;
    const auto visit = [&](int theme, int root) { return all || answer.changed.contains({theme, root}); };
    AppIconLoader::search(request.name, request.pixels, *themes_, visit, [&](const Candidate& candidate, const Place& place) {
        // Searching the changed folders only: nothing there comes before the answer kept.
        if (!all && answer.place && place >= *answer.place) return true;
        Tried tried{candidate.path, stateOf(candidate.path)};
        if (answer.place && tried == answer.file) {
            next.image = answer.image;
        } else if (std::find(answer.refused.begin(), answer.refused.end(), tried) != answer.refused.end()) {
            next.refused.push_back(std::move(tried));
            return false;
        } else {
            next.image = AppIconLoader::decode(candidate, request.pixels);
            if (next.image.isNull()) {
                next.refused.push_back(std::move(tried));
                return false;
            }
        }
        next.place = place;
        next.file = std::move(tried);
        taken = true;
        return true;
    }, &folders_);
    if (!all) {
        // Nothing new before it: the answer kept stands. The files refused
        // in folders that did not change are still what they were.
        if (!taken) {
            next.image = answer.image;
            next.place = answer.place;
            next.file = answer.file;
        }
        for (Tried& old : answer.refused) {
            const bool triedAgain = std::any_of(next.refused.begin(), next.refused.end(),
                                                [&old](const Tried& tried) { return tried.path == old.path; });
            if (!triedAgain) next.refused.push_back(std::move(old));
        }
    }
    answer = std::move(next);
}

std::vector<IconRequest> ThemedIcons::changes() {
    std::lock_guard lock(mutex_);
    if (!themes_) return {};
    const IconThemes::FolderStamps now = themes_->folderStamps();
    if (now == stamps_) return {};

    // The watched folders that changed, as AppIconLoader::Place counts them.
    std::set<std::pair<int, int>> changed;
    const auto roots = std::max<size_t>(1, static_cast<size_t>(search_.themeFolders.size()));
    for (size_t i = 0; i < now.themes.size(); ++i) {
        if (i >= stamps_.themes.size() || now.themes[i] != stamps_.themes[i]) {
            changed.insert({static_cast<int>(i / roots), static_cast<int>(i % roots)});
        }
    }
    const auto themeCount = static_cast<int>(themes_->names().size());
    for (size_t i = 0; i < now.pixmaps.size(); ++i) {
        if (i >= stamps_.pixmaps.size() || now.pixmaps[i] != stamps_.pixmaps[i]) {
            changed.insert({themeCount + static_cast<int>(i), 0});
        }
    }

    const IconThemes before = *themes_;
    readThemes();
    folders_.clear();
    const bool sameThemes = themes_->sameSearch(before);
    // What changes after the first look is seen at the next.
    if (sameThemes) stamps_ = now;

    std::vector<IconRequest> alter;
    for (auto& [request, answer] : answers_) {
        bool mayChange = !sameThemes;
        if (!sameThemes) answer.searchAll = true;
        for (const auto& folder : changed) {
            if (!sameThemes || (answer.place && folder.first > answer.place->theme)) continue;
            answer.changed.insert(folder);
            mayChange = true;
        }
        // A file replaced while no watched folder changed: the target of a
        // link, a file named by its path.
        if (answer.place && stateOf(answer.file.path) != answer.file.state) {
            answer.searchAll = true;
            mayChange = true;
        }
        if (mayChange) alter.push_back({request.first, request.second});
    }
    return alter;
}

}  // namespace quarn
