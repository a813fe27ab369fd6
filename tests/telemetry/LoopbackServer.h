// A one-thread HTTP/1.1 server on 127.0.0.1 for transport tests: it records
// every request and answers each with a fixed status, or not at all.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LoopbackServer {
public:
    enum class Answer { status, silence };

    // Answers every request with `status` (and `location` when not empty),
    // or, with Answer::silence, reads it and never replies.
    explicit LoopbackServer(Answer answer = Answer::status, int status = 200, std::string location = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;
    std::vector<ReceivedRequest> requests() const;

private:
    void serve();
    void handle(int connection);

    Answer answer_;
    int status_;
    std::string location_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace quarn::test
