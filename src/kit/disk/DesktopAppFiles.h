// The desktop apps the disk scan reports and where each one's installed
// files are: the files its Debian package installed, its Flatpak
// deployment, its snap, else its program (or, with no program, its desktop
// entry). Entries that start one program (an office suite's parts) are one
// app on disk: the entry that starts it plainly, with the fewest arguments,
// speaks for them. Entries that start different programs of one package
// (XTerm and its wrapper script UXTerm) stay two apps, and the package
// counts once, for the app that runs a real program of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/attribution/DesktopApp.h"
#include "platform/Folders.h"

namespace quarn {

class DesktopAppFiles {
public:
    enum class Source {
        package,  // the regular files of the package's file list
        flatpak,  // the app's deployment folder
        snap,     // the snap's folder of revisions
        program,  // the program file alone
        entry,    // no program to go by: the desktop entry file
    };

    struct App {
        DesktopApp desktop;                  // the entry that speaks for the app
        std::vector<std::string> otherIDs;   // desktop ids of the entries folded into it
        Source source = Source::program;
        std::string path;                    // the program (also for a package), the Flatpak or snap folder, or the entry
        std::optional<std::string> package;  // the Debian package that installed the program (or the entry)
        // The same key for apps whose installed files are the same (one
        // package, one folder, one program): a scan counts them once.
        std::string claim;
        // When another app of the list counts these files: its index. Of
        // apps with one claim, the one that runs a program rather than a
        // script counts them, then the one whose program is named like its
        // package, then the first.
        std::optional<size_t> countedBy;
    };

    // The apps of `entries` in their order (the desktop's precedence), each
    // with the place of its files. Entries with NoDisplay=true are helpers
    // and services, not apps, and are left out. Reads the package database
    // once for all of them.
    static std::vector<App> resolve(const Folders& folders, const std::vector<DesktopApp>& entries);

    // The names under which the package database may list the file at
    // `path`: the path itself and, where /usr is merged, its other name
    // (/usr/bin/x and /bin/x, /usr/lib/x and /lib/x, ...).
    static std::vector<std::string> listedNames(std::string_view path);
};

}  // namespace quarn
