#include "host_services/display/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host_services/display/wayland/unique_fd.h"

namespace hs {

ShmBuffer::ShmBuffer(wl_shm& shm, int widthPx, int heightPx) : widthPx_(widthPx), heightPx_(heightPx) {
    const std::size_t bytes = MappedBytes();
    // The compositor maps the file through the pool; our descriptor can go once the pool is made.
    const UniqueFd file(memfd_create("anigif-buffer", MFD_CLOEXEC));
    if (file.Get() < 0 || ftruncate(file.Get(), static_cast<off_t>(bytes)) != 0)
        throw std::runtime_error(std::string("no shared memory for the picture: ") + std::strerror(errno));
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    if (mapped == MAP_FAILED)
        throw std::runtime_error(std::string("cannot map the picture's memory: ") + std::strerror(errno));
    pixels_ = mapped;
    pool_ = wl_shm_create_pool(&shm, file.Get(), static_cast<std::int32_t>(bytes));
    buffer_ = wl_shm_pool_create_buffer(pool_, 0, widthPx, heightPx, PitchBytes(), WL_SHM_FORMAT_XRGB8888);
}

// One row more than the pixels: the compositor takes a buffer to reach a whole stride past
// its last row, which a part to the right of the first column does.
std::size_t ShmBuffer::MappedBytes() const {
    return static_cast<std::size_t>(PitchBytes()) * (static_cast<std::size_t>(heightPx_) + 1);
}

wl_buffer* ShmBuffer::MakePartBuffer(int xPx, int yPx, int widthPx, int heightPx) const {
    const std::int32_t offset = yPx * PitchBytes() + xPx * 4;
    return wl_shm_pool_create_buffer(pool_, offset, widthPx, heightPx, PitchBytes(), WL_SHM_FORMAT_XRGB8888);
}

// The buffers keep the pool's memory alive on the compositor's side.
ShmBuffer::~ShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pool_) wl_shm_pool_destroy(pool_);
    munmap(pixels_, MappedBytes());
}

}  // namespace hs
