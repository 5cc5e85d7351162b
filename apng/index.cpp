// One walk over a PNG's chunks, in file order, each kind of chunk handled by one small function.
// The walk decides what is sound: an animation plays as far as its chunks are right, and the
// file's own image (IDAT) stands in when the animation goes wrong at its first frame, as
// browsers show it. Nothing here allocates by what a chunk claims, only by what it holds.
#include "apng/index.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace apng {

namespace {

constexpr std::uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kLengthAndTypeBytes = 8;
constexpr std::size_t kCrcBytes = 4;
constexpr std::uint32_t kMaxPngNumber = 0x7FFFFFFF;  // lengths and sizes are 31-bit numbers
constexpr std::size_t kHeaderFieldBytes = 13;
constexpr std::size_t kAnimationControlBytes = 8;
constexpr std::size_t kFrameControlBytes = 26;
constexpr std::size_t kSequenceBytes = 4;
constexpr std::uint16_t kHundredths = 100;  // a delay denominator of 0 means this

constexpr std::uint32_t Tag(const char (&name)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(name[3])};
}
constexpr std::uint32_t kIHDR = Tag("IHDR");
constexpr std::uint32_t kPLTE = Tag("PLTE");
constexpr std::uint32_t kTRNS = Tag("tRNS");
constexpr std::uint32_t kIDAT = Tag("IDAT");
constexpr std::uint32_t kIEND = Tag("IEND");
constexpr std::uint32_t kACTL = Tag("acTL");
constexpr std::uint32_t kFCTL = Tag("fcTL");
constexpr std::uint32_t kFDAT = Tag("fdAT");

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// A chunk wholly within the bytes.
struct Chunk {
    std::size_t start = 0;  // bytes: where its length field is
    std::uint32_t type = 0;
    std::span<const std::uint8_t> payload;
    std::span<const std::uint8_t> whole;  // length, type, payload and CRC
    std::size_t End() const { return start + whole.size(); }
    bool CrcMatches() const {
        return ChunkCrc(whole.subspan(4, 4 + payload.size())) == Be32(whole.data() + whole.size() - kCrcBytes);
    }
};

std::optional<Chunk> ChunkAt(std::span<const std::uint8_t> bytes, std::size_t start) {
    if (start > bytes.size() || bytes.size() - start < kLengthAndTypeBytes + kCrcBytes) return std::nullopt;
    const std::uint32_t length = Be32(bytes.data() + start);
    if (length > kMaxPngNumber || bytes.size() - start - kLengthAndTypeBytes - kCrcBytes < length) return std::nullopt;
    const auto whole = bytes.subspan(start, kLengthAndTypeBytes + length + kCrcBytes);
    return Chunk{start, Be32(whole.data() + 4), whole.subspan(kLengthAndTypeBytes, length), whole};
}

// The chunks whose contents the walk uses, and so checks: the others are stepped over unread,
// as libpng discards an ancillary chunk it does not know.
bool IsRead(std::uint32_t type) {
    return type == kIHDR || type == kPLTE || type == kTRNS || type == kIDAT || type == kIEND || type == kACTL ||
           type == kFCTL || type == kFDAT;
}

bool IsAllowedDepth(std::uint8_t colourType, std::uint8_t bitDepth) {
    switch (colourType) {
        case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case 2:
        case 4:
        case 6: return bitDepth == 8 || bitDepth == 16;
        default: return false;
    }
}

std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// IHDR, which must come first; everything after is read against it.
ImageHeader ReadHeader(std::span<const std::uint8_t> bytes) {
    const std::optional<Chunk> chunk = ChunkAt(bytes, kSignatureBytes);
    if (!chunk || chunk->type != kIHDR || chunk->payload.size() != kHeaderFieldBytes)
        throw Error("it is damaged: it has no whole PNG header");
    if (!chunk->CrcMatches()) throw Error("it is damaged: its header fails its CRC check");
    const std::uint8_t* p = chunk->payload.data();
    ImageHeader header{Be32(p), Be32(p + 4), p[8], p[9], p[12], chunk->payload};
    if (header.width == 0 || header.height == 0 || header.width > kMaxPngNumber || header.height > kMaxPngNumber)
        throw Error("it is damaged: its header gives a size of " + SizeText(header.width, header.height));
    if (!IsAllowedDepth(header.colourType, header.bitDepth) || p[10] != 0 || p[11] != 0 || header.interlace > 1)
        throw Error("it is damaged: its header names no pixel format a PNG has");
    if (std::int64_t{header.width} * header.height > kMaxCanvasPixels) {
        throw Error("the canvas of " + SizeText(header.width, header.height) + " is too large (at most " +
                    std::to_string(kMaxCanvasPixels) + " pixels play)");
    }
    return header;
}

FrameControl ReadFrameControl(const std::uint8_t* p) {
    // p[0..3] is the sequence number, checked by the caller.
    const std::uint8_t dispose = p[24];
    const std::uint8_t blend = p[25];
    return {Be32(p + 4), Be32(p + 8), Be32(p + 12), Be32(p + 16), Be16(p + 20), Be16(p + 22),
            dispose <= 2 ? static_cast<DisposeOp>(dispose) : DisposeOp::kNone,
            blend <= 1 ? static_cast<BlendOp>(blend) : BlendOp::kSource};
}

