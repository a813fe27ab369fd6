/*
 * Caches the boot time: seconds() reads through the injected reader under the mutex, keeps the
 * first parsed value for good, and retries on later calls while reading or parsing fails.
 */
#include "platform/linux/BootTime.h"

#include <utility>

#include "platform/linux/ProcFiles.h"
#include "platform/linux/ProcParsers.h"

namespace quarn::proc {

BootTime::BootTime(Reader reader) : reader_(std::move(reader)) {}

std::optional<int64_t> BootTime::seconds() {
    std::lock_guard guard(lock_);
    if (value_) return value_;
    const auto text = reader_();
    if (text) value_ = parseBootTime(*text);
    return value_;
}

BootTime& BootTime::system() {
    static BootTime bootTime([] { return readFile("/proc/stat"); });
    return bootTime;
}

}  // namespace quarn::proc
