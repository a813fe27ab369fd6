/*
 * Charges files and bytes against a ReadBudget: take() spends one file before it checks the bytes,
 * and read() spends one file, then subtracts what fs::readRegularFile actually returned, capped at
 * what was left.
 */
#include "platform/ReadBudget.h"

#include <algorithm>

#include "platform/FileSystem.h"

namespace quarn {

bool ReadBudget::take(uint64_t bytes) {
    if (files_ == 0) return false;
    --files_;
    if (bytes > bytes_) return false;
    bytes_ -= bytes;
    return true;
}

std::optional<std::string> ReadBudget::read(const std::filesystem::path& file, uint64_t maxBytes) {
    if (!take(0)) return std::nullopt;
    auto content = fs::readRegularFile(file, std::min(maxBytes, bytes_));
    if (content) bytes_ -= std::min<uint64_t>(content->size(), bytes_);
    return content;
}

}  // namespace quarn
