// The GIF stream's index on streams written block by block: what it records for each frame,
// its colour tables and spans, and where damaged or unusual streams end.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gif/index.h"
#include "tests/support/gif_builder.h"

using gif::GifIndex;
using gif::IndexGif;
using gif::Stop;
using testgif::Bytes;
using testgif::GifBuilder;
using testgif::TestPalette;

namespace {

// The global table of the streams that name none. It stands above kParseCases because
// namespace-scope variables of one file are initialised in order of definition.
const auto kPal4 = TestPalette(4);

// The first `length` bytes of the built stream. `length` must not exceed the stream's size, since
// the iterator range is not checked.
Bytes Cut(const GifBuilder& g, std::size_t length) { return Bytes(g.bytes().begin(), g.bytes().begin() + length); }

// Every stream is also indexed as a file read through a window of a few bytes, so that nearly
// every read crosses one: both readers must give the same index, to the last field.
GifIndex Index(const Bytes& stream) {
    // The index of the in-memory stream is both the reference for the file reader and the value
    // the tests go on to check.
    GifIndex whole = IndexGif(stream);
    std::istringstream file(std::string(stream.begin(), stream.end()));
    // The window is 7 bytes, less than a 10-byte image descriptor or an 8-byte control extension.
    // EXPECT is used because gtest's fatal assertions need a function that returns void, and this
    // one returns the index.
    EXPECT_TRUE(IndexGif(file, static_cast<std::int64_t>(stream.size()), 7) == whole) << "the file's index differs";
    return whole;
}

// 1-based stream position of the builder's block `block`.
std::int32_t PositionOf(const GifBuilder& g, std::size_t block) { return static_cast<std::int32_t>(g.blockStarts()[block]) + 1; }

// One frame as the index should record it. firstBlock / imageBlock: indices into the
// builder's block starts of the frame's first block and of its image descriptor.
struct FrameExpect {
    // delay is ten times the count given to Gce, so Gce(0, 1) is expected as 10. tableIndex 0 is
    // the global table, and local tables count from 1 in stream order.
    int left, top, width, height, delay, tableIndex, transIndex, transFlag, disposal;
    // Block 0 is the header, so the first block added after it is 1. A frame without a control
    // extension has the same number in both fields.
    int firstBlock, imageBlock;
};

// One stream and the totals expected of it. width and height are those of the area the frames
// cover, not of the header's screen.
struct ParseCase {
    std::string name;
    std::function<GifBuilder()> build;
    int frames, width, height, loops;
    std::vector<FrameExpect> expect;  // empty: only the totals are checked
    // Where to cut the stream, from its block starts; none: the whole stream.
    std::function<std::size_t(const std::vector<std::size_t>&)> cut = nullptr;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

// Builds the stream, cuts it if the case says so, and compares the totals before the frames. The
// expected positions come from the uncut builder; they still hold after a cut because a cut only
// removes bytes from the end.
TEST_P(ParseTest, RecordsFramesAsTheStreamSays) {
    const ParseCase& c = GetParam();
    const GifBuilder g = c.build();
    const GifIndex index = Index(c.cut ? Cut(g, c.cut(g.blockStarts())) : g.bytes());
    ASSERT_EQ(index.FrameCount(), c.frames);
    EXPECT_EQ(index.width, c.width);
    EXPECT_EQ(index.height, c.height);
    EXPECT_EQ(index.loops, c.loops);
    // The list's size is compared only when frames are expected: a stream that fails for want of a
    // colour table reports a FrameCount of 0 while its list still holds the image read before the
    // failure.
    if (c.frames > 0) {
        ASSERT_EQ(index.frames.size(), static_cast<std::size_t>(c.frames));
    }
    // Only the frames listed in the case are compared. at() throws if a case lists more frames
    // than were read, so the test fails instead of reading past the list.
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const FrameExpect& e = c.expect[i];
        const gif::Frame& f = index.frames.at(i);
        EXPECT_EQ(f.left, e.left);
        EXPECT_EQ(f.top, e.top);
        EXPECT_EQ(f.width, e.width);
        EXPECT_EQ(f.height, e.height);
        EXPECT_EQ(f.delay, e.delay);
        EXPECT_EQ(f.tableIndex, e.tableIndex);
        EXPECT_EQ(f.transIndex, e.transIndex);
        EXPECT_EQ(f.transFlag, e.transFlag);
        EXPECT_EQ(f.disposal, e.disposal);
        // offset is where the frame's first block starts and image.start where its descriptor
        // does. With a control extension in front they differ, as for blocks 1 and 2 of the
        // Transparency case.
        EXPECT_EQ(f.offset, PositionOf(g, e.firstBlock));
        EXPECT_EQ(f.image.start, PositionOf(g, e.imageBlock));
    }
}

// A builder holding just the header, ready for further blocks. An empty `global` gives a stream
// without a global table, and the caller adds the trailer, so leaving it off tests a stream that
// simply ends.
GifBuilder Gif(int w = 8, int h = 8, const std::vector<std::uint32_t>& global = kPal4) {
    GifBuilder g;
    g.Header(w, h, global);
    return g;
}

// A stream of three 4x4 images, for cutting.
GifBuilder ThreeFrames() { return Gif().SolidImage(0, 0, 4, 4, 1).SolidImage(0, 0, 4, 4, 2).SolidImage(0, 0, 4, 4, 3).Trailer(); }

// Each row gives the name, the builder, the frame count, width, height and loops, then the frames
// in FrameExpect's field order and the cut. In the first row the width is the larger of 0 + 48 and
// 10 + 20, so 48, and the height the larger of 0 + 27 and 5 + 30, so 35; the header's 500 x 500
// plays no part.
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
    {"LoopSubBlockIdNotChecked",
     [] { return Gif().Application("NETSCAPE2.0", {7, 4, 0}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 4, {}},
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
         // Gce takes the disposal first and the delay second. Disposal 3 is recorded as 0 on the
         // first frame but kept as 3 on the second, the unlisted value 5 becomes 0, and 2 is kept.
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
    {"ControlBlockSizeNotChecked",
     [] { return Gif().Raw({0x21, 0xF9, 9, 1 | 2 << 2, 6, 0, 5, 0}).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 60, 0, 5, 1, 2, 1, 2}}},
    {"SecondControlExtensionWins",
     [] { return Gif().Gce(2, 5, true, 3).Gce(1, 9).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 90, 0, 0, 0, 1, 2, 3}}},
    {"CommentBetweenControlAndImage",
     [] { return Gif().Gce(1, 4, true, 2).Comment("between").SolidImage(0, 0, 2, 2, 0).Trailer(); }, 1, 2, 2, 0,
     {{0, 0, 2, 2, 40, 0, 2, 1, 1, 1, 3}}},
    {"ZeroBytesBetweenBlocks",
     [] {
         // Each Raw call counts as a block, so the images are blocks 4 and 6. The zero byte after
         // the control extension does not detach it: the first frame keeps delay 30 and starts at
         // block 2, while the second has no control data and starts at its own descriptor.
         return Gif().Raw({0, 0}).Gce(1, 3).Raw({0}).SolidImage(0, 0, 2, 2, 0).Raw({0, 0, 0}).SolidImage(0, 0, 3, 3, 1)
             .Trailer();
     },
     2, 3, 3, 0, {{0, 0, 2, 2, 30, 0, 0, 0, 1, 2, 4}, {0, 0, 3, 3, 0, 0, 0, 0, 0, 6, 6}}},
    {"LocalTablesWithoutGlobal",
     [] {
         // Local tables are numbered from 1 even though there is no global one; number 0 stays
         // reserved for it.
         return Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0, TestPalette(8))
             .Trailer();
     },
     2, 2, 2, 0, {{0, 0, 2, 2, 0, 1, 0, 0, 0, 1, 1}, {0, 0, 2, 2, 0, 2, 0, 0, 0, 2, 2}}},
    {"ImageWithoutAnyTableFailsTheStream",
     [] { return Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0).Trailer(); }, 0, 2,
     2, 0, {}},
    {"LocalAndGlobalTables",
     [] {
         // The second image uses the global table and so takes no number, which is why the local
         // tables of the first, third and fourth images are 1, 2 and 3.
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

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Streams, ParseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Why each stream ended, what of it stands, and the image it was inside.
struct StopCase {
    std::string name;
    // Kept uncut: its block starts turn unfinishedBlock into a stream position even when only a
    // part of the bytes is indexed.
    GifBuilder gif;
    std::size_t cut;  // 0: the whole stream
    Stop stop;
    std::size_t framesRead;  // whole images in the index, usable or not
    int frameCount;          // what the control may use
    int unfinishedBlock;     // block start of the image the stream ended inside; -1: none
};

// A stream that merely ends, or meets an unknown byte, keeps its frames usable. A missing
// signature or colour table makes the index fail and FrameCount 0, even where whole images were
// read.
TEST(IndexStops, SaysWhyTheStreamEndedAndKeepsWhatWasRead) {
    const GifBuilder three = ThreeFrames();
    // The first image brings its own table, while the second has neither a local nor a global one.
    // The parse therefore stops inside block 2 with one whole image already in the index.
    const GifBuilder noTable = Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 2, 2, 0).Trailer();
    // The cuts into the third image count from its 10-byte descriptor: 5 ends inside it, 10 just
    // before the minimum code size, and 12 after that size and one more byte. Only at 12 does the
    // image count as a frame; before that it is the unfinished one. The control extension's cut is
    // the size of the same stream without it plus 4, halfway through its 8 bytes.
    const std::vector<StopCase> cases = {
        {"Trailer", three, 0, Stop::kTrailer, 3, 3, -1},
        {"UnknownByte", Gif().SolidImage(0, 0, 2, 2, 0).Raw({0x99}).SolidImage(0, 0, 2, 2, 0), 0, Stop::kUnknownBlock, 1, 1, -1},
        {"NoTrailer", Gif().SolidImage(0, 0, 2, 2, 0), 0, Stop::kEndOfData, 1, 1, -1},
        {"CutInsideDescriptor", three, three.blockStarts()[3] + 5, Stop::kEndOfData, 2, 2, 3},
        {"CutBeforeCodeSize", three, three.blockStarts()[3] + 10, Stop::kEndOfData, 2, 2, 3},
        {"CutInsideImageData", three, three.blockStarts()[3] + 12, Stop::kEndOfData, 3, 3, -1},
        {"CutInsideControlExtension", Gif().SolidImage(0, 0, 2, 2, 0).Gce(1, 5), Gif().SolidImage(0, 0, 2, 2, 0).size() + 4,
         Stop::kEndOfData, 1, 1, -1},
        {"NotAGif", GifBuilder().Header(4, 4, kPal4, "PNG89a").SolidImage(0, 0, 2, 2, 0).Trailer(), 0, Stop::kNotGif, 0, 0, -1},
        {"TooShortForASignature", ThreeFrames(), 4, Stop::kNotGif, 0, 0, -1},
        {"ImageWithoutTable", noTable, 0, Stop::kNoColorTable, 1, 0, 2},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GifIndex index = Index(c.cut ? Cut(c.gif, c.cut) : c.gif.bytes());
        EXPECT_EQ(index.stop, c.stop);
        EXPECT_EQ(index.Failed(), c.stop == Stop::kNotGif || c.stop == Stop::kNoColorTable);
        EXPECT_EQ(index.frames.size(), c.framesRead);
        EXPECT_EQ(index.FrameCount(), c.frameCount);
        // Positions are 1-based, so 0 can stand for no unfinished image without clashing with a
        // real one.
        EXPECT_EQ(index.unfinishedImage, c.unfinishedBlock < 0 ? 0 : PositionOf(c.gif, static_cast<std::size_t>(c.unfinishedBlock)));
    }
}

// The screen's fields are kept as declared, apart from the index's own width and height, which
// follow the frames.
TEST(IndexScreen, RecordsTheDeclaredScreen) {
    const GifIndex index = Index(GifBuilder().Header(500, 300, kPal4, "GIF89a", 3).SolidImage(0, 0, 2, 2, 0).Trailer().bytes());
    EXPECT_EQ(index.screen.width, 500);
    EXPECT_EQ(index.screen.height, 300);
    // 0xF1 is 1 111 0 001 in binary: the table flag, 7 for 8 bits of colour resolution, no sort
    // flag, and 1 for a table of 2 << 1 = 4 colours.
    EXPECT_EQ(index.screen.packed, 0xF1);  // global table of 4, colour resolution 8 bits
    EXPECT_EQ(index.screen.background, 3);
    EXPECT_EQ(index.screen.aspect, 0);

    // Words are little-endian, so the bytes 7, 1 are 7 + 256 = 263. The packed byte is 0, so no
    // table follows the 13-byte head and the next byte, 0x3B, is already the trailer.
    const GifIndex aspect = Index(GifBuilder().Raw({'G', 'I', 'F', '8', '7', 'a', 7, 1, 9, 0, 0, 5, 49, 0x3B}).bytes());
    EXPECT_EQ(aspect.stop, Stop::kTrailer);
    EXPECT_EQ(aspect.screen.width, 263);
    EXPECT_EQ(aspect.screen.height, 9);
    EXPECT_EQ(aspect.screen.background, 5);
    EXPECT_EQ(aspect.screen.aspect, 49);
    EXPECT_TRUE(aspect.tables.empty());
}

// The head alone, as the one-frame streams of the control's extraction take it over: the
// version in whatever letter case, the screen's fields as the index reads them.
TEST(IndexScreen, ReadHeadGivesVersionAndScreenOfAnySignaturesCase) {
    // An empty `head` means that the bytes do not start with an accepted signature, which differs
    // from a head whose screen is all zeros.
    struct Row {
        std::string name;
        Bytes stream;
        std::optional<gif::Head> head;
    };
    // The width is 0x40 + 256 = 320 and the height 0xF0 = 240, followed by the packed byte, the
    // background index and the aspect byte.
    const Bytes screen = {0x40, 0x01, 0xF0, 0x00, 0xF1, 3, 49};
    const auto with = [&](const std::string& signature, const Bytes& rest) {
        Bytes b(signature.begin(), signature.end());
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    const gif::Screen read{320, 240, 0xF1, 3, 49};
    // Once the signature is accepted, a short stream still gives a head: the fields that could be
    // read keep their values, such as the width 320, and the rest are 0. A signature cut short or
    // of another version gives none.
    const std::vector<Row> rows = {
        {"Upper89a", with("GIF89a", screen), gif::Head{gif::Version::k89a, read}},
        {"Lower87a", with("gif87a", screen), gif::Head{gif::Version::k87a, read}},
        {"Mixed87a", with("gIf87A", screen), gif::Head{gif::Version::k87a, read}},
        {"CutAfterTheWidth", with("GIF89a", {0x40, 0x01}), gif::Head{gif::Version::k89a, {320, 0, 0, 0, 0}}},
        {"SignatureAlone", with("GIF89a", {}), gif::Head{gif::Version::k89a, {}}},
        {"OtherVersion", with("GIF88a", screen), std::nullopt},
        {"ShortSignature", with("GIF8", {}), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(gif::ReadHead(r.stream), r.head);
    }
    // Over a whole stream, the head's screen is the index's.
    const Bytes whole = GifBuilder().Header(500, 300, kPal4, "GIF87a", 3).SolidImage(0, 0, 2, 2, 0).Trailer().bytes();
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(gif::ReadHead(whole));
    EXPECT_EQ(gif::ReadHead(whole)->screen, Index(whole).screen);
}

TEST(IndexTables, ListsEveryTableWithItsColours) {
    // A GIF table holds a power of two of entries, so the 200 colours of `second` are written and
    // expected as 256.
    const auto global = TestPalette(4), first = TestPalette(2), second = TestPalette(200);
    const GifIndex index = Index(Gif(8, 8, global).SolidImage(0, 0, 2, 2, 0, first).SolidImage(0, 0, 2, 2, 0)
                                     .SolidImage(0, 0, 2, 2, 0, second).Trailer().bytes());
    ASSERT_EQ(index.FrameCount(), 3);
    ASSERT_EQ(index.tables.size(), 3u);
    EXPECT_EQ(index.frames[0].tableIndex, 1);
    EXPECT_EQ(index.frames[1].tableIndex, 0);
    EXPECT_EQ(index.frames[2].tableIndex, 2);
    // Pairs the colours given to the builder with the number of entries the stream must hold. The
    // pointers refer to the vectors above, which outlive this list.
    const std::vector<std::pair<const std::vector<std::uint32_t>*, std::size_t>> tables = {
        {&global, 4}, {&first, 2}, {&second, 256}};
    for (std::size_t table = 0; table < tables.size(); ++table) {
        SCOPED_TRACE("table " + std::to_string(table));
        const auto& [colors, count] = tables[table];
        const std::vector<std::int32_t>& read = index.tables[table].colors;
        ASSERT_EQ(read.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // Entries beyond the given colours are padding and must read as 0, such as entries 200
            // to 255 of the third table.
            const std::uint32_t want = i < colors->size() ? (*colors)[i] : 0;
            ASSERT_EQ(static_cast<std::uint32_t>(read[i]), want) << "entry " << i;
        }
    }
}

// Slot 0 belongs to the global table even when there is none, so that a frame's tableIndex can be
// used directly as an index into `tables`.
TEST(IndexTables, TableZeroIsEmptyWithoutAGlobalTable) {
    const GifIndex index = Index(Gif(8, 8, {}).SolidImage(0, 0, 2, 2, 0, TestPalette(2)).Trailer().bytes());
    ASSERT_EQ(index.FrameCount(), 1);
    ASSERT_EQ(index.tables.size(), 2u);
    EXPECT_TRUE(index.tables[0].colors.empty());
    EXPECT_EQ(index.tables[1].colors.size(), 2u);
    // With neither a global nor a local table the list itself is empty, so slot 0 cannot be taken
    // for granted.
    EXPECT_TRUE(Index(Gif(8, 8, {}).Trailer().bytes()).tables.empty());
}

TEST(IndexTables, ATableCutOffIsListedWithoutColours) {
    const GifBuilder g = Gif().SolidImage(0, 0, 2, 2, 0, TestPalette(2)).SolidImage(0, 0, 3, 3, 0, TestPalette(64)).Trailer();
    // The cut leaves the second image's descriptor and 20 of its 64 colours. The table keeps its
    // slot but none of those 20 colours, and the image does not become a frame.
    const GifIndex index = Index(Cut(g, g.blockStarts()[2] + 10 + 3 * 20));
    EXPECT_EQ(index.FrameCount(), 1);
    ASSERT_EQ(index.tables.size(), 3u);
    EXPECT_EQ(index.tables[0].colors.size(), 4u);
    EXPECT_EQ(index.tables[1].colors.size(), 2u);
    EXPECT_TRUE(index.tables[2].colors.empty());

    // The head takes 13 bytes, so 300 bytes, or 100 of the 256 colours, are left of the global
    // table.
    const GifIndex global = Index(Cut(Gif(8, 8, TestPalette(256)), 13 + 300));
    ASSERT_EQ(global.tables.size(), 1u);
    EXPECT_TRUE(global.tables[0].colors.empty());
}

// The blocks are the header 0, control extension 1, image 2, comment 3, image 4 and trailer 5. The
// first span starts at block 2, leaving the control extension out.
TEST(IndexSpans, ReachFromDescriptorThroughTerminator) {
    // The image is followed by a comment: its span must stop before it.
    GifBuilder g = Gif().Gce(0, 1).SolidImage(0, 0, 3, 3, 1).Comment("after").SolidImage(0, 0, 2, 2, 0).Trailer();
    const GifIndex index = Index(g.bytes());
    ASSERT_EQ(index.FrameCount(), 2);
    const auto& s = g.blockStarts();
    EXPECT_EQ(index.frames[0].image.start, static_cast<int>(s[2]) + 1);
    // The image's last byte lies just before the next block, so the distance between the two block
    // starts is the length to expect.
    EXPECT_EQ(index.frames[0].image.length, static_cast<int>(s[3] - s[2]));
    EXPECT_EQ(index.frames[1].image.start, static_cast<int>(s[4]) + 1);
    EXPECT_EQ(index.frames[1].image.length, static_cast<int>(s[5] - s[4]));
    EXPECT_EQ(g.bytes()[s[3] - 1], 0);  // the span ends on the data's terminator
}

TEST(IndexSpans, CutImageDataCountsAndItsSpanRunsPastTheEnd) {
    GifBuilder g = ThreeFrames();
    // Keeps the 10-byte descriptor, the minimum code size and two bytes of the data that follows
    // it.
    const std::size_t cut = g.blockStarts()[3] + 10 + 1 + 2;
    const GifIndex index = Index(Cut(g, cut));
    ASSERT_EQ(index.FrameCount(), 3);
    const gif::Span& last = index.frames[2].image;
    EXPECT_EQ(last.start, static_cast<int>(g.blockStarts()[3]) + 1);
    // start + length - 1 is the last position the span covers. It lies past the cut because the
    // length follows from the size the sub-block declares, not from the bytes present. Code that
    // copies a span must therefore limit it to the stream's end.
    EXPECT_GT(last.start + last.length - 1, static_cast<int>(cut));
    // A sub-block declares at most 255 bytes, so one that starts before the cut can carry the span
    // only a little way past it.
    EXPECT_LE(last.start + last.length - 1, static_cast<int>(cut) + 257);
}

TEST(IndexLimits, StopsAtTheMostFramesItCanHold) {
    GifBuilder g = Gif();
    // Writes six images more than the limit. Those with odd i bring a local table and the others
    // use the global one; the heights run through 1, 2 and 3.
    for (int i = 0; i < 32770; ++i) g.SolidImage(0, 0, 1, 1 + i % 3, 0, i % 2 ? TestPalette(2) : std::vector<std::uint32_t>{});
    const GifIndex index = Index(g.Trailer().bytes());
    ASSERT_EQ(index.FrameCount(), 32764);
    EXPECT_EQ(index.stop, Stop::kFrameLimit);
    // The last frame kept has i = 32763, which is odd, so it uses the newest local table. Half of
    // the 32764 frames have one, which makes its number 16382, and the global table's slot brings
    // the list to 16383.
    EXPECT_EQ(index.frames.back().tableIndex, 32764 / 2);
    EXPECT_EQ(index.tables.size(), std::size_t{32764 / 2 + 1});
    EXPECT_EQ(index.height, 3);
}

TEST(IndexReaders, RaiseEndOfStreamAtTheEndAndOnlyThere) {
    const Bytes stream = {0x01, 0x02, 0x03};
    gif::GifReader r(stream);
    // Positions are 1-based: 2 is the byte 0x02, and the word read there has its low byte first,
    // giving 0x0302.
    r.pos = 2;
    EXPECT_EQ(r.ReadWord(), 0x0302);
    r.pos = 3;
    EXPECT_EQ(r.ReadByte(), 0x03);
    EXPECT_EQ(r.pos, 4);
    // The order matters for the first entry, which relies on the position 4 left by the read
    // above. The other two set their own position before they read.
    const std::vector<std::function<void()>> pastTheEnd = {
        [&] { r.ReadByte(); },  // at position 4 of 3
        [&] {
            r.pos = 3;  // one byte left: no word
            r.ReadWord();
        },
        [&] {
            r.pos = 1;  // a table of 2 colours needs 6 bytes
            gif::ColorTable table;
            r.ReadColorTable(1, table);
        }};
    for (const auto& read : pastTheEnd) EXPECT_THROW(read(), gif::EndOfStream);
    // A block past the end reads as zeros and leaves the position where it was.
    r.pos = 2;
    // Three bytes are asked for where two are left. Even those two are not delivered: the buffer
    // is all zeros, and nothing is thrown, unlike in the reads above.
    r.ReadBytes(3);
    EXPECT_EQ(r.buffer, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(r.pos, 2);
    // Exactly the two remaining bytes, so the read succeeds and the position moves to one past the
    // end.
    r.ReadBytes(2);
    EXPECT_EQ(r.buffer, (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(r.pos, 4);
}

// A file that shrinks while it is indexed: the read that comes up short ends the parse as the
// end of the stream does, keeping the frames read whole before it.
TEST(IndexReaders, AFileShorterThanItsSizeEndsTheParseAtItsEnd) {
    const GifBuilder three = ThreeFrames();
    const Bytes cut = Cut(three, three.blockStarts()[3] + 5);
    std::istringstream file(std::string(cut.begin(), cut.end()));
    // The size given is that of the full stream, while the file ends five bytes into the third
    // descriptor. The shortfall thus shows only when the bytes are fetched.
    const GifIndex index = IndexGif(file, static_cast<std::int64_t>(three.size()), 7);
    EXPECT_EQ(index.stop, Stop::kEndOfData);
    EXPECT_EQ(index.FrameCount(), 2);
}

TEST(IndexReaders, SkipSubBlocksStopsPastTheEndWithoutError) {
    const Bytes stream = {2, 'a', 'b', 0, 9, 'x'};
    gif::GifReader r(stream);
    // From position 1, the count 2 leads over its two bytes to the terminator at 4, and the
    // position ends just after it, at 5.
    r.SkipSubBlocks();
    EXPECT_EQ(r.pos, 5);
    r.SkipSubBlocks();  // a sub-block of 9 bytes where 1 is left
    // The count at 5 and its 9 declared bytes lead to 15, past the 6 bytes of the stream. The skip
    // ends there and still adds the step for a terminator, giving 16.
    EXPECT_EQ(r.pos, 5 + 10 + 1);
}

}  // namespace
