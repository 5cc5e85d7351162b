// What every format room's fuzz target checks, the room named by a traits type (Info, Error,
// AnimationDecoder, ReadInfo, kMaxFrames, kMaxCanvasPixels): ReadInfo says what the file is or
// why not; the decoder must say the same. When the canvas and the frames are small, a full
// pass, a reset and a second pass follow: every canvas is the canvas's size, a pass gives at
// most the frames the file says, and the second pass shows what the first did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace room_fuzz {

// An abort is what the fuzzer reports as a finding.
inline void Check(bool ok) {
    if (!ok) std::abort();
}

// Decoding costs about the canvas's pixels for every frame (each one is composed whole);
// beyond this the search would crawl through the same code.
constexpr std::int64_t kMaxPassPixels = std::int64_t{1} << 22;

template <class Info>
bool WorthPlaying(const Info& info) {
    return std::int64_t{info.canvasWidth} * info.canvasHeight * info.FrameCount() <= kMaxPassPixels;
}

template <class Room>
std::optional<typename Room::Info> InfoOrNothing(std::span<const std::uint8_t> bytes) {
    try {
        return Room::ReadInfo(bytes);
    } catch (const typename Room::Error&) {
        return std::nullopt;
    }
}

template <class Room>
bool DecoderRefuses(std::span<const std::uint8_t> bytes) {
    try {
        typename Room::AnimationDecoder decoder(bytes);
        return false;
    } catch (const typename Room::Error&) {
        return true;
    }
}

// One pass from where the decoder stands: every canvas it gives, copied.
template <class Decoder>
std::vector<std::vector<std::uint8_t>> Pass(Decoder& decoder) {
    const std::size_t canvasBytes = static_cast<std::size_t>(decoder.info().canvasWidth) *
                                    static_cast<std::size_t>(decoder.info().canvasHeight) * 4;
    std::vector<std::vector<std::uint8_t>> canvases;
    for (std::span<const std::uint8_t> canvas = decoder.Next(); !canvas.empty(); canvas = decoder.Next()) {
        Check(canvas.size() == canvasBytes);
        canvases.emplace_back(canvas.begin(), canvas.end());
        Check(decoder.NextIndex() == static_cast<std::int32_t>(canvases.size()));
    }
    Check(canvases.size() <= static_cast<std::size_t>(decoder.info().FrameCount()));
    Check(decoder.Next().empty());
    return canvases;
}

template <class Room>
void Play(std::span<const std::uint8_t> bytes, const typename Room::Info& info) {
    typename Room::AnimationDecoder decoder(bytes);
    Check(decoder.info() == info);
    const auto first = Pass(decoder);
    decoder.Reset();
    Check(decoder.NextIndex() == 0);
    Check(Pass(decoder) == first);
}

template <class Room>
int FuzzRoom(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<typename Room::Info> info = InfoOrNothing<Room>(bytes);
    if (!info) {
        Check(DecoderRefuses<Room>(bytes));
        return 0;
    }
    Check(info->FrameCount() >= 1 && info->FrameCount() <= Room::kMaxFrames);
    Check(std::int64_t{info->canvasWidth} * info->canvasHeight <= Room::kMaxCanvasPixels);
    if (WorthPlaying(*info)) Play<Room>(bytes, *info);
    return 0;
}

}  // namespace room_fuzz
