// The picture loader: GIF and BMP bytes to pictures, Render, and refusal of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/picture.h"
#include "tests/platform/test_dib.h"
#include "tests/support/gif_builder.h"

namespace {

using namespace plat;
using testdib::IndexRamp;
using testdib::TestDib;
using testgif::Bytes;
using testgif::GifBuilder;

// Gives width * height indices row by row, each below colours, which must lie between 1 and 256 to
// avoid a zero divisor and to fit a byte. The i / 5 term breaks the plain step of 7: with 16
// colours the values start 0, 7, 14, 5, 12, 4.
std::vector<std::uint8_t> Pattern(int width, int height, int colours) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % static_cast<std::size_t>(colours));
    return p;
}

// Renders the whole picture upright at (x, y) in its own pixel size.
void RenderWhole(const Picture& pic, HDC dc, int x = 0, int y = 0) {
    // The source rectangle is in HIMETRIC units with y pointing up, so an upright picture starts
    // at Height and runs by -Height. A failing ASSERT leaves only this helper, and the calling
    // test goes on.
    ASSERT_TRUE(pic.Render(dc, x, y, pic.PixelWidth(), pic.PixelHeight(), 0, pic.Height(), pic.Width(), -pic.Height()));
}

TEST(GifPicture, SizesInHimetricAndPixelExactRender) {
    const auto palette = testgif::TestPalette(16);
    const auto indices = Pattern(7, 5, 16);
    const Bytes gif = GifBuilder().Header(7, 5, palette).Image(0, 0, 7, 5, indices).Trailer().bytes();
    const PicturePtr pic = LoadPicture(gif);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Type(), PictureType::Gif);
    EXPECT_EQ(pic->PixelWidth(), 7);
    EXPECT_EQ(pic->Width(), 185);   // 7 * 2540 / 96 = 185.2
    EXPECT_EQ(pic->Height(), 132);  // 5 * 2540 / 96 = 132.3
    EXPECT_EQ(pic->SourceBytes(), gif);
    // Larger than the picture, which is drawn at (1, 1), so a lost offset would show both in the
    // comparison and in the corner pixel that must stay 0.
    TestDib canvas(9, 6, 24);
    RenderWhole(*pic, canvas.dc(), 1, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(canvas.Get(1 + x, 1 + y), palette[indices[static_cast<std::size_t>(y * 7 + x)]]);
    EXPECT_EQ(canvas.Get(0, 0), 0u);
}

// The control's frame decoding: a one-frame stream whose table is the index ramp, drawn
// into the 8-bit strip whose table is the ramp, lands as raw indices.
TEST(GifPicture, RampFramesLandAsIndicesInARampStrip) {
    std::vector<std::uint8_t> indices(256);
    // Runs through the index values from 255 down to 0 once each, so one image tests the whole
    // table.
    for (int i = 0; i < 256; ++i) indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    const Bytes gif = GifBuilder().Header(32, 8, IndexRamp()).Image(0, 0, 32, 8, indices).Trailer().bytes();
    const PicturePtr pic = LoadPicture(gif);
    ASSERT_TRUE(pic);
    // The image is 32 wide and drawn at x = 10, so it fills columns 10 to 41. Columns 9 and 42,
    // checked at the end, are its direct neighbours.
    TestDib strip(50, 8, 8, IndexRamp());
    RenderWhole(*pic, strip.dc(), 10, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(strip.Get(10 + i % 32, i / 32), 255u - static_cast<std::uint32_t>(i));
    EXPECT_EQ(strip.Get(9, 0), 0u);
    EXPECT_EQ(strip.Get(42, 0), 0u);
}

// The global table has two colours while the indices go up to 7, so the right colours can come
// only from the local table. The same pixels are expected from rows in plain and in interlaced
// order.
TEST(GifPicture, LocalTableInterlaceAndTransparency) {
    const auto local = testgif::TestPalette(8);
    const int w = 3, h = 10;
    const auto indices = Pattern(w, h, 8);
    // An interlaced image stores rows 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
    std::vector<std::uint8_t> stored;
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}) stored.insert(stored.end(), indices.begin() + row * w, indices.begin() + (row + 1) * w);
    struct Case {
        const char* name;
        bool interlaced, transparent;
    };
    for (const Case c : {Case{"plain", false, false}, Case{"interlaced", true, false}, Case{"transparent", false, true}}) {
        GifBuilder b;
        b.Header(w, h, testgif::TestPalette(2));
        // Marks index 3 as transparent. The block goes before the image because a graphic control
        // extension applies to the image that follows it.
        if (c.transparent) b.Gce(0, 0, true, 3);
        b.Image(0, 0, w, h, c.interlaced ? stored : indices, local);
        Bytes gif = b.Trailer().bytes();
        // The builder wrote the rows as given without marking them interlaced, so the bit is set
        // afterwards. Block 0 is the header and block 1 the image; byte 9 of an image descriptor
        // holds its flags, and 0x40 is the interlace flag.
        if (c.interlaced) gif[b.blockStarts()[1] + 9] |= 0x40;
        const PicturePtr pic = LoadPicture(gif);
        ASSERT_TRUE(pic) << c.name;
        TestDib canvas(w, h, 32);
        // The canvas gets a colour of its own first, so that a transparent pixel can be recognised
        // as one left undrawn.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) canvas.Set(x, y, 0xABCDEF);
        RenderWhole(*pic, canvas.dc());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t index = indices[static_cast<std::size_t>(y * w + x)];
                const std::uint32_t expected = c.transparent && index == 3 ? 0xABCDEF : local[index];
                ASSERT_EQ(canvas.Get(x, y), expected) << c.name << " at " << x << "," << y;
            }
    }
}

