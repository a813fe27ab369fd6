// The one conversion between the presenters' UTF-8 texts and Qt's strings.
#pragma once

#include <QString>

#include <string>

namespace quarn {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace quarn
