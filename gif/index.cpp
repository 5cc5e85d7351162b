// The GIF stream's index: one small reader per block of the stream, the readers checking
// every bound, and IndexGif the one place that decides what a failure means.
//
// Where the parse accepts something the format forbids, the rule is named a quirk below,
// with the files that need it. Designs stored with such files must keep loading, so a quirk
// is never dropped to make the parse stricter.
#include "gif/index.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>

namespace gif {
namespace {

// A stream longer than this is read as if it ended here, so that a position (at most a
// sub-block past the end) always fits the 32-bit read position.
constexpr std::size_t kMaxStreamBytes = std::numeric_limits<std::int32_t>::max() - 1024;

// 1-based positions of the logical screen descriptor's fields.
constexpr std::int32_t kScreenPackedAt = 11;   // the descriptor's packed field
constexpr std::int32_t kScreenWidthAt = 7;
constexpr std::int32_t kScreenBackgroundAt = 12;
constexpr std::int32_t kFirstBlockAt = 14;     // the first byte after the descriptor
constexpr std::int32_t kControlTerminatorAfter = 7;  // from a control extension's 0x21

[[noreturn]] void RaiseEndOfFile() { throw EndOfStream(); }

template <class Convert>
std::string AsText(std::span<const std::uint8_t> bytes, Convert convert) {
    std::string text;
    for (std::uint8_t b : bytes) text.push_back(static_cast<char>(convert(b)));
    return text;
}

// Quirk (loop identifier in any letter case): a few files spell the identifier in lower
// case; browsers loop them, so the control does too.
bool IsLoopExtension(std::span<const std::uint8_t> bytes) {
    return AsText(bytes, [](std::uint8_t c) { return std::toupper(c); }) ==
           std::string(kLoopIdentifier.begin(), kLoopIdentifier.end());
}

std::uint8_t DisposalOf(std::uint8_t packed, std::size_t framesBefore) {
    std::uint8_t disposal = (packed >> 2) & 7;
    // Before the first frame there is no earlier state to restore.
    if (disposal == 3 && framesBefore == 0) disposal = 0;
    // Reserved values mean nothing to a renderer; treat them as "not specified".
    if (disposal > 3) disposal = 0;
    return disposal;
}

std::int32_t ColorTableSizeCode(std::uint8_t packed) { return (packed & kTableSizeCodeMask) + 1; }

// The state carried from block to block.
struct Parse {
    explicit Parse(GifReader&& r) : reader(std::move(r)) {}
    GifReader reader;
    GifIndex index;
    Frame pending;  // a control extension fills it, the next image descriptor completes it
    std::int32_t localTables = 0;
    bool hasGlobalTable = false;
};

// Table nTable, made empty first together with any table below it not yet read, so that a
// table cut off by the end of the stream is listed, without colours.
ColorTable& NewColorTable(GifIndex& index, std::int32_t nTable) {
    if (index.tables.size() <= static_cast<std::size_t>(nTable)) index.tables.resize(static_cast<std::size_t>(nTable) + 1);
    return index.tables[static_cast<std::size_t>(nTable)];
}

// Signature, logical screen descriptor and global colour table. False: not a GIF.
bool ReadScreenDescriptor(Parse& parse) {
    GifReader& reader = parse.reader;
    reader.ReadBytes(static_cast<std::int32_t>(kSignatureBytes));
    if (!IsGifSignature(reader.buffer)) return false;
    Screen& screen = parse.index.screen;
    // The packed field decides whether the stream goes on; the fields before it lie inside
    // the stream once it has been read.
    reader.pos = kScreenPackedAt;
    screen.packed = reader.ReadByte();
    reader.pos = kScreenWidthAt;
    screen.width = reader.ReadWord();
    screen.height = reader.ReadWord();
    reader.pos = kScreenBackgroundAt;
    if (reader.Holds(2)) {
        screen.background = reader.ReadByte();
        screen.aspect = reader.ReadByte();
    }
    reader.pos = kFirstBlockAt;
    if (screen.packed & kColorTableFlag) {
        reader.ReadColorTable(ColorTableSizeCode(screen.packed), NewColorTable(parse.index, 0));
        parse.hasGlobalTable = true;
    }
    return true;
}

// Only the loop count of the "NETSCAPE2.0" block matters.
void ReadApplicationExtension(Parse& parse) {
    GifReader& reader = parse.reader;
    reader.ReadBytes(reader.ReadByte());
    if (IsLoopExtension(reader.buffer)) {
        if (reader.ReadByte() == kLoopSubBlockSize) {
            // Quirk (loop sub-block id not checked): files whose loop sub-block carries an
            // id other than 1 still loop as their count says.
            ++reader.pos;
            parse.index.loops = reader.ReadWord();
        } else {
            --reader.pos;  // not a loop sub-block: skip it with the rest
        }
    }
    reader.SkipSubBlocks();
}

// Quirk (several control extensions for one image): the format allows one. Files pieced
// together from others can carry two; the one nearest the image is the one meant for it.
// Quirk (control extension's block size not checked): the fields sit at fixed places, so
// files that declare a wrong size still give their delay and transparency.
void ReadGraphicControlExtension(Parse& parse) {
    GifReader& reader = parse.reader;
    Frame& pending = parse.pending;
    pending = Frame{};
    pending.offset = reader.pos - 2;  // the 0x21 that opened this block
    reader.ReadByte();                // block size
    const std::uint8_t packed = reader.ReadByte();
    pending.disposal = DisposalOf(packed, parse.index.frames.size());
    pending.delay = reader.ReadWord() * 10;
    pending.transFlag = packed & 1;
    if (pending.transFlag)
        pending.transIndex = reader.ReadByte();
    else
        reader.pos = pending.offset + kControlTerminatorAfter;
    reader.SkipSubBlocks();
}

void ReadExtension(Parse& parse) {
    switch (parse.reader.ReadByte()) {
        case kApplicationLabel:
            ReadApplicationExtension(parse);
            break;
        case kGraphicControlLabel:
            ReadGraphicControlExtension(parse);
            break;
        default:  // comments, plain text and unknown extensions carry nothing we use
            parse.reader.SkipSubBlocks();
    }
}

// The image just skipped becomes the next frame.
// Quirk (frames outside the logical screen): the animation's size is the frames' extent,
// not the screen's declared size. Files whose header declares a smaller screen than their
// frames (or 0 x 0) are met more often than frames that misstate their own size.
void StoreFrame(Parse& parse) {
    Frame& f = parse.pending;
    f.image.length = parse.reader.pos - f.image.start;
    GifIndex& index = parse.index;
    index.width = std::max(index.width, f.left + f.width);
    index.height = std::max(index.height, f.top + f.height);
    index.frames.push_back(f);
    index.unfinishedImage = 0;
    parse.pending = Frame{};
}

// Image descriptor, local table and data. False: no colour table applies to the image.
// Quirk (image data cut off): an image counts once its data has begun, however little of it
// the stream holds, so a file cut short by an interrupted download shows every image whose
// descriptor arrived. Its span then runs past the end of the stream by up to a sub-block.
bool ReadImage(Parse& parse) {
    GifReader& reader = parse.reader;
    Frame& pending = parse.pending;
    pending.image.start = reader.pos - 1;  // the 0x2C
    parse.index.unfinishedImage = pending.image.start;
    if (pending.offset == 0) pending.offset = pending.image.start;  // no control extension
    pending.left = reader.ReadWord();
    pending.top = reader.ReadWord();
    pending.width = reader.ReadWord();
    pending.height = reader.ReadWord();
    const std::uint8_t packed = reader.ReadByte();
    if (packed & kColorTableFlag) {
        pending.tableIndex = parse.localTables + 1;
        reader.ReadColorTable(ColorTableSizeCode(packed), NewColorTable(parse.index, pending.tableIndex));
        parse.localTables = pending.tableIndex;
    } else if (!parse.hasGlobalTable) {
        return false;
    }
    reader.ReadByte();  // LZW minimum code size: the picture loader reads it with the data
    reader.SkipSubBlocks();
    StoreFrame(parse);
    return true;
}

// The blocks after the screen descriptor, up to the one that ends the stream.
// Quirk (zero bytes between blocks): some encoders write an extra terminator after image
// data or pad the stream with zeros; they are stepped over.
// Quirk (no trailer): a stream that simply stops, or goes on with a byte no block starts
// with, keeps the frames read so far; files cut short and files with junk appended need it.
Stop ReadBlocks(Parse& parse) {
    for (;;) {
        const std::uint8_t block = parse.reader.ReadByte();
        if (block == 0) continue;
        if (block == kExtensionIntroducer) {
            ReadExtension(parse);
            continue;
        }
        if (block != kImageSeparator) return block == kTrailer ? Stop::kTrailer : Stop::kUnknownBlock;
        if (parse.index.frames.size() == kMaxFrames) return Stop::kFrameLimit;
        if (!ReadImage(parse)) return Stop::kNoColorTable;
    }
}

Stop ReadStream(Parse& parse) {
    if (!ReadScreenDescriptor(parse)) return Stop::kNotGif;
    return ReadBlocks(parse);
}

}  // namespace

// Quirk (signature in any letter case): hand-written and generated test streams sometimes
// carry "gif89a"; the control has always read them.
bool IsGifSignature(std::span<const std::uint8_t> bytes) {
    const std::string text = AsText(bytes, [](std::uint8_t c) { return std::tolower(c); });
    return text == "gif89a" || text == "gif87a";
}

std::optional<Head> ReadHead(std::span<const std::uint8_t> stream) {
    if (stream.size() < kSignatureBytes || !IsGifSignature(stream.first(kSignatureBytes))) return std::nullopt;
    // The head's bytes from 0: "GIF", the version's two digits, "a", then width, height,
    // packed, background and aspect.
    std::array<std::uint8_t, kHeadBytes> head{};
    std::copy_n(stream.begin(), std::min(stream.size(), kHeadBytes), head.begin());
    const auto word = [&](std::size_t at) { return head[at] + 256 * head[at + 1]; };
    Head read;
    read.version = head[4] == '7' ? Version::k87a : Version::k89a;
    read.screen = Screen{word(6), word(8), head[10], head[11], head[12]};
    return read;
}

namespace {

GifIndex IndexWith(GifReader&& reader) {
    Parse parse(std::move(reader));
    try {
        parse.index.stop = ReadStream(parse);
    } catch (const EndOfStream&) {
        // The end of the data came first: what was complete stands.
        parse.index.stop = Stop::kEndOfData;
    } catch (const std::exception&) {
        parse.index.stop = Stop::kOutOfMemory;
    }
    return std::move(parse.index);
}

}  // namespace

GifIndex IndexGif(std::span<const std::uint8_t> stream) { return IndexWith(GifReader(stream)); }

GifIndex IndexGif(std::istream& file, std::int64_t size, std::int64_t windowBytes) {
    return IndexWith(GifReader(file, size, windowBytes));
}

// ---------------- the readers ----------------

GifReader::GifReader(std::span<const std::uint8_t> stream)
    : stream_(stream.first(std::min(stream.size(), kMaxStreamBytes))),
      size_(static_cast<std::int64_t>(stream_.size())) {}

GifReader::GifReader(std::istream& file, std::int64_t size, std::int64_t windowBytes)
    : size_(std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(kMaxStreamBytes))),
      file_(&file),
      windowBytes_(windowBytes) {}

