#include "platform/ChildEnvironment.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

extern char** environ;

namespace quarn::child_environment {
namespace {

struct OwnSetting {
    std::string name;
    std::string value;                   // what this process set
    std::optional<std::string> before;   // what it replaced; absent: unset
};

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<OwnSetting>& settings() {
    static std::vector<OwnSetting> list;
    return list;
}

// The name of a "NAME=value" entry.
std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

void setForThisProcessOnly(const std::string& name, const std::string& value) {
    std::lock_guard guard(lock());
    auto& list = settings();
    std::optional<std::string> before;
    if (const char* current = std::getenv(name.c_str())) before = current;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name != name) continue;
        // Set again: what it held before the first setting still holds,
        // unless the variable was changed since.
        if (before == it->value) before = it->before;
        list.erase(it);
        break;
    }
    list.push_back({name, value, std::move(before)});
    ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> variables() {
    std::lock_guard guard(lock());
    const auto& list = settings();
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = nameOf(variable);
        const OwnSetting* own = nullptr;
        for (const auto& setting : list) {
            // Changed since by someone else: that change is meant for children too.
            if (setting.name == name && variable.size() > name.size() &&
                variable.substr(name.size() + 1) == setting.value) {
                own = &setting;
            }
        }
        if (own == nullptr) {
            out.emplace_back(variable);
        } else if (own->before) {
            out.push_back(own->name + "=" + *own->before);
        }
    }
    return out;
}

}  // namespace quarn::child_environment
