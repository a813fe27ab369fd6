/*
 * Derives what a scanned item shows and allows: its name, whether it can be switched, whether it
 * belongs to a third party, and its localised scope title. The path helpers sort a path only by
 * fixed folder prefixes, and isThirdParty judges the owner's path when one is known, else the
 * program.
 */
#include "kit/startup/StartupItem.h"

#include <array>

#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Programs below these folders belong to the operating system.
constexpr std::array<std::string_view, 3> systemPrefixes{"/System/", "/usr/libexec/", "/usr/sbin/"};
// Folders a Linux distribution's packages install into.
constexpr std::array<std::string_view, 7> distributionPrefixes{"/usr/", "/bin/", "/sbin/", "/lib/",
                                                                "/lib32/", "/lib64/", "/libx32/"};

}  // namespace

std::string StartupItem::name() const {
    return program.empty() ? label : startup_item::lastPathComponent(program);
}

bool StartupItem::canManage() const {
    if (source == StartupSource::launchd) return scope == StartupScope::userAgent;
    return hasLoginSwitch;
}

bool StartupItem::isThirdParty() const {
    const std::string& where = ownerPath ? *ownerPath : program;
    if (source != StartupSource::launchd) return !startup_item::isDistributionPath(where);
    // Apple's own labels count as the system's even when their program lies outside the system
    // folders.
    if (owner == "macOS") return false;
    return !startup_item::isSystemPath(where);
}

std::string StartupItem::scopeTitle() const {
    switch (source) {
        case StartupSource::launchd: return startup_scope::title(scope);
        case StartupSource::autostart:
            return scope == StartupScope::userAgent ? T("User autostart") : T("Global autostart");
        case StartupSource::userUnit:
            if (scope == StartupScope::userAgent) return T("User service");
            return scope == StartupScope::globalAgent ? T("Global service") : T("System service");
    }
    // Reached only for a source value outside the enum; the launchd title is the fallback.
    return startup_scope::title(scope);
}

namespace startup_item {

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Only the root or an all-slash path is left as "/" after trimming, e.g. "///" gives "/".
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    // A path without a slash is its own name, e.g. "tool" gives "tool".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isSystemPath(std::string_view path) {
    for (auto prefix : systemPrefixes) {
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

bool isDistributionPath(std::string_view path) {
    // This check must come before the prefix loop, because "/usr/" would otherwise also match
    // "/usr/local/bin/x" and count it as the distribution's.
    if (path.starts_with("/usr/local/")) return false;
    for (auto prefix : distributionPrefixes) {
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace startup_item

}  // namespace quarn
