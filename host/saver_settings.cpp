#include "host/saver_settings.h"

#include <cstddef>
#include <stdexcept>

#include "host/picture_source.h"

namespace saver {

std::string WhyPathWillNotPlay(const std::string& path, const FolderOptions& folder) {
    if (path.empty()) return "no GIF file or folder is named";
    try {
        // The first pick is enough: Open keeps trying a folder's files until one loads.
        PictureSource::Open(path, folder, [](std::size_t) { return std::size_t{0}; });
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

}  // namespace saver