// The picture takes the size of the logical screen, 4 x 3, and not of the 2 x 2 image placed at
// (1, 1). Pixels that the image does not cover take background index 2, which is 0x445566 in this
// table.
TEST(GifPicture, SmallImageOnItsLogicalScreenOverTheBackground) {
    const std::vector<std::uint32_t> palette = {0x000000, 0x112233, 0x445566, 0x778899};
    const Bytes gif = GifBuilder().Header(4, 3, palette, "GIF87a", 2).Image(1, 1, 2, 2, {0, 1, 3, 1}).Trailer().bytes();
    const PicturePtr pic = LoadPicture(gif);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->PixelWidth(), 4);
    EXPECT_EQ(pic->PixelHeight(), 3);
    TestDib canvas(4, 3, 24);
    RenderWhole(*pic, canvas.dc());
    const std::uint32_t bg = 0x445566;
    // Row 0 is background, row 1 holds indices 0 and 1 between background pixels, and row 2 holds
    // indices 3 and 1. Index 0 is drawn as black like any other colour.
    EXPECT_EQ(canvas.Pixels(), (std::vector<std::uint32_t>{bg, bg, bg, bg, bg, 0x000000, 0x112233, bg, bg, 0x778899, 0x112233, bg}));
}

TEST(GifPicture, SourceRectangleFlipsAndScales) {
    const std::vector<std::uint32_t> grey = {0x000000, 0x404040, 0x808080, 0xC0C0C0};
    const Bytes gif = GifBuilder().Header(2, 2, grey).Image(0, 0, 2, 2, {0, 1, 2, 3}).Trailer().bytes();
    const PicturePtr pic = LoadPicture(gif);
    ASSERT_TRUE(pic);
    // Source coordinates are HIMETRIC, so the cases use the picture's own size instead of its two
    // pixels.
    const LONG W = pic->Width(), H = pic->Height();
    struct Case {
        const char* name;
        LONG cx, cy, xSrc, ySrc, cxSrc, cySrc;
        std::vector<std::uint32_t> expected;
    };
    // The signs of the source size give the direction of reading. Starting at H with -H reads top
    // to bottom; starting at 0 with H turns the picture upside down; starting at W with -W mirrors
    // it. Doubling repeats each pixel as a 2 x 2 block with no blended greys.
    const Case cases[] = {
        {"upright", 2, 2, 0, H, W, -H, {0x000000, 0x404040, 0x808080, 0xC0C0C0}},
        {"upside down", 2, 2, 0, 0, W, H, {0x808080, 0xC0C0C0, 0x000000, 0x404040}},
        {"left-right", 2, 2, W, H, -W, -H, {0x404040, 0x000000, 0xC0C0C0, 0x808080}},
        {"doubled", 4, 4, 0, H, W, -H,
         {0, 0, 0x404040, 0x404040, 0, 0, 0x404040, 0x404040, 0x808080, 0x808080, 0xC0C0C0, 0xC0C0C0, 0x808080,
          0x808080, 0xC0C0C0, 0xC0C0C0}},
    };
    for (const Case& c : cases) {
        TestDib canvas(c.cx, c.cy, 24);
        ASSERT_TRUE(pic->Render(canvas.dc(), 0, 0, c.cx, c.cy, c.xSrc, c.ySrc, c.cxSrc, c.cySrc));
        EXPECT_EQ(canvas.Pixels(), c.expected) << c.name;
    }
    EXPECT_FALSE(pic->Render(0, 0, 0, 2, 2, 0, H, W, -H)) << "no DC";
}

