#include "app/ui/components/PlainText.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace quarn {

QString plainToolTip(const QString& text) {
    // Qt shows a tooltip as rich text when it might be some; wrapped as an
    // escaped paragraph it reads exactly as typed.
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void showPlainTexts(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    // The message's own label does not follow the box's format everywhere:
    // every label with a text is set, and keeps wrapping as an alert does.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setWordWrap(true);
    }
}

}  // namespace quarn
