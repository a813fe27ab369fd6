// Whether the Docker command could reach an engine, told without starting
// it. The command takes its engine from $DOCKER_HOST, else from its current
// context ($DOCKER_CONTEXT, else "currentContext" of config.json in
// $DOCKER_CONFIG or ~/.docker, else the default one, /var/run/docker.sock);
// a named context keeps its endpoint in contexts/meta/<SHA-256 of its
// name>/meta.json beside config.json. An engine on this machine listens on
// a Unix socket, and a socket that takes no connection (missing, refused,
// not this user's to use) has no engine behind it the command could reach.
// Only the current context's socket is tried: a connection to another one
// may start an engine the command would not have reached (a system engine
// that systemd starts on its socket's first connection). An engine the
// command reaches over TCP takes a connection too; one over SSH is left to
// the command, and a host the command could not use has no engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::docker_socket {

// What the command reads to choose its engine.
struct Settings {
    std::optional<std::string> host;                     // $DOCKER_HOST
    std::optional<std::string> context;                  // $DOCKER_CONTEXT
    std::filesystem::path configFolder;                  // $DOCKER_CONFIG, else ~/.docker
    std::optional<std::filesystem::path> runtimeFolder;  // $XDG_RUNTIME_DIR
    std::filesystem::path home;                          // the user's home folder
    std::filesystem::path root = "/";                    // where /var/run lies

    // This process's variables, with `home` as the home folder.
    static Settings fromEnvironment(const std::filesystem::path& home);
};

// An engine's TCP address.
struct TcpAddress {
    std::string host;  // a name or an address (an IPv6 one without its brackets)
    uint16_t port = 0;

    friend bool operator==(const TcpAddress&, const TcpAddress&) = default;
};

// Where an engine could listen.
struct Endpoints {
    // The current context's socket, when it has one. Where the settings
    // cannot be read here (a file too large, not a regular file, not JSON),
    // the usual places of an engine stand in for it: the system's
    // (/var/run/docker.sock), a rootless engine's
    // ($XDG_RUNTIME_DIR/docker.sock) and Docker Desktop's
    // (~/.docker/desktop/docker.sock), each once. None for a context that
    // does not exist: the command fails there too.
    std::vector<std::filesystem::path> sockets;
    // The command reaches its engine some way not tried here: an SSH host,
    // a TCP host without its port (the command's default port).
    bool elsewhere = false;
    // The engine's TCP address, from "tcp://host:port" ("[v6]:port"; a
    // user before "@" and a path after the port are not part of it).
    std::optional<TcpAddress> tcp = std::nullopt;
};

// The largest config.json and meta.json read.
inline constexpr uint64_t maxSettingsBytes = 1 << 20;

// The endpoints of `settings`; reads config.json and the current context's
// meta.json (regular files of at most maxSettingsBytes, opened without
// waiting), nothing else. The context's name reaches the file system only
// as its digest. A host is read as "unix://<path>" ("unix://" alone: the
// system's socket), "tcp://..." or "ssh://..."; any other (no scheme, a
// scheme the command has no engine on here, a port that is no number of
// 1 to 65535) gives no endpoint at all.
Endpoints endpoints(const Settings& settings);

// Whether the Unix socket at `path` takes a connection now. The connection
// is closed at once without a byte sent; a socket whose queue is full
// counts as taking one. A path too long for a socket address counts too,
// since it cannot be tried.
bool accepts(const std::filesystem::path& path);

// Whether `address` takes a TCP connection before `bound` has passed: its
// name is resolved, and each of its addresses tried, without the caller
// waiting longer than that; the connection is closed at once, nothing sent.
// Where it cannot be tried at all (no socket to try with), it counts too.
bool acceptsTcp(const TcpAddress& address, std::chrono::milliseconds bound);

// Whether an engine could answer the command: a socket of `endpoints`
// takes a connection, its TCP address does within `tcpBound`, or the
// engine may be elsewhere.
bool mayAnswer(const Endpoints& endpoints, std::chrono::milliseconds tcpBound);

}  // namespace quarn::docker_socket
