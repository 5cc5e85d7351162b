// The GIF stream parser on streams written block by block: what it records for each
// frame, its colour tables and spans, and where damaged or unusual streams end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"
#include "tests/support/gif_builder.h"

using testgif::Bytes;
using testgif::GifBuilder;
using testgif::TestPalette;

// Runs the parse on a buffer prepared as the load pipeline prepares it.
class ParserProbe {
public:
    explicit ParserProbe(const Bytes& stream) {
        if (!stream.empty()) c_.m_GifData = hs::ByteArray::FromVector(stream, 1);
        c_.m_Pow2.ReDim(0, 8);
        for (int k = 0; k <= 8; ++k) c_.m_Pow2(k) = 1 << k;
    }
    std::int32_t Parse() { return c_.ReadGifFile(); }

    const hs::HostArray<FrameInfo>& Frames() const { return c_.m_Frames; }
    const hs::HostArray<FrameSpan>& Spans() const { return c_.m_Spans; }
    const hs::LongArray& Tables() const { return c_.m_ColorTables; }
    std::int32_t Width() const { return c_.m_GifWidth; }
    std::int32_t Height() const { return c_.m_GifHeight; }
    std::int32_t Loops() const { return c_.m_Loops; }
    std::int32_t TableCount() const { return c_.m_TableCount; }

    // The readers alone, at a given position.
    std::int32_t& ReadPos() { return c_.m_ReadPos; }
    std::uint8_t ReadByte() { return c_.ReadByte(); }
    std::int32_t ReadWord() { return c_.ReadWord(); }
    const std::vector<std::uint8_t>& ReadBytes(std::int32_t n) { return c_.ReadBytes(n), c_.m_ReadBuffer; }
    void SkipSubBlocks() { c_.SkipSubBlocks(); }

private:
    ucAniGIF c_;
};

namespace {

const auto kPal4 = TestPalette(4);

Bytes Cut(const GifBuilder& g, std::size_t length) { return Bytes(g.bytes().begin(), g.bytes().begin() + length); }

// One frame as the parser should record it. firstBlock / imageBlock: indices into the
// builder's block starts of the frame's first block and of its image descriptor.
struct FrameExpect {
    int left, top, width, height, delay, tableIndex, transIndex, transFlag, disposal;
    int firstBlock, imageBlock;
};

struct ParseCase {
    std::string name;
    std::function<GifBuilder()> build;
    int frames, width, height, loops;
    std::vector<FrameExpect> expect;  // empty: only the totals are checked
    // Where to cut the stream, from its block starts; none: the whole stream.
    std::function<std::size_t(const std::vector<std::size_t>&)> cut = nullptr;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, RecordsFramesAsTheStreamSays) {
    const ParseCase& c = GetParam();
    const GifBuilder g = c.build();
    ParserProbe p(c.cut ? Cut(g, c.cut(g.blockStarts())) : g.bytes());
    ASSERT_EQ(p.Parse(), c.frames);
    EXPECT_EQ(p.Width(), c.width);
    EXPECT_EQ(p.Height(), c.height);
    EXPECT_EQ(p.Loops(), c.loops);
    if (c.frames > 0) {
        ASSERT_TRUE(p.Frames().IsDimensioned());
        EXPECT_EQ(p.Frames().LBound(), 1);
        EXPECT_EQ(p.Frames().UBound(), c.frames);
    }
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const FrameExpect& e = c.expect[i];
        const FrameInfo& f = p.Frames()(static_cast<long>(i + 1));
        EXPECT_EQ(f.Left, e.left);
        EXPECT_EQ(f.Top, e.top);
        EXPECT_EQ(f.Width, e.width);
        EXPECT_EQ(f.Height, e.height);
        EXPECT_EQ(f.Delay, e.delay);
        EXPECT_EQ(f.TableIndex, e.tableIndex);
        EXPECT_EQ(f.TransIndex, e.transIndex);
        EXPECT_EQ(f.TransFlag, e.transFlag);
        EXPECT_EQ(f.Disposal, e.disposal);
        EXPECT_EQ(f.Offset, static_cast<int>(g.blockStarts()[e.firstBlock]) + 1);
        EXPECT_EQ(p.Spans()(static_cast<long>(i + 1)).Start, static_cast<int>(g.blockStarts()[e.imageBlock]) + 1);
    }
}

GifBuilder Gif(int w = 8, int h = 8, const std::vector<std::uint32_t>& global = kPal4) {
    GifBuilder g;
    g.Header(w, h, global);
    return g;
}

// A stream of three 4x4 images, for cutting.
GifBuilder ThreeFrames() { return Gif().SolidImage(0, 0, 4, 4, 1).SolidImage(0, 0, 4, 4, 2).SolidImage(0, 0, 4, 4, 3).Trailer(); }

