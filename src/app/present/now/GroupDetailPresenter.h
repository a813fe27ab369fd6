// The app group inspector's contents: header, chips, the built-in fact, the
// bundle path, the evidence lines and the process rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/ChipContent.h"
#include "app/present/process/ManageCheck.h"
#include "app/present/now/ProcessRowPresenter.h"
#include "kit/analysis/AppGroup.h"

namespace quarn {

struct GroupInspectorTexts {
    std::string name;                        // the group's name as it stands
    Attribution::Kind kind = Attribution::Kind::unknown;  // for the badge
    bool showQuitButton = false;             // two or more quit targets (none in a system group)
    std::string quitText;                    // "Quit app"
    std::string quitHelp;                    // "Stop all %d processes of this app (helpers included)"
    std::vector<ChipContent> chips;          // Memory, CPU, Processes, Longest running
    std::optional<std::string> fact;         // the first process's built-in fact, summary only
    std::optional<std::string> bundlePath;   // as it stands
    std::vector<std::string> evidence;       // at most the first 6 distinct lines
    std::string processesHeading;            // "Processes (%d)"
    std::vector<ProcessRowTexts> rows;       // one per process, group order
};

class GroupDetailPresenter {
public:
    // Evidence lines shown at most.
    static constexpr std::size_t evidenceLimit = 6;
    // A group above this many bytes gets an orange memory chip (2 GiB).
    static constexpr int64_t memoryWarningBytes = 2'147'483'648;

    // `now` in Unix seconds.
    // `collectorPid` is never counted among the quit targets.
    static GroupInspectorTexts texts(const AppGroup& group, double now, const ManageCheck& canManage,
                                     std::optional<int32_t> collectorPid = std::nullopt);
    static Tint memoryTint(int64_t bytes);
};

}  // namespace quarn
