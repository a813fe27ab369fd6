#include "kit/disk/DiskAdvisor.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "platform/TextUtil.h"

namespace quarn {
namespace {

using Category = DiskItem::Category;
using Level = DiskAdvice::Level;

// Advice whose detail is the English text `key` with `arguments`, looked
// up now and kept, so that the pages can look it up again after a switch.
DiskAdvice made(Level level, std::string_view key, std::vector<std::string> arguments = {},
                std::optional<std::string> command = std::nullopt) {
    DiskAdvice advice{level, {}, std::move(command), std::string(key), std::move(arguments)};
    advice.detail = advice.localizedDetail();
    return advice;
}

// Advice without a command: only tool caches have one.
DiskAdvice plain(Level level, std::string_view key, std::vector<std::string> arguments = {}) {
    return made(level, key, std::move(arguments));
}

// A cache its owner remakes: the English detail and the cleanup command, if any.
struct CacheRow {
    std::string_view detail;
    std::optional<std::string_view> command;
};

std::optional<DiskAdvice> cacheAdvice(const std::unordered_map<std::string, CacheRow>& table, const std::string& name) {
    const auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    const auto& command = found->second.command;
    return made(Level::safe, found->second.detail, {},
                command ? std::optional<std::string>(std::string(*command)) : std::nullopt);
}

// Developer-tool caches by lowercased folder name; each is refetched or
// rebuilt by its tool. The texts are looked up at each use.
const std::unordered_map<std::string, CacheRow>& toolCaches() {
    static const std::unordered_map<std::string, CacheRow> table = [] {
        constexpr std::string_view pnpmStore = "pnpm's global package store. Packages will be downloaded again when needed.";
        return std::unordered_map<std::string, CacheRow>{
            {"cocoapods",
             {"CocoaPods download cache. It will be fetched again on the next pod install.", "pod cache clean --all"}},
            {"pnpm", {pnpmStore, "pnpm store prune"}},
            {"pnpm-store", {pnpmStore, "pnpm store prune"}},
            {"pip", {"pip's package download cache. It will be fetched again when needed.", "pip cache purge"}},
            {"homebrew", {"Homebrew's download cache. It will be fetched again when needed.", "brew cleanup"}},
            {"npm", {"npm's package cache. It will be fetched again when needed.", "npm cache clean --force"}},
            {"yarn", {"Yarn's package cache. It will be fetched again when needed.", std::nullopt}},
            {"ms-playwright",
             {"Browser binaries downloaded by Playwright. The next test run will download them again.", std::nullopt}},
            {"ms-playwright-go", {"Browser cache used by Playwright Go. The next run will download it again.", std::nullopt}},
            {"gradle", {"Gradle dependency and build cache. The next build will download it again.", std::nullopt}},
            {"go-build", {"Go build cache. It will be regenerated on the next compile.", "go clean -cache"}},
            {"camoufox", {"Browser binary cache. It will be downloaded again when needed.", std::nullopt}},
        };
    }();
    return table;
}

// Caches that the desktop's own parts and a tool outside the cache folder
// keep, by lowercased folder name; each is remade by its owner. They count
// only where they are a cache: ~/.config/fontconfig, say, is the user's own
// font settings.
const std::unordered_map<std::string, CacheRow>& desktopCaches() {
    static const std::unordered_map<std::string, CacheRow> table = [] {
        constexpr std::string_view mesa = "Graphics shaders compiled by the Mesa driver. They are compiled again when needed.";
        return std::unordered_map<std::string, CacheRow>{
            {"thumbnails",
             {"Thumbnails of your pictures, videos and documents. They are made again when needed.", std::nullopt}},
            {"mesa_shader_cache", {mesa, std::nullopt}},
            {"mesa_shader_cache_db", {mesa, std::nullopt}},
            {"nvidia",
             {"Graphics shaders compiled by the NVIDIA driver. They are compiled again when needed.", std::nullopt}},
            {"fontconfig", {"The font list cache. It is rebuilt when needed.", "fc-cache -r"}},
            // npm keeps its package cache in ~/.npm/_cacache.
            {"_cacache", {"npm's package cache. It will be fetched again when needed.", "npm cache clean --force"}},
        };
    }();
    return table;
}

// A vendor's cache folder: its lowercased name (or name prefix), the
// vendor app's bundle identifiers and the app's name for the texts.
struct VendorCache {
    std::string_view name;
    std::vector<std::string_view> bundleHints;
    std::string_view owner;
};

// Checked in this order; the first match wins.
const std::array<VendorCache, 4>& vendorCaches() {
    static const std::array<VendorCache, 4> table{{
        // The Linux desktop ids too: google-chrome.desktop, firefox.desktop, firefox-esr.desktop.
        {"google", {"com.google.chrome", "com.google.chrome.helper", "google-chrome"}, "Chrome"},
        {"mozilla", {"org.mozilla.firefox", "firefox"}, "Firefox"},
        {"larkinternational", {"com.larksuite.larkapp"}, "Lark"},
        {"larkshell", {"com.larksuite.larkapp"}, "Lark"},
    }};
    return table;
}

std::string lastComponentLowercased(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return text::lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isUpdaterLeftover(std::string_view name) {
    return name.ends_with("-updater") || name == "shipit" || name.ends_with(".shipit");
}

// Installed when an installed identifier is one of the hints or begins with
// one (the identifier itself counts as beginning with it).
bool isVendorInstalled(const VendorCache& vendor, const std::unordered_set<std::string>& installed) {
    return std::any_of(installed.begin(), installed.end(), [&](const std::string& id) {
        return std::any_of(vendor.bundleHints.begin(), vendor.bundleHints.end(),
                           [&](std::string_view hint) { return id.starts_with(hint); });
    });
}

std::optional<DiskAdvice> vendorCacheAdvice(std::string_view name, const std::unordered_set<std::string>& installed) {
    for (const auto& vendor : vendorCaches()) {
        if (!name.starts_with(vendor.name)) continue;
        const std::string owner(vendor.owner);
        if (isVendorInstalled(vendor, installed)) {
            return plain(Level::safe, "%@'s cache. Quit %@ first; it will be rebuilt.", {owner, owner});
        }
        return plain(Level::review,
                     "Looks like %@'s cache, but %@ is not installed. Safe to delete if you no longer use it.",
                     {owner, owner});
    }
    return std::nullopt;
}

DiskAdvice appDataAdvice() {
    return plain(Level::review, "Possibly an app's settings or data directory; check before deleting.");
}

}  // namespace

std::optional<DiskAdvice> DiskAdvisor::advice(std::string_view path, Category category,
                                              const std::unordered_set<std::string>& installedBundleIDs) {
    if (category == Category::bundle) return std::nullopt;
    const std::string name = lastComponentLowercased(path);

    if (auto tool = cacheAdvice(toolCaches(), name)) return tool;
    if (category == Category::cache) {
        if (auto cache = cacheAdvice(desktopCaches(), name)) return cache;
    }
    if (isUpdaterLeftover(name)) {
        return plain(Level::safe, "Installer packages left by an app updater. Removing them does not affect the app.");
    }
    // A vendor's folder outside Caches holds its app's data (a browser's
    // profiles and saved logins under Application Support), never a cache.
    if (category == Category::cache) {
        if (auto vendor = vendorCacheAdvice(name, installedBundleIDs)) return vendor;
    }
    if (category == Category::container || category == Category::groupContainer) {
        return plain(Level::review, "A container may hold sign-in state, settings or data. Remove only after "
                                    "confirming the app is uninstalled and the data is not needed.");
    }
    if (name.find('.') != std::string::npos) {
        // Only a folder in Caches is a cache; one named by a bundle
        // identifier elsewhere is an app's own data.
        if (category != Category::cache) return appDataAdvice();
        if (installedBundleIDs.contains(name)) {
            return plain(Level::safe, "Cache of an installed app; it will be rebuilt.");
        }
        return plain(Level::review,
                     "Cache of what looks like an uninstalled app (%@). Safe to delete if you no longer use it.",
                     {name});
    }
    switch (category) {
        case Category::appSupport: return appDataAdvice();
        case Category::cache:
            // Linux apps name their cache folder after their program or
            // package rather than by a dotted identifier.
            if (installedBundleIDs.contains(name)) {
                return plain(Level::safe, "Cache of an installed app; it will be rebuilt.");
            }
            return plain(Level::review, "Unknown cache, possibly left by an uninstalled app. Check before deleting.");
        default: return std::nullopt;
    }
}

}  // namespace quarn
