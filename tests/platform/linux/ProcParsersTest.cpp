/*
 * Checks the parsers that turn the text of /proc files into figures, fed either captured fixtures
 * or short literal strings. It also checks the helpers that build a process table row and its
 * resource usage from those figures. parseStat and parseStatus feed processEntry and
 * resourceUsage, which use the boot time and the tick rate to place the start and convert CPU
 * ticks. Other tests cover the command line split at NUL, the systemd unit a cgroup file places a
 * process in, one environment variable, service unit names, and the lock lines of fdinfo. In the
 * cases checked, text that cannot be read gives an empty result.
 */
#include <gtest/gtest.h>

#include "platform/linux/ProcParsers.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::fixture;

constexpr int64_t bootTime = 1'797'260'910;  // btime of the machine the files were captured on
// This is the number of clock ticks per second, so one tick is 10 ms in the time figures below.
constexpr int64_t hz = 100;

// Drops every trailing newline, so each parser is also checked on input that ends right after its
// last field.
std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The name ends at the last ) of the line, so parentheses and spaces inside it do not shift the
// fields that follow.
TEST(ProcStatTest, NameWithSpacesAndParentheses) {
    for (const auto& text : {fixture("proc/stat-odd-name"), withoutFinalNewline(fixture("proc/stat-odd-name"))}) {
        const auto stat = proc::parseStat(text);
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->pid, 18630);
        EXPECT_EQ(stat->name, "x) (y z)");
        EXPECT_EQ(stat->state, 'S');
        EXPECT_EQ(stat->ppid, 1);
        EXPECT_EQ(stat->userTicks, 2u);
        EXPECT_EQ(stat->systemTicks, 2u);
        EXPECT_EQ(stat->startTicks, 124'778u);
        // An ordinary process has the kernel-thread bit clear in its flags.
        EXPECT_EQ(stat->flags & proc::kernelThreadFlag, 0u);
    }
}

// Each line is cut short or spoiled in one field, and parseStat then gives nothing at all.
TEST(ProcStatTest, MalformedLinesGiveNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"no parentheses", "12 sleep S 1 2 3"},
        {"cut after the name", "12 (sleep) S 1 12 12 0 -1 4194304"},
        {"PID not a number", "x (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99 0 0"},
        {"state of two letters", "12 (sleep) SS 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99 0 0"},
        {"ticks not a number", "12 (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 five 6 0 0 20 0 1 0 99 0 0"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(proc::parseStat(text)) << name;
    // Counting the state as field 3, this line stops at field 22, the start time, and still
    // parses; fields after that are not needed.
    EXPECT_TRUE(proc::parseStat("12 (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99"));
}

// parseStatus returns optional figures for the lines it found. Both fixtures, one of them without
// a final newline, must give the same values.
TEST(ProcStatusTest, EffectiveUserAndMemoryLines) {
    for (const auto* name : {"proc/status-odd-name", "proc/status-no-final-newline"}) {
        const auto status = proc::parseStatus(fixture(name));
        EXPECT_EQ(status.effectiveUID, 1001u) << name;  // "Uid: 1000 1001 ...": the second field
        EXPECT_EQ(status.residentKiB, 1752) << name;
        EXPECT_EQ(status.anonymousKiB, 108) << name;
        EXPECT_EQ(status.dataKiB, 224) << name;
        EXPECT_EQ(status.swapKiB, 0) << name;
        EXPECT_EQ(status.threads, 1) << name;
    }
}

