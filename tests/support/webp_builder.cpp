/*
 * Makes WebP files in two ways that share the same picture import and encoder settings.
 * EncodeStill and EncodeAnimation leave the layout to libwebp. AssembleAnimation encodes each
 * frame as a still, strips that file down to its image chunks, wraps them in an ANMF chunk and
 * joins everything under one RIFF header. Failures of libwebp calls that are checked here surface
 * as std::runtime_error, and the chunk writers mostly store what they are given, so a test can
 * also combine them by hand.
 */
#include "tests/support/webp_builder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace testwebp {

namespace {

// Writes the low `bytes` bytes, lowest first, and drops the rest: 0x012345 in 3 bytes becomes 45
// 23 01.
void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// A picture made, filled and freed in one scope.
struct Picture {
    WebPPicture pic;
    Picture() {
        if (!WebPPictureInit(&pic)) throw std::runtime_error("WebPPictureInit failed");
    }
    // Frees the pixels that the import allocates, also when an exception leaves the scope.
    ~Picture() { WebPPictureFree(&pic); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

void Import(const Rgba& picture, WebPPicture& pic) {
    // Must be set before the import: it makes libwebp keep ARGB pixels, where it would otherwise
    // convert them to YUV and lose exact colours.
    pic.use_argb = 1;
    pic.width = picture.width;
    pic.height = picture.height;
    // The stride is in bytes, four to a pixel, with no gap between rows.
    if (!WebPPictureImportRGBA(&pic, picture.pixels.data(), picture.width * 4))
        throw std::runtime_error("WebPPictureImportRGBA failed");
}

WebPConfig Config(Compression compression, float quality) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw std::runtime_error("WebPConfigInit failed");
    config.lossless = compression == Compression::kLossless ? 1 : 0;
    config.quality = quality;
    // Lossless tests compare every pixel, the colour under a transparent one too.
    config.exact = 1;
    return config;
}

}  // namespace

Bytes EncodeStill(const Rgba& picture, Compression compression, float quality) {
    const WebPConfig config = Config(compression, quality);
    Picture pic;
    Import(picture, pic.pic);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.pic.writer = WebPMemoryWrite;
    pic.pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic.pic) != 0;
    // The output is copied before the writer's memory is cleared, and the result is checked only
    // after that, so a failed encoding frees the memory too.
    Bytes out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!ok) throw std::runtime_error("WebPEncode failed: error " + std::to_string(pic.pic.error_code));
    return out;
}

Bytes EncodeAnimation(const std::vector<TimedCanvas>& frames, const AnimationOptions& options) {
    if (frames.empty()) throw std::invalid_argument("an animation needs a frame");
    // The first frame sets the canvas size; libwebp refuses a later frame of another size, which
    // ends in an exception.
    const int width = frames.front().canvas.width;
    const int height = frames.front().canvas.height;
    WebPAnimEncoderOptions encoderOptions;
    if (!WebPAnimEncoderOptionsInit(&encoderOptions)) throw std::runtime_error("WebPAnimEncoderOptionsInit failed");
    encoderOptions.anim_params.loop_count = options.loopCount;
    encoderOptions.anim_params.bgcolor = options.backgroundColor;
    const std::unique_ptr<WebPAnimEncoder, decltype(&WebPAnimEncoderDelete)> encoder(
        WebPAnimEncoderNew(width, height, &encoderOptions), &WebPAnimEncoderDelete);
    if (!encoder) throw std::runtime_error("WebPAnimEncoderNew failed");
    const WebPConfig config = Config(options.compression, options.quality);
    // The encoder takes start times, not durations: frames of 100 and 50 ms are added at 0 and
    // 100, and the closing call comes at 150.
    int timestampMs = 0;
    for (const TimedCanvas& frame : frames) {
        Picture pic;
        Import(frame.canvas, pic.pic);
        if (!WebPAnimEncoderAdd(encoder.get(), &pic.pic, timestampMs, &config))
            throw std::runtime_error(std::string("WebPAnimEncoderAdd: ") + WebPAnimEncoderGetError(encoder.get()));
        timestampMs += frame.durationMs;
    }
    // The last frame's duration is the time to this closing timestamp.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestampMs, nullptr))
        throw std::runtime_error(std::string("WebPAnimEncoderAdd: ") + WebPAnimEncoderGetError(encoder.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data))
        throw std::runtime_error(std::string("WebPAnimEncoderAssemble: ") + WebPAnimEncoderGetError(encoder.get()));
    Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return out;
}

