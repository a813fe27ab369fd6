// The boot time every process's start second is counted from.
//
// A start second names a process instance in the history, so it must come out
// the same in every program and every run: the agent before and after a
// restart, the app beside the agent. It is therefore the kernel's own "btime"
// of /proc/stat, the whole Unix second as the kernel gives it, plus the
// process's start ticks divided by the tick rate, rounded down, in integer
// arithmetic. The boot time is never derived from the wall clock minus the
// uptime (a slewed or stepped clock, and the moment of reading, would move it
// by a fraction that rounding turns into a whole second), and it is read once
// per program and then kept, so a later read after a clock step cannot move a
// start second within a run. A read that fails is not kept: the next call
// tries again rather than counting every start from 1970 for good.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quarn::proc {

class BootTime {
public:
    // Gives the text of /proc/stat, or absent when it cannot be read.
    using Reader = std::function<std::optional<std::string>()>;

    explicit BootTime(Reader reader);
    BootTime(const BootTime&) = delete;
    BootTime& operator=(const BootTime&) = delete;

    // Unix seconds of the boot; absent while /proc/stat gives no "btime".
    // Safe from any thread.
    std::optional<int64_t> seconds();

    // The one boot time of this program, read from /proc/stat.
    static BootTime& system();

private:
    Reader reader_;
    std::mutex lock_;               // guards value_
    std::optional<int64_t> value_;  // the first boot time read, kept for the program's life
};

}  // namespace quarn::proc
