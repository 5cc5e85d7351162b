// A small HTTP/1.1 server on 127.0.0.1 with a port chosen by the system, for tests of
// network reads. Each connection is served on its own thread; the destructor stops and
// joins everything, including connections that were told to stall.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

enum class Delivery {
    Whole,         // status, Content-Length, body, close
    NoLength,      // no Content-Length: the body ends when the connection closes
    Truncated,     // Content-Length twice the body, then the connection closes early
    StallAfterHalf,  // headers and half the body, then nothing until the client or server goes
    Silent,          // reads the request, then answers nothing until the client or server goes
    Drop,            // reads the request, then resets the connection without a byte of answer
    Repeated,        // Content-Length `length`: the body sent over and over, never held whole
    RepeatedNoLength  // the same without a Content-Length: the reader learns the size by counting
};

struct Route {
    int status = 200;
    std::string body;
    Delivery delivery = Delivery::Whole;
    std::uint64_t length = 0;  // Repeated*: bytes to send
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Unknown paths answer 404.
    void Add(const std::string& path, Route route);
    std::string Url(const std::string& path) const;
    int Port() const { return port_; }
    int Requests() const { return requests_.load(); }

private:
    void AcceptLoop();
    void Serve(int client);
    Route Find(const std::string& path);
    bool WaitReadable(int fd);  // false when the server is stopping
    void WaitForHangUp(int fd);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace testhttp
