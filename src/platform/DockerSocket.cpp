#include "platform/DockerSocket.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "platform/Sha256.h"

namespace quarn::docker_socket {
namespace {

using Json = nlohmann::json;

constexpr std::string_view unixScheme = "unix://";

// A settings file of the command: missing, or its JSON object; neither
// when it cannot be read here.
struct JsonFile {
    bool missing = false;
    std::optional<Json> object;
};

JsonFile readObject(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) return {true, {}};
    const auto text = fs::readRegularFile(file, maxSettingsBytes);
    if (!text) return {};
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return {};
    return {false, std::move(value)};
}

const Json* objectAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// How the command reaches its engine: a socket, an address it reaches some
// other way, or neither (its context does not exist).
struct Host {
    std::optional<std::filesystem::path> socket;
    bool elsewhere = false;
};

Host hostOf(std::string_view address) {
    if (address.starts_with(unixScheme) && address.size() > unixScheme.size()) {
        return {std::filesystem::path(address.substr(unixScheme.size())), false};
    }
    return {std::nullopt, true};
}

std::filesystem::path systemSocket(const Settings& settings) { return settings.root / "var" / "run" / "docker.sock"; }

// The name of the current context ("default" for the system's engine);
// absent when config.json cannot be read here.
std::optional<std::string> currentContext(const Settings& settings) {
    if (settings.context && !settings.context->empty()) return settings.context;
    const JsonFile config = readObject(settings.configFolder / "config.json");
    if (config.missing) return "default";
    if (!config.object) return std::nullopt;
    const auto name = stringAt(*config.object, "currentContext");
    return name && !name->empty() ? *name : "default";
}

// The engine of the current context; absent when the settings cannot be
// read here.
std::optional<Host> currentHost(const Settings& settings) {
    if (settings.host && !settings.host->empty()) return hostOf(*settings.host);
    const auto context = currentContext(settings);
    if (!context) return std::nullopt;
    if (*context == "default") return Host{systemSocket(settings), false};
    // The command keeps a context under the digest of its name, so no name
    // leads out of its folder.
    const JsonFile meta =
        readObject(settings.configFolder / "contexts" / "meta" / sha256::hexDigest(*context) / "meta.json");
    if (meta.missing) return Host{};
    if (!meta.object) return std::nullopt;
    const Json* endpoints = objectAt(*meta.object, "Endpoints");
    const Json* docker = endpoints ? objectAt(*endpoints, "docker") : nullptr;
    const auto host = docker ? stringAt(*docker, "Host") : std::nullopt;
    if (!host || host->empty()) return std::nullopt;
    return hostOf(*host);
}

}  // namespace

Endpoints endpoints(const Settings& settings) {
    Endpoints out;
    if (const auto current = currentHost(settings)) {
        out.elsewhere = current->elsewhere;
        if (current->socket) out.sockets.push_back(*current->socket);
        return out;
    }
    const auto add = [&out](std::filesystem::path socket) {
        if (std::find(out.sockets.begin(), out.sockets.end(), socket) == out.sockets.end()) {
            out.sockets.push_back(std::move(socket));
        }
    };
    add(systemSocket(settings));
    if (settings.runtimeFolder && !settings.runtimeFolder->empty()) add(*settings.runtimeFolder / "docker.sock");
    if (!settings.home.empty()) add(settings.home / ".docker" / "desktop" / "docker.sock");
    return out;
}

bool mayAnswer(const Endpoints& endpoints) {
    if (endpoints.elsewhere) return true;
    return std::any_of(endpoints.sockets.begin(), endpoints.sockets.end(), accepts);
}

}  // namespace quarn::docker_socket
