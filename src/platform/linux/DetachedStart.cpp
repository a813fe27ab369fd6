#include "platform/linux/DetachedStart.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildEnvironment.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace {

// What the intermediate reports: the program's PID, or the error of its fork.
struct Report {
    int32_t pid = 0;
    int32_t error = 0;
};

// Writes all of `size` bytes; only async-signal-safe calls.
void writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

// The grandchild: a clean signal state, its own standard streams, nothing
// else inherited, then the program. Only async-signal-safe calls: the
// caller may have had other threads at the fork.
[[noreturn]] void becomeProgram(int reportFd, const char* program, char* const* argv, char* const* envp,
                                const char* outputFile, DetachedFolder folder) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &fallback, nullptr);

    const int input = ::open("/dev/null", O_RDONLY);
    int output = ::open(outputFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
    if (output < 0) output = ::open("/dev/null", O_WRONLY);
    if (input >= 0) ::dup2(input, 0);
    if (output >= 0) {
        ::dup2(output, 1);
        ::dup2(output, 2);
    }
    if (input > 2) ::close(input);
    if (output > 2) ::close(output);
    // Descriptors the caller left inheritable end at exec; the report pipe too.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // A working folder that never keeps a file system busy, where asked for.
    if (folder == DetachedFolder::root && ::chdir("/") != 0) {
        // Nothing depends on the folder; the program runs wherever it is.
    }
    ::execve(program, argv, envp);
    const int32_t error = errno;
    writeAll(reportFd, &error, sizeof error);
    ::_exit(127);
}

// Reads exactly `size` bytes unless the pipe ends first; true when all came.
bool readAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

DetachedStart startDetached(const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::filesystem::path& outputFile, DetachedFolder folder) {
    DetachedStart result;
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        result.error = fs::errorText(ENOENT);
        return result;
    }
    // Everything the children need is made here: after the fork they may not allocate.
    std::vector<std::string> variables;
    for (const std::string& variable : child_environment::variables()) {
        bool replaced = false;
        for (const auto& [name, value] : environment) {
            replaced = replaced || (variable.size() > name.size() && variable.starts_with(name) &&
                                    variable[name.size()] == '=');
        }
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string output = outputFile.string();

    // Two pipes, so the two reports never mix: the intermediate writes the
    // program's PID into one, the program the error of a failed exec into
    // the other. Each ends when its writers are gone (close-on-exec).
    int pidPipe[2];
    int execPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        result.error = fs::errorText(errno);
        return result;
    }
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        result.error = fs::errorText(errno);
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return result;
    }
    const pid_t intermediate = ::_Fork();
    if (intermediate < 0) {
        result.error = fs::errorText(errno);
        for (int fd : {pidPipe[0], pidPipe[1], execPipe[0], execPipe[1]}) ::close(fd);
        return result;
    }
    if (intermediate == 0) {
        ::close(pidPipe[0]);
        ::close(execPipe[0]);
        ::setsid();
        const pid_t program = ::_Fork();
        if (program == 0) {
            ::close(pidPipe[1]);
            becomeProgram(execPipe[1], argv[0], argv.data(), envp.data(), output.c_str(), folder);
        }
        ::close(execPipe[1]);
        const Report report{static_cast<int32_t>(program), program < 0 ? errno : 0};
        writeAll(pidPipe[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(execPipe[1]);

    Report report;
    const bool gotPID = readAll(pidPipe[0], &report, sizeof report);
    ::close(pidPipe[0]);
    int32_t execError = 0;
    const bool execFailed = readAll(execPipe[0], &execError, sizeof execError);
    ::close(execPipe[0]);
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    if (!gotPID || report.pid <= 0) {
        result.error = fs::errorText(report.error != 0 ? report.error : EAGAIN);
        return result;
    }
    if (execFailed) {
        result.error = fs::errorText(execError);
        return result;
    }
    result.started = true;
    result.pid = report.pid;
    return result;
}

}  // namespace quarn