bool HasKnownOps(const std::uint8_t* p) { return p[24] <= 2 && p[25] <= 1; }

std::int32_t DurationMs(const FrameControl& control) {
    const std::uint32_t den = control.delayDen == 0 ? kHundredths : control.delayDen;
    return static_cast<std::int32_t>((std::uint32_t{control.delayNum} * 1000 + den / 2) / den);
}

// What ended the walk.
enum class WalkEnd {
    kImageEnd,  // IEND, or nothing further the animation or the image can use
    kBytesEnd,  // no whole chunk left: the file is cut short, or lacks its IEND
    kDamage,    // a chunk the walk reads fails its CRC check: nothing after it is trusted
};

// The walk's state: the file's image (its IDAT run), the animation's sound frames and the one
// it is reading.
class ChunkWalker {
public:
    ChunkWalker(std::span<const std::uint8_t> bytes, const ImageHeader& header) : bytes_(bytes) {
        index_.header = header;
    }

    void Walk() {
        std::size_t pos = kSignatureBytes + kLengthAndTypeBytes + kHeaderFieldBytes + kCrcBytes;
        for (;;) {
            const std::optional<Chunk> chunk = ChunkAt(bytes_, pos);
            if (!chunk) return Stop(WalkEnd::kBytesEnd);
            if (IsRead(chunk->type) && !chunk->CrcMatches()) return StopAtDamage(chunk->type);
            if (chunk->type == kIEND) return Stop(WalkEnd::kImageEnd);
            OnChunk(*chunk);
            if (imageRun_ == ImageRun::kAfter && !animating_) return Stop(WalkEnd::kImageEnd);
            pos = chunk->End();
        }
    }

    ChunkIndex Finish() && {
        if (index_.header.colourType == 3 && index_.palette.empty()) throw Error("it is damaged: its palette is missing");
        if (!frames_.empty()) {
            index_.frames = std::move(frames_);
            index_.info.animated = true;
            index_.info.loopCount = static_cast<std::int32_t>(std::min(plays_, kMaxPngNumber));
        } else if (!image_.empty()) {
            const FrameControl whole{index_.header.width, index_.header.height, 0, 0, 0, 0, DisposeOp::kNone, BlendOp::kSource};
            index_.frames.push_back({whole, std::move(image_)});
        } else {
            throw Error(end_ == WalkEnd::kDamage ? "it is damaged (a CRC check fails) before its first whole frame"
                                                 : "it has no image data");
        }
        index_.info.canvasWidth = static_cast<std::int32_t>(index_.header.width);
        index_.info.canvasHeight = static_cast<std::int32_t>(index_.header.height);
        const std::uint8_t colourType = index_.header.colourType;
        index_.info.hasAlpha = colourType == 4 || colourType == 6 || !index_.transparency.empty();
        for (const IndexedFrame& frame : index_.frames) index_.info.durationsMs.push_back(index_.info.animated ? DurationMs(frame.control) : 0);
        return std::move(index_);
    }

private:
    enum class ImageRun { kBefore, kIn, kAfter };

    void OnChunk(const Chunk& chunk) {
        // The image is one run of IDAT chunks: any other chunk ends it.
        if (chunk.type != kIDAT && imageRun_ == ImageRun::kIn) imageRun_ = ImageRun::kAfter;
        switch (chunk.type) {
            case kPLTE: return OnSharedChunk(chunk, index_.palette);
            case kTRNS: return OnSharedChunk(chunk, index_.transparency);
            case kACTL: return OnAnimationControl(chunk);
            case kFCTL: return OnFrameControl(chunk);
            case kIDAT: return OnImageData(chunk);
            case kFDAT: return OnFrameData(chunk);
            default: return;
        }
    }

    // PLTE and tRNS count before the image only (libpng's rule), the first of each.
    void OnSharedChunk(const Chunk& chunk, std::span<const std::uint8_t>& kept) const {
        if (imageRun_ == ImageRun::kBefore && kept.empty()) kept = chunk.whole;
    }

    // Quirk (frame count that lies): the count is believed as a cap, never as a promise. A
    // file claiming more frames than it holds plays those it holds; frames past the count are
    // no part of the animation. A count of 0, or an acTL after the image, leaves a still PNG.
    void OnAnimationControl(const Chunk& chunk) {
        if (sawAnimationControl_ || imageRun_ != ImageRun::kBefore) return;
        sawAnimationControl_ = true;
        if (chunk.payload.size() != kAnimationControlBytes) return;
        declaredFrames_ = Be32(chunk.payload.data());
        plays_ = Be32(chunk.payload.data() + 4);
        animating_ = declaredFrames_ != 0;
    }

