#include "host_services/forms/application.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "host_services/display/text.h"
#include "host_services/forms/forms.h"
#include "host_services/forms/msgbox.h"
#include "platform/cursor.h"
#include "platform/timers.h"

namespace hs {
namespace {

Application* g_current = nullptr;

// Thrown by DoEvents inside a handler once an unhandled error has ended the program, so
// that the rest of that handler does not run; the guard around the handler absorbs it.
struct ProgramEnding {};

// How long the real-clock loop sleeps at most before it looks at the timers again.
constexpr std::int64_t kMaxWaitMs = 1000;
// Once a signal can end the program, the loop looks for one at least this often where the
// signal cannot wake the display's wait: a daemon that ends the saver may start another at
// once, so the loop answers well within 200 ms even with a frame to paint before it looks.
// Waking 50 times a second only to look costs a saver a fifth of what it spends.
constexpr std::int64_t kEndSignalPollMs = 20;

// Input from one of the blacked-out other monitors acts on the form as if it were at the
// nearest point of the form's own display, so that it counts for the same rules.
InputEvent OntoMainDisplay(InputEvent event, const Display& display) {
    if (event.monitor == 0) return event;
    event.monitor = 0;
    event.x = std::clamp(event.x, 0, std::max(display.WidthPx() - 1, 0));
    event.y = std::clamp(event.y, 0, std::max(display.HeightPx() - 1, 0));
    return event;
}

}  // namespace

Application::Application(std::unique_ptr<Display> display, ClockMode clock, std::int64_t virtualStartMs)
    : display_(std::move(display)), virtualClock_(clock == ClockMode::Virtual) {
    if (!display_) throw std::invalid_argument("an application needs a display");
    if (g_current) throw std::logic_error("only one Application may exist at a time");
    if (virtualClock_) {
        plat::UseVirtualClock(virtualStartMs);
    } else {
        plat::UseRealClock();
    }
    g_current = this;
    SetText(std::make_unique<TextRenderer>());
    SyncSurface();
    SetMsgBoxBackend([this](const std::string& prompt, int buttons, const std::string& title) {
        display_->ShowMessageBox(prompt, buttons, title);
    });
}

Application::~Application() {
    DestroyAllForms();
    SetMsgBoxBackend(nullptr);
    plat::SetScreenBuffer(nullptr, 0, 0, 0);
    g_current = nullptr;
}

Application* Application::Current() { return g_current; }

std::int64_t Application::NowMs() const { return plat::NowMs(); }

std::size_t Application::LoadedFormCount() const {
    return static_cast<std::size_t>(
        std::count_if(forms_.begin(), forms_.end(), [](const auto& f) { return f->Loaded(); }));
}

bool Application::Ended() const { return fatal_ || LoadedFormCount() == 0; }

bool Application::Guard(const std::function<void()>& call) {
    if (fatal_) return false;
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    try {
        call();
        return !fatal_;
    } catch (const RuntimeError& error) {
        ReportUnhandled(error);
    } catch (const ProgramEnding&) {
    } catch (const std::bad_alloc&) {
        ReportUnhandled(RuntimeError(kErrOutOfMemory, title_, "Out of memory"));
    }
    return false;
}

void Application::ReportUnhandled(const RuntimeError& error) {
    if (fatal_) return;
    fatal_ = true;
    exitCode_ = 1;
    std::string prompt = "Run-time error '" + std::to_string(error.Number()) + "':\n\n" + error.Description();
    try {
        MsgBox(prompt, vbCritical, title_);
    } catch (...) {
        // The program is ending with exit code 1 whether or not the box could be shown.
    }
}

void Application::Adopt(std::unique_ptr<Form> form) { forms_.push_back(std::move(form)); }

void Application::Start(Form& form) {
    if (!Guard([&] { form.Form_Load(); }) || !form.Loaded()) return;
    Guard([&] { form.Show(); });
}

void Application::Unload(Form& form) {
    if (!form.loaded_ || form.unloading_) return;
    form.unloading_ = true;
    std::int16_t cancel = 0;
    bool completed = Guard([&] { form.Form_Unload(cancel); });
    form.unloading_ = false;
    if (completed && cancel != 0) return;
    form.MarkUnloaded();
    if (Form* below = TopForm()) below->InvalidateAll();
}

Form* Application::TopForm() const {
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        if ((*it)->Loaded() && (*it)->Shown()) return it->get();
    return nullptr;
}

void Application::DispatchPendingInput() {
    InputEvent event;
    while (!fatal_ && display_->PollInput(event)) Dispatch(event);
}

void Application::Dispatch(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::Expose:
            // A resized window comes with a new surface: rebind before anything paints.
            SyncSurface();
            if (Form* top = TopForm()) top->InvalidateAll();
            break;
        case InputEvent::Kind::Quit: UnloadAll(); break;
        case InputEvent::Kind::MonitorsChanged: FollowMonitors(); break;
        case InputEvent::Kind::DisplayPower:
            if (displayPower_ && TopForm()) Guard([&] { displayPower_(event.x != 0); });
            break;
        default:
            if (Form* top = TopForm()) Guard([&] { top->DispatchInput(OntoMainDisplay(event, *display_)); });
            break;
    }
}

