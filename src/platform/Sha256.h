// SHA-256 (FIPS 180-4), for names that other programs store files under
// by their digest (the Docker command keeps a context's settings in a
// folder named by the SHA-256 of the context's name).
#pragma once

#include <string>
#include <string_view>

namespace quarn::sha256 {

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string hexDigest(std::string_view bytes);

}  // namespace quarn::sha256
