#include "app/present/shell/ToastBarPresenter.h"

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

ToastLook ToastBarPresenter::look(const std::string& text, bool isError) {
    // A toast is one line that may name a process or an item.
    const std::string shown = outside_text::line(text);
    if (isError) return {shown, Tint::red, 0.40};
    return {shown, Tint::green, 0.35};
}

std::string ToastBarPresenter::unopenedMessage(const std::string& path) {
    return T("No file manager or opener (xdg-open) answered; the path is %@", outside_text::line(path));
}

}  // namespace quarn
