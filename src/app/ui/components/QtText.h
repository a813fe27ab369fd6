// The one conversion between the presenters' and the kit's UTF-8 texts and
// Qt's strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quarn {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString q(const char* text) { return QString::fromUtf8(text); }

}  // namespace quarn
