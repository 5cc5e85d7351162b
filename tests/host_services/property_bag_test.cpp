/*
 * Pins down the byte format of the property bag and how its keys, defaults and errors behave.
 * Small writers build an expected stream by hand to compare with Contents; other tests send a bag
 * through Contents and FromContents and read the values back. The damage tests start from one
 * small valid stream and check that bad bytes raise the engine's error and no other exception. A
 * stream is an 8-byte header, signature and total length, then entries padded to four bytes; each
 * links forward by its own size and the last links back to the first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>

#include "host_services/values/property_bag.h"
#include "host_services/values/runtime_error.h"
#include "tests/support/gif_builder.h"
#include "tests/support/error_number.h"

namespace {

using hs::ByteArray;
using hs::PropertyBag;
using hs::RuntimeError;
using hs::Variant;
using Bytes = std::vector<std::uint8_t>;

// A picture that only knows its source bytes: enough for writing a bag.
class SourceOnlyPicture : public plat::Picture {
public:
    explicit SourceOnlyPicture(Bytes source) : source_(std::move(source)) {}
    plat::PictureType Type() const override { return plat::PictureType::Gif; }
    plat::LONG Width() const override { return 0; }
    plat::LONG Height() const override { return 0; }
    int PixelWidth() const override { return 0; }
    int PixelHeight() const override { return 0; }
    plat::BOOL Render(plat::HDC, plat::LONG, plat::LONG, plat::LONG, plat::LONG, plat::LONG, plat::LONG,
                      plat::LONG, plat::LONG) const override {
        return plat::FALSE;
    }
    const Bytes& SourceBytes() const override { return source_; }

private:
    Bytes source_;
};

// Copies the bytes because the offset need not be a multiple of four, as with 50 in the picture
// test. The value is read in the machine's byte order, which matches the writers below on a
// little-endian machine. There is no bounds check: at + 4 must not pass the end.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutU16(Bytes& b, std::uint16_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
void PutU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Widens each byte to a two-byte character and writes no terminator, since the header holds the
// length. This is right for ASCII keys only.
void PutKey(Bytes& b, const char* key) {
    for (const char* p = key; *p; ++p) PutU16(b, static_cast<std::uint8_t>(*p));
}

// An entry header with its hash field copied from the bag under test (any hash will do,
// as long as reader and writer agree; the reader's check is tested separately).
void PutHeader(Bytes& b, std::uint16_t type, const char* key, std::int32_t next, const Bytes& actual) {
    // The hash sits 4 bytes into the entry, and b.size() serves as the entry's offset in the
    // actual stream too. So the expected bytes must be complete up to here, or the hash is taken
    // from the wrong place. Where the actual stream is too short, 0 is written instead of reading
    // past its end, and the size comparison fails later.
    const std::size_t at = b.size();
    PutU16(b, type);
    PutU16(b, static_cast<std::uint16_t>(std::strlen(key)));
    PutU32(b, at + 8 <= actual.size() ? U32At(actual, at + 4) : 0);
    PutU32(b, static_cast<std::uint32_t>(next));
    PutKey(b, key);
}

using testsupport::ErrorNumber;

TEST(PropertyBag, TheSaverBagHasTheExactPersistedLayout) {
    constexpr std::size_t kGifBytes = 2290182;
    Bytes gif(kGifBytes);
    // The multiplier is odd, so the pattern repeats only every 256 bytes and a shift by any
    // smaller amount shows up.
    for (std::size_t i = 0; i < gif.size(); ++i) gif[i] = static_cast<std::uint8_t>(i * 7 + 3);

    PropertyBag bag;
    bag.WriteProperty("_extentx", Variant::Long(12700));
    bag.WriteProperty("_extenty", Variant::Long(7144));
    bag.WriteProperty("GIF", Variant::Bytes(ByteArray::FromVector(gif, 1)));
    bag.WriteProperty("DelayLoad", Variant::Long(0), Variant::Long(1));
    const Bytes stream = bag.Contents();

    Bytes expected;
    PutU32(expected, 0xB293);
    PutU32(expected, 2290320);
    // 12 bytes of header, 8 characters of key at 2 bytes each and a 4-byte Long give the link of
    // 32 to the next entry.
    PutHeader(expected, 3, "_extentx", 32, stream);
    PutU32(expected, 12700);
    PutHeader(expected, 3, "_extenty", 32, stream);
    PutU32(expected, 7144);
    // 12 bytes of header, 6 of key, 10 for dimension count, element count and lower bound, 2290182
    // of data and 2 of padding make 2290212.
    PutHeader(expected, 0x2011, "gif", 2290212, stream);
    PutU16(expected, 1);
    PutU32(expected, kGifBytes);
    PutU32(expected, 1);
    expected.insert(expected.end(), gif.begin(), gif.end());
    expected.insert(expected.end(), {0, 0});
    // The last link leads back to the first entry, at offset 8: this entry starts at 2290284, so
    // the link is -2290276.
    PutHeader(expected, 3, "delayload", -(8 + 32 + 32 + 2290212 - 8), stream);
    PutU32(expected, 0);
    expected.insert(expected.end(), {0, 0});
    ASSERT_EQ(expected.size(), 2290320u);

    ASSERT_EQ(stream.size(), expected.size());
    EXPECT_TRUE(stream == expected);
    const Bytes design = bag.DesignData();
    EXPECT_EQ(U32At(design, 0), 2290320u);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), design.begin() + 4));

    const PropertyBag back = PropertyBag::FromDesignData(design);
    EXPECT_EQ(back.Keys(), (std::vector<std::string>{"_extentx", "_extenty", "gif", "delayload"}));
    const Variant g = back.ReadProperty("Gif");
    ASSERT_EQ(g.Type(), hs::VarType::ByteArray);
    EXPECT_EQ(g.AsBytes().LBound(), 1);
    EXPECT_EQ(g.AsBytes().storage(), gif);
    EXPECT_EQ(back.ReadProperty("DELAYLOAD", Variant::Long(1)).ToLong(), 0);
    EXPECT_EQ(back.ReadProperty("Stretch", Variant::Long(1)).ToLong(), 1);
}

TEST(PropertyBag, APictureUnderMyGifIsFramedBy54Bytes) {
    // Four lengths in a row cover every padding: 54 + 13 needs 1 zero byte, the next ones 0, 3 and
    // 2.
    for (std::size_t gifLength : {13u, 14u, 15u, 16u}) {
        Bytes gif(gifLength);
        std::iota(gif.begin(), gif.end(), std::uint8_t{1});
        PropertyBag scratch;
        scratch.WriteProperty("myGIF", Variant::Picture(std::make_shared<SourceOnlyPicture>(gif)));
        const Bytes c = scratch.Contents();

        ASSERT_EQ(c.size() % 4, 0u);
        // The 54 bytes are 8 of bag header, 12 of entry header, 10 of key and 24 in front of the
        // picture's own bytes, the last four of which hold its length.
        ASSERT_EQ(c.size() - 54, gif.size() + (4 - (54 + gif.size()) % 4) % 4) << gifLength;
        EXPECT_EQ(U32At(c, 0), 0xB293u);
        EXPECT_EQ(U32At(c, 4), c.size());
        EXPECT_EQ(U32At(c, 16), 0u) << "a lone entry links to itself";
        EXPECT_EQ(c[10], 5);  // key length in characters
        const Bytes key(c.begin() + 20, c.begin() + 30);
        EXPECT_EQ(key, (Bytes{'m', 0, 'y', 0, 'g', 0, 'i', 0, 'f', 0}));
        EXPECT_EQ(Bytes(c.begin() + 46, c.begin() + 50), (Bytes{0x6C, 0x74, 0x00, 0x00}));
        EXPECT_EQ(U32At(c, 50), gif.size());
        EXPECT_TRUE(std::equal(gif.begin(), gif.end(), c.begin() + 54));
        EXPECT_TRUE(std::all_of(c.begin() + 54 + static_cast<long>(gif.size()), c.end(), [](auto b) { return b == 0; }));
    }
}

TEST(PropertyBag, EveryValueTypeRoundTrips) {
    ByteArray twoDims;
    // Bounds 0 to 2 and 5 to 6 give six elements, filled with 10 to 15. A reader that kept only
    // the sizes would lose the lower bound of 5.
    twoDims.ReDim(0, 2, 5, 6);
    for (std::size_t i = 0; i < twoDims.size(); ++i) twoDims.data()[i] = static_cast<std::uint8_t>(10 + i);
    const std::vector<std::pair<std::string, Variant>> values = {
        {"empty", Variant()},
        {"int", Variant::Integer(-12345)},
        {"long", Variant::Long(INT32_MIN)},
        {"yes", Variant::Boolean(true)},
        {"no", Variant::Boolean(false)},
        {"single", Variant::Single(1.25f)},
        {"double", Variant::Double(-2.5e100)},
        {"text", Variant::String("Grüße 😀")},
        {"bytes", Variant::Bytes(ByteArray::FromVector({9, 8, 7}, -3))},
        {"nobytes", Variant::Bytes(ByteArray::FromVector({}, 0))},
        {"undimmed", Variant::Bytes(ByteArray())},
        {"grid", Variant::Bytes(twoDims)},
        {"nothing", Variant::Picture(nullptr)},
    };
    PropertyBag bag;
    for (const auto& [k, v] : values) bag.WriteProperty(k, v);
    const PropertyBag back = PropertyBag::FromContents(bag.Contents());
    for (const auto& [k, v] : values) {
        SCOPED_TRACE(k);
        // The default is a string, so an entry missing from the bag fails the type check or, in
        // the text row, the comparison. Without it a lost "empty" entry would look the same as a
        // stored one.
        const Variant r = back.ReadProperty(k, Variant::String("absent"));
        ASSERT_EQ(r.Type(), v.Type());
        if (v.Type() == hs::VarType::ByteArray) {
            const ByteArray& a = r.AsBytes();
            const ByteArray& e = v.AsBytes();
            ASSERT_EQ(a.Dims(), e.Dims());
            for (int d = 1; d <= e.Dims(); ++d) {
                EXPECT_EQ(a.LBound(d), e.LBound(d));
                EXPECT_EQ(a.UBound(d), e.UBound(d));
            }
            EXPECT_EQ(a.storage(), e.storage());
        } else if (v.Type() == hs::VarType::Picture) {
            EXPECT_EQ(r.AsPicture(), nullptr);
        } else {
            EXPECT_EQ(r.ToString(), v.ToString());
        }
    }
}

TEST(PropertyBag, APictureReadBackKeepsItsSourceBytes) {
    testgif::GifBuilder gif;
    gif.Header(3, 2, testgif::TestPalette(4)).SolidImage(0, 0, 3, 2, 1).Trailer();
    PropertyBag bag;
    bag.WriteProperty("MouseIcon", Variant::Picture(std::make_shared<SourceOnlyPicture>(gif.bytes())));
    const PropertyBag back = PropertyBag::FromContents(bag.Contents());
    const plat::PicturePtr picture = back.ReadProperty("mouseicon").AsPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->SourceBytes(), gif.bytes());
    // The object that was written reports a width of 0, so 3 shows that reading decoded the bytes
    // into a new picture.
    EXPECT_EQ(picture->PixelWidth(), 3);

    // Bytes no decoder accepts are an invalid picture, not a damaged bag.
    PropertyBag junk;
    junk.WriteProperty("icon", Variant::Picture(std::make_shared<SourceOnlyPicture>(Bytes{1, 2, 3})));
    // The error comes from FromContents itself: pictures are decoded while the bag is parsed, not
    // when a property is asked for.
    EXPECT_EQ(ErrorNumber([&] { PropertyBag::FromContents(junk.Contents()); }), hs::kErrInvalidPicture);
}

TEST(PropertyBag, AValueEqualToItsDefaultIsNotWritten) {
    // Numbers compare by value across types, so a Long 0 equals an Integer 0. An Empty default
    // matches neither 0 nor an unshaped array nor a null picture, so those three are written.
    const struct {
        Variant value, defaultValue;
        bool written;
    } cases[] = {
        {Variant::Integer(50), Variant::Integer(50), false},
        {Variant::Integer(51), Variant::Integer(50), true},
        {Variant::Long(0), Variant::Integer(0), false},
        {Variant::Integer(0), Variant::Long(0), false},
        {Variant::Boolean(true), Variant::Boolean(true), false},
        {Variant::Boolean(false), Variant::Boolean(true), true},
        {Variant::Long(0), Variant(), true},
        {Variant::Bytes(ByteArray()), Variant(), true},
        {Variant::Picture(nullptr), Variant(), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        PropertyBag bag;
        bag.WriteProperty("Key", cases[i].value, cases[i].defaultValue);
        EXPECT_EQ(bag.Has("key"), cases[i].written) << "row " << i;
    }
}

TEST(PropertyBag, KeysAreCaseInsensitiveAndStoredLowerCase) {
    PropertyBag bag;
    bag.WriteProperty("MinDelay", Variant::Long(5));
    bag.WriteProperty("BkgFill", Variant::Long(7));
    bag.WriteProperty("MINDELAY", Variant::Long(6));  // replaces, keeps its place
    EXPECT_EQ(bag.Keys(), (std::vector<std::string>{"mindelay", "bkgfill"}));
    EXPECT_EQ(bag.ReadProperty("mInDeLaY").ToLong(), 6);
    EXPECT_TRUE(bag.ReadProperty("missing").IsEmpty());
    // Written back at its default, a key leaves the bag.
    bag.WriteProperty("bkgfill", Variant::Long(1), Variant::Long(1));
    EXPECT_FALSE(bag.Has("BkgFill"));
    // An empty bag is the header alone, and its length field counts the header's own 8 bytes.
    EXPECT_EQ(PropertyBag().Contents(), (Bytes{0x93, 0xB2, 0, 0, 8, 0, 0, 0}));
    EXPECT_TRUE(PropertyBag::FromContents(PropertyBag().Contents()).Keys().empty());
}

// A small valid bag: entry "a" (Long) at 8, entry "bb" (5 bytes) at 24.
Bytes SmallBag() {
    // Entry "a" takes 12 + 2 + 4 bytes and 2 of padding, so "bb" starts at 28. That one takes 12 +
    // 4 + 10 + 5 bytes and 1 of padding, 32 in all.
    PropertyBag bag;
    bag.WriteProperty("a", Variant::Long(77));
    bag.WriteProperty("bb", Variant::Bytes(ByteArray::FromVector({1, 2, 3, 4, 5}, 1)));
    return bag.Contents();
}

void Poke32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Poke16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

TEST(PropertyBag, MalformedBagsRaiseAClearError) {
    const Bytes good = SmallBag();
    ASSERT_EQ(good.size(), 8u + 20u + 32u);
    ASSERT_NO_THROW(PropertyBag::FromContents(good));
    // Offsets in the rows are the entry's start plus the field: type at 0, key length at 2, hash
    // at 4, link at 8, key at 12. The second entry's value starts at 28 + 16 with the dimension
    // count, and the element count follows 2 bytes on. Apart from the duplicate key, a row changes
    // a single field, so the other fields stay as a valid bag has them.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"wrong signature", [](Bytes& b) { b[0] = 0x94; }},
        {"length past the end", [](Bytes& b) { Poke32(b, 4, static_cast<std::uint32_t>(b.size() + 1)); }},
        {"length shorter than the header", [](Bytes& b) { Poke32(b, 4, 4); }},
        {"length cuts the last entry", [](Bytes& b) { Poke32(b, 4, static_cast<std::uint32_t>(b.size() - 4)); }},
        {"forward link past the end", [](Bytes& b) { Poke32(b, 8 + 8, 4000); }},
        {"forward link not aligned", [](Bytes& b) { Poke32(b, 8 + 8, 18); }},
        {"forward link into the first entry", [](Bytes& b) { Poke32(b, 8 + 8, 4); }},
        {"last link not back to the first", [](Bytes& b) { Poke32(b, 28 + 8, static_cast<std::uint32_t>(-16)); }},
        {"last link forward to the end", [](Bytes& b) { Poke32(b, 28 + 8, 32); }},
        {"key longer than its entry", [](Bytes& b) { Poke16(b, 8 + 2, 0xFFFF); }},
        {"key hash wrong", [](Bytes& b) { b[8 + 12] = 'z'; }},
        {"unknown type", [](Bytes& b) { Poke16(b, 8, 0x1234); }},
        {"Long typed as Double", [](Bytes& b) { Poke16(b, 8, 5); }},
        {"element count past the end", [](Bytes& b) { Poke32(b, 28 + 16 + 2, 9); }},
        {"element count beyond a Long", [](Bytes& b) { Poke32(b, 28 + 16 + 2, 0xFFFFFFFF); }},
        {"huge element count", [](Bytes& b) { Poke32(b, 28 + 16 + 2, 0x7FFFFFFF); }},
        {"three dimensions", [](Bytes& b) { Poke16(b, 28 + 16, 3); }},
        {"fewer elements than the entry holds", [](Bytes& b) { Poke32(b, 28 + 16 + 2, 1); }},
        {"duplicate key", [](Bytes& b) {
             // Both entries take 20 bytes, so the second starts at 28 here too. Copying the first
             // entry's hash lets the altered key pass the hash check, which leaves the duplicate
             // for the reader to catch.
             PropertyBag twice;
             twice.WriteProperty("a", Variant::Long(1));
             twice.WriteProperty("b", Variant::Long(2));
             b = twice.Contents();
             b[28 + 12] = 'a';
             std::memcpy(b.data() + 28 + 4, b.data() + 8 + 4, 4);  // with a matching hash
         }},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        try {
            PropertyBag::FromContents(bad);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), hs::kErrInvalidFileFormat) << c.what;
            EXPECT_NE(e.Description().find("property bag"), std::string::npos) << e.Description();
        }
    }
    Bytes design = PropertyBag().DesignData();
    Poke32(design, 0, 12);
    EXPECT_EQ(ErrorNumber([&] { PropertyBag::FromDesignData(design); }), hs::kErrInvalidFileFormat);
    EXPECT_EQ(ErrorNumber([&] { PropertyBag::FromDesignData(Bytes{8, 0}); }), hs::kErrInvalidFileFormat);
}

// Every prefix of a bag, in a buffer of exactly that size (so a sanitizer build sees any
// over-read), and every single-byte change: each parses or raises RuntimeError.
TEST(PropertyBag, DamagedBytesNeverEscapeAsAnythingButARuntimeError) {
    const Bytes good = SmallBag();
    for (std::size_t n = 0; n < good.size(); ++n) {
        for (bool patchLength : {false, true}) {
            auto prefix = std::make_unique<std::uint8_t[]>(n + 1);
            std::memcpy(prefix.get(), good.data(), n);
            const auto length = static_cast<std::uint32_t>(n);
            // Unpatched, the length field still says 60 and gives the cut away. Patched to n it
            // agrees with the buffer, so the checks on links and entries have to catch the missing
            // bytes. Below 8 there is no whole field to patch.
            if (patchLength && n >= 8) std::memcpy(prefix.get() + 4, &length, 4);
            if (patchLength && n == 8) continue;  // that prefix is a valid empty bag
            EXPECT_THROW(PropertyBag::FromContents({prefix.get(), n}), RuntimeError) << n;
        }
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[at] = value;
            try {
                // Parsing without an error is accepted here: a changed byte in the stored Long,
                // for one, still leaves a valid bag.
                PropertyBag::FromContents(bad);
            } catch (const RuntimeError&) {
            } catch (...) {
                ADD_FAILURE() << "byte " << at << " = " << int{value} << " escaped as another exception";
            }
        }
    }
}

}  // namespace
