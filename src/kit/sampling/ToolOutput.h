// Running ps and top and reading the text they print.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandRunner.h"

namespace quarn::tool_output {

// A run that takes longer is ended and counts as failed, so a hanging tool
// cannot stop sampling for ever.
inline constexpr double timeoutSeconds = 30;

// The run of a reader's tool: its standard error goes to the null device.
CommandRequest request(std::string program, std::vector<std::string> arguments);

// The output of a run that started, finished within its time-out and
// printed UTF-8; absent for any other run.
std::optional<std::string_view> usableOutput(const CommandResult& result);

// Up to `N` fields of `line` split at " ", empty fields dropped (so runs of
// blanks separate fields). Returns how many were found.
template <std::size_t N>
std::size_t fields(std::string_view line, std::string_view (&out)[N]) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < N && start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) out[count++] = line.substr(start, end - start);
        start = end + 1;
    }
    return count;
}

// A decimal floating-point number with an optional sign, fractions and
// exponent allowed, and "nan" and "inf" read as such; the whole text must read.
std::optional<double> decimalDouble(std::string_view value);

}  // namespace quarn::tool_output
