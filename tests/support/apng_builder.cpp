/*
 * Turns pictures into PNG and APNG bytes in stages: samples become filtered scanlines, zlib
 * compresses them, chunk makers wrap the result, and Serialize adds the signature, lengths and
 * CRCs last. Because framing comes at the end, a caller can reorder, drop or alter entries of the
 * chunk list and still get a well-framed file. AnimationChunks drives the whole path for a set of
 * frames and hands out the sequence numbers. Nothing is kept between calls, and apart from a zlib
 * failure, which throws, input is written as given without validation.
 */
#include "tests/support/apng_builder.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testapng {

namespace {

void PutBe32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void PutBe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// One row of samples, packed at the format's bit depth.
void PackRow(const Samples& samples, int y, int x0, int dx, int count, Bytes& out) {
    const int channels = samples.format.Channels();
    const int depth = samples.format.bitDepth;
    int bitsUsed = 0;
    std::uint8_t partial = 0;
    for (int i = 0; i < count; ++i) {
        // Steps through the full image, so an Adam7 pass picks its own columns: with x0 = 4 and dx
        // = 8 it reads pixels 4, 12, 20 of row y.
        const std::size_t pixel = static_cast<std::size_t>(y) * samples.width + x0 + i * dx;
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t value = samples.values[pixel * channels + c];
            if (depth == 16) {
                PutBe16(out, value);
            } else if (depth == 8) {
                out.push_back(static_cast<std::uint8_t>(value));
            } else {
                // Samples fill a byte from its high bits down. At depth 2, the values 1, 2, 3, 0
                // are shifted by 6, 4, 2, 0 and give 0x6C. Values must fit the depth, since
                // nothing masks them before the OR.
                partial = static_cast<std::uint8_t>(partial | (value << (8 - depth - bitsUsed)));
                bitsUsed += depth;
                if (bitsUsed == 8) {
                    out.push_back(partial);
                    partial = 0;
                    bitsUsed = 0;
                }
            }
        }
    }
    // Each row starts on a byte boundary, so a part-filled byte goes out with zero low bits: five
    // 1-bit pixels take one byte with three bits of padding.
    if (bitsUsed > 0) out.push_back(partial);
}

struct Pass {
    int x0, y0, dx, dy;
};
// The order of the entries is the order of the passes in the stream.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

Chunk Make(const char* type, Bytes payload) { return Chunk{type, std::move(payload), false}; }

}  // namespace

int PixelFormat::Channels() const {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        // Grey (0) and palette (3) store one sample per pixel; an unknown type also lands here.
        default: return 1;
    }
}

Samples RgbaSamples(const Rgba& picture) {
    Samples samples{picture.width, picture.height, {6, 8}, {}};
    samples.values.assign(picture.pixels.begin(), picture.pixels.end());
    return samples;
}

