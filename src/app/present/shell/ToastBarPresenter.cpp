#include "app/present/shell/ToastBarPresenter.h"

#include "app/present/common/OutsideText.h"

namespace quarn {

ToastLook ToastBarPresenter::look(const std::string& text, bool isError) {
    // A toast is one line that may name a process or an item.
    const std::string shown = outside_text::line(text);
    if (isError) return {shown, Tint::red, 0.40};
    return {shown, Tint::green, 0.35};
}

}  // namespace quarn
