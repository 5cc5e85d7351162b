// Damaged and extreme streams: each loads exactly the frames the parse reaches, or fails
// cleanly, within bounded memory, leaving no handle behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"
#include "tests/support/resource_counts.h"

namespace {

using testgif::Bytes;
using testgif::GifBuilder;
using testgif::TestPalette;
using testres::CountPlatform;

// No load may hold more than this at its peak, however large the frames it declares.
constexpr std::size_t kPeakBudget = std::size_t{512} << 20;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Header4x4() { return GifBuilder().Header(4, 4, TestPalette(4)).bytes(); }

// An image descriptor at (left, top) of width x height with no local table.
Bytes Descriptor(int left, int top, int width, int height, std::uint8_t packed = 0) {
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    return {0x2C, lo(left), hi(left), lo(top), hi(top), lo(width), hi(width), lo(height), hi(height), packed};
}

// Compressed data for a 4 x 4 image of index 1, as code size, sub-blocks and terminator.
Bytes Data4x4() { return testgif::LiteralLzw(std::vector<std::uint8_t>(16, 1), 2); }
Bytes Image4x4() { return Concat({Descriptor(0, 0, 4, 4), Data4x4()}); }

class DamagedGif : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
};

// Every prefix of a small stream: an image counts once its code size byte was read, even
// when its data is cut off; the load then plays what it has.
TEST_F(DamagedGif, EveryTruncationLoadsTheImagesItReaches) {
    GifBuilder b;
    b.Header(6, 4, TestPalette(4)).Netscape(2).Comment("cut here");
    b.Gce(0, 3).SolidImage(0, 0, 6, 4, 1);
    b.Gce(1, 3, true, 1).SolidImage(1, 1, 3, 2, 5, TestPalette(8));
    b.SolidImage(0, 0, 2, 2, 3);
    b.Gce(2, 3).SolidImage(2, 0, 4, 4, 0, TestPalette(2));
    b.Trailer();
    const Bytes& gif = b.bytes();
    const auto& dataStarts = b.imageDataStarts();

    testctl::HostedControl hosted(24, 16);
    const auto platformEmpty = CountPlatform();
    for (std::size_t cut = 1; cut <= gif.size(); ++cut) {
        SCOPED_TRACE("first " + std::to_string(cut) + " of " + std::to_string(gif.size()) + " bytes");
        const auto expected = static_cast<std::int32_t>(
            std::count_if(dataStarts.begin(), dataStarts.end(), [&](std::size_t start) { return start < cut; }));
        EXPECT_EQ(hosted.Load(Bytes(gif.begin(), gif.begin() + static_cast<long>(cut))), expected > 0);
        EXPECT_EQ(hosted.control.FrameCount(), expected);
        plat::AdvanceVirtualClock(200);
        if (expected == 0) {
            EXPECT_EQ(CountPlatform(), platformEmpty);
        }
    }
}

