#include "kit/store/DBError.h"

#include <utility>

#include "kit/text/L10n.h"

namespace quarn {

DBError::DBError(Kind kind, std::string sql, std::string message)
    : kind_(kind), sql_(std::move(sql)), message_(std::move(message)) {
    what_ = description();
}

DBError DBError::open(std::string message) { return DBError(Kind::open, {}, std::move(message)); }
DBError DBError::prepare(std::string sql, std::string message) {
    return DBError(Kind::prepare, std::move(sql), std::move(message));
}
DBError DBError::step(std::string message) { return DBError(Kind::step, {}, std::move(message)); }
DBError DBError::exec(std::string sql, std::string message) {
    return DBError(Kind::exec, std::move(sql), std::move(message));
}

std::string DBError::description() const {
    switch (kind_) {
        case Kind::open: return T("Cannot open the database: %@", message_);
        case Kind::prepare: return T("SQL prepare failed: %@ \u2014 %@", message_, sql_);
        case Kind::step: return T("SQL step failed: %@", message_);
        case Kind::exec: return T("SQL exec failed: %@ \u2014 %@", message_, sql_);
    }
    return message_;
}

}  // namespace quarn
