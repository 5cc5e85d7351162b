// What the reader and the writers of GIF streams share: the bytes that open each block, the
// fields of the packed bytes, and the stream's head (signature and logical screen).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gif {

inline constexpr std::uint8_t kExtensionIntroducer = 0x21;
inline constexpr std::uint8_t kImageSeparator = 0x2C;
inline constexpr std::uint8_t kTrailer = 0x3B;
inline constexpr std::uint8_t kBlockTerminator = 0x00;

// Extension labels.
inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kCommentLabel = 0xFE;
inline constexpr std::uint8_t kApplicationLabel = 0xFF;

// The flag of a colour table in the screen's and in an image's packed byte; the low three
// bits give its size code.
inline constexpr std::uint8_t kColorTableFlag = 0x80;
inline constexpr std::uint8_t kTableSizeCodeMask = 0x07;

inline constexpr std::size_t kSignatureBytes = 6;
inline constexpr std::size_t kHeadBytes = 13;  // signature and logical screen descriptor
inline constexpr std::size_t kMaxSubBlockBytes = 255;

// The application extension that carries the loop count, and its loop sub-block's size.
inline constexpr std::array<char, 11> kLoopIdentifier = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
inline constexpr std::uint8_t kLoopSubBlockSize = 3;

enum class Version : std::uint8_t { k87a, k89a };

struct Screen {
    std::int32_t width = 0;   // pixels, as declared; the animation's size comes from its frames
    std::int32_t height = 0;  // pixels, as declared
    std::uint8_t packed = 0;  // global table flag, colour resolution, sort flag, table size code
    std::uint8_t background = 0;  // colour index
    std::uint8_t aspect = 0;      // the header's pixel aspect byte
    bool operator==(const Screen&) const = default;
};

// The stream's first kHeadBytes: which signature, and the logical screen descriptor.
struct Head {
    Version version = Version::k89a;
    Screen screen;
    bool operator==(const Head&) const = default;
};

}  // namespace gif
