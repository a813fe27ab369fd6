// Finds the text literals that C++ source passes to the translation lookup,
// so a test can check each of them against the table: a key with a typo
// would otherwise fall back to English without anyone noticing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

struct LookupLiteral {
    int line = 0;      // 1-based line of the call
    std::string text;  // the literal with its escapes resolved (adjacent literals joined)

    friend bool operator==(const LookupLiteral&, const LookupLiteral&) = default;
};

// The literal first arguments of T(...), L10n::t(...) and L10n::tf(...) in
// `source`, in order. Comments are skipped; calls whose first argument is not
// a literal are left out.
std::vector<LookupLiteral> lookupLiterals(std::string_view source);

}  // namespace quarn::test
