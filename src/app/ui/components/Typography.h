// The text styles of the app, relative to the application font so that a
// desktop's font size carries through: body, callout, caption, ...
#pragma once

#include <QFont>

namespace quarn {

enum class TextStyle { title2, title3, headline, body, callout, subheadline, caption, caption2 };

class Typography {
public:
    static QFont font(TextStyle style);
    static QFont font(TextStyle style, QFont::Weight weight);
    // The same font with digits of equal width.
    static QFont monospacedDigits(QFont font);
};

}  // namespace quarn
