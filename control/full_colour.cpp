/*
 * Turns a format value into calls on the matching WebP or APNG code and hides the difference
 * behind one set of types. Read gathers the facts and keeps the bytes; Decoder later wraps that
 * format's own decoder in a forwarding adapter. Both switch on the format separately, so the two
 * choices must agree.
 */
#include "control/full_colour.h"

#include <utility>

#include "apng/animation.h"
#include "webp/animation.h"

namespace {

// The rooms' facts are twins: the same fields, by the same names.
template <class RoomInfo>
FullColourInfo FromRoom(const RoomInfo& info) {
    // A field added to FullColourInfo but not here keeps its default without an error.
    return {.canvasWidth = info.canvasWidth,
            .canvasHeight = info.canvasHeight,
            .loopCount = info.loopCount,
            .hasAlpha = info.hasAlpha,
            .animated = info.animated,
            .durationsMs = info.durationsMs};
}

// So are their decoders.
template <class RoomDecoder>
class RoomCanvasDecoder final : public CanvasDecoder {
public:
    explicit RoomCanvasDecoder(std::span<const std::uint8_t> bytes) : decoder_(bytes) {}
    std::span<const std::uint8_t> Next() override { return decoder_.Next(); }
    std::int32_t NextIndex() const override { return decoder_.NextIndex(); }
    void Reset() override { decoder_.Reset(); }

private:
    RoomDecoder decoder_;
};

FullColourInfo ReadInfo(FullColourFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
        case FullColourFormat::WebP: return FromRoom(webp::ReadInfo(bytes));
        // Png leaves the switch for the return below, as would a new format without a case.
        case FullColourFormat::Png: break;
    }
    return FromRoom(apng::ReadInfo(bytes));
}

}  // namespace

PreparedFullColour PreparedFullColour::Read(FullColourFormat format, std::vector<std::uint8_t> bytes) {
    // The facts must be read before the move below empties `bytes`.
    FullColourInfo info = ReadInfo(format, bytes);
    return {.format = format, .bytes = std::move(bytes), .info = std::move(info)};
}

// The parameter hides the member `bytes`: the caller's span is decoded, by this picture's format.
std::unique_ptr<CanvasDecoder> PreparedFullColour::Decoder(std::span<const std::uint8_t> bytes) const {
    switch (format) {
        case FullColourFormat::WebP: return std::make_unique<RoomCanvasDecoder<webp::AnimationDecoder>>(bytes);
        case FullColourFormat::Png: break;
    }
    return std::make_unique<RoomCanvasDecoder<apng::AnimationDecoder>>(bytes);
}
