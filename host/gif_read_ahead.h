// A folder's next GIF, read, indexed and checked on a thread of its own, so that the UI
// thread, which plays the animation, never waits for the disk or the parse and only loads a
// GIF already known to load, without reading or indexing it again. The result reaches the UI thread through its posted-work queue; the worker
// touches no form, control or graphics object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "control/prepared_gif.h"

namespace saver {

// A file ready for the load when it is a GIF that loads, nothing otherwise or once stop is
// requested (GifSource::ReadPreparedGif, or a stand-in in tests). Runs on the worker.
using GifReader = std::function<std::optional<PreparedGif>(const std::filesystem::path& path, std::stop_token stop)>;

class GifReadAhead {
public:
    // What the UI thread is handed: the GIF ready for the load, or nothing when it does not load.
    using Deliver = std::function<void(std::optional<PreparedGif> gif)>;

    // Starts reading `path` with `read`; `deliver` runs later from the UI thread's message
    // loop, unless this object is gone by then.
    GifReadAhead(std::filesystem::path path, GifReader read, Deliver deliver);
    // Asks the read to stop and waits for the worker: no thread outlives its owner.
    ~GifReadAhead() = default;
    GifReadAhead(const GifReadAhead&) = delete;
    GifReadAhead& operator=(const GifReadAhead&) = delete;

    // Blocks until the worker is done and its result waits in the UI thread's queue: for
    // tests, which must not race the worker.
    void WaitUntilPosted();

private:
    std::shared_ptr<Deliver> deliver_;  // the posted result holds it weakly
    std::jthread worker_;               // declared last, so stopped and joined first
};

}  // namespace saver
