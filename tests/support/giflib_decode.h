// giflib's reading of a one-image GIF stream, for tests that check what an encoder wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace testgif {

struct DecodedImage {
    int screenWidth = 0, screenHeight = 0;
    int left = -1, top = -1, width = 0, height = 0;
    std::vector<std::uint32_t> globalColours;  // 0xRRGGBB, as many as the table holds
    int transIndex = -1;                       // -1: no transparent colour
    std::vector<std::uint8_t> indices;         // top row first
};

// nullopt when giflib refuses the stream, or it holds no global table or not exactly one image.
std::optional<DecodedImage> GiflibDecodeOneImage(const std::vector<std::uint8_t>& stream);

}  // namespace testgif
