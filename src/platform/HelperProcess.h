// A helper process: this very program (/proc/self/exe, whatever its path
// is now, never a search of PATH) started again with other arguments, to do
// work whose memory and CPU time the system bounds. The two talk over one
// socket that is the helper's standard input and output; its standard error
// is /dev/null, and it inherits no other descriptor. The helper's own side
// (HelperSide below) ends it with its starter, keeps it from dumping core and
// sets its limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class HelperProcess {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // How a helper ended.
    struct Ending {
        bool byItself = false;  // it had ended before end() was called (else end() killed it)
        int signal = 0;         // the signal that ended it, 0 when it exited
        int status = 0;         // its exit status when it exited
    };

    // What this program's helpers cost: the CPU time of those ended, and
    // the PIDs of those running (their cost is read where they are).
    struct Usage {
        uint64_t endedCpuNanoseconds = 0;
        std::vector<int32_t> running;
    };

    // Starts this program with `arguments` (after the program name) and the
    // environment it was started with. Absent when it cannot be started;
    // `error` then holds the system's words.
    static std::unique_ptr<HelperProcess> start(const std::vector<std::string>& arguments,
                                                std::string* error = nullptr);
    // Ends the helper (end()).
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    int32_t pid() const { return pid_; }
    // Sends all of `size` bytes before `deadline`; false when the helper is
    // gone, stopped reading, or the deadline passed first.
    bool send(const void* data, size_t size, Deadline deadline);
    // Receives exactly `size` bytes before `deadline`; false when the helper
    // ended (or closed its side) first, or the deadline passed.
    bool receive(void* data, size_t size, Deadline deadline);
    // Whether it is still there with nothing to say: not ended, and no bytes
    // sent that nobody asked for.
    bool idle() const;
    // Ends it (SIGKILL, unless it has ended by itself) and reaps it; its CPU
    // time joins the ended helpers'. Once only: later calls give the same.
    Ending end();

    static Usage usage();

private:
    HelperProcess(int32_t pid, int socket) : pid_(pid), socket_(socket) {}
    int32_t pid_;
    int socket_;
    std::optional<Ending> ending_;
};

// The helper's own side, called by its entry function.
namespace helper_side {

// The first call of a helper started by `parent` (its PID, as the starter
// passed it): it ends when the thread that started it does (SIGKILL), at
// once when that is already gone, and dumps no core. Returns the socket to
// its starter, having pointed its standard input and output at /dev/null
// so that nothing a library prints reaches the starter; absent when the
// starter is gone or the socket is not there.
std::optional<int> begin(int32_t parent);
// From now on its data (heap and private writable mappings, RLIMIT_DATA)
// may grow `headroom` bytes above their size now; past that, allocations fail.
bool limitMemory(uint64_t headroom);
// From now on it may use at most `seconds` more CPU time, and more than
// `seconds` - 1 (the soft RLIMIT_CPU counts whole seconds of the process's
// life; the hard limit is left where it was, so the next call may raise it
// again); past that the system ends it.
bool limitCpu(int seconds);
// Blocking reads and writes on the socket; false at its end or on an error.
bool receive(int socket, void* data, size_t size);
bool send(int socket, const void* data, size_t size);

}  // namespace helper_side

}  // namespace quarn