Bytes Chunk(std::string_view fourcc, const Bytes& payload) {
    if (fourcc.size() != 4) throw std::invalid_argument("a fourcc has four characters");
    Bytes out(fourcc.begin(), fourcc.end());
    PutLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    // The padding byte is not counted in the size field: a payload of 5 bytes records 5 but takes
    // 14 bytes in all, header included.
    if (payload.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes Vp8xChunk(std::uint8_t flags, int canvasWidth, int canvasHeight) {
    Bytes payload{flags, 0, 0, 0};
    // A width of 256 is stored as 255, bytes FF 00 00. The size must be at least 1, since 0 would
    // wrap to the largest 24-bit value.
    PutLe(payload, static_cast<std::uint32_t>(canvasWidth - 1), 3);
    PutLe(payload, static_cast<std::uint32_t>(canvasHeight - 1), 3);
    return Chunk("VP8X", payload);
}

Bytes AnimChunk(std::uint32_t backgroundColor, int loopCount) {
    Bytes payload;
    PutLe(payload, backgroundColor, 4);  // B, G, R, A in the file
    PutLe(payload, static_cast<std::uint32_t>(loopCount), 2);
    return Chunk("ANIM", payload);
}

Bytes AnmfChunk(const FrameFields& fields, const Bytes& imageChunks) {
    Bytes payload;
    // Halving drops an odd offset's last pixel: x = 5 is stored as 2, which a reader takes as 4.
    PutLe(payload, static_cast<std::uint32_t>(fields.x / 2), 3);
    PutLe(payload, static_cast<std::uint32_t>(fields.y / 2), 3);
    PutLe(payload, static_cast<std::uint32_t>(fields.width - 1), 3);
    PutLe(payload, static_cast<std::uint32_t>(fields.height - 1), 3);
    PutLe(payload, static_cast<std::uint32_t>(fields.durationMs), 3);
    // Bit 1 set means do not blend, the reverse of the field, and bit 0 means dispose to
    // background; a frame that replaces its rectangle and is then disposed gets 3.
    payload.push_back(static_cast<std::uint8_t>((fields.blend ? 0 : 2) | (fields.disposeToBackground ? 1 : 0)));
    payload.insert(payload.end(), imageChunks.begin(), imageChunks.end());
    return Chunk("ANMF", payload);
}

Bytes ImageChunks(const Bytes& stillFile) {
    constexpr std::size_t kRiffHeaderBytes = 12;
    constexpr std::size_t kChunkHeaderBytes = 8;
    if (stillFile.size() < kRiffHeaderBytes + kChunkHeaderBytes) throw std::invalid_argument("no still WebP");
    std::size_t start = kRiffHeaderBytes;
    if (std::memcmp(stillFile.data() + start, "VP8X", 4) == 0) {
        const std::uint32_t size = GetLe32(stillFile.data() + start + 4);
        // Steps over the VP8X header, payload and any padding byte: the usual 10-byte payload
        // moves the start from 12 to 30. A file without VP8X keeps everything after its RIFF
        // header.
        start += kChunkHeaderBytes + size + (size & 1);
    }
    return Bytes(stillFile.begin() + static_cast<std::ptrdiff_t>(start), stillFile.end());
}

Bytes Riff(const Bytes& chunks, std::optional<std::uint32_t> riffSize) {
    Bytes out{'R', 'I', 'F', 'F'};
    // The size counts the four bytes of "WEBP" as well as the chunks, so 30 bytes of chunks give
    // 34. A given riffSize changes this field alone; the chunks are still written whole.
    PutLe(out, riffSize.value_or(static_cast<std::uint32_t>(chunks.size() + 4)), 4);
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes AssembleAnimation(int canvasWidth, int canvasHeight, const std::vector<PlacedFrame>& frames,
                        const AssembleOptions& options) {
    // VP8X comes first in the file, so the frames are searched for alpha before anything is
    // written. The search looks at every fourth byte from index 3 and stops at the first value
    // other than 255.
    bool anyAlpha = false;
    for (const PlacedFrame& frame : frames)
        for (std::size_t i = 3; i < frame.picture.pixels.size() && !anyAlpha; i += 4)
            anyAlpha = frame.picture.pixels[i] != 255;
    Bytes chunks = Vp8xChunk(anyAlpha ? kAnimationFlag | kAlphaFlag : kAnimationFlag, canvasWidth, canvasHeight);
    const Bytes anim = AnimChunk(options.backgroundColor, options.loopCount);
    chunks.insert(chunks.end(), anim.begin(), anim.end());
    for (const PlacedFrame& frame : frames) {
        // The values follow the declaration order of FrameFields, where disposeToBackground comes
        // before blend; both are bool, so a swap would compile unnoticed.
        const FrameFields fields{
            frame.x,    frame.y, frame.picture.width, frame.picture.height, frame.durationMs, frame.disposeToBackground,
            frame.blend};
        // An ANMF payload holds bare image chunks, so the RIFF header and VP8X of each separately
        // encoded still must come off first.
        const Bytes anmf =
            AnmfChunk(fields, ImageChunks(EncodeStill(frame.picture, options.compression, options.quality)));
        chunks.insert(chunks.end(), anmf.begin(), anmf.end());
    }
    // With no frames the result still has its VP8X and ANIM chunks, but no ANMF.
    return Riff(chunks);
}

}  // namespace testwebp
