// A collector that exists only in memory: a status to report, a program
// path to find, and counts of what was asked of it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/CollectorControl.h"

namespace quarn {

class FakeCollectorControl final : public CollectorControl {
public:
    std::optional<std::filesystem::path> agentBinaryPath() const override { return binaryPath; }
    AgentInstaller::Status status() const override {
        ++statusReads;
        return currentStatus;
    }
    std::optional<int32_t> runningPID() const override { return currentStatus.pid; }
    void ensureCurrent(const std::string& agentPath) const override { ensured.push_back(agentPath); }
    void install(const std::string& agentPath) const override {
        installs.push_back(agentPath);
        if (installFailure) throw std::runtime_error(*installFailure);
        currentStatus.installed = true;
        currentStatus.running = startsRunning;
        if (startsRunning) currentStatus.pid = 4500;
    }
    void uninstall() const override {
        ++uninstalls;
        currentStatus.installed = false;
        currentStatus.running = false;
        currentStatus.pid.reset();
    }
    void removeLegacyAgentIfNeeded() const override { ++legacyRemovals; }

    std::optional<std::filesystem::path> binaryPath;  // where the collector's program is; absent: none
    mutable AgentInstaller::Status currentStatus;     // what status() reports
    std::optional<std::string> installFailure;        // install() throws this text when set
    bool startsRunning = true;                        // install() leaves a running collector

    mutable int statusReads = 0;
    mutable std::vector<std::string> ensured;   // ensureCurrent() paths
    mutable std::vector<std::string> installs;  // install() paths
    mutable int uninstalls = 0;
    mutable int legacyRemovals = 0;
};

}  // namespace quarn