// A child forked from a 200 MiB Python process: its 207 MiB of anonymous
// memory are nearly all shared with the parent and 59 siblings, so its share
// is 4 MiB. The swapped copy is the same capture with part of it swapped
// out; the older kernel's has no Pss_Anon line, from which nothing follows.
TEST(ProcSmapsRollupTest, ProportionalAnonymousMemory) {
    // Pss_Anon is given in kB and the result is in bytes, so 4172 kB gives 4,272,128 bytes.
    EXPECT_EQ(proc::parseProportionalAnonymous(fixture("proc/smaps_rollup-fork-child")), int64_t{4172} * 1024);
    // The swapped share, 1024 kB here, is added to the 4172 kB still in memory.
    EXPECT_EQ(proc::parseProportionalAnonymous(fixture("proc/smaps_rollup-swapped")), int64_t{4172 + 1024} * 1024);
    EXPECT_EQ(proc::parseProportionalAnonymous(withoutFinalNewline(fixture("proc/smaps_rollup-swapped"))),
              int64_t{4172 + 1024} * 1024);
    // Without a Pss_Anon line no figure is given, not zero.
    EXPECT_FALSE(proc::parseProportionalAnonymous(fixture("proc/smaps_rollup-older-kernel")));
    EXPECT_FALSE(proc::parseProportionalAnonymous(""));
    // A value that is not a number spoils the whole reading.
    EXPECT_FALSE(proc::parseProportionalAnonymous("Pss_Anon:  many kB\nSwapPss: 0 kB\n"));
    EXPECT_EQ(proc::parseProportionalAnonymous("Pss_Anon:  12 kB\n"), 12 * 1024);  // no SwapPss: none swapped
}

TEST(ProcTableRowTest, OrdinaryProcess) {
    const std::string statText = fixture("proc/stat-odd-name");  // the name is a view into it
    const auto stat = proc::parseStat(statText);
    const auto status = proc::parseStatus(fixture("proc/status-odd-name"));
    ASSERT_TRUE(stat);
    // processEntry joins the two parsed files. The uid is the effective one from status, and the
    // state is runState of the stat letter, so S gives 3.
    const auto entry = proc::processEntry(*stat, status, bootTime, hz);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pid, 18630);
    EXPECT_EQ(entry->ppid, 1);
    EXPECT_EQ(entry->uid, 1001u);
    EXPECT_EQ(entry->shortName, "x) (y z)");
    EXPECT_EQ(entry->startSecond, bootTime + 1247);  // 124,778 ticks at 100 per second
    EXPECT_EQ(entry->state, 3);

    // resourceUsage takes memory from status and CPU time from the stat ticks, converting each
    // tick with hz.
    const auto usage = proc::resourceUsage(*stat, status, hz);
    EXPECT_EQ(usage.footprint, 108 * 1024);  // RssAnon + VmSwap
    EXPECT_EQ(usage.resident, 1752 * 1024);
    EXPECT_EQ(usage.cpuTimeNanos, 40'000'000u);  // 4 ticks of 10 ms
    EXPECT_EQ(usage.userTimeNanos, 20'000'000u);
    EXPECT_EQ(usage.systemTimeNanos, 20'000'000u);
    // Neither file carries an energy figure, so it stays 0.
    EXPECT_EQ(usage.energyNanojoules, 0u);
}

// parseStat still reads a kernel thread; it is processEntry that drops it by its flag bit.
TEST(ProcTableRowTest, KernelThreadIsLeftOut) {
    const std::string statText = fixture("proc/stat-kthread");
    const auto stat = proc::parseStat(statText);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->name, "kthreadd");
    EXPECT_NE(stat->flags & proc::kernelThreadFlag, 0u);
    EXPECT_FALSE(proc::processEntry(*stat, proc::parseStatus(fixture("proc/status-kthread")), bootTime, hz));
}

TEST(ProcTableRowTest, ZombieHoldsNoMemoryButKeepsItsCPUTime) {
    // A zombie's status has no resident size, so both memory figures become 0. Its stat still
    // holds 3 ticks, which is 30 ms of CPU time.
    const auto stat = proc::parseStat(fixture("proc/stat-zombie"));
    const auto status = proc::parseStatus(fixture("proc/status-zombie"));
    ASSERT_TRUE(stat);
    const auto entry = proc::processEntry(*stat, status, bootTime, hz);
    ASSERT_TRUE(entry);
    // The letter Z maps to 5.
    EXPECT_EQ(entry->state, 5);
    EXPECT_EQ(entry->ppid, 18408);
    EXPECT_FALSE(status.residentKiB);
    const auto usage = proc::resourceUsage(*stat, status, hz);
    EXPECT_EQ(usage.footprint, 0);
    EXPECT_EQ(usage.resident, 0);
    EXPECT_EQ(usage.cpuTimeNanos, 30'000'000u);
}

// With no Uid line the owner is unknown, so processEntry gives no row.
TEST(ProcTableRowTest, StatusWithoutUidGivesNoRow) {
    const auto stat = proc::parseStat(fixture("proc/stat-odd-name"));
    ASSERT_TRUE(stat);
    EXPECT_FALSE(proc::processEntry(*stat, proc::parseStatus("Name:\tx\nThreads:\t1\n"), bootTime, hz));
}

