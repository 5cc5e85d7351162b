#include "host_services/values/png_file.h"

#include <png.h>
#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <cstddef>
#include <system_error>
#include <vector>

#include "host_services/values/file_names.h"

namespace hs {

namespace {

// The two calls of libpng that write a picture.
struct PngLibrary {
    decltype(&png_image_write_to_stdio) writeToStdio = nullptr;
    decltype(&png_image_free) free = nullptr;
};

#if defined(_WIN32)
// Linked in whole, as every library of the Windows build is.
PngLibrary LoadPngLibrary() { return {&png_image_write_to_stdio, &png_image_free}; }
#else
#define ANIGIF_PNG_NUMBER_TEXT(n) #n
#define ANIGIF_PNG_NUMBER(n) ANIGIF_PNG_NUMBER_TEXT(n)

// libpng and the zlib it brings cost a program that writes no picture (`anigif info`, the
// saver) more time to load than such a program takes to run, so they are opened by the
// first picture written. The name is that of the library whose header this was built with.
PngLibrary LoadPngLibrary() {
    constexpr const char* kSoname =
        "libpng" ANIGIF_PNG_NUMBER(PNG_LIBPNG_VER_DLLNUM) ".so." ANIGIF_PNG_NUMBER(PNG_LIBPNG_VER_SONUM);
    // Never closed: it costs nothing once loaded, and every later picture uses it.
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return {};
    PngLibrary png;
    png.writeToStdio = reinterpret_cast<decltype(png.writeToStdio)>(dlsym(library, "png_image_write_to_stdio"));
    png.free = reinterpret_cast<decltype(png.free)>(dlsym(library, "png_image_free"));
    if (!png.writeToStdio || !png.free) return {};
    return png;
}
#endif

// The library, loaded on the first call; its calls are null when it cannot be.
const PngLibrary& Png() {
    static const PngLibrary library = LoadPngLibrary();
    return library;
}

bool WritePng(const std::string& path, int width, int height, png_uint_32 format, const void* bytes,
              int bytesPerPixel) {
    if (width <= 0 || height <= 0) return false;
    const PngLibrary& png = Png();
    if (!png.writeToStdio) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    FilePtr file = OpenFile(path, "wb");
    if (!file) return false;
    const int written = png.writeToStdio(&image, file.get(), 0, bytes, width * bytesPerPixel, nullptr);
    png.free(&image);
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
