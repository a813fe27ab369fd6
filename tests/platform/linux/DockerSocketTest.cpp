#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/DockerSocket.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// A Unix socket at `path`, bound and listening as an engine's is, or bound
// only (a socket file nobody listens on, as a killed engine leaves it).
class EngineSocket {
public:
    EngineSocket(const fs::path& path, bool listening) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ready_ = fd_ >= 0 && path.native().size() < sizeof(address.sun_path) &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                 (!listening || ::listen(fd_, 4) == 0);
    }
    ~EngineSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    EngineSocket(const EngineSocket&) = delete;
    EngineSocket& operator=(const EngineSocket&) = delete;
    bool ready() const { return ready_; }
    // Whether a connection came since the last look (each counts once).
    bool connected() {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_;
    bool ready_ = false;
};

// A TCP socket on the loopback address at a port of the system's choosing,
// listening or bound only (nobody takes a connection there).
class LoopbackEngine {
public:
    explicit LoopbackEngine(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ready_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 (!listening || ::listen(fd_, 4) == 0) &&
                 ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackEngine() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackEngine(const LoopbackEngine&) = delete;
    LoopbackEngine& operator=(const LoopbackEngine&) = delete;
    bool ready() const { return ready_; }
    docker_socket::TcpAddress address() const { return {"127.0.0.1", port_}; }

private:
    int fd_;
    bool ready_ = false;
    uint16_t port_ = 0;
};

// As long as a run of the command has; nothing here waits for it.
constexpr std::chrono::milliseconds tcpBound{4000};

std::string meta(const std::string& name, const std::string& host) {
    return R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" + host +
           R"(","SkipTLSVerify":false}}})";
}

// The command keeps a context's settings under the SHA-256 of its name.
const std::string desktopLinux = "fe9c6bd7a66301f49ca9b6a70b217107cd1284598bfc254700c989b916da791e";
const std::string remote = "b71199ebd070b36beab7317920c2c2f1d777df8d05e5527d8458fda57cb17a7a";
const std::string rootless = "12b961af5feb3e9d39f93b2cefb9a1a944f18d02cca0cac2f04f5a982240605f";
const std::string broken = "f526795c95399cea27c055c842c3d6ab018ed0fa4f66f701c28ab22dec28237b";

