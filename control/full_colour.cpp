#include "control/full_colour.h"

#include <utility>

#include "webp/animation.h"

namespace {

FullColourInfo FromWebP(const webp::Info& info) {
    return {.canvasWidth = info.canvasWidth,
            .canvasHeight = info.canvasHeight,
            .loopCount = info.loopCount,
            .hasAlpha = info.hasAlpha,
            .animated = info.animated,
            .durationsMs = info.durationsMs};
}

class WebPDecoder final : public CanvasDecoder {
public:
    explicit WebPDecoder(std::span<const std::uint8_t> bytes) : decoder_(bytes) {}
    std::span<const std::uint8_t> Next() override { return decoder_.Next(); }
    std::int32_t NextIndex() const override { return decoder_.NextIndex(); }
    void Reset() override { decoder_.Reset(); }

private:
    webp::AnimationDecoder decoder_;
};

}  // namespace

PreparedFullColour PreparedFullColour::Read(FullColourFormat format, std::vector<std::uint8_t> bytes) {
    FullColourInfo info = FromWebP(webp::ReadInfo(bytes));
    return {.format = format, .bytes = std::move(bytes), .info = std::move(info)};
}

std::unique_ptr<CanvasDecoder> PreparedFullColour::Decoder(std::span<const std::uint8_t> bytes) const {
    return std::make_unique<WebPDecoder>(bytes);
}
