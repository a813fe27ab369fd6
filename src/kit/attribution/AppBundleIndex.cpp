/*
 * Finds the outermost ".app" folder in an executable's path by text alone, then describes that
 * folder from its Contents/Info.plist. infoForExecutable chains the two steps. infoForBundle keeps
 * one description per bundle path in a mutex-guarded cache until invalidate clears it. The static
 * load never fails: it starts from the folder's own name and overwrites fields only when the plist
 * reads as a dictionary.
 */
#include "kit/attribution/AppBundleIndex.h"

#include <algorithm>

namespace quarn {
namespace {

constexpr std::string_view bundleSuffix = ".app";

// The folder's own name with one trailing ".app" removed ("Tool.app" -> "Tool").
std::string fallbackName(std::string_view bundlePath) {
    while (bundlePath.size() > 1 && bundlePath.back() == '/') bundlePath.remove_suffix(1);
    // Trailing slashes are stripped first so "/Applications/Tool.app/" still yields "Tool.app";
    // the size check keeps a lone "/" intact.
    const size_t slash = bundlePath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? bundlePath : bundlePath.substr(slash + 1);
    // Only one suffix goes: "Tool.app.app" becomes "Tool.app".
    if (name.ends_with(bundleSuffix)) name.remove_suffix(bundleSuffix.size());
    return std::string(name);
}

}  // namespace

AppBundleIndex::AppBundleIndex(const PlistReader& plists) : plists_(plists) {}

std::optional<std::string> AppBundleIndex::bundlePath(std::string_view executable) {
    // Most executables lie in no bundle; one search settles those.
    if (executable.find(bundleSuffix) == std::string_view::npos) return std::nullopt;
    // Scanning from the root finds the outermost bundle of nested apps.
    size_t position = 0;
    while (position < executable.size()) {
        if (executable[position] == '/') {
            ++position;
            continue;
        }
        // find returns npos for the last component, so the minimum clamps the end to the string's
        // length.
        const size_t end = std::min(executable.find('/', position), executable.size());
        const std::string_view piece = executable.substr(position, end - position);
        if (piece.ends_with(bundleSuffix)) {
            // "/" and the non-empty pieces up to this one, joined with "/".
            std::string path;
            // The path is rebuilt rather than sliced, so repeated slashes collapse and a leading
            // "/" is always added: "//Applications//Tool.app/Contents/MacOS/Tool" gives
            // "/Applications/Tool.app", and "Apps/Tool.app/x" gives "/Apps/Tool.app".
            path.reserve(end + 1);
            size_t cursor = 0;
            while (cursor < end) {
                if (executable[cursor] == '/') {
                    ++cursor;
                    continue;
                }
                const size_t stop = std::min(executable.find('/', cursor), end);
                path += '/';
                path.append(executable.substr(cursor, stop - cursor));
                cursor = stop;
            }
            return path;
        }
        position = end;
    }
    return std::nullopt;
}

std::optional<AppBundleInfo> AppBundleIndex::infoForBundle(const std::string& bundlePath) const {
    std::lock_guard lock(mutex_);
    // A hit returns a copy of the cached value.
    if (const auto it = cache_.find(bundlePath); it != cache_.end()) return it->second;
    // The plist is read while the lock is held, so callers asking about other bundles wait for
    // this read. Because load always produces a value, each path is read once until invalidate.
    return cache_.emplace(bundlePath, load(bundlePath, plists_)).first->second;
}

std::optional<AppBundleInfo> AppBundleIndex::infoForExecutable(std::string_view executable) const {
    const auto bundle = bundlePath(executable);
    if (!bundle) return std::nullopt;
    return infoForBundle(*bundle);
}

void AppBundleIndex::invalidate() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

AppBundleInfo AppBundleIndex::load(const std::string& bundlePath, const PlistReader& plists) {
    AppBundleInfo info;
    info.path = bundlePath;
    info.name = fallbackName(bundlePath);
    const auto plist = plists.read(std::filesystem::path(bundlePath) / "Contents" / "Info.plist");
    // A missing plist, or one that is not a dictionary, leaves only the path and fallback name;
    // the optional fields stay empty.
    if (!plist || plist->type() != PlistValue::Type::dictionary) return info;
    // The display name wins over the bundle name, and either one replaces the folder name.
    if (auto name = plist->stringFor("CFBundleDisplayName")) {
        info.name = std::move(*name);
    } else if (auto bundleName = plist->stringFor("CFBundleName")) {
        info.name = std::move(*bundleName);
    }
    info.bundleID = plist->stringFor("CFBundleIdentifier");
    info.version = plist->stringFor("CFBundleShortVersionString");
    info.executable = plist->stringFor("CFBundleExecutable");
    return info;
}

}  // namespace quarn
