// The block writer's bytes for every kind of block, against bytes written out by hand from
// the format's layout, and streams it writes read back by the index and by giflib.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/block_writer.h"
#include "gif/index.h"
#include "tests/support/giflib_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a terminating zero, which neither the signature nor the
// application name has in the stream.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Lets an expected value mix text and numeric bytes in stream order.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One call or chain of calls on an empty writer, and the complete output it must leave.
struct BlockCase {
    std::string name;
    std::function<void(gif::BlockWriter&)> write;
    Bytes expected;
};
// GoogleTest finds this by the argument's namespace and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Colours are 0xRRGGBB and are written red first, so 0x112233 becomes 0x11, 0x22, 0x33.
const std::vector<std::int32_t> kTwoColours = {0x112233, 0x445566};
// Kept at namespace scope because the lambdas below capture nothing and hand over a pointer to
// these pixels.
const Bytes kOnePixelOfIndexZero = {0};
const Bytes kTwoPixelsOfIndexOne = {1, 1};

// In the full graphic control the flag byte is 2 << 2 | 2 | 1 = 11: the disposal sits above the
// user-input bit, and the transparency bit is lowest. A colour of -1 gives three 0xFF bytes, since
// only its low 24 bits are written. The two-pixel image packs four 9-bit codes, 36 bits, into five
// bytes, where the one-pixel image needs 27 bits and four bytes.
const std::vector<BlockCase> kBlockCases = {
    {"Header89a", [](gif::BlockWriter& w) { w.Header(); }, Text("GIF89a")},
    {"Header87a", [](gif::BlockWriter& w) { w.Header(gif::Version::k87a); }, Text("GIF87a")},
    {"ScreenDescriptorWordsAreLittleEndian",
     [](gif::BlockWriter& w) { w.ScreenDescriptor({0x1234, 0x0201, 0xF7, 5, 49}); },
     {0x34, 0x12, 0x01, 0x02, 0xF7, 5, 49}},
    {"ColorTablePaddedWithBlack", [](gif::BlockWriter& w) { w.ColorTable(kTwoColours, 4); },
     {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0, 0, 0}},
    {"ColorTableCutToItsEntries", [](gif::BlockWriter& w) { w.ColorTable(kTwoColours, 1); }, {0x11, 0x22, 0x33}},
    {"ColorTableTakesTheLow24Bits",
     [](gif::BlockWriter& w) { w.ColorTable(std::vector<std::int32_t>{-1, 0x7F0000FF}, 2); },
     {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
    {"GraphicControlEveryField",
     [](gif::BlockWriter& w) { w.GraphicControlExtension({2, true, true, 0x0102, 7}); },
     {0x21, 0xF9, 4, 2 << 2 | 2 | 1, 0x02, 0x01, 7, 0}},
    {"GraphicControlOpaqueKeepsItsIndexByte",
     [](gif::BlockWriter& w) { w.GraphicControlExtension({.disposal = 1, .delayCs = 10, .transIndex = 9}); },
     {0x21, 0xF9, 4, 1 << 2, 10, 0, 9, 0}},
    {"LoopExtension", [](gif::BlockWriter& w) { w.LoopExtension(0x0305); },
     Join({{0x21, 0xFF, 11}, Text("NETSCAPE2.0"), {3, 1, 0x05, 0x03, 0}})},
    {"LoopExtensionForEver", [](gif::BlockWriter& w) { w.LoopExtension(0); },
     Join({{0x21, 0xFF, 11}, Text("NETSCAPE2.0"), {3, 1, 0, 0, 0}})},
    {"ImageDescriptor", [](gif::BlockWriter& w) { w.Image({1, 2, 0x0140, 0x00F0, 0x87}); },
     {0x2C, 1, 0, 2, 0, 0x40, 0x01, 0xF0, 0x00, 0x87}},
    // Codes 256 (clear), 0, 257 (end), 9 bits each, least significant bit first.
    {"ImageDataOfOnePixel",
     [](gif::BlockWriter& w) { w.ImageData({kOnePixelOfIndexZero.data(), 1, 1, 1}, gif::kSnapshotStyle); },
     {8, 4, 0x00, 0x01, 0x04, 0x04, 0}},
    // Codes 256, 1, 1, 257: the pair "1 1" took entry 258 but was never used.
    {"ImageDataOfTwoPixels",
     [](gif::BlockWriter& w) { w.ImageData({kTwoPixelsOfIndexOne.data(), 2, 2, 1}, gif::kPlainStyle); },
     {8, 5, 0x00, 0x03, 0x04, 0x08, 0x08, 0}},
    {"CommentOfSubBlocks",
     [](gif::BlockWriter& w) {
         // Each sub-block brings its own length byte, 2 for "hi" and 1 for "!", and Terminator
         // adds the closing zero. The calls chain because each returns the writer.
         w.ExtensionStart(gif::kCommentLabel).DataSubBlock(Text("hi")).DataSubBlock(Text("!")).Terminator();
     },
     {0x21, 0xFE, 2, 'h', 'i', 1, '!', 0}},
    {"FullSubBlock", [](gif::BlockWriter& w) { w.DataSubBlock(Bytes(255, 0xAB)); },
     Join({{255}, Bytes(255, 0xAB)})},
    {"Trailer", [](gif::BlockWriter& w) { w.Trailer(); }, {0x3B}},
};

class BlockBytes : public testing::TestWithParam<BlockCase> {};

// A new writer for each case means the comparison covers all of its output, so a stray byte before
// or after the block fails too.
TEST_P(BlockBytes, AreTheFormatsLayout) {
    gif::BlockWriter writer;
    GetParam().write(writer);
    EXPECT_EQ(writer.Bytes(), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in these names, which is why the cases
// are named without spaces.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockBytes, testing::ValuesIn(kBlockCases),
                         [](const testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

TEST(BlockWriter, AppendsEachBlockBehindTheOnesBefore) {
    gif::BlockWriter writer;
    writer.Header().ScreenDescriptor({1, 1, 0, 0, 0}).Trailer();
    EXPECT_EQ(writer.Bytes(), Join({Text("GIF89a"), {1, 0, 1, 0, 0, 0, 0, 0x3B}}));
    // Bytes() was read just before, so this also shows that looking at the stream leaves it in
    // place for Take().
    EXPECT_EQ(writer.Take(), Join({Text("GIF89a"), {1, 0, 1, 0, 0, 0, 0, 0x3B}}));
}

// The length is a single byte and a zero there ends the chain, so only 1 to 255 bytes can form a
// sub-block. The check has to come before anything is written: the stream is still empty after
// both refusals.
TEST(BlockWriter, RefusesASubBlockOfNoneOrMoreThan255Bytes) {
    gif::BlockWriter writer;
    EXPECT_THROW(writer.DataSubBlock({}), std::length_error);
    EXPECT_THROW(writer.DataSubBlock(Bytes(256, 1)), std::length_error);
    EXPECT_TRUE(writer.Bytes().empty());
}

// The top bit says that a table follows, and the low three bits n give it 2^(n+1) entries. Five
// colours need a table of 8, so n is 2 and the byte 0x82. One colour still takes the smallest
// table of 2, and 129 colours need 256, giving 0x87.
TEST(BlockWriter, ColorTableBitsAnnounceTheSmallestTableThatHoldsTheColours) {
    const std::vector<std::pair<std::size_t, std::uint8_t>> rows = {
        {1, 0x80}, {2, 0x80}, {3, 0x81}, {4, 0x81}, {5, 0x82}, {128, 0x86}, {129, 0x87}, {256, 0x87}};
    for (const auto& [entries, bits] : rows) EXPECT_EQ(gif::ColorTableBits(entries), bits) << entries << " entries";
}

// The head as the index reads it, written again: the same 13 bytes for either signature.
TEST(BlockWriter, WritesBackTheHeadTheIndexReads) {
    // The second head has no global table and an older signature; passing on the version that was
    // read keeps it from turning into GIF89a.
    for (const Bytes& head : {Join({Text("GIF89a"), {0x40, 0x01, 0xF0, 0x00, 0xF7, 3, 49}}),
                              Join({Text("GIF87a"), {7, 0, 9, 0, 0x00, 0, 0}})}) {
        const auto read = gif::ReadHead(head);
        ASSERT_TRUE(read);
        gif::BlockWriter writer;
        writer.Header(read->version).ScreenDescriptor(read->screen);
        EXPECT_EQ(writer.Bytes(), head);
    }
}

// A two-frame animation written block by block: the index finds every fact the blocks carry.
TEST(BlockWriterRoundTrip, TheIndexReadsBackWhatWasWritten) {
    const std::vector<std::int32_t> global = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<std::int32_t> local = {0x123456, 0x654321};
    const Bytes pixels = {0, 1, 2, 3, 3, 2};  // 3 x 2
    // The order of calls is the order in the stream. A colour table must directly follow the
    // descriptor that announces it, with the same entry count, and a graphic control comes ahead
    // of the image it applies to.
    gif::BlockWriter w;
    w.Header().ScreenDescriptor({3, 2, gif::ColorTableBits(4), 1, 0}).ColorTable(global, 4);
    w.LoopExtension(7);
    w.GraphicControlExtension({.disposal = 2, .delayCs = 12});
    w.Image({0, 0, 3, 2, 0}).ImageData({pixels.data(), 3, 3, 2}, gif::kPlainStyle);
    // A comment between the frames must be passed over: it may not count as a frame or upset the
    // fields of the next one.
    w.ExtensionStart(gif::kCommentLabel).DataSubBlock(Text("between")).Terminator();
    w.GraphicControlExtension({.disposal = 1, .transparent = true, .delayCs = 5, .transIndex = 1});
    w.Image({1, 1, 2, 1, gif::ColorTableBits(2)}).ColorTable(local, 2);
    // Uses only the first two pixels, indices 0 and 1, which both exist in the two-entry local
    // table.
    w.ImageData({pixels.data(), 2, 2, 1}, gif::kSnapshotStyle).Trailer();

    const gif::GifIndex index = gif::IndexGif(w.Bytes());
    EXPECT_EQ(index.stop, gif::Stop::kTrailer);
    EXPECT_EQ(index.screen, (gif::Screen{3, 2, 0x81, 1, 0}));
    EXPECT_EQ(index.loops, 7);
    // Must stop the test on a mismatch, since frames[0] and frames[1] are accessed next.
    ASSERT_EQ(index.FrameCount(), 2);
    const gif::Frame& first = index.frames[0];
    EXPECT_EQ(first.disposal, 2);
    // The stream counts in hundredths of a second and the index in milliseconds, so 12 becomes 120
    // here and 5 becomes 50 for the second frame.
    EXPECT_EQ(first.delay, 120);
    EXPECT_EQ(first.transFlag, 0);
    EXPECT_EQ(first.tableIndex, 0);
    const gif::Frame& second = index.frames[1];
    EXPECT_EQ((std::vector<int>{second.left, second.top, second.width, second.height}), (std::vector<int>{1, 1, 2, 1}));
    EXPECT_EQ(second.disposal, 1);
    EXPECT_EQ(second.delay, 50);
    EXPECT_EQ(second.transFlag, 1);
    EXPECT_EQ(second.transIndex, 1);
    // Points into index.tables, where the global table took place 0 and this frame's local table
    // place 1.
    EXPECT_EQ(second.tableIndex, 1);
    ASSERT_EQ(index.tables.size(), 2u);
    EXPECT_EQ(index.tables[0].colors, global);
    EXPECT_EQ(index.tables[1].colors, local);
    // The second image's span ends on its data's terminator, right before the trailer.
    EXPECT_EQ(second.image.start + second.image.length, static_cast<std::int32_t>(w.Bytes().size()));
}

// One image with a global table, as giflib sees it: the screen, the colours, the
// transparent index and the pixels, top row first.
TEST(BlockWriterRoundTrip, GiflibDecodesTheImage) {
    // Three colours go into a table of four, so the decoder must report a fourth entry of zero. No
    // pixel uses index 3.
    const std::vector<std::int32_t> colours = {0x102030, 0x405060, 0x708090};
    const Bytes pixels = {2, 1, 0, 0, 1, 2, 2, 2};  // 4 x 2
    gif::BlockWriter w;
    w.Header().ScreenDescriptor({4, 2, gif::ColorTableBits(4), 0, 0}).ColorTable(colours, 4);
    w.GraphicControlExtension({.transparent = true, .transIndex = 2});
    w.Image({0, 0, 4, 2, 0}).ImageData({pixels.data(), 4, 4, 2}, gif::kPlainStyle).Trailer();

    // giflib shares no code with the writer or the index, so it would catch a misreading of the
    // format that those two had in common.
    const auto decoded = testgif::GiflibDecodeOneImage(w.Bytes());
    ASSERT_TRUE(decoded) << "giflib refused the stream";
    EXPECT_EQ(decoded->screenWidth, 4);
    EXPECT_EQ(decoded->screenHeight, 2);
    EXPECT_EQ(decoded->globalColours, (std::vector<std::uint32_t>{0x102030, 0x405060, 0x708090, 0}));
    EXPECT_EQ(decoded->transIndex, 2);
    EXPECT_EQ(decoded->indices, pixels);
}

}  // namespace
