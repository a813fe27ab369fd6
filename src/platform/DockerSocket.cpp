#include "platform/DockerSocket.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"

namespace quarn::docker_socket {
namespace {

using Json = nlohmann::json;

constexpr std::string_view unixScheme = "unix://";

// The JSON object in `file`; absent when it is missing, too large or not an object.
std::optional<Json> readObject(const std::filesystem::path& file) {
    const auto text = fs::readRegularFile(file, maxSettingsBytes);
    if (!text) return std::nullopt;
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// How the command names its engine: a socket, or an address it reaches
// some other way.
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

// The name of the current context; "default" stands for the system's engine.
std::optional<std::string> currentContext(const Settings& settings) {
    if (settings.context && !settings.context->empty()) return settings.context;
    const auto config = settings.configFolder / "config.json";
    std::error_code error;
    if (!std::filesystem::exists(config, error)) return "default";
    const auto object = readObject(config);
    if (!object) return std::nullopt;  // the command may read it otherwise
    const auto name = stringAt(*object, "currentContext");
    return name && !name->empty() ? *name : "default";
}

// The engine address of the context `name`, from its meta.json (the folder
// is named by a digest of the name, so the files are matched by "Name").
std::optional<std::string> contextHost(const Settings& settings, const std::string& name) {
    std::error_code error;
    std::filesystem::directory_iterator folders(settings.configFolder / "contexts" / "meta", error);
    if (error) return std::nullopt;
    int looked = 0;
    for (const auto& folder : folders) {
        if (++looked > maxContexts) break;
        const auto meta = readObject(folder.path() / "meta.json");
        if (!meta || stringAt(*meta, "Name") != name) continue;
        const auto endpoints = meta->find("Endpoints");
        if (endpoints == meta->end() || !endpoints->is_object()) return std::nullopt;
        const auto docker = endpoints->find("docker");
        if (docker == endpoints->end() || !docker->is_object()) return std::nullopt;
        return stringAt(*docker, "Host");
    }
    return std::nullopt;
}

Host currentHost(const Settings& settings) {
    if (settings.host && !settings.host->empty()) return hostOf(*settings.host);
    const auto context = currentContext(settings);
    if (!context) return {std::nullopt, true};
    if (*context == "default") return {settings.root / "var" / "run" / "docker.sock", false};
    const auto host = contextHost(settings, *context);
    if (!host) return {std::nullopt, true};
    return hostOf(*host);
}

}  // namespace

Endpoints endpoints(const Settings& settings) {
    Endpoints out;
    const Host current = currentHost(settings);
    out.elsewhere = current.elsewhere;
    const auto add = [&out](std::filesystem::path socket) {
        if (std::find(out.sockets.begin(), out.sockets.end(), socket) == out.sockets.end()) {
            out.sockets.push_back(std::move(socket));
        }
    };
    if (current.socket) add(*current.socket);
    add(settings.root / "var" / "run" / "docker.sock");
    if (settings.runtimeFolder && !settings.runtimeFolder->empty()) add(*settings.runtimeFolder / "docker.sock");
    if (!settings.home.empty()) add(settings.home / ".docker" / "desktop" / "docker.sock");
    return out;
}

bool mayAnswer(const Endpoints& endpoints) {
    if (endpoints.elsewhere) return true;
    return std::any_of(endpoints.sockets.begin(), endpoints.sockets.end(), accepts);
}

}  // namespace quarn::docker_socket
