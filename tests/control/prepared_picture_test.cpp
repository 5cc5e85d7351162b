// What a file is, told by its first bytes whatever its name says, and the one question
// before it plays: the reason a file will not play names what it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/prepared_picture.h"
#include "tests/support/apng_builder.h"
#include "tests/support/gif_builder.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// Copies as many bytes as the string holds, zeros included. Literals with zero bytes inside
// therefore need the s suffix: without it the string would end at the first zero, and
// "RIFF\x24\x00..." would shrink to five bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A PNG chunk with its length and a CRC field the sniff does not check.
Bytes PngChunk(const std::string& type, std::size_t dataBytes) {
    // PNG stores lengths with the high byte first, and each cast keeps only the low eight bits of
    // its shift. 2000 is 0x7D0, so it becomes 00 00 07 D0.
    const auto size = static_cast<std::uint32_t>(dataBytes);
    Bytes chunk{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    const Bytes name = Text(type);
    chunk.insert(chunk.end(), name.begin(), name.end());
    // The new bytes are zeros: the chunk's data, then four for the CRC. A chunk is thus dataBytes
    // + 12 long, and its content is never valid for a real decoder.
    chunk.resize(chunk.size() + dataBytes + 4);
    return chunk;
}

const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A complete GIF down to its trailer, so it serves the sniff and also the tests that need a
// picture that really loads.
Bytes OnePixelGif() {
    testgif::GifBuilder g;
    g.Header(1, 1, {0xFF0000, 0x00FF00}).SolidImage(0, 0, 1, 1, 1).Trailer();
    return g.bytes();
}

struct SniffCase {
    const char* name;
    Bytes start;
    PictureFormat format;
};

TEST(SniffPicture, TellsEachKindByItsFirstBytes) {
    // The acTL rows pin the walk from chunk to chunk. After the 8-byte signature, a 25-byte IHDR
    // and a 2012-byte iCCP, acTL starts at offset 2045, so the lengths must be followed. An acTL
    // behind IDAT does not count, as APNG wants it before the image data. The ftyp sizes match
    // their boxes: 0x18 is 4 + 8 + 4 + 8 = 24 bytes. In the last two container rows only the
    // document type tells WebM from Matroska, since both open with the same four bytes.
    const SniffCase cases[] = {
        {"GIF89a", OnePixelGif(), PictureFormat::Gif},
        {"GIF87a in lower case", Text("gif87a\x01\x00\x01\x00"s), PictureFormat::Gif},
        {"WebP", Text("RIFF\x24\x00\x00\x00WEBPVP8L"s), PictureFormat::WebP},
        {"RIFF of another kind", Text("RIFF\x24\x00\x00\x00WAVEfmt "s), PictureFormat::Unknown},
        {"still PNG", Concat({kPngSignature, PngChunk("IHDR", 13), PngChunk("IDAT", 20)}), PictureFormat::Png},
        {"animated PNG", Concat({kPngSignature, PngChunk("IHDR", 13), PngChunk("acTL", 8), PngChunk("IDAT", 20)}),
         PictureFormat::AnimatedPng},
        {"acTL after a large chunk",
         Concat({kPngSignature, PngChunk("IHDR", 13), PngChunk("iCCP", 2000), PngChunk("acTL", 8), PngChunk("IDAT", 9)}),
         PictureFormat::AnimatedPng},
        {"acTL only after the image data", Concat({kPngSignature, PngChunk("IHDR", 13), PngChunk("IDAT", 9), PngChunk("acTL", 8)}),
         PictureFormat::Png},
        {"MP4", Concat({{0, 0, 0, 0x18}, Text("ftypisom\0\0\2\0isomiso2"s)}), PictureFormat::Mp4},
        {"QuickTime", Concat({{0, 0, 0, 0x14}, Text("ftypqt  \0\0\2\0qt  "s)}), PictureFormat::QuickTime},
        {"WebM", Concat({{0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x82, 0x84}, Text("webm"s)}), PictureFormat::WebM},
        {"Matroska", Concat({{0x1A, 0x45, 0xDF, 0xA3, 0xA3, 0x42, 0x82, 0x88}, Text("matroska"s)}), PictureFormat::Matroska},
        {"text", Text("hello world"s), PictureFormat::Unknown},
        {"too short to tell", Text("GIF8"s), PictureFormat::Unknown},
        {"nothing", {}, PictureFormat::Unknown},
    };
    for (const SniffCase& c : cases) EXPECT_EQ(SniffPicture(c.start), c.format) << c.name;
}

// The name is no guide: the same bytes are told the same under any extension, and only what
// plays is read further.
TEST(PreparedPicture, FromFileGoesByContentNotName) {
    const testfs::ScratchFolder folder("prepared-picture");
    const Bytes mp4 = Concat({{0, 0, 0, 0x18}, Text("ftypisom\0\0\2\0isomiso2"s)});
    // Two frames, matched by the 2 in the "anim.gif" row, which shows that the animation's frames
    // are counted and not just its first image.
    const Bytes apng = testapng::EncodeAnimation({.width = 3,
                                                  .height = 2,
                                                  .frames = {{.picture = testapng::PatternRgba(3, 2, 1)},
                                                             {.picture = testapng::PatternRgba(3, 2, 2)}}});
    const Bytes stillPng = testapng::EncodeStill(testapng::PatternRgba(4, 4, 3));
    // A refusal here is only the opening of the expected text. Those ending in ": " leave the
    // detail that follows unchecked. The broken rows have a recognisable start, so they must be
    // refused under their own format and not as unknown.
    const struct {
        const char* name;
        Bytes bytes;
        std::string refusal;  // empty: it plays
        std::int32_t fullColourFrames = 0;  // of a picture that plays in full colour
    } cases[] = {
        {"cat.webp", OnePixelGif(), ""},
        {"cat.gif", OnePixelGif(), ""},
        {"anim.gif", apng, "", 2},
        {"still.webp", stillPng, "", 1},
        {"clip.gif", mp4, "is an MP4 video, not an animated picture; anigif plays GIF, WebP and APNG"},
        {"clip.mp4", mp4, "is an MP4 video, not an animated picture; anigif plays GIF, WebP and APNG"},
        {"x.gif", Text("just some words"s), "is not an animated picture anigif knows; anigif plays GIF, WebP and APNG"},
        {"empty.gif", {}, "is empty"},
        {"broken.png", Concat({kPngSignature, PngChunk("IHDR", 13), PngChunk("IDAT", 9)}),
         "does not play as a PNG picture: "},
        {"header.gif", Text("GIF89a\x01\x00\x01\x00\x00\x00\x00"s), "does not load as a GIF"},
        {"riff.gif", Text("RIFF\x04\x00\x00\x00WEBP"s), "does not play as a WebP: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedPicture picture = PreparedPicture::FromFile(folder.Write(c.name, c.bytes), 1 << 20);
        const std::string refusal = PlayRefusal(picture);
        // Rows that leave out fullColourFrames get 0 and fall to the GIF branch below when they
        // play.
        if (c.refusal.empty() && c.fullColourFrames > 0) {
            EXPECT_EQ(refusal, "");
            // ASSERT ends the whole test here, later rows included, because the next lines would
            // read through a null pointer.
            ASSERT_NE(picture.FullColour(), nullptr);
            EXPECT_EQ(picture.FullColour()->format, FullColourFormat::Png);
            EXPECT_EQ(picture.FullColour()->info.FrameCount(), c.fullColourFrames);
            EXPECT_EQ(picture.FullColour()->bytes, c.bytes) << "read whole, once";
        } else if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
            ASSERT_NE(picture.Gif(), nullptr);
            EXPECT_EQ(picture.Gif()->bytes, c.bytes) << "read whole, once";
        } else {
            // rfind from position 0 can match only at the very start, so 0 means "begins with". An
            // empty prefix would match any text, which is why playing rows are compared with "" in
            // the branches above.
            EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
        }
    }
}

// Bytes in memory take the same road as a file.
TEST(PreparedPicture, FromBytesAnswersAsFromFile) {
    // Here the whole answer is compared, not just its opening, so a change of wording at the end
    // of a refusal shows up in this test.
    EXPECT_EQ(PlayRefusal(PreparedPicture::FromBytes(OnePixelGif())), "");
    EXPECT_EQ(PlayRefusal(PreparedPicture::FromBytes(Text("hello"s))),
              "is not an animated picture anigif knows; anigif plays GIF, WebP and APNG");
    EXPECT_EQ(PlayRefusal(PreparedPicture::FromBytes({})), "is empty");
}

}  // namespace
