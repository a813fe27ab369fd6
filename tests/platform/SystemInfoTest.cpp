/*
 * Checks the helpers that describe the running system. prettyName takes the PRETTY_NAME value out
 * of os-release text. operatingSystemText reads that file under a given root and falls back to the
 * kernel's name and release. machineArchitecture names the processor the test binary was built
 * for.
 */
#include <gtest/gtest.h>

#include "platform/SystemInfo.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// Each case pairs os-release text with the expected result. Lines that only resemble the key or
// are commented out don't count, the last assignment wins, quotes and backslash escapes are
// removed, and an empty value counts as absent.
TEST(SystemInfoTest, PrettyNameOfOsRelease) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> pretty;
    };
    const Case cases[] = {
        {"double quotes", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes", "PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"no quotes, no final newline", "PRETTY_NAME=Alpine", "Alpine"},
        {"escapes in double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\o/\"\n", "Say \"hi\" \\o/"},
        {"later assignment wins", "PRETTY_NAME=\"Old\"\nPRETTY_NAME=\"New\"\n", "New"},
        {"carriage returns", "PRETTY_NAME=\"Arch Linux\"\r\n", "Arch Linux"},
        {"similar key is not it", "XPRETTY_NAME=\"x\"\n# PRETTY_NAME=\"y\"\n", std::nullopt},
        {"empty value", "PRETTY_NAME=\"\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The case name goes into the failure message so a mismatch shows which input failed.
        EXPECT_EQ(sysinfo::prettyName(c.text), c.pretty) << c.name;
    }
}

TEST(SystemInfoTest, OperatingSystemTextFromRoot) {
    // The two fixture roots give different names, so the file is found in both places the fixtures
    // use.
    EXPECT_EQ(sysinfo::operatingSystemText(test::fixturePath("inspect/os-release-etc")),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(sysinfo::operatingSystemText(test::fixturePath("inspect/os-release-usr")),
              "Fedora Linux 40 (Workstation Edition)");
    // No os-release: the kernel's name and release.
    const std::string kernel = sysinfo::operatingSystemText(test::fixturePath("inspect/missing"));
    // rfind from position 0 is a starts-with test, and the size check then requires some release
    // text after "Linux ".
    EXPECT_EQ(kernel.rfind("Linux ", 0), 0u) << kernel;
    EXPECT_GT(kernel.size(), 6u);
}

TEST(SystemInfoTest, ArchitectureIsTheMachines) {
    const std::string arch = sysinfo::machineArchitecture();
#if defined(__x86_64__)
    EXPECT_EQ(arch, "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(arch, "aarch64");
#else
    EXPECT_FALSE(arch.empty());
#endif
}

}  // namespace
}  // namespace quarn
