// Each block as the format lays it out; numbers little-endian, every field written whole.
#include "gif/block_writer.h"

#include <algorithm>
#include <stdexcept>

namespace gif {
namespace {

constexpr std::uint8_t kGraphicControlSize = 4;
constexpr std::uint8_t kLoopSubBlockId = 1;

}  // namespace

// Picks the smallest size code whose table, 2 << code colours, holds `entries`. For 256 the loop
// stops at 7 and the result is 0x87; 5 entries round up to code 2, a table of 8, and that rounded
// count is what ColorTable must then write.
std::uint8_t ColorTableBits(std::size_t entries) {
    std::uint8_t sizeCode = 0;
    while (sizeCode < kTableSizeCodeMask && (std::size_t{2} << sizeCode) < entries) ++sizeCode;
    return kColorTableFlag | sizeCode;
}

// Low byte first. Only the low 16 bits are kept, so 70000 would be written as 4464.
void BlockWriter::Word(std::int32_t value) {
    Byte(static_cast<std::uint8_t>(value & 0xFF));
    Byte(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

BlockWriter& BlockWriter::Header(Version version) {
    const char* signature = version == Version::k87a ? "GIF87a" : "GIF89a";
    // Copying by length leaves out the literal's terminating zero.
    bytes_.insert(bytes_.end(), signature, signature + kSignatureBytes);
    return *this;
}

BlockWriter& BlockWriter::ScreenDescriptor(const Screen& screen) {
    Word(screen.width);
    Word(screen.height);
    Byte(screen.packed);
    Byte(screen.background);
    Byte(screen.aspect);
    return *this;
}

BlockWriter& BlockWriter::ColorTable(std::span<const std::int32_t> colors, std::size_t entries) {
    const std::size_t given = std::min(colors.size(), entries);
    for (std::size_t i = 0; i < given; ++i) {
        const auto color = static_cast<std::uint32_t>(colors[i]);
        Byte(static_cast<std::uint8_t>(color >> 16));
        Byte(static_cast<std::uint8_t>(color >> 8));
        Byte(static_cast<std::uint8_t>(color));
    }
    // `given` never exceeds `entries`, so the difference cannot wrap. With 10 colours for 256
    // entries this adds 738 zero bytes, keeping the table as long as its size code tells a reader
    // to expect.
    bytes_.resize(bytes_.size() + 3 * (entries - given), 0);
    return *this;
}

BlockWriter& BlockWriter::GraphicControlExtension(const GraphicControl& control) {
    ExtensionStart(kGraphicControlLabel);
    Byte(kGraphicControlSize);
    // Disposal sits in bits 2 to 4, so disposal 2 with transparency gives 9. The mask keeps a
    // larger value out of the reserved bits above.
    Byte(static_cast<std::uint8_t>((control.disposal & 7) << 2 | (control.userInput ? 2 : 0) |
                                   (control.transparent ? 1 : 0)));
    Word(control.delayCs);
    Byte(control.transIndex);
    return Terminator();
}

BlockWriter& BlockWriter::LoopExtension(std::int32_t loops) {
    ExtensionStart(kApplicationLabel);
    Byte(static_cast<std::uint8_t>(kLoopIdentifier.size()));
    bytes_.insert(bytes_.end(), kLoopIdentifier.begin(), kLoopIdentifier.end());
    Byte(kLoopSubBlockSize);
    Byte(kLoopSubBlockId);
    Word(loops);
    return Terminator();
}

BlockWriter& BlockWriter::Image(const ImageDescriptor& image) {
    Byte(kImageSeparator);
    Word(image.left);
    Word(image.top);
    Word(image.width);
    Word(image.height);
    Byte(image.packed);
    return *this;
}

BlockWriter& BlockWriter::ImageData(const IndexRows& rows, const LzwStyle& style) {
    AppendImageData(bytes_, rows, style);
    return *this;
}

BlockWriter& BlockWriter::ExtensionStart(std::uint8_t label) {
    Byte(kExtensionIntroducer);
    Byte(label);
    return *this;
}

BlockWriter& BlockWriter::DataSubBlock(std::span<const std::uint8_t> data) {
    // Checked before anything is appended, so a throw leaves the stream unchanged. A length of 0
    // would read as the terminator, and 256 would narrow to that same 0.
    if (data.empty() || data.size() > kMaxSubBlockBytes)
        throw std::length_error("a GIF sub-block holds 1 to 255 bytes");
    Byte(static_cast<std::uint8_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

BlockWriter& BlockWriter::Terminator() {
    Byte(kBlockTerminator);
    return *this;
}

BlockWriter& BlockWriter::Trailer() {
    Byte(kTrailer);
    return *this;
}

}  // namespace gif
