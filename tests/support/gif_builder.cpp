/*
 * Builds a GIF in memory by appending blocks to one byte vector, with calls that return the
 * builder so they can be chained. Public calls that append a block first note the current size as
 * a block start. Header keeps the size code of the global table, and Image reads it to choose a
 * code size, so a header with a table has to come before images that rely on it. Pixel data goes
 * through LiteralLzw, which returns it already framed as sub-blocks. Neither block order nor field
 * values are checked, which lets a test produce damaged streams.
 */
#include "tests/support/gif_builder.h"

#include <algorithm>

namespace testgif {

// Five colours give 2, since 2 and 4 are too few and 8 is enough. Zero to two colours give 0, and
// the cap of 7 holds for more than 256.
int TableSizeCode(std::size_t n) {
    int k = 0;
    while ((std::size_t{2} << k) < n && k < 7) ++k;
    return k;
}

// Entry 3 is 0x6F1127: 111, 273 & 255 = 17, and 39. The odd factor 37 gives 256 different reds, so
// the first 256 entries are distinct.
std::vector<std::uint32_t> TestPalette(std::size_t n) {
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = (((i * 37) & 255) << 16) | (((i * 91) & 255) << 8) | ((i * 13) & 255);
    return p;
}

Bytes LiteralLzw(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    // After a clear the decoder adds one table entry per code from the second code on;
    // clearing again before clear + 2 + entries reaches 2^width keeps the width fixed.
    const int runLength = std::max(1, clear - 3);
    Bytes packed;
    std::uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](int code) {
        // Fewer than 8 bits are left over between calls, so a code shifted by them fits in the
        // 32-bit accumulator.
        acc |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(acc & 255));
            acc >>= 8;
            bits -= 8;
        }
    };
    int run = 0;
    emit(clear);
    for (std::uint8_t px : indices) {
        // At minCodeSize 8 a run is 253 literals: they add 252 entries, the next free code is 258
        // + 252 = 510, and codes stay 9 bits because 512 is not reached.
        if (run == runLength) {
            emit(clear);
            run = 0;
        }
        // The mask keeps a pixel from turning into the clear or end code; at minCodeSize 2 a pixel
        // of 6 becomes 2.
        emit(px & (clear - 1));
        ++run;
    }
    emit(clear + 1);
    // The last partial byte is filled up with zero bits.
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc & 255));

    Bytes out;
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    // A length has to fit in one byte, and length 0 is the terminator, so blocks hold 1 to 255
    // bytes.
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, packed.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01. Bits above 16 are dropped.
void GifBuilder::Word(int v) {
    out_.push_back(static_cast<std::uint8_t>(v & 255));
    out_.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}

// The number of entries comes from sizeCode alone: three colours with code 1 give four entries,
// the last black, and colours beyond the table are left out.
void GifBuilder::Table(const std::vector<std::uint32_t>& colors, int sizeCode) {
    std::size_t n = std::size_t{2} << sizeCode;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = i < colors.size() ? colors[i] : 0;
        out_.push_back(static_cast<std::uint8_t>(c >> 16));
        out_.push_back(static_cast<std::uint8_t>(c >> 8));
        out_.push_back(static_cast<std::uint8_t>(c));
    }
}

GifBuilder& GifBuilder::Header(int width, int height, const std::vector<std::uint32_t>& globalTable,
                               const std::string& signature, std::uint8_t background) {
    Mark();
    // The field is six bytes whatever the signature: a short one is padded with zeros, a long one
    // cut.
    for (std::size_t i = 0; i < 6; ++i)
        out_.push_back(static_cast<std::uint8_t>(i < signature.size() ? signature[i] : 0));
    Word(width);
    Word(height);
    std::uint8_t packed = 0x70;  // colour resolution 8 bits
    if (!globalTable.empty()) {
        globalSizeCode_ = TableSizeCode(globalTable.size());
        // The top bit announces the table and the low three give its size, so four colours make
        // the byte 0xF1.
        packed |= static_cast<std::uint8_t>(0x80 | globalSizeCode_);
    }
    out_.push_back(packed);
    out_.push_back(background);
    out_.push_back(0);
    if (!globalTable.empty()) Table(globalTable, globalSizeCode_);
    return *this;
}

GifBuilder& GifBuilder::Gce(int disposal, int delayCs, bool transparent, std::uint8_t transIndex) {
    Mark();
    out_.insert(out_.end(), {0x21, 0xF9, 0x04});
    // Disposal 2 with transparency gives 9. The index byte below is written even when the flag is
    // off, so the block keeps its fixed size of 4.
    out_.push_back(static_cast<std::uint8_t>(((disposal & 7) << 2) | (transparent ? 1 : 0)));
    Word(delayCs);
    out_.push_back(transIndex);
    out_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const Bytes& data) {
    Mark();
    out_.insert(out_.end(), {0x21, 0xFF});
    out_.push_back(static_cast<std::uint8_t>(identifier.size()));
    out_.insert(out_.end(), identifier.begin(), identifier.end());
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out_.push_back(static_cast<std::uint8_t>(n));
        out_.insert(out_.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    out_.push_back(0);
    return *this;
}

// Application adds the length byte 3 in front of these bytes: the sub-block id 1, then the loop
// count low byte first. A count of 0 means endless looping by convention.
GifBuilder& GifBuilder::Netscape(int loops) {
    return Application("NETSCAPE2.0", {1, static_cast<std::uint8_t>(loops & 255),
                                       static_cast<std::uint8_t>((loops >> 8) & 255)});
}

GifBuilder& GifBuilder::Comment(const std::string& text) {
    Mark();
    out_.insert(out_.end(), {0x21, 0xFE});
    for (std::size_t i = 0; i < text.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, text.size() - i);
        out_.push_back(static_cast<std::uint8_t>(n));
        out_.insert(out_.end(), text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(i + n));
    }
    out_.push_back(0);
    return *this;
}

// The number of indices is not compared with width * height, so a short vector yields an image
// with too few pixels.
GifBuilder& GifBuilder::Image(int left, int top, int width, int height,
                              const std::vector<std::uint8_t>& indices,
                              const std::vector<std::uint32_t>& localTable, int minCodeSize) {
    Mark();
    out_.push_back(0x2C);
    Word(left);
    Word(top);
    Word(width);
    Word(height);
    // Without a local table the global size code counts; it is still -1 when there was no global
    // table either, hence the floor of 0.
    int sizeCode = localTable.empty() ? std::max(globalSizeCode_, 0) : TableSizeCode(localTable.size());
    out_.push_back(localTable.empty() ? 0 : static_cast<std::uint8_t>(0x80 | sizeCode));
    if (!localTable.empty()) Table(localTable, sizeCode);
    // An index into 16 colours (size code 3) needs 4 bits, while two colours still get 2, the
    // least GIF allows. A value passed by the caller is used as it is.
    if (minCodeSize == 0) minCodeSize = std::max(2, sizeCode + 1);
    Bytes data = LiteralLzw(indices, minCodeSize);
    dataStarts_.push_back(out_.size());
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

GifBuilder& GifBuilder::SolidImage(int left, int top, int width, int height, std::uint8_t index,
                                   const std::vector<std::uint32_t>& localTable) {
    return Image(left, top, width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index), localTable);
}

// Even an empty vector adds a block start, so the positions stay in step with the calls.
GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
    Mark();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

GifBuilder& GifBuilder::Trailer() {
    Mark();
    out_.push_back(0x3B);
    return *this;
}

}  // namespace testgif
