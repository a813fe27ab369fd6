/*
 * Wraps the system process controller's canManage test as a check.
 */
#include "app/present/ManageCheck.h"

#include "kit/control/ProcessController.h"

namespace quarn {

ManageCheck systemManageCheck() {
    return [](const ProcessSample& sample) { return ProcessController::system().canManage(sample); };
}

}  // namespace quarn