// The command's choice of engine, as its variables, config.json and the
// current context's meta.json give it, and only that: a connection to any
// other socket may start an engine the command would not reach. Where the
// settings cannot be read here (too large, a FIFO, not JSON) the usual
// sockets stand in for them, and nothing waits.
TEST(DockerSocketTest, EndpointsFollowTheCommandsChoiceOfEngine) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path config = home / ".docker";
    const fs::path runtime = dir / "run-user";
    const fs::path system = dir / "root" / "var" / "run" / "docker.sock";
    const fs::path desktop = home / ".docker" / "desktop" / "docker.sock";
    const fs::path rootlessSocket = runtime / "docker.sock";
    const auto base = [&] {
        docker_socket::Settings settings;
        settings.configFolder = config;
        settings.runtimeFolder = runtime;
        settings.home = home;
        settings.root = dir / "root";
        return settings;
    };
    const fs::path contexts = config / "contexts" / "meta";
    writeFile(contexts / desktopLinux / "meta.json", meta("desktop-linux", "unix://" + desktop.string()));
    writeFile(contexts / remote / "meta.json", meta("remote", "tcp://10.0.0.5:2376"));
    writeFile(contexts / rootless / "meta.json", meta("rootless", "unix://" + (dir / "own.sock").string()));
    writeFile(contexts / broken / "meta.json", R"({"Name":"broken","Endpoints":)");
    // Where a name that climbs out of the folder would lead.
    writeFile(config / "escape" / "meta.json", meta("../../escape", "unix://" + (dir / "escape.sock").string()));
    writeFile(dir / "other" / "config.json", R"({"currentContext":"remote"})");
    writeFile(dir / "other" / "contexts" / "meta" / remote / "meta.json",
              meta("remote", "unix://" + (dir / "other.sock").string()));
    writeFile(dir / "broken" / "config.json", R"({"currentContext":)");
    writeFile(dir / "default" / "config.json", R"({"auths":{},"currentContext":"default"})");
    writeFile(dir / "large" / "config.json",
              R"({"currentContext":"desktop-linux","pad":")" + std::string(docker_socket::maxSettingsBytes, 'a') +
                  "\"}");
    fs::create_directories(dir / "fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo" / "config.json").c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::optional<std::string> host;
        std::optional<std::string> context;
        std::optional<std::string> currentContext;  // written to config.json; absent: no config.json
        std::optional<fs::path> configFolder;
        std::optional<fs::path> socket;             // the context's own socket
        bool elsewhere = false;
        bool unread = false;                        // the settings cannot be read: the usual sockets
        std::optional<docker_socket::TcpAddress> tcp = std::nullopt;
    };
    using Tcp = docker_socket::TcpAddress;
    const std::vector<Case> cases{
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, system},
        {"config.json without a context", std::nullopt, std::nullopt, "", std::nullopt, system},
        {"the default context", std::nullopt, std::nullopt, std::nullopt, dir / "default", system},
        {"DOCKER_HOST names a socket", "unix:///srv/d.sock", "remote", "remote", std::nullopt, "/srv/d.sock"},
        {"DOCKER_HOST over TCP", "tcp://10.0.0.5:2375", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
         false, Tcp{"10.0.0.5", 2375}},
        {"DOCKER_HOST over TCP between blanks", " tcp://127.0.0.1:1 ", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, Tcp{"127.0.0.1", 1}},
        {"DOCKER_HOST over TCP to IPv6, a user and a path", "tcp://me@[::1]:2376/v1", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, false, false, Tcp{"::1", 2376}},
        {"DOCKER_HOST over TCP to a name", "tcp://build.lan:2375", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, false, false, Tcp{"build.lan", 2375}},
        {"DOCKER_HOST over TCP without a port: the command's default", "tcp://build.lan", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, true},
        {"DOCKER_HOST over SSH", "ssh://me@build", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"unix:// alone is the system's socket", "unix://", "remote", std::nullopt, std::nullopt, system},
        {"DOCKER_HOST that is no address", "garbage", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a socket path that is another address", "unix://tcp://127.0.0.1:1", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {"a TCP port that is a name", "tcp://127.0.0.1:docker", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"a TCP port out of range", "tcp://127.0.0.1:65536", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a TCP port of 0", "tcp://127.0.0.1:0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"IPv6 without brackets", "tcp://::1:2375", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a named pipe, which Linux has no engine on", "npipe:////./pipe/docker_engine", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
        {"an empty DOCKER_HOST is not set", "", std::nullopt, std::nullopt, std::nullopt, system},
        {"a DOCKER_HOST of blanks is not set", " \t", std::nullopt, std::nullopt, std::nullopt, system},
        {"Docker Desktop's context", std::nullopt, std::nullopt, "desktop-linux", std::nullopt, desktop},
        {"DOCKER_CONTEXT over config.json", std::nullopt, "rootless", "desktop-linux", std::nullopt, dir / "own.sock"},
        {"a context over TCP", std::nullopt, "remote", std::nullopt, std::nullopt, std::nullopt, false, false,
         Tcp{"10.0.0.5", 2376}},
        {"a context that does not exist", std::nullopt, "gone", std::nullopt, std::nullopt, std::nullopt},
        {"a context name that climbs out of the folder", std::nullopt, "../../escape", std::nullopt, std::nullopt,
         std::nullopt},
        {"DOCKER_CONFIG's config.json and contexts", std::nullopt, std::nullopt, std::nullopt, dir / "other",
         dir / "other.sock"},
        {"a config.json that does not parse", std::nullopt, std::nullopt, std::nullopt, dir / "broken", std::nullopt,
         false, true},
        {"a config.json over the bound", std::nullopt, std::nullopt, std::nullopt, dir / "large", std::nullopt, false,
         true},
        {"a config.json that is a FIFO", std::nullopt, std::nullopt, std::nullopt, dir / "fifo", std::nullopt, false,
         true},
        {"a context's meta.json that does not parse", std::nullopt, "broken", std::nullopt, std::nullopt, std::nullopt,
         false, true},
    };
    for (const auto& c : cases) {
        fs::remove(config / "config.json");
        if (c.currentContext) writeFile(config / "config.json", R"({"currentContext":")" + *c.currentContext + "\"}");
        auto settings = base();
        settings.host = c.host;
        settings.context = c.context;
        if (c.configFolder) settings.configFolder = *c.configFolder;
        const auto found = docker_socket::endpoints(settings);
        EXPECT_EQ(found.elsewhere, c.elsewhere) << c.what;
        EXPECT_EQ(found.tcp, c.tcp) << c.what;
        std::vector<fs::path> expected;
        if (c.socket) expected.push_back(*c.socket);
        if (c.unread) expected = {system, rootlessSocket, desktop};
        EXPECT_EQ(found.sockets, expected) << c.what;
    }
}

