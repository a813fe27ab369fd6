/*
 * Errors get a red tint, everything else green, each with its own opacity.
 */
#include "app/present/ToastPresenter.h"

namespace quarn {

ToastLook ToastPresenter::look(const std::string& text, bool isError) {
    if (isError) return {text, Tint::red, 0.40};
    return {text, Tint::green, 0.35};
}

}  // namespace quarn
