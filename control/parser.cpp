// The GIF stream parser: one pass over m_GifData that records frames, spans, colour
// tables, the animation's size and its loop count. No pixel data is decoded here; the
// compressed image data is only skipped by its sub-block lengths.
//
// Positions are 1-based: position 1 is the stream's first byte, N its last. Every read is
// bounds-checked by the readers; a read past N raises the one parser error (53, "End of
// File"), which ReadGifFile alone catches.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "control/ucAniGIF.h"
#include "host_services/values/runtime_error.h"

// The frame being assembled (a graphic control extension fills it, the next image
// descriptor completes it) and what the blocks after the header need to know.
struct ucAniGIF::GifParse {
    FrameInfo pending;
    std::int32_t frames = 0;
    bool hasGlobalTable = false;
};

namespace {

constexpr long kErrEndOfFile = 53;

// The span table starts at 10 entries and grows by 5 once a frame fills it; its index was
// 16-bit where the format's original readers kept it, so 32764 frames is the most a parse
// holds. Further images end the parse and the frames read so far stand.
constexpr std::int32_t kMaxFrames = 32764;
constexpr long kInitialSpans = 10;
constexpr long kSpanGrowth = 5;
constexpr long kTableEntries = 257;  // 256 colours, then the colour count in entry 256

// A stream longer than this is read as if it ended here, so that a position (at most a
// sub-block past the end) always fits the 32-bit read position.
constexpr std::int64_t kMaxStreamBytes = std::numeric_limits<std::int32_t>::max() - 1024;

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kColorTableFlag = 0x80;

[[noreturn]] void RaiseEndOfFile() {
    throw hs::RuntimeError(kErrEndOfFile, "ReadGifFile", "End of File");
}

std::int64_t StreamEnd(const hs::ByteArray& data) {
    return data.IsDimensioned() ? std::min<std::int64_t>(static_cast<std::int64_t>(data.size()), kMaxStreamBytes)
                                : 0;
}

// True when the count bytes from 1-based position pos all lie within the stream.
bool InStream(const hs::ByteArray& data, std::int64_t pos, std::int64_t count) {
    return pos >= 1 && pos + count - 1 <= StreamEnd(data);
}

template <class Convert>
std::string AsText(std::span<const std::uint8_t> bytes, Convert convert) {
    std::string text;
    for (std::uint8_t b : bytes) text.push_back(static_cast<char>(convert(b)));
    return text;
}

bool IsLoopExtension(std::span<const std::uint8_t> bytes) {
    return AsText(bytes, [](std::uint8_t c) { return std::toupper(c); }) == "NETSCAPE2.0";
}

std::uint8_t DisposalOf(std::uint8_t packed, std::int32_t framesBefore) {
    std::uint8_t disposal = (packed >> 2) & 7;
    // Before the first frame there is no earlier state to restore.
    if (disposal == 3 && framesBefore == 0) disposal = 0;
    // Reserved values mean nothing to a renderer; treat them as "not specified".
    if (disposal > 3) disposal = 0;
    return disposal;
}

std::int32_t ColorTableSizeCode(std::uint8_t packed) { return (packed & 7) + 1; }

}  // namespace

// Streams usually carry the signature in capitals; any mix of cases passes.
bool ucAniGIF::IsGifSignature(std::span<const std::uint8_t> bytes) {
    const std::string text = AsText(bytes, [](std::uint8_t c) { return std::tolower(c); });
    return text == "gif89a" || text == "gif87a";
}

// ---------------- the readers ----------------

// The byte at m_ReadPos; the read error past the end.
std::uint8_t ucAniGIF::ReadByte() {
    if (!InStream(m_GifData, m_ReadPos, 1)) RaiseEndOfFile();
    return m_GifData.data()[m_ReadPos++ - 1];
}

// The little-endian word at m_ReadPos; a single remaining byte is not read.
std::int32_t ucAniGIF::ReadWord() {
    if (!InStream(m_GifData, m_ReadPos, 2)) RaiseEndOfFile();
    const std::uint8_t* p = m_GifData.data() + (m_ReadPos - 1);
    m_ReadPos += 2;
    return p[0] + 256 * p[1];
}

// nCount bytes into m_ReadBuffer. A block running past the end is no error: the buffer
// stays zero and the position stays, so the caller's comparison simply fails.
void ucAniGIF::ReadBytes(std::int32_t nCount) {
    m_ReadBuffer.assign(static_cast<std::size_t>(std::max(nCount, 0)), 0);
    if (nCount <= 0 || !InStream(m_GifData, m_ReadPos, nCount)) return;
    std::memcpy(m_ReadBuffer.data(), m_GifData.data() + (m_ReadPos - 1), m_ReadBuffer.size());
    m_ReadPos += nCount;
}

// Skips data sub-blocks and their terminator. At the end of the buffer it just stops,
// possibly past N; the next ReadByte then ends the parse.
void ucAniGIF::SkipSubBlocks() {
    std::int64_t pos = m_ReadPos;
    while (InStream(m_GifData, pos, 1)) {
        const std::uint8_t size = m_GifData.data()[pos - 1];
        if (size == 0) break;
        pos += size + 1;
    }
    m_ReadPos = static_cast<std::int32_t>(pos + 1);
}