// Only a socket that takes a connection has an engine behind it; a missing
// one, a plain file and a socket nobody listens on (a killed engine's) have
// none, and nothing is started to find out. The same for a TCP address.
TEST(DockerSocketTest, AnEngineMayAnswerOnlyWhereASocketTakesAConnection) {
    TempDir dir;
    EngineSocket listening(dir / "up.sock", true);
    EngineSocket stale(dir / "stale.sock", false);
    LoopbackEngine tcpEngine(true);
    LoopbackEngine tcpStale(false);
    ASSERT_TRUE(listening.ready());
    ASSERT_TRUE(stale.ready());
    ASSERT_TRUE(tcpEngine.ready());
    ASSERT_TRUE(tcpStale.ready());
    writeFile(dir / "file.sock", "not a socket");

    EXPECT_TRUE(docker_socket::accepts(dir / "up.sock"));
    EXPECT_FALSE(docker_socket::accepts(dir / "stale.sock"));
    EXPECT_FALSE(docker_socket::accepts(dir / "file.sock"));
    EXPECT_FALSE(docker_socket::accepts(dir / "missing.sock"));
    EXPECT_FALSE(docker_socket::accepts(dir / "file.sock" / "below"));

    struct Case {
        const char* what;
        docker_socket::Endpoints endpoints;
        bool mayAnswer;
    };
    const std::vector<Case> cases{
        {"no socket takes a connection", {{dir / "missing.sock", dir / "stale.sock", dir / "file.sock"}, false}, false},
        {"the last one does", {{dir / "missing.sock", dir / "stale.sock", dir / "up.sock"}, false}, true},
        {"an engine elsewhere", {{dir / "missing.sock"}, true}, true},
        {"nothing to try", {{}, false}, false},
        {"a TCP engine", {{}, false, tcpEngine.address()}, true},
        {"a TCP port nobody listens on", {{}, false, tcpStale.address()}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(docker_socket::mayAnswer(c.endpoints, tcpBound), c.mayAnswer) << c.what;
}

// Where the user's context is Docker Desktop's and its engine is stopped,
// the system engine's socket gets no connection (systemd would start that
// engine on it), and no engine could answer the command; with the default
// context, that socket is the one tried.
TEST(DockerSocketTest, OnlyTheCurrentContextsSocketIsTried) {
    TempDir dir;
    fs::create_directories(dir / "root" / "var" / "run");
    fs::create_directories(dir / "run-user");
    EngineSocket systemEngine(dir / "root" / "var" / "run" / "docker.sock", true);
    EngineSocket rootlessEngine(dir / "run-user" / "docker.sock", true);
    ASSERT_TRUE(systemEngine.ready());
    ASSERT_TRUE(rootlessEngine.ready());
    const fs::path config = dir / "home" / ".docker";
    writeFile(config / "contexts" / "meta" / desktopLinux / "meta.json",
              meta("desktop-linux", "unix://" + (dir / "home" / ".docker" / "desktop" / "docker.sock").string()));
    struct Case {
        const char* context;
        bool mayAnswer;
        bool systemTried;
    };
    const Case cases[] = {{"desktop-linux", false, false}, {"default", true, true}};
    for (const auto& c : cases) {
        docker_socket::Settings settings;
        settings.context = c.context;
        settings.configFolder = config;
        settings.runtimeFolder = dir / "run-user";
        settings.home = dir / "home";
        settings.root = dir / "root";
        EXPECT_EQ(docker_socket::mayAnswer(docker_socket::endpoints(settings), tcpBound), c.mayAnswer) << c.context;
        EXPECT_EQ(systemEngine.connected(), c.systemTried) << c.context;
        EXPECT_FALSE(rootlessEngine.connected()) << c.context;
    }
}

}  // namespace
}  // namespace quarn
