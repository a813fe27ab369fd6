/*
 * Normalises one set of raw readings: arguments keep their order, while file paths lose empty
 * entries and are sorted before std::unique, which only merges neighbours.
 */
#include "app/present/process/ProcessFacts.h"

#include <algorithm>

namespace quarn {

ProcessFacts ProcessFacts::make(std::vector<std::string> arguments, std::optional<std::string> cwd,
                                std::vector<std::string> openFiles, std::optional<int32_t> threads) {
    ProcessFacts facts;
    facts.arguments = std::move(arguments);
    if (cwd && !cwd->empty()) facts.cwd = std::move(cwd);
    std::erase(openFiles, std::string());
    std::sort(openFiles.begin(), openFiles.end());
    openFiles.erase(std::unique(openFiles.begin(), openFiles.end()), openFiles.end());
    facts.files = std::move(openFiles);
    facts.threads = threads.value_or(0);
    return facts;
}

}  // namespace quarn