// A minimal BMP writer: file header, BITMAPINFOHEADER, table, bottom-up padded rows.
Bytes MakeBmp(int width, int height, int bpp, const std::vector<std::uint32_t>& table,
              const std::function<std::uint32_t(int, int)>& pixel) {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128, or 16
    // bytes. At 8 bits the same width takes 8 bytes.
    const int stride = ((width * bpp + 31) & ~31) / 8;
    // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes for each
    // table entry: at 54 without a table and at 74 with five colours.
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(table.size());
    Bytes out(offset + static_cast<std::size_t>(stride * height), 0);
    // Copies through memcpy because offsets such as 2 and 10 are not aligned for a 32-bit write.
    // The bytes land in the order of the host, so the result is a valid BMP only on a
    // little-endian machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); };
    out[0] = 'B', out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    // Planes and depth are 16-bit fields. Writing the low byte is enough because the buffer starts
    // zeroed and the values are small.
    out[26] = 1;
    out[28] = static_cast<std::uint8_t>(bpp);
    // The count of colours used lets an 8-bit file carry fewer than 256 entries; the pixel offset
    // above is computed from the same count.
    put32(46, static_cast<std::uint32_t>(table.size()));
    // A table value 0xRRGGBB stored low byte first becomes blue, green, red, zero, which is the
    // layout of an RGBQUAD.
    for (std::size_t i = 0; i < table.size(); ++i) put32(54 + 4 * i, table[i]);
    for (int y = 0; y < height; ++y) {
        // The top image row is stored last: with a height of 3, y = 0 goes to stored row 2.
        std::uint8_t* row = &out[offset + static_cast<std::size_t>((height - 1 - y) * stride)];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixel(x, y);
            // A depth other than 8 is written as three bytes, blue first, so callers may pass only
            // 8 or 24. The padding bytes keep their zeros.
            if (bpp == 8)
                row[x] = static_cast<std::uint8_t>(v);
            else
                row[3 * x] = static_cast<std::uint8_t>(v), row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8),
                row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
        }
    }
    return out;
}

TEST(BmpPicture, TwentyFourAndEightBitRenderExactly) {
    // Red, green and blue grow by 1, 2 and 3 for each step, so swapped channels would show. The
    // largest step is 24, which takes blue to 72 + 48 = 120, so no channel carries into the next.
    auto colour = [](int x, int y) { return 0x010203u * static_cast<std::uint32_t>(x + 10 * y) + 0x102030u; };
    const std::vector<std::uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    struct Case {
        int bpp;
        Bytes bytes;
        std::function<std::uint32_t(int, int)> expected;
    };
    // Expected values are colours in both cases. The 8-bit file stores the index (x + y) % 5,
    // which stays inside the five entries, and its expectation looks that index up in the same
    // table.
    const Case cases[] = {
        {24, MakeBmp(5, 3, 24, {}, colour), colour},
        {8, MakeBmp(5, 3, 8, table, [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 5); }),
         [&](int x, int y) { return table[static_cast<std::size_t>((x + y) % 5)]; }},
    };
    for (const Case& c : cases) {
        const PicturePtr pic = LoadPicture(c.bytes);
        ASSERT_TRUE(pic) << c.bpp;
        EXPECT_EQ(pic->Type(), PictureType::Bmp);
        EXPECT_EQ(pic->PixelWidth(), 5);
        EXPECT_EQ(pic->PixelHeight(), 3);
        EXPECT_EQ(pic->SourceBytes(), c.bytes);
        TestDib canvas(5, 3, 24);
        RenderWhole(*pic, canvas.dc());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(canvas.Get(x, y), c.expected(x, y)) << c.bpp << " at " << x << "," << y;
    }
}

