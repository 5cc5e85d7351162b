// The application: the forms it has loaded, the message loop that feeds them input,
// timer ticks and paints, and the clock those ticks run on (real time, or a virtual clock
// that a test moves forward). One application per process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_services/display/display.h"
#include "host_services/values/runtime_error.h"

namespace hs {

// POSIX only. From this call on, SIGTERM, SIGINT and SIGHUP are recorded and no longer end
// the process at once: a program calls it first thing, so that a signal that comes while it
// starts (before its Application runs) is seen by TerminationSignalled and by the loop.
void RecordTerminationSignals();
bool TerminationSignalled();
// TerminationSignalled, and forgets the signal: the loop acts on a signal once, and another
// Application after it starts afresh.
bool TakeTerminationSignal();

// POSIX only; one at a time, held by the program's main for as long as it runs. Once a
// termination signal is recorded, the orderly end (forms unloaded, the loop ended, the
// background work stopped and joined) has `orderly` to finish; past that the process ends
// with exit code 0 where it stands, so that a screen-saver daemon that ends the saver and
// starts another never waits on a step that cannot look for the signal (a decode, a
// library's start-up, a loaded machine).
class TerminationDeadline {
public:
    explicit TerminationDeadline(std::chrono::milliseconds orderly);
    ~TerminationDeadline();  // the orderly end came first
    TerminationDeadline(const TerminationDeadline&) = delete;
    TerminationDeadline& operator=(const TerminationDeadline&) = delete;

private:
    void Watch(std::chrono::milliseconds orderly);

    int wake_[2] = {-1, -1};
    std::thread watcher_;
};

class Form;
class TextRenderer;

enum class ClockMode { Real, Virtual };

class Application {
public:
    // Takes the display the forms are shown on. A virtual clock starts at virtualStartMs
    // and moves only through Advance (or Run, which jumps from one due timer to the next).
    explicit Application(std::unique_ptr<Display> display, ClockMode clock = ClockMode::Real,
                         std::int64_t virtualStartMs = 0);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();  // nullptr when none exists

    // Creates a form of type F (its constructor adds the controls in stored order), runs
    // its Form_Load and shows it. Returns nullptr when an unhandled error ended the
    // program meanwhile. The form stays valid until the message loop next runs after an
    // unload.
    template <class F, class... Args>
    F* Load(Args&&... args) {
        F* form = nullptr;
        Guard([&] {
            auto made = std::make_unique<F>(std::forward<Args>(args)...);
            form = made.get();
            Adopt(std::move(made));
        });
        if (!form || Ended()) return nullptr;
        Start(*form);
        return Ended() ? nullptr : form;
    }

    // From now on SIGTERM, SIGINT and SIGHUP unload every form the normal way (their
    // Form_Unload runs) and end the message loop with exit code 0. The handler only
    // records the signal; the loop acts on it within a fraction of a second, also on one
    // recorded since RecordTerminationSignals, before this call.
    void EndOnTerminationSignals();

    // Runs `handler` whenever the monitors the display covers have changed, once the display
    // has covered them again, while a form is loaded. It lays the forms out on the monitors
    // as they now are, in place of their Form_Resize for the display's new size.
    void SetMonitorsChangedHandler(std::function<void()> handler) { monitorsChanged_ = std::move(handler); }
    // Runs `handler` whenever the monitors are powered off (false) or on again (true), while a
    // form is loaded.
    void SetDisplayPowerHandler(std::function<void(bool on)> handler) { displayPower_ = std::move(handler); }

    // The message loop: returns once the last form is unloaded (exit code 0) or an
    // unhandled run-time error was reported (exit code 1).
    int Run();
    // Processes what is pending now (input, due timers, posted work, paints); returns the
    // number of loaded forms. Called from a handler after a fatal error, it unwinds that
    // handler instead of returning.
    int DoEvents();
    // Virtual clock only: moves time on by ms, running each due timer in order and
    // processing input and paints between ticks.
    void Advance(std::int64_t ms);
    std::int64_t NowMs() const;
    bool IsVirtualClock() const { return virtualClock_; }

    // Runs Form_Unload at once; the form's controls are destroyed once no handler is
    // running any more. Cancel (non-zero) keeps the form loaded.
    void Unload(Form& form);
    // No form is loaded any more, or an unhandled error ended the program.
    bool Ended() const;
    int ExitCode() const { return exitCode_; }
    std::size_t LoadedFormCount() const;

    Display& GetDisplay() { return *display_; }
    TextRenderer& Text() { return *text_; }
    // Replaces the label text renderer before the first form loads: one made at the very
    // start of a program has its faces on the way while the rest starts.
    void SetText(std::unique_ptr<TextRenderer> text);
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Every call from the host into program code goes through here: an unhandled
    // RuntimeError is reported (message box) and ends the program with exit code 1.
    // Returns false when the call did not complete.
    bool Guard(const std::function<void()>& call);
    void ReportUnhandled(const RuntimeError& error);
    // True while host-to-program calls are on the stack.
    bool InDispatch() const { return depth_ > 0; }

private:
    void Adopt(std::unique_ptr<Form> form);
    void Start(Form& form);
    void DispatchPendingInput();
    void Dispatch(const InputEvent& event);
    Form* TopForm() const;
    void RunTimers(const std::function<int()>& run);
    void RunPostedTasks();
    void Housekeeping();
    void SyncSurface(bool resizeForms = true);
    void DestroyUnloadedForms();
    void DestroyAllForms();
    void PaintForms();
    void SyncPointer();
    void StepVirtualClockTo(std::int64_t dueMs);
    bool EndRequested() const { return endRequested_ && endRequested_(); }
    void UnloadAll();
    void FollowMonitors();
    void FacesArrived();

    std::unique_ptr<Display> display_;
    std::unique_ptr<TextRenderer> text_;
    std::vector<std::unique_ptr<Form>> forms_;
    bool virtualClock_;
    int depth_ = 0;
    bool fatal_ = false;
    int exitCode_ = 0;
    int surfaceGeneration_ = -1;
    int surfaceWidthPx_ = 0;
    int surfaceHeightPx_ = 0;
    std::string title_ = "anigif";
    // Set by EndOnTerminationSignals: whether a signal asked the program to end.
    std::function<bool()> endRequested_;
    std::function<void(bool on)> displayPower_;
    std::function<void()> monitorsChanged_;
    // Set by EndOnTerminationSignals where the display's wait can be interrupted: a signal
    // then ends the wait at once, and the loop need not wake to look for one. Last, so
    // that it goes before the display it wakes.
    std::shared_ptr<void> signalWake_;
};

// The screen the forms are shown on, in twips.
class ScreenObject {
public:
    float Width() const;
    float Height() const;
    float TwipsPerPixelX() const;
    float TwipsPerPixelY() const;
};
ScreenObject& Screen();

// The running application's DoEvents and Unload.
int DoEvents();
void Unload(Form& form);

}  // namespace hs
