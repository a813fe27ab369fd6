// Small text helpers shared by the platform's file parsers and the kit's
// parsers of tool output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::text {

// Length of the well-formed UTF-8 sequence that starts `bytes` (1 to 4);
// 0 when it starts with a broken, overlong or surrogate sequence or is empty.
std::size_t utf8SequenceLength(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUTF8(std::string_view bytes);

// `bytes` as well-formed UTF-8: each byte that starts no well-formed
// sequence becomes U+FFFD; well-formed text is returned as it is.
std::string repairedUTF8(std::string_view bytes);

// Without leading and trailing blanks, tabs, line breaks and other ASCII white space.
std::string_view trim(std::string_view value);

// Splits at every `separator`, keeping empty fields ("a\t\tb" -> a, "", b).
std::vector<std::string_view> split(std::string_view value, char separator);

// Lines split at "\n", empty lines dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view value);

// A decimal signed 32-bit number: optional "+" or "-", then digits only.
std::optional<int32_t> parseInt32(std::string_view value);
// A decimal signed 64-bit number, same rules.
std::optional<int64_t> parseInt64(std::string_view value);

// ASCII lower case.
std::string lowercased(std::string_view value);

}  // namespace quarn::text