// RenderGif decodes straight into 8-bit bitmaps where the image lands pixel for pixel, and
// goes through a picture elsewhere; either way the bitmap must end up exactly as Render
// leaves it, and nothing must be drawn for bytes that make no picture.
TEST(RenderGif, DrawsWhatRenderDraws) {
    const int w = 6, h = 9;
    const auto indices = Pattern(w, h, 16);
    std::vector<std::uint8_t> stored;  // interlaced row order
    // With nine rows the passes are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7. The order depends on
    // h, so changing the height means changing this list.
    for (int row : {0, 8, 4, 2, 6, 1, 3, 5, 7}) stored.insert(stored.end(), indices.begin() + row * w, indices.begin() + (row + 1) * w);
    // Without an argument the local table is empty and the image uses the global ramp.
    auto rampGif = [&](const std::vector<std::uint32_t>& local = {}) {
        return GifBuilder().Header(w, h, IndexRamp()).Image(0, 0, w, h, indices, local).Trailer().bytes();
    };
    GifBuilder interlaced;
    interlaced.Header(w, h, IndexRamp()).Image(0, 0, w, h, stored);
    Bytes interlacedGif = interlaced.Trailer().bytes();
    // No control block comes before this image, so it is block 1. The flag goes into the copied
    // bytes.
    interlacedGif[interlaced.blockStarts()[1] + 9] |= 0x40;
    const Bytes transparent = GifBuilder().Header(w, h, IndexRamp()).Gce(0, 0, true, 5).Image(0, 0, w, h, indices).Trailer().bytes();
    // The image sits at (1, 1) on a screen of 8 x 10, so the picture has background pixels that a
    // direct decode of the image alone would not draw.
    const Bytes onScreen = GifBuilder().Header(w + 2, h + 1, IndexRamp()).Image(1, 1, w, h, indices).Trailer().bytes();
    const Bytes coloured = GifBuilder().Header(w, h, testgif::TestPalette(16)).Image(0, 0, w, h, indices).Trailer().bytes();
    std::vector<std::uint32_t> repeated = IndexRamp();
    repeated[9] = repeated[3];  // an index whose colour comes earlier keeps its own index
    // `direct`: whether the image can be decoded straight into the bitmap, which is what a
    // GifDecodeTarget does; elsewhere it reports Unsuitable and leaves the bitmap alone.
    struct Case {
        const char* name;
        Bytes gif;
        int bpp;
        std::vector<std::uint32_t> table;
        int x, y, cx, cy;
        bool direct;
    };
    // Direct decoding needs an 8-bit bitmap, an image that covers its screen, a target of the same
    // size, and room for the whole image. In the partly outside case x = 8 plus 6 columns reaches
    // 14 of 12. The local table of 4 has pattern indices past its end, where the paths must still
    // agree.
    const Case cases[] = {
        {"ramp into a ramp strip", rampGif(), 8, IndexRamp(), 3, 0, w, h, true},
        {"short local table: indices past it", rampGif(IndexRamp()), 8, IndexRamp(), 0, 1, w, h, true},
        {"local table of 4", rampGif({0, 1, 2, 3}), 8, IndexRamp(), 2, 2, w, h, true},
        {"interlaced", interlacedGif, 8, IndexRamp(), 1, 0, w, h, true},
        {"transparent index left undrawn", transparent, 8, IndexRamp(), 0, 0, w, h, true},
        {"table with a repeated colour", rampGif(), 8, repeated, 0, 0, w, h, true},
        {"colours to the nearest entry", coloured, 8, IndexRamp(), 1, 1, w, h, true},
        {"image smaller than its screen", onScreen, 8, IndexRamp(), 0, 0, w + 2, h + 1, false},
        {"partly outside the bitmap", rampGif(), 8, IndexRamp(), 8, 4, w, h, false},
        {"stretched", rampGif(), 8, IndexRamp(), 0, 0, 2 * w, h + 3, false},
        {"32-bit bitmap", coloured, 32, {}, 1, 2, w, h, false},
    };
    for (const Case& c : cases) {
        // Three equal bitmaps take the same image by three routes: RenderGif, a loaded picture and
        // a decode target. The picture's result is the reference for the other two.
        TestDib direct(12, 12, c.bpp, c.table), viaPicture(12, 12, c.bpp, c.table), viaTarget(12, 12, c.bpp, c.table);
        // The fill runs from 200 to 222, above the pattern's indices 0 to 15, so in the 8-bit
        // cases a pixel left undrawn stands out from one drawn with a pattern index.
        for (TestDib* dib : {&direct, &viaPicture, &viaTarget})
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) dib->Set(x, y, static_cast<std::uint32_t>(200 + x + y));
        // Kept to prove that an Unsuitable result really left the bitmap alone.
        const std::vector<std::uint32_t> untouched = viaTarget.Pixels();
        const PicturePtr pic = LoadPicture(c.gif);
        ASSERT_TRUE(pic) << c.name;
        ASSERT_TRUE(pic->Render(viaPicture.dc(), c.x, c.y, c.cx, c.cy, 0, pic->Height(), pic->Width(), -pic->Height()));
        EXPECT_TRUE(RenderGif(c.gif, direct.dc(), c.x, c.y, c.cx, c.cy)) << c.name;
        EXPECT_EQ(direct.Pixels(), viaPicture.Pixels()) << c.name;

        const GifDecodeTarget target(viaTarget.dc());
        const auto result = target.Decode(c.gif, c.x, c.y, c.cx, c.cy);
        // Unsuitable means that the bytes may be fine but this route cannot draw them, so a caller
        // can go through a picture instead.
        EXPECT_EQ(result, c.direct ? GifDecodeTarget::Result::Done : GifDecodeTarget::Result::Unsuitable) << c.name;
        EXPECT_EQ(viaTarget.Pixels(), c.direct ? viaPicture.Pixels() : untouched) << c.name;
    }

    const Bytes good = rampGif();
    Bytes wrongSignature = good;
    wrongSignature[4] = '8';  // "GIF88a"
    const Bytes noImage = GifBuilder().Header(w, h, IndexRamp()).Comment("x").Trailer().bytes();
    // The third stream is cut after the 13-byte header, the 768-byte table of 256 colours and the
    // 10-byte image descriptor, so it ends before the image data starts.
    for (const Bytes& bad : {wrongSignature, noImage, Bytes(good.begin(), good.begin() + 13 + 768 + 10)}) {
        TestDib strip(12, 12, 8, IndexRamp());
        EXPECT_FALSE(RenderGif(bad, strip.dc(), 0, 0, w, h));
        // Bytes that make no picture are reported as Failed and not as Unsuitable, since another
        // route would not help them.
        EXPECT_EQ(GifDecodeTarget(strip.dc()).Decode(bad, 0, 0, w, h), GifDecodeTarget::Result::Failed);
        EXPECT_EQ(strip.Pixels(), std::vector<std::uint32_t>(144, 0u));
    }
    TestDib strip(12, 12, 8, IndexRamp());
    EXPECT_FALSE(RenderGif(good, 0, 0, 0, w, h)) << "no DC";
    EXPECT_FALSE(GifDecodeTarget(0).Valid());
    EXPECT_FALSE(GifDecodeTarget(strip.bitmap()).Valid()) << "a bitmap is no DC";
}

