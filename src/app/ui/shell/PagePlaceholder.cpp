/*
 * Fills an EmptyHint with a tab's icon, title and subtitle for a tab that has no page.
 */
#include "app/ui/shell/PagePlaceholder.h"

#include "app/ui/components/EmptyHint.h"

namespace quarn {

QWidget* makePagePlaceholder(Tab tab, AppModel&, QWidget* parent) {
    // The icon arrives as a byte view, so it is converted with its explicit length.
    return new EmptyHint(QString::fromUtf8(tab::icon(tab).data(), static_cast<qsizetype>(tab::icon(tab).size())),
                         QString::fromStdString(tab::title(tab)), QString::fromStdString(tab::subtitle(tab)),
                         parent);
}

}  // namespace quarn
