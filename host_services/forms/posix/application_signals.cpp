// Ending on the signals a desktop sends a screen saver (the saver daemon's TERM, a
// terminal's INT, a closed session's HUP). POSIX only: the handler records the signal
// in a flag, the one thing it may safely do, and the message loop acts on it.
#include <signal.h>

#include <csignal>

#include "host_services/forms/application.h"

namespace hs {
namespace {

// A signal handler can reach nothing but static storage.
volatile std::sig_atomic_t g_endSignal = 0;

extern "C" void RecordEndSignal(int signalNumber) { g_endSignal = signalNumber; }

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

// A signal that came before this call (while the program started) ends the loop at once.
void Application::EndOnTerminationSignals() {
    RecordTerminationSignals();
    endRequested_ = TakeTerminationSignal;
}

}  // namespace hs
