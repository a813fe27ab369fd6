/*
 * Builds a Backoff with a period of 20 and applies a number of failures in a row. The wait stays
 * one period for zero or one failure, then doubles with each failure up to sixteen periods, and
 * success resets it to 20.
 */
#include <gtest/gtest.h>

#include "kit/support/Backoff.h"

namespace quarn {
namespace {

TEST(BackoffTest, FailuresInARowDoubleTheWaitUpToSixteenPeriods) {
    struct Case {
        int failures;
        uint64_t periods;  // the wait, in periods
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 16}, {40, 16}};
    for (const auto& c : cases) {
        Backoff backoff(20);
        for (int i = 0; i < c.failures; ++i) backoff.failed();
        EXPECT_EQ(backoff.wait(), 20 * c.periods) << c.failures << " failures";
        backoff.succeeded();
        EXPECT_EQ(backoff.wait(), 20u) << "a good run restores the period";
    }
}

}  // namespace
}  // namespace quarn