// A target decodes against the colour table its bitmap had when the target was made, on any
// thread, while the thread that owns the bitmap loads other colours into it and goes on using
// the handle table: the control draws frame 1 with its own colours while later frames decode.
TEST(GifDecodeTarget, DecodesAgainstTheTableItWasMadeWith) {
    const int w = 6, h = 9;
    const Bytes gif = GifBuilder().Header(w, h, IndexRamp()).Image(0, 0, w, h, Pattern(w, h, 16)).Trailer().bytes();
    // The reference is drawn while the ramp is still loaded, at the same position and size as the
    // decodes below.
    TestDib expected(12, 12, 8, IndexRamp());
    ASSERT_TRUE(RenderGif(gif, expected.dc(), 3, 2, w, h));
    // A table unlike the ramp, with blue falling from 255 to 0. A decode that searched this table
    // would choose other indices than those in expected.
    RGBQUAD reversed[256];
    for (int i = 0; i < 256; ++i) reversed[i] = RGBQUAD{static_cast<BYTE>(255 - i), 0, 0, 0};

    // On the owning thread the new table is certainly loaded before the decode starts. On another
    // thread the two overlap in whatever way the scheduler picks, and the result must be the same.
    for (const bool onAnotherThread : {false, true}) {
        SCOPED_TRACE(onAnotherThread ? "on another thread" : "on the owning thread");
        TestDib strip(12, 12, 8, IndexRamp());
        const GifDecodeTarget target(strip.dc());
        // Starts as Failed, so a decode that never stored its result cannot pass.
        GifDecodeTarget::Result result = GifDecodeTarget::Result::Failed;
        if (onAnotherThread) {
            // The lambda holds references to the target, the bytes and the result, so these must
            // stay alive and the result must not be read until the join.
            std::thread decode([&] { result = target.Decode(gif, 3, 2, w, h); });
            ASSERT_EQ(SetDIBColorTable(strip.dc(), 0, 256, reversed), 256u);
            TestDib other(40, 40, 8, IndexRamp());  // the handle table changes meanwhile
            // The join makes the thread's writes to result and to the pixels visible here; reading
            // them earlier would be a data race.
            decode.join();
        } else {
            ASSERT_EQ(SetDIBColorTable(strip.dc(), 0, 256, reversed), 256u);
            result = target.Decode(gif, 3, 2, w, h);
        }
        EXPECT_EQ(result, GifDecodeTarget::Result::Done);
        EXPECT_EQ(strip.Pixels(), expected.Pixels()) << "indices went through the table loaded later";
    }
}