// The display has moved and resized with the monitors. Where the host lays the forms out on
// the monitors as they now are, a layout for the new size alone (Form_Resize) would be
// thrown away at once, and on a large display it is not cheap.
void Application::FollowMonitors() {
    SyncSurface(!monitorsChanged_);
    if (!TopForm()) return;
    if (monitorsChanged_) Guard([&] { monitorsChanged_(); });
    if (Form* top = TopForm()) top->InvalidateAll();
}

void Application::SetText(std::unique_ptr<TextRenderer> text) {
    if (!text) throw std::invalid_argument("an application needs a text renderer");
    text_ = std::move(text);
    text_->SetFacesArrived([this] { FacesArrived(); });
}

// Posted work runs inside a guard, so this needs none of its own.
void Application::FacesArrived() {
    for (auto& form : forms_)
        if (form->Loaded()) form->FacesArrived();
}

void Application::UnloadAll() {
    for (auto it = forms_.rbegin(); it != forms_.rend() && !fatal_; ++it) Unload(**it);
}

void Application::RunTimers(const std::function<int()>& run) {
    Guard([&] { run(); });
}

void Application::RunPostedTasks() {
    Guard([] { plat::RunPostedTasks(); });
}

void Application::SyncSurface(bool resizeForms) {
    int generation = display_->SurfaceGeneration();
    if (generation == surfaceGeneration_) return;
    surfaceGeneration_ = generation;
    plat::SetScreenBuffer(display_->Pixels(), display_->WidthPx(), display_->BufferRows(), display_->PitchBytes());
    bool resized = display_->WidthPx() != surfaceWidthPx_ || display_->HeightPx() != surfaceHeightPx_;
    bool first = surfaceWidthPx_ == 0 && surfaceHeightPx_ == 0;
    surfaceWidthPx_ = display_->WidthPx();
    surfaceHeightPx_ = display_->HeightPx();
    for (auto& form : forms_) {
        form->AttachSurface();
        form->InvalidateAll();
    }
    if (resized && !first && resizeForms)
        for (auto& form : forms_)
            if (form->Loaded()) Guard([&] { form->Form_Resize(); });
}

void Application::DestroyUnloadedForms() {
    for (std::size_t i = 0; i < forms_.size();) {
        if (forms_[i]->Loaded()) {
            ++i;
            continue;
        }
        std::unique_ptr<Form> form = std::move(forms_[i]);
        forms_.erase(forms_.begin() + static_cast<std::ptrdiff_t>(i));
        Guard([&] { form->DestroyControls(); });
    }
}

