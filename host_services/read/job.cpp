// The reader's jobs: starting a backend's transfer on a worker, delivering what it posts on
// the UI thread, cancelling and reaping. The backends (libcurl, WinHTTP) only transfer.
#include <algorithm>
#include <thread>

#include "host_services/read/async_read.h"
#include "host_services/read/job.h"
#include "platform/timers.h"

namespace hs {

struct AsyncReader::Sink {
    Notify onProgress;
    Notify onComplete;
};

struct AsyncReader::Job {
    std::shared_ptr<read_job::JobState> state = std::make_shared<read_job::JobState>();
    std::function<void()> wake;
    std::function<void()> release;
    std::thread worker;

    ~Job() {
        if (worker.joinable()) worker.join();
        if (release) release();
    }
    void Abort() {
        state->cancelled = true;
        if (wake) wake();
    }
};

AsyncReader::AsyncReader(Notify onProgress, Notify onComplete)
    : sink_(std::make_shared<Sink>(Sink{std::move(onProgress), std::move(onComplete)})) {}

AsyncReader::~AsyncReader() {
    sink_.reset();  // tasks still queued for the UI thread find nobody to deliver to
    for (auto& job : jobs_) job->Abort();
    jobs_.clear();
}

void AsyncReader::Launch(const std::string& target, const std::string& propertyName, read_job::Work work) {
    ReapFinished();
    auto job = std::make_unique<Job>();
    job->wake = std::move(work.wake);
    job->release = std::move(work.release);
    job->state->propertyName = propertyName;
    job->state->target = target;

    // Deliveries check, on the UI thread, that the read was not cancelled and that this
    // reader still exists.
    std::weak_ptr<Sink> sink = sink_;
    std::shared_ptr<read_job::JobState> state = job->state;
    auto deliver = [sink, state](bool completion, AsyncProperty prop) {
        plat::PostToUiThread([sink, state, completion, prop]() mutable {
            if (prop.StatusCode == vbAsyncStatusCodeDownloadingData && !completion) state->downloadingPosted = false;
            if (state->cancelled) return;
            auto target = sink.lock();
            if (!target) return;
            Notify& notify = completion ? target->onComplete : target->onProgress;
            if (notify) notify(prop);
        });
    };
    read_job::Post progress = [deliver](AsyncProperty prop) { deliver(false, std::move(prop)); };
    read_job::Post complete = [deliver](AsyncProperty prop) { deliver(true, std::move(prop)); };
    job->worker = std::thread([state, progress, complete, run = std::move(work.run)] {
        run(state, progress, complete);
        state->finished = true;
        plat::PostToUiThread([] {});  // wakes a UI thread waiting for this read to end
    });
    jobs_.push_back(std::move(job));
}

void AsyncReader::Cancel(const std::string& propertyName) {
    for (auto& job : jobs_)
        if (job->state->propertyName == propertyName) job->Abort();
    ReapFinished();
}

std::size_t AsyncReader::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(),
                                                  [](const auto& job) { return !job->state->finished; }));
}

void AsyncReader::ReapFinished() {
    std::erase_if(jobs_, [](const auto& job) { return job->state->finished.load(); });
}

}  // namespace hs