// Images decoded by several threads at once into their own columns of one strip land as
// one-by-one RenderGif calls put them, the damaged ones included.
TEST(GifDecodeTarget, ThreadsDecodingSideBySideLandAsOneByOne) {
    // Each image gets its own 40 columns of a strip 640 pixels wide, so the workers share the
    // bitmap but never a pixel column.
    const int w = 40, h = 30, images = 16, threads = 4;
    std::vector<Bytes> gifs;
    for (int i = 0; i < images; ++i) {
        std::vector<std::uint8_t> indices = Pattern(w, h, 256);
        // Shifts the pattern by 17 for each image, wrapping at 256, so an image decoded into the
        // wrong column would be noticed.
        for (auto& v : indices) v = static_cast<std::uint8_t>(v + i * 17);
        gifs.push_back(GifBuilder().Header(w, h, IndexRamp()).Image(0, 0, w, h, indices).Trailer().bytes());
        // Hits images 3, 8 and 13, so damaged streams are decoded alongside good ones.
        if (i % 5 == 3) gifs.back().resize(gifs.back().size() / 2);  // damaged halfway through its data
    }
    TestDib together(w * images, h, 8, IndexRamp()), oneByOne(w * images, h, 8, IndexRamp());
    // Sized before the workers start. Each worker then writes only its own elements and the vector
    // never moves, so no lock is needed.
    std::vector<GifDecodeTarget::Result> results(images);
    {
        // The block ends the concurrent part: the jthreads join when workers is destroyed, which
        // comes before target goes away and before the results are read.
        const GifDecodeTarget target(together.dc());
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Thread t takes images t, t + 4, t + 8 and so on; thread 1 gets 1, 5, 9 and 13.
                // No image is decoded twice.
                for (int i = t; i < images; i += threads) results[i] = target.Decode(gifs[i], i * w, 0, w, h);
            });
    }
    for (int i = 0; i < images; ++i) {
        const bool whole = i % 5 != 3;
        EXPECT_EQ(RenderGif(gifs[i], oneByOne.dc(), i * w, 0, w, h) != 0, whole) << i;
        EXPECT_EQ(results[i], whole ? GifDecodeTarget::Result::Done : GifDecodeTarget::Result::Failed) << i;
    }
    // Covers the damaged columns too: whatever a failed decode leaves there must not depend on the
    // route or on the threads.
    EXPECT_EQ(together.Pixels(), oneByOne.Pixels());
}

