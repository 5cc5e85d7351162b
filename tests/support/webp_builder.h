// WebP files for tests, made at test time: through libwebp's own encoders (a still picture, an
// animation through WebPAnimEncoder), and through a chunk writer for the files no encoder
// writes as asked: exact frame rectangles and flags, a single-frame animation, sizes that lie,
// hostile headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/rgba_picture.h"

namespace testwebp {

using testpicture::Bytes;

using testpicture::PatternRgba;
using testpicture::Rgba;
using testpicture::SolidRgba;

enum class Compression { kLossless, kLossy };

// Lossless keeps every pixel exactly, the colour under a transparent pixel included.
// Lossy at this quality stays within a few levels of the picture on smooth content.
constexpr float kDefaultQuality = 90.0f;

// A still picture as libwebp's encoder writes it: VP8L alone, VP8 alone, or VP8X + ALPH + VP8
// for lossy with alpha.
Bytes EncodeStill(const Rgba& picture, Compression compression = Compression::kLossless,
                  float quality = kDefaultQuality);

struct TimedCanvas {
    Rgba canvas;  // the whole canvas as it shows for this frame
    int durationMs = 100;
};
struct AnimationOptions {
    int loopCount = 0;                           // 0: for ever
    std::uint32_t backgroundColor = 0xFFFFFFFF;  // 0xAARRGGBB, as the ANIM chunk keeps it
    Compression compression = Compression::kLossless;
    float quality = kDefaultQuality;
};
// An animation through WebPAnimEncoder: each frame given whole; the encoder picks the
// sub-rectangles, blending and disposal. It merges a frame identical to the one before into it
// (their durations added), and writes a single frame as a still picture when that is smaller:
// give frames that differ, and use AssembleAnimation for a single-frame animation.
Bytes EncodeAnimation(const std::vector<TimedCanvas>& frames, const AnimationOptions& options = {});

// The chunk writer. Each chunk is its fourcc, its little-endian payload size and the payload,
// padded to an even length as the format asks.
Bytes Chunk(std::string_view fourcc, const Bytes& payload);
// VP8X flags.
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kAlphaFlag = 0x10;
// VP8X: the flags and the canvas size (each stored less one, in 24 bits).
Bytes Vp8xChunk(std::uint8_t flags, int canvasWidth, int canvasHeight);
// ANIM: the background colour (0xAARRGGBB) and the loop count.
Bytes AnimChunk(std::uint32_t backgroundColor, int loopCount);
struct FrameFields {
    int x = 0;  // pixels, even: the format keeps half of it
    int y = 0;  // pixels, even
    int width = 0;
    int height = 0;
    int durationMs = 100;  // 24 bits
    bool disposeToBackground = false;
    bool blend = true;  // alpha-blend over the canvas, or replace the rectangle
};
// ANMF: the frame's fields, then its image chunks (see ImageChunks).
Bytes AnmfChunk(const FrameFields& fields, const Bytes& imageChunks);
// What a still file holds after its RIFF header and VP8X: ALPH and VP8, or VP8L.
Bytes ImageChunks(const Bytes& stillFile);
// "RIFF", the size of what follows (or riffSize: a size that lies), "WEBP", the chunks.
Bytes Riff(const Bytes& chunks, std::optional<std::uint32_t> riffSize = std::nullopt);

struct PlacedFrame {
    int x = 0;  // pixels, even
    int y = 0;  // pixels, even
    Rgba picture;
    int durationMs = 100;
    bool disposeToBackground = false;
    bool blend = true;
};
struct AssembleOptions {
    int loopCount = 0;
    std::uint32_t backgroundColor = 0xFFFFFFFF;
    Compression compression = Compression::kLossless;
    float quality = kDefaultQuality;
};
// An animation written chunk by chunk: VP8X (the animation flag, and the alpha flag when a
// pixel is not opaque), ANIM, and one ANMF per frame, each frame's picture encoded alone at
// its place, exactly as asked.
Bytes AssembleAnimation(int canvasWidth, int canvasHeight, const std::vector<PlacedFrame>& frames,
                        const AssembleOptions& options = {});

}  // namespace testwebp