Bytes Scanlines(const Samples& samples, bool interlaced) {
    Bytes out;
    if (!interlaced) {
        for (int y = 0; y < samples.height; ++y) {
            out.push_back(0);
            PackRow(samples, y, 0, 1, samples.width, out);
        }
        return out;
    }
    for (const Pass& pass : kAdam7) {
        // Columns of this pass, rounded up: for width 5, the pass with x0 = 2 and dx = 4 has (5 -
        // 2 + 3) / 4 = 1. The width test keeps a pass that starts beyond the right edge at 0.
        const int count = samples.width > pass.x0 ? (samples.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        // A pass without columns must not leave filter bytes behind; one without rows writes
        // nothing because its loop never runs.
        if (count == 0) continue;
        for (int y = pass.y0; y < samples.height; y += pass.dy) {
            out.push_back(0);
            PackRow(samples, y, pass.x0, pass.dx, count, out);
        }
    }
    return out;
}

Bytes Deflate(const Bytes& raw) {
    // Room for the worst case; compress2 then overwrites size with the length really used, which
    // the resize below relies on.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

Bytes Serialize(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : chunks) {
        PutBe32(out, static_cast<std::uint32_t>(chunk.payload.size()));
        // The CRC covers type and payload but not the length, so its start is marked after the
        // length is written.
        const std::size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
        uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
        // Flipping one bit guarantees a mismatch, whatever the right CRC is.
        if (chunk.badCrc) crc ^= 1;
        PutBe32(out, static_cast<std::uint32_t>(crc));
    }
    return out;
}

Chunk Ihdr(int width, int height, PixelFormat format, bool interlaced) {
    Bytes payload;
    PutBe32(payload, static_cast<std::uint32_t>(width));
    PutBe32(payload, static_cast<std::uint32_t>(height));
    // Bit depth comes before colour type here, the reverse of PixelFormat. The two zeros are the
    // compression and filter methods.
    payload.insert(payload.end(), {format.bitDepth, format.colourType, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    return Make("IHDR", payload);
}

Chunk Plte(const std::vector<std::uint32_t>& rgb) {
    Bytes payload;
    for (const std::uint32_t colour : rgb)
        payload.insert(payload.end(), {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                       static_cast<std::uint8_t>(colour)});
    return Make("PLTE", payload);
}

Chunk Trns(const Bytes& payload) { return Make("tRNS", payload); }
Chunk Idat(const Bytes& compressed) { return Make("IDAT", compressed); }
Chunk Iend() { return Make("IEND", {}); }

Chunk Actl(std::uint32_t frames, std::uint32_t plays) {
    Bytes payload;
    PutBe32(payload, frames);
    PutBe32(payload, plays);
    return Make("acTL", payload);
}

Chunk Fdat(std::uint32_t sequence, const Bytes& compressed) {
    Bytes payload;
    PutBe32(payload, sequence);
    payload.insert(payload.end(), compressed.begin(), compressed.end());
    return Make("fdAT", payload);
}

Chunk Fctl(std::uint32_t sequence, const FrameControl& control) {
    Bytes payload;
    PutBe32(payload, sequence);
    // The file wants the size before the offset, while FrameControl declares the offset first.
    for (const int value : {control.width, control.height, control.x, control.y})
        PutBe32(payload, static_cast<std::uint32_t>(value));
    PutBe16(payload, control.delayNum);
    PutBe16(payload, control.delayDen);
    payload.push_back(control.dispose);
    payload.push_back(control.blend);
    return Make("fcTL", payload);
}

// fcTL and fdAT chunks draw on one shared counter, and IDAT takes no number. Two frames in one
// piece each, without a default image, give fcTL 0, IDAT, fcTL 1, fdAT 2.
std::vector<Chunk> AnimationChunks(const Animation& animation) {
    std::vector<Chunk> chunks = {Ihdr(animation.width, animation.height),
                                 Actl(static_cast<std::uint32_t>(animation.frames.size()), animation.plays)};
    std::uint32_t sequence = 0;
    const int pieces = std::max(1, animation.dataChunksPerFrame);
    // The compressed stream cut into `pieces` runs, as a writer with a small buffer would.
    const auto split = [pieces](const Bytes& data) {
        std::vector<Bytes> parts;
        // Rounded up, so there are never more than `pieces` parts, but there can be fewer: 10
        // bytes in 4 pieces split as 3, 3, 3, 1, while 5 bytes split as 2, 2, 1.
        const std::size_t step = (data.size() + pieces - 1) / pieces;
        for (std::size_t at = 0; at < data.size(); at += step)
            parts.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + step));
        return parts;
    };
    if (animation.defaultImage)
        for (const Bytes& part : split(Compressed(RgbaSamples(*animation.defaultImage)))) chunks.push_back(Idat(part));
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const Frame& frame = animation.frames[i];
        chunks.push_back(Fctl(sequence++, {frame.x, frame.y, frame.picture.width, frame.picture.height, frame.delayNum,
                                           frame.delayDen, frame.dispose, frame.blend}));
        const bool isImage = i == 0 && !animation.defaultImage;
        for (const Bytes& part : split(Compressed(RgbaSamples(frame.picture))))
            chunks.push_back(isImage ? Idat(part) : Fdat(sequence++, part));
    }
    chunks.push_back(Iend());
    return chunks;
}

Bytes EncodeStill(const Rgba& picture) {
    return Serialize({Ihdr(picture.width, picture.height), Idat(Compressed(RgbaSamples(picture))), Iend()});
}

// The count drops only on a type match, so occurrence 0 finds the first such chunk and 1 the
// second.
int FindChunk(const std::vector<Chunk>& chunks, const std::string& type, int occurrence) {
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == type && occurrence-- == 0) return static_cast<int>(i);
    return -1;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that can't be opened reads as empty, the same as a file with no bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testapng
