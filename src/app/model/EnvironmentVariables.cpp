/*
 * Reads this process's environment through Qt, keeping an unset variable apart from one set to the
 * empty text.
 */
#include "app/model/EnvironmentVariables.h"

#include <QString>
#include <QtGlobal>

namespace quarn {

namespace {

class ProcessEnvironmentVariables final : public EnvironmentVariables {
public:
    std::optional<std::string> value(const std::string& name) const override {
        // Checked first because qEnvironmentVariable gives an empty string both when the variable
        // is unset and when it is empty.
        if (!qEnvironmentVariableIsSet(name.c_str())) return std::nullopt;
        return qEnvironmentVariable(name.c_str()).toStdString();
    }
};

}  // namespace

const EnvironmentVariables& EnvironmentVariables::system() {
    static const ProcessEnvironmentVariables environment;
    return environment;
}

}  // namespace quarn
