/*
 * Sums the finding's processes' memory and CPU, used for sorting findings and for showing them; a
 * process with no memory figure adds zero.
 */
#include "kit/analysis/Suspicion.h"

namespace quarn {

int64_t Suspicion::memory() const {
    int64_t sum = 0;
    for (const auto& process : processes) sum += process.memory().value_or(0);
    return sum;
}

double Suspicion::cpu() const {
    double sum = 0;
    for (const auto& process : processes) sum += process.cpuPercent();
    return sum;
}

}  // namespace quarn
