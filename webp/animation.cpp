// A WebP's facts come from libwebp's demuxer and its frames from libwebp's animation decoder,
// both over the same bytes: the caller's when the file is whole, else a mended copy of its
// whole chunks (see OpenSource). Before either runs, one walk over the top-level chunks bounds
// what they will be asked to do (see WalkChunks), and the canvas is checked from the header
// alone, so no hostile size reaches an allocation.
#include "webp/animation.h"

#include "webp/library.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace webp {

namespace {

constexpr std::size_t kChunkHeaderBytes = 8;  // fourcc and payload size
constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kAnmfFieldBytes = 16;  // offsets, size, duration, flags
constexpr std::size_t kAnmfDurationOffset = 12;

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void PutLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Le24(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16); }

bool IsTag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Where a file's sound bytes end, read from its top-level chunks, and the frames' durations.
struct ChunkWalk {
    std::uint64_t declaredEnd = 0;  // bytes: where the RIFF size says the file ends
    std::uint64_t wholeEnd = 0;     // bytes: the end of the last whole chunk, padding included
    std::int64_t frameChunks = 0;   // ANMF chunks among the whole ones
    // Of each whole ANMF chunk that the demuxer makes a frame of (see AddFrameDuration), until
    // there are more than kMaxFrames.
    std::vector<std::int32_t> durationsMs;
    // libwebp reads the bytes as they are only when every chunk is whole and the RIFF size
    // says exactly where the last one ends.
    bool NeedsMending(std::size_t available) const { return wholeEnd != declaredEnd || wholeEnd > available; }
};

// The demuxer makes a frame of an ANMF chunk whose first inner chunk is an image or its alpha,
// and steps over any other. Reading the durations here, in the one walk, keeps ReadInfo linear:
// the demuxer's frame iterator finds each frame from the first again.
void AddFrameDuration(std::span<const std::uint8_t> payload, ChunkWalk& walk) {
    if (walk.frameChunks > kMaxFrames || payload.size() < kAnmfFieldBytes + kChunkHeaderBytes) return;
    const std::uint8_t* inner = payload.data() + kAnmfFieldBytes;
    if (IsTag(inner, "ALPH") || IsTag(inner, "VP8 ") || IsTag(inner, "VP8L"))
        walk.durationsMs.push_back(static_cast<std::int32_t>(Le24(payload.data() + kAnmfDurationOffset)));
}

// Quirk (RIFF size that lies): the size is only believed as far as the bytes go, and chunks
// that run past it or past the end of the data are dropped; files cut short in transfer, and
// writers that fill in the size wrongly, keep their whole frames.
// Quirk (missing pad byte): an odd-sized last chunk that lacks only its pad byte counts as
// whole; some writers leave the pad off the end of a file.
ChunkWalk WalkChunks(std::span<const std::uint8_t> bytes) {
    ChunkWalk walk;
    walk.declaredEnd = std::uint64_t{Le32(bytes.data() + kRiffSizeOffset)} + kChunkHeaderBytes;
    const std::uint64_t limit = std::min<std::uint64_t>(walk.declaredEnd, bytes.size());
    std::uint64_t pos = kSignatureBytes;
    while (pos + kChunkHeaderBytes <= limit) {
        const std::uint32_t payload = Le32(bytes.data() + pos + 4);
        const std::uint64_t end = pos + kChunkHeaderBytes + payload + (payload & 1);
        const bool lacksOnlyItsPad = (payload & 1) != 0 && end - 1 == limit;
        if (end > limit && !lacksOnlyItsPad) break;
        if (IsTag(bytes.data() + pos, "ANMF")) {
            ++walk.frameChunks;
            const std::uint64_t payloadEnd = std::min<std::uint64_t>(end, limit);
            AddFrameDuration(bytes.subspan(pos + kChunkHeaderBytes, payloadEnd - pos - kChunkHeaderBytes), walk);
        }
        pos = end;
    }
    walk.wholeEnd = pos;
    return walk;
}

// The whole chunks alone, with the RIFF size that says so (and a zero pad byte where the last
// one lacked it).
std::vector<std::uint8_t> MendedCopy(std::span<const std::uint8_t> bytes, std::uint64_t wholeEnd) {
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(wholeEnd), 0);
    std::memcpy(copy.data(), bytes.data(), std::min<std::size_t>(copy.size(), bytes.size()));
    PutLe32(copy.data() + kRiffSizeOffset, static_cast<std::uint32_t>(wholeEnd - kChunkHeaderBytes));
    return copy;
}

// The bytes libwebp reads: the caller's, or the mended copy when there is one.
struct Source {
    std::span<const std::uint8_t> original;
    std::vector<std::uint8_t> mended;
    std::vector<std::int32_t> walkedDurationsMs;
    WebPData Data() const {
        return mended.empty() ? WebPData{original.data(), original.size()} : WebPData{mended.data(), mended.size()};
    }
};

const char* const kUnreadable = "it is damaged: libwebp cannot read its chunks";

