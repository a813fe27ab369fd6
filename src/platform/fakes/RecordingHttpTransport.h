// An HTTP transport that records every request and answers with a fixed reply.
#pragma once

#include <mutex>
#include <vector>

#include "platform/HttpTransport.h"

namespace quarn {

class RecordingHttpTransport final : public HttpTransport {
public:
    HttpResponse reply{true, 200, false, {}};

    HttpResponse send(const HttpRequest& request) const override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        return reply;
    }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<HttpRequest> requests_;
};

}  // namespace quarn
