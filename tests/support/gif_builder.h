// A tiny GIF writer for tests: it writes exactly the blocks a case asks for, in order,
// so a test can build well-formed and damaged streams alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testgif {

using Bytes = std::vector<std::uint8_t>;

// Image data as LZW sub-blocks that any decoder reads: every pixel a literal code, with a
// clear code often enough that the code width never grows. Bigger than a real encoder's
// output, but simple enough to be obviously right.
Bytes LiteralLzw(const std::vector<std::uint8_t>& indices, int minCodeSize);

class GifBuilder {
public:
    // Header and logical screen descriptor. globalTable: colours 0xRRGGBB; its size is
    // rounded up to a power of two (2..256) with black; empty = no global table.
    GifBuilder& Header(int width, int height, const std::vector<std::uint32_t>& globalTable = {},
                       const std::string& signature = "GIF89a", std::uint8_t background = 0);
    GifBuilder& Gce(int disposal, int delayCs, bool transparent = false, std::uint8_t transIndex = 0);
    GifBuilder& Netscape(int loops);
    GifBuilder& Application(const std::string& identifier, const Bytes& data);
    GifBuilder& Comment(const std::string& text);
    // An image; indices are width*height colour indices, top row first. localTable empty =
    // use the global table. minCodeSize 0 = pick from the table size (at least 2).
    GifBuilder& Image(int left, int top, int width, int height, const std::vector<std::uint8_t>& indices,
                      const std::vector<std::uint32_t>& localTable = {}, int minCodeSize = 0);
    // An image of one colour index.
    GifBuilder& SolidImage(int left, int top, int width, int height, std::uint8_t index,
                           const std::vector<std::uint32_t>& localTable = {});
    GifBuilder& Raw(const Bytes& bytes);
    GifBuilder& Trailer();

    const Bytes& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }
    // Positions (0-based) where each block written so far starts: handy for cutting.
    const std::vector<std::size_t>& blockStarts() const { return starts_; }
    // Positions (0-based) of each image's data: its LZW code size byte.
    const std::vector<std::size_t>& imageDataStarts() const { return dataStarts_; }

private:
    void Mark() { starts_.push_back(out_.size()); }
    void Word(int v);
    void Table(const std::vector<std::uint32_t>& colors, int sizeCode);
    Bytes out_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> dataStarts_;
    int globalSizeCode_ = -1;
};

// Size code (0..7) for a table of n colours: the smallest k with 2^(k+1) >= n.
int TableSizeCode(std::size_t n);
// Colours 0..n-1 of a recognisable palette: entry i = (i*37 & 255, i*91 & 255, i*13 & 255).
std::vector<std::uint32_t> TestPalette(std::size_t n);

}  // namespace testgif
