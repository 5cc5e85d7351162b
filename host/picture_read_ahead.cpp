#include "host/picture_read_ahead.h"

#include <exception>
#include <utility>

#include "platform/timers.h"

namespace saver {

PictureReadAhead::PictureReadAhead(std::filesystem::path path, PictureReader read, Deliver deliver)
    : deliver_(std::make_shared<Deliver>(std::move(deliver))) {
    std::weak_ptr<Deliver> receiver = deliver_;
    worker_ = std::jthread([path = std::move(path), read = std::move(read), receiver](std::stop_token stop) {
        std::optional<PreparedPicture> picture;
        try {
            picture = read(path, stop);
        } catch (const std::exception&) {
            // A read that fails is a file that does not play: picture stays empty.
        }
        if (stop.stop_requested()) return;
        // The receiver is looked up on the UI thread: by then its owner may be gone.
        plat::PostToUiThread([receiver, picture = std::move(picture)]() mutable {
            if (const std::shared_ptr<Deliver> deliver = receiver.lock()) (*deliver)(std::move(picture));
        });
    });
}

void PictureReadAhead::WaitUntilPosted() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace saver
