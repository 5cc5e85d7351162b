// The notice picture shown on notice days: a friendly reminder to take a break, as a
// 24-bit uncompressed bitmap file.
#pragma once

#include <cstdint>
#include <vector>

namespace gen {

constexpr int kNoticeWidth = 685;
constexpr int kNoticeHeight = 361;

std::vector<std::uint8_t> MakeNoticeBitmap();

}  // namespace gen
