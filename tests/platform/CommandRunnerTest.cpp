#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <optional>
#include <unistd.h>

#include "platform/CommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

const CommandRunner& runner() { return CommandRunner::system(); }

CommandResult run(std::string program, std::vector<std::string> arguments, CommandRequest request = {}) {
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    return runner().run(request);
}

TEST(CommandRunnerTest, MissingProgramIsAStartFailureNotEmptyOutput) {
    const auto result = run("/nonexistent/quarn-tool", {"list"});
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.startError, "No such file or directory");
    EXPECT_FALSE(result.succeeded());
}

TEST(CommandRunnerTest, NonExecutableFileIsAStartFailure) {
    test::TempDir dir;
    test::writeFile(dir / "tool", "#!/bin/sh\necho hi\n");
    const auto result = run((dir / "tool").string(), {});
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.startError, "Permission denied");
}

TEST(CommandRunnerTest, SeparatesOrMergesTheTwoStreams) {
    const std::vector<std::string> args{"-c", "echo out; echo err >&2; exit 3"};
    const auto separate = run("/bin/sh", args);
    EXPECT_TRUE(separate.started);
    EXPECT_EQ(separate.status, 3);
    EXPECT_EQ(separate.output, "out\n");
    EXPECT_EQ(separate.error, "err\n");

    CommandRequest merged;
    merged.mergeOutput = true;
    const auto both = run("/bin/sh", args, merged);
    EXPECT_EQ(both.output, "out\nerr\n");
    EXPECT_EQ(both.error, "");

    CommandRequest quiet;
    quiet.captureError = false;
    const auto dropped = run("/bin/sh", args, quiet);
    EXPECT_EQ(dropped.output, "out\n");
    EXPECT_EQ(dropped.error, "");
}

TEST(CommandRunnerTest, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    const auto result = run("/bin/echo", {"$(id)", "a b", "; rm -rf /"});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "$(id) a b ; rm -rf /\n");
}

TEST(CommandRunnerTest, StandardInputIsEmpty) {
    CommandRequest request;
    request.timeoutSeconds = 10;
    const auto result = run("/bin/cat", {}, request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, "");
}

TEST(CommandRunnerTest, LargeOutputOnBothStreamsIsReadWhileTheChildRuns) {
    // Far more than a pipe holds, on both streams at once: a runner that reads
    // one stream to its end before the other would deadlock here.
    const auto result = run("/bin/sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' e >&2 & head -c 5000000 /dev/zero; wait"});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output.size(), 5'000'000u);
    EXPECT_EQ(result.error.size(), 3'000'000u);
}

