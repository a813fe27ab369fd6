#include "platform/DockerSocket.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "platform/Sha256.h"
#include "platform/TextUtil.h"

namespace quarn::docker_socket {
namespace {

using Json = nlohmann::json;

constexpr std::string_view unixScheme = "unix://";
constexpr std::string_view tcpScheme = "tcp://";
constexpr std::string_view sshScheme = "ssh://";
constexpr std::string_view anyScheme = "://";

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

// How the command reaches its engine: a socket, a TCP address, some way
// not tried here, or none (its context does not exist, its host is not one
// the command could use).
struct Host {
    std::optional<std::filesystem::path> socket;
    bool elsewhere = false;
    std::optional<TcpAddress> tcp;

    static Host at(std::filesystem::path socket) {
        Host host;
        host.socket = std::move(socket);
        return host;
    }
    static Host over(TcpAddress address) {
        Host host;
        host.tcp = std::move(address);
        return host;
    }
    static Host reachedElsewhere() {
        Host host;
        host.elsewhere = true;
        return host;
    }
};

std::filesystem::path systemSocket(const Settings& settings) { return settings.root / "var" / "run" / "docker.sock"; }

std::optional<uint16_t> portNumber(std::string_view digits) {
    const auto port = text::parseInt32(digits);
    if (!port || *port < 1 || *port > 65535 || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    return static_cast<uint16_t>(*port);
}

// "tcp://" taken off: "[user@]host:port[/path]", the host an IPv6 address
// in brackets or anything without a colon.
Host tcpHost(std::string_view rest) {
    if (rest.find(anyScheme) != std::string_view::npos) return {};
    rest = rest.substr(0, rest.find('/'));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host = rest;
    std::string_view port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return {};
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return {};
        port = after.empty() ? after : after.substr(1);
    } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.find(':') != std::string_view::npos) return {};
    }
    // Without a host or a port the command takes its own defaults.
    if (host.empty() || port.empty()) return Host::reachedElsewhere();
    const auto number = portNumber(port);
    if (!number) return {};
    return Host::over(TcpAddress{std::string(host), *number});
}

Host hostOf(std::string_view address, const Settings& settings) {
    address = text::trim(address);
    if (address.starts_with(unixScheme)) {
        const std::string_view path = address.substr(unixScheme.size());
        if (path.find(anyScheme) != std::string_view::npos) return {};
        return Host::at(path.empty() ? systemSocket(settings) : std::filesystem::path(path));
    }
    if (address.starts_with(tcpScheme)) return tcpHost(address.substr(tcpScheme.size()));
    if (address.starts_with(sshScheme)) return Host::reachedElsewhere();
    return {};
}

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
    // The command reads a DOCKER_HOST of blanks as none.
    if (settings.host && !text::trim(*settings.host).empty()) return hostOf(*settings.host, settings);
    const auto context = currentContext(settings);
    if (!context) return std::nullopt;
    if (*context == "default") return Host::at(systemSocket(settings));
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
    return hostOf(*host, settings);
}

}  // namespace

Endpoints endpoints(const Settings& settings) {
    Endpoints out;
    if (const auto current = currentHost(settings)) {
        out.elsewhere = current->elsewhere;
        out.tcp = current->tcp;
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

bool mayAnswer(const Endpoints& endpoints, std::chrono::milliseconds tcpBound) {
    if (endpoints.elsewhere) return true;
    if (endpoints.tcp && acceptsTcp(*endpoints.tcp, tcpBound)) return true;
    return std::any_of(endpoints.sockets.begin(), endpoints.sockets.end(), accepts);
}

}  // namespace quarn::docker_socket
