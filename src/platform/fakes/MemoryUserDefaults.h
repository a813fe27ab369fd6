// User defaults held in memory, for tests.
#pragma once

#include <map>
#include <mutex>

#include "platform/UserDefaults.h"

namespace quarn {

class MemoryUserDefaults final : public UserDefaults {
public:
    // A stored boolean is returned as is; an integer counts as true when nonzero, so 2 gives true
    // and 0 gives false; any other kind of value gives absent.
    std::optional<bool> boolFor(const std::string& key) const override {
        auto v = get(key);
        if (!v) return std::nullopt;
        if (auto b = v->asBool()) return b;
        if (auto i = v->asInteger()) return *i != 0;
        return std::nullopt;
    }
    std::optional<std::string> stringFor(const std::string& key) const override {
        auto v = get(key);
        // The other getters do no such conversion: each returns whatever the PlistValue accessor
        // answers for the stored value.
        return v ? v->asString() : std::nullopt;
    }
    std::optional<int64_t> integerFor(const std::string& key) const override {
        auto v = get(key);
        return v ? v->asInteger() : std::nullopt;
    }
    std::optional<double> doubleFor(const std::string& key) const override {
        auto v = get(key);
        return v ? v->asReal() : std::nullopt;
    }
    void set(const std::string& key, bool value) override { put(key, PlistValue::boolean(value)); }
    void set(const std::string& key, const std::string& value) override { put(key, PlistValue::string(value)); }
    void set(const std::string& key, int64_t value) override { put(key, PlistValue::integer(value)); }
    void set(const std::string& key, double value) override { put(key, PlistValue::real(value)); }
    // Erasing a key that is not there does nothing.
    void remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        values_.erase(key);
    }
    using UserDefaults::set;

    bool contains(const std::string& key) const {
        std::lock_guard lock(mutex_);
        return values_.count(key) != 0;
    }

private:
    // Copies the value out under the lock, so the getters convert it without holding the mutex.
    std::optional<PlistValue> get(const std::string& key) const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& key, PlistValue value) {
        std::lock_guard lock(mutex_);
        // Replaces any earlier value under the key, whatever its kind, so a getter for the old
        // kind may then answer absent.
        values_[key] = std::move(value);
    }

    mutable std::mutex mutex_;
    std::map<std::string, PlistValue> values_;
};

}  // namespace quarn
