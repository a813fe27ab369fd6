/*
 * Sends each request on a fresh libcurl easy handle and reports only whether it completed and with
 * which status, or else an error and whether it timed out. The reply's body is read and discarded.
 * libcurl's global set-up runs once, before the first handle is made, and shared() gives out one
 * transport for the whole process.
 */
#include "platform/net/CurlHttpTransport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace quarn {
namespace {

// libcurl's global set-up is not thread-safe in every version: once per process.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The reply's body is not used: read and dropped.
size_t dropBody(char*, size_t size, size_t count, void*) { return size * count; }

// Clamps to between 1 ms and one day. Non-finite or non-positive values give 1 ms, and 2.5 s gives
// 2500. 0.0004 s truncates to 0 and is raised to 1.
long timeoutMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 1;
    if (seconds > 86'400) return 86'400'000;
    return std::max(1L, static_cast<long>(seconds * 1000));
}

}  // namespace

HttpResponse CurlHttpTransport::send(const HttpRequest& request) const {
    initialiseCurlOnce();
    HttpResponse response;
    // The handle, and later the header list, are freed by their unique_ptrs on every return path.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        response.error = "cannot create an HTTP client";
        return response;
    }
    CURL* handle = easy.get();

    curl_slist* rawHeaders = nullptr;
    for (const auto& [name, value] : request.headers) {
        rawHeaders = curl_slist_append(rawHeaders, (name + ": " + value).c_str());
    }
    // Without this curl waits for "100 Continue" before sending a large body.
    rawHeaders = curl_slist_append(rawHeaders, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe in threads
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMilliseconds(request.timeoutSeconds));
    // libcurl does not copy POSTFIELDS, so request.body must outlive curl_easy_perform. It does,
    // because the request outlives this call.
    if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Setting a body makes curl send a POST, and CUSTOMREQUEST then replaces the method name. A
    // PUT with a body is sent as PUT with that body.
    if (request.method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, dropBody);

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        // Only CURLE_OPERATION_TIMEDOUT sets timedOut; every other failure reports just its
        // message.
        response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        response.error = curl_easy_strerror(code);
        return response;
    }
    long status = 0;
    // Any status, including 4xx and 5xx, counts as a completed exchange; judging the status is
    // left to the caller.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.completed = true;
    response.status = status;
    return response;
}

// The function-local static is built on first use, and C++ makes that initialisation happen once
// even with concurrent callers.
const CurlHttpTransport& CurlHttpTransport::shared() {
    static const CurlHttpTransport transport;
    return transport;
}

}  // namespace quarn
