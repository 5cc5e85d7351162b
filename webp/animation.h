// The WebP format, decoded through libwebp: what a file says about itself (its canvas, loop
// count and each frame's duration) and its frames composed whole, one canvas after another.
// C++ std and libwebp only: nothing of ours above this room is included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace webp {

// "RIFF", a 4-byte size, "WEBP": the first bytes of every WebP file.
constexpr std::size_t kSignatureBytes = 12;
bool HasSignature(std::span<const std::uint8_t> bytes);

// Why a WebP cannot play, in words for the user ("the canvas of 16383x16383 is too large").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a WebP says about itself, read without decoding a pixel.
struct Info {
    std::int32_t canvasWidth = 0;       // pixels
    std::int32_t canvasHeight = 0;      // pixels
    std::int32_t loopCount = 0;         // 0: for ever; a still picture has 0 too
    std::uint32_t backgroundColor = 0;  // as the file reports it (0xAARRGGBB); only reported
    bool hasAlpha = false;
    bool animated = false;                  // an ANIM chunk; a still WebP has one frame
    std::vector<std::int32_t> durationsMs;  // one per frame, as the file gives them (no web rules)
    std::int32_t FrameCount() const { return static_cast<std::int32_t>(durationsMs.size()); }
    bool operator==(const Info&) const = default;
};

// The largest canvas played, the same as a GIF's picture: libwebp's decoder holds two canvases
// of 4 bytes a pixel, 512 MB at this size, and beyond it more than a saver should take.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 26;

// The most frames played, as many as a GIF plays. libwebp finds each frame by walking its list
// from the first, so a pass over n frames costs n * n / 2 steps: at this count about a second
// a pass, tens of microseconds a frame; a million frames would take a quarter of an hour.
// Checked before libwebp parses a frame.
constexpr std::int32_t kMaxFrames = 32764;

// Reads the file's facts. Throws Error when the bytes are no WebP that libwebp can play, its
// canvas is beyond kMaxCanvasPixels or it has more than kMaxFrames frames. A file cut short,
// or whose RIFF size lies, keeps the frames whose chunks are whole.
Info ReadInfo(std::span<const std::uint8_t> bytes);

// The frames composed whole, forward only: libwebp's animation decoder does the blending and
// disposal, starting from a transparent canvas. The bytes must outlive the decoder.
class AnimationDecoder {
public:
    // Throws Error as ReadInfo does.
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

}  // namespace webp
