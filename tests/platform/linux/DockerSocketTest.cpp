#include <gtest/gtest.h>

#include <sys/socket.h>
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

private:
    int fd_;
    bool ready_ = false;
};

std::string meta(const std::string& name, const std::string& host) {
    return R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" + host +
           R"(","SkipTLSVerify":false}}})";
}

// The command's choice of engine, as its variables, config.json and the
// contexts' meta.json files give it; the usual sockets always follow.
TEST(DockerSocketTest, EndpointsFollowTheCommandsChoiceOfEngine) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path config = home / ".docker";
    const fs::path runtime = dir / "run-user";
    const fs::path system = dir / "root" / "var" / "run" / "docker.sock";
    const fs::path desktop = home / ".docker" / "desktop" / "docker.sock";
    const fs::path rootless = runtime / "docker.sock";
    const auto base = [&] {
        docker_socket::Settings settings;
        settings.configFolder = config;
        settings.runtimeFolder = runtime;
        settings.home = home;
        settings.root = dir / "root";
        return settings;
    };
    // Context folders are named by a digest of the name; only "Name" counts.
    writeFile(config / "contexts" / "meta" / "1f2e" / "meta.json",
              meta("desktop-linux", "unix://" + desktop.string()));
    writeFile(config / "contexts" / "meta" / "a0b1" / "meta.json", meta("remote", "tcp://10.0.0.5:2376"));
    writeFile(config / "contexts" / "meta" / "c3d4" / "meta.json",
              meta("rootless", "unix://" + (dir / "own.sock").string()));
    writeFile(dir / "other" / "config.json", R"({"currentContext":"remote"})");
    writeFile(dir / "other" / "contexts" / "meta" / "e5f6" / "meta.json",
              meta("remote", "unix://" + (dir / "other.sock").string()));
    writeFile(dir / "broken" / "config.json", R"({"currentContext":)");
    writeFile(dir / "default" / "config.json", R"({"auths":{},"currentContext":"default"})");

    struct Case {
        const char* what;
        std::optional<std::string> host;
        std::optional<std::string> context;
        std::optional<std::string> currentContext;  // written to config.json; absent: no config.json
        std::optional<fs::path> configFolder;
        std::optional<fs::path> first;              // the context's own socket
        bool elsewhere;
    };
    const std::vector<Case> cases{
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, system, false},
        {"config.json without a context", std::nullopt, std::nullopt, "", std::nullopt, system, false},
        {"the default context", std::nullopt, std::nullopt, std::nullopt, dir / "default", system, false},
        {"DOCKER_HOST names a socket", "unix:///srv/d.sock", "remote", "remote", std::nullopt, "/srv/d.sock", false},
        {"DOCKER_HOST over TCP", "tcp://10.0.0.5:2375", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"DOCKER_HOST over SSH", "ssh://me@build", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"an empty DOCKER_HOST is not set", "", std::nullopt, std::nullopt, std::nullopt, system, false},
        {"Docker Desktop's context", std::nullopt, std::nullopt, "desktop-linux", std::nullopt, desktop, false},
        {"DOCKER_CONTEXT over config.json", std::nullopt, "rootless", "desktop-linux", std::nullopt, dir / "own.sock",
         false},
        {"a context over TCP", std::nullopt, "remote", std::nullopt, std::nullopt, std::nullopt, true},
        {"a context without its meta.json", std::nullopt, "gone", std::nullopt, std::nullopt, std::nullopt, true},
        {"DOCKER_CONFIG's config.json and contexts", std::nullopt, std::nullopt, std::nullopt, dir / "other",
         dir / "other.sock", false},
        {"a config.json that does not parse", std::nullopt, std::nullopt, std::nullopt, dir / "broken", std::nullopt,
         true},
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
        std::vector<fs::path> expected;
        if (c.first) expected.push_back(*c.first);
        for (const auto& usual : {system, rootless, desktop}) {
            if (std::find(expected.begin(), expected.end(), usual) == expected.end()) expected.push_back(usual);
        }
        EXPECT_EQ(found.sockets, expected) << c.what;
    }
}

// Only a socket that takes a connection has an engine behind it; a missing
// one, a plain file and a socket nobody listens on (a killed engine's) have
// none, and nothing is started to find out.
TEST(DockerSocketTest, AnEngineMayAnswerOnlyWhereASocketTakesAConnection) {
    TempDir dir;
    EngineSocket listening(dir / "up.sock", true);
    EngineSocket stale(dir / "stale.sock", false);
    ASSERT_TRUE(listening.ready());
    ASSERT_TRUE(stale.ready());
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
    };
    for (const auto& c : cases) EXPECT_EQ(docker_socket::mayAnswer(c.endpoints), c.mayAnswer) << c.what;
}

}  // namespace
}  // namespace quarn
