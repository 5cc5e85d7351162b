// Loading and clearing, over and over, must give back every platform handle, timer,
// callback entry and heap byte the loads took, whatever shape the GIF has and whether the
// load worked; and Terminate must release whatever a load left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
using testres::HeapBytesInUse;

constexpr int kCycles = 1000;
// Bytes the heap may differ by between the early and the last cycles: allocator
// bookkeeping, not a leak (a leak of one small block per cycle is larger).
constexpr std::size_t kHeapTolerance = 16 * 1024;

struct Shape {
    std::string name;
    std::function<Bytes()> gif;
    bool loads;
    std::int32_t delayAnimation = 0;
    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
};

Bytes OneFrame() {
    return GifBuilder().Header(8, 6, TestPalette(4)).SolidImage(0, 0, 8, 6, 1).Trailer().bytes();
}

// Opaque frames that keep what they cover: a canvas, no mask.
Bytes ManyFramesNoMask() {
    GifBuilder b;
    b.Header(12, 8, TestPalette(16)).Netscape(0);
    for (int i = 0; i < 12; ++i) b.Gce(1, 5).SolidImage(i % 4, i % 3, 6, 4, static_cast<std::uint8_t>(i));
    return b.Trailer().bytes();
}

// Transparency, local tables and every disposal: a canvas with a mask.
Bytes CanvasWithMask() {
    GifBuilder b;
    b.Header(10, 10, TestPalette(8));
    b.Gce(0, 4, true, 0).SolidImage(0, 0, 10, 10, 0);
    b.Gce(2, 4, true, 3).SolidImage(2, 2, 5, 5, 2, TestPalette(32));
    b.Gce(3, 4).SolidImage(1, 4, 6, 3, 5);
    b.Gce(1, 4, true, 1).SolidImage(0, 0, 4, 4, 6, TestPalette(4));
    return b.Trailer().bytes();
}

// Every frame restored to the background: no canvas at all.
Bytes AllRestoreBackground() {
    GifBuilder b;
    b.Header(6, 6, TestPalette(4));
    for (int i = 0; i < 5; ++i) b.Gce(2, 3).SolidImage(i, 0, 1, 6, static_cast<std::uint8_t>(i % 4));
    return b.Trailer().bytes();
}

// Frames whose data no decoder accepts: they load as index 0.
Bytes UndecodableFrames() {
    GifBuilder b;
    b.Header(4, 4, TestPalette(4));
    for (int i = 0; i < 3; ++i) b.Gce(0, 2).Raw({0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 3, 0xFF, 0xFF, 0xFF, 0});
    return b.Trailer().bytes();
}

Bytes NotAGif() { return Bytes{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}; }

// An image with no colour table to use: the whole stream is refused.
Bytes NoColourTable() { return GifBuilder().Header(4, 4).SolidImage(0, 0, 4, 4, 0).Trailer().bytes(); }

// Two frames too large for any strip: extraction refuses them after the parse succeeded.
Bytes FramesTooLarge() {
    return GifBuilder()
        .Header(1, 1, TestPalette(2))
        .Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0})
        .Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0})
        .Trailer()
        .bytes();
}

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        {"OneFrame", OneFrame, true},
        {"ManyFramesNoMask", ManyFramesNoMask, true},
        {"CanvasWithMask", CanvasWithMask, true},
        {"AllRestoreBackground", AllRestoreBackground, true},
        {"UndecodableFrames", UndecodableFrames, true},
        // Cleared again before the 20 ms build of frames 2 and later has run.
        {"DelayedBuildCutShort", CanvasWithMask, true, 1},
        {"NotAGif", NotAGif, false},
        {"NoColourTable", NoColourTable, false},
        {"FramesTooLarge", FramesTooLarge, false},
    };
    return shapes;
}

class LoadCycles : public testctl::OnVirtualClock<Shape> {};

// One cycle: load, a few ticks of play (unless the build is to be cut short), then a
// clear by a load that fails. The host's own records are emptied so only the control's
// memory counts.
void LoadPlayClear(testctl::HostedControl& hosted, const Bytes& gif, const Shape& shape) {
    EXPECT_EQ(hosted.Load(gif, shape.delayAnimation), shape.loads);
    if (shape.delayAnimation == 0) plat::AdvanceVirtualClock(150);
    EXPECT_FALSE(hosted.Load(NotAGif()));
    EXPECT_EQ(hosted.control.FrameCount(), 0);
    hosted.host.events = {};
    hosted.host.propertyChanges = {};
}

TEST_P(LoadCycles, GiveBackEverythingTheyTake) {
    const Shape& shape = GetParam();
    const Bytes gif = shape.gif();
    testctl::HostedControl hosted(32, 24);
    const auto platformBefore = CountPlatform();

    // A few cycles first, so that buffers kept for reuse have reached their size.
    for (int i = 0; i < 10; ++i) LoadPlayClear(hosted, gif, shape);
    const std::size_t heapAfterWarmUp = HeapBytesInUse();
    for (int i = 10; i < kCycles; ++i) {
        LoadPlayClear(hosted, gif, shape);
        ASSERT_EQ(CountPlatform(), platformBefore) << "cycle " << i;
    }
    const std::size_t heapAfter = HeapBytesInUse();
    EXPECT_LE(heapAfter, heapAfterWarmUp + kHeapTolerance) << "the heap grew over " << kCycles << " cycles";
}

// Terminate while a GIF is loaded (playing, cut short in its delayed build, or holding a
// colour-table cache) takes the control back to nothing.
TEST_P(LoadCycles, TerminateReleasesEverything) {
    const Shape& shape = GetParam();
    const Bytes gif = shape.gif();
    for (const bool cacheTables : {false, true}) {
        SCOPED_TRACE(cacheTables ? "with a colour-table cache" : "without a cache");
        const auto platformBefore = CountPlatform();
        const std::size_t heapBefore = HeapBytesInUse();
        {
            testctl::HostedControl hosted(32, 24);
            EXPECT_EQ(hosted.Load(gif, shape.delayAnimation), shape.loads);
            if (shape.delayAnimation == 0) plat::AdvanceVirtualClock(150);
            if (cacheTables) {
                EXPECT_TRUE(hosted.control.CacheColorTables());
            }
            hosted.host.Destroy();
            EXPECT_EQ(CountPlatform().timers, 0u);
            EXPECT_EQ(CountPlatform().callbackEntries, platformBefore.callbackEntries);
        }
        EXPECT_EQ(CountPlatform(), platformBefore);
        EXPECT_LE(HeapBytesInUse(), heapBefore + kHeapTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoadCycles, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

}  // namespace
