// The English-to-Simplified-Chinese table, as data.
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace quarn {

using TranslationRow = std::pair<std::string_view, std::string_view>;  // English key, Chinese text

// Every row in table order.
std::span<const TranslationRow> chineseTranslations();

}  // namespace quarn
