// The folders of the XDG places that belong to the desktop itself (its
// settings, fonts, keyrings, trash, search index), to shared tools (the
// font, thumbnail and shader caches, pip and npm) or to Quarn: whatever an
// app's name looks like, none of them is that app's, and none is a leftover
// of an uninstalled one.
#pragma once

#include <string_view>

namespace quarn {

class DesktopFolders {
public:
    enum class Kind {
        none,    // not one of them: tied to an app by name, or a leftover
        folder,  // the desktop's own: left out of the scan
        cache,   // a shared cache with its own cleanup advice, listed among the tool caches
    };

    // What the folder of this name is; `name` is lowercased. A cache folder
    // counts as a cache only in the cache folder (~/.config/fontconfig is
    // the user's font settings, not a cache).
    static Kind kind(std::string_view name, bool inCacheFolder);
};

}  // namespace quarn
