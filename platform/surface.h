// A 32-bit DIB selected into a memory DC of its own, made and deleted together: where a
// control or the host keeps a picture at the screen's depth, so that a copy to the screen
// is a plain row copy. Rows top-down, as a decoder gives them.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace plat {

class MemorySurface {
public:
    MemorySurface(std::int32_t widthPx, std::int32_t heightPx);
    ~MemorySurface();
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

    // False when the platform refused the DC or the bitmap (a size of none, or no memory):
    // the surface then draws nothing and takes nothing.
    bool Made() const { return oldBitmap_ != 0; }
    HDC dc() const { return dc_; }
    std::uint8_t* bits() const { return static_cast<std::uint8_t*>(bits_); }
    std::int32_t WidthPx() const { return widthPx_; }
    std::int32_t HeightPx() const { return heightPx_; }

private:
    std::int32_t widthPx_, heightPx_;
    HDC dc_ = 0;
    HBITMAP dib_ = 0;
    HGDIOBJ oldBitmap_ = 0;
    void* bits_ = nullptr;
};

}  // namespace plat
