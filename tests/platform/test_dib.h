// A DIB section selected into its own memory DC, read and written through its memory as
// the format lays it out (bottom-up rows padded to 4 bytes), independently of the layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi.h"

namespace testdib {

// Owns the DC and the bitmap for its whole lifetime. The constructor carries on after a failed
// call, so check ok() before using Get, Set or Pixels, which go straight through bits_.
// Coordinates must lie inside the surface.
class TestDib {
public:
    // table: colours 0xRRGGBB for 1- and 8-bit surfaces.
    TestDib(int width, int height, int bpp, const std::vector<std::uint32_t>& table = {})
        : width_(width), height_(height), bpp_(bpp), stride_(((width * bpp + 31) & ~31) / 8) {
        plat::BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        // A positive height asks for bottom-up rows, the order Row() counts on.
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = static_cast<plat::WORD>(bpp);
        info.bmiHeader.biClrUsed = static_cast<plat::DWORD>(table.size());
        // RGBQUAD stores blue first, so 0x112233 becomes {0x33, 0x22, 0x11, 0}.
        for (std::size_t i = 0; i < table.size(); ++i)
            info.bmiColors[i] = plat::RGBQUAD{static_cast<plat::BYTE>(table[i]), static_cast<plat::BYTE>(table[i] >> 8),
                                              static_cast<plat::BYTE>(table[i] >> 16), 0};
        dc_ = plat::CreateCompatibleDC(0);
        void* bits = nullptr;
        bmp_ = plat::CreateDIBSection(dc_, &info, plat::DIB_RGB_COLORS, &bits, 0, 0);
        bits_ = static_cast<std::uint8_t*>(bits);
        // Keeps the bitmap the DC held before, for the destructor to put back.
        old_ = plat::SelectObject(dc_, bmp_);
    }
    ~TestDib() {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the
        // old one goes back first.
        plat::SelectObject(dc_, old_);
        plat::DeleteObject(bmp_);
        plat::DeleteDC(dc_);
    }
    TestDib(const TestDib&) = delete;
    TestDib& operator=(const TestDib&) = delete;

    plat::HDC dc() const { return dc_; }
    plat::HBITMAP bitmap() const { return bmp_; }
    bool ok() const { return dc_ && bmp_ && bits_ && old_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Raw pixel value at (x, y), y counted from the top: an index for 1 and 8 bits, else
    // 0xRRGGBB.
    std::uint32_t Get(int x, int y) const {
        const std::uint8_t* row = Row(y);
        switch (bpp_) {
            // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
            case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
            case 8: return row[x];
            case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
            default: {
                // memcpy reads the four bytes without an aliasing cast; the mask then drops the
                // top one, which holds no colour.
                std::uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                return v & 0xFFFFFF;
            }
        }
    }
    void Set(int x, int y, std::uint32_t v) {
        std::uint8_t* row = Row(y);
        switch (bpp_) {
            case 1:
                if (v & 1)
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                else
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] & ~(0x80 >> (x % 8)));
                break;
            case 8: row[x] = static_cast<std::uint8_t>(v); break;
            case 24:
                row[3 * x] = static_cast<std::uint8_t>(v);
                row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                break;
            // Stores all four bytes, so the top byte of v reaches memory although Get() masks it
            // out.
            default: std::memcpy(row + 4 * x, &v, 4); break;
        }
    }
    // Top row first, left to right: pixel (x, y) lands at index y * width + x.
    std::vector<std::uint32_t> Pixels() const {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(Get(x, y));
        return out;
    }

private:
    // With height 4, y = 0 lies three strides into the memory and y = 3 at its start.
    std::uint8_t* Row(int y) const { return bits_ + static_cast<std::ptrdiff_t>(height_ - 1 - y) * stride_; }

    // stride_ is in bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96, so 12.
    int width_, height_, bpp_, stride_;
    plat::HDC dc_ = 0;
    plat::HBITMAP bmp_ = 0;
    plat::HGDIOBJ old_ = 0;
    std::uint8_t* bits_ = nullptr;
};

// Colour i = (0, 0, i): decoded pixels equal their colour indices.
inline std::vector<std::uint32_t> IndexRamp() {
    std::vector<std::uint32_t> ramp(256);
    for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = i;
    return ramp;
}

}  // namespace testdib
