#pragma once

#include <cstdint>
#include <string>

namespace hs {

// Pictures leave the program as PNG files: the headless surfaces for tests and the tool's
// frame dumps. Rows run top-down.

// Pixels as 0x00RRGGBB (the top byte is ignored).
bool WriteRgbPng(const std::string& path, int width, int height, const std::uint32_t* pixels);

// Four bytes a pixel: red, green, blue, alpha.
bool WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* rgba);

}  // namespace hs
