/*
 * Serves canned answers, well-formed or broken, to HTTP clients on the same machine. The
 * constructor opens a wake channel and a listener and then starts the accept thread, which gives
 * each accepted client a thread running Serve. Serve reads the request, copies the matching route
 * and sends it in the way the route asks. Waits for input go through WaitReadable, which also
 * watches the wake channel, so one byte written by the destructor ends them. The routes are shared
 * under a mutex; the list of connection threads belongs to the accept thread until that is joined.
 */
#include "tests/support/http_test_server.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testhttp {

namespace {

#if defined(_WIN32)
// Winsock names its calls apart and wants starting up; socket handles are kernel handles,
// which fit the int the server keeps them in.
constexpr int MSG_NOSIGNAL = 0;
using ssize_t = int;
int close(int fd) { return closesocket(static_cast<SOCKET>(fd)); }
int poll(pollfd* fds, unsigned long count, int timeoutMs) { return WSAPoll(fds, count, timeoutMs); }

void StartWinsock() {
    // The static initialiser runs once even with several threads, and a failure is remembered, so
    // later calls throw too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

int OpenLoopbackListener(sockaddr_in& addr);

// Winsock has no pipe that poll can wait on: a connected loopback pair stands in.
int pipe(int ends[2]) {
    // The constructor calls pipe before it opens its own listener, so Winsock is already running
    // by then.
    StartWinsock();
    sockaddr_in addr{};
    const int listener = OpenLoopbackListener(addr);
    if (listener < 0) return -1;
    const int writer = static_cast<int>(socket(AF_INET, SOCK_STREAM, 0));
    // Connecting before accepting works on one thread because the system completes the connection
    // in the listener's backlog.
    const bool ok = connect(static_cast<SOCKET>(writer), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int reader = ok ? static_cast<int>(accept(static_cast<SOCKET>(listener), nullptr, nullptr)) : -1;
    close(listener);
    if (reader < 0) return -1;
    ends[0] = reader;
    ends[1] = writer;
    return 0;
}

int write(int fd, const void* data, unsigned size) {
    return send(static_cast<SOCKET>(fd), static_cast<const char*>(data), static_cast<int>(size), 0);
}
#endif

// A listening socket on 127.0.0.1 with a port the system picks; addr gets the address.
int OpenLoopbackListener(sockaddr_in& addr) {
    const int fd = static_cast<int>(socket(AF_INET, SOCK_STREAM, 0));
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) return -1;
    socklen_t len = sizeof addr;
    // Port 0 leaves the choice to the system, so the real port is known only after bind and has to
    // be asked for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return fd;
}

// False when the client went away; there is nothing more to tell it then.
bool SendAll(int fd, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // A send may take just part of the data, hence the loop. Without MSG_NOSIGNAL, writing to
        // a closed connection on POSIX would raise SIGPIPE and end the test process.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// `length` bytes of the body over and over; stops early when the client hangs up.
void SendRepeated(int fd, const std::string& body, std::uint64_t length) {
    // The chunk holds whole copies of the body, so the repetition runs on unbroken from one chunk
    // to the next. A 3-byte body makes a chunk of 65538 bytes, and a length of 100000 goes out as
    // 65538 and 34462. An empty body sends nothing instead of looping forever.
    std::string chunk;
    while (!body.empty() && chunk.size() < 65536) chunk += body;
    for (std::uint64_t left = length; left > 0 && !chunk.empty();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!SendAll(fd, std::string_view(chunk).substr(0, n))) return;
        left -= n;
    }
}

// Closing with a zero linger time sends a reset instead of an orderly end.
void Reset(int fd) {
    // This sets the option and nothing more; the reset happens at the close that ends Serve.
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

std::string StatusLine(int status) {
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

}  // namespace

HttpTestServer::HttpTestServer() {
    if (pipe(wake_) != 0) throw std::runtime_error("pipe failed");
    sockaddr_in addr{};
    listener_ = OpenLoopbackListener(addr);
    if (listener_ < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Started last, since the thread uses the wake channel and the listener at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    const char stop = 'x';
    (void)!write(wake_[1], &stop, 1);  // never drained: wakes every waiting thread
    // The accept thread is joined first, so no connection thread can be added while the list is
    // walked. The descriptors are closed after the joins because the threads still poll them.
    acceptor_.join();
    for (auto& t : connections_) t.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

// Replaces a route already under this path. Requests in progress keep the copy they took.
void HttpTestServer::Add(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, so the lock is not held during delivery and a stalled connection cannot block
// Add.
Route HttpTestServer::Find(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(path);
    return it != routes_.end() ? it->second : Route{404, "not found", Delivery::Whole};
}

bool HttpTestServer::WaitReadable(int fd) {
    using Fd = decltype(pollfd::fd);
    pollfd fds[2] = {{static_cast<Fd>(fd), POLLIN, 0}, {static_cast<Fd>(wake_[0]), POLLIN, 0}};
    // Waits without a time limit and tries again when poll fails, as it does when a signal
    // interrupts it.
    while (poll(fds, 2, -1) < 0) {
    }
    // The stop signal wins when both are ready. A hang-up or error on fd also returns true, and
    // the following recv or accept then reports it.
    return (fds[1].revents & POLLIN) == 0;
}

// Until the client hangs up (its end reads 0) or the server stops.
void HttpTestServer::WaitForHangUp(int fd) {
    char buffer[1024];
    while (WaitReadable(fd) && recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

void HttpTestServer::AcceptLoop() {
    while (WaitReadable(listener_)) {
        const int client = static_cast<int>(accept(listener_, nullptr, nullptr));
        if (client < 0) continue;
        // The client number is captured by value because the loop variable ends with this pass;
        // Serve closes it.
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

void HttpTestServer::Serve(int client) {
    std::string request;
    char buffer[1024];
    // Reads up to the blank line that ends the headers. The size limit stops a client that never
    // sends one, and whatever has arrived by then is still parsed.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        if (!WaitReadable(client)) break;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto pathStart = request.find(' ');
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives "/a". Without a space, pathStart
    // + 1 wraps to 0 and the search fails again, so the test below skips the answer.
    const auto pathEnd = request.find(' ', pathStart + 1);
    if (pathStart != std::string::npos && pathEnd != std::string::npos) {
        // Counted before the answer goes out, so a client that has its answer is already included;
        // unknown paths count too.
        ++requests_;
        const Route route = Find(request.substr(pathStart + 1, pathEnd - pathStart - 1));
        const std::string& body = route.body;
        std::string head = StatusLine(route.status) + "Connection: close\r\n";
        switch (route.delivery) {
            case Delivery::Whole:
                SendAll(client, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
                break;
            case Delivery::NoLength:
                SendAll(client, head + "\r\n" + body);
                break;
            case Delivery::Truncated:
                // Doubling and adding 1 promises more than is sent even for an empty body: 10
                // bytes announce 21, none announce 1.
                SendAll(client, head + "Content-Length: " + std::to_string(2 * body.size() + 1) + "\r\n\r\n" + body);
                break;
            case Delivery::StallAfterHalf:
                // The full length is announced but half is sent, rounded down: 2 bytes of 5. The
                // socket then stays open, so the client sees silence, not an end.
                SendAll(client, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                    body.substr(0, body.size() / 2));
                WaitForHangUp(client);
                break;
            case Delivery::Silent:
                WaitForHangUp(client);
                break;
            case Delivery::Drop:
                Reset(client);
                break;
            case Delivery::Repeated:
                if (SendAll(client, head + "Content-Length: " + std::to_string(route.length) + "\r\n\r\n"))
                    SendRepeated(client, body, route.length);
                break;
            case Delivery::RepeatedNoLength:
                if (SendAll(client, head + "\r\n")) SendRepeated(client, body, route.length);
                break;
        }
    }
    // Reached on each path through the switch. For answers without a length, this close is what
    // tells the client that the body is complete.
    close(client);
}

}  // namespace testhttp
