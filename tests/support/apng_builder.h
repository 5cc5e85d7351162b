// PNG and APNG files for tests, written chunk by chunk at test time: every pixel format a PNG
// stores (the samples packed and compressed with zlib), animations with exactly the frame
// controls a case asks for, and chunk lists a case can break (a sequence number out of order,
// a CRC that does not match, a chunk left out) before they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/rgba_picture.h"

namespace testapng {

using testpicture::Bytes;

using testpicture::PatternRgba;
using testpicture::Rgba;
using testpicture::SolidRgba;

// A PNG pixel format: colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) and
// bit depth.
struct PixelFormat {
    std::uint8_t colourType = 6;
    std::uint8_t bitDepth = 8;
    int Channels() const;
};

// An image as a PNG stores it: per pixel, one sample per channel (a palette index for type 3).
struct Samples {
    int width = 0;   // pixels
    int height = 0;  // pixels
    PixelFormat format;
    std::vector<std::uint16_t> values;  // width * height * Channels()
};

// The samples of an 8-bit RGBA picture in RGBA8.
Samples RgbaSamples(const Rgba& picture);

// Each row a filter byte of 0 then the samples packed at the bit depth (16 bits big-endian);
// with `interlaced`, the seven Adam7 passes one after another.
Bytes Scanlines(const Samples& samples, bool interlaced = false);
Bytes Deflate(const Bytes& raw);
inline Bytes Compressed(const Samples& samples, bool interlaced = false) { return Deflate(Scanlines(samples, interlaced)); }

struct Chunk {
    std::string type;  // four letters
    Bytes payload;
    bool badCrc = false;  // written with a CRC that does not match
};

// The PNG signature, then each chunk with its length and CRC.
Bytes Serialize(const std::vector<Chunk>& chunks);

Chunk Ihdr(int width, int height, PixelFormat format = {}, bool interlaced = false);
Chunk Plte(const std::vector<std::uint32_t>& rgb);  // 0xRRGGBB each
Chunk Trns(const Bytes& payload);
Chunk Idat(const Bytes& compressed);
Chunk Iend();
Chunk Actl(std::uint32_t frames, std::uint32_t plays);
Chunk Fdat(std::uint32_t sequence, const Bytes& compressed);

enum Dispose : std::uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum Blend : std::uint8_t { kBlendSource = 0, kBlendOver = 1 };

struct FrameControl {
    int x = 0, y = 0, width = 0, height = 0;  // pixels
    std::uint16_t delayNum = 1;
    std::uint16_t delayDen = 10;
    std::uint8_t dispose = kDisposeNone;
    std::uint8_t blend = kBlendSource;
};
Chunk Fctl(std::uint32_t sequence, const FrameControl& control);

// One frame of an animation, its picture in RGBA8 placed at (x, y).
struct Frame {
    int x = 0, y = 0;  // pixels
    Rgba picture;
    std::uint16_t delayNum = 1;
    std::uint16_t delayDen = 10;
    std::uint8_t dispose = kDisposeNone;
    std::uint8_t blend = kBlendSource;
};

struct Animation {
    int width = 0, height = 0;  // the canvas, pixels
    std::vector<Frame> frames;
    std::uint32_t plays = 0;  // 0: for ever
    // Without it, the first frame is the file's image (fcTL before IDAT). With it, this is the
    // image (IDAT), no part of the animation, and every frame is fdAT.
    const Rgba* defaultImage = nullptr;
    int dataChunksPerFrame = 1;  // each frame's data split over this many IDAT or fdAT chunks
};

// The chunks of an RGBA8 APNG: IHDR, acTL, then each frame's fcTL and data with sequence
// numbers in order, IEND.
std::vector<Chunk> AnimationChunks(const Animation& animation);
inline Bytes EncodeAnimation(const Animation& animation) { return Serialize(AnimationChunks(animation)); }
// A PNG of one image, no animation.
Bytes EncodeStill(const Rgba& picture);

// Where the first chunk of the type is in the list, or -1.
int FindChunk(const std::vector<Chunk>& chunks, const std::string& type, int occurrence = 0);

bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace testapng
