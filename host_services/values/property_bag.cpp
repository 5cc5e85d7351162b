/*
 * Turns a keyed list of typed values into one byte stream and back. Writing puts a signature and
 * total length in front of the entries, pads each entry to four bytes and links it to the next by
 * a relative offset, the last linking back to the first. Reading walks that ring, checking
 * lengths, links and key hashes against the bytes present, and raises an error at the first
 * mismatch. Keys are stored and compared in ASCII lower case. The design-data form is the same
 * stream behind a four-byte length.
 */
#include "host_services/values/property_bag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "host_services/values/runtime_error.h"
#include "host_services/values/text.h"

namespace hs {

namespace {

constexpr std::uint32_t kSignature = 0x0000B293;
// Signature at offset 0, total length at offset 4; the first entry therefore starts at 8.
constexpr std::size_t kBagHeaderBytes = 8;
// Type (2 bytes), key length in UTF-16 units (2), key hash (4) and the link to the next entry (4).
constexpr std::size_t kEntryHeaderBytes = 12;

// Value type codes of an entry.
constexpr std::uint16_t kTypeEmpty = 0;
constexpr std::uint16_t kTypeInteger = 2;
constexpr std::uint16_t kTypeLong = 3;
constexpr std::uint16_t kTypeSingle = 4;
constexpr std::uint16_t kTypeDouble = 5;
constexpr std::uint16_t kTypeString = 8;
constexpr std::uint16_t kTypeObject = 9;
constexpr std::uint16_t kTypeBoolean = 11;
constexpr std::uint16_t kTypeByteArray = 0x2011;

// The class id written in front of a picture object, and the header of its data stream.
constexpr std::array<std::uint8_t, 16> kPictureClassId = {0x3A, 0x91, 0x5C, 0x0E, 0x7B, 0x24, 0x4F, 0xD1,
                                                          0x9A, 0x62, 0x18, 0xC5, 0xE0, 0x4D, 0x7F, 0x33};
constexpr std::array<std::uint8_t, 4> kPictureStreamTag = {0x6C, 0x74, 0x00, 0x00};

[[noreturn]] void RaiseBadBag(const std::string& why) {
    RaiseError(kErrInvalidFileFormat, "PropertyBag", "Invalid property bag: " + why);
}

// Only A to Z change. Bytes of multi-byte UTF-8 characters lie above that range and pass through,
// so accented letters still differ by case.
std::string LowerKey(std::string_view key) {
    std::string lower(key);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// FNV-1a over the key's UTF-16LE bytes: cheap, and enough to catch a key damaged in storage.
std::uint32_t KeyHash(const std::u16string& key) {
    std::uint32_t hash = 2166136261u;
    for (char16_t unit : key) {
        // Takes the low byte of the unit first, then the high one, whatever the machine's byte
        // order.
        for (int shift = 0; shift <= 8; shift += 8) {
            hash ^= static_cast<std::uint8_t>(unit >> shift);
            hash *= 16777619u;
        }
    }
    return hash;
}

// ---- writing ----

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    // Numbers are copied in the machine's own byte order, while ReadUtf16 joins units low byte
    // first, so the format relies on a little-endian machine.
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void Raw(const void* data, std::size_t n) {
        // An empty vector may hand over a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n == 0) return;
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, data, n);
    }
    void Utf16(const std::u16string& text) {
        for (char16_t unit : text) U16(static_cast<std::uint16_t>(unit));
    }
    // Alignment is counted from the start of the stream. The bag header is 8 bytes long, so
    // entries padded this way all start on a multiple of four.
    void PadTo4() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    // Overwrites four bytes already written, for fields whose value is known only once later bytes
    // exist; at + 4 must not pass the end.
    void PatchI32(std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

// Lengths are stored in 32 bits but held to the signed maximum; a larger one raises an overflow
// instead of being cut short.
std::uint32_t CheckedCount(std::size_t n) {
    if (n > std::numeric_limits<std::int32_t>::max()) RaiseOverflow();
    return static_cast<std::uint32_t>(n);
}

std::uint16_t TypeCode(VarType type) {
    switch (type) {
        case VarType::Empty: return kTypeEmpty;
        case VarType::Integer: return kTypeInteger;
        case VarType::Long: return kTypeLong;
        case VarType::Boolean: return kTypeBoolean;
        case VarType::Single: return kTypeSingle;
        case VarType::Double: return kTypeDouble;
        case VarType::String: return kTypeString;
        case VarType::ByteArray: return kTypeByteArray;
        case VarType::Picture: return kTypeObject;
    }
    return kTypeEmpty;
}

// Number of dimensions, then count and lower bound of each, then the elements in storage order. An
// array 0..2 by 1..2 gives 2, 3, 0, 2, 1 and six bytes. One never dimensioned is a lone zero,
// which ReadByteArray turns back into the same state.
void WriteByteArray(Writer& w, const ByteArray& array) {
    w.U16(static_cast<std::uint16_t>(array.Dims()));
    for (int dim = 1; dim <= array.Dims(); ++dim) {
        w.U32(CheckedCount(static_cast<std::size_t>(array.Count(dim))));
        w.I32(static_cast<std::int32_t>(array.LBound(dim)));
    }
    w.Raw(array.data(), array.size());
}

// A picture is its class id, then a tagged stream holding the bytes it was made from;
// Nothing is a class id of zeros alone.
void WritePicture(Writer& w, const plat::PicturePtr& picture) {
    if (!picture) {
        const std::array<std::uint8_t, 16> none{};
        w.Raw(none.data(), none.size());
        return;
    }
    const auto& source = picture->SourceBytes();
    w.Raw(kPictureClassId.data(), kPictureClassId.size());
    w.Raw(kPictureStreamTag.data(), kPictureStreamTag.size());
    w.U32(CheckedCount(source.size()));
    w.Raw(source.data(), source.size());
}

void WriteValue(Writer& w, const Variant& value) {
    switch (value.Type()) {
        case VarType::Empty: break;
        case VarType::Integer:
        // Both take the same 16-bit form; only the type code in the entry header tells them apart
        // on reading.
        case VarType::Boolean: w.U16(static_cast<std::uint16_t>(value.ToInteger())); break;
        case VarType::Long: w.I32(value.ToLong()); break;
        case VarType::Single: {
            const float f = value.ToSingle();
            w.Raw(&f, 4);
            break;
        }
        case VarType::Double: {
            const double d = value.ToDouble();
            w.Raw(&d, 8);
            break;
        }
        case VarType::String: {
            const std::u16string text = Utf16FromUtf8(value.ToString());
            // The length counts bytes, not units, and no terminator follows: "abc" is stored as 6
            // and six bytes.
            w.U32(CheckedCount(text.size() * 2));
            w.Utf16(text);
            break;
        }
        case VarType::ByteArray: WriteByteArray(w, value.AsBytes()); break;
        case VarType::Picture: WritePicture(w, value.AsPicture()); break;
    }
}

// ---- reading ----

// Reads within [pos, end) of a stream; any read past end is a malformed bag.
class Reader {
public:
    // Once this check has passed, pos_ never exceeds end_, which Take relies on. entryAt serves
    // only to name the entry in error messages.
    Reader(std::span<const std::uint8_t> stream, std::size_t pos, std::size_t end, std::size_t entryAt)
        : stream_(stream), pos_(pos), end_(end), entryAt_(entryAt) {
        if (pos_ > end_ || end_ > stream_.size()) Fail("lies outside the bag");
    }

    std::size_t Pos() const { return pos_; }
    std::span<const std::uint8_t> Take(std::size_t n) {
        // Compared with the bytes that remain rather than by adding n to pos_, since that sum
        // could wrap for a huge n.
        if (n > end_ - pos_) RaiseBadBag("the entry at offset " + std::to_string(entryAt_) + " runs past its end");
        auto bytes = stream_.subspan(pos_, n);
        pos_ += n;
        return bytes;
    }
    template <class T>
    T Get() {
        T v;
        // Copied rather than cast, because values need not be aligned: behind a three-unit key in
        // the first entry the value starts at 8 + 12 + 6 = 26.
        std::memcpy(&v, Take(sizeof(T)).data(), sizeof(T));
        return v;
    }
    [[noreturn]] void Fail(const std::string& why) const {
        RaiseBadBag("the entry at offset " + std::to_string(entryAt_) + " " + why);
    }

private:
    std::span<const std::uint8_t> stream_;
    std::size_t pos_, end_, entryAt_;
};

std::u16string ReadUtf16(Reader& r, std::size_t units) {
    // Taking the bytes first means a false length fails here, before the string is allocated.
    const auto bytes = r.Take(units * 2);
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

Variant ReadByteArray(Reader& r) {
    const auto dims = r.Get<std::uint16_t>();
    if (dims > 2) r.Fail("has an array of " + std::to_string(dims) + " dimensions");
    if (dims == 0) return Variant::Bytes(ByteArray());
    // The second count starts at 1 so that the product below also holds for one dimension.
    std::uint32_t count[2] = {0, 1};
    std::int32_t lbound[2] = {0, 0};
    for (int d = 0; d < dims; ++d) {
        count[d] = r.Get<std::uint32_t>();
        lbound[d] = r.Get<std::int32_t>();
        // With both counts within the signed 32-bit range, their 64-bit product cannot wrap.
        if (count[d] > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            r.Fail("has an element count that does not fit");
    }
    // Taken (and so bounds-checked) before anything is allocated: a huge count cannot
    // make the reader allocate.
    const auto bytes = r.Take(static_cast<std::size_t>(std::uint64_t{count[0]} * count[1]));
    // ReDim refuses an upper bound below the lower one, so an empty array is built by FromVector,
    // which keeps its lower bound: 0 gives bounds 0 to -1. Two dimensions have no such empty form.
    if (count[0] == 0 || count[1] == 0) {
        if (dims == 2) r.Fail("has an empty two-dimensional array");
        return Variant::Bytes(ByteArray::FromVector({}, lbound[0]));
    }
    ByteArray array;
    if (dims == 1)
        array.ReDim(lbound[0], lbound[0] + static_cast<long>(count[0]) - 1);
    else
        array.ReDim(lbound[0], lbound[0] + static_cast<long>(count[0]) - 1, lbound[1],
                    lbound[1] + static_cast<long>(count[1]) - 1);
    // The bytes are already in storage order, first index fastest, as WriteByteArray took them
    // from data().
    std::copy(bytes.begin(), bytes.end(), array.data());
    return Variant::Bytes(std::move(array));
}

Variant ReadPicture(Reader& r) {
    const auto classId = r.Take(16);
    // Sixteen zeros stand for Nothing, and no tag or length follows them.
    if (std::all_of(classId.begin(), classId.end(), [](std::uint8_t b) { return b == 0; }))
        return Variant::Picture(nullptr);
    if (!std::equal(classId.begin(), classId.end(), kPictureClassId.begin())) r.Fail("holds an unknown object");
    const auto tag = r.Take(4);
    if (!std::equal(tag.begin(), tag.end(), kPictureStreamTag.begin())) r.Fail("holds a damaged picture");
    const auto length = r.Get<std::uint32_t>();
    const auto source = r.Take(length);
    auto picture = plat::LoadPicture(source);
    // The entry itself was well formed but its image bytes did not load, hence a different error
    // from the malformed-bag one.
    if (!picture) RaiseError(kErrInvalidPicture, "PropertyBag", "Invalid picture");
    return Variant::Picture(std::move(picture));
}

// Consumes just the bytes of the value and leaves the padding behind it, which FromContents
// accounts for.
Variant ReadValue(Reader& r, std::uint16_t type) {
    switch (type) {
        case kTypeEmpty: return Variant();
        case kTypeInteger: return Variant::Integer(r.Get<std::int16_t>());
        case kTypeLong: return Variant::Long(r.Get<std::int32_t>());
        case kTypeBoolean: return Variant::Boolean(r.Get<std::int16_t>() != 0);
        case kTypeSingle: return Variant::Single(r.Get<float>());
        case kTypeDouble: return Variant::Double(r.Get<double>());
        case kTypeString: {
            const auto bytes = r.Get<std::uint32_t>();
            // Halving an odd length would silently drop its last byte.
            if (bytes % 2 != 0) r.Fail("holds a text of odd length");
            return Variant::String(Utf8FromUtf16(ReadUtf16(r, bytes / 2)));
        }
        case kTypeByteArray: return ReadByteArray(r);
        case kTypeObject: return ReadPicture(r);
        default: r.Fail("has the unknown value type " + std::to_string(type));
    }
}

// Does no bounds check of its own: the caller must have made sure that four bytes exist at that
// offset.
std::uint32_t ReadU32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Mirrors PadTo4: 26 becomes 28, and 28 stays 28.
std::size_t AlignUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

Variant PropertyBag::ReadProperty(std::string_view key, const Variant& defaultValue) const {
    const std::string lower = LowerKey(key);
    // Stored keys are already in lower case, so only the key asked for needs converting.
    for (const auto& [k, v] : entries_)
        if (k == lower) return v;
    return defaultValue;
}

void PropertyBag::WriteProperty(std::string_view key, const Variant& value, const Variant& defaultValue) {
    const std::string lower = LowerKey(key);
    // The key length field of an entry has 16 bits, so a longer key is refused here rather than
    // cut when the bag is written.
    if (lower.empty() || Utf16FromUtf8(lower).size() > 0xFFFF)
        RaiseError(kErrInvalidCall, "PropertyBag", "Invalid property name");
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == lower; });
    // An Empty default counts as no default: the value is then stored whatever it is, even Empty.
    const bool omit = !defaultValue.IsEmpty() && value == defaultValue;
    if (omit) {
        // The bag describes the latest state: a value back at its default is no longer stored.
        if (found != entries_.end()) entries_.erase(found);
        return;
    }
    // Replacing in place keeps the entry's position, so the order of Keys and Contents is that of
    // first writing.
    if (found != entries_.end())
        found->second = value;
    else
        entries_.emplace_back(lower, value);
}

bool PropertyBag::Has(std::string_view key) const {
    const std::string lower = LowerKey(key);
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == lower; });
}

std::vector<std::string> PropertyBag::Keys() const {
    std::vector<std::string> keys;
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
}

std::vector<std::uint8_t> PropertyBag::Contents() const {
    Writer w;
    w.U32(kSignature);
    w.U32(0);  // total length, patched below
    // Offsets of the entry headers. An entry's size is known only after its value is written, so
    // the links are filled in by a second pass.
    std::vector<std::size_t> starts;
    for (const auto& [key, value] : entries_) {
        const std::u16string key16 = Utf16FromUtf8(key);
        starts.push_back(w.bytes.size());
        w.U16(TypeCode(value.Type()));
        w.U16(static_cast<std::uint16_t>(key16.size()));
        w.U32(KeyHash(key16));
        w.I32(0);  // next, patched below
        w.Utf16(key16);
        WriteValue(w, value);
        w.PadTo4();
    }
    // Checked before patching, so that the links and the total length below fit in 32 signed bits.
    if (w.bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) RaiseOverflow();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Links are relative to their own entry. With entries at 8 and 32 the first holds 24 and
        // the second -24; a single entry links to itself with 0.
        const std::size_t next = i + 1 < starts.size() ? starts[i + 1] : starts.front();
        // The link sits 8 bytes into the entry header, behind type, key length and hash.
        w.PatchI32(starts[i] + 8, static_cast<std::int32_t>(static_cast<std::int64_t>(next) -
                                                            static_cast<std::int64_t>(starts[i])));
    }
    w.PatchI32(4, static_cast<std::int32_t>(w.bytes.size()));
    // bytes is a member of a local object, so without std::move the return would copy it.
    return std::move(w.bytes);
}