// A stream in pieces decodes as the same bytes in one piece, wherever the cuts fall (inside
// the head, a sub-block or the trailer, with an empty piece between), and a stream whose
// pieces end early fails as the same truncated bytes do.
TEST(GifDecodeTarget, AStreamInPiecesDecodesAsTheWholeStream) {
    const int w = 7, h = 5;
    // A transparent index puts a control block ahead of the image, so the cuts also fall inside an
    // extension.
    const Bytes gif =
        GifBuilder().Header(w, h, IndexRamp()).Gce(0, 0, true, 4).Image(0, 0, w, h, Pattern(w, h, 256)).Trailer().bytes();
    TestDib whole(w, h, 8, IndexRamp());
    ASSERT_EQ(GifDecodeTarget(whole.dc()).Decode(gif, 0, 0, w, h), GifDecodeTarget::Result::Done);
    const std::span<const std::uint8_t> bytes(gif);
    for (std::size_t cut = 6; cut < gif.size(); ++cut) {  // the signature is looked for in the first piece
        // Ending at cut + 3 gives a stream that stops early; ending at the full size gives a
        // complete one. Near the end of the data both come to the same length and the check simply
        // runs twice.
        for (const std::size_t end : {std::min(cut + 3, gif.size()), gif.size()}) {
            // The middle piece is empty and must not be taken for the end of the stream. The last
            // piece has at least one byte, because cut stays below the size.
            const std::span<const std::uint8_t> pieces[] = {bytes.first(cut), bytes.subspan(cut, 0),
                                                            bytes.subspan(cut, end - cut)};
            TestDib strip(w, h, 8, IndexRamp()), truncated(w, h, 8, IndexRamp());
            const auto result = GifDecodeTarget(strip.dc()).Decode(pieces, 0, 0, w, h);
            // The reference is the same prefix in one piece, so the test need not know which
            // lengths succeed; only the agreement counts.
            const auto expected = GifDecodeTarget(truncated.dc()).Decode(bytes.first(end), 0, 0, w, h);
            ASSERT_EQ(result, expected) << "cut at " << cut << ", ending at " << end;
            // Compared after failures as well: a broken stream must leave the same pixels whether
            // or not it was split.
            ASSERT_EQ(strip.Pixels(), truncated.Pixels()) << "cut at " << cut << ", ending at " << end;
        }
    }
    // A direct comparison with the full image, this time with two pieces and no empty one. The
    // first 40 bytes end inside the colour table.
    TestDib inTwo(w, h, 8, IndexRamp());
    const std::span<const std::uint8_t> twoPieces[] = {bytes.first(40), bytes.subspan(40)};
    EXPECT_EQ(GifDecodeTarget(inTwo.dc()).Decode(twoPieces, 0, 0, w, h), GifDecodeTarget::Result::Done);
    EXPECT_EQ(inTwo.Pixels(), whole.Pixels());
}