// The canvas as the header gives it (VP8X, or the one image of a simple file), before anything
// the size of the canvas is allocated.
void CheckCanvas(const WebPData& data) {
    WebPBitstreamFeatures features;
    if (Library().getFeaturesInternal(data.bytes, data.size, &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK) throw Error(kUnreadable);
    if (std::int64_t{features.width} * features.height > kMaxCanvasPixels) {
        throw Error("the canvas of " + std::to_string(features.width) + "x" + std::to_string(features.height) +
                    " is too large (at most " + std::to_string(kMaxCanvasPixels) + " pixels play)");
    }
}

Source OpenSource(std::span<const std::uint8_t> bytes) {
    if (!HasSignature(bytes)) throw Error("it is not a WebP file");
    const ChunkWalk walk = WalkChunks(bytes);
    if (walk.frameChunks > kMaxFrames) {
        throw Error("it has " + std::to_string(walk.frameChunks) + " frames, more than the " +
                    std::to_string(kMaxFrames) + " that play");
    }
    if (walk.wholeEnd <= kSignatureBytes) throw Error("it ends before its first whole chunk");
    Source source{bytes, {}, walk.durationsMs};
    if (walk.NeedsMending(bytes.size())) source.mended = MendedCopy(bytes, walk.wholeEnd);
    CheckCanvas(source.Data());
    return source;
}

// The demuxer over the whole file (the call the header's WebPDemux makes).
WebPDemuxer* Demux(const WebPData& data) { return Library().demuxInternal(&data, 0, nullptr, WEBP_DEMUX_ABI_VERSION); }

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { Library().demuxDelete(demuxer); }
};
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { Library().animDecoderDelete(decoder); }
};

// Each frame's duration as its ANMF chunk gives it: the walk's, when it found the frames the
// demuxer did; a still picture's one frame has none.
std::vector<std::int32_t> FrameDurations(const WebPDemuxer* demuxer, bool animated,
                                         const std::vector<std::int32_t>& walkedMs) {
    const std::uint32_t frames = Library().demuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
    if (animated && walkedMs.size() == frames) return walkedMs;
    std::vector<std::int32_t> durations;
    durations.reserve(frames);
    WebPIterator frame;
    if (Library().demuxGetFrame(demuxer, 1, &frame)) {
        do durations.push_back(animated ? frame.duration : 0);
        while (Library().demuxNextFrame(&frame));
        Library().demuxReleaseIterator(&frame);
    }
    return durations;
}

// What the demuxer read. A still picture has no ANIM chunk: its loop count and background
// colour are 0, not the defaults the demuxer fills in.
Info ReadFacts(const WebPDemuxer* demuxer, const Source& source) {
    Info info;
    const std::uint32_t flags = Library().demuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS);
    info.canvasWidth = static_cast<std::int32_t>(Library().demuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
    info.canvasHeight = static_cast<std::int32_t>(Library().demuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
    info.animated = (flags & ANIMATION_FLAG) != 0;
    info.hasAlpha = (flags & ALPHA_FLAG) != 0;
    if (info.animated) {
        info.loopCount = static_cast<std::int32_t>(Library().demuxGetI(demuxer, WEBP_FF_LOOP_COUNT));
        info.backgroundColor = Library().demuxGetI(demuxer, WEBP_FF_BACKGROUND_COLOR);
    }
    info.durationsMs = FrameDurations(demuxer, info.animated, source.walkedDurationsMs);
    if (info.durationsMs.empty()) throw Error("it has no frame");
    return info;
}

}  // namespace

bool HasSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kSignatureBytes && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Info ReadInfo(std::span<const std::uint8_t> bytes) {
    const Source source = OpenSource(bytes);
    const WebPData data = source.Data();
    const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(Demux(data));
    if (!demuxer) throw Error(kUnreadable);
    return ReadFacts(demuxer.get(), source);
}

struct AnimationDecoder::State {
    Source source;
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder;
    Info info;
    std::int32_t nextIndex = 0;
    bool passEnded = false;
};

namespace {

// The decoder makes its two canvases as it opens, so a file the demuxer reads and the decoder
// does not open wanted more memory than there was.
std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> OpenDecoder(const WebPData& data) {
    WebPAnimDecoderOptions options;
    if (!Library().animDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION)) throw Error("this libwebp does not match the one built against");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;  // the caller decodes on a worker thread of its own
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(Library().animDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION));
    if (decoder) return decoder;
    const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(Demux(data));
    if (!demuxer) throw Error(kUnreadable);
    throw Error("there is not enough memory to decode its canvas");
}

}  // namespace

AnimationDecoder::AnimationDecoder(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
    state_->source = OpenSource(bytes);
    state_->decoder = OpenDecoder(state_->source.Data());
    state_->info = ReadFacts(Library().animDecoderGetDemuxer(state_->decoder.get()), state_->source);
}

AnimationDecoder::~AnimationDecoder() = default;
AnimationDecoder::AnimationDecoder(AnimationDecoder&&) noexcept = default;
AnimationDecoder& AnimationDecoder::operator=(AnimationDecoder&&) noexcept = default;

const Info& AnimationDecoder::info() const { return state_->info; }

std::span<const std::uint8_t> AnimationDecoder::Next() {
    State& s = *state_;
    if (s.passEnded || s.nextIndex >= s.info.FrameCount()) return {};
    std::uint8_t* canvas = nullptr;
    int timestampMs = 0;
    if (!Library().animDecoderGetNext(s.decoder.get(), &canvas, &timestampMs)) {
        s.passEnded = true;
        return {};
    }
    ++s.nextIndex;
    return {canvas, static_cast<std::size_t>(s.info.canvasWidth) * static_cast<std::size_t>(s.info.canvasHeight) * 4};
}

std::int32_t AnimationDecoder::NextIndex() const { return state_->nextIndex; }

void AnimationDecoder::Reset() {
    Library().animDecoderReset(state_->decoder.get());
    state_->nextIndex = 0;
    state_->passEnded = false;
}

}  // namespace webp