struct DamagedCase {
    std::string name;
    Bytes gif;
    std::int32_t frames;  // 0: the load fails
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedStreams : public testctl::OnVirtualClock<DamagedCase> {};

TEST_P(DamagedStreams, LoadWhatTheParseReaches) {
    const DamagedCase& c = GetParam();
    const auto platformBefore = CountPlatform();
    const std::size_t peakBefore = testres::PeakResidentBytes();
    {
        testctl::HostedControl hosted(24, 16);
        EXPECT_EQ(hosted.Load(c.gif), c.frames > 0);
        EXPECT_EQ(hosted.control.FrameCount(), c.frames);
        // One full pass, every frame painted.
        plat::AdvanceVirtualClock(std::int64_t{50} * (c.frames + 1));
    }
    EXPECT_EQ(CountPlatform(), platformBefore);
    EXPECT_LT(testres::PeakResidentBytes(), peakBefore + kPeakBudget);
}

// Sub-block lengths that do not match the bytes behind them.
std::vector<DamagedCase> LyingLengths() {
    const Bytes data = Data4x4();
    const Bytes payload(data.begin() + 2, data.end() - 1);  // the data bytes of its one sub-block
    const Bytes swallowed = Image4x4();
    return {
        // The parse runs past the end and the frame still counts; extraction reads no further.
        {"DataLongerThanTheStream", Concat({Header4x4(), Descriptor(0, 0, 4, 4), {2, 0xFF}, payload}), 1},
        // Ends after one byte; what follows is no block, so the stream ends there.
        {"DataEndsEarly", Concat({Header4x4(), Descriptor(0, 0, 4, 4), {2, 1, payload[0], 0, 0x55}, swallowed}), 1},
        // One length covers the rest of its data, its terminator and the whole next image.
        {"LengthSwallowsTheNextImage",
         Concat({Header4x4(), Descriptor(0, 0, 4, 4),
                 {2, static_cast<std::uint8_t>(payload.size() + 1 + swallowed.size())}, payload, {0}, swallowed,
                 {0x3B}}),
         1},
        {"CommentRunsPastTheEnd", Concat({Header4x4(), Image4x4(), {0x21, 0xFE, 0xF0, 'a', 'b', 'c'}, Image4x4()}), 1},
        // A local table of 256 colours announced with 20 bytes left: that image does not count.
        {"LocalTableLongerThanTheStream",
         Concat({Header4x4(), Image4x4(), Descriptor(0, 0, 4, 4, 0x87), Bytes(20, 7)}), 1},
        // The graphic control block's own size is not trusted: its fields sit at fixed places.
        {"ControlBlockSizeLies", Concat({Header4x4(), {0x21, 0xF9, 0x40, 0x04, 3, 0, 0, 0}, Image4x4(), {0x3B}}), 1},
        {"ZeroSizedImage", Concat({Header4x4(), Descriptor(0, 0, 0, 0), Data4x4(), {0x3B}}), 0},
        // No pixels to save for restoring afterwards; the animation around it plays on.
        {"ZeroWidthImageRestoringThePrevious",
         Concat({Header4x4(), {0x21, 0xF9, 4, 0x04, 2, 0, 0, 0}, Image4x4(), {0x21, 0xF9, 4, 0x0C, 2, 0, 0, 0},
                 Descriptor(0, 0, 0, 4), Data4x4(), Image4x4(), {0x3B}}),
         3},
    };
}

INSTANTIATE_TEST_SUITE_P(LyingLengths, DamagedStreams, ::testing::ValuesIn(LyingLengths()),
                         [](const auto& info) { return info.param.name; });

// Frames at the format's limits: the surfaces they would need are refused before any
// memory is taken for them.
std::vector<DamagedCase> HugeFrames() {
    const Bytes tinyData = {2, 2, 0x4C, 0x01, 0};
    const auto frame = [&](int left, int top, int width, int height) {
        return Concat({Descriptor(left, top, width, height), tinyData});
    };
    const Bytes head = GifBuilder().Header(1, 1, TestPalette(2)).bytes();
    return {
        {"One65535x65535Frame", Concat({head, frame(0, 0, 65535, 65535), {0x3B}}), 0},
        {"Two65535x65535Frames", Concat({head, frame(0, 0, 65535, 65535), frame(0, 0, 65535, 65535), {0x3B}}), 0},
        {"FramesOneRowHigh", Concat({head, frame(0, 0, 65535, 1), frame(0, 0, 65535, 1), {0x3B}}), 2},
        // One pixel far out: no canvas is needed for a single frame.
        {"OnePixelAtTheFarCorner", Concat({head, frame(65535, 65535, 1, 1), {0x3B}}), 1},
        // Two of them need a canvas of 65536 x 65536.
        {"TwoPixelsAtTheFarCorner", Concat({head, frame(65535, 65535, 1, 1), frame(65535, 65535, 1, 1), {0x3B}}), 0},
    };
}

INSTANTIATE_TEST_SUITE_P(HugeFrames, DamagedStreams, ::testing::ValuesIn(HugeFrames()),
                         [](const auto& info) { return info.param.name; });

Bytes TinyFrames(int count) {
    GifBuilder b;
    b.Header(3, 2, TestPalette(4)).Netscape(0);
    for (int i = 0; i < count; ++i)
        b.Gce(i % 3, 1, i % 2 == 1, 0).SolidImage(i % 3, i % 2, 1, 1, static_cast<std::uint8_t>(i % 4));
    return b.Trailer().bytes();
}

// Thousands of frames load and play a whole pass, one FrameChanged each; more frames than
// the frame table can index end the parse at its limit.
TEST_F(DamagedGif, ThousandsOfTinyFramesPlayAWholePass) {
    const struct {
        int framesInStream;
        std::int32_t framesLoaded;
    } rows[] = {{5000, 5000}, {40000, 32764}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.framesInStream) + " frames in the stream");
        const auto platformBefore = CountPlatform();
        {
            testctl::HostedControl hosted(24, 16);
            hosted.control.SteppedDelay(10);
            ASSERT_TRUE(hosted.Load(TinyFrames(row.framesInStream)));
            ASSERT_EQ(hosted.control.FrameCount(), row.framesLoaded);
            int changes = 0;
            std::int32_t last = 0;
            hosted.host.onEvent = [&](int index, std::span<hs::Variant> args) {
                if (index != evFrameChanged) return;
                ++changes;
                last = args[0].ToLong();
            };
            plat::AdvanceVirtualClock(std::int64_t{10} * row.framesLoaded);
            EXPECT_EQ(changes, row.framesLoaded);
            EXPECT_EQ(last, row.framesLoaded);
            EXPECT_EQ(hosted.control.CurrentFrame(), 1);
        }
        EXPECT_EQ(CountPlatform(), platformBefore);
    }
}

}  // namespace
