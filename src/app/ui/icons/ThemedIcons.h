// The icons of one IconSearch, each answer kept with where it was found and
// the state of the file it was read from, so that a change of the icon
// folders reads again only what that change can alter. A theme's folder
// touched (a program's icon installed in it) can only bring an icon that is
// searched there before the one found: the icons found in that theme or
// after it, and those not found. Those are searched again in the changed
// folders alone, and a file that did not change since it was read, drawn or
// refused, is not decoded again. A changed description of the themes (one
// installed, removed or rewritten) searches every icon again, still without
// decoding an unchanged file. Safe on any thread; the loads and the looks at
// the folders run one at a time.
#pragma once

#include <QImage>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/ui/icons/AppIconLoader.h"

namespace quarn {

// An icon asked for: the name a desktop entry gives and the pixels it is drawn at.
struct IconRequest {
    QString name;
    int pixels = 0;
    friend bool operator==(const IconRequest&, const IconRequest&) = default;
};

class ThemedIcons {
public:
    explicit ThemedIcons(IconSearch search);

    // The icon `name` drawn to fit `pixels` square, as AppIconLoader::load
    // finds it; the themes are read at the first load. Asked again, the
    // answer kept, unless a change since may alter it.
    QImage load(const QString& name, int pixels);
    // Looks at the status of the watched folders (IconThemes::folderStamps);
    // after a change, reads the themes again and answers the icons already
    // loaded whose answer the change may alter, which their next load
    // searches again. Empty while nothing changed or nothing was loaded yet.
    std::vector<IconRequest> changes();

private:
    // A file tried, and its state when it was.
    struct Tried {
        QString path;
        std::optional<fs::FileState> state;
        friend bool operator==(const Tried&, const Tried&) = default;
    };
    struct Answer {
        QImage image;
        std::optional<AppIconLoader::Place> place;  // where `image` was found; absent when nowhere
        Tried file;                                 // the file drawn
        std::vector<Tried> refused;                 // files tried before it that did not decode
        bool searchAll = true;                      // search every folder again (nothing was found yet, ...)
        std::set<std::pair<int, int>> changed;      // else the watched folders to search again
    };

    void readThemes();
    // Searches again where `answer` may have changed, decoding only files not read before.
    void search(const IconRequest& request, Answer& answer);

    std::mutex mutex_;
    IconSearch search_;
    std::optional<IconThemes> themes_;
    IconThemes::FolderStamps stamps_;  // of the watched folders when `themes_` was read
    std::map<std::pair<QString, int>, Answer> answers_;
    AppIconLoader::FolderPresence folders_;  // forgotten at each change
};

}  // namespace quarn