TEST(CommandRunnerTest, TimeOutTerminatesThenKillsAndReaps) {
    CommandRequest request;
    request.timeoutSeconds = 0.2;
    request.killGraceSeconds = 0.2;
    const auto start = std::chrono::steady_clock::now();
    // The shell ignores SIGTERM, so only SIGKILL ends it; the output it gave
    // before the time-out is kept.
    const auto result = run("/bin/sh", {"-c", "trap '' TERM; echo begun; while :; do sleep 0.05; done"}, request);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.output, "begun\n");
    EXPECT_FALSE(result.succeeded());
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(CommandRunnerTest, TimeOutEndsGrandchildrenHoldingThePipe) {
    CommandRequest request;
    request.timeoutSeconds = 0.2;
    request.killGraceSeconds = 0.2;
    const auto start = std::chrono::steady_clock::now();
    const auto result = run("/bin/sh", {"-c", "sleep 30 & sleep 30; wait"}, request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The state letter of a process from its stat file; 0 once it is gone.
char processState(pid_t pid) {
    const auto text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (text.empty() || close == std::string::npos || close + 2 >= text.size()) return 0;
    return text[close + 2];
}

// True once `pid` is gone or a zombie. A process that closed its pipes may
// still be on its way out for a moment, so this looks a few times over at
// most a second; one still asleep after that was never ended.
bool ended(pid_t pid) {
    for (int look = 0; look < 100; ++look) {
        const char state = processState(pid);
        if (state == 0 || state == 'Z') return true;
        ::usleep(10'000);
    }
    return false;
}

TEST(CommandRunnerTest, TheDeadlineHoldsWhateverTheChildDoes) {
    // Each script would run for 20 s unless ended; the first line it prints
    // is the PID of the process that keeps running, so the test can make
    // sure it is gone (or end it itself, having started it).
    struct Case {
        const char* name;
        const char* script;
        bool timedOut;
        int signal;
        bool laggardEnded;  // the process holding on is ended by the runner
    };
    const Case cases[] = {
        {"closes its output, then sleeps", "echo $$; exec >&- 2>&-; sleep 20", true, SIGTERM, true},
        {"hands its pipes to a grandchild and exits", "sleep 20 & echo $!; exit 0", true, 0, true},
        {"writes without pause", "echo $$; while :; do echo busy; done", true, SIGTERM, true},
        {"a grandchild in a session of its own keeps the pipes",
         "setsid sleep 20 & echo $!; exit 0", true, 0, false},
        {"exits normally", "echo $$; exit 0", false, 0, true},
    };
    for (const auto& c : cases) {
        CommandRequest request;
        request.timeoutSeconds = 0.3;
        request.killGraceSeconds = 0.2;
        const auto start = std::chrono::steady_clock::now();
        const auto result = run("/bin/sh", {"-c", c.script}, request);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const pid_t laggard = static_cast<pid_t>(std::stol(result.output.substr(0, result.output.find('\n'))));

        EXPECT_TRUE(result.started) << c.name;
        EXPECT_EQ(result.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(result.signal, c.signal) << c.name;
        EXPECT_EQ(result.status, c.signal == 0 ? 0 : -1) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.name;
        if (c.laggardEnded) {
            EXPECT_TRUE(ended(laggard)) << c.name << ": state " << processState(laggard);
        } else if (const char state = processState(laggard); state != 0 && state != 'Z') {
            ::kill(laggard, SIGKILL);  // the test's own grandchild
        }
    }
}

TEST(CommandRunnerTest, ATaskThatHasExitedIsNotWaitedForAndLeavesNoStraysOfItsGroup) {
    // The tool exits at once; what it started in the background lives on for
    // 30 s unless ended. Its first line is that background process's PID.
    struct Case {
        const char* name;
        const char* script;
        std::optional<double> timeout;
        bool strayEnded;  // the runner ends it (it stayed in the tool's group)
    };
    const Case cases[] = {
        {"a grandchild keeps the pipes, with a deadline", "sleep 30 & echo $!; exit 0", 10.0, true},
        {"a grandchild keeps the pipes, without a deadline", "sleep 30 & echo $!; exit 0", std::nullopt, true},
        {"a grandchild lets go of the pipes", "sleep 30 >/dev/null 2>&1 & echo $!; exit 0", 10.0, true},
        {"a grandchild in a session of its own keeps the pipes", "setsid sleep 30 & echo $!; exit 0", 10.0,
         false},
    };
    for (const auto& c : cases) {
        CommandRequest request;
        request.timeoutSeconds = c.timeout;
        const auto start = std::chrono::steady_clock::now();
        const auto result = run("/bin/sh", {"-c", c.script}, request);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const pid_t stray = static_cast<pid_t>(std::stol(result.output.substr(0, result.output.find('\n'))));

        EXPECT_TRUE(result.succeeded()) << c.name;
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.name;
        if (c.strayEnded) {
            EXPECT_TRUE(ended(stray)) << c.name << ": state " << processState(stray);
        }
        if (const char state = processState(stray); state != 0 && state != 'Z') {
            ::kill(stray, SIGKILL);  // the test's own grandchild
        }
    }
}

TEST(CommandRunnerTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
    // The agent ignores or blocks signals for itself; none of that may leak
    // into the tools it runs.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldTerm {};
    sigaction(SIGTERM, &ignore, &oldTerm);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigset_t oldMask;
    pthread_sigmask(SIG_BLOCK, &block, &oldMask);

    const auto status = run("/bin/cat", {"/proc/self/status"});
    const auto killed = run("/bin/sh", {"-c", "kill -TERM $$; echo survived"});

    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    EXPECT_NE(status.output.find("SigBlk:\t0000000000000000"), std::string::npos) << status.output;
    const auto ignored = status.output.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    const uint64_t ignoredMask = std::stoull(status.output.substr(ignored + 8, 16), nullptr, 16);
    // Signals 1 to 31 back at their defaults (the C library keeps two of its
    // own real-time signals to itself).
    EXPECT_EQ(ignoredMask & 0x7fffffffull, 0u) << status.output.substr(ignored, 24);
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.output, "");
}

}  // namespace
}  // namespace quarn
