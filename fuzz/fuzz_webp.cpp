// libFuzzer entry: arbitrary bytes through the WebP room, checked as every room's are.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/room_fuzz.h"
#include "webp/animation.h"

namespace {

struct Room {
    using Info = webp::Info;
    using Error = webp::Error;
    using AnimationDecoder = webp::AnimationDecoder;
    static Info ReadInfo(std::span<const std::uint8_t> bytes) { return webp::ReadInfo(bytes); }
    static constexpr std::int32_t kMaxFrames = webp::kMaxFrames;
    static constexpr std::int64_t kMaxCanvasPixels = webp::kMaxCanvasPixels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return room_fuzz::FuzzRoom<Room>(data, size);
}
