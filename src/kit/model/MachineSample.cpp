/*
 * Names the pressure level; every level except 2 and 4, such as 0, reads Normal.
 */
#include "kit/model/MachineSample.h"

#include "kit/text/L10n.h"

namespace quarn {

std::string MachineSample::pressureLabel() const {
    if (pressure == 4) return T("Critical");
    if (pressure == 2) return T("Warning");
    return T("Normal");
}

}  // namespace quarn
