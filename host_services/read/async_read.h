// Asynchronous reads of a location (http, https, file) as bytes, under a property name.
// Each read runs on a worker thread; progress and completion are posted to the UI thread
// (plat::PostToUiThread) and delivered from the message loop, never from the worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_services/read/async_property.h"

namespace hs {

namespace read_job {
struct Work;
}

struct AsyncReadLimits {
    std::int64_t timeoutMs = 30000;           // whole transfer, connection included
    std::size_t maxBytes = 64u * 1024u * 1024u;  // larger bodies end with the error status
};

class AsyncReader {
public:
    using Notify = std::function<void(AsyncProperty& prop)>;

    // onProgress gets status codes vbAsyncStatusCode*; a read that fails (HTTP status >= 400,
    // no connection, timeout, too large, truncated) ends with one progress notification
    // carrying vbAsyncStatusCodeError and no completion. onComplete gets the data as a byte
    // array with lower bound 0.
    AsyncReader(Notify onProgress, Notify onComplete);
    ~AsyncReader();  // cancels every read and waits for the workers
    AsyncReader(const AsyncReader&) = delete;
    AsyncReader& operator=(const AsyncReader&) = delete;

    // Raises RuntimeError (error 5) for an empty target, a scheme other than http, https or
    // file, or an async type other than vbAsyncTypeByteArray. options are accepted and
    // ignored (there is no download cache to fall back on). An absolute local path is
    // read as a file.
    void Start(const std::string& target, long asyncType, const std::string& propertyName, long options);
    // Stops delivery of everything pending under propertyName and aborts its transfers.
    void Cancel(const std::string& propertyName);
    void SetLimits(const AsyncReadLimits& limits) { limits_ = limits; }
    const AsyncReadLimits& Limits() const { return limits_; }
    // Reads whose worker has not finished yet.
    std::size_t ActiveCount() const;

private:
    struct Job;
    struct Sink;
    // Runs a read that a backend's Start prepared.
    void Launch(const std::string& target, const std::string& propertyName, read_job::Work work);
    void ReapFinished();

    AsyncReadLimits limits_;
    std::shared_ptr<Sink> sink_;
    std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace hs
