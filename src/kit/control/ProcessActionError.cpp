/*
 * Builds process action errors, each pairing a kind with its text and a description for the user.
 * protectedProcess keeps the bare name as its text and a localised refusal as its description. The
 * other three factories use the caller's message for both.
 */
#include "kit/control/ProcessActionError.h"

#include <utility>

#include "kit/text/L10n.h"

namespace quarn {

ProcessActionError::ProcessActionError(Kind kind, std::string text, std::string description)
    : kind_(kind), text_(std::move(text)), description_(std::move(description)) {}

ProcessActionError ProcessActionError::protectedProcess(std::string name) {
    std::string description = T("%@ is a critical system process; refusing to act", name);
    return {Kind::protectedProcess, std::move(name), std::move(description)};
}

ProcessActionError ProcessActionError::notPermitted(std::string message) {
    // The copy is made before message is moved into the text, so both fields hold the whole
    // message.
    std::string description = message;
    return {Kind::notPermitted, std::move(message), std::move(description)};
}

ProcessActionError ProcessActionError::failed(std::string message) {
    std::string description = message;
    return {Kind::failed, std::move(message), std::move(description)};
}

ProcessActionError ProcessActionError::launchd(std::string message) {
    std::string description = message;
    return {Kind::launchd, std::move(message), std::move(description)};
}

}  // namespace quarn
