// What the two read backends share: a read's state as its worker and the tasks it posts
// see it, and how a backend hands its transfer to AsyncReader to run.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "host_services/read/async_property.h"

namespace hs::read_job {

// The tasks a worker posts may outlive the worker and the reader: they share this.
struct JobState {
    std::string propertyName;
    std::string target;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> downloadingPosted{false};
};

// A notification about the read: `expectedBytes` is what the source announced (<= 0: unknown).
inline AsyncProperty Notification(const JobState& state, long status, const std::string& text, std::size_t bytesRead,
                                  long long expectedBytes) {
    AsyncProperty prop;
    prop.PropertyName = state.propertyName;
    prop.Target = state.target;
    prop.AsyncType = vbAsyncTypeByteArray;
    prop.StatusCode = status;
    prop.Status = text;
    prop.BytesRead = static_cast<long>(bytesRead);
    prop.BytesMax = expectedBytes > 0 ? static_cast<long>(expectedBytes) : 0;
    return prop;
}

// Posts a notification to the UI thread.
using Post = std::function<void(AsyncProperty)>;

// One read as a backend prepares it. `run` is the transfer, on the worker thread; `wake`
// cuts a worker's wait for the network short when the read is cancelled; `release` frees
// what the backend made for the read, once its worker has ended.
struct Work {
    std::function<void(const std::shared_ptr<JobState>& state, const Post& progress, const Post& complete)> run;
    std::function<void()> wake;
    std::function<void()> release;
};

}  // namespace hs::read_job
