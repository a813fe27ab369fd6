// The icons of one IconSearch, each answer kept with where it was found and
// the state of the file it was read from, so that a change of the icon
// folders reads again only what may differ. After a change of any watched
// folder (its stamp says nothing of the folders below it: an icon may have
// been copied into a size folder of a theme that was not touched), every
// icon is searched again, by existence checks alone: one not found, or
// whose file was replaced, in every folder of its themes; one found, in the
// themes at or before the one that answered, up to the file found. A file
// is decoded again only when its own state (identity, size, time) changed
// since it was read, drawn or refused, and no folder's absence is kept
// across a change. Safe on any thread; the loads and the looks at the
// folders run one at a time.
#pragma once

#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    explicit ThemedIcons(IconSearch search, IconDecoder& decoder = IconDecoder::shared());

    // The icon `name` drawn to fit `pixels` square, as AppIconLoader::load
    // finds it; the themes are read at the first load. Asked again, the
    // answer kept.
    QImage load(const QString& name, int pixels);
    // Looks at the status of the watched folders (IconThemes::folderStamps);
    // after a change, reads the themes again, searches every icon already
    // loaded again and answers those whose icon differs now, which their
    // next load gives; while nothing changed, searches again only the icons
    // that no worker could decode. Empty while nothing changed or nothing
    // was loaded yet.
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
        // Where `image` was found in the themes read now; absent when nowhere
        // (or the themes were read anew since).
        std::optional<AppIconLoader::Place> place;
        Tried file;                  // the file drawn
        std::vector<Tried> refused;  // files tried before it that did not decode
        bool unanswered = false;     // a file no worker could be asked about (none could start)
    };

    void readThemes();
    // Searches for the icon again, up to the file kept while that is
    // unchanged, decoding only files not read before.
    void search(const IconRequest& request, Answer& answer);

    std::mutex mutex_;
    IconSearch search_;
    IconDecoder* decoder_;
    std::optional<IconThemes> themes_;
    std::shared_ptr<IconThemes::Descriptions> descriptions_ = IconThemes::keptDescriptions();
    IconThemes::FolderStamps stamps_;  // of the watched folders when `themes_` was read
    std::map<std::pair<QString, int>, Answer> answers_;
    AppIconLoader::FolderPresence folders_;  // forgotten at each change
};

}  // namespace quarn
