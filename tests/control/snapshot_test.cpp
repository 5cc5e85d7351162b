// The AnimatedGIF property: the frame on display, as the control holds it, comes back as a
// GIF picture whose bytes giflib decodes to that frame's own indices, colours and
// transparency, mirrored as the control shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_decode.h"

namespace {

using testgif::Bytes;

constexpr int kScreenW = 80;
constexpr int kScreenH = 60;

// What a frame was built from, and so what its snapshot is compared with. transIndex counts only
// when transparent is set.
struct SourceFrame {
    int left, top, width, height;
    Bytes indices;                        // top row first
    std::vector<std::uint32_t> local;     // empty: the global table
    bool transparent = false;
    std::uint8_t transIndex = 0;
};

// Entry 0 is 0x80FF00 and entry 1 is 0x8AF40C. For the 16 entries used here the products stay
// within 24 bits, so the top byte remains zero.
std::vector<std::uint32_t> LocalPalette(std::size_t n) {
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = 0x80FF00u ^ static_cast<std::uint32_t>(i * 0x0A0B0Cu);
    return p;
}

std::vector<SourceFrame> Frames() {
    std::vector<SourceFrame> frames;
    // The pattern differs along both axes, with pixel (1,0) holding 1 and pixel (0,1) holding 3,
    // so a wrong flip or swapped axes would show.
    SourceFrame full{0, 0, kScreenW, kScreenH, {}, {}};
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) full.indices.push_back(static_cast<std::uint8_t>((x + 3 * y) % 251));
    frames.push_back(full);

    // Covers what the full frame does not: an offset that the snapshot must drop, a local colour
    // table, a transparent index, and a width of 13 that would reveal row padding left among the
    // indices.
    SourceFrame small{5, 9, 13, 7, {}, LocalPalette(16), true, 7};
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) small.indices.push_back(static_cast<std::uint8_t>((x * y + x) % 16));
    frames.push_back(small);

    // 4800 noise pixels outrun the 4096-entry code table.
    SourceFrame noise{0, 0, kScreenW, kScreenH, {}, {}};
    // The fixed seed gives the same noise on each run, and the cast keeps the low 8 bits of each
    // number.
    std::mt19937 rng(11);
    for (int i = 0; i < kScreenW * kScreenH; ++i) noise.indices.push_back(static_cast<std::uint8_t>(rng()));
    frames.push_back(noise);

    // The other extreme: a single pixel in the last column and row of the screen.
    frames.push_back(SourceFrame{kScreenW - 1, kScreenH - 1, 1, 1, {0}, {}});
    return frames;
}

Bytes BuildGif(const std::vector<SourceFrame>& frames) {
    testgif::GifBuilder b;
    b.Header(kScreenW, kScreenH, testgif::TestPalette(256));
    for (const SourceFrame& f : frames) {
        b.Gce(1, 10, f.transparent, f.transIndex);
        b.Image(f.left, f.top, f.width, f.height, f.indices, f.local);
    }
    return b.Trailer().bytes();
}

// Computes the expected indices apart from the control. Bit 1 of style flips columns and bit 2
// flips rows, so 3 does both. With a width of 13 and style 1, output column 0 reads source column
// 12.
Bytes Mirror(const SourceFrame& f, int style) {
    Bytes out(f.indices.size());
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int sx = style & 1 ? f.width - 1 - x : x;
            const int sy = style & 2 ? f.height - 1 - y : y;
            out[static_cast<std::size_t>(y * f.width + x)] = f.indices[static_cast<std::size_t>(sy * f.width + sx)];
        }
    return out;
}


class SnapshotTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
    // Stops first so that the timer cannot move the frame between steps. Frames count from 1; an n
    // outside the GIF's range would never be reached and the loop would not end.
    void ShowFrame(int n) {
        h.control.Action(ucAction::Stop);
        while (h.control.CurrentFrame() != n) h.control.Action(ucAction::Step);
    }
    testctl::HostedControl h{kScreenW, kScreenH};
};

