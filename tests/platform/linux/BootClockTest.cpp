#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/BootClock.h"
#include "platform/linux/BootClockReading.h"

namespace quarn {
namespace {

TEST(BootClockTest, UptimeAndBootIDAreReadFromTheKernelsTexts) {
    struct Case {
        std::string text;
        std::optional<double> uptime;
    };
    const Case cases[] = {
        {"12345.67 54321.00\n", 12345.67},
        {"0.01 0.00\n", 0.01},
        {"12345\n", 12345},
        {"", std::nullopt},
        {"-5.00 1.00\n", std::nullopt},
        {"nan 1.00\n", std::nullopt},
        {"1e3 1.00\n", std::nullopt},
        {"12.3.4 1\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(boot_clock::parseUptime(c.text), c.uptime) << c.text;

    EXPECT_EQ(boot_clock::parseBootID("f2e3bbef-951c-4e50-b97e-76cf541d7628\n"), "f2e3bbef-951c-4e50-b97e-76cf541d7628");
    EXPECT_EQ(boot_clock::parseBootID(" \n"), std::nullopt);
}

// The kernel says whether its clock is in step with a time server; that
// says nothing of a clock a program fakes for itself, which then disagrees
// with the kernel's boot time plus its uptime.
TEST(BootClockTest, TheProgramsClockIsTheKernelsWhenItAgreesWithBootTimePlusUptime) {
    EXPECT_TRUE(boot_clock::isKernelClock(1'700'000'100.4, 1'700'000'000, 100.2));
    EXPECT_TRUE(boot_clock::isKernelClock(1'700'000'104.9, 1'700'000'000, 100.0));
    EXPECT_FALSE(boot_clock::isKernelClock(1'700'000'106.0, 1'700'000'000, 100.0));
    EXPECT_FALSE(boot_clock::isKernelClock(1'700'000'100.0 + 20 * 86'400, 1'700'000'000, 100.0));
}

// This machine's answer: a boot id and an uptime that only grows.
TEST(BootClockTest, TheSystemAnswersWithThisBoot) {
    const auto first = BootClock::system().read();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->bootID.empty());
    EXPECT_GT(first->uptime, 0);
    const auto second = BootClock::system().read();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->bootID, first->bootID);
    EXPECT_GE(second->uptime, first->uptime);
}

}  // namespace
}  // namespace quarn
