// How `anigif saver` tells a GIF that loads from one that does not, without loading it: the
// verdict must be the one a live control's load gives, for every kind of file, and reaching
// it must decode nothing and make no graphics object.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "control/prepared_picture.h"
#include "host_services/forms/control_host.h"
#include "platform/gdi.h"
#include "platform/picture.h"
#include "tests/support/gif_builder.h"

namespace {

using testgif::Bytes;
using testgif::GifBuilder;

const std::vector<std::uint32_t> kTable{0xC00000, 0x0000C0};

// The saver's one question, asked of bytes read beforehand.
bool WillPlay(const Bytes& bytes) { return PlayRefusal(PreparedPicture::FromBytes(bytes)).empty(); }

// What the saver used to ask: a load into a live control of its own, every frame built.
bool LiveControlLoads(const Bytes& bytes) {
    if (bytes.empty()) return false;
    ucAniGIF control;
    hs::ControlHost site(control, 1, 1);
    site.Create();
    control.DelayAnimation(ucDelayAnimation::BuildAtOnce);
    const bool loaded = control.LoadAnimatedGIF_Array(hs::ByteArray::FromVector(Bytes(bytes), 1));
    site.Destroy();
    return loaded;
}

Bytes TwoFrames() {
    GifBuilder g;
    g.Header(4, 4, kTable).Netscape(0);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 0);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 1);
    g.Trailer();
    return g.bytes();
}

// A code size beyond the format's 8 bits: the picture loader gives up on the image at once,
// while the parse only skips its sub-blocks.
Bytes WithFrameDamaged(std::size_t frame) {
    GifBuilder g;
    g.Header(4, 4, kTable).Netscape(0);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 0);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 1);
    g.Trailer();
    Bytes bytes = g.bytes();
    bytes[g.imageDataStarts()[frame]] = 12;
    return bytes;
}

// The stream up to `bytes` after the start of a frame's data (its code size byte); a
// negative count cuts inside the frame's descriptor.
Bytes CutInsideFrame(std::size_t frame, std::ptrdiff_t bytes) {
    GifBuilder g;
    g.Header(4, 4, kTable);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 0);
    g.Gce(1, 10).SolidImage(0, 0, 4, 4, 1);
    g.Trailer();
    const Bytes& whole = g.bytes();
    return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(g.imageDataStarts()[frame]) + bytes);
}

// Frames whose data holds no pixel: the parse takes them whole, the loads draw them black.
Bytes EmptyFrames(int count, int widthPx, int heightPx, int disposal) {
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    GifBuilder g;
    g.Header(widthPx, heightPx, kTable);
    for (int i = 0; i < count; ++i) {
        // Descriptor at 0,0 with no local table, then a code size and the data's terminator.
        g.Gce(disposal, 10).Raw({0x2C, 0, 0, 0, 0, lo(widthPx), hi(widthPx), lo(heightPx), hi(heightPx), 0, 2, 0});
    }
    g.Trailer();
    return g.bytes();
}

// Two one-pixel frames at opposite corners of a logical screen of widthPx x heightPx: a
// strip of two pixels, a canvas of the whole screen.
Bytes FarApartFrames(int widthPx, int heightPx) {
    GifBuilder g;
    g.Header(2, 2, kTable);
    g.Gce(1, 10).SolidImage(0, 0, 1, 1, 0);
    g.Gce(1, 10).SolidImage(widthPx - 1, heightPx - 1, 1, 1, 1);
    g.Trailer();
    return g.bytes();
}

struct CheckCase {
    const char* name;
    std::function<Bytes()> make;
    bool loads;
    bool firstFrameDecodes;  // what the picture loader makes of frame 1 alone
};

class GifCheck : public ::testing::TestWithParam<CheckCase> {};