void Application::DestroyAllForms() {
    while (!forms_.empty()) {
        std::unique_ptr<Form> form = std::move(forms_.back());
        forms_.pop_back();
        form->MarkUnloaded();
        Guard([&] { form->DestroyControls(); });
    }
}

void Application::PaintForms() {
    if (Form* top = TopForm()) Guard([&] { top->PaintInvalid(); });
}

void Application::SyncPointer() {
    bool visible = plat::CursorDisplayCount() >= 0;
    if (visible != display_->PointerVisible()) display_->SetPointerVisible(visible);
}

void Application::Housekeeping() {
    SyncSurface();
    if (depth_ == 0) DestroyUnloadedForms();
    if (!fatal_) PaintForms();
    SyncPointer();
}

void Application::StepVirtualClockTo(std::int64_t dueMs) {
    std::int64_t now = plat::NowMs();
    if (dueMs > now) {
        RunTimers([&] { return plat::AdvanceVirtualClock(dueMs - now); });
    } else {
        RunTimers([] { return plat::RunDueTimers(); });
    }
}

int Application::Run() {
    if (depth_ > 0) throw std::logic_error("Run called from inside a handler");
    while (!Ended()) {
        if (EndRequested()) {
            UnloadAll();
            break;
        }
        DispatchPendingInput();
        if (!virtualClock_) RunTimers([] { return plat::RunDueTimers(); });
        RunPostedTasks();
        Housekeeping();
        if (Ended()) break;
        std::optional<std::int64_t> due = plat::NextTimerDueMs();
        if (virtualClock_) {
            if (!due) throw std::logic_error("virtual clock: no timer left to run and no input");
            StepVirtualClockTo(*due);
            continue;
        }
        std::int64_t maxWait = endRequested_ && !signalWake_ ? kEndSignalPollMs : kMaxWaitMs;
        std::int64_t wait = due ? std::clamp<std::int64_t>(*due - plat::NowMs(), 0, maxWait) : maxWait;
        display_->WaitForInput(static_cast<int>(wait));
    }
    DestroyAllForms();
    SyncPointer();
    return exitCode_;
}

int Application::DoEvents() {
    DispatchPendingInput();
    RunTimers([] { return plat::RunDueTimers(); });
    RunPostedTasks();
    Housekeeping();
    if (fatal_ && depth_ > 0) throw ProgramEnding{};
    return static_cast<int>(LoadedFormCount());
}

void Application::Advance(std::int64_t ms) {
    if (!virtualClock_) throw std::logic_error("Advance needs the virtual clock");
    std::int64_t target = plat::NowMs() + ms;
    DispatchPendingInput();
    RunPostedTasks();
    Housekeeping();
    while (!fatal_) {
        std::optional<std::int64_t> due = plat::NextTimerDueMs();
        if (!due || *due > target) break;
        StepVirtualClockTo(*due);
        DispatchPendingInput();
        RunPostedTasks();
        Housekeeping();
    }
    if (!fatal_ && plat::NowMs() < target) plat::AdvanceVirtualClock(target - plat::NowMs());
}

// ---------------------------------------------------------------- free functions

namespace {
Application& App() {
    Application* app = Application::Current();
    if (!app) throw std::logic_error("no running Application");
    return *app;
}
}  // namespace

float ScreenObject::Width() const { return static_cast<float>(App().GetDisplay().WidthPx() * kTwipsPerPixel); }
float ScreenObject::Height() const { return static_cast<float>(App().GetDisplay().HeightPx() * kTwipsPerPixel); }
float ScreenObject::TwipsPerPixelX() const { return static_cast<float>(kTwipsPerPixel); }
float ScreenObject::TwipsPerPixelY() const { return static_cast<float>(kTwipsPerPixel); }

ScreenObject& Screen() {
    static ScreenObject screen;
    return screen;
}

int DoEvents() { return App().DoEvents(); }

void Unload(Form& form) { form.App().Unload(form); }

}  // namespace hs
