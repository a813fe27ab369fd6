#include "app/model/CrashReporter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/model/CrashFileWriter.h"
#include "kit/support/Paths.h"
#include "kit/telemetry/TelemetryClient.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Frames of a reported stack.
constexpr int maxFrames = 128;
// Size of each thread's signal stack, bytes (the writer's buffers and the
// symbol lookup fit with room to spare).
constexpr std::size_t signalStackBytes = 128 * 1024;
// A stored crash file larger than this cannot be one of ours.
constexpr std::uintmax_t largestCrashFile = 16 * 1024 * 1024;
// How long a second crashing thread waits for the first one's report.
constexpr int waitForReportSteps = 200;
constexpr long waitForReportStepNanos = 10'000'000;

// What the handlers use, prepared by install(). Trivially destructible, so
// a crash during the program's exit still finds it intact.
CrashFileWriter crashWriter;
CrashFileWriter::Token crashToken = {};
std::atomic<bool> handlersInstalled{false};
std::terminate_handler previousTerminate = nullptr;

// One crash, one file: the first handler to claim the crash writes the
// report; the others only let the process end. States: 0 none, 1 a
// report is being written, 2 it has been written.
std::atomic<int> crashState{0};
std::atomic<pid_t> crashOwner{0};

bool claimCrash() {
    const pid_t self = ::gettid();
    int expected = 0;
    if (crashState.compare_exchange_strong(expected, 1)) {
        crashOwner.store(self);
        return true;
    }
    // The same thread again: the abort that follows an exception report,
    // or a fault inside the handler itself.
    if (crashOwner.load() == self) return false;
    // Another thread is still writing its report: give it time to finish
    // before this signal ends the process.
    const timespec step{0, waitForReportStepNanos};
    for (int i = 0; i < waitForReportSteps && crashState.load() == 1; ++i) ::nanosleep(&step, nullptr);
    return false;
}

// The calling thread's stack as text (one symbol line per frame) on the
// read end of a pipe; -1 when no pipe could be made. Signal-safe as far as
// the platform allows: the unwinder is loaded at install, and the symbols
// are written straight to the pipe without allocating.
int captureStack() {
    void* frames[maxFrames];
    const int count = ::backtrace(frames, maxFrames);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // A full pipe drops the rest rather than blocking the crashing thread.
    ::backtrace_symbols_fd(frames, count, ends[1]);
    ::close(ends[1]);
    return ends[0];
}

void writeReport(std::string_view signal, std::string_view message) {
    const int stack = captureStack();
    crashWriter.write(signal, message, {}, stack, crashToken);
    if (stack >= 0) ::close(stack);
    crashState.store(2);
}

void onSignal(int signal, siginfo_t*, void*) {
    const int savedErrno = errno;
    if (claimCrash()) {
        char text[24] = "signal ";
        std::size_t length = std::strlen(text);
        char digits[12];
        std::size_t count = 0;
        for (unsigned value = static_cast<unsigned>(signal); count == 0 || value != 0; value /= 10) {
            digits[count++] = static_cast<char>('0' + value % 10);
        }
        while (count > 0) text[length++] = digits[--count];
        writeReport(std::string_view(text, length), {});
    }
    // End the process the way this signal would have without us: the
    // default action, delivered as soon as the handler returns (or, for a
    // fault, when the faulting instruction runs again).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// "name: reason" of the exception being handled, in a fixed buffer.
std::string_view currentExceptionMessage() {
    static char message[4 * CrashFileWriter::messageLimit + 16];
    std::size_t length = 0;
    auto append = [&](const char* text) {
        for (; text != nullptr && *text != '\0' && length < sizeof message; ++text) message[length++] = *text;
    };
    const std::type_info* type = abi::__cxa_current_exception_type();
    int status = -1;
    char* readable = type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
    append(status == 0 && readable != nullptr ? readable : (type != nullptr ? type->name() : "unknown"));
    std::free(readable);
    append(": ");
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& error) {
        append(error.what());
    } catch (...) {
    }
    return {message, length};
}

[[noreturn]] void onTerminate() {
    // Without an exception this is a plain abort: the SIGABRT handler reports it.
    if (std::current_exception() != nullptr && claimCrash()) writeReport("exception", currentExceptionMessage());
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

// The calling thread's signal stack, released when the thread ends.
class SignalStack {
public:
    SignalStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;  // has one
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* memory = ::mmap(nullptr, page_ + signalStackBytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        // A guard page below, so the handler overflowing its own stack
        // faults instead of writing over other memory.
        ::mprotect(memory, page_, PROT_NONE);
        stack_t own{};
        own.ss_sp = static_cast<char*>(memory) + page_;
        own.ss_size = signalStackBytes;
        if (::sigaltstack(&own, nullptr) != 0) {
            ::munmap(memory, page_ + signalStackBytes);
            return;
        }
        memory_ = memory;
    }
    ~SignalStack() {
        if (memory_ == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory_, page_ + signalStackBytes);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* memory_ = nullptr;
    std::size_t page_ = 0;
};

struct StoredReport {
    std::string signal;   // "exception", "signal N", or "unknown"
    std::string message;  // empty when absent
    std::string stack;    // empty when absent
};

// The report in a crash file; none when it cannot be read or is not a JSON object.
std::optional<StoredReport> readReport(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > largestCrashFile) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    const auto json = nlohmann::json::parse(content.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto text = [&](const char* key, const char* fallback) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
    };
    return StoredReport{text("signal", "unknown"), text("message", ""), text("stack", "")};
}

}  // namespace

CrashReporter::CrashReporter(std::filesystem::path dir) : dir_(std::move(dir)) {}

CrashReporter& CrashReporter::shared() {
    static CrashReporter reporter(Paths::supportDirectory() / "Crashes");
    return reporter;
}

bool CrashReporter::installed() { return handlersInstalled.load(); }

void CrashReporter::prepareThread() { thread_local SignalStack stack; }

void CrashReporter::install() {
    bool expected = false;
    if (!handlersInstalled.compare_exchange_strong(expected, true)) return;
    crashWriter = CrashFileWriter(dir_);
    CrashFileWriter::makeToken(crashToken);
    // The unwinder is loaded on first use, which may allocate: do it now.
    void* frames[4];
    ::backtrace(frames, 4);
    prepareThread();
    previousTerminate = std::set_terminate(onTerminate);
    for (const int signal : caughtSignals) {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void CrashReporter::write(std::string_view signal, std::string_view message, std::string_view stack) const {
    const CrashFileWriter writer(dir_);
    CrashFileWriter::Token token;
    CrashFileWriter::makeToken(token);
    writer.write(signal, message, stack, -1, token);
}

void CrashReporter::uploadPending(const TelemetryClient& telemetry, const Spawn& spawn) const {
    if (!telemetry.telemetryEnabled() || !telemetry.crashReportsEnabled()) return;
    spawn([dir = dir_, &telemetry, spawn] {
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            const fs::path file = it->path();
            if (file.extension() != ".json") continue;
            auto report = readReport(file);
            if (!report) {
                std::error_code ignored;
                fs::remove(file, ignored);
                continue;
            }
            spawn([&telemetry, file, report = std::move(*report)] {
                telemetry.reportCrash(report.signal, report.message, report.stack);
                std::error_code ignored;
                fs::remove(file, ignored);
            });
        }
    });
}

}  // namespace quarn
