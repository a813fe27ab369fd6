// The look of the toast bar at the foot of the window.
#pragma once

#include <string>

#include "app/present/common/Tint.h"

namespace quarn {

struct ToastLook {
    std::string text;            // shown as it stands (localised when the toast was made)
    Tint border = Tint::green;   // red for an error, green otherwise
    double borderOpacity = 0.35; // 0.40 for an error, 0.35 otherwise
};

class ToastBarPresenter {
public:
    static constexpr int animationMs = 200;  // ease-in-out, entering and leaving

    static ToastLook look(const std::string& text, bool isError);
};

}  // namespace quarn
