// What both Linux savers (anigif-saver, and anigif saver with the user's GIF) do once they
// know what to show: open the screen the desktop gives them (the window a screen-saver daemon
// names, else their own windows or surfaces over every monitor as the mode plans them), load
// their form and run it until an exit rule or a termination signal ends it.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "host/monitor_plan.h"
#include "host_services/display/text.h"
#include "host_services/forms/application.h"

namespace saver {

// A screen-saver daemon may end the saver and start another at once: past this long after a
// termination signal the saver ends where it stands (hs::TerminationDeadline), well inside
// the 200 ms a user does not notice.
constexpr std::chrono::milliseconds kOrderlyEnd{150};

// The saver's exit code; messages on stderr start with `program`. A termination signal
// recorded before the form loads (hs::RecordTerminationSignals) ends it with 0 unloaded.
// The labels draw through `text` (Form2::PrepareLabelFaces, made first thing).
int RunLinuxSaver(const char* program, MonitorMode mode, std::unique_ptr<hs::TextRenderer> text,
                  const SaverFormLoader& load);

// Runs `work` on a thread of its own while this thread watches for a termination signal:
// its result, or nothing when a signal came first, in which case `work` is asked to stop
// (its stop token) and has returned before this does. What `work` throws is thrown here
// unless a signal came.
template <typename T>
std::optional<T> UnlessTerminated(std::function<T(std::stop_token)> work) {
    std::packaged_task<T(std::stop_token)> task(std::move(work));
    std::future<T> result = task.get_future();
    std::jthread worker(std::move(task));
    // A signal cannot wake a thread that waits on a future, so it is looked for this often.
    constexpr std::chrono::milliseconds kSignalPoll{10};
    while (result.wait_for(kSignalPoll) != std::future_status::ready) {
        if (hs::TerminationSignalled()) {
            worker.request_stop();
            worker.join();
            return std::nullopt;
        }
    }
    return result.get();
}

}  // namespace saver