std::vector<std::uint8_t> PropertyBag::DesignData() const {
    const std::vector<std::uint8_t> stream = Contents();
    Writer w;
    w.bytes.reserve(4 + stream.size());
    // Counts the stream alone, not these four bytes; Contents has already kept its size within 32
    // bits.
    w.U32(static_cast<std::uint32_t>(stream.size()));
    w.Raw(stream.data(), stream.size());
    return std::move(w.bytes);
}

PropertyBag PropertyBag::FromContents(std::span<const std::uint8_t> stream) {
    if (stream.size() < kBagHeaderBytes) RaiseBadBag("shorter than its header");
    if (ReadU32At(stream, 0) != kSignature) RaiseBadBag("wrong signature");
    const std::size_t total = ReadU32At(stream, 4);
    // Data longer than the stated total is accepted; whatever lies beyond the total is not read.
    if (total > stream.size()) RaiseBadBag("its length runs past the end of the data");
    if (total < kBagHeaderBytes) RaiseBadBag("its length is shorter than its header");

    PropertyBag bag;
    std::size_t at = kBagHeaderBytes;
    bool ringClosed = total == kBagHeaderBytes;  // an empty bag has no ring to close
    while (!ringClosed) {
        // at stays below total on each pass, so this subtraction cannot wrap.
        if (total - at < kEntryHeaderBytes) RaiseBadBag("an entry header runs past the end");
        // The entry's end is unknown until its link is read, so the header may reach up to total;
        // the body is then confined to the entry.
        Reader header(stream, at, total, at);
        const auto type = header.Get<std::uint16_t>();
        const auto keyUnits = header.Get<std::uint16_t>();
        const auto hash = header.Get<std::uint32_t>();
        const auto next = header.Get<std::int32_t>();
        // A forward link bounds this entry; the link back to the first entry closes the ring.
        const bool last = next <= 0;
        // Added in 64 signed bits, so an extreme link cannot wrap round to a plausible offset.
        const std::int64_t target = static_cast<std::int64_t>(at) + next;
        if (last && target != static_cast<std::int64_t>(kBagHeaderBytes))
            header.Fail("does not link back to the first entry");
        // A forward link must clear at least the entry header, so at grows on each pass and the
        // loop must end.
        if (!last && (target % 4 != 0 || target > static_cast<std::int64_t>(total) ||
                      target < static_cast<std::int64_t>(at + kEntryHeaderBytes)))
            header.Fail("links outside the bag");
        const std::size_t entryEnd = last ? total : static_cast<std::size_t>(target);

        Reader body(stream, header.Pos(), entryEnd, at);
        const std::u16string key16 = ReadUtf16(body, keyUnits);
        // The hash covers the key as stored, so it is checked before the key is lowered.
        if (KeyHash(key16) != hash) body.Fail("has a key that does not match its hash");
        Variant value = ReadValue(body, type);
        // The value must end within the last padding of its entry: one ending at 26 needs an entry
        // end of 28. The padding bytes themselves are not examined.
        if (AlignUp4(body.Pos()) != entryEnd) body.Fail("leaves bytes unaccounted for");

        std::string key = LowerKey(Utf8FromUtf16(key16));
        // Compared after lowering, so "Name" and "name" in one stream count as a repeat.
        if (bag.Has(key)) body.Fail("repeats the key \"" + key + "\"");
        bag.entries_.emplace_back(std::move(key), std::move(value));
        ringClosed = last;
        at = entryEnd;
        // A forward link to exactly total passes the range check above, yet no entry can follow
        // there.
        if (!ringClosed && at >= total) RaiseBadBag("the last entry does not link back to the first");
    }
    return bag;
}

PropertyBag PropertyBag::FromDesignData(std::span<const std::uint8_t> data) {
    if (data.size() < 4) RaiseBadBag("no length in front of the bag");
    const std::size_t length = ReadU32At(data, 0);
    if (length > data.size() - 4) RaiseBadBag("its length runs past the end of the data");
    const auto stream = data.subspan(4, length);
    // The size test comes first because the inner length sits at offset 4; a stream too short to
    // hold it is left for FromContents to refuse.
    if (stream.size() >= kBagHeaderBytes && ReadU32At(stream, 4) != length)
        RaiseBadBag("the two lengths disagree");
    return FromContents(stream);
}

}  // namespace hs
