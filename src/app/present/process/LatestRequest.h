// Numbers the requests of one view so that only the latest answer is used:
// a reading that returns after the view has asked again (or was closed) is
// dropped.
#pragma once

#include <cstdint>

namespace quarn {

class LatestRequest {
public:
    // Starts a request and returns its number.
    uint64_t begin() { return ++current_; }
    // Makes every outstanding request stale.
    void cancel() { ++current_; }
    bool isCurrent(uint64_t request) const { return request == current_; }

private:
    uint64_t current_ = 0;  // number of the latest request
};

}  // namespace quarn
