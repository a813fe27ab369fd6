// Outside text where Qt would read it as markup: a tooltip that looks like
// some, and a message box's texts.
#pragma once

#include <QString>

class QMessageBox;

namespace quarn {

// A tooltip that shows the text as typed, markup-like or not.
QString plainToolTip(const QString& text);

// Makes a message box draw its title and message as typed (both wrap);
// call it once both texts are set.
void showPlainTexts(QMessageBox& box);

}  // namespace quarn
