// The GIF stream's index, kept free of the control's state so that what the parser finds
// can be checked on its own: one pass over the bytes that records the logical screen, each
// frame with the span of its image in the stream, the colour tables and the loop count. No
// pixel data is decoded; the compressed data is only skipped by its sub-block lengths.
//
// Positions are 1-based, as the control keeps them: position 1 is the stream's first byte,
// N its last. The control's parser copies an index into its members; the index tests and the
// parse fuzz target call IndexGif directly.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "gif/format.h"

namespace gif {

// Entry k = 2 to the power k; a colour table of size code k holds kPow2[k + 1] colours.
inline constexpr std::array<std::int32_t, 9> kPow2 = {1, 2, 4, 8, 16, 32, 64, 128, 256};

// The span table's index was 16-bit where the format's original readers kept it, so this
// is the most frames one parse holds; further images end the parse.
inline constexpr std::int32_t kMaxFrames = 32764;

// Where one image's bytes lie: from its descriptor's 0x2C through its data's terminator.
struct Span {
    std::int32_t start = 0;   // 1-based
    std::int32_t length = 0;  // bytes
    bool operator==(const Span&) const = default;
};

struct Frame {
    std::int32_t left = 0;    // pixels
    std::int32_t top = 0;     // pixels
    std::int32_t width = 0;   // pixels
    std::int32_t height = 0;  // pixels
    std::int32_t delay = 0;   // milliseconds
    std::int32_t tableIndex = 0;  // 0 = global table, n = n-th local table
    std::int32_t offset = 0;  // 1-based: its control extension's 0x21, else its image's 0x2C
    std::uint8_t transIndex = 0;
    std::uint8_t transFlag = 0;
    std::uint8_t disposal = 0;  // 0..3
    Span image;
    bool operator==(const Frame&) const = default;
};

// Colours as 0x00RRGGBB. A table the stream ends inside has no colours; so has table 0
// when the stream has no global table but has local ones.
struct ColorTable {
    std::vector<std::int32_t> colors;
    bool operator==(const ColorTable&) const = default;
};

// Why the parse ended. Only kNotGif and kNoColorTable fail the stream; after any other the
// frames read up to there are the result.
enum class Stop : std::uint8_t {
    kTrailer,        // the trailer
    kUnknownBlock,   // a byte no block starts with
    kFrameLimit,     // an image beyond kMaxFrames
    kEndOfData,      // a read past the end of the stream (the read error)
    kOutOfMemory,    // the index itself could not grow
    kNotGif,         // no GIF signature
    kNoColorTable,   // an image with no colour table to use, which makes every frame unusable
};

struct GifIndex {
    Screen screen;
    std::vector<Frame> frames;       // every image read whole, even when the stream fails
    std::vector<ColorTable> tables;  // table i is the one a frame's tableIndex i names
    std::int32_t loops = 0;          // the loop block's count; 0 also when there is none
    std::int32_t width = 0;          // pixels: the frames' rightmost edge
    std::int32_t height = 0;         // pixels: the frames' lowest edge
    Stop stop = Stop::kNotGif;
    // The 0x2C of an image the parse began but did not finish; 0 when none.
    std::int32_t unfinishedImage = 0;

    bool operator==(const GifIndex&) const = default;
    bool Failed() const { return stop == Stop::kNotGif || stop == Stop::kNoColorTable; }
    // The frames the control may use: none when the stream failed.
    std::int32_t FrameCount() const { return Failed() ? 0 : static_cast<std::int32_t>(frames.size()); }
};

// "GIF87a" or "GIF89a" in any letter case.
bool IsGifSignature(std::span<const std::uint8_t> bytes);

// The signature's version and the logical screen descriptor of a stream that starts with a
// GIF signature, its fields as they stand, a byte the stream lacks read as 0; none when the
// stream does not start with a GIF signature.
std::optional<Head> ReadHead(std::span<const std::uint8_t> stream);

// The stream's index. Never throws: a read past the end ends the parse, and the frames read
// whole up to then stand. A stream longer than about 2 GB is read as if it ended there, so
// that every position fits 32 bits.
GifIndex IndexGif(std::span<const std::uint8_t> stream);
// The same index of a stream `size` bytes long read from `file` through a window of
// `windowBytes`, never whole: for a GIF of hundreds of megabytes the index then costs the
// window, not the file. A read that comes up short (the file shrank meanwhile) ends the parse
// as the stream's end does.
inline constexpr std::int64_t kFileWindowBytes = std::int64_t{1} << 20;
GifIndex IndexGif(std::istream& file, std::int64_t size, std::int64_t windowBytes = kFileWindowBytes);

// A read past the end of the stream: the readers' one error, which IndexGif alone catches.
class EndOfStream : public std::runtime_error {
public:
    EndOfStream() : std::runtime_error("read past the end of the GIF stream") {}
};

// The readers over one stream. Every read is bounds-checked here; a read past the end raises
// EndOfStream.
class GifReader {
public:
    explicit GifReader(std::span<const std::uint8_t> stream);
    // Reads `file`, `size` bytes long, a window at a time.
    GifReader(std::istream& file, std::int64_t size, std::int64_t windowBytes);

    // The byte at pos.
    std::uint8_t ReadByte();
    // The little-endian word at pos; a single remaining byte is not read.
    std::int32_t ReadWord();
    // nCount bytes into buffer. A block running past the end is no error: the buffer stays
    // zero and pos stays, so the caller's comparison simply fails.
    void ReadBytes(std::int32_t nCount);
    // Skips data sub-blocks and their terminator. At the end of the stream it just stops,
    // possibly past N; the next ReadByte then ends the parse.
    void SkipSubBlocks();
    // 2^(nSizeCode) colours as 0x00RRGGBB: the read error when they do not all lie within
    // the stream, before anything is read.
    void ReadColorTable(std::int32_t nSizeCode, ColorTable& table);
    // True when the count bytes from pos all lie within the stream.
    bool Holds(std::int64_t count) const;

    std::int32_t pos = 1;  // 1-based position of the next byte to read
    std::vector<std::uint8_t> buffer;  // the block the last ReadBytes read

private:
    // The count bytes from pos `from` on, which the caller has checked lie within the stream.
    const std::uint8_t* At(std::int64_t from, std::int64_t count);

    std::span<const std::uint8_t> stream_;  // cut to the readable length; empty when read from a file
    std::int64_t size_ = 0;                 // the readable length
    std::istream* file_ = nullptr;
    std::int64_t windowBytes_ = 0;
    std::vector<std::uint8_t> window_;      // of the file, from position windowPos_ on
    std::int64_t windowPos_ = 0;
};

}  // namespace gif