    void OnFrameControl(const Chunk& chunk) {
        if (!animating_ || !SealOpenFrame() || !animating_) return;
        const std::uint8_t* p = chunk.payload.data();
        if (chunk.payload.size() != kFrameControlBytes || !TakeSequence(p) || !HasKnownOps(p)) return StopAnimation();
        FrameControl control = ReadFrameControl(p);
        const bool usesImage = imageRun_ == ImageRun::kBefore;
        // An fcTL before the image makes the image the first frame, which must then be the
        // whole canvas.
        if (!FitsCanvas(control) || (usesImage && !CoversCanvas(control))) return StopAnimation();
        // The first frame has no canvas before it to go back to: it clears instead.
        if (frames_.empty() && control.dispose == DisposeOp::kPrevious) control.dispose = DisposeOp::kBackground;
        open_ = IndexedFrame{control, {}};
        openUsesImage_ = usesImage;
    }

    // Quirk (second image run): IDAT chunks after the run has ended are stepped over, where
    // libpng would stop at them; what came before still plays.
    void OnImageData(const Chunk& chunk) {
        if (imageRun_ == ImageRun::kAfter) return;
        imageRun_ = ImageRun::kIn;
        image_.push_back({chunk.start + kLengthAndTypeBytes, static_cast<std::uint32_t>(chunk.payload.size())});
    }

    void OnFrameData(const Chunk& chunk) {
        if (!animating_) return;
        if (chunk.payload.size() < kSequenceBytes || !open_ || openUsesImage_ || !TakeSequence(chunk.payload.data()))
            return StopAnimation();
        open_->data.push_back({chunk.start + kLengthAndTypeBytes + kSequenceBytes,
                               static_cast<std::uint32_t>(chunk.payload.size() - kSequenceBytes)});
    }

    // fcTL and fdAT share one count from 0; a chunk missing, repeated or out of order breaks it.
    bool TakeSequence(const std::uint8_t* p) {
        if (Be32(p) != nextSequence_) return false;
        ++nextSequence_;
        return true;
    }

    bool FitsCanvas(const FrameControl& c) const {
        return c.width != 0 && c.height != 0 && std::uint64_t{c.x} + c.width <= index_.header.width &&
               std::uint64_t{c.y} + c.height <= index_.header.height;
    }
    bool CoversCanvas(const FrameControl& c) const {
        return c.x == 0 && c.y == 0 && c.width == index_.header.width && c.height == index_.header.height;
    }

    // The open frame joins the sound ones once its data is known whole. False (and the
    // animation stops) when it has no data.
    bool SealOpenFrame() {
        if (!open_) return true;
        if (openUsesImage_) open_->data = image_;
        if (open_->data.empty()) {
            StopAnimation();
            return false;
        }
        if (frames_.size() == static_cast<std::size_t>(kMaxFrames))
            throw Error("it has more than the " + std::to_string(kMaxFrames) + " frames that play");
        frames_.push_back(std::move(*open_));
        open_.reset();
        if (frames_.size() == declaredFrames_) animating_ = false;
        return true;
    }

    // The frames sealed so far are the animation; the open one and everything after go.
    void StopAnimation() {
        open_.reset();
        animating_ = false;
    }

    // Quirk (no IEND): a file that runs out of whole chunks keeps the frame it was reading, as
    // far as its whole chunks go; libpng says whether that is enough when the frame is due.
    void Stop(WalkEnd end) {
        end_ = end;
        if (animating_) SealOpenFrame();
    }

    // Past a chunk that fails its CRC check nothing is trusted. A damaged data chunk takes the
    // frame or image it belongs to with it; any other damaged chunk ends what came before it,
    // whole, as a sound chunk of its kind would.
    void StopAtDamage(std::uint32_t type) {
        end_ = WalkEnd::kDamage;
        if (type == kIDAT && imageRun_ != ImageRun::kAfter) {
            image_.clear();
            open_.reset();
            return;
        }
        if (imageRun_ == ImageRun::kIn) imageRun_ = ImageRun::kAfter;
        if (type == kFDAT) open_.reset();
        else if (animating_) SealOpenFrame();
    }

    std::span<const std::uint8_t> bytes_;
    ChunkIndex index_;
    WalkEnd end_ = WalkEnd::kImageEnd;
    std::vector<DataSpan> image_;  // the IDAT run
    ImageRun imageRun_ = ImageRun::kBefore;
    bool sawAnimationControl_ = false;
    bool animating_ = false;  // an acTL was read and the animation has not stopped
    std::uint32_t declaredFrames_ = 0;
    std::uint32_t plays_ = 0;
    std::uint32_t nextSequence_ = 0;
    std::optional<IndexedFrame> open_;
    bool openUsesImage_ = false;
    std::vector<IndexedFrame> frames_;
};

}  // namespace

std::uint32_t ChunkCrc(std::span<const std::uint8_t> typeAndPayload) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t byte : typeAndPayload) c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool HasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kSignatureBytes && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

ChunkIndex IndexChunks(std::span<const std::uint8_t> bytes) {
    if (!HasSignature(bytes)) throw Error("it is not a PNG file");
    ChunkWalker walker(bytes, ReadHeader(bytes));
    walker.Walk();
    return std::move(walker).Finish();
}

}  // namespace apng
