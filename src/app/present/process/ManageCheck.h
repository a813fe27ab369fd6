// Whether the app may act on a process (own user, not protected, not a
// zombie). The views ask it for every menu and batch; tests hand in a rule of
// their own instead of the running system's controller.
#pragma once

#include <functional>

#include "kit/model/ProcessSample.h"

namespace quarn {

using ManageCheck = std::function<bool(const ProcessSample&)>;

// The check of the running system's process controller.
ManageCheck systemManageCheck();

}  // namespace quarn
