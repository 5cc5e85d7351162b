#include "host/gif_read_ahead.h"

#include <exception>
#include <utility>

#include "platform/timers.h"

namespace saver {

GifReadAhead::GifReadAhead(std::filesystem::path path, GifReader read, Deliver deliver)
    : deliver_(std::make_shared<Deliver>(std::move(deliver))) {
    std::weak_ptr<Deliver> receiver = deliver_;
    worker_ = std::jthread([path = std::move(path), read = std::move(read), receiver](std::stop_token stop) {
        std::optional<PreparedGif> gif;
        try {
            gif = read(path, stop);
        } catch (const std::exception&) {
            // A read that fails is a file that does not load: gif stays empty.
        }
        if (stop.stop_requested()) return;
        // The receiver is looked up on the UI thread: by then its owner may be gone.
        plat::PostToUiThread([receiver, gif = std::move(gif)]() mutable {
            if (const std::shared_ptr<Deliver> deliver = receiver.lock()) (*deliver)(std::move(gif));
        });
    });
}

void GifReadAhead::WaitUntilPosted() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace saver
