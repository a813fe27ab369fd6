// Standard error for copies of log lines. Whoever holds the other end may
// not read it (a pipe nobody drains, a stopped terminal), and the program
// must never wait for them: a copy that cannot go out at once is dropped.
#pragma once

#include <string_view>

namespace quarn::standard_error {

// Writes `bytes` to standard error as far as it takes them without waiting;
// the rest is dropped. The descriptor itself is left as it is (its
// blocking mode is shared with every program that holds it). True when
// everything was written.
bool writeWithoutWaiting(std::string_view bytes);

}  // namespace quarn::standard_error
