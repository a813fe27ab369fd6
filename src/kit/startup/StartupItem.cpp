#include "kit/startup/StartupItem.h"

#include <array>

namespace quarn {
namespace {

// Programs below these folders belong to the operating system.
constexpr std::array<std::string_view, 3> systemPrefixes{"/System/", "/usr/libexec/", "/usr/sbin/"};

}  // namespace

std::string StartupItem::name() const {
    return program.empty() ? label : startup_item::lastPathComponent(program);
}

bool StartupItem::isThirdParty() const {
    if (owner == "macOS") return false;
    return !startup_item::isSystemPath(ownerPath ? *ownerPath : program);
}

namespace startup_item {

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isSystemPath(std::string_view path) {
    for (auto prefix : systemPrefixes) {
        if (path.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace startup_item

}  // namespace quarn
