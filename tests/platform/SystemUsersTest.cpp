/*
 * Tests how SystemUsers works out the highest system UID, which is one below the last valid
 * decimal UID_MIN in login.defs text, or 999 when there is none. It also tests how isSystemUser
 * sorts IDs against that boundary and how the file is found under a Folders root.
 */
#include <gtest/gtest.h>

#include "platform/SystemUsers.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// One parameterized case: name labels the generated test, text is the login.defs content and
// highestSystemUID is the boundary expected from it.
struct LoginDefsCase {
    const char* name;
    const char* text;
    uint32_t highestSystemUID;
};

class LoginDefsTest : public testing::TestWithParam<LoginDefsCase> {};

TEST_P(LoginDefsTest, BoundaryIsOneBelowUidMin) {
    EXPECT_EQ(SystemUsers::fromLoginDefs(GetParam().text).highestSystemUID, GetParam().highestSystemUID);
}

// Worked examples: "UID_MIN 2000" gives 1999, and lines starting with '#', even after spaces, are
// skipped. Zero, hex, negative or missing values are ignored and keep any earlier value, so 700
// followed by "many" gives 699.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoginDefsTest,
    testing::Values(LoginDefsCase{"empty", "", 999},
                    LoginDefsCase{"debian", "# regular users\nUID_MIN\t\t\t 1000\nUID_MAX\t\t\t60000\n", 999},
                    LoginDefsCase{"lowered", "UID_MIN 500\n", 499},
                    LoginDefsCase{"commented", "#UID_MIN 500\n  # UID_MIN 600\nUID_MIN 2000\n", 1999},
                    LoginDefsCase{"lastWins", "UID_MIN 500\nUID_MIN 600\n", 599},
                    LoginDefsCase{"blanksAround", "   UID_MIN   1500   \r\n", 1499},
                    LoginDefsCase{"otherSettingsIgnored", "SYS_UID_MIN 100\nUID_MINIMUM 5\nGID_MIN 300\n", 999},
                    LoginDefsCase{"zeroIgnored", "UID_MIN 0\n", 999},
                    LoginDefsCase{"notDecimalIgnored", "UID_MIN 0x3e8\nUID_MIN -5\nUID_MIN\n", 999},
                    LoginDefsCase{"invalidKeepsEarlier", "UID_MIN 700\nUID_MIN many\n", 699}),
    [](const auto& p) { return std::string(p.param.name); });

// With boundary 999, IDs 0 through 999 are system users and 1000 is not; 65534 is the one ID above
// the boundary also counted, while its neighbours are not.
TEST(SystemUsersTest, NobodyIsASystemUserAboveTheBoundary) {
    const SystemUsers users{999};
    EXPECT_TRUE(users.isSystemUser(0));
    EXPECT_TRUE(users.isSystemUser(999));
    EXPECT_FALSE(users.isSystemUser(1000));
    EXPECT_FALSE(users.isSystemUser(65533));
    EXPECT_TRUE(users.isSystemUser(65534));
    EXPECT_FALSE(users.isSystemUser(65535));
}

TEST(SystemUsersTest, ReadsLoginDefsUnderTheRoot) {
    test::TempDir tmp;
    const Folders folders = Folders::under(tmp.path());
    // With no etc/login.defs under the fresh root the default 999 applies; once UID_MIN 501 is
    // written there, the same call gives 500.
    EXPECT_EQ(SystemUsers::system(folders).highestSystemUID, 999u) << "no file: the default";
    test::writeFile(folders.root / "etc" / "login.defs", "UID_MIN 501\n");
    EXPECT_EQ(SystemUsers::system(folders).highestSystemUID, 500u);
}

}  // namespace
}  // namespace quarn
