// The development switches the app reads from its environment
// (QUARN_APPEARANCE, QUARN_TAB, QUARN_DAYS, QUARN_DISK_SELECT). An absent
// variable and one set to the empty text are different answers.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace quarn {

class EnvironmentVariables {
public:
    virtual ~EnvironmentVariables() = default;
    // The variable's value; absent when it is not set, "" when set empty.
    virtual std::optional<std::string> value(const std::string& name) const = 0;

    // This process's environment.
    static const EnvironmentVariables& system();
};

// A fixed set of variables, for tests.
class FixedEnvironmentVariables final : public EnvironmentVariables {
public:
    FixedEnvironmentVariables() = default;
    explicit FixedEnvironmentVariables(std::map<std::string, std::string> values) : values_(std::move(values)) {}

    std::optional<std::string> value(const std::string& name) const override {
        const auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void set(const std::string& name, std::string value) { values_[name] = std::move(value); }
    void unset(const std::string& name) { values_.erase(name); }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace quarn
