#include "kit/support/ChineseTable.h"

namespace quarn {
namespace {

// English key, Simplified Chinese text.
constexpr TranslationRow rows[] = {
    {"", ""},  // keeps the array non-empty while the table is being filled
};

}  // namespace

std::span<const TranslationRow> chineseTranslations() { return std::span(rows).subspan(1); }

}  // namespace quarn
