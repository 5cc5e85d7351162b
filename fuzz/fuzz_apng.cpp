// libFuzzer entry: arbitrary bytes through the APNG room. ReadInfo says what the file is or
// why not; the decoder must say the same. When the canvas and the frames are small, a full
// pass, a reset and a second pass follow: every canvas is the canvas's size, a pass gives at
// most the frames the file says, and the second pass shows what the first did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "apng/animation.h"

namespace {

// An abort is what the fuzzer reports as a finding.
void Check(bool ok) {
    if (!ok) std::abort();
}

// Decoding costs about the canvas's pixels for every frame (each one is composed whole);
// beyond this the search would crawl through the same code.
constexpr std::int64_t kMaxPassPixels = std::int64_t{1} << 22;

bool WorthPlaying(const apng::Info& info) {
    return std::int64_t{info.canvasWidth} * info.canvasHeight * info.FrameCount() <= kMaxPassPixels;
}

std::optional<apng::Info> InfoOrNothing(std::span<const std::uint8_t> bytes) {
    try {
        return apng::ReadInfo(bytes);
    } catch (const apng::Error&) {
        return std::nullopt;
    }
}

bool DecoderRefuses(std::span<const std::uint8_t> bytes) {
    try {
        apng::AnimationDecoder decoder(bytes);
        return false;
    } catch (const apng::Error&) {
        return true;
    }
}

// One pass from where the decoder stands: every canvas it gives, copied.
std::vector<std::vector<std::uint8_t>> Pass(apng::AnimationDecoder& decoder) {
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

void Play(std::span<const std::uint8_t> bytes, const apng::Info& info) {
    apng::AnimationDecoder decoder(bytes);
    Check(decoder.info() == info);
    const auto first = Pass(decoder);
    decoder.Reset();
    Check(decoder.NextIndex() == 0);
    Check(Pass(decoder) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<apng::Info> info = InfoOrNothing(bytes);
    if (!info) {
        Check(DecoderRefuses(bytes));
        return 0;
    }
    Check(info->FrameCount() >= 1 && info->FrameCount() <= apng::kMaxFrames);
    Check(std::int64_t{info->canvasWidth} * info->canvasHeight <= apng::kMaxCanvasPixels);
    if (WorthPlaying(*info)) Play(bytes, *info);
    return 0;
}