// The check and a live load agree; and whether the first frame decodes is no guide to
// either: a load draws a frame it cannot decode black, and refuses frames that fit no
// surface however well they decode.
TEST_P(GifCheck, AgreesWithALiveLoad) {
    const CheckCase& c = GetParam();
    const Bytes bytes = c.make();
    EXPECT_EQ(WillPlay(bytes), c.loads);
    EXPECT_EQ(LiveControlLoads(bytes), c.loads);
    EXPECT_EQ(plat::LoadPicture(bytes) != nullptr, c.firstFrameDecodes);
}

// The surface limit is 2^28 bytes: a strip of 8-bit rows 131070 pixels wide (rows padded to
// 131072 bytes) holds 2048 of them; a canvas of 24-bit rows 16384 pixels wide, 5461.
INSTANTIATE_TEST_SUITE_P(
    Files, GifCheck,
    ::testing::Values(
        CheckCase{"OneFrame",
                  [] {
                      GifBuilder g;
                      g.Header(4, 4, kTable).SolidImage(0, 0, 4, 4, 1).Trailer();
                      return g.bytes();
                  },
                  true, true},
        CheckCase{"TwoFrames", TwoFrames, true, true},
        CheckCase{"Empty", [] { return Bytes{}; }, false, false},
        CheckCase{"NotAGif", [] { return Bytes{'G', 'I', 'F', ' ', 'n', 'o', 't', 'e', 's'}; }, false, false},
        CheckCase{"HeaderOnly",
                  [] {
                      const Bytes whole = TwoFrames();
                      return Bytes(whole.begin(), whole.begin() + 13);
                  },
                  false, false},
        // A frame whose descriptor is whole counts, however little of its data follows.
        CheckCase{"CutInsideTheFirstDescriptor", [] { return CutInsideFrame(0, -3); }, false, false},
        CheckCase{"CutInsideTheFirstFramesData", [] { return CutInsideFrame(0, 3); }, true, false},
        CheckCase{"CutInsideALaterFramesData", [] { return CutInsideFrame(1, 3); }, true, true},
        CheckCase{"LaterFrameDamaged", [] { return WithFrameDamaged(1); }, true, true},
        CheckCase{"FirstFrameDamaged", [] { return WithFrameDamaged(0); }, true, false},
        CheckCase{"NoColourTable",
                  [] {
                      GifBuilder g;
                      g.Header(4, 4).SolidImage(0, 0, 4, 4, 0).Trailer();
                      return g.bytes();
                  },
                  false, true},
        CheckCase{"OneFrameOfNoWidth", [] { return EmptyFrames(1, 0, 4, 1); }, false, false},
        CheckCase{"StripAtTheSurfaceLimit", [] { return EmptyFrames(2, 65535, 2048, 2); }, true, false},
        CheckCase{"StripBeyondTheSurfaceLimit", [] { return EmptyFrames(2, 65535, 2049, 2); }, false, false},
        CheckCase{"CanvasAtTheSurfaceLimit", [] { return FarApartFrames(16384, 5461); }, true, true},
        CheckCase{"CanvasBeyondTheSurfaceLimit", [] { return FarApartFrames(16384, 5462); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// How many graphics objects `work` makes, whether it deletes them or not: handles are
// handed out in turn and never reused.
std::uint32_t HandlesMadeBy(const std::function<void()>& work) {
    const plat::HDC before = plat::CreateCompatibleDC(0);
    work();
    const plat::HDC after = plat::CreateCompatibleDC(0);
    plat::DeleteDC(before);
    plat::DeleteDC(after);
    return after - before - 1;
}

TEST(GifCheckCost, DecodesNothingWhereALoadDecodesEveryFrame) {
    const Bytes gif = TwoFrames();
    EXPECT_GT(HandlesMadeBy([&] { EXPECT_TRUE(LiveControlLoads(gif)); }), 0u) << "a load makes its surfaces";
    EXPECT_EQ(HandlesMadeBy([&] { EXPECT_TRUE(WillPlay(gif)); }), 0u);
}

}  // namespace
