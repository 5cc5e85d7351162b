// Palette access: which table an index selects, what is refused, the pause and repaint rules,
// and the cache of every table.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"

namespace {

using testgif::Bytes;

constexpr int kWidth = 8;
constexpr int kHeight = 6;
// GIF stores delays in hundredths of a second, so this has to stay a multiple of 10 for the
// division by 10 below to be exact.
constexpr int kDelayMs = 100;

// Gives every entry its own colour by flipping bits of pure 0x00FF00: entry 0 is 0x00FF00, and
// entry 3 is 0x00FF00 ^ 0x030609 = 0x03F909.
std::vector<std::uint32_t> LocalPalette(std::size_t n) {
    std::vector<std::uint32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = 0x00FF00u ^ static_cast<std::uint32_t>(i * 0x010203u);
    return p;
}

// Copies the first count colours into the signed type the palette calls use. The count must not
// exceed the vector's size, as the range is not checked.
std::vector<std::int32_t> AsLongs(const std::vector<std::uint32_t>& colours, std::size_t count) {
    return std::vector<std::int32_t>(colours.begin(), colours.begin() + static_cast<long>(count));
}

// Frames 1 and 3 use the 256-colour global table, frame 2 a 16-colour local table; every
// frame is one colour index over the whole screen.
Bytes ThreeFrames(bool withGlobalTable = true) {
    testgif::GifBuilder b;
    b.Header(kWidth, kHeight, withGlobalTable ? testgif::TestPalette(256) : std::vector<std::uint32_t>{});
    // Without a global table the frame brings its own eight colours. Eight is enough for index 5
    // here and for index 7 in the third frame.
    b.Gce(1, kDelayMs / 10).SolidImage(0, 0, kWidth, kHeight, 5, withGlobalTable ? std::vector<std::uint32_t>{} : LocalPalette(8));
    b.Gce(1, kDelayMs / 10).SolidImage(0, 0, kWidth, kHeight, 3, LocalPalette(16));
    b.Gce(1, kDelayMs / 10).SolidImage(0, 0, kWidth, kHeight, 7, withGlobalTable ? std::vector<std::uint32_t>{} : LocalPalette(8));
    return b.Trailer().bytes();
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
    // A failed ASSERT in a helper leaves the helper only. The test is marked as failed, but its
    // body carries on after this call.
    void Load(const Bytes& gif = ThreeFrames()) { ASSERT_TRUE(h.Load(gif, 0)); }
    // Stops on frame n, paused (n > 1) or stopped (n == 1).
    void ShowFrame(int n) {
        // Stopping first gives a known start and leaves frame 1 in the stopped state, not the
        // paused one. The loop then steps until n is on display, so n must be a frame of the
        // loaded GIF; with any other number it would not end.
        h.control.Action(ucAction::Stop);
        while (h.control.CurrentFrame() != n) h.control.Action(ucAction::Step);
    }
    // Each frame fills the whole screen with one colour, so the pixel in the middle stands for the
    // entire picture.
    std::uint32_t Shown() { return h.host.PixelAt(kWidth / 2, kHeight / 2); }

    testctl::HostedControl h{kWidth, kHeight};
};

// The odd lower bound 5 and the three values match no table in these tests, so any write by a
// refused call shows up in the bounds or in the contents.
const auto kSentinel = hs::LongArray::FromVector({11, 22, 33}, 5);

struct GetCase {
    const char* name;
    std::int32_t frameIndex;
    std::optional<std::vector<std::int32_t>> expected;  // nullopt: refused
};

class GetPaletteTest : public PaletteTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetPaletteTest, SelectsTheGlobalOrTheFramesOwnTable) {
    Load();
    hs::LongArray entries = kSentinel;
    // The array goes in with bounds 5 to 7. Success must replace it with a zero-based one of the
    // table's size, and refusal must leave it untouched.
    const bool result = h.control.GetPalette(GetParam().frameIndex, entries);
    if (!GetParam().expected) {
        EXPECT_FALSE(result);
        EXPECT_EQ(entries.LBound(), 5);
        EXPECT_EQ(entries.storage(), kSentinel.storage());
        return;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(entries.LBound(), 0);
    EXPECT_EQ(entries.storage(), *GetParam().expected);
}

// Frames 1 and 3 are drawn with the global table, yet asking for it by their number is refused:
// index 0 is the way to reach it, and a frame number selects a local table.
INSTANTIATE_TEST_SUITE_P(
    Indices, GetPaletteTest,
    ::testing::Values(GetCase{"Global", 0, AsLongs(testgif::TestPalette(256), 256)},
                      GetCase{"LocalOfFrame2", 2, AsLongs(LocalPalette(16), 16)},
                      GetCase{"FrameOnGlobalTable", 1, std::nullopt},
                      GetCase{"LastFrameOnGlobalTable", 3, std::nullopt},
                      GetCase{"BeyondFrameCount", 4, std::nullopt},
                      GetCase{"FarBeyond", 99, std::nullopt},
                      GetCase{"Negative", -1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Index 0 is used because it would be accepted with a GIF that has a global table, so the refusal
// comes from the missing GIF.
TEST_F(PaletteTest, NothingIsReadOrWrittenWithoutAGif) {
    hs::LongArray entries = kSentinel;
    EXPECT_FALSE(h.control.GetPalette(0, entries));
    EXPECT_FALSE(h.control.SetPalette(0, entries));
    EXPECT_EQ(entries.storage(), kSentinel.storage());
}

TEST_F(PaletteTest, EmptyGlobalTableIsRefusedAndPlayResumes) {
    Load(ThreeFrames(false));
    // Asserted before the call so that the same check afterwards shows that a refusal too leaves
    // the animation playing.
    ASSERT_EQ(h.control.Action(), 1);
    hs::LongArray entries = kSentinel;
    EXPECT_FALSE(h.control.GetPalette(0, entries));
    EXPECT_EQ(entries.storage(), kSentinel.storage());
    EXPECT_EQ(h.control.Action(), 1);
    hs::LongArray local;
    // The missing global table blocks index 0 alone; the local table of frame 2 can still be read.
    EXPECT_TRUE(h.control.GetPalette(2, local));
    EXPECT_EQ(local.storage(), AsLongs(LocalPalette(16), 16));
}

struct SetCase {
    const char* name;
    std::int32_t frameIndex;
    long lbound;
    long count;  // 0: never dimensioned
    bool replaced;
};

class SetPaletteTest : public PaletteTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetPaletteTest, ReplacesAWholeTableFromTheLowerBound) {
    const SetCase& c = GetParam();
    Load();
    // Holds the store as it was before the call, while after, below, is a reference to the live
    // one; the loop compares the two entry by entry.
    const hs::LongArray before = h.control.ColorTables();
    hs::LongArray entries;
    if (c.count > 0) {
        std::vector<std::int32_t> values(static_cast<std::size_t>(c.count));
        for (long i = 0; i < c.count; ++i) values[static_cast<std::size_t>(i)] = 0x00102030 + static_cast<std::int32_t>(i);
        entries = hs::LongArray::FromVector(values, c.lbound);
    }
    EXPECT_EQ(h.control.SetPalette(c.frameIndex, entries), c.replaced);

    const hs::LongArray& after = h.control.ColorTables();
    // Works out which table may have changed: none when the call is refused, table 0 for index 0,
    // otherwise the frame's own. Frames() is indexed only after a success, so the cases with -1
    // and 4 do not reach it.
    const std::int32_t table = !c.replaced ? -1 : c.frameIndex == 0 ? 0 : h.control.Frames()(c.frameIndex).TableIndex;
    for (std::int32_t t = 0; t <= after.UBound(2); ++t) {
        for (std::int32_t e = 0; e <= 256; ++e) {
            // Entry 256 holds the table's colour count. In a table of 16, entries 0 to 15 must
            // read 0x00102030 to 0x0010203F, while the rest and the count itself stay as they
            // were. The first array element lands in entry 0 whatever the lower bound, and surplus
            // elements are ignored.
            const bool written = c.replaced && t == table && e < after(256, t);
            const std::int32_t expected = written ? 0x00102030 + e : before(e, t);
            ASSERT_EQ(after(e, t), expected) << "table " << t << " entry " << e;
        }
    }
    if (c.replaced) {
        // A successful change leaves -1 here, and so does RestoreColorTables in the cache test
        // below.
        EXPECT_EQ(h.control.TableCount(), -1);
    }
}

// LocalShort runs from 1 to 15 and LocalExact from 0 to 15: both end at 15, so only the element
// count, not the upper bound, tells the short one apart.
INSTANTIATE_TEST_SUITE_P(
    Arrays, SetPaletteTest,
    ::testing::Values(SetCase{"GlobalExact", 0, 0, 256, true},
                      SetCase{"GlobalLongFromOne", 0, 1, 300, true},
                      SetCase{"GlobalOneShort", 0, 0, 255, false},
                      SetCase{"LocalExact", 2, 0, 16, true},
                      SetCase{"LocalLongFromOne", 2, 1, 20, true},
                      SetCase{"LocalShort", 2, 1, 15, false},
                      SetCase{"FrameOnGlobalTable", 1, 0, 256, false},
                      SetCase{"BeyondFrameCount", 4, 0, 256, false},
                      SetCase{"Negative", -1, 0, 256, false},
                      SetCase{"NeverDimensioned", 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaletteTest, StoppedOrPausedAnimationShowsTheNewColoursAtOnce) {
    Load();
    // ShowFrame leaves frame 1 stopped and frame 3 paused, so the loop covers both states.
    for (int frame : {1, 3}) {
        SCOPED_TRACE(frame);
        ShowFrame(frame);
        const std::int32_t action = h.control.Action();
        // Both frames use the global table but different entries, 5 and 7, so each pass must
        // change the entry its own frame is drawn with.
        const std::int32_t index = frame == 1 ? 5 : 7;
        std::vector<std::int32_t> colours = AsLongs(testgif::TestPalette(256), 256);
        // Adding the frame number gives each pass its own colour, 0x00ABCDF0 and then 0x00ABCDF2,
        // so the second cannot pass on what the first left behind.
        colours[static_cast<std::size_t>(index)] = 0x00ABCDEF + frame;
        hs::LongArray entries = hs::LongArray::FromVector(colours, 1);
        const int paints = h.host.paintCount;
        ASSERT_TRUE(h.control.SetPalette(0, entries));
        EXPECT_GT(h.host.paintCount, paints);
        EXPECT_EQ(Shown(), static_cast<std::uint32_t>(0x00ABCDEF + frame));
        EXPECT_EQ(h.control.Action(), action);
        EXPECT_EQ(h.control.CurrentFrame(), frame);
    }
}

TEST_F(PaletteTest, RefusedChangeStillRepaintsAStoppedAnimation) {
    Load();
    ShowFrame(1);
    // One entry short of 256 and all zero: if any of it were taken, entry 5 would turn black.
    hs::LongArray shortArray = hs::LongArray::FromVector(std::vector<std::int32_t>(255, 0), 0);
    const int paints = h.host.paintCount;
    EXPECT_FALSE(h.control.SetPalette(0, shortArray));
    EXPECT_GT(h.host.paintCount, paints);
    EXPECT_EQ(Shown(), testgif::TestPalette(256)[5]);
}

TEST_F(PaletteTest, PlayingAnimationPausesAndResumesAtTheSameFrame) {
    Load();
    plat::AdvanceVirtualClock(kDelayMs);  // frame 2 on display, its delay just begun
    ASSERT_EQ(h.control.CurrentFrame(), 2);
    // Half of frame 2's delay is used up before the change, so that the checks below can tell a
    // restarted delay from a continued one.
    plat::AdvanceVirtualClock(kDelayMs / 2);
    std::vector<std::int32_t> colours = AsLongs(LocalPalette(16), 16);
    // Frame 2 is drawn with entry 3 throughout, so this is the one colour that can be seen.
    colours[3] = 0x00123456;
    hs::LongArray entries = hs::LongArray::FromVector(colours, 0);
    ASSERT_TRUE(h.control.SetPalette(2, entries));
    hs::LongArray read;
    ASSERT_TRUE(h.control.GetPalette(2, read));
    EXPECT_EQ(read.storage(), colours);
    EXPECT_EQ(h.control.Action(), 1);
    EXPECT_EQ(h.control.CurrentFrame(), 2);
    // Resuming counts the frame's whole delay anew.
    plat::AdvanceVirtualClock(kDelayMs - 1);
    // After 99 ms the frame is still there. Had the 50 ms before the change counted, frame 3 would
    // have come after another 50.
    EXPECT_EQ(h.control.CurrentFrame(), 2);
    plat::AdvanceVirtualClock(1);
    EXPECT_EQ(h.control.CurrentFrame(), 3);
    // The new colours show the next time frame 2 is drawn.
    plat::AdvanceVirtualClock(2 * kDelayMs);
    // From frame 3, two delays of 100 ms lead through frame 1 back to frame 2.
    ASSERT_EQ(h.control.CurrentFrame(), 2);
    EXPECT_EQ(Shown(), 0x00123456u);
}

TEST_F(PaletteTest, CacheRestoreAndReleaseSequence) {
    Load();
    ShowFrame(1);
    const hs::LongArray original = h.control.ColorTables();
    EXPECT_FALSE(h.control.RestoreColorTables(false));  // nothing cached yet
    ASSERT_TRUE(h.control.CacheColorTables());
    // Refused while a cache is held, and again after the palette change below, so the altered
    // colours cannot replace the saved ones.
    EXPECT_FALSE(h.control.CacheColorTables());

    hs::LongArray white = hs::LongArray::FromVector(std::vector<std::int32_t>(256, 0x00FFFFFF), 0);
    ASSERT_TRUE(h.control.SetPalette(0, white));
    ASSERT_EQ(Shown(), 0x00FFFFFFu);
    EXPECT_FALSE(h.control.CacheColorTables());  // the cache keeps the GIF's own colours

    // Restoring neither pauses nor repaints: the colours come back with the next drawing.
    const int paints = h.host.paintCount;
    // False keeps the cache for another restore; true, further down, gives it up once the colours
    // are back.
    EXPECT_TRUE(h.control.RestoreColorTables(false));
    EXPECT_EQ(h.host.paintCount, paints);
    EXPECT_EQ(h.control.TableCount(), -1);
    EXPECT_EQ(h.control.ColorTables().storage(), original.storage());
    EXPECT_TRUE(h.control.CacheHeld());
    // The tables are already restored, but the picture is not, so a drawing has to be asked for
    // before the pixel is read.
    h.control.Refresh();
    EXPECT_EQ(Shown(), testgif::TestPalette(256)[5]);

    ASSERT_TRUE(h.control.SetPalette(0, white));
    EXPECT_TRUE(h.control.RestoreColorTables(true));
    EXPECT_EQ(h.control.ColorTables().storage(), original.storage());
    EXPECT_FALSE(h.control.CacheHeld());
    // The previous call released the cache, so nothing is left to restore.
    EXPECT_FALSE(h.control.RestoreColorTables(true));
    EXPECT_TRUE(h.control.CacheColorTables());  // a new cache can be taken
}

TEST_F(PaletteTest, LoadingAnotherGifDropsTheCache) {
    EXPECT_TRUE(h.control.CacheColorTables());  // allowed with no GIF: caches the empty store
    Load();
    // A load must drop the cache, since its tables belong to the earlier contents and would not
    // fit the new GIF's frames.
    EXPECT_FALSE(h.control.CacheHeld());
    EXPECT_FALSE(h.control.RestoreColorTables(false));
    ASSERT_TRUE(h.control.CacheColorTables());
    Load(ThreeFrames(false));
    // The cache here was filled from a real GIF, unlike the empty one above, and the next load
    // drops it just the same.
    EXPECT_FALSE(h.control.RestoreColorTables(true));
}

}  // namespace
