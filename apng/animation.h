// The APNG format, read by this room and decoded through libpng one frame at a time: what a
// file says about itself (its canvas, loop count and each frame's duration) and its frames
// composed whole, one canvas after another. A PNG without animation plays as one still frame.
// C++ std and libpng only: nothing of ours above this room is included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace apng {

// The eight bytes every PNG file starts with (an APNG is a PNG).
constexpr std::size_t kSignatureBytes = 8;
bool HasSignature(std::span<const std::uint8_t> bytes);

// Why a PNG cannot play, in words for the user ("the canvas of 70000x70000 is too large").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a PNG says about itself, read from its chunks without decoding a pixel.
struct Info {
    std::int32_t canvasWidth = 0;   // pixels
    std::int32_t canvasHeight = 0;  // pixels
    std::int32_t loopCount = 0;     // 0: for ever; a still picture has 0 too
    bool hasAlpha = false;          // an alpha channel, or a transparent colour (tRNS)
    bool animated = false;          // a sound animation; a still PNG has one frame
    // One per frame, as the file gives them: delay_num / delay_den seconds (a denominator of 0
    // meaning 100), rounded to the millisecond; 0 stays 0 (no web rules here). A still
    // picture's one frame has 0.
    std::vector<std::int32_t> durationsMs;
    std::int32_t FrameCount() const { return static_cast<std::int32_t>(durationsMs.size()); }
    bool operator==(const Info&) const = default;
};

// The largest canvas played, the same as a GIF's or a WebP's: the decoder holds the canvas and,
// for a frame that asks to be undone, a copy of the area it covers, 4 bytes a pixel each.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 26;

// The most frames played, as many as a GIF plays.
constexpr std::int32_t kMaxFrames = 32764;

// Reads the file's facts. Throws Error when the bytes are no PNG, its header is damaged, its
// canvas is beyond kMaxCanvasPixels, it has more than kMaxFrames frames, or it has no whole
// frame. An animation whose chunks go wrong part of the way (cut short, a sequence number out
// of order, a frame outside the canvas, a chunk whose CRC does not match) keeps the frames
// before the fault; one that goes wrong at its first frame plays as the still picture.
Info ReadInfo(std::span<const std::uint8_t> bytes);

// The frames composed whole, forward only, each decoded when it is asked for: the decoder
// keeps the index of the file's chunks, the canvas (transparent at the start of a pass) and,
// for a frame disposed to the previous canvas, a copy of the area it covers. The bytes must
// outlive the decoder.
class AnimationDecoder {
public:
    // Throws Error as ReadInfo does, and when libpng cannot be loaded.
    explicit AnimationDecoder(std::span<const std::uint8_t> bytes);
    ~AnimationDecoder();
    AnimationDecoder(const AnimationDecoder&) = delete;
    AnimationDecoder& operator=(const AnimationDecoder&) = delete;
    AnimationDecoder(AnimationDecoder&&) noexcept;
    AnimationDecoder& operator=(AnimationDecoder&&) noexcept;

    const Info& info() const;
    // Frame `NextIndex()` composed: canvasWidth x canvasHeight pixels, rows top-down, each
    // pixel B, G, R, A, not premultiplied. Valid until the next call of Next or Reset. Empty at
    // the end of a pass, or when the frame does not decode (the pass ends there).
    std::span<const std::uint8_t> Next();
    // The 0-based frame the next Next decodes.
    std::int32_t NextIndex() const;
    // Back to frame 0, for the next loop.
    void Reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace apng