TEST(BadPictures, NoPictureNeverACrash) {
    const Bytes gif = GifBuilder().Header(4, 4, testgif::TestPalette(4)).Image(0, 0, 4, 4, Pattern(4, 4, 4)).Trailer().bytes();
    const Bytes bmp = MakeBmp(4, 4, 24, {}, [](int x, int y) { return static_cast<std::uint32_t>(x * y); });
    // Every cut that loses image data fails; only the trailer may be missing.
    for (std::size_t n = 0; n + 1 < gif.size(); ++n)
        EXPECT_FALSE(LoadPicture(std::span(gif).first(n))) << "GIF cut at " << n;
    // Four 24-bit pixels fill 12 bytes with no padding, so the last byte of the file is pixel data
    // and no shorter length can be accepted.
    for (std::size_t n = 0; n < bmp.size(); ++n)
        EXPECT_FALSE(LoadPicture(std::span(bmp).first(n))) << "BMP cut at " << n;

    // 65535 x 65535 is 4,294,836,225 pixels, more than a signed 32-bit int can hold, and the
    // stream brings no data for them.
    Bytes huge = GifBuilder().Header(65535, 65535, testgif::TestPalette(2)).Image(0, 0, 65535, 65535, {}).Trailer().bytes();
    // At (2, 2) a 4 x 4 image reaches column and row 5 of a screen that ends at 3.
    Bytes outside = GifBuilder().Header(4, 4, testgif::TestPalette(2)).Image(2, 2, 4, 4, Pattern(4, 4, 2)).Trailer().bytes();
    Bytes noImage = GifBuilder().Header(4, 4, testgif::TestPalette(2)).Comment("x").Trailer().bytes();
    Bytes bigBmp = bmp;
    // Written over the width and height fields at offsets 18 and 22. 100000 squared is 10^10
    // pixels, which overflows 32 bits and is far more than the 48 bytes of pixel data present.
    const std::uint32_t side = 100000;
    std::memcpy(&bigBmp[18], &side, 4);
    std::memcpy(&bigBmp[22], &side, 4);
    Bytes rle = bmp;
    // Offset 30 is the low byte of the compression field, 16 bytes into the info header; the rest
    // of the file stays as it was.
    rle[30] = 1;
    Bytes garbage(300);
    // The first byte is 7, so neither the GIF nor the BMP signature matches.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
    Bytes garbageAfterHeader = gif;
    // Keeps the 13-byte header and the 12 bytes of four colours and overwrites the rest. The first
    // new byte is 25 * 77 = 1925, or 0x85 in a byte, which starts no GIF block.
    for (std::size_t i = 13 + 12; i < garbageAfterHeader.size(); ++i) garbageAfterHeader[i] = static_cast<std::uint8_t>(i * 77);
    const std::pair<const char*, Bytes> cases[] = {
        {"absurd size", huge},  {"image outside the screen", outside}, {"no image", noImage},
        {"huge BMP", bigBmp},   {"compressed BMP", rle},               {"garbage", garbage},
        {"garbage after the header", garbageAfterHeader}, {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(LoadPicture(bytes)) << name;
}

// Random damage to good streams: whatever loads must be a sane picture that renders.
TEST(BadPictures, MutatedStreamsLoadSanelyOrNotAtAll) {
    std::vector<std::uint8_t> indices = Pattern(9, 7, 16);
    GifBuilder interlaced;
    // The rows are in plain order although the interlace flag is set below. That does not matter,
    // because this test compares no pixels.
    interlaced.Header(9, 7, testgif::TestPalette(16)).Gce(0, 0, true, 2).Image(0, 0, 9, 7, indices).Trailer();
    Bytes interlacedBytes = interlaced.bytes();
    // The control block is block 1 here, which makes the image block 2.
    interlacedBytes[interlaced.blockStarts()[2] + 9] |= 0x40;
    const Bytes seeds[] = {
        interlacedBytes,
        MakeBmp(5, 3, 8, testgif::TestPalette(16), [](int x, int y) { return static_cast<std::uint32_t>(x + y); }),
    };
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The callers shift the
    // result down because the low bits of such a generator repeat after short periods.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    TestDib target(12, 12, 24);
    for (const Bytes& seed : seeds)
        for (int round = 0; round < 3000; ++round) {
            Bytes bytes = seed;
            // The top two bits give 0 to 3, so each round makes 1 to 4 edits. In the assignment
            // the right side is evaluated first, so the new byte is drawn before its position;
            // swapping the two would change the sequence.
            for (int edits = 1 + static_cast<int>(next() >> 30); edits > 0; --edits)
                bytes[(next() >> 8) % bytes.size()] = static_cast<std::uint8_t>(next() >> 24);
            const PicturePtr pic = LoadPicture(bytes);
            // Refusing damaged bytes is a good outcome; only pictures that load have to meet the
            // checks below.
            if (!pic) continue;
            ASSERT_GT(pic->PixelWidth(), 0);
            // The limit is 67,108,864 pixels. The product is taken in 64 bits because two GIF
            // sides of up to 65535 would overflow an int, and the check could then pass by
            // accident.
            ASSERT_LE(std::int64_t{pic->PixelWidth()} * pic->PixelHeight(), std::int64_t{64} << 20);
            // Scaling to 12 x 12 reads from across the whole picture, whatever its size. The
            // target is reused between rounds, as its contents are not checked.
            ASSERT_TRUE(pic->Render(target.dc(), 0, 0, 12, 12, 0, pic->Height(), pic->Width(), -pic->Height()));
        }
}

}  // namespace
