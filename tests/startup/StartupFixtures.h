// Shared pieces of the startup tests: a fake launchctl program and a fake
// systemctl runner that record their arguments and answer from a scenario,
// and launchd property lists written into a fixture tree.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

// A shell script standing in for launchctl. Each call appends one line to a
// log: every argument in brackets ("[bootout][gui/501/com.example]"). Its
// answer to a command (the first argument) comes from files written by
// answer() and hang().
class FakeLaunchctl {
public:
    explicit FakeLaunchctl(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_ / "answers");
        const std::string dir = folder_.string();
        writeScript(program(), "line=''\n"
                               "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                               "printf '%s\\n' \"$line\" >> '" + dir + "/calls.log'\n"
                               "d='" + dir + "/answers/'\"$1\"\n"
                               "if [ -f \"$d.hang\" ]; then exec sleep 30; fi\n"
                               "if [ -f \"$d.out\" ]; then cat \"$d.out\"; fi\n"
                               "if [ -f \"$d.err\" ]; then cat \"$d.err\" >&2; fi\n"
                               "if [ -f \"$d.status\" ]; then exit \"$(cat \"$d.status\")\"; fi\n"
                               "exit 0\n");
    }

    std::string program() const { return (folder_ / "launchctl").string(); }

    // What `launchctl <command> ...` prints and how it exits.
    void answer(const std::string& command, std::string_view out, int status = 0, std::string_view err = {}) const {
        writeFile(folder_ / "answers" / (command + ".out"), out);
        writeFile(folder_ / "answers" / (command + ".err"), err);
        writeFile(folder_ / "answers" / (command + ".status"), std::to_string(status));
    }
    // `launchctl <command> ...` never ends by itself.
    void hang(const std::string& command) const { writeFile(folder_ / "answers" / (command + ".hang"), ""); }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string all = readFile(folder_ / "calls.log");
        for (std::size_t start = 0; start < all.size();) {
            const auto end = all.find('\n', start);
            lines.push_back(all.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

private:
    std::filesystem::path folder_;
};

// A command runner standing in for `systemctl --user`: it records every
// run and answers a command (the argument after "--user") from the
// scenario; a command without an answer succeeds silently.
class FakeSystemctl {
public:
    FakeSystemctl() {
        runner_.setHandler([scenario = scenario_](const CommandRequest& request) {
            std::lock_guard lock(scenario->mutex);
            const std::string command = request.arguments.size() > 1 ? request.arguments[1] : "";
            const auto answer = scenario->answers.find(command);
            if (answer == scenario->answers.end()) return FakeCommandRunner::exited(0, "");
            return answer->second;
        });
    }

    const CommandRunner& runner() const { return runner_; }

    // What `systemctl --user <command> ...` prints and how it exits.
    void answer(const std::string& command, std::string out, int status = 0, std::string err = {}) {
        set(command, FakeCommandRunner::exited(status, std::move(out), std::move(err)));
    }
    void set(const std::string& command, CommandResult result) {
        std::lock_guard lock(scenario_->mutex);
        scenario_->answers[command] = std::move(result);
    }

    std::vector<CommandRequest> requests() const { return runner_.requests(); }
    // Each run's arguments as "[a][b]".
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        for (const auto& request : runner_.requests()) {
            std::string line;
            for (const auto& argument : request.arguments) line += "[" + argument + "]";
            lines.push_back(line);
        }
        return lines;
    }

private:
    struct Scenario {
        std::mutex mutex;
        std::map<std::string, CommandResult> answers;
    };
    std::shared_ptr<Scenario> scenario_ = std::make_shared<Scenario>();
    FakeCommandRunner runner_;
};

// An XML property list holding a dictionary with the given body.
inline std::string plistXML(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + std::string(body) + "\n</dict>\n</plist>\n";
}

// A launchd job: a label and a program given as ProgramArguments, plus extra keys.
inline std::string jobPlist(std::string_view label, std::string_view program, std::string_view extra = {}) {
    return plistXML("<key>Label</key><string>" + std::string(label) + "</string>\n"
                    "<key>ProgramArguments</key><array><string>" + std::string(program) + "</string></array>\n" +
                    std::string(extra));
}

}  // namespace quarn::test
