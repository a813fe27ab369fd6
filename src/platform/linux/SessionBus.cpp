#include "platform/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildEnvironment.h"
#include "platform/linux/EnvironmentVariable.h"

namespace quarn::session_bus {

bool findable(const std::optional<std::string>& address, const std::optional<std::string>& runtimeDir,
              uint32_t uid) {
    if (address && !address->empty()) return true;
    if (!runtimeDir || runtimeDir->empty()) return false;
    // libdbus takes the socket only when it is one, and the user's own.
    struct stat status {};
    const std::string socket = *runtimeDir + "/bus";
    if (::stat(socket.c_str(), &status) != 0) return false;
    return S_ISSOCK(status.st_mode) && status.st_uid == uid;
}

bool keepFromStartingOne() {
    const auto address = environment::variable("DBUS_SESSION_BUS_ADDRESS");
    if (findable(address, environment::variable("XDG_RUNTIME_DIR"), ::getuid())) return true;
    // The programs the app starts get the environment it was started with:
    // what they do without a bus is theirs to decide.
    child_environment::setForThisProcessOnly("DBUS_SESSION_BUS_ADDRESS", noBusAddress);
    return false;
}

}  // namespace quarn::session_bus
