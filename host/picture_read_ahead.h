// A folder's next picture, read, indexed and checked on a thread of its own, so that the UI
// thread, which plays the animation, never waits for the disk or the parse and only loads a
// picture already known to play, without reading or indexing it again. The result reaches the UI thread through its posted-work queue; the worker
// touches no form, control or graphics object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "control/prepared_picture.h"

namespace saver {

// A file ready for the load when it is a picture that plays, nothing otherwise or once stop
// is requested (PictureSource::ReadPreparedPicture, or a stand-in in tests). Runs on the worker.
using PictureReader =
    std::function<std::optional<PreparedPicture>(const std::filesystem::path& path, std::stop_token stop)>;

class PictureReadAhead {
public:
    // What the UI thread is handed: the picture ready for the load, or nothing when it does not play.
    using Deliver = std::function<void(std::optional<PreparedPicture> picture)>;

    // Starts reading `path` with `read`; `deliver` runs later from the UI thread's message
    // loop, unless this object is gone by then.
    PictureReadAhead(std::filesystem::path path, PictureReader read, Deliver deliver);
    // Asks the read to stop and waits for the worker: no thread outlives its owner.
    ~PictureReadAhead() = default;
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // Blocks until the worker is done and its result waits in the UI thread's queue: for
    // tests, which must not race the worker.
    void WaitUntilPosted();

private:
    std::shared_ptr<Deliver> deliver_;  // the posted result holds it weakly
    std::jthread worker_;               // declared last, so stopped and joined first
};

}  // namespace saver
