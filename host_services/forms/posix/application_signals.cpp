// Ending on the signals a desktop sends a screen saver (the saver daemon's TERM, a
// terminal's INT, a closed session's HUP). POSIX only: the handler records the signal
// in a flag and wakes a TerminationDeadline's watcher through a pipe, the few things it may
// safely do, and the message loop acts on it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "host_services/display/display.h"
#include "host_services/forms/application.h"

namespace hs {
namespace {

// A signal handler can reach nothing but static storage.
volatile std::sig_atomic_t g_endSignal = 0;
// The write end of the TerminationDeadline's pipe, -1 while there is none.
volatile std::sig_atomic_t g_deadlineWake = -1;
// The write end of a LoopWake's pipe, -1 while there is none.
volatile std::sig_atomic_t g_loopWake = -1;

// What the deadline's pipe carries: a signal came, or the program ended in order.
constexpr char kSignalledByte = 's';
constexpr char kOrderlyEndByte = 'e';

extern "C" void RecordEndSignal(int signalNumber) {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    g_endSignal = signalNumber;
    const char wake = kSignalledByte;
    for (const int fd : {static_cast<int>(g_deadlineWake), static_cast<int>(g_loopWake)})
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = write(fd, &wake, 1);
        }
    errno = savedErrno;
}

// The next byte on the pipe, or 0 when `timeoutMs` (-1: none) passes first.
char AwaitByte(int fd, int timeoutMs) {
    pollfd wait{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&wait, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    if (ready > 0 && read(fd, &byte, 1) != 1) byte = 0;
    return byte;
}

// Ends the display's wait when a signal comes: the handler may only write to a pipe, and
// the display can be woken only from ordinary code, so a thread of its own stands between.
// One at a time, as the pipe's end is kept where the handler finds it.
class LoopWake {
public:
    explicit LoopWake(Display& display) : display_(display) {
        if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot watch for the end signals");
        g_loopWake = pipe_[1];
        watcher_ = std::thread([this] { Watch(); });
    }
    ~LoopWake() {
        g_loopWake = -1;
        const char end = kOrderlyEndByte;
        [[maybe_unused]] const ssize_t written = write(pipe_[1], &end, 1);
        watcher_.join();
        close(pipe_[0]);
        close(pipe_[1]);
    }
    LoopWake(const LoopWake&) = delete;
    LoopWake& operator=(const LoopWake&) = delete;

private:
    void Watch() {
        char byte;
        while ((byte = AwaitByte(pipe_[0], -1)) != kOrderlyEndByte)
            if (byte == kSignalledByte) display_.Interrupt();
    }

    Display& display_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

void HandleEndSignal(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = RecordEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

// Installed again on every call: a library that set handlers of its own meanwhile loses them.
void RecordTerminationSignals() {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) HandleEndSignal(signalNumber);
}

bool TerminationSignalled() { return g_endSignal != 0; }

bool TakeTerminationSignal() {
    const bool signalled = g_endSignal != 0;
    g_endSignal = 0;
    return signalled;
}

TerminationDeadline::TerminationDeadline(std::chrono::milliseconds orderly) {
    // Never blocking: a handler must not wait on a pipe that a flood of signals has filled.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot watch for the end signals");
    g_deadlineWake = wake_[1];
    // A signal recorded before this call has had its start already.
    if (g_endSignal != 0) RecordEndSignal(g_endSignal);
    watcher_ = std::thread([this, orderly] { Watch(orderly); });
}

TerminationDeadline::~TerminationDeadline() {
    g_deadlineWake = -1;
    const char end = kOrderlyEndByte;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &end, 1);
    watcher_.join();
    close(wake_[0]);
    close(wake_[1]);
}

void TerminationDeadline::Watch(std::chrono::milliseconds orderly) {
    char byte;
    while ((byte = AwaitByte(wake_[0], -1)) != kSignalledByte)
        if (byte == kOrderlyEndByte) return;
    const auto deadline = std::chrono::steady_clock::now() + orderly;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (AwaitByte(wake_[0], static_cast<int>(left.count())) == kOrderlyEndByte) return;
    }
    // Nothing the program still holds outlives it: its windows and grabs go with its
    // connections, its memory and threads with the process.
    std::_Exit(0);
}

// A signal that came before this call (while the program started) ends the loop at once.
void Application::EndOnTerminationSignals() {
    RecordTerminationSignals();
    endRequested_ = TakeTerminationSignal;
    if (display_->Interruptible() && !signalWake_) signalWake_ = std::make_shared<LoopWake>(*display_);
}

}  // namespace hs