// Table nTable: 2^nSizeCode colours as 0x00RRGGBB, the count in entry 256. The store grows
// first, keeping the tables read, so a table cut off by the end of the stream exists, zero.
void ucAniGIF::ReadColorTable(std::int32_t nTable, std::int32_t nSizeCode) {
    const std::int32_t count = m_Pow2(nSizeCode);
    if (!m_ColorTables.IsDimensioned() || m_ColorTables.UBound(2) < nTable)
        m_ColorTables.ReDimPreserve(0, kTableEntries - 1, 0, nTable);
    if (!InStream(m_GifData, m_ReadPos, 3 * std::int64_t{count})) RaiseEndOfFile();
    const std::uint8_t* rgb = m_GifData.data() + (m_ReadPos - 1);
    for (std::int32_t i = 0; i < count; ++i, rgb += 3)
        m_ColorTables(i, nTable) = rgb[0] * 65536 + rgb[1] * 256 + rgb[2];
    m_ReadPos += 3 * count;
    m_ColorTables(256, nTable) = count;
}

// ---------------- the blocks ----------------

// Signature, logical screen descriptor and global colour table. False: not a GIF.
bool ucAniGIF::ReadScreenDescriptor(GifParse& parse) {
    ReadBytes(6);
    if (!IsGifSignature(m_ReadBuffer)) return false;
    // The screen's declared size is not used: the animation's size comes from its frames,
    // which real streams get wrong less often than their headers.
    m_ReadPos = 11;
    const std::uint8_t packed = ReadByte();
    m_ReadPos = 14;
    if (packed & kColorTableFlag) {
        m_TableCount = 0;
        ReadColorTable(0, ColorTableSizeCode(packed));
        parse.hasGlobalTable = true;
    }
    return true;
}

void ucAniGIF::ReadExtension(GifParse& parse) {
    switch (ReadByte()) {
        case kApplicationLabel:
            ReadApplicationExtension();
            break;
        case kGraphicControlLabel:
            ReadGraphicControlExtension(parse);
            break;
        default:  // comments, plain text and unknown extensions carry nothing we use
            SkipSubBlocks();
    }
}

// Only the loop count of the "NETSCAPE2.0" block matters; its sub-block id is not checked.
void ucAniGIF::ReadApplicationExtension() {
    ReadBytes(ReadByte());
    if (IsLoopExtension(m_ReadBuffer)) {
        if (ReadByte() == 3) {
            ++m_ReadPos;
            m_Loops = ReadWord();
        } else {
            --m_ReadPos;  // not a loop sub-block: skip it with the rest
        }
    }
    SkipSubBlocks();
}

// Starts the pending frame afresh: a second extension before one image replaces the first.
void ucAniGIF::ReadGraphicControlExtension(GifParse& parse) {
    FrameInfo& pending = parse.pending;
    pending = FrameInfo{};
    pending.Offset = m_ReadPos - 2;  // the 0x21 that opened this block
    ReadByte();                      // block size: the fields sit at fixed places
    const std::uint8_t packed = ReadByte();
    pending.Disposal = DisposalOf(packed, parse.frames);
    pending.Delay = ReadWord() * 10;
    pending.TransFlag = packed & 1;
    if (pending.TransFlag)
        pending.TransIndex = ReadByte();
    else
        m_ReadPos = pending.Offset + 7;
    SkipSubBlocks();
}

// Image descriptor, local table and data. False: no colour table applies to the image,
// which makes the whole stream unusable.
bool ucAniGIF::ReadImage(GifParse& parse) {
    FrameInfo& pending = parse.pending;
    const std::int32_t start = m_ReadPos - 1;  // the 0x2C
    m_Spans(parse.frames + 1).Start = start;
    if (pending.Offset == 0) pending.Offset = start;  // no graphic control extension
    pending.Left = ReadWord();
    pending.Top = ReadWord();
    pending.Width = ReadWord();
    pending.Height = ReadWord();
    const std::uint8_t packed = ReadByte();
    if (packed & kColorTableFlag) {
        pending.TableIndex = m_TableCount + 1;
        ReadColorTable(pending.TableIndex, ColorTableSizeCode(packed));
        m_TableCount = pending.TableIndex;
    } else if (!parse.hasGlobalTable) {
        return false;
    }
    ReadByte();  // LZW minimum code size: the picture loader reads it with the data
    SkipSubBlocks();
    StoreFrame(parse);
    return true;
}

// The image just skipped becomes frame F + 1. The span table keeps one spare entry so the
// next image's Start has a place before that image counts.
void ucAniGIF::StoreFrame(GifParse& parse) {
    const std::int32_t frame = parse.frames + 1;
    m_Spans(frame).Length = m_ReadPos - m_Spans(frame).Start;
    m_Frames.ReDimPreserve(1, frame);
    if (frame == m_Spans.UBound()) m_Spans.ReDimPreserve(1, m_Spans.UBound() + kSpanGrowth);
    const FrameInfo& f = parse.pending;
    m_Frames(frame) = f;
    m_GifWidth = std::max(m_GifWidth, f.Left + f.Width);
    m_GifHeight = std::max(m_GifHeight, f.Top + f.Height);
    parse.frames = frame;
    parse.pending = FrameInfo{};
}

// The frame count of the stream in m_GifData, 0 when it is no usable GIF. Never raises:
// a read past the end (or any other failure) ends the parse, and the frames completed up
// to then are the result. m_Pow2 and cleared outputs are the caller's to prepare.
std::int32_t ucAniGIF::ReadGifFile() {
    GifParse parse;
    m_Spans.ReDim(1, kInitialSpans);
    m_ReadPos = 1;
    try {
        if (!ReadScreenDescriptor(parse)) return 0;
        for (;;) {
            const std::uint8_t block = ReadByte();
            if (block == 0) continue;  // stray padding between blocks
            if (block == kExtensionIntroducer) {
                ReadExtension(parse);
                continue;
            }
            // The trailer, or a byte no block starts with: the stream ends here.
            if (block != kImageSeparator || parse.frames == kMaxFrames) break;
            if (!ReadImage(parse)) return 0;
        }
    } catch (const std::exception&) {
        // The end of the data came first: what was complete stands.
    }
    return parse.frames;
}
