// The embedded pictures, read back as a decoder would see them.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host_services/values/property_bag.h"
#include "resources/assets.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

// Little-endian: bytes E0 01 give 480. The caller must make sure both bytes lie inside the span.
int Word(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
// Each half is made unsigned before the shift, so a high word of 0x8000 or more does not run into
// a sign bit.
std::uint32_t Dword(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(Word(b, at)) | static_cast<std::uint32_t>(Word(b, at + 2)) << 16;
}

// The -1 defaults mark an image with no control block before it; neither value can come from a
// stream, where both fields are unsigned.
struct GraphicControl {
    int disposal = -1;
    bool transparent = false;
    int transIndex = 0;
    int delayCs = -1;
};
// A size code n stands for 2 << n table entries, so 7 means 256. The code is copied from the flags
// even when localTable is false, and then says nothing.
struct ImageBlock {
    int left, top, width, height;
    bool localTable;
    int tableSizeCode;
    GraphicControl control;
};
// loopCount stays -1 without a loop extension, which keeps that case apart from a stored 0,
// meaning repeat forever.
struct StreamFacts {
    std::string signature;
    int width = 0, height = 0;
    bool globalTable = false;
    int globalSizeCode = -1;
    int loopCount = -1;
    bool loopBeforeFirstImage = false;
    std::vector<ImageBlock> images;
    bool endsWithTrailer = false;
};

// Takes the index of the first length byte and returns the index just past the zero terminator.
// With b[10] = 4 and b[15] = 0, starting at 10 gives 16. The chain must end inside the span.
std::size_t SkipSubBlocks(Bytes b, std::size_t at) {
    while (b[at] != 0) at += 1u + b[at];
    return at + 1;
}

// Walks the stream block by block, as the control's parser will.
StreamFacts Walk(Bytes b) {
    StreamFacts f;
    f.signature.assign(b.begin(), b.begin() + 6);
    f.width = Word(b, 6);
    f.height = Word(b, 8);
    f.globalTable = (b[10] & 0x80) != 0;
    f.globalSizeCode = b[10] & 7;
    // The signature (6 bytes) and screen descriptor (7) come first; a global table with size code
    // 7 adds 3 * 256 bytes, so the blocks start at 781.
    std::size_t at = 13 + (f.globalTable ? 3u * (2u << f.globalSizeCode) : 0u);
    // A control block applies to the image after it, so its values wait here until that image is
    // recorded.
    GraphicControl pending;
    while (at < b.size()) {
        const std::uint8_t introducer = b[at];
        if (introducer == 0x3B) {
            // True when no bytes follow the trailer.
            f.endsWithTrailer = at == b.size() - 1;
            break;
        }
        if (introducer == 0x21 && b[at + 1] == 0xF9) {
            // The delay at +4 precedes the transparent index at +6 in the stream, but the struct
            // takes them in the other order.
            pending = {(b[at + 3] >> 2) & 7, (b[at + 3] & 1) != 0, b[at + 6], Word(b, at + 4)};
            at = SkipSubBlocks(b, at + 2);
        } else if (introducer == 0x21 && b[at + 1] == 0xFF) {
            // The 11-byte identifier fills +3 to +13. Next come the sub-block length 3 at +14, its
            // id at +15 and the count at +16.
            if (b[at + 2] == 11 && std::memcmp(&b[at + 3], "NETSCAPE2.0", 11) == 0 && b[at + 14] == 3) {
                f.loopCount = Word(b, at + 16);
                f.loopBeforeFirstImage = f.images.empty();
            }
            at = SkipSubBlocks(b, at + 2);
        } else if (introducer == 0x21) {
            at = SkipSubBlocks(b, at + 2);
        } else if (introducer == 0x2C) {
            const std::uint8_t flags = b[at + 9];
            f.images.push_back({Word(b, at + 1), Word(b, at + 3), Word(b, at + 5), Word(b, at + 7),
                                (flags & 0x80) != 0, flags & 7, pending});
            // Reset so that an image lacking its own control block shows the defaults, not its
            // predecessor's values.
            pending = {};
            // Steps over the 10-byte descriptor and any local table; the + 1 below passes the LZW
            // code size byte, which sits before the data sub-blocks.
            at += 10 + ((flags & 0x80) ? 3u * (2u << (flags & 7)) : 0u);
            at = SkipSubBlocks(b, at + 1);
        } else {
            // An unknown block has no known length to skip, so the walk ends here.
            ADD_FAILURE() << "unknown block 0x" << std::hex << int{introducer} << " at " << std::dec << at;
            break;
        }
    }
    return f;
}

TEST(BuiltInAnimation, StreamHasTheStoredLayout) {
    const Bytes gif = BuiltInAnimationGif();
    ASSERT_EQ(gif.size(), 2'290'182u);
    const StreamFacts f = Walk(gif);
    EXPECT_EQ(f.signature, "GIF89a");
    EXPECT_EQ(f.width, 480);
    EXPECT_EQ(f.height, 270);
    EXPECT_TRUE(f.globalTable);
    EXPECT_EQ(f.globalSizeCode, 7) << "256 entries";
    EXPECT_EQ(f.loopCount, 0);
    EXPECT_TRUE(f.loopBeforeFirstImage);
    EXPECT_TRUE(f.endsWithTrailer);
    ASSERT_EQ(f.images.size(), 21u);
    for (std::size_t i = 0; i < f.images.size(); ++i) {
        const ImageBlock& im = f.images[i];
        SCOPED_TRACE("image " + std::to_string(i + 1));
        EXPECT_EQ(im.left, 0);
        EXPECT_EQ(im.top, 0);
        EXPECT_EQ(im.width, 480);
        EXPECT_EQ(im.height, 270);
        EXPECT_EQ(im.control.delayCs, 10);
        EXPECT_EQ(im.control.disposal, 0);
        const bool first = i == 0;
        EXPECT_EQ(im.localTable, !first);
        EXPECT_EQ(im.control.transparent, !first);
        // Image 1 uses the global table, so its own size code has no meaning to check.
        if (!first) {
            EXPECT_EQ(im.tableSizeCode, 7) << "256 entries";
        }
    }
}

// As the unique_ptr deleter it also closes the file when an ASSERT leaves the test early.
struct GifCloser {
    void operator()(GifFileType* g) const {
        int error = 0;
        DGifCloseFile(g, &error);
    }
};

// Feeds giflib from memory through UserData. It must outlive the GifFileType, hence its
// declaration before the unique_ptr in the test.
struct MemoryReader {
    Bytes bytes;
    std::size_t pos = 0;
    static int Read(GifFileType* g, GifByteType* out, int n) {
        auto* self = static_cast<MemoryReader*>(g->UserData);
        // Near the end this returns fewer bytes than asked, which giflib takes as a failed read.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), self->bytes.size() - self->pos);
        std::memcpy(out, self->bytes.data() + self->pos, take);
        self->pos += take;
        return static_cast<int>(take);
    }
};

// Composes the frames the way a player does with disposal 0: each frame is drawn over the
// last, transparent pixels leaving the canvas as it was.
TEST(BuiltInAnimation, EveryFrameDecodesAndTheLoopMoves) {
    MemoryReader reader{BuiltInAnimationGif()};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, &MemoryReader::Read, &error));
    ASSERT_TRUE(gif) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 21);

    const int w = gif->SWidth, h = gif->SHeight;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(w * h), 0);
    std::vector<std::vector<std::uint32_t>> composed;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        // This fails for an image without a control block, so the test also demands one per frame.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &gcb), GIF_OK);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        std::size_t transparent = 0;
        // Raster and canvas share one index because every image fills the screen, as the layout
        // test checks.
        for (int p = 0; p < w * h; ++p) {
            const int index = image.RasterBits[p];
            // giflib reports -1 when no transparent colour is set, which no raster index equals,
            // so such a frame is drawn whole.
            if (index == gcb.TransparentColor) {
                ++transparent;
                continue;
            }
            const GifColorType& c = map->Colors[index];
            canvas[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue);
        }
        if (i == 0) {
            EXPECT_EQ(transparent, 0u) << "frame 1 covers the whole canvas";
            EXPECT_GT(std::set<std::uint32_t>(canvas.begin(), canvas.end()).size(), 150u)
                << "frame 1 uses most of its table";
        } else {
            // The still parts (mountains, most of the sky) are carried over from the frame before.
            EXPECT_GT(transparent, static_cast<std::size_t>(w * h / 10)) << "frame " << i + 1;
            EXPECT_LT(transparent, static_cast<std::size_t>(w * h)) << "frame " << i + 1;
        }
        // Stores a copy, since the next frame draws on over the same canvas.
        composed.push_back(canvas);
    }
    // Compares all 210 pairs, not just neighbours, so a repeat anywhere in the loop shows up.
    for (std::size_t a = 0; a < composed.size(); ++a)
        for (std::size_t b = a + 1; b < composed.size(); ++b)
            EXPECT_NE(composed[a], composed[b]) << "frames " << a + 1 << " and " << b + 1;
}

