/*
 * Adapts the system controller's canManage into a ManageCheck, fetching the controller per call.
 */
#include "app/present/process/ManageCheck.h"

#include "kit/control/ProcessController.h"

namespace quarn {

ManageCheck systemManageCheck() {
    return [](const ProcessSample& sample) { return ProcessController::system().canManage(sample); };
}

}  // namespace quarn
