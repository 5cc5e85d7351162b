// One road from a path to a playing picture, whatever its format: the file's first bytes are
// looked at once, here, to tell what it is; the file is read once, by one reader with one size
// rule; and one question says whether it will play, and if not, why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "control/prepared_gif.h"
#include "webp/animation.h"

// What a file is, told by its content alone.
enum class PictureFormat { Gif, WebP, Png, AnimatedPng, IsoMedia, Matroska, Unknown };

// Enough of a file's start to tell every format above (a PNG's acTL may follow a few chunks).
constexpr std::size_t kSniffBytes = 4096;
PictureFormat SniffPicture(std::span<const std::uint8_t> start);
// "a GIF", "an animated WebP"... "an MP4 video", for messages.
std::string DescribeFormat(PictureFormat format);

// A WebP read once: its bytes, held for as long as it plays, and what it says about itself.
struct PreparedWebP {
    std::vector<std::uint8_t> bytes;
    webp::Info info;
};