TEST(NoticeBitmap, IsAnUncompressed24BitFileOf685By361) {
    const Bytes bmp = NoticeBitmap();
    ASSERT_EQ(bmp.size(), 742'270u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Dword(bmp, 2), 742'270u);
    EXPECT_EQ(Dword(bmp, 10), 54u) << "pixel data right after the two headers";
    EXPECT_EQ(Dword(bmp, 14), 40u);
    EXPECT_EQ(Dword(bmp, 18), 685u);
    EXPECT_EQ(Dword(bmp, 22), 361u) << "positive: bottom row first";
    EXPECT_EQ(Word(bmp, 26), 1);
    EXPECT_EQ(Word(bmp, 28), 24);
    EXPECT_EQ(Dword(bmp, 30), 0u) << "uncompressed";
    // 685 pixels take 2055 bytes, padded to 2056; with the 54 header bytes, 361 rows make 742,270.
    EXPECT_EQ(Dword(bmp, 34), 2056u * 361u);

    std::set<std::uint32_t> colours;
    for (std::size_t row = 0; row < 361; ++row) {
        const std::size_t start = 54 + row * 2056;
        EXPECT_EQ(bmp[start + 2055], 0) << "padding byte of row " << row;
        // Dword reads one byte past the pixel and the mask drops it. For the last pixel that is
        // the padding byte, so the read stays in its row.
        for (std::size_t x = 0; x < 685; ++x)
            colours.insert(Dword(bmp, start + 3 * x) & 0xFFFFFF);
    }
    EXPECT_GT(colours.size(), 50u) << "a picture, not a blank";
}