// R gives 2; S, D, I, W and P give 3; T and t give 4; Z and X give 5; any other letter gives 0.
TEST(ProcRunStateTest, Letters) {
    const std::vector<std::pair<char, int32_t>> cases = {
        {'R', 2}, {'S', 3}, {'D', 3}, {'I', 3}, {'W', 3}, {'P', 3},
        {'T', 4}, {'t', 4}, {'Z', 5}, {'X', 5}, {'?', 0},
    };
    for (const auto& [letter, state] : cases) EXPECT_EQ(proc::runState(letter), state) << letter;
}

TEST(ProcClockTest, TicksAndStartSeconds) {
    EXPECT_EQ(proc::ticksToNanoseconds(1, 100), 10'000'000u);
    // 7 ticks at 3 per second are 7,000,000,000 / 3 ns, truncated to 2,333,333,333.
    EXPECT_EQ(proc::ticksToNanoseconds(7, 3), 2'333'333'333u);
    EXPECT_EQ(proc::ticksToNanoseconds(~0ull, 1), ~0ull);  // saturates
    // The start is 1000 + 199 / 100 = 1001, since the 0.99 of a second is dropped.
    EXPECT_EQ(proc::startSecond(199, 1000, 100), 1001);   // whole seconds, rounded down
    EXPECT_EQ(proc::parseBootTime(fixture("proc/stat")), bootTime);
    // Without a btime line there is no boot time.
    EXPECT_FALSE(proc::parseBootTime("cpu 1 2 3 4\n"));
}

// Every argument in its place, as the process's bytes: empty ones and
// ones that are not UTF-8 included.
TEST(ProcCommandLineTest, SplitsAtNulKeepingEveryArgument) {
    using Arguments = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        Arguments arguments;
    };
    // A NUL ends each argument, so a final NUL adds no empty argument, while a NUL right before it
    // does: a, NUL, NUL gives a and an empty string. A last argument with no NUL after it is still
    // returned, and empty text gives no arguments.
    const Case cases[] = {
        {"captured", fixture("proc/cmdline"),
         {"/usr/bin/python3", "-m", "", "http.server", "bad\xFF\xFEname", "caf\xC3\xA9"}},
        {"none (a kernel thread, a zombie)", "", {}},
        {"an empty program name", std::string("\0", 1), {""}},
        {"an empty last argument", std::string("a\0\0", 3), {"a", ""}},
        {"two empty arguments in the middle", std::string("a\0\0\0b\0", 6), {"a", "", "", "b"}},
        {"bytes that are not UTF-8", std::string("idleU\0--flag\0\x80\x80\xC3\0", 17),
         {"idleU", "--flag", "\x80\x80\xC3"}},
        {"a rewritten end without its NUL", "title: worker", {"title: worker"}},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::parseCommandLine(c.text), c.arguments) << c.name;
}

