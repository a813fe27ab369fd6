/*
 * Helpers for the ps and top readers: a tool run with the common time-out and standard error
 * dropped, a check for usable output, and decimal parsing.
 */
#include "kit/sampling/ToolOutput.h"

#include <charconv>

#include "platform/TextUtil.h"

namespace quarn::tool_output {

CommandRequest request(std::string program, std::vector<std::string> arguments) {
    CommandRequest request;
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    request.timeoutSeconds = timeoutSeconds;
    request.captureError = false;
    return request;
}

std::optional<std::string_view> usableOutput(const CommandResult& result) {
    if (!result.started || result.timedOut || !text::isValidUTF8(result.output)) return std::nullopt;
    return std::string_view(result.output);
}

std::optional<double> decimalDouble(std::string_view value) {
    // A leading '+' is stripped before from_chars, which does not accept it; a lone "+" then reads
    // as absent.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    double number = 0;
    const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
    // Leftover text rejects the value, so "1.5%" gives no number.
    if (result.ec != std::errc() || result.ptr != value.data() + value.size()) return std::nullopt;
    return number;
}

}  // namespace quarn::tool_output
