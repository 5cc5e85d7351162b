#include "gif/frame_encoder.h"

#include <cstddef>
#include <limits>

#include "gif/block_writer.h"

namespace gif {
namespace {

constexpr std::size_t kTableEntries = 256;
// Everything before the image data fits in it: head, table, control extension, descriptor.
constexpr std::size_t kHeadRoom = 800;

bool FrameInsideSurface(const StripFrame& f) {
    if (f.bits == nullptr || f.width <= 0 || f.height <= 0 || f.left < 0) return false;
    if (f.columns <= 0 || f.rows <= 0 || f.stride < f.columns) return false;
    if (f.left > f.columns - f.width || f.height > f.rows) return false;
    // The stream's positions are 32-bit; a frame this large cannot come from a real strip.
    const std::int64_t pixels = std::int64_t{f.width} * f.height;
    return pixels < std::numeric_limits<std::int32_t>::max() / 2;
}

// The frame's rows from its top image row down: the memory rows of the bottom-up surface
// from the last one backwards.
IndexRows TopRowFirst(const StripFrame& f) {
    const std::uint8_t* topRow = f.bits + static_cast<std::ptrdiff_t>(f.rows - 1) * f.stride + f.left;
    return {topRow, -static_cast<std::ptrdiff_t>(f.stride), f.width, f.height};
}

}  // namespace

// Every colour goes into a 256-entry global table: the picture loader then needs no local
// table, and the frame's indices stay valid whatever its own table's size was.
std::vector<std::uint8_t> EncodeGifFrame(const StripFrame& frame, const FrameColours& colours) {
    if (!FrameInsideSurface(frame)) return {};
    BlockWriter writer;
    // Compressed data rarely outgrows the pixels: one allocation for nearly every frame.
    writer.Reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) + kHeadRoom + 1);
    // Colour resolution 0 and no sort: the loader reads neither.
    writer.Header(Version::k89a).ScreenDescriptor({frame.width, frame.height, ColorTableBits(kTableEntries), 0, 0});
    writer.ColorTable(colours.table, kTableEntries);
    if (colours.transparent) writer.GraphicControlExtension({.transparent = true, .transIndex = colours.transIndex});
    writer.Image({0, 0, frame.width, frame.height, 0});
    writer.ImageData(TopRowFirst(frame), kSnapshotStyle).Trailer();
    return writer.Take();
}

}  // namespace gif