// The form's stored design for its control: exactly what the saver's control restores.
TEST(SaverControlDesign, HoldsTheAnimationAndBuildsEveryFrameAtLoad) {
    const Bytes design = SaverControlDesign();
    ASSERT_GE(design.size(), 12u);
    EXPECT_EQ(Dword(design, 0), 2'290'320u) << "bag stream length";
    // The length prefix does not count its own 4 bytes.
    EXPECT_EQ(design.size(), 4u + 2'290'320u);
    EXPECT_EQ(Dword(design, 4), 0xB293u);

    const hs::PropertyBag bag = hs::PropertyBag::FromDesignData(design);
    EXPECT_EQ(bag.Keys(), (std::vector<std::string>{"_extentx", "_extenty", "gif", "delayload"}));
    EXPECT_EQ(bag.ReadProperty("_extentx").ToLong(), 12700);
    EXPECT_EQ(bag.ReadProperty("_extenty").ToLong(), 7144);
    // Keys() gives lower-case names, yet mixed case finds them here: lookup ignores case.
    EXPECT_EQ(bag.ReadProperty("DelayLoad").ToLong(), 0);
    const hs::Variant gif = bag.ReadProperty("GIF");
    ASSERT_EQ(gif.Type(), hs::VarType::ByteArray);
    // The array counts from 1, so the comparison below goes through storage() instead of indices;
    // its four-iterator form also requires equal lengths.
    EXPECT_EQ(gif.AsBytes().LBound(), 1);
    const Bytes animation = BuiltInAnimationGif();
    EXPECT_TRUE(std::equal(gif.AsBytes().storage().begin(), gif.AsBytes().storage().end(), animation.begin(),
                           animation.end()));
}

}  // namespace
