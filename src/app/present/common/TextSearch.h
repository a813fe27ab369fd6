// Matching for the search fields that filter lists as the user types.
#pragma once

#include <QString>

#include <string>

namespace quarn::text_search {

// Unicode case folding, so "chrome" finds "Chrome" and "CHROME"; accents and
// full-width forms stay distinct.
inline bool containsIgnoringCase(const std::string& text, const QString& query) {
    return QString::fromStdString(text).contains(query, Qt::CaseInsensitive);
}

}  // namespace quarn::text_search
