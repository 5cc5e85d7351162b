// A picture in full colour, whatever its format, as the player takes it: what its format's room
// says about it, and its frames composed whole, one canvas after another. Which room reads the
// bytes is told here alone: the player, the tools and the saver see one kind of picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

// The full-colour formats. A PNG is one whether animated or still: the APNG room tells.
enum class FullColourFormat { WebP, Png };

// What a picture says about itself, read without decoding a pixel.
struct FullColourInfo {
    std::int32_t canvasWidth = 0;   // pixels
    std::int32_t canvasHeight = 0;  // pixels
    std::int32_t loopCount = 0;     // 0: for ever; a still picture has 0 too
    bool hasAlpha = false;
    bool animated = false;                  // a still picture has one frame
    std::vector<std::int32_t> durationsMs;  // one per frame, as the file gives them (no web rules)
    std::int32_t FrameCount() const { return static_cast<std::int32_t>(durationsMs.size()); }
    bool operator==(const FullColourInfo&) const = default;
};

// The frames composed whole, forward only, from a transparent canvas.
class CanvasDecoder {
public:
    virtual ~CanvasDecoder() = default;
    // Frame `NextIndex()` composed: canvasWidth x canvasHeight pixels, rows top-down, each
    // pixel B, G, R, A, not premultiplied. Valid until the next call of Next or Reset. Empty at
    // the end of a pass, or when the frame does not decode (the pass ends there).
    virtual std::span<const std::uint8_t> Next() = 0;
    // The 0-based frame the next Next decodes.
    virtual std::int32_t NextIndex() const = 0;
    // Back to frame 0, for the next loop.
    virtual void Reset() = 0;
};

// A full-colour picture read once: its bytes, held for as long as it plays, and its facts.
struct PreparedFullColour {
    FullColourFormat format = FullColourFormat::WebP;
    std::vector<std::uint8_t> bytes;
    FullColourInfo info;

    // Reads the facts of `bytes` in `format`. Throws std::runtime_error, with the room's reason
    // for the user, when they are no picture of it that plays.
    static PreparedFullColour Read(FullColourFormat format, std::vector<std::uint8_t> bytes);
    // A decoder over `bytes`, which must outlive it: this picture's own, or the same moved
    // elsewhere. Throws std::runtime_error as Read does.
    std::unique_ptr<CanvasDecoder> Decoder(std::span<const std::uint8_t> bytes) const;
};
