/*
 * Tests the session-bus lookup. session_bus::findable decides from an address value, a runtime
 * folder and a uid whether a bus can be reached. session_bus::keepFromStartingOne applies that
 * decision to this process's environment. BoundSocket binds a Unix socket so a temporary folder
 * holds something shaped like a bus daemon's socket. The first test runs findable over a table of
 * cases, and the second sets or clears DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR in scoped
 * blocks and checks both the return value and the address left behind.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/SessionBus.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::ScopedVariable;
using test::TempDir;

// A listening socket at `path`, as a bus daemon leaves one; closed at the end.
class BoundSocket {
public:
    // The socket is made in the initializer, and bound_ is true only if both socket() and bind()
    // succeed. strncpy copies at most one byte less than sun_path holds into a zeroed address, so
    // an over-long path is cut short but still ends in a zero byte.
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copies are deleted so that two objects never close the same descriptor.
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST(SessionBusTest, FindsABusOnlyWhereLibdbusWouldWithoutStartingOne) {
    TempDir withSocket;
    BoundSocket socket((withSocket / "bus").string());
    ASSERT_TRUE(socket.bound());
    TempDir withFile;
    std::ofstream(withFile / "bus") << "not a socket";
    TempDir empty;
    // The socket bound above belongs to this uid, so the case that passes me + 1 sees a socket
    // owned by someone else.
    const uint32_t me = ::getuid();

    struct Case {
        const char* what;
        std::optional<std::string> address;
        std::optional<std::string> runtimeDir;
        uint32_t uid;
        bool findable;
    };
    // Taken together, a non-empty address is findable whatever the folder holds, and an empty
    // address counts as none, falling back to the folder. The folder only counts when it holds a
    // socket named bus and the given uid owns it.
    const Case cases[] = {
        {"an address", "unix:path=/run/user/1000/bus", std::nullopt, me, true},
        {"an address whatever the runtime folder holds", "unix:path=/tmp/x", empty.path().string(), me, true},
        {"the runtime folder's socket", std::nullopt, withSocket.path().string(), me, true},
        {"an empty address falls back to the socket", "", withSocket.path().string(), me, true},
        {"another user's socket", std::nullopt, withSocket.path().string(), me + 1, false},
        {"a file named bus", std::nullopt, withFile.path().string(), me, false},
        {"a runtime folder without a bus", std::nullopt, empty.path().string(), me, false},
        {"no runtime folder (su -, a plain X server)", std::nullopt, std::nullopt, me, false},
        {"an empty runtime folder name", std::nullopt, "", me, false},
        {"an empty address and nothing else", "", std::nullopt, me, false},
    };
    for (const auto& c : cases) {
        // c.what names the failing case in the output.
        EXPECT_EQ(session_bus::findable(c.address, c.runtimeDir, c.uid), c.findable) << c.what;
    }
}

// Without a bus to find, the process points its own address at none, so the
// first use of the session bus fails at once instead of starting a private
// bus that outlives the app.
TEST(SessionBusTest, ConnectsToNoneWhereNoBusCanBeFound) {
    TempDir empty;
    {
        // Passing nullptr unsets the variable for the block, so neither an address nor a runtime
        // folder is available.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
        // With nothing to find, the call returns false and writes noBusAddress into the address
        // variable.
        EXPECT_FALSE(session_bus::keepFromStartingOne());
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), session_bus::noBusAddress);
    }
    {
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedVariable runtime("XDG_RUNTIME_DIR", empty.path().c_str());
        EXPECT_FALSE(session_bus::keepFromStartingOne());
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), session_bus::noBusAddress);
    }
    // A bus that can be found is left to be found.
    {
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        // An address that is already set is findable, so it is returned as true and left exactly
        // as it was.
        EXPECT_TRUE(session_bus::keepFromStartingOne());
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");
    }
    {
        TempDir runtimeDir;
        BoundSocket socket((runtimeDir / "bus").string());
        ASSERT_TRUE(socket.bound());
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedVariable runtime("XDG_RUNTIME_DIR", runtimeDir.path().c_str());
        EXPECT_TRUE(session_bus::keepFromStartingOne());
        // Here a bus is found through the runtime folder's socket, so the address variable stays
        // unset instead of being filled in.
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    }
}

}  // namespace
}  // namespace quarn
