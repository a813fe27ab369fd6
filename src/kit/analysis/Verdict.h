#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Whether memory is really short, in words.
struct Verdict {
    int64_t level = 0;                 // 0 memory is fine, 1 worth a look, 2 under pressure
    std::string headline;              // one localised sentence
    std::vector<std::string> details;  // two or three localised lines with byte figures
};

}  // namespace quarn