TEST(ProcLinkTest, DeletedSuffixAndNames) {
    // Only an exact trailing (deleted), which the kernel adds to the link of a removed file, is
    // cut off.
    EXPECT_EQ(proc::withoutDeletedSuffix("/tmp/tool (deleted)"), "/tmp/tool");
    EXPECT_EQ(proc::withoutDeletedSuffix("/usr/bin/tool"), "/usr/bin/tool");
    // validName keeps well-formed UTF-8 as it is; in the next check a byte that is not valid is
    // replaced while the bytes around it stay.
    EXPECT_EQ(proc::validName("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(proc::validName("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// The user's service a process runs in, as a restart through the user's
// service manager reads it: a service unit of a user's manager.
std::optional<std::string> userService(std::string_view cgroup) {
    // unitPlacementFromCgroup finds the unit, and this helper narrows it to service units under a
    // user's manager.
    const auto placement = proc::unitPlacementFromCgroup(cgroup);
    // A missing placement and any unit of the system manager give nothing.
    if (!placement || placement->manager != UnitPlacement::Manager::user) return std::nullopt;
    // Scopes, such as an app's scope or the manager's own init.scope, fail the service-name check.
    if (!isServiceUnitName(placement->unit)) return std::nullopt;
    return placement->unit;
}

// When a 0:: line is present it wins over the name=systemd line, and without one the name=systemd
// line is read. A sub-group below a service reports that service.
TEST(ProcCgroupTest, TheUserServiceAProcessRunsIn) {
    struct Case {
        std::string what;
        std::string cgroup;
        std::optional<std::string> service;
    };
    const std::vector<Case> cases{
        {"unified hierarchy", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/syncthing.service\n",
         "syncthing.service"},
        {"service right below the manager", "0::/user.slice/user-1000.slice/user@1000.service/pipewire.service\n",
         "pipewire.service"},
        {"a service's own sub-group", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.service/payload\n",
         "x.service"},
        {"template instance", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/foo@bar.service\n",
         "foo@bar.service"},
        {"hybrid: the unified line wins",
         "12:cpu,cpuacct:/\n1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/old.service\n"
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/new.service\n",
         "new.service"},
        {"legacy: the systemd hierarchy",
         "5:memory:/\n1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/old.service\n",
         "old.service"},
        {"an app's scope", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox-42.scope\n",
         std::nullopt},
        {"the manager itself", "0::/user.slice/user-1000.slice/user@1000.service/init.scope\n", std::nullopt},
        {"a login session", "0::/user.slice/user-1000.slice/session-3.scope\n", std::nullopt},
        {"a system service", "0::/system.slice/cron.service\n", std::nullopt},
        {"no systemd at all", "0::/\n", std::nullopt},
        {"manager without a uid", "0::/user.slice/user@.service/app.slice/x.service\n", std::nullopt},
        {"malformed unit name", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/-x.service\n",
         std::nullopt},
        {"template without instance", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/x@.service\n",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(userService(c.cgroup), c.service) << c.what;
}

// The unit a process runs in, whichever manager's: the owner of a
// service's processes and the mark of the desktop session's own services.
TEST(ProcCgroupTest, TheUnitAProcessRunsIn) {
    using Manager = UnitPlacement::Manager;
    // The cgroup path of uid 1000's user manager, to which each user case adds its unit.
    const std::string user = "0::/user.slice/user-1000.slice/user@1000.service";
    struct Case {
        std::string what;
        std::string cgroup;
        std::optional<UnitPlacement> placement;
    };
    const std::vector<Case> cases{
        {"a user service", user + "/app.slice/dconf.service\n", UnitPlacement{Manager::user, "dconf.service", false}},
        {"a user service's own sub-group", user + "/app.slice/x.service/payload\n",
         UnitPlacement{Manager::user, "x.service", false}},
        {"the desktop shell's service", user + "/session.slice/org.gnome.Shell@wayland.service\n",
         UnitPlacement{Manager::user, "org.gnome.Shell@wayland.service", true}},
        {"an autostart entry's service", user + "/app.slice/app-foo\\x2dbar@autostart.service\n",
         UnitPlacement{Manager::user, "app-foo\\x2dbar@autostart.service", false}},
        {"the user manager itself", user + "/init.scope\n", UnitPlacement{Manager::user, "init.scope", false}},
        {"an app's scope", user + "/app.slice/app-gnome-firefox-42.scope\n",
         UnitPlacement{Manager::user, "app-gnome-firefox-42.scope", false}},
        {"a manager below another slice (a test machine's)",
         "9:name=systemd:/quarn-test.slice/user@1001.service/app.slice/dconf.service\n"
         "0::/quarn-test.slice/user@1001.service/app.slice/dconf.service\n",
         UnitPlacement{Manager::user, "dconf.service", false}},
        {"a system service", "0::/system.slice/cron.service\n", UnitPlacement{Manager::system, "cron.service", false}},
        {"a system service's session.slice is no session", "0::/session.slice/x.service\n",
         UnitPlacement{Manager::system, "x.service", false}},
        {"a login session", "0::/user.slice/user-1000.slice/session-3.scope\n",
         UnitPlacement{Manager::system, "session-3.scope", false}},
        {"legacy: the systemd hierarchy", "5:memory:/\n1:name=systemd:/system.slice/ssh.service\n",
         UnitPlacement{Manager::system, "ssh.service", false}},
        {"only slices", "0::/user.slice/user-1000.slice\n", std::nullopt},
        {"the manager's own group", user + "\n", std::nullopt},
        {"no systemd at all", "0::/\n", std::nullopt},
        {"a container's group", "0::/docker/3f2a\n", std::nullopt},
        {"malformed unit name", user + "/app.slice/-x.service\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::unitPlacementFromCgroup(c.cgroup), c.placement) << c.what;
}

// The first entry with the exact name wins, so HOME gives /home/pat and not /second, and a prefix
// such as HOM matches nothing. An empty value gives an empty string rather than nothing. A value
// that is not valid UTF-8, or an empty name, gives nothing.
TEST(ProcEnvironTest, OneVariablesValue) {
    constexpr char text[] = "HOME=/home/pat\0GIO_LAUNCHED_DESKTOP_FILE=/etc/xdg/autostart/a.desktop\0EMPTY=\0"
                            "HOME=/second\0BAD=\xff\0";
    // sizeof text - 1 drops only the literal's own ending NUL and keeps the inner ones, which a
    // constructor reading up to the first NUL would lose.
    const std::string environ(text, sizeof text - 1);
    EXPECT_EQ(proc::environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE"), "/etc/xdg/autostart/a.desktop");
    EXPECT_EQ(proc::environmentValue(environ, "HOME"), "/home/pat");
    EXPECT_EQ(proc::environmentValue(environ, "EMPTY"), "");
    EXPECT_EQ(proc::environmentValue(environ, "HOM"), std::nullopt);
    EXPECT_EQ(proc::environmentValue(environ, "BAD"), std::nullopt);
    EXPECT_EQ(proc::environmentValue(environ, "MISSING"), std::nullopt);
    EXPECT_EQ(proc::environmentValue(environ, ""), std::nullopt);
}

// Colons, dots, dashes and backslash escapes may appear in a name. An empty name, a wrong suffix,
// a leading dash or dot, an empty or repeated @, and a space, slash, semicolon or newline are
// refused.
TEST(ServiceUnitNameTest, NamesSafeToPassToSystemctl) {
    for (const char* good : {"a.service", "syncthing.service", "foo@bar.service", "dbus-:1.2-org.x@0.service",
                             "app-x\\x2dy.service"}) {
        EXPECT_TRUE(isServiceUnitName(good)) << good;
    }
    for (const char* bad : {"", ".service", "a.socket", "-a.service", ".a.service", "a@.service", "a@b@c.service",
                            "a b.service", "a/b.service", "a;b.service", "a\nb.service"}) {
        EXPECT_FALSE(isServiceUnitName(bad)) << bad;
    }
    // 247 bytes plus the 8 of .service make 255, the longest name accepted; at 256 the name is
    // refused.
    EXPECT_TRUE(isServiceUnitName(std::string(247, 'a') + ".service"));
    EXPECT_FALSE(isServiceUnitName(std::string(248, 'a') + ".service"));
}

TEST(ProcFdInfoTest, OnlyAnExclusiveWholeFileLockCounts) {
    // These lines come before the lock lines, and the parser has to pass over them.
    const std::string head = "pos:\t0\nflags:\t0100000\nmnt_id:\t27\nino:\t10953167\n";
    struct Case {
        const char* name;
        std::string text;
        bool holds;
    };
    // Only a FLOCK WRITE lock that is held counts; the -> marks a lock still being waited for. A
    // READ lock does not count, and neither does a POSIX lock even when it covers 0 to EOF. One
    // matching line among several lock lines is enough, and it may end without a newline.
    const Case cases[] = {
        {"exclusive whole-file lock", head + "lock:\t1: FLOCK  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF\n", true},
        {"among other locks", head + "lock:\t1: POSIX  ADVISORY  READ 26360 fe:00:10953167 1073741826 1073742335\n"
                                   "lock:\t2: FLOCK  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF", true},
        {"shared lock", head + "lock:\t1: FLOCK  ADVISORY  READ 26360 fe:00:10953167 0 EOF\n", false},
        {"byte-range lock", head + "lock:\t1: POSIX  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF\n", false},
        {"waiting for it", head + "lock:\t1: -> FLOCK  ADVISORY  WRITE 26361 fe:00:10953167 0 EOF\n", false},
        {"no lock", head, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::holdsExclusiveFlock(c.text), c.holds) << c.name;
}

}  // namespace
}  // namespace quarn
