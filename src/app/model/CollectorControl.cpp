/*
 * Gives the real collector control the agent program's location as Paths reports it.
 */
#include "app/model/CollectorControl.h"

#include "kit/support/Paths.h"

namespace quarn {

std::optional<std::filesystem::path> InstallerCollectorControl::agentBinaryPath() const {
    return Paths::agentBinaryPath();
}

}  // namespace quarn
