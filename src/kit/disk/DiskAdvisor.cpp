#include "kit/disk/DiskAdvisor.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

using Category = DiskItem::Category;
using Level = DiskAdvice::Level;

// Advice without a command: only tool caches have one.
DiskAdvice plain(Level level, std::string detail) { return DiskAdvice{level, std::move(detail), std::nullopt}; }

// Developer-tool caches by lowercased folder name; each is refetched or
// rebuilt by its tool. Built once, in the language chosen at that moment.
const std::unordered_map<std::string, DiskAdvice>& toolCaches() {
    static const std::unordered_map<std::string, DiskAdvice> table = [] {
        const auto row = [](std::string detail, std::optional<std::string> command = std::nullopt) {
            return DiskAdvice{Level::safe, std::move(detail), std::move(command)};
        };
        const std::string pnpmStore = T("pnpm's global package store. Packages will be downloaded again when needed.");
        return std::unordered_map<std::string, DiskAdvice>{
            {"cocoapods", row(T("CocoaPods download cache. It will be fetched again on the next pod install."),
                              "pod cache clean --all")},
            {"pnpm", row(pnpmStore, "pnpm store prune")},
            {"pnpm-store", row(pnpmStore, "pnpm store prune")},
            {"pip", row(T("pip's package download cache. It will be fetched again when needed."), "pip cache purge")},
            {"homebrew", row(T("Homebrew's download cache. It will be fetched again when needed."), "brew cleanup")},
            {"npm", row(T("npm's package cache. It will be fetched again when needed."), "npm cache clean --force")},
            {"yarn", row(T("Yarn's package cache. It will be fetched again when needed."))},
            {"ms-playwright",
             row(T("Browser binaries downloaded by Playwright. The next test run will download them again."))},
            {"ms-playwright-go", row(T("Browser cache used by Playwright Go. The next run will download it again."))},
            {"gradle", row(T("Gradle dependency and build cache. The next build will download it again."))},
            {"go-build", row(T("Go build cache. It will be regenerated on the next compile."), "go clean -cache")},
            {"camoufox", row(T("Browser binary cache. It will be downloaded again when needed."))},
        };
    }();
    return table;
}

// Caches that the desktop's own parts and a tool outside the cache folder
// keep, by lowercased folder name; each is remade by its owner. They count
// only where they are a cache: ~/.config/fontconfig, say, is the user's own
// font settings.
const std::unordered_map<std::string, DiskAdvice>& desktopCaches() {
    static const std::unordered_map<std::string, DiskAdvice> table = [] {
        const auto row = [](std::string detail, std::optional<std::string> command = std::nullopt) {
            return DiskAdvice{Level::safe, std::move(detail), std::move(command)};
        };
        const std::string mesa = T("Graphics shaders compiled by the Mesa driver. They are compiled again when needed.");
        return std::unordered_map<std::string, DiskAdvice>{
            {"thumbnails", row(T("Thumbnails of your pictures, videos and documents. They are made again when needed."))},
            {"mesa_shader_cache", row(mesa)},
            {"mesa_shader_cache_db", row(mesa)},
            {"nvidia", row(T("Graphics shaders compiled by the NVIDIA driver. They are compiled again when needed."))},
            {"fontconfig", row(T("The font list cache. It is rebuilt when needed."), "fc-cache -r")},
            // npm keeps its package cache in ~/.npm/_cacache.
            {"_cacache", row(T("npm's package cache. It will be fetched again when needed."), "npm cache clean --force")},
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
            return plain(Level::safe, T("%@'s cache. Quit %@ first; it will be rebuilt.", owner, owner));
        }
        return plain(Level::review,
                     T("Looks like %@'s cache, but %@ is not installed. Safe to delete if you no longer use it.",
                       owner, owner));
    }
    return std::nullopt;
}

DiskAdvice appDataAdvice() {
    return plain(Level::review, T("Possibly an app's settings or data directory; check before deleting."));
}

}  // namespace

std::optional<DiskAdvice> DiskAdvisor::advice(std::string_view path, Category category,
                                              const std::unordered_set<std::string>& installedBundleIDs) {
    if (category == Category::bundle) return std::nullopt;
    const std::string name = lastComponentLowercased(path);

    if (const auto tool = toolCaches().find(name); tool != toolCaches().end()) return tool->second;
    if (category == Category::cache) {
        if (const auto cache = desktopCaches().find(name); cache != desktopCaches().end()) return cache->second;
    }
    if (isUpdaterLeftover(name)) {
        return plain(Level::safe,
                     T("Installer packages left by an app updater. Removing them does not affect the app."));
    }
    // A vendor's folder outside Caches holds its app's data (a browser's
    // profiles and saved logins under Application Support), never a cache.
    if (category == Category::cache) {
        if (auto vendor = vendorCacheAdvice(name, installedBundleIDs)) return vendor;
    }
    if (category == Category::container || category == Category::groupContainer) {
        return plain(Level::review, T("A container may hold sign-in state, settings or data. Remove only after "
                                      "confirming the app is uninstalled and the data is not needed."));
    }
    if (name.find('.') != std::string::npos) {
        // Only a folder in Caches is a cache; one named by a bundle
        // identifier elsewhere is an app's own data.
        if (category != Category::cache) return appDataAdvice();
        if (installedBundleIDs.contains(name)) {
            return plain(Level::safe, T("Cache of an installed app; it will be rebuilt."));
        }
        return plain(Level::review, T("Cache of what looks like an uninstalled app (%@). Safe to delete if you "
                                      "no longer use it.",
                                      name));
    }
    switch (category) {
        case Category::appSupport: return appDataAdvice();
        case Category::cache:
            // Linux apps name their cache folder after their program or
            // package rather than by a dotted identifier.
            if (installedBundleIDs.contains(name)) {
                return plain(Level::safe, T("Cache of an installed app; it will be rebuilt."));
            }
            return plain(Level::review, T("Unknown cache, possibly left by an uninstalled app. Check before deleting."));
        default: return std::nullopt;
    }
}

}  // namespace quarn
