// The Debian package database: the installed packages of the status file
// and which package owns a file (the per-package file lists in info/). It
// only reads; it never runs dpkg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Folders.h"

namespace quarn {

// One installed package as the status file describes it.
struct DpkgPackage {
    std::string name;          // Package
    std::string version;       // Version
    std::string architecture;  // Architecture ("amd64", "all", ...)
    bool multiArchSame = false;  // Multi-Arch: same: installed once per architecture, its files listed as name:arch

    // The name of its file list in info/ (without ".list"): name, or
    // name:architecture for a Multi-Arch: same package.
    std::string listName() const { return multiArchSame ? name + ":" + architecture : name; }

    friend bool operator==(const DpkgPackage&, const DpkgPackage&) = default;
};

class DpkgDatabase {
public:
    // The status file of a large desktop is a few MiB, package descriptions
    // included; only this much of a larger one is read.
    static constexpr uint64_t maxStatusBytes = 64ull * 1024 * 1024;
    static constexpr uint64_t maxListBytes = 64ull * 1024 * 1024;

    explicit DpkgDatabase(Folders folders = Folders::current());

    // The packages whose state is "installed" (held ones too), in file
    // order, the first `limit` of them within the first maxStatusBytes of
    // the status file. Empty when there is no readable status file.
    std::vector<DpkgPackage> installed(std::size_t limit) const;
    // The file list of a package.
    std::filesystem::path listFile(const DpkgPackage& package) const;
    // The package that installed each of `paths` (exact paths, as dpkg
    // lists them), read from every file list in one pass; paths no package
    // owns are left out.
    std::unordered_map<std::string, std::string> owners(const std::vector<std::string>& paths) const;

    // The paths a package installed, as its file list names them (folders
    // included): info/<package>.list, else each info/<package>:<arch>.list
    // of a package installed for several architectures. Empty when the
    // package has no readable list.
    std::vector<std::string> files(const std::string& package) const;

    // The installed packages of status-file text, the first `limit` of them:
    // stanzas of "Field: value" lines; continuation lines (starting with a
    // blank) belong to the field above.
    static std::vector<DpkgPackage> parseStatus(std::string_view text, std::size_t limit);

private:
    Folders folders_;
};

}  // namespace quarn