TEST_P(SnapshotTest, EachFrameComesBackAsItsOwnImage) {
    const int style = GetParam();
    const std::vector<SourceFrame> frames = Frames();
    ASSERT_TRUE(h.Load(BuildGif(frames)));
    h.control.Mirrored(style);
    for (int n = 1; n <= static_cast<int>(frames.size()); ++n) {
        SCOPED_TRACE(n);
        const SourceFrame& f = frames[static_cast<std::size_t>(n - 1)];
        ShowFrame(n);
        // Remembered because reading the property must neither move the current frame nor change
        // the play state.
        const std::int32_t action = h.control.Action();
        const plat::PicturePtr picture = h.control.AnimatedGIF();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->PixelWidth(), f.width);
        EXPECT_EQ(picture->PixelHeight(), f.height);
        EXPECT_EQ(h.control.CurrentFrame(), n);
        EXPECT_EQ(h.control.Action(), action);

        const auto decoded = testgif::GiflibDecodeOneImage(picture->SourceBytes());
        ASSERT_TRUE(decoded) << "giflib refused the snapshot";
        // The snapshot's screen is the frame's own size, not the animation's: the 13 by 7 frame at
        // (5,9) comes back as a 13 by 7 screen with its image at (0,0).
        EXPECT_EQ(decoded->screenWidth, f.width);
        EXPECT_EQ(decoded->screenHeight, f.height);
        EXPECT_EQ(decoded->left, 0);
        EXPECT_EQ(decoded->top, 0);
        // The decoder reports -1 when the stream names no transparent index.
        EXPECT_EQ(decoded->transIndex, f.transparent ? f.transIndex : -1);
        const std::vector<std::uint32_t> table = f.local.empty() ? testgif::TestPalette(256) : f.local;
        // The snapshot carries one global table of 256 entries even for a frame with a local one.
        // The 16 local colours come back first, followed by 240 zeros.
        std::vector<std::uint32_t> padded(256, 0);
        std::copy(table.begin(), table.end(), padded.begin());
        EXPECT_EQ(decoded->globalColours, padded);
        EXPECT_EQ(decoded->indices, Mirror(f, style));
    }
}

INSTANTIATE_TEST_SUITE_P(MirrorStyles, SnapshotTest, ::testing::Values(0, 1, 2, 3));

TEST(Snapshot, NoGifGivesNoPicture) {
    plat::UseVirtualClock();
    testctl::HostedControl h(16, 16);
    EXPECT_EQ(h.control.AnimatedGIF(), nullptr);
}

TEST(Snapshot, OnePixelFrameIsTheSmallestStream) {
    plat::UseVirtualClock();
    testctl::HostedControl h(4, 4);
    testgif::GifBuilder b;
    b.Header(1, 1, testgif::TestPalette(4)).Image(0, 0, 1, 1, {0}).Trailer();
    ASSERT_TRUE(h.Load(b.bytes()));
    const plat::PicturePtr picture = h.control.AnimatedGIF();
    ASSERT_TRUE(picture);
    const std::vector<std::uint8_t>& s = picture->SourceBytes();
    // 6 bytes of signature, 7 of screen descriptor, 768 of colour table and 10 of image descriptor
    // make 791. The last 8 are the code size, a sub-block length of 4, four code bytes, the
    // terminator and the trailer.
    ASSERT_EQ(s.size(), 799u);
    EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + 791, s.end()), (std::vector<std::uint8_t>{8, 4, 0, 1, 4, 4, 0, 59}));
}

// Reading the picture between the two extraction passes must leave the second pass what it
// needs: the remaining frames still arrive intact.
TEST(Snapshot, ReadingBeforeTheDelayedFramesAreBuiltLeavesThemIntact) {
    plat::UseVirtualClock();
    testctl::HostedControl h(kScreenW, kScreenH);
    const std::vector<SourceFrame> frames = Frames();
    ASSERT_TRUE(h.Load(BuildGif(frames), 1));
    // The clock has not moved since the load, so this read falls before the delayed build.
    ASSERT_TRUE(h.control.AnimatedGIF());
    plat::AdvanceVirtualClock(25);  // the delayed build runs
    h.control.Action(ucAction::Stop);
    // Two steps go from frame 1 to frame 3, the noise frame, which only the delayed build
    // supplies. Its random indices would show any damage.
    h.control.Action(ucAction::Step);
    h.control.Action(ucAction::Step);
    ASSERT_EQ(h.control.CurrentFrame(), 3);
    const plat::PicturePtr picture = h.control.AnimatedGIF();
    ASSERT_TRUE(picture);
    const auto decoded = testgif::GiflibDecodeOneImage(picture->SourceBytes());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->indices, frames[2].indices);
}

}  // namespace