const std::vector<ParseCase> kParseCases = {
    {"SizeFromFramesNotHeader",
     [] { return Gif(500, 500).Gce(0, 1).SolidImage(0, 0, 48, 27, 1).Gce(0, 1).SolidImage(10, 5, 20, 30, 2).Trailer(); },
     2, 48, 35, 0,
     {{0, 0, 48, 27, 10, 0, 0, 0, 0, 1, 2}, {10, 5, 20, 30, 10, 0, 0, 0, 0, 3, 4}}},
    {"LeftWidensTheAnimation", [] { return Gif().SolidImage(10, 0, 100, 1, 0).Trailer(); }, 1, 110, 1, 0,
     {{10, 0, 100, 1, 0, 0, 0, 0, 0, 1, 1}}},
    {"LoopCountThree", [] { return Gif().Netscape(3).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 3, {}},
    {"LoopCountZeroIsEndless", [] { return Gif().Netscape(0).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0, {}},
    {"LoopCountFullWord", [] { return Gif().Netscape(65535).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 65535, {}},
    {"LoopIdentifierInLowerCase",
     [] { return Gif().Application("netscape2.0", {1, 3, 0}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 3, {}},
    {"EightByteIdentifierIsSkippedWhole",
     [] { return Gif().Application("NETSCAPE", {1, 3, 0}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0, {}},
    {"LoopSubBlockNotThreeBytesIsSkippedWhole",
     [] { return Gif().Application("NETSCAPE2.0", {1, 3, 0, 9}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {}},
    {"OtherApplicationBlockIsSkipped",
     [] { return Gif().Application("XMP DataXMP", Bytes(600, 'x')).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2,
     0, {}},
    {"DisposalRules",
     [] {
         return Gif().Gce(3, 7).SolidImage(0, 0, 2, 2, 0).Gce(3, 0).SolidImage(0, 0, 2, 2, 1).Gce(5, 2)
             .SolidImage(0, 0, 2, 2, 2).Gce(2, 1).SolidImage(0, 0, 2, 2, 3).Trailer();
     },
     4, 2, 2, 0,
     {{0, 0, 2, 2, 70, 0, 0, 0, 0, 1, 2},
      {0, 0, 2, 2, 0, 0, 0, 0, 3, 3, 4},
      {0, 0, 2, 2, 20, 0, 0, 0, 0, 5, 6},
      {0, 0, 2, 2, 10, 0, 0, 0, 2, 7, 8}}},
    {"Transparency", [] { return Gif().Gce(1, 4, true, 3).SolidImage(0, 0, 2, 2, 3).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 40, 0, 3, 1, 1, 1, 2}}},
    {"FramesWithoutControlExtension",
     [] { return Gif().SolidImage(1, 2, 3, 4, 0).SolidImage(0, 0, 2, 2, 1, TestPalette(2)).Trailer(); }, 2, 4, 6, 0,
     {{1, 2, 3, 4, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 2, 2, 0, 1, 0, 0, 0, 2, 2}}},
    {"IndexByteIgnoredWithoutTransparencyFlag",
     [] { return Gif().Raw({0x21, 0xF9, 4, 1 << 2, 3, 0, 7, 0}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 30, 0, 0, 0, 1, 1, 2}}},
    {"SecondControlExtensionWins",
     [] { return Gif().Gce(2, 5, true, 3).Gce(1, 9).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 90, 0, 0, 0, 1, 2, 3}}},
    {"CommentBetweenControlAndImage",
     [] { return Gif().Gce(1, 4, true, 2).Comment("between").SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 40, 0, 2, 1, 1, 1, 3}}},
    {"ZeroBytesBetweenBlocks",
     [] {
         return Gif().Raw({0, 0}).Gce(1, 3).Raw({0}).SolidImage(0, 0, 2, 2, 0).Raw({0, 0, 0}).SolidImage(0, 0, 3, 3, 1)
             .Trailer();
     },
     2, 3, 3, 0, {{0, 0, 2, 2, 30, 0, 0, 0, 1, 2, 4}, {0, 0, 3, 3, 0, 0, 0, 0, 0, 6, 6}}},
    {"LocalTablesWithoutGlobal",
     [] {
         return Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0, TestPalette(8))
             .Trailer();
     },
     2, 2, 2, 0, {{0, 0, 2, 2, 0, 1, 0, 0, 0, 1, 1}, {0, 0, 2, 2, 0, 2, 0, 0, 0, 2, 2}}},
    {"ImageWithoutAnyTableFailsTheStream",
     [] { return Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 0, 2,
     2, 0, {}},
    {"LocalAndGlobalTables",
     [] {
         return Gif().SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0)
             .SolidImage(0, 0, 2, 2, 0, TestPalette(256)).SolidImage(0, 0, 2, 2, 0, TestPalette(3)).Trailer();
     },
     4, 2, 2, 0,
     {{0, 0, 2, 2, 0, 1, 0, 0, 0, 1, 1},
      {0, 0, 2, 2, 0, 0, 0, 0, 0, 2, 2},
      {0, 0, 2, 2, 0, 2, 0, 0, 0, 3, 3},
      {0, 0, 2, 2, 0, 3, 0, 0, 0, 4, 4}}},
    {"NoTrailerKeepsAllFrames", [] { return Gif().SolidImage(0, 0, 2, 2, 0).SolidImage(0, 0, 5, 1, 1); }, 2, 5, 2, 0,
     {}},
    {"UnknownByteEndsTheStream",
     [] { return Gif().SolidImage(0, 0, 2, 2, 0).Raw({0x99}).SolidImage(0, 0, 5, 5, 1).Trailer(); }, 1, 2, 2, 0, {}},
    {"CutInsideThirdDescriptor", ThreeFrames, 2, 4, 4, 0, {}, [](const auto& s) { return s[3] + 5; }},
    {"CutInsideThirdImageData", ThreeFrames, 3, 4, 4, 0, {}, [](const auto& s) { return s[3] + 10 + 1 + 2; }},
    {"CutInsideGlobalTable", [] { return Gif(8, 8, TestPalette(256)).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 0, 0, 0,
     0, {}, [](const auto&) { return 13 + 300; }},
    {"CutInsideLocalTableOfSecondImage",
     [] { return Gif().SolidImage(0, 0, 2, 2, 0).SolidImage(0, 0, 3, 3, 0, TestPalette(64)).Trailer(); }, 1, 2, 2, 0,
     {}, [](const auto& s) { return s[2] + 10 + 3 * 20; }},
    {"LowerCaseSignature", [] { return GifBuilder().Header(4, 4, kPal4, "gif89a").SolidImage(0, 0, 2, 2, 0).Trailer(); },
     1, 2, 2, 0, {}},
    {"MixedCase87a", [] { return GifBuilder().Header(4, 4, kPal4, "gIf87A").SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1,
     2, 2, 0, {}},
    {"OtherVersionIsNoGif", [] { return GifBuilder().Header(4, 4, kPal4, "GIF88a").SolidImage(0, 0, 2, 2, 0).Trailer(); },
     0, 0, 0, 0, {}},
    {"FiveBytesIsNoGif", [] { return GifBuilder().Header(4, 4, kPal4); }, 0, 0, 0, 0, {}, [](const auto&) { return 5; }},
    {"HeaderCutBeforePackedField", [] { return GifBuilder().Header(4, 4, kPal4); }, 0, 0, 0, 0, {},
     [](const auto&) { return 10; }},
};

INSTANTIATE_TEST_SUITE_P(Streams, ParseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ParserTables, StoresEveryTableContiguouslyWithItsCount) {
    const auto global = TestPalette(4), first = TestPalette(2), second = TestPalette(200);
    ParserProbe p(Gif(8, 8, global).SolidImage(0, 0, 2, 2, 0, first).SolidImage(0, 0, 2, 2, 0)
                      .SolidImage(0, 0, 2, 2, 0, second).Trailer().bytes());
    ASSERT_EQ(p.Parse(), 3);
    const hs::LongArray& t = p.Tables();
    ASSERT_EQ(t.Dims(), 2);
    ASSERT_EQ(t.LBound(1), 0);
    ASSERT_EQ(t.UBound(1), 256);
    ASSERT_EQ(t.LBound(2), 0);
    ASSERT_EQ(t.UBound(2), 2);
    EXPECT_EQ(p.TableCount(), 2);
    const std::vector<std::pair<const std::vector<std::uint32_t>*, int>> tables = {{&global, 4}, {&first, 2}, {&second, 256}};
    for (int table = 0; table <= 2; ++table) {
        SCOPED_TRACE("table " + std::to_string(table));
        const auto& [colors, count] = tables[table];
        EXPECT_EQ(t(256, table), count);
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t want = i < count && i < static_cast<int>(colors->size()) ? (*colors)[i] : 0;
            ASSERT_EQ(static_cast<std::uint32_t>(t(i, table)), want) << "entry " << i;
            // A table is one run of 257 entries, so its entry 0 can serve as a colour table.
            ASSERT_EQ(&t(i, table), t.data() + table * 257 + i);
        }
    }
}

TEST(ParserTables, NoGlobalTableLeavesTableZeroEmpty) {
    ParserProbe p(Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).Trailer().bytes());
    ASSERT_EQ(p.Parse(), 1);
    ASSERT_EQ(p.Tables().UBound(2), 1);
    for (int i = 0; i <= 256; ++i) ASSERT_EQ(p.Tables()(i, 0), 0) << i;
    EXPECT_EQ(p.Tables()(256, 1), 2);
}

TEST(ParserSpans, ReachFromDescriptorThroughTerminator) {
    // The image is followed by a comment: its span must stop before it.
    GifBuilder g = Gif().Gce(0, 1).SolidImage(0, 0, 3, 3, 1).Comment("after").SolidImage(0, 0, 2, 2, 0).Trailer();
    ParserProbe p(g.bytes());
    ASSERT_EQ(p.Parse(), 2);
    const auto& s = g.blockStarts();
    EXPECT_EQ(p.Spans()(1).Start, static_cast<int>(s[2]) + 1);
    EXPECT_EQ(p.Spans()(1).Length, static_cast<int>(s[3] - s[2]));
    EXPECT_EQ(p.Spans()(2).Length, static_cast<int>(s[5] - s[4]));
    EXPECT_EQ(g.bytes()[s[3] - 1], 0);  // the span ends on the data's terminator
}

TEST(ParserSpans, CutImageDataCountsAndItsSpanRunsPastTheEnd) {
    GifBuilder g = ThreeFrames();
    const std::size_t cut = g.blockStarts()[3] + 10 + 1 + 2;
    ParserProbe p(Cut(g, cut));
    ASSERT_EQ(p.Parse(), 3);
    const FrameSpan& last = p.Spans()(3);
    EXPECT_EQ(last.Start, static_cast<int>(g.blockStarts()[3]) + 1);
    EXPECT_GT(last.Start + last.Length - 1, static_cast<int>(cut));
    EXPECT_LE(last.Start + last.Length - 1, static_cast<int>(cut) + 257);
}

TEST(ParserSpans, TableGrowsByFiveKeepingOneSpareEntry) {
    for (int frames : {1, 8, 9, 10, 14, 23}) {
        SCOPED_TRACE(frames);
        GifBuilder g = Gif();
        for (int i = 0; i < frames; ++i) g.SolidImage(0, 0, 1, 1, 0);
        ParserProbe p(g.Trailer().bytes());
        ASSERT_EQ(p.Parse(), frames);
        const long spans = p.Spans().UBound();
        EXPECT_EQ(spans, frames < 10 ? 10 : 10 + 5 * ((frames - 10) / 5 + 1));
        for (int i = 1; i <= frames; ++i) ASSERT_GT(p.Spans()(i).Length, 0) << i;
        EXPECT_EQ(p.Spans()(frames + 1).Start, 0);
    }
}

TEST(ParserLimits, StopsAtTheMostFramesItCanHold) {
    GifBuilder g = Gif();
    for (int i = 0; i < 32770; ++i) g.SolidImage(0, 0, 1, 1 + i % 3, 0, i % 2 ? TestPalette(2) : std::vector<std::uint32_t>{});
    ParserProbe p(g.Trailer().bytes());
    ASSERT_EQ(p.Parse(), 32764);
    EXPECT_EQ(p.Frames().UBound(), 32764);
    EXPECT_EQ(p.Frames()(32764).TableIndex, 32764 / 2);
    EXPECT_EQ(p.TableCount(), 32764 / 2);
    EXPECT_EQ(p.Height(), 3);
}

TEST(ParserReaders, RaiseEndOfFileAtTheEndAndOnlyThere) {
    ParserProbe p({0x01, 0x02, 0x03});
    p.ReadPos() = 2;
    EXPECT_EQ(p.ReadWord(), 0x0302);
    p.ReadPos() = 3;
    EXPECT_EQ(p.ReadByte(), 0x03);
    EXPECT_EQ(p.ReadPos(), 4);
    const std::vector<std::function<void()>> pastTheEnd = {
        [&] { p.ReadByte(); },  // at position 4 of 3
        [&] {
            p.ReadPos() = 3;  // one byte left: no word
            p.ReadWord();
        }};
    for (const auto& read : pastTheEnd) {
        try {
            read();
            ADD_FAILURE() << "no error past the end";
        } catch (const hs::RuntimeError& e) {
            EXPECT_EQ(e.Number(), 53);
            EXPECT_EQ(e.Source(), "ReadGifFile");
            EXPECT_EQ(e.Description(), "End of File");
        }
    }
    // A block past the end reads as zeros and leaves the position where it was.
    p.ReadPos() = 2;
    EXPECT_EQ(p.ReadBytes(3), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(p.ReadPos(), 2);
    EXPECT_EQ(p.ReadBytes(2), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(p.ReadPos(), 4);
}

TEST(ParserReaders, SkipSubBlocksStopsPastTheEndWithoutError) {
    ParserProbe p({2, 'a', 'b', 0, 9, 'x'});
    p.ReadPos() = 1;
    p.SkipSubBlocks();
    EXPECT_EQ(p.ReadPos(), 5);
    p.SkipSubBlocks();  // a sub-block of 9 bytes where 1 is left
    EXPECT_EQ(p.ReadPos(), 5 + 10 + 1);
}

}  // namespace
