// A buffer of 32-bit B,G,R,X pixels in memory shared with the compositor (wl_shm's XRGB8888
// is exactly the layout the painting code writes), so the picture needs no GPU and no copy.
#pragma once

#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace hs {

class ShmBuffer {
public:
    // Throws std::runtime_error when the memory cannot be had.
    ShmBuffer(wl_shm& shm, int widthPx, int heightPx);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    // A buffer of its own over a part of these pixels, in the same memory (the caller owns
    // it): a surface can show that part without a copy and without cropping.
    wl_buffer* MakePartBuffer(int xPx, int yPx, int widthPx, int heightPx) const;
    void* Pixels() const { return pixels_; }
    int WidthPx() const { return widthPx_; }
    int HeightPx() const { return heightPx_; }
    int PitchBytes() const { return widthPx_ * 4; }

private:
    std::size_t MappedBytes() const;

    int widthPx_;
    int heightPx_;
    void* pixels_ = nullptr;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};

}  // namespace hs
