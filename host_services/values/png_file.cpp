/*
 * Writes pixel buffers out as PNG files through libpng's simplified API. Packed integers are first
 * split into three-byte RGB, RGBA bytes are passed straight on, and both end in one helper that
 * reports success only when encoding and closing the file both succeed.
 */
#include "host_services/values/png_file.h"

#include <png.h>

#include <cstddef>
#include <system_error>
#include <vector>

#include "host_services/values/file_names.h"

namespace hs {

namespace {

bool WritePng(const std::string& path, int width, int height, png_uint_32 format, const void* bytes,
              int bytesPerPixel) {
    if (width <= 0 || height <= 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    FilePtr file = OpenFile(path, "wb");
    if (!file) return false;
    // The rows are tightly packed, so the stride is simply width times bytes per pixel; a positive
    // stride means the top row comes first.
    const int written = png_image_write_to_stdio(&image, file.get(), 0, bytes, width * bytesPerPixel, nullptr);
    png_image_free(&image);
    // fclose flushes what is still buffered, so a full disk may show only here; release() keeps
    // FilePtr from closing the stream twice.
    const bool closed = std::fclose(file.release()) == 0;
    if (written != 0 && closed) return true;
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(path), ec);  // no half-written picture stays behind
    return false;
}

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, const std::uint32_t* pixels) {
    if (width <= 0 || height <= 0) return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    return WritePng(path, width, height, PNG_FORMAT_RGB, rgb.data(), 3);
}

bool WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
    return WritePng(path, width, height, PNG_FORMAT_RGBA, rgba, 4);
}

}  // namespace hs
