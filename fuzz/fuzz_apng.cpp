// libFuzzer entry: arbitrary bytes through the APNG room, checked as every room's are.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/room_fuzz.h"
#include "apng/animation.h"

namespace {

struct Room {
    using Info = apng::Info;
    using Error = apng::Error;
    using AnimationDecoder = apng::AnimationDecoder;
    static Info ReadInfo(std::span<const std::uint8_t> bytes) { return apng::ReadInfo(bytes); }
    static constexpr std::int32_t kMaxFrames = apng::kMaxFrames;
    static constexpr std::int64_t kMaxCanvasPixels = apng::kMaxCanvasPixels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return room_fuzz::FuzzRoom<Room>(data, size);
}
