// Sends one HTTP request and waits for its reply. The interface lives in
// the kit; the client that talks to the network is a library of its own
// (src/platform/net), so programs that never send anything do not link it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarn {

struct HttpRequest {
    std::string method = "POST";  // HTTP method
    std::string url;              // absolute URL; the caller chooses the scheme
    std::vector<std::pair<std::string, std::string>> headers;  // name and value, in order
    std::string body;             // request body, sent as is
    double timeoutSeconds = 30;   // the whole exchange must end within this time
};

struct HttpResponse {
    bool completed = false;  // a reply arrived (any status)
    long status = 0;         // HTTP status of the reply, 0 when none arrived
    bool timedOut = false;   // the time-out ended the exchange
    std::string error;       // why no reply arrived, empty when one did
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends the request and waits for the reply; never throws. The reply's
    // body is read and dropped.
    virtual HttpResponse send(const HttpRequest& request) const = 0;
};

}  // namespace quarn
