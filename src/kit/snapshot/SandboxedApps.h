// Apps installed beside the Debian packages, in their own sandboxes:
// Flatpak apps (the user's and the system's installation) and snaps. Both
// are read from the file system alone; neither `flatpak` nor `snap` runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/AppSnapshotRow.h"
#include "platform/Folders.h"

namespace quarn {

class SandboxedApps {
public:
    // Beyond this many apps in one installation the rest are not read.
    static constexpr std::size_t maxApps = 5000;
    // The largest metadata file read (a metainfo file with its releases
    // and translations is tens of KiB; a snap.yaml a few KiB).
    static constexpr uint64_t maxMetadataBytes = 4ull * 1024 * 1024;
    // What one listing of Flatpak apps, or of snaps, reads in all: a few
    // files per app, a few MiB for hundreds of apps.
    static constexpr std::size_t maxListingFiles = 4 * maxApps;
    static constexpr uint64_t maxListingBytes = 32ull * 1024 * 1024;

    explicit SandboxedApps(Folders folders = Folders::current());

    // One row per deployed Flatpak app (path: its folder in the
    // installation, bundleID: its id, name: its desktop entry's Name or the
    // id, version: the newest release its metainfo names, else the deployed
    // commit), source "flatpak". Reads at most maxListingFiles files and
    // maxListingBytes bytes; apps past that are left out.
    std::vector<AppSnapshotRow> flatpakRows() const;
    // One row per mounted snap (path: /snap/<name>, bundleID and name: the
    // snap's name, version: snap.yaml's version), source "snap", within the
    // same bounds.
    std::vector<AppSnapshotRow> snapRows() const;

    // The version of the first <release> a metainfo (AppStream) file lists.
    static std::optional<std::string> metainfoVersion(std::string_view xml);
    // A top-level "key: value" of a snap.yaml, quotes removed.
    static std::optional<std::string> yamlValue(std::string_view yaml, std::string_view key);

private:
    Folders folders_;
};

}  // namespace quarn