const std::uint8_t* GifReader::At(std::int64_t from, std::int64_t count) {
    if (!file_) return stream_.data() + (from - 1);
    const bool inWindow = from >= windowPos_ && from + count <= windowPos_ + static_cast<std::int64_t>(window_.size());
    if (!inWindow) {
        // A window smaller than one read still takes that read whole.
        window_.resize(static_cast<std::size_t>(std::min(std::max(windowBytes_, count), size_ - from + 1)));
        file_->clear();
        file_->seekg(from - 1);
        file_->read(reinterpret_cast<char*>(window_.data()), static_cast<std::streamsize>(window_.size()));
        window_.resize(static_cast<std::size_t>(std::max<std::streamsize>(file_->gcount(), 0)));
        windowPos_ = from;
        if (static_cast<std::int64_t>(window_.size()) < count) RaiseEndOfFile();
    }
    return window_.data() + (from - windowPos_);
}

bool GifReader::Holds(std::int64_t count) const { return pos >= 1 && pos + count - 1 <= size_; }

std::uint8_t GifReader::ReadByte() {
    if (!Holds(1)) RaiseEndOfFile();
    const std::uint8_t b = *At(pos, 1);
    ++pos;
    return b;
}

std::int32_t GifReader::ReadWord() {
    if (!Holds(2)) RaiseEndOfFile();
    const std::uint8_t* p = At(pos, 2);
    pos += 2;
    return p[0] + 256 * p[1];
}

void GifReader::ReadBytes(std::int32_t nCount) {
    buffer.assign(static_cast<std::size_t>(std::max(nCount, 0)), 0);
    if (nCount <= 0 || !Holds(nCount)) return;
    std::memcpy(buffer.data(), At(pos, nCount), buffer.size());
    pos += nCount;
}

void GifReader::SkipSubBlocks() {
    std::int64_t at = pos;
    while (at >= 1 && at <= size_) {
        const std::uint8_t size = *At(at, 1);
        if (size == 0) break;
        at += size + 1;
    }
    pos = static_cast<std::int32_t>(at + 1);
}

void GifReader::ReadColorTable(std::int32_t nSizeCode, ColorTable& table) {
    const std::int32_t count = kPow2[static_cast<std::size_t>(nSizeCode)];
    if (!Holds(3 * std::int64_t{count})) RaiseEndOfFile();
    const std::uint8_t* rgb = At(pos, 3 * std::int64_t{count});
    table.colors.resize(static_cast<std::size_t>(count));
    for (std::int32_t& color : table.colors) {
        color = rgb[0] * 65536 + rgb[1] * 256 + rgb[2];
        rgb += 3;
    }
    pos += 3 * count;
}

}  // namespace gif
