// Frames 2..F decoding after frame 1 is on show: whatever a host asks of the control while
// they decode (a paint of frame 1 with its own colours, a step, a tick, a snapshot, a palette,
// a mirror, a reload, its end) gives exactly what it gives once the decode has finished, and
// nothing touches a frame or the strip before its decode is done.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/background_frames.h"
#include "control/frame_stream.h"
#include "gif/index.h"
#include "tests/control/frame_clock_support.h"
#include "tests/control/hosted_control.h"
#include "tests/platform/test_dib.h"
#include "tests/support/gif_builder.h"

namespace {

using testgif::Bytes;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 8;

// Frames 2..F hold enough pixels for two decoding threads. Every frame has pixels of its own,
// some frames their own colour table (so a paint loads other colours into the strip while the
// rest decode), and one is transparent over the frame before it.
Bytes PatternedGif(int variant) {
    testgif::GifBuilder b;
    b.Header(kWidth, kHeight, testgif::TestPalette(256));
    b.Netscape(0);
    for (int k = 0; k < kFrames; ++k) {
        const int colours = k % 3 == 2 ? 64 : 256;
        Bytes indices;
        indices.reserve(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                indices.push_back(static_cast<std::uint8_t>((x * (3 + k) + y * 7 + k * 11 + variant * 5) % colours));
        std::vector<std::uint32_t> local;
        if (colours != 256)
            for (int i = 0; i < colours; ++i) local.push_back(0x102030u * static_cast<std::uint32_t>(i + k));
        const bool transparent = k == 4;
        b.Gce(1, 10, transparent, 9);
        b.Image(0, 0, kWidth, kHeight, indices, local);
    }
    b.Trailer();
    return b.bytes();
}

// All that a host or a viewer can tell of the control, read once nothing decodes any more.
struct Observed {
    std::vector<std::uint8_t> strip;
    std::vector<std::uint32_t> surface;
    std::vector<std::uint8_t> canvas;
    std::int32_t currentFrame = 0;
    std::int32_t action = 0;
    std::vector<std::uint8_t> snapshot;
    std::vector<std::int32_t> palette;
    std::vector<ClockEvent> events;

    bool operator==(const Observed&) const = default;
};

struct Scenario {
    const char* name;
    std::function<void(testctl::HostedControl&)> whileDecoding;
};

class BackgroundFramesTest : public testctl::OnVirtualClock<Scenario> {
protected:
    // Loads the GIF and runs the scenario, with the decode left running or waited for first.
    static Observed Run(const Scenario& scenario, bool waitFirst, bool& wasDecoding) {
        testctl::HostedControl h(kWidth, kHeight);
        EXPECT_TRUE(h.Load(PatternedGif(0)));
        wasDecoding = h.control.DecodingFrames();
        if (waitFirst) h.control.WaitForFrames();
        scenario.whileDecoding(h);
        return Observe(h);
    }

    static Observed Observe(testctl::HostedControl& h) {
        Observed o;
        ucAniGIF& c = h.control;
        c.WaitForFrames();
        EXPECT_FALSE(c.DecodingFrames());
        const StripView strip(c);
        if (strip.bits) o.strip.assign(strip.bits, strip.bits + static_cast<std::size_t>(testctl::RowBytes(8, strip.width)) * strip.height);
        if (c.CanvasBits())
            o.canvas.assign(c.CanvasBits(), c.CanvasBits() + static_cast<std::size_t>(testctl::RowBytes(24, c.GifWidth())) * c.GifHeight());
        c.Refresh();
        o.surface = h.host.Pixels();
        o.currentFrame = c.CurrentFrame();
        o.action = c.Action();
        if (const plat::PicturePtr picture = c.AnimatedGIF()) o.snapshot = picture->SourceBytes();
        hs::LongArray palette;
        if (c.GetPalette(c.CurrentFrame(), palette)) o.palette.assign(palette.data(), palette.data() + palette.size());
        o.events = ClockEvents(h.host);
        return o;
    }
};

TEST_P(BackgroundFramesTest, GivesWhatAFinishedDecodeGives) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: frames are decoded at load";
    bool decoding = false, waitedDecoding = false;
    const Observed early = Run(GetParam(), false, decoding);
    const Observed waited = Run(GetParam(), true, waitedDecoding);
    EXPECT_TRUE(decoding) << "the load left no frame to decode; the scenario ran on a finished strip";
    EXPECT_FALSE(early.strip.empty());
    EXPECT_EQ(early, waited);
}

void Advance(int ms) { plat::AdvanceVirtualClock(ms); }

INSTANTIATE_TEST_SUITE_P(
    WhileFramesDecode, BackgroundFramesTest,
    ::testing::Values(
        Scenario{"PaintFrame1", [](testctl::HostedControl& h) { h.control.Refresh(); }},
        Scenario{"Tick", [](testctl::HostedControl&) { Advance(100); }},
        Scenario{"ThroughTheTransparentFrameAndALoop", [](testctl::HostedControl&) { Advance(100 * (kFrames + 3)); }},
        Scenario{"Step", [](testctl::HostedControl& h) { h.control.Action(ucAction::Step); }},
        Scenario{"PauseThenStart", [](testctl::HostedControl& h) {
                     h.control.Action(ucAction::Pause);
                     h.control.Action(ucAction::Start);
                     Advance(300);
                 }},
        Scenario{"Snapshot", [](testctl::HostedControl& h) { EXPECT_TRUE(h.control.AnimatedGIF()); }},
        Scenario{"SetPaletteOfFrame3", [](testctl::HostedControl& h) {
                     hs::LongArray palette;
                     ASSERT_TRUE(h.control.GetPalette(3, palette));
                     for (long i = palette.LBound(); i <= palette.UBound(); ++i) palette(i) ^= 0x00FFFF;
                     ASSERT_TRUE(h.control.SetPalette(3, palette));
                     Advance(200);
                 }},
        Scenario{"CacheAndRestoreTables", [](testctl::HostedControl& h) {
                     EXPECT_TRUE(h.control.CacheColorTables());
                     EXPECT_TRUE(h.control.RestoreColorTables(true));
                 }},
        Scenario{"MirrorBoth", [](testctl::HostedControl& h) {
                     h.control.Mirrored(ucMirror::Both);
                     Advance(200);
                 }},
        Scenario{"Stop", [](testctl::HostedControl& h) { h.control.Action(ucAction::Stop); }},
        Scenario{"ReloadAnother", [](testctl::HostedControl& h) {
                     EXPECT_TRUE(h.Load(PatternedGif(1)));
                     Advance(100);
                 }}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The control's end while its frames decode: its workers are done with the strip before it goes.
TEST(BackgroundFramesEnd, ControlDestroyedWhileFramesDecode) {
    plat::UseVirtualClock();
    for (int round = 0; round < 3; ++round) {
        auto h = std::make_unique<testctl::HostedControl>(kWidth, kHeight);
        ASSERT_TRUE(h->Load(PatternedGif(round)));
        if (std::thread::hardware_concurrency() >= 2) {
            EXPECT_TRUE(h->control.DecodingFrames());
        }
        h.reset();
    }
}

// A wait for one frame costs that frame alone: a frame no worker has taken is decoded by its
// waiter, and the frames after it are left for the workers (none here) and for Join, which
// then gives the strip a load that waits for every frame gives.
TEST(BackgroundFramesAwait, AWaiterDecodesTheFrameItNeedsAndNoOther) {
    plat::UseVirtualClock();
    const Bytes gif = PatternedGif(0);
    testctl::HostedControl h(kWidth, kHeight);
    ASSERT_TRUE(h.Load(gif));
    h.control.WaitForFrames();
    const StripView loaded(h.control);
    ASSERT_NE(loaded.bits, nullptr);

    const gif::GifIndex index = gif::IndexGif(gif);
    std::vector<stripdecode::FrameJob> jobs;
    for (int i = 1; i <= kFrames; ++i) {
        const gif::Span& image = index.frames[static_cast<std::size_t>(i - 1)].image;
        FrameInfo frame = h.control.Frames()(i);
        jobs.push_back({i, frame, FrameSpan{image.length, image.start}, (i - 1) * kWidth});
    }
    const hs::ByteArray bytes = hs::ByteArray::FromVector(gif, 1);
    const std::vector<std::uint8_t> head = NewFrameStream(ViewOf(bytes), 0);
    std::vector<std::uint32_t> ramp(256);
    for (std::uint32_t i = 0; i < 256; ++i) ramp[i] = i;
    testdib::TestDib strip(kWidth * kFrames, kHeight, 8, ramp);
    stripdecode::BackgroundFrames frames(std::move(jobs), bytes, head, head.size() + gif.size(),
                                         plat::GifDecodeTarget(strip.dc()), /*workers=*/0);

    const stripdecode::FrameJob* third = frames.Await(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->result, plat::GifDecodeTarget::Result::Done);
    EXPECT_EQ(frames.Await(kFrames + 1), nullptr);
    const auto columnsOf = [&](int frame) {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(strip.Get((frame - 1) * kWidth + x, y));
        return pixels;
    };
    for (int i = 1; i <= kFrames; ++i)
        if (i != 3) {
            EXPECT_EQ(columnsOf(i), std::vector<std::uint32_t>(kWidth * kHeight, 0u)) << "frame " << i;
        }

    frames.Join();
    for (const stripdecode::FrameJob& job : frames.Jobs()) EXPECT_EQ(job.result, plat::GifDecodeTarget::Result::Done);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * kFrames; ++x)
            ASSERT_EQ(strip.Get(x, y), loaded.At(x, y)) << x << "," << y;
}

}  // namespace
