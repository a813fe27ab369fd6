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
    // The error when nothing on the desktop could show a file or folder
    // (no file manager answered and no opener such as xdg-open started).
    static std::string unopenedMessage(const std::string& path);
};

}  // namespace quarn
