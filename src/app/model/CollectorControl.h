// The collector agent as the model drives it: find its program, install,
// upgrade, remove, read its state, clear away the earlier product's job.
// Every call blocks (launchctl, files), so the model makes them only from
// its history, action and utility executors, never from the GUI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/AgentInstaller.h"
#pragma pop_macro("signals")

namespace quarn {

class CollectorControl {
public:
    virtual ~CollectorControl() = default;

    // The collector's program beside the app's; absent when there is none.
    virtual std::optional<std::filesystem::path> agentBinaryPath() const = 0;
    // Never fails.
    virtual AgentInstaller::Status status() const = 0;
    // The running collector's PID (agent.pid, answering); never fails.
    virtual std::optional<int32_t> runningPID() const { return status().pid; }
    // Reinstalls when the app's build changed; never fails.
    virtual void ensureCurrent(const std::string& agentPath) const = 0;
    // Throws the installer's error.
    virtual void install(const std::string& agentPath) const = 0;
    // Every failure ignored.
    virtual void uninstall() const = 0;
    // Never fails.
    virtual void removeLegacyAgentIfNeeded() const = 0;
};

// The real one, over AgentInstaller and Paths.
class InstallerCollectorControl final : public CollectorControl {
public:
    InstallerCollectorControl() = default;
    explicit InstallerCollectorControl(AgentInstaller installer) : installer_(std::move(installer)) {}

    std::optional<std::filesystem::path> agentBinaryPath() const override;
    AgentInstaller::Status status() const override { return installer_.status(); }
    void ensureCurrent(const std::string& agentPath) const override { installer_.ensureCurrent(agentPath); }
    void install(const std::string& agentPath) const override { installer_.install(agentPath); }
    void uninstall() const override { installer_.uninstall(); }
    void removeLegacyAgentIfNeeded() const override { installer_.removeLegacyAgentIfNeeded(); }

private:
    AgentInstaller installer_;
};

}  // namespace quarn
