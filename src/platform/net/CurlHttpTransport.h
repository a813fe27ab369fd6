// The HTTP client over libcurl: TLS peers and host names are always
// verified, redirects are never followed, and only http and https are
// spoken. Lives in QuarnNet, which the collector agent does not link.
#pragma once

#include "platform/HttpTransport.h"

namespace quarn {

class CurlHttpTransport final : public HttpTransport {
public:
    HttpResponse send(const HttpRequest& request) const override;

    // The one client of the process.
    static const CurlHttpTransport& shared();
};

}  // namespace quarn
