// What the control's parse keeps of the stream's index (gif/index.h) for extraction: the
// span table, the frames, the sizes, the loop count and the colour tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/ucAniGIF.h"
#include "gif/index.h"
#include "platform/timers.h"
#include "tests/control/hosted_control.h"
#include "tests/support/gif_builder.h"

using gif::GifIndex;
using gif::IndexGif;
using testgif::GifBuilder;
using testgif::TestPalette;

namespace {

// Starts a stream with an 8 x 8 screen and, unless told otherwise, a four-colour global table. The
// caller adds the images and the trailer.
GifBuilder Gif(const std::vector<std::uint32_t>& global = TestPalette(4)) {
    GifBuilder g;
    g.Header(8, 8, global);
    return g;
}

// A live control whose load is held after its first frame, so the parse's span table is
// still there to read.
class ControlParse : public testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(); }
    // Passed to Load where a test reads the span table; the virtual clock stands still between
    // loading and reading, so the timer for the later frames does not fire.
    static constexpr std::int32_t kBuildLater = 1;  // DelayAnimation: frames 2..F on a timer
};

TEST_F(ControlParse, SpanTableGrowsByFiveKeepingOneSpareEntry) {
    // The counts sit around the points of growth: 9 still fits the first table with one entry
    // spare, and 10 forces the first step.
    for (int frames : {2, 8, 9, 10, 14, 23}) {
        SCOPED_TRACE(frames);
        GifBuilder g = Gif();
        for (int i = 0; i < frames; ++i) g.SolidImage(0, 0, 1, 1, 0);
        const GifIndex index = IndexGif(g.Trailer().bytes());
        testctl::HostedControl hosted(8, 8);
        ASSERT_TRUE(hosted.Load(g.bytes(), kBuildLater));
        const hs::HostArray<FrameSpan>& spans = hosted.control.Spans();
        ASSERT_TRUE(spans.IsDimensioned());
        EXPECT_EQ(spans.LBound(), 1);
        // The table starts with 10 entries and grows by 5 before it is full: 10 and 14 frames both
        // give 15, and 23 give 10 + 5 x (13 / 5 + 1) = 25, with whole-number division.
        EXPECT_EQ(spans.UBound(), frames < 10 ? 10 : 10 + 5 * ((frames - 10) / 5 + 1));
        for (int i = 1; i <= frames; ++i) {
            // The index counts frames from zero, the span table from one.
            const gif::Span& image = index.frames[static_cast<std::size_t>(i - 1)].image;
            ASSERT_EQ(spans(i).Start, image.start) << i;
            ASSERT_EQ(spans(i).Length, image.length) << i;
            ASSERT_GT(spans(i).Length, 0) << i;
        }
        // The entry after the last frame must exist and be unused; for 14 frames that is entry 15,
        // the table's last.
        EXPECT_EQ(spans(frames + 1).Start, 0);
    }
}

TEST_F(ControlParse, KeepsFramesSizesLoopsAndTablesOfTheIndex) {
    const auto global = TestPalette(4), first = TestPalette(2), second = TestPalette(200);
    // The three frames cover a small local table, the global table and a large local table. The
    // third image has no graphic control call of its own, so its delay and transparency are
    // checked without one.
    const GifBuilder g = Gif(global).Netscape(4).Gce(2, 3, true, 1).SolidImage(1, 2, 3, 4, 0, first)
                             .Gce(1, 5).SolidImage(0, 0, 2, 2, 0).SolidImage(4, 1, 2, 2, 0, second).Trailer();
    const GifIndex index = IndexGif(g.bytes());
    testctl::HostedControl hosted(8, 8);
    ASSERT_TRUE(hosted.Load(g.bytes(), kBuildLater));
    const ucAniGIF& c = hosted.control;
    EXPECT_EQ(c.FrameCount(), 3);
    EXPECT_EQ(c.GifWidth(), index.width);
    EXPECT_EQ(c.GifHeight(), index.height);
    EXPECT_EQ(c.Loops(), 4);
    // Asserted because the loop below reads entries 1 to 3.
    ASSERT_EQ(c.Frames().UBound(), 3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const gif::Frame& read = index.frames[static_cast<std::size_t>(i - 1)];
        const FrameInfo& kept = c.Frames()(i);
        EXPECT_EQ(kept.Offset, read.offset);
        EXPECT_EQ(kept.Left, read.left);
        EXPECT_EQ(kept.Top, read.top);
        EXPECT_EQ(kept.Width, read.width);
        EXPECT_EQ(kept.Height, read.height);
        EXPECT_EQ(kept.Delay, read.delay);
        EXPECT_EQ(kept.TableIndex, read.tableIndex);
        EXPECT_EQ(kept.TransIndex, read.transIndex);
        EXPECT_EQ(kept.TransFlag, read.transFlag);
        EXPECT_EQ(kept.Disposal, read.disposal);
    }
    // Every table is one run of 257 entries, its colour count last, so that its entry 0 can
    // serve as a colour table.
    const hs::LongArray& t = c.ColorTables();
    ASSERT_EQ(t.Dims(), 2);
    ASSERT_EQ(t.LBound(1), 0);
    ASSERT_EQ(t.UBound(1), 256);
    ASSERT_EQ(t.LBound(2), 0);
    ASSERT_EQ(t.UBound(2), 2);
    // Pairs each table's colours with the count to be stored. GIF table sizes are powers of two,
    // so the 200 colours of the last are held as 256.
    const std::vector<std::pair<const std::vector<std::uint32_t>*, int>> tables = {{&global, 4}, {&first, 2}, {&second, 256}};
    for (int table = 0; table <= 2; ++table) {
        SCOPED_TRACE("table " + std::to_string(table));
        const auto& [colors, count] = tables[static_cast<std::size_t>(table)];
        EXPECT_EQ(t(256, table), count);
        for (int i = 0; i < 256; ++i) {
            // Entries past the supplied colours must be 0: in the last table that is 200 to 255,
            // in the first 4 to 255.
            const std::uint32_t want = i < count && i < static_cast<int>(colors->size()) ? (*colors)[static_cast<std::size_t>(i)] : 0;
            ASSERT_EQ(static_cast<std::uint32_t>(t(i, table)), want) << "entry " << i;
            // Checks the layout itself: the entry number runs fastest and each table takes 257
            // places, so entry 3 of table 2 sits at 2 x 257 + 3 = 517. Code that takes the address
            // of a table's entry 0 relies on this run being unbroken.
            ASSERT_EQ(&t(i, table), t.data() + table * 257 + i);
        }
    }
}

}  // namespace
